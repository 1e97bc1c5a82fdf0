/*
 * Wraps one HID top-level collection: it lists present collection paths, describes a chosen path
 * through hid::DescribeNode and, if asked, opens its node, then runs timed report transfers on it.
 * OpenCollection closes first, and every close goes through CloseLocked. CloseLocked cancels and
 * waits out the transfers counted by BeginIo and EndIo before the node is closed. Reads filter by
 * report ID because sibling collections share one node. mutex_ guards transfer and description
 * state, but not the path list and cursor.
 */
#include "device_link/hid_collection.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/trace.h"

namespace korvath {
namespace {

// Position just past `token` in `text`, compared without regard to case.
size_t FindToken(std::string_view text, std::string_view token) {
  // Only `text` is folded to lower case, so `token` must already be lower case; "VID_046D" with
  // token "vid_" gives 4.
  if (token.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + token.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < token.size() && same; ++k) {
      char a = text[i + k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      same = a == token[k];
    }
    if (same) return i + token.size();
  }
  return std::string_view::npos;
}

// Hex digits right after `token` are parsed up to the first non-hex character; "vid_046d&pid_c52b"
// with "vid_" gives 0x046D. A missing token, or a token followed by no digit, gives 0.
uint16_t HexAfter(std::string_view text, std::string_view token) {
  size_t pos = FindToken(text, token);
  if (pos == std::string_view::npos) return 0;
  uint32_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    value = (value << 4) | static_cast<uint32_t>(d);  // keeps the low bits of a long number
  }
  // The cast keeps the low 16 bits: "12345" parses to 0x12345 and returns 0x2345.
  return static_cast<uint16_t>(value);
}

}  // namespace

PathIdentity ParsePathIdentity(std::string_view path) {
  PathIdentity id;
  id.vendorId = HexAfter(path, "vid_");
  id.productId = HexAfter(path, "pid_");
  id.interfaceNumber = HexAfter(path, "&mi_");
  id.collectionNumber = HexAfter(path, "&col");
  return id;
}

HidCollection::HidCollection(hid::Roots roots) : enumerator_(std::move(roots)) {
  // The eventfd is non-blocking, so the reset read in CloseLocked never blocks. If creation fails,
  // cancelFd_ stays negative and every OpenCollection returns false.
  cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HidCollection::~HidCollection() {
  // Closing first waits out every counted transfer, so the eventfd is closed only after no
  // transfer is using it.
  CloseCollection();
  if (cancelFd_ >= 0) ::close(cancelFd_);
}

bool HidCollection::EnumeratePaths() {
  paths_.clear();
  cursor_ = 0;
  // A failed enumeration may leave partial entries, so the list is cleared to keep the
  // empty-on-failure rule.
  if (!enumerator_.Enumerate(&paths_)) {
    paths_.clear();
    return false;
  }
  return true;
}

std::optional<std::string> HidCollection::NextPath() {
  // NextPath returns a copy and advances. It returns nullopt past the last path and after
  // FreePaths. The path calls do not take mutex_.
  if (cursor_ >= paths_.size()) return std::nullopt;
  return paths_[cursor_++];
}

void HidCollection::FreePaths() {
  paths_.clear();
  cursor_ = 0;
}

// Precondition: `hold` owns mutex_. Setting closing_ makes BeginIo refuse new transfers while the
// wait below releases the lock.
void HidCollection::CloseLocked(std::unique_lock<std::mutex>& hold) {
  if (inFlight_ > 0) {
    // Closing the descriptor would not wake a thread blocked in poll: signal
    // the eventfd and wait for every transfer to leave first.
    closing_ = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(cancelFd_, &one, sizeof one);
    // The wait releases mutex_ so that EndIo can run; the last EndIo notifies idle_.
    idle_.wait(hold, [this] { return inFlight_ == 0; });
    uint64_t drained;
    // Reading the eventfd resets its counter to zero, so a transfer on a later open is not
    // cancelled at once.
    n = ::read(cancelFd_, &drained, sizeof drained);
    closing_ = false;
  }
  // Every field returns to its default, so a failed OpenCollection leaves IsDescribed false.
  device_.Close();
  described_ = false;
  path_.clear();
  caps_ = HidCaps();
  attributes_ = HidAttributes();
  interfaceNumber_ = 0;
  collectionNumber_ = 0;
  numbered_ = false;
  inputReportIds_.reset();
  inputFields_.clear();
}

void HidCollection::CloseCollection() {
  std::unique_lock<std::mutex> hold(mutex_);
  CloseLocked(hold);
}

bool HidCollection::OpenCollection(const std::string& path, bool read, bool write,
                                   bool overlapped, bool exclusive) {
  std::unique_lock<std::mutex> hold(mutex_);
  CloseLocked(hold);
  // The options are stored even when the open fails below.
  readAccess_ = read;
  writeAccess_ = write;
  overlapped_ = overlapped;
  exclusive_ = exclusive;
  if (path.size() > hid::kMaxPathLength || cancelFd_ < 0) return false;

  std::string instance, node;
  if (!hid::SplitCollectionPath(path, &instance, &node)) return false;
  const size_t slash = node.rfind('/');
  const std::string name = slash == std::string::npos ? node : node.substr(slash + 1);
  hid::NodeInfo info;
  // The node is described afresh, and its instance and node must equal those taken from the path.
  if (!hid::DescribeNode(roots(), name, &info) || info.instance != instance || info.node != node)
    return false;  // gone, or the node number now belongs to another device

  const PathIdentity identity = ParsePathIdentity(path);
  const size_t count = info.collections.size();
  size_t index;
  // A single collection must have no "&col". Several need "&colN" with N from 1 to count: "&col02"
  // on a node with three collections picks index 1. "&col01" on a one-collection node is refused.
  if (count == 1 && identity.collectionNumber == 0) {
    index = 0;
  } else if (count > 1 && identity.collectionNumber >= 1 && identity.collectionNumber <= count) {
    index = identity.collectionNumber - 1;
  } else {
    return false;
  }
  const hid::TopLevelCollection& tlc = info.collections[index];

  // With neither access the node stays closed, so Read and Write return kCancelled.
  if (read || write) {
    int error = 0;
    if (!device_.Open(node, read, write, &error)) {
      Trace("hid", "cannot open " + node + ": " + std::to_string(error));
      return false;
    }
  }
  path_ = path;
  caps_ = {tlc.usage, tlc.usagePage, tlc.inputReportByteLength, tlc.outputReportByteLength,
           tlc.featureReportByteLength};
  attributes_ = {info.vendorId, info.productId, info.versionNumber};
  interfaceNumber_ = identity.interfaceNumber;
  collectionNumber_ = identity.collectionNumber;
  numbered_ = false;
  // numbered_ checks every collection of the node, not only this one; if any collection uses
  // report IDs, Accepts filters by the first byte.
  for (const auto& c : info.collections)
    numbered_ = numbered_ || !c.inputReportIds.empty() || !c.outputReportIds.empty() ||
                !c.featureReportIds.empty();
  for (uint8_t id : tlc.inputReportIds) inputReportIds_.set(id);
  inputFields_ = tlc.inputFields;
  described_ = true;
  // The count rises only on success, once the description is complete.
  openCount_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

bool HidCollection::BeginIo() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!device_.IsOpen() || closing_) return false;
  ++inFlight_;
  return true;
}

