#pragma once
// One opened HID top-level collection (`HidCollection`) and the identity
// parsed from a collection path (`PathIdentity`). The watcher's record also
// keeps the list of present paths.
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device_link/hid/hid.h"

namespace korvath {

// Vendor, product, interface and collection numbers of a path: the hex number
// after "vid_", "pid_", "&mi_" and "&col" (case-insensitive), its low 16 bits,
// or 0 when the token is absent.
struct PathIdentity {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t interfaceNumber = 0;
  uint16_t collectionNumber = 0;
};

PathIdentity ParsePathIdentity(std::string_view path);

// The top-level facts of an opened collection.
struct HidCaps {
  uint16_t usage = 0;
  uint16_t usagePage = 0;
  uint16_t inputReportByteLength = 0;
  uint16_t outputReportByteLength = 0;
  uint16_t featureReportByteLength = 0;
};

struct HidAttributes {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
};

class HidCollection {
 public:
  explicit HidCollection(hid::Roots roots = hid::Roots::FromEnvironment());
  ~HidCollection();
  HidCollection(const HidCollection&) = delete;
  HidCollection& operator=(const HidCollection&) = delete;

  // Path list (the watcher's record). EnumeratePaths fills the list with
  // every present collection path and resets the cursor; false on failure
  // (the list is then empty).
  bool EnumeratePaths();
  std::optional<std::string> NextPath();
  void FreePaths();
  size_t PathCount() const { return paths_.size(); }
  const std::vector<std::string>& Paths() const { return paths_; }

  // Closes whatever the record holds, then describes `path` from sysfs and,
  // when read or write access is asked for, opens its node. With neither, the
  // record is described only and the node is not touched (like a zero-access
  // open, which is all the watcher needs). False for a path that is too long,
  // stale (its device was unplugged), unknown, or whose node cannot be opened.
  // `overlapped` and `exclusive` are kept for the record: every transfer here
  // is timed, and hidraw has no share modes.
  bool OpenCollection(const std::string& path, bool read, bool write, bool overlapped,
                      bool exclusive);
  // Cancels any transfer another thread is waiting in, waits for it to leave,
  // then closes the node and forgets the description.
  void CloseCollection();

  // Timed transfers of whole reports: 1 on success, 0 on failure, time-out,
  // cancel or a vanished device (at once, not after the time-out). Reads keep
  // only reports whose ID belongs to this collection: several collections of
  // one interface share a node, and every descriptor gets every report.
  int ReadReport(uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred = nullptr);
  int WriteReport(const uint8_t* buffer, size_t length, int timeoutMs,
                  size_t* transferred = nullptr);
  // The same transfers with their I/O status, so that a vanished device
  // (kGone, at once) is told apart from a time-out or a cancel (kCancelled:
  // nothing open, or a close under way).
  hid::IoStatus Read(uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred = nullptr);
  hid::IoStatus Write(const uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred = nullptr);
  // Throws away the input reports queued for this descriptor, without waiting.
  void DrainInput();

  bool IsOpen() const;
  bool IsDescribed() const;
  std::string path() const;
  HidCaps caps() const;
  HidAttributes attributes() const;
  uint16_t interfaceNumber() const;
  uint16_t collectionNumber() const;
  // The input fields of the described collection, as its report descriptor
  // gives them (empty when nothing is described).
  std::vector<hid::InputField> inputFields() const;
  // Counts the successful opens, so that a reader can tell cheaply (without
  // the lock) that what it learnt from the description is stale.
  uint64_t openCount() const { return openCount_.load(std::memory_order_acquire); }
  const hid::Roots& roots() const { return enumerator_.roots(); }

 private:
  // Marks a transfer in flight; false when nothing is open or a close is under way.
  bool BeginIo();
  void EndIo();
  void CloseLocked(std::unique_lock<std::mutex>& hold);
  bool Accepts(uint8_t reportId) const;

  hid::Enumerator enumerator_;
  std::vector<std::string> paths_;
  size_t cursor_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  // Open options.
  bool readAccess_ = false;
  bool writeAccess_ = false;
  bool overlapped_ = false;
  bool exclusive_ = false;
  hid::Device device_;
  std::string path_;
  bool described_ = false;
  HidCaps caps_;
  HidAttributes attributes_;
  uint16_t interfaceNumber_ = 0;
  uint16_t collectionNumber_ = 0;
  bool numbered_ = false;             // the interface's reports carry report IDs
  std::bitset<256> inputReportIds_;   // the IDs of this collection's input reports
  std::vector<hid::InputField> inputFields_;
  std::atomic<uint64_t> openCount_{0};
  int cancelFd_ = -1;                 // eventfd: CloseCollection wakes waiting transfers
  int inFlight_ = 0;                  // transfers between BeginIo and EndIo
  bool closing_ = false;
};

}  // namespace korvath
