// korvath-probe: lists the supported devices' HID collections and reads the
// information block of every command collection. A quick check of the whole
// device link (sysfs listing, descriptor parsing, matching, the command
// protocol) on real hardware, or on the emulator when KORVATH_SYSFS_ROOT and
// KORVATH_DEV_ROOT point at it.
//   korvath-probe           exit 0 when every command collection answered
#include <cstdio>
#include <string>
#include <vector>

#include "device_link/command_channel.h"
#include "device_link/hid_collection.h"
#include "devices/catalogue.h"

using namespace korvath;

int main() {
  const hid::Roots roots = hid::Roots::FromEnvironment();
  HidCollection lister(roots);
  if (!lister.EnumeratePaths()) {
    std::fprintf(stderr, "cannot list %s/class/hidraw\n", roots.sysfs.c_str());
    return 1;
  }
  int found = 0, failed = 0;
  while (auto path = lister.NextPath()) {
    const PathIdentity id = ParsePathIdentity(*path);
    for (const InterfaceEntry& row : InterfaceTable()) {
      if (!MatchesPathIdentity(row, id.vendorId, id.productId, id.interfaceNumber, id.collectionNumber))
        continue;
      ++found;
      std::printf("%s  kind %u %s\n", path->c_str(), row.kindCode,
                  row.role == kRoleCommand ? "command" : "companion");
      if (row.role != kRoleCommand) break;
      CommandChannel channel(roots);
      const bool receiver = row.kindCode == kKindMouseReceiver || row.kindCode == kKindKeyboardReceiver;
      HidCollection& collection = receiver ? channel.receiver : channel.cable;
      if (!collection.OpenCollection(*path, true, true, true, false)) {
        std::printf("  cannot open (permissions? see packaging/70-korvath.rules)\n");
        ++failed;
        break;
      }
      channel.connected = 1;
      channel.SetMode(receiver ? 2 : 1);
      uint8_t info[34] = {};
      const int result = channel.ReadDeviceInfo(info);
      std::printf("  info block: result %d\n ", result);
      if (result == 1)
        for (uint8_t b : info) std::printf(" %02x", b);
      std::printf("\n");
      if (result != 1) ++failed;
      break;
    }
  }
  if (found == 0) std::printf("no supported device found\n");
  return failed == 0 ? 0 : 2;
}