void HidCollection::EndIo() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (--inFlight_ == 0) idle_.notify_all();
}

bool HidCollection::Accepts(uint8_t reportId) const {
  return !numbered_ || inputReportIds_.test(reportId);
}

int HidCollection::ReadReport(uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) {
  return Read(buffer, length, timeoutMs, transferred) == hid::IoStatus::kOk ? 1 : 0;
}

int HidCollection::WriteReport(const uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) {
  return Write(buffer, length, timeoutMs, transferred) == hid::IoStatus::kOk ? 1 : 0;
}

hid::IoStatus HidCollection::Read(uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) {
  if (transferred) *transferred = 0;
  if (length == 0) return hid::IoStatus::kError;
  if (!BeginIo()) return hid::IoStatus::kCancelled;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  hid::IoStatus status = hid::IoStatus::kTimeout;
  for (;;) {
    // A negative timeoutMs is passed unchanged on every try. Otherwise each retry gets only what
    // remains of the first deadline, floored at 0, so skipped reports do not extend the wait.
    int left = timeoutMs;
    if (timeoutMs >= 0) {
      left = static_cast<int>(std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                 .count()));
    }
    size_t got = 0;
    status = device_.Read(buffer, length, left, cancelFd_, &got);
    if (status != hid::IoStatus::kOk) break;
    // An empty read, or a report with a foreign ID, loops for another report.
    if (got > 0 && Accepts(buffer[0])) {
      if (transferred) *transferred = got;
      break;
    }
    // A report of a sibling collection on the same node: not ours.
  }
  // Every exit from the loop reaches EndIo, which balances BeginIo.
  EndIo();
  return status;
}

hid::IoStatus HidCollection::Write(const uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) {
  if (transferred) *transferred = 0;
  if (length == 0) return hid::IoStatus::kError;
  if (!BeginIo()) return hid::IoStatus::kCancelled;
  size_t sent = 0;
  const hid::IoStatus status = device_.Write(buffer, length, timeoutMs, cancelFd_, &sent);
  EndIo();
  // `transferred` is set from the device even when the status is a failure.
  if (transferred) *transferred = sent;
  return status;
}

void HidCollection::DrainInput() {
  if (!BeginIo()) return;
  uint8_t scratch[256];
  size_t got;
  // The kernel keeps at most 64 reports per descriptor; the bound only
  // guards against a peer that keeps sending while we drain.
  for (int i = 0; i < 256; ++i) {
    // ReadNow does not wait; the loop ends at the first status other than kOk.
    if (device_.ReadNow(scratch, sizeof scratch, &got) != hid::IoStatus::kOk) break;
  }
  EndIo();
}

bool HidCollection::IsOpen() const {
  // Each accessor locks, so it never sees a half-done open or close, and it returns a copy.
  std::lock_guard<std::mutex> hold(mutex_);
  return device_.IsOpen();
}

bool HidCollection::IsDescribed() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return described_;
}

std::string HidCollection::path() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return path_;
}

HidCaps HidCollection::caps() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return caps_;
}

HidAttributes HidCollection::attributes() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return attributes_;
}

uint16_t HidCollection::interfaceNumber() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return interfaceNumber_;
}

uint16_t HidCollection::collectionNumber() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return collectionNumber_;
}

std::vector<hid::InputField> HidCollection::inputFields() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return inputFields_;
}

}  // namespace korvath
