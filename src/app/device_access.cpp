/*
 * Finds supported HID devices whose command collection this user cannot open, and supplies the
 * text id and shell commands the no-device page shows for them. FindBlockedDevices walks the
 * hidraw collections under the given roots, matches each one to a command row of the interface
 * table, and passes the node to the injected check.
 */
#include "app/device_access.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "device_link/hid_collection.h"
#include "devices/catalogue.h"

namespace korvath {

int CheckNodeAccess(const std::string& node) {
  // access(2) reports a refusal through errno, so the result is 0 on success or that errno value,
  // e.g. EACCES when the node's mode grants this user no read or write.
  return ::access(node.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

std::vector<BlockedDevice> FindBlockedDevices(const hid::Roots& roots, const NodeAccessCheck& check) {
  std::vector<BlockedDevice> blocked;
  HidCollection lister(roots);
  // When no paths can be listed, the result is an empty list, the same as when no device is
  // blocked.
  if (!lister.EnumeratePaths()) return blocked;
  while (auto path = lister.NextPath()) {
    const PathIdentity id = ParsePathIdentity(*path);
    for (const InterfaceEntry& row : InterfaceTable()) {
      if (row.role != kRoleCommand ||
          !MatchesPathIdentity(row, id.vendorId, id.productId, id.interfaceNumber, id.collectionNumber))
        continue;
      std::string instance, node;
      // A path that cannot be split into instance and node is skipped unchecked.
      if (!hid::SplitCollectionPath(*path, &instance, &node)) break;
      const int error = check(node);
      const bool known =
          std::any_of(blocked.begin(), blocked.end(), [&](const BlockedDevice& b) { return b.node == node; });
      // Only permission errors count: a missing node (ENOENT) or any other error is left out, and
      // a node already listed is not added twice.
      if ((error == EACCES || error == EPERM) && !known) blocked.push_back({row.kindCode, node, error});
      // The first matching command row decides the path; later rows are not tried.
      break;
    }
  }
  return blocked;
}

const char* DeviceTypeTextId(uint16_t kindCode) {
  // By family; a kind the catalogue does not know reads as a mouse.
  static const char* const kTexts[] = {"device_type_mouse", "device_type_keyboard", "device_type_MousePad",
                                       "device_type_HD"};
  return kTexts[static_cast<size_t>(FamilyOfKind(kindCode, DeviceFamily::kMouse))];
}

std::string AccessFixCommands(bool ruleInstalled, const std::string& rule) {
  if (ruleInstalled) return "sudo udevadm control --reload\nsudo udevadm trigger --subsystem-match=hidraw";
  return "sudo install -m 644 '" + rule +
         "' /etc/udev/rules.d/\n"
         "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw";
}

}  // namespace korvath
