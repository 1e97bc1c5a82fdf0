#pragma once
// The one small HID interface of the program. Everything above it (the
// collection record, the command channel, the watcher) speaks in collection
// paths and whole reports; the Linux hidraw backend behind it lives in
// hidraw.cpp, the report-descriptor parser in report_descriptor.cpp.
//
// Linux has one hidraw node per USB interface, while the device objects think
// in top-level collections, each with its own path. A collection path carries
// the identity tokens the matching code parses and the HID instance of the
// node, so that a path names one plugged device and goes stale on unplug even
// when the kernel reuses the node number:
//
//   hid#vid_320f&pid_221c&mi_01&col04#0003:320F:221C.0005#/dev/hidraw5
//
// The collection number is 1, 2, 3... in descriptor order when the interface
// has more than one top-level collection, 0 when it has only one.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvath::hid {

// Paths longer than this are refused and never opened.
constexpr size_t kMaxPathLength = 259;

// Where sysfs and the device nodes live. Tests and the emulator point these
// at a fake tree; FromEnvironment reads KORVATH_SYSFS_ROOT and KORVATH_DEV_ROOT.
struct Roots {
  std::string sysfs = "/sys";
  std::string dev = "/dev";
  static Roots FromEnvironment();
};

// One Input main item of a top-level collection: `count` fields of `bitSize`
// bits each, the first `bitOffset` bits into the report's data (the bits
// after the report-ID byte when the reports are numbered, from the report's
// first byte when they are not). The usage is the item's first usage (or its
// usage minimum), with its page.
struct InputField {
  static constexpr uint32_t kConstant = 0x01;  // the main item's data bits
  static constexpr uint32_t kVariable = 0x02;
  uint8_t reportId = 0;  // 0: the reports carry no report ID
  uint32_t bitOffset = 0;
  uint32_t bitSize = 0;
  uint32_t count = 0;
  uint32_t flags = 0;
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  friend bool operator==(const InputField&, const InputField&) = default;
};

// One top-level collection of a report descriptor. Byte lengths count the
// report-ID byte (a report with ID 4 and 63 data bytes is 64 bytes long) and
// are 0 when the collection has no report of that type. An empty ID set means
// the collection's reports carry no report ID.
struct TopLevelCollection {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint16_t inputReportByteLength = 0;
  uint16_t outputReportByteLength = 0;
  uint16_t featureReportByteLength = 0;
  std::vector<uint8_t> inputReportIds;
  std::vector<uint8_t> outputReportIds;
  std::vector<uint8_t> featureReportIds;
  // Its Input items in descriptor order, at most kMaxInputFields of them.
  std::vector<InputField> inputFields;
  static constexpr size_t kMaxInputFields = 256;
};

// Parses a report descriptor into its top-level collections, in order. False
// for a malformed descriptor (an item cut off, unbalanced collections or
// push/pop, report ID 0, nesting beyond reason); `out` is then cleared.
bool ParseReportDescriptor(const uint8_t* data, size_t size, std::vector<TopLevelCollection>* out);

// One hidraw node as sysfs describes it.
struct NodeInfo {
  std::string name;      // "hidraw5"
  std::string node;      // <dev>/hidraw5
  std::string instance;  // HID device directory name, "0003:320F:221C.0005"
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;  // bcdDevice of the USB device
  uint16_t interfaceNumber = 0;
  std::vector<TopLevelCollection> collections;
};

// Reads the description of class/hidraw/<name> from sysfs only; the node itself
// is not touched. False when an essential file is missing or the descriptor is
// malformed.
bool DescribeNode(const Roots& roots, const std::string& name, NodeInfo* out);

// The path of collection `collectionNumber` (0 when the node has a single one).
std::string MakeCollectionPath(const NodeInfo& node, uint16_t collectionNumber);

// The instance and node parts of a collection path; false when it is not one.
bool SplitCollectionPath(std::string_view path, std::string* instance, std::string* node);

// Lists the collection paths of every present hidraw node, nodes in numeric
// order. Keeps what it learnt about each node, keyed by the class entry's
// name and inode number (a replugged device gets a new entry even when the
// node number is reused), so a pass over unchanged nodes only reads the
// directory. A missing class/hidraw folder means no devices (true, empty list).
class Enumerator {
 public:
  explicit Enumerator(Roots roots) : roots_(std::move(roots)) {}
  bool Enumerate(std::vector<std::string>* paths);
  const Roots& roots() const { return roots_; }

 private:
  struct Cached {
    uint64_t inode = 0;
    std::string instance;
    std::vector<std::string> paths;
  };
  Roots roots_;
  std::map<std::string, Cached> cache_;  // by node name
};

// True while the path's node exists and its sysfs entry still resolves to the
// same HID instance. Opens nothing (opening hidraw wakes the device).
bool PathPresent(const Roots& roots, std::string_view path);

// The HID instance that class/hidraw/<name>/device resolves to, empty if none.
std::string InstanceOfNode(const Roots& roots, const std::string& name);

// Outcome of one timed transfer.
enum class IoStatus { kOk, kTimeout, kCancelled, kGone, kError };

// An open node: a hidraw character device, or (under the emulator) a
// SOCK_SEQPACKET Unix socket that is connected instead of opened. Both then
// go through the same poll/read/write code. Not thread-safe by itself: the
// collection record serialises Open/Close against transfers.
class Device {
 public:
  Device() = default;
  ~Device() { Close(); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Opens `node` non-blocking; on failure returns false and sets *error to errno.
  bool Open(const std::string& node, bool read, bool write, int* error);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Waits up to timeoutMs for one report, or until cancelFd becomes readable.
  IoStatus Read(uint8_t* buffer, size_t length, int timeoutMs, int cancelFd, size_t* transferred);
  // Reads one queued report without waiting; kTimeout when none is queued.
  IoStatus ReadNow(uint8_t* buffer, size_t length, size_t* transferred);
  IoStatus Write(const uint8_t* buffer, size_t length, int timeoutMs, int cancelFd,
                 size_t* transferred);

 private:
  int fd_ = -1;
  bool socket_ = false;
};

// Set once any node could not be opened for lack of permission (the trace
// says so once); the user interface can show it.
bool PermissionProblemSeen();

}  // namespace korvath::hid
