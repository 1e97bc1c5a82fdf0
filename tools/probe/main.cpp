// korvath-probe: lists the supported devices' HID collections and reads the
// information block of every command collection. A quick check of the whole
// device link (sysfs listing, descriptor parsing, matching, the command
// protocol) on real hardware, or on the emulator when KORVATH_SYSFS_ROOT and
// KORVATH_DEV_ROOT point at it.
//   korvath-probe           exit 0 when every command collection answered
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device_link/command_channel.h"
#include "device_link/hid_collection.h"
#include "devices/catalogue.h"

using namespace korvath;

namespace {

constexpr const char* kUsage =
    "usage: korvath-probe [--help] [--version]\n"
    "Lists the supported Tarnwell Korvath Q7 devices (their HID collections) and\n"
    "reads the information block of each one's command collection.\n"
    "Exit status: 0 every device answered, 1 the devices cannot be listed,\n"
    "2 a device could not be opened or did not answer.\n"
    "KORVATH_SYSFS_ROOT and KORVATH_DEV_ROOT point it at an emulator (korvath-emu).\n";

}  // namespace

int main(int argc, char** argv) {
  // Each branch returns, so only the first argument is ever looked at. Anything other than help or
  // version exits with status 1.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("korvath-probe %s\n", KORVATH_VERSION);
      return 0;
    }
    std::fprintf(stderr, "korvath-probe: unknown argument %s\n%s", arg.c_str(), kUsage);
    return 1;
  }
  // The roots come from the environment, so the same walk covers real sysfs or the emulator's
  // tree.
  const hid::Roots roots = hid::Roots::FromEnvironment();
  HidCollection lister(roots);
  if (!lister.EnumeratePaths()) {
    std::fprintf(stderr, "cannot list %s/class/hidraw\n", roots.sysfs.c_str());
    return 1;
  }
  int found = 0, failed = 0;
  while (auto path = lister.NextPath()) {
    const PathIdentity id = ParsePathIdentity(*path);
    // The identity parsed from the path (vendor, product, interface, collection) is matched
    // against the interface table. Every branch after a match ends in break, so only the first
    // matching row is handled.
    for (const InterfaceEntry& row : InterfaceTable()) {
      if (!MatchesPathIdentity(row, id.vendorId, id.productId, id.interfaceNumber, id.collectionNumber))
        continue;
      ++found;
      std::printf("%s  kind %u %s\n", path->c_str(), row.kindCode,
                  row.role == kRoleCommand ? "command" : "companion");
      if (row.role != kRoleCommand) break;
      CommandChannel channel(roots);
      // A receiver is opened through the channel's receiver collection and a cable device through
      // its cable collection. SetMode below picks 2 or 1 to match.
      const bool receiver = row.kindCode == kKindMouseReceiver || row.kindCode == kKindKeyboardReceiver;
      HidCollection& collection = receiver ? channel.receiver : channel.cable;
      // errno is cleared so that an open failure that sets nothing prints "unknown reason" instead
      // of a stale error.
      errno = 0;
      if (!collection.OpenCollection(*path, true, true, true, false)) {
        // errno is copied before printf can overwrite it.
        const int error = errno;
        std::printf("  cannot open: %s\n", error ? std::strerror(error) : "unknown reason");
        if (error == EACCES || error == EPERM)
          std::printf(
              "  only root may open it until the udev rule is in place (%s, installed with the program);\n"
              "  then: sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw\n",
              KORVATH_UDEV_RULE);
        ++failed;
        break;
      }
      // The collection was opened directly, so the channel is marked connected here, before
      // SetMode and ReadDeviceInfo.
      channel.connected = 1;
      channel.SetMode(receiver ? 2 : 1);
      // The block's bytes are printed only when the result is 1; any other result counts as a
      // failure.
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
  // Exits 2 if any command collection failed to open or answer. Finding no device at all still
  // exits 0.
  return failed == 0 ? 0 : 2;
}
