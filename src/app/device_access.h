#pragma once
// Supported devices that are plugged in but that this user may not open:
// their hidraw node lets only root in until the udev rule is in place. The
// "no device" page names them and the commands that fix it.
//
// Only sysfs is read and the nodes' permissions asked (access(2)): no node
// is opened, so no device is woken or polled by the check.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device_link/hid/hid.h"

namespace korvath {

struct BlockedDevice {
  uint16_t kindCode = 0;  // of the device's command collection
  std::string node;       // e.g. /dev/hidraw3
  int error = 0;          // errno: EACCES or EPERM
};

// 0 when this user may read and write `node`, else the errno of access(2).
using NodeAccessCheck = std::function<int(const std::string& node)>;
int CheckNodeAccess(const std::string& node);

// The supported devices under `roots` whose command node `check` refuses
// for lack of permission, each node once, in node order.
std::vector<BlockedDevice> FindBlockedDevices(const hid::Roots& roots,
                                              const NodeAccessCheck& check = CheckNodeAccess);

// The language text id that names a device of this kind ("device_type_mouse"...).
const char* DeviceTypeTextId(uint16_t kindCode);

// The two commands that give the user access, one per line: with the rule
// installed, those that make udev apply it; else copying `rule` (the rule
// that comes with the program) into /etc/udev/rules.d and applying it.
std::string AccessFixCommands(bool ruleInstalled, const std::string& rule);

}  // namespace korvath
