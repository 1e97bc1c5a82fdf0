// The emulator's server: the fake sysfs tree, one listening socket per
// hidraw node, and one thread that serves every connection.
//
// All state lives behind one mutex. The server thread takes it for each
// batch of events and drops it while it sits in poll(); the caller's thread
// takes it for an action and then wakes the server through an eventfd so it
// polls the new set of sockets. Descriptors that an action retires are only
// shut down there; the server closes them after its poll() has returned, so
// a number it still polls is never reused under it.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/trace.h"
#include "emulator/emulator.h"
#include "emulator/engine.h"

namespace korvath::emu {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Name of the file Start writes into the root to mark the tree as the emulator's. When it is
// present, Start may wipe existing sys and dev folders even if they are not empty. Stop removes it
// from a root it did not create.
constexpr const char* kMarker = ".korvath-emu";
// sun_path holds 108 bytes including the terminating null. Start checks the path of a node with a
// four-digit number against this limit before any socket is bound.
constexpr size_t kSocketPathLimit = 107;
// How long Stop waits for the server thread to report that it has ended before leaving it
// detached.
constexpr auto kStopWait = std::chrono::milliseconds(2000);
// Cap on the stored violation texts. The per-product violation counter keeps counting past it.
constexpr size_t kMaxViolations = 1000;

using UnitKey = std::pair<int, int>;  // (product or model, unit)

// Four upper-case hex digits of the low 16 bits only: 0x12ab gives "12AB" and 0x12345 gives
// "2345".
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// Two lower-case digits per byte with no separator: {0x0A, 0xFF} gives "0aff".
std::string HexBytes(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0F]);
  }
  return out;
}

// Truncates or creates the file. The stream state after the write reports a failed open as well as
// a failed write.
bool WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Byte-for-byte counterpart of WriteText, used for the binary report descriptor.
bool WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// steady_clock is CLOCK_MONOTONIC here, the clock a replaying checker compares.
int64_t MonotonicMicros() {
  // Microseconds since the steady clock's epoch, written as "t_us" on every log line.
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// hidraw keeps 64 reports per open descriptor and drops new ones when that
// queue is full. A connection's send buffer is sized to hold as many reports:
// the size is found once by trying, since the kernel's cost per queued
// message is its own business.
constexpr int kQueueDepth = 64;

// Counts how many command-sized reports fit in one socket's send buffer of the given size before a
// non-blocking send would block. It stops one past kQueueDepth, so the answer is at most 65, and
// it returns -1 when no socket pair can be made.
int QueuedReports(int bufferSize) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  // The kernel is free to adjust the requested size, which is why the capacity is measured by
  // sending rather than computed.
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  uint8_t report[kCommandReportSize] = {};
  int queued = 0;
  while (queued <= kQueueDepth &&
         send(pair[0], report, sizeof report, MSG_DONTWAIT | MSG_NOSIGNAL) > 0)
    ++queued;
  close(pair[0]);
  close(pair[1]);
  return queued;
}

// Binary search for the smallest buffer size in [1024, 1 MiB] that holds at least kQueueDepth
// reports. The function-local static runs the search once per process, on the first connection
// accepted.
int QueueBufferSize() {
  static const int size = [] {
    int low = 1024, high = 1 << 20;
    // If even 1 MiB cannot hold more than 64 reports, no size can cap the queue at 64, so 0 tells
    // the caller to keep the default. A failed socketpair (-1) also ends here.
    if (QueuedReports(high) <= kQueueDepth) return 0;  // leave the default
    while (low < high) {
      int mid = low + (high - low) / 2;
      // Invariant: high always holds at least 64 reports. For example, if 20000 bytes hold 64 and
      // 19999 hold 63, low and high meet at 20000.
      if (QueuedReports(mid) >= kQueueDepth) high = mid;
      else low = mid + 1;
    }
    // The size is used only if it holds exactly 64. When the count jumps from 63 straight to 65,
    // no exact size exists and 0 is returned.
    return QueuedReports(low) == kQueueDepth ? low : 0;
  }();
  return size;
}

// USB port of a product unit: fixed, so paths stay the same across replugs.
int PortOf(Product product, int unit) { return 1 + static_cast<int>(product) + 10 * unit; }

}  // namespace

// All emulator state and the thread that serves the sockets. The Emulator methods below take lock_
// and call the *Locked and helper members directly.
class Emulator::Server {
 public:
  ~Server() { Stop(); }  // only reached once the thread has ended

  // Builds the root folders and the marker, opens the log and the eventfd, then starts Run. On
  // failure it returns false with error_ set.
  bool Start(const Options& options);
  // False when the server thread did not end in time and still uses this object.
  bool Stop();

  // One accepted client socket on a node. Run skips polling it while busyUntil lies in the future.
  struct Connection {
    int fd = -1;
    Clock::time_point busyUntil{};  // not read before then (an output report being taken)
  };
  // One hidraw node per HID interface. Its number is unique among the plugged nodes through
  // nodeNumbers_, and listenFd is bound at socketPath under dev.
  struct Node {
    int number = -1;
    int iface = 0;
    int listenFd = -1;
    std::vector<Connection> connections;
    std::string classTarget;  // relative, as the kernel's class links are
    fs::path classLink;
    fs::path socketPath;
  };
  // A plugged product and its sysfs folder. It lives in plugged_ only while plugged; what must
  // survive a replug is kept in UnitState instead.
  struct Unit {
    Product product{};
    int unit = 0;
    CompanionLayout companion = CompanionLayout::kStandard;  // as its descriptor says
    fs::path usbDir;
    std::vector<Node> nodes;
    fs::path soundLink;        // the headset's class/sound/cardN link; empty for the others
    std::string soundTarget;   // relative, as the kernel's class links are
  };
  // Fault scheduled against the unit's frame counter. It applies to every command frame numbered
  // first through last, inclusive.
  struct PendingFault {
    Fault fault;
    int64_t first = 0;  // absolute frame numbers it covers
    int64_t last = 0;
  };
  // Created on first use by StateOf. Faults and layouts set before a plug therefore apply to that
  // plug.
  struct UnitState {  // what outlives a replug
    // Read only for receivers. The default of true means an untouched receiver counts as linked.
    bool linked = true;
    // Count of command frames handled. The first frame is number 1, and PendingFault ranges count
    // on this number.
    int64_t frames = 0;
    std::vector<PendingFault> faults;
    // Consumed by the next PlugLocked, even one that fails.
    bool truncateNextPlug = false;
    std::optional<CompanionLayout> companion;  // from the next plug on; none: the option's
    ProductStats stats;
  };
  // A reply waiting to be delivered. pending_ is kept sorted by due, so the front is always the
  // earliest.
  struct Pending {
    Clock::time_point due;
    UnitKey unit;
    int iface;
    std::vector<uint8_t> report;
  };

  // Everything below is guarded by lock_.
  mutable std::mutex lock_;
  // True from a successful Start until Stop begins. PlugLocked and SwitchMouse refuse to act while
  // it is false.
  bool running_ = false;
  std::string error_;
  fs::path root_;
  // True when Start made the root with mkdtemp. Stop then removes the whole root rather than only
  // sys, dev and the marker.
  bool ownsRoot_ = false;
  Options options_;
  std::FILE* log_ = nullptr;
  std::map<UnitKey, Unit> plugged_;
  std::map<UnitKey, UnitState> states_;
  // Keyed by model and unit rather than product, so products that ModelOf maps to one model share
  // one image. An image outlives unplugs.
  std::map<UnitKey, MemoryImage> images_;
  // Node numbers in use. PlugLocked takes the lowest free one, and UnplugLocked gives it back.
  std::set<int> nodeNumbers_;
  // Counts up on every HID device created and is never reset by unplugs. It forms the instance
  // suffix of the HID folder's name.
  unsigned hidInstance_ = 0;
  // Counts up on every plug, so a replugged device gets a new devnum as the kernel would assign.
  unsigned usbDevnum_ = 0;
  std::deque<Pending> pending_;
  std::vector<int> retired_;  // descriptors to close after the next poll
  std::vector<std::string> violations_;

  // Thread control.
  int wakeFd_ = -1;
  std::thread thread_;
  // Atomic because Run reads it between polls without the lock.
  std::atomic<bool> stop_{false};
  std::condition_variable exitedCv_;
  // Set by Run, under the lock, as its last act. Stop waits for it through exitedCv_.
  bool exited_ = false;

  fs::path Sys() const { return root_ / "sys"; }
  fs::path Dev() const { return root_ / "dev"; }
  // Adds to the eventfd's counter, which makes Run's ppoll return so it rebuilds its descriptor
  // set. Wake is a no-op before Start and after Stop.
  void Wake() const {
    uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
  }

  // operator[] creates a default state (linked, no faults, zero stats) for a key not seen before.
  UnitState& StateOf(Product product, int unit) {
    return states_[{static_cast<int>(product), unit}];
  }
  // On first use the image is seeded from FactoryImage. Later calls return the stored image, so
  // edits persist across replugs.
  MemoryImage& ImageOf(Model model, int unit) {
    auto [it, fresh] = images_.try_emplace({static_cast<int>(model), unit});
    if (fresh) it->second = FactoryImage(model);
    return it->second;
  }

  // Everything from here on is called with lock_ held.
  bool PlugLocked(Product product, int unit);
  bool UnplugLocked(Product product, int unit);
  bool AddSoundCard(Unit& u, const std::string& usbName);
  void RetireConnection(Connection& connection);
  void LogLine(const std::string& body);
  void LogReport(const char* dir, const Unit& unit, const Node& node, const uint8_t* data,
                 size_t size);
  void LogEvent(const std::string& event, const std::string& fields);
  void Violation(const Unit& unit, const std::string& reason);
  int Deliver(Unit& unit, int iface, const uint8_t* data, size_t size);
  void Enqueue(const UnitKey& key, int iface, std::vector<uint8_t> report, Clock::time_point due);
  void SendCompanion(Unit& unit, uint16_t code, int count);
  void HandleReport(const UnitKey& key, int iface, const uint8_t* data, size_t size);
  void FlushDue(Clock::time_point now);

  void Run();
  // The pointer stays valid until that plugged_ entry is erased, for instance by UnplugLocked
  // during a disconnect fault.
  Unit* FindUnit(const UnitKey& key) {
    auto it = plugged_.find(key);
    return it == plugged_.end() ? nullptr : &it->second;
  }
  // The product through which the mouse of `unit` is heard: its cable when
  // plugged, else its receiver while linked; null when neither.
  Unit* HeardMouse(int unit) { return Heard(Product::kMouse, Product::kMouseReceiver, unit); }
  Unit* HeardKeyboard(int unit) { return Heard(Product::kKeyboard, Product::kKeyboardReceiver, unit); }
  // The cable wins even when a receiver is also plugged. A receiver counts only while its state
  // says it is linked.
  Unit* Heard(Product cableProduct, Product receiverProduct, int unit) {
    if (Unit* cable = FindUnit({static_cast<int>(cableProduct), unit})) return cable;
    Unit* receiver = FindUnit({static_cast<int>(receiverProduct), unit});
    return receiver && StateOf(receiverProduct, unit).linked ? receiver : nullptr;
  }
};

// ---- start and stop ----

bool Emulator::Server::Start(const Options& options) {
  std::lock_guard<std::mutex> hold(lock_);
  // A second Start on a running server fails without touching the current state.
  if (running_) {
    error_ = "already running";
    return false;
  }
  error_.clear();
  options_ = options;
  std::error_code ec;
  // No root given: a fresh folder under /tmp is made and is owned, so Stop deletes it entirely.
  if (options.root.empty()) {
    char pattern[] = "/tmp/kemu-XXXXXX";
    if (!mkdtemp(pattern)) {
      error_ = std::string("cannot create a temp folder: ") + std::strerror(errno);
      return false;
    }
    root_ = pattern;
    ownsRoot_ = true;
  } else {
    // A path given with a trailing slash normalizes to an empty filename, for example "/x/emu/".
    // parent_path then drops the slash, giving "/x/emu".
    root_ = fs::absolute(options.root, ec).lexically_normal();
    if (root_.has_filename() == false) root_ = root_.parent_path();
    ownsRoot_ = false;
    fs::create_directories(root_, ec);
    if (!fs::is_directory(root_)) {
      error_ = "cannot create " + root_.string();
      return false;
    }
    // With the marker present, sys and dev are removed whatever they hold. Without it, only empty
    // ones are removed, and a non-empty one stops Start.
    bool ours = fs::exists(root_ / kMarker);
    for (const fs::path& sub : {Sys(), Dev()}) {
      if (!fs::exists(sub)) continue;
      if (!ours && !fs::is_empty(sub, ec)) {
        error_ = sub.string() + " exists and was not made by the emulator";
        return false;
      }
      fs::remove_all(sub, ec);
    }
  }
  // Node sockets are dev/hidrawN. A root long enough to push a four-digit node path past sun_path
  // is refused up front, before anything is bound.
  if ((Dev() / "hidraw9999").string().size() > kSocketPathLimit) {
    error_ = "root folder path too long for socket paths: " + root_.string();
    // A caller's own folder is never removed here; only one made by mkdtemp is.
    if (ownsRoot_) fs::remove_all(root_, ec);
    return false;
  }
  fs::create_directories(Sys() / "class" / "hidraw", ec);
  fs::create_directories(Sys() / "class" / "sound", ec);
  fs::create_directories(Sys() / "devices", ec);
  fs::create_directories(Dev(), ec);
  // Writing the marker tests that the tree is writable and marks it as the emulator's for the next
  // Start.
  if (ec || !WriteText(root_ / kMarker, "korvath device emulator\n")) {
    error_ = "cannot write under " + root_.string();
    return false;
  }
  if (!options.logFile.empty()) {
    log_ = std::fopen(options.logFile.c_str(), "w");
    if (!log_) {
      error_ = "cannot open log " + options.logFile.string();
      return false;
    }
  }
  // The eventfd is non-blocking, so Wake never blocks and Run's read of the counter never waits.
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    error_ = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  // Reset before the thread starts, so a server restarted after a Stop does not see the old stop
  // request or exit flag.
  stop_ = false;
  exited_ = false;
  running_ = true;
  LogEvent("start", "\"root\":\"" + root_.string() + "\"");
  // Started while lock_ is still held, so Run's first pass waits until Start has returned.
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool Emulator::Server::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_) return true;
    // Cleared first, under the lock, so Plug and SwitchMouse fail from here on while the thread
    // winds down.
    running_ = false;
  }
  // Set outside the lock. Run checks it right after ppoll returns, before taking lock_.
  stop_ = true;
  Wake();
  bool joined = false;
  {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate form returns exited_ itself, so a spurious wake-up or a timeout is told apart
    // from a real exit.
    joined = exitedCv_.wait_for(hold, kStopWait, [this] { return exited_; });
  }
  if (joined) {
    // exited_ is set just before Run returns, so this join does not wait long.
    thread_.join();
  } else {
    // Cannot happen while handlers never block; leave the thread rather than hang.
    Trace("emulator", "server thread did not stop in time");
    thread_.detach();
    return false;
  }
  std::lock_guard<std::mutex> hold(lock_);
  // Each UnplugLocked removes links, sockets and pending replies for one unit and erases it, so
  // the loop ends once plugged_ is empty. Its Wake still writes to the open eventfd.
  while (!plugged_.empty()) {
    auto key = plugged_.begin()->first;
    UnplugLocked(static_cast<Product>(key.first), key.second);
  }
  // The thread has ended, so nothing polls these any more and they are closed here instead of in
  // Run.
  for (int fd : retired_) close(fd);
  retired_.clear();
  pending_.clear();
  LogEvent("stop", "");
  if (log_) std::fclose(log_);
  log_ = nullptr;
  // Closed only after the unplugs above, because each UnplugLocked writes to it through Wake.
  close(wakeFd_);
  wakeFd_ = -1;
  std::error_code ec;
  // A caller's root keeps everything but sys, dev and the marker.
  if (ownsRoot_) {
    fs::remove_all(root_, ec);
  } else {
    fs::remove_all(Sys(), ec);
    fs::remove_all(Dev(), ec);
    fs::remove(root_ / kMarker, ec);
  }
  return true;
}

// ---- the tree ----

bool Emulator::Server::PlugLocked(Product product, int unit) {
  UnitKey key{static_cast<int>(product), unit};
  // Fails when the server is stopped, the unit is negative, or the same product and unit is
  // already plugged.
  if (!running_ || unit < 0 || plugged_.count(key)) return false;
  // The state for this key is reused if present, so faults, a chosen layout and the frame counter
  // carry over from earlier plugs.
  UnitState& state = states_[key];
  const int port = PortOf(product, unit);
  const std::string usbName = "1-" + std::to_string(port);
  const uint16_t vid = VendorOf(product), pid = ProductIdOf(product);
  Unit u;
  u.product = product;
  u.unit = unit;
  // Laid out under a fixed PCI and USB controller path, like a device on the first root hub.
  u.usbDir = Sys() / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / usbName;
  std::error_code ec;
  fs::create_directories(u.usbDir, ec);
  bool ok = !ec;
  const std::vector<int> ifaces = HidInterfaces(product);
  // sysfs writes these in lower case.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  ok = ok && WriteText(u.usbDir / "idVendor", lower(Hex4(vid)) + "\n");
  ok = ok && WriteText(u.usbDir / "idProduct", lower(Hex4(pid)) + "\n");
  ok = ok && WriteText(u.usbDir / "bcdDevice", "0102\n");
  // The kernel counts devnum up on every plug; a replugged device gets a new one.
  ok = ok && WriteText(u.usbDir / "devnum", std::to_string(++usbDevnum_) + "\n");
  char numIfaces[8];
  // "%2d" pads to two characters: 4 becomes " 4\n", the width this file gets in sysfs.
  std::snprintf(numIfaces, sizeof numIfaces, "%2d\n", product == Product::kHeadset ? 4 : 2);
  ok = ok && WriteText(u.usbDir / "bNumInterfaces", numIfaces);
  // Read and cleared before any node is made, so a truncation request applies to exactly one plug.
  const bool truncate = state.truncateNextPlug;
  state.truncateNextPlug = false;
  // The layout is fixed for the whole plug. It is the unit's own choice if one was set, else the
  // option's default.
  u.companion = state.companion.value_or(options_.companionLayout);

  for (int iface : ifaces) {
    if (!ok) break;
    Node node;
    node.iface = iface;
    // Lowest number not in use: with hidraw0, hidraw1 and hidraw3 plugged, the next node is
    // hidraw2.
    node.number = 0;
    while (nodeNumbers_.count(node.number)) ++node.number;
    const std::string nodeName = "hidraw" + std::to_string(node.number);
    char ifaceText[8];
    std::snprintf(ifaceText, sizeof ifaceText, "%02x\n", iface);
    const fs::path ifaceDir = u.usbDir / (usbName + ":1." + std::to_string(iface));
    // The name has the form "0003:VVVV:PPPP.NNNN" in upper-case hex. NNNN counts up across all
    // plugs, for example .0001 then .0002.
    const std::string hidName = "0003:" + Hex4(vid) + ":" + Hex4(pid) + "." + Hex4(++hidInstance_);
    const fs::path hidDir = ifaceDir / hidName;
    const fs::path rawDir = hidDir / "hidraw" / nodeName;
    fs::create_directories(rawDir, ec);
    ok = !ec && WriteText(ifaceDir / "bInterfaceNumber", ifaceText);
    std::vector<uint8_t> descriptor = ReportDescriptor(product, iface, u.companion);
    // Only the command interface's descriptor is shortened. The other interfaces keep theirs.
    if (truncate && iface == CommandInterface(product)) descriptor = TruncateDescriptor(descriptor);
    const std::string id = "0000" + Hex4(vid) + ":0000" + Hex4(pid);
    ok = ok && WriteText(hidDir / "uevent",
                         "DRIVER=hid-generic\nHID_ID=0003:" + id + "\nHID_NAME=Korvath " +
                             ProductName(product) + "\nHID_PHYS=usb-0000:00:14.0-" +
                             std::to_string(port) + "/input" + std::to_string(iface) +
                             "\nHID_UNIQ=\nMODALIAS=hid:b0003g0001v0000" + Hex4(vid) + "p0000" +
                             Hex4(pid) + "\n");
    ok = ok && WriteBytes(hidDir / "report_descriptor", descriptor);
    // 244 is used as the hidraw major; the minor equals the node number.
    ok = ok && WriteText(rawDir / "dev", "244:" + std::to_string(node.number) + "\n");
    ok = ok && WriteText(rawDir / "uevent", "MAJOR=244\nMINOR=" + std::to_string(node.number) +
                                                "\nDEVNAME=" + nodeName + "\n");
    // The kernel's form: up to the interface folder, then the HID device by
    // name, which is what a collection path takes as the device's instance.
    fs::create_directory_symlink("../../../" + hidName, rawDir / "device", ec);
    ok = ok && !ec;
    // The node: a listening socket, ready before the class link appears.
    node.socketPath = Dev() / nodeName;
    // A socket file left by an earlier run would make bind fail, so it is removed first.
    fs::remove(node.socketPath, ec);
    // Non-blocking, so the accept loop in Run ends with EAGAIN once the backlog is empty.
    node.listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The length was checked in Start, so strncpy does not cut the path for four-digit node
    // numbers.
    std::strncpy(addr.sun_path, node.socketPath.c_str(), sizeof addr.sun_path - 1);
    ok = ok && node.listenFd >= 0 &&
         bind(node.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         listen(node.listenFd, 16) == 0;
    node.classLink = Sys() / "class" / "hidraw" / nodeName;
    node.classTarget = "../../devices/pci0000:00/0000:00:14.0/usb1/" + usbName + "/" +
                       ifaceDir.filename().string() + "/" + hidName + "/hidraw/" + nodeName;
    // The number is reserved even if this node failed. The unit is still stored below, so
    // UnplugLocked frees it.
    nodeNumbers_.insert(node.number);
    u.nodes.push_back(node);
  }
  // Only the headset gets a sound card. Its class link is made in the loop that follows.
  if (ok && product == Product::kHeadset) ok = AddSoundCard(u, usbName);
  if (ok) {
    // The class links come last: once one is there, everything behind it is.
    for (Node& node : u.nodes) {
      // Made in order after every folder, file and socket exists, so a scan that follows a class
      // link finds a complete device.
      fs::create_symlink(node.classTarget, node.classLink, ec);
      ok = ok && !ec;
    }
    if (ok && !u.soundTarget.empty()) {
      fs::create_symlink(u.soundTarget, u.soundLink, ec);
      ok = !ec;
    }
  }
  // Stored even on failure, so UnplugLocked can tear down the partly built folders, sockets and
  // node numbers.
  auto [it, fresh] = plugged_.emplace(key, std::move(u));
  (void)fresh;
  if (!ok) {
    error_ = "plugging " + std::string(ProductName(product)) + " failed";
    // The teardown also writes an "unplug" event to the log. error_ keeps the plug failure
    // message.
    UnplugLocked(product, unit);
    return false;
  }
  // Ensures the memory image exists, seeded from factory values on the unit's first plug.
  ImageOf(ModelOf(product), unit);
  std::string nodes;
  for (const Node& node : it->second.nodes)
    nodes += (nodes.empty() ? "\"hidraw" : ",\"hidraw") + std::to_string(node.number) + "\"";
  LogEvent("plug", "\"product\":\"" + std::string(ProductName(product)) + "\",\"unit\":" +
                       std::to_string(unit) + ",\"nodes\":[" + nodes + "]");
  // Wakes Run so it starts polling the new listening sockets.
  Wake();
  return true;
}

// The headset's sound card, as the USB audio driver shows one: on interface
// 0 (audio control) a sound/cardN folder with "number" and "id" and a
// `device` link back to the interface. The class link is made by the caller,
// last. Its number lies beyond the kernel's cards (see the header).
bool Emulator::Server::AddSoundCard(Unit& u, const std::string& usbName) {
  // Example: unit 1 gets card kEmulatedSoundCardBase+1.
  const int card = kEmulatedSoundCardBase + u.unit;
  const std::string cardName = "card" + std::to_string(card);
  const std::string ifaceName = usbName + ":1.0";
  const fs::path ifaceDir = u.usbDir / ifaceName;
  const fs::path cardDir = ifaceDir / "sound" / cardName;
  std::error_code ec;
  fs::create_directories(cardDir, ec);
  bool ok = !ec && WriteText(ifaceDir / "bInterfaceNumber", "00\n") &&
            WriteText(ifaceDir / "bInterfaceClass", "01\n") &&
            WriteText(cardDir / "number", std::to_string(card) + "\n") &&
            WriteText(cardDir / "id", "Headset\n");
  // The link sits in iface/sound/cardN. Three levels up is the USB device folder, and the
  // interface name leads back to interface 0.
  fs::create_directory_symlink("../../../" + ifaceName, cardDir / "device", ec);
  ok = ok && !ec;
  u.soundLink = Sys() / "class" / "sound" / cardName;
  u.soundTarget = "../../devices/pci0000:00/0000:00:14.0/usb1/" + usbName + "/" + ifaceName +
                  "/sound/" + cardName;
  // A stale class link would make the caller's create_symlink fail, so any old one is removed
  // first.
  fs::remove(u.soundLink, ec);
  return ok;
}

bool Emulator::Server::UnplugLocked(Product product, int unit) {
  auto it = plugged_.find({static_cast<int>(product), unit});
  // An unplug of a product that is not plugged does nothing and returns false.
  if (it == plugged_.end()) return false;
  Unit& u = it->second;
  std::error_code ec;
  // The class links go first, so a scan never finds a half-removed device.
  for (Node& node : u.nodes) fs::remove(node.classLink, ec);
  if (!u.soundLink.empty()) fs::remove(u.soundLink, ec);
  for (Node& node : u.nodes) {
    // Connections are only shut down here. Run closes the descriptors after its poll() returns,
    // and the client sees the socket end.
    for (Connection& c : node.connections) RetireConnection(c);
    node.connections.clear();
    if (node.listenFd >= 0) {
      // The listening socket follows the same rule: shut down now, closed by Run after its poll().
      shutdown(node.listenFd, SHUT_RDWR);
      retired_.push_back(node.listenFd);
      node.listenFd = -1;
    }
    fs::remove(node.socketPath, ec);
    // The number becomes free for the next plug.
    nodeNumbers_.erase(node.number);
  }
  fs::remove_all(u.usbDir, ec);
  // Replies still waiting die with the device.
  std::erase_if(pending_, [&](const Pending& p) { return p.unit == it->first; });
  LogEvent("unplug", "\"product\":\"" + std::string(ProductName(product)) + "\",\"unit\":" +
                         std::to_string(unit));
  // Erased last, because u and it are used by every step above.
  plugged_.erase(it);
  // Run must stop polling the retired descriptors and close them.
  Wake();
  return true;
}

void Emulator::Server::RetireConnection(Connection& connection) {
  // A descriptor of -1 marks an already retired connection, so a second call is harmless. Callers
  // erase such entries from the node afterwards.
  if (connection.fd < 0) return;
  shutdown(connection.fd, SHUT_RDWR);
  retired_.push_back(connection.fd);
  connection.fd = -1;
}

// ---- the log ----

void Emulator::Server::LogLine(const std::string& body) {
  // No log file was given, so the line is dropped.
  if (!log_) return;
  // body is inserted as is and must already be comma-separated JSON fields. For example, an empty
  // event gives {"t_us":123,"event":"stop"}.
  std::string line = "{\"t_us\":" + std::to_string(MonotonicMicros()) + "," + body + "}\n";
  std::fwrite(line.data(), 1, line.size(), log_);
  // Flushed per line, so a reader following the log sees each line as soon as it is written.
  std::fflush(log_);
}

// dir is "in" for reports a client wrote to the node and "out" for reports the emulator sent.
void Emulator::Server::LogReport(const char* dir, const Unit& unit, const Node& node,
                                 const uint8_t* data, size_t size) {
  LogLine(std::string("\"dir\":\"") + dir + "\",\"product\":\"" + ProductName(unit.product) +
          "\",\"unit\":" + std::to_string(unit.unit) + ",\"node\":\"hidraw" +
          std::to_string(node.number) + "\",\"iface\":" + std::to_string(node.iface) +
          ",\"len\":" + std::to_string(size) + ",\"data\":\"" + HexBytes(data, size) + "\"");
}

void Emulator::Server::LogEvent(const std::string& event, const std::string& fields) {
  // With empty fields the line is only {"t_us":...,"event":"name"}. There is no trailing comma.
  LogLine("\"event\":\"" + event + "\"" + (fields.empty() ? "" : "," + fields));
}

void Emulator::Server::Violation(const Unit& unit, const std::string& reason) {
  // The counter in the state always grows. The text list below stops at kMaxViolations.
  StateOf(unit.product, unit.unit).stats.violations++;
  std::string line = std::string(ProductName(unit.product)) + ": " + reason;
  if (violations_.size() < kMaxViolations) violations_.push_back(line);
  Trace("emulator", "frame violation, " + line);
  LogEvent("violation", "\"product\":\"" + std::string(ProductName(unit.product)) +
                            "\",\"unit\":" + std::to_string(unit.unit) + ",\"reason\":\"" +
                            reason + "\"");
}

// ---- reports ----

// Sends one input report to every connection of the node, as hidraw gives
// each open descriptor its own copy. A connection whose queue is full loses
// the report, as the kernel drops reports for a reader that does not read.
// Returns the connections reached, or -1 when the unit has no such interface.
int Emulator::Server::Deliver(Unit& unit, int iface, const uint8_t* data, size_t size) {
  auto node = std::find_if(unit.nodes.begin(), unit.nodes.end(),
                           [&](const Node& n) { return n.iface == iface; });
  // -1 means the unit has no node for this interface. 0 means the node exists but no connection
  // took the report.
  if (node == unit.nodes.end()) return -1;
  UnitState& state = StateOf(unit.product, unit.unit);
  // Logged once per report, whatever the number of connections.
  LogReport("out", unit, *node, data, size);
  int delivered = 0;
  for (Connection& c : node->connections) {
    if (c.fd < 0) continue;
    ssize_t sent = send(c.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    // SOCK_SEQPACKET sends a report whole or not at all. Any other result, such as a closed peer,
    // retires the connection.
    if (sent == static_cast<ssize_t>(size)) {
      ++delivered;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Counted once per connection that missed the report, not once per report.
      state.stats.dropped++;
    } else {
      RetireConnection(c);
    }
  }
  // Drops every retired entry from the node, including ones retired elsewhere. Run re-finds its
  // connection after each handled report because of this.
  std::erase_if(node->connections, [](const Connection& c) { return c.fd < 0; });
  return delivered;
}

// Only replies of the same unit are ordered against each other. A reply for another unit may still
// go out first if it falls due earlier.
void Emulator::Server::Enqueue(const UnitKey& key, int iface, std::vector<uint8_t> report,
                               Clock::time_point due) {
  // Replies keep their order: none overtakes one that is still waiting.
  for (const Pending& p : pending_)
    if (p.unit == key) due = std::max(due, p.due);
  pending_.push_back({due, key, iface, std::move(report)});
  // The stable sort keeps insertion order among equal due times, so same-unit replies raised to
  // one due time stay in order.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Pending& a, const Pending& b) { return a.due < b.due; });
}

void Emulator::Server::FlushDue(Clock::time_point now) {
  while (!pending_.empty() && pending_.front().due <= now) {
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    // A reply whose unit is gone is dropped. UnplugLocked has normally erased such replies
    // already.
    if (Unit* unit = FindUnit(p.unit)) {
      Deliver(*unit, p.iface, p.report.data(), p.report.size());
      // Counted even when no connection was open to receive it.
      StateOf(unit->product, unit->unit).stats.repliesOut++;
    }
  }
}

// Companion reports always go to the unit's command interface, one Deliver per report, sent at
// once without going through pending_.
void Emulator::Server::SendCompanion(Unit& unit, uint16_t code, int count) {
  UnitState& state = StateOf(unit.product, unit.unit);
  for (int i = 0; i < count; ++i) {
    // The shifted layout's leading byte counts the reports, so it changes
    // from one report to the next as a real status byte would.
    const std::vector<uint8_t> report =
        CompanionReport(unit.companion, code, static_cast<uint8_t>(state.stats.companionOut + 1));
    Deliver(unit, CommandInterface(unit.product), report.data(), report.size());
    state.stats.companionOut++;
  }
}

void Emulator::Server::HandleReport(const UnitKey& key, int iface, const uint8_t* data,
                                    size_t size) {
  Unit* unit = FindUnit(key);
  // The unit was unplugged after the report was read, so it goes unanswered.
  if (!unit) return;
  const Product product = unit->product;
  UnitState& state = StateOf(product, unit->unit);
  // Counts every report read from a client, including ones that are rejected below.
  state.stats.framesIn++;
  // Run only passes an interface it found on this unit, so the search succeeds.
  auto node = std::find_if(unit->nodes.begin(), unit->nodes.end(),
                           [&](const Node& n) { return n.iface == iface; });
  LogReport("in", *unit, *node, data, size);
  if (iface != CommandInterface(product)) {
    Violation(*unit, "report on interface " + std::to_string(iface));
    return;
  }
  MemoryImage& memory = ImageOf(ModelOf(product), unit->unit);
  // A headset LED report is stored in memory and never answered.
  if (product == Product::kHeadset && size > 0 && data[0] == kHeadsetLedReportId) {
    if (const std::string reason = StoreHeadsetLeds(memory, data, size); !reason.empty())
      Violation(*unit, "led-report: " + reason);
    return;
  }
  // A frame that fails validation is logged as a violation. It is still answered if its size and
  // ID allow, and the engine is told it was invalid.
  std::string reason = ValidateCommandFrame(data, size);
  if (!reason.empty()) Violation(*unit, reason);
  // Reports too short or not carrying the command ID are not numbered, so they do not advance
  // fault ranges.
  if (size < 8 || data[0] != kCommandReportId) return;  // nothing to answer
  std::array<uint8_t, 64> frame{};
  // Copied into a zero-filled 64-byte buffer: a 20-byte frame gets zeros in bytes 20 to 63, and a
  // longer frame is cut at 64.
  std::memcpy(frame.data(), data, std::min(size, frame.size()));

  const int64_t number = ++state.frames;
  std::vector<Fault> active;
  // Example: frames is 10 and a fault covers 11 through 13. Frames 11, 12 and 13 see it.
  for (const PendingFault& f : state.faults)
    if (number >= f.first && number <= f.last) active.push_back(f.fault);
  // A fault is dropped once its last frame is reached.
  std::erase_if(state.faults, [&](const PendingFault& f) { return number >= f.last; });
  for (const Fault& f : active)
    LogEvent("fault", "\"product\":\"" + std::string(ProductName(product)) + "\",\"kind\":\"" +
                          FaultName(f.kind) + "\",\"frame\":" + std::to_string(number));
  // A device that goes away mid-transfer never carries out the frame.
  if (std::any_of(active.begin(), active.end(),
                  [](const Fault& f) { return f.kind == FaultKind::kDisconnect; })) {
    UnplugLocked(product, key.second);
    return;
  }
  // Cable products are always reachable. A receiver is reachable only while linked.
  const bool reachable = !IsReceiver(product) || state.linked;
  EngineAnswer answer = AnswerCommand(memory, frame.data(), reason.empty(), reachable);
  if (!answer.problem.empty()) Violation(*unit, answer.problem);

  // Reply timing starts from now plus the configured latency. Late-reply faults add their delay on
  // top, and several of them add up.
  Clock::time_point due = Clock::now() + options_.replyLatency;
  bool answerIt = true;
  for (const Fault& f : active) {
    switch (f.kind) {
      case FaultKind::kNoReply: answerIt = false; break;
      case FaultKind::kLateReply: due += f.delay; break;
      // Flips the high bit of reply byte 3.
      case FaultKind::kWrongCommand: answer.reply[3] ^= 0x80; break;
      case FaultKind::kStatusFF: answer.reply[7] = 0xFF; break;
      case FaultKind::kStatusFE: answer.reply[7] = 0xFE; break;
      // The companion reports go out immediately, ahead of the reply, which waits in pending_.
      case FaultKind::kCompanionFlood: SendCompanion(*unit, f.code, f.count); break;
      case FaultKind::kDisconnect:
      case FaultKind::kTruncatedDescriptor: break;
    }
  }
  // Sealed after the fault edits, so the altered bytes become part of the sealed frame.
  SealFrame(answer.reply);
  if (!answerIt) return;
  Enqueue(key, iface, std::vector<uint8_t>(answer.reply.begin(), answer.reply.end()), due);
  // Flushing at once sends a reply with zero latency now, rather than after the next poll.
  FlushDue(Clock::now());
}

// ---- the server thread ----

void Emulator::Server::Run() {
  // Records what each pollfd stood for when the set was built. The set can change while the lock
  // is dropped around ppoll.
  struct Slot {
    int fd;
    UnitKey unit;
    int iface;
    bool listening;
  };
  std::vector<pollfd> fds;
  std::vector<Slot> slots;
  std::vector<uint8_t> buffer(4096);
  while (!stop_) {
    // -1 stands for no timeout; any other value is in nanoseconds.
    int64_t timeout = -1;  // nanoseconds; -1: until something arrives
    Clock::time_point busyWake = Clock::time_point::max();
    fds.clear();
    slots.clear();
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Closed here, after the previous ppoll has returned and before the new set is built. A
      // descriptor number that is still being polled is therefore never reused.
      for (int fd : retired_) close(fd);
      retired_.clear();
      // The wake descriptor is always entry 0, which the checks after ppoll rely on.
      fds.push_back({wakeFd_, POLLIN, 0});
      slots.push_back({wakeFd_, {}, 0, false});
      for (auto& [key, unit] : plugged_)
        for (Node& node : unit.nodes) {
          if (node.listenFd >= 0) {
            fds.push_back({node.listenFd, POLLIN, 0});
            slots.push_back({node.listenFd, key, node.iface, true});
          }
          for (Connection& c : node.connections) {
            // A connection still taking its output report is not read: its
            // writer waits as it would on the link.
            if (c.busyUntil > Clock::now()) {
              // The earliest end of a busy period bounds the timeout, so the connection is read
              // again once its output report is taken.
              busyWake = std::min(busyWake, c.busyUntil);
              continue;
            }
            fds.push_back({c.fd, POLLIN, 0});
            slots.push_back({c.fd, key, node.iface, false});
          }
        }
      Clock::time_point due = busyWake;
      if (!pending_.empty()) due = std::min(due, pending_.front().due);
      // The timeout runs to the earlier of the next busy end and the first pending reply. A time
      // already past gives 0, so ppoll returns at once.
      if (due != Clock::time_point::max()) {
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(due - Clock::now());
        timeout = std::max<int64_t>(0, wait.count());
      }
    }
    // ppoll: the pace of output reports is finer than poll()'s milliseconds.
    timespec wait{static_cast<time_t>(timeout / 1000000000), static_cast<long>(timeout % 1000000000)};
    int ready = ppoll(fds.data(), fds.size(), timeout < 0 ? nullptr : &wait, nullptr);
    // EINTR just starts a new pass. Any other error ends the thread, which still sets exited_
    // below.
    if (ready < 0 && errno != EINTR) break;
    // Checked before taking the lock, so Stop's wait is not delayed by another batch.
    if (stop_) break;
    std::lock_guard<std::mutex> hold(lock_);
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      // Reading resets the eventfd counter, so one wake does not keep ppoll returning.
      [[maybe_unused]] auto n = read(wakeFd_, &count, sizeof count);
    }
    for (size_t i = 1; i < fds.size() && ready > 0; ++i) {
      if (!fds[i].revents) continue;
      const Slot& slot = slots[i];
      Unit* unit = FindUnit(slot.unit);
      // The unit was unplugged while the lock was dropped.
      if (!unit) continue;  // unplugged meanwhile
      auto node = std::find_if(unit->nodes.begin(), unit->nodes.end(),
                               [&](const Node& n) { return n.iface == slot.iface; });
      if (node == unit->nodes.end()) continue;
      if (slot.listening) {
        // A different listening descriptor means the unit was replugged meanwhile. The old
        // descriptor is retired and is not accepted on.
        if (node->listenFd != slot.fd) continue;
        for (;;) {
          // Accepts every waiting client until EAGAIN, since the listening socket is non-blocking.
          int fd = accept4(slot.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) break;
          // Gives each connection room for about kQueueDepth reports, so Deliver drops reports
          // once a reader falls that far behind.
          if (int size = QueueBufferSize(); size > 0)
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
          node->connections.push_back({fd});
          LogEvent("connect", "\"node\":\"hidraw" + std::to_string(node->number) + "\"");
        }
        continue;
      }
      auto conn = std::find_if(node->connections.begin(), node->connections.end(),
                               [&](const Connection& c) { return c.fd == slot.fd; });
      if (conn == node->connections.end()) continue;
      // A hangup or error ends the connection without reading what may still be queued on it.
      bool gone = (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      // A bounded number of reports per connection per pass keeps the others served.
      for (int n = 0; n < 64 && !gone; ++n) {
        // MSG_TRUNC makes recv return the full packet length. A 5000-byte packet gives 5000 here,
        // clamped to 4096 below.
        ssize_t got = recv(slot.fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (got == 0) gone = true;
        if (got <= 0) {
          if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) gone = true;
          break;
        }
        const size_t size = std::min(static_cast<size_t>(got), buffer.size());
        const int fd = slot.fd;
        // Decided from the buffer before HandleReport, so pacing applies to headset LED output
        // reports only.
        const bool outputReport = size == kHeadsetLedReportSize && buffer[0] == kHeadsetLedReportId;
        HandleReport(slot.unit, slot.iface, buffer.data(), size);
        // The report may have unplugged the unit or dropped the connection.
        unit = FindUnit(slot.unit);
        if (!unit) break;
        node = std::find_if(unit->nodes.begin(), unit->nodes.end(),
                            [&](const Node& nd) { return nd.iface == slot.iface; });
        conn = std::find_if(node->connections.begin(), node->connections.end(),
                            [&](const Connection& c) { return c.fd == fd; });
        if (conn == node->connections.end()) break;
        // After one output report, the connection is left unread until busyUntil, so the client's
        // next write waits as it would on the link.
        if (outputReport && options_.outputReportLatency.count() > 0) {
          // The link takes one report per latency: a report that waited while
          // the one before was being taken starts when that one ended, so the
          // server's own wake-up delay does not slow the link down.
          const Clock::time_point now = Clock::now();
          // Example with a 10 ms latency: the previous busy period ended at 100 ms. At 103 ms the
          // next one ends at 110 ms; at 130 ms it ends at 140 ms.
          const bool waited = now - conn->busyUntil < options_.outputReportLatency;
          conn->busyUntil = (waited ? conn->busyUntil : now) + options_.outputReportLatency;
          break;
        }
      }
      // If the unit is gone, UnplugLocked has already retired this connection.
      if (gone && FindUnit(slot.unit)) {
        conn = std::find_if(node->connections.begin(), node->connections.end(),
                            [&](const Connection& c) { return c.fd == slot.fd; });
        if (conn != node->connections.end()) {
          RetireConnection(*conn);
          node->connections.erase(conn);
          LogEvent("disconnect", "\"node\":\"hidraw" + std::to_string(node->number) + "\"");
        }
      }
    }
    // Sends every reply now due, including replies whose due time ended the ppoll wait.
    FlushDue(Clock::now());
  }
  std::lock_guard<std::mutex> hold(lock_);
  // Set and notified under the lock, so Stop's predicate check cannot miss it.
  exited_ = true;
  exitedCv_.notify_all();
}

// ---- the public face ----

Emulator::Emulator() : server_(std::make_unique<Server>()) {}
// Stops the server thread and removes the tree, if still running.
Emulator::~Emulator() { Stop(); }

bool Emulator::Start(const Options& options) { return server_->Start(options); }
void Emulator::Stop() {
  if (server_ && !server_->Stop()) {
    // The server thread still runs on the old state: leave that state to it
    // rather than free it under the thread, and carry on with a fresh one.
    (void)server_.release();
    // The fresh server starts stopped. A later Start on it works as on a new Emulator.
    server_ = std::make_unique<Server>();
  }
}
bool Emulator::IsRunning() const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  return server_->running_;
}
std::string Emulator::Error() const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  return server_->error_;
}
std::filesystem::path Emulator::Root() const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  // Empty while stopped, so SysfsRoot and DevRoot are empty too.
  return server_->running_ ? server_->root_ : fs::path();
}
std::filesystem::path Emulator::SysfsRoot() const {
  fs::path root = Root();
  return root.empty() ? root : root / "sys";
}
std::filesystem::path Emulator::DevRoot() const {
  fs::path root = Root();
  return root.empty() ? root : root / "dev";
}

// Every public action locks the server mutex, then calls the locked helper. A caller's action and
// a batch of served reports never interleave.
bool Emulator::Plug(Product product, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  return server_->PlugLocked(product, unit);
}

bool Emulator::Unplug(Product product, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  return server_->UnplugLocked(product, unit);
}

bool Emulator::IsPlugged(Product product, int unit) const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  return server_->plugged_.count({static_cast<int>(product), unit}) > 0;
}

std::optional<std::string> Emulator::NodeName(Product product, int interfaceNumber,
                                              int unit) const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  const Server::Unit* u = server_->FindUnit({static_cast<int>(product), unit});
  // nullopt when the product is not plugged or has no node for that interface.
  if (!u) return std::nullopt;
  for (const Server::Node& node : u->nodes)
    if (node.iface == interfaceNumber) return "hidraw" + std::to_string(node.number);
  return std::nullopt;
}

// Moves the unit-0 mouse between its cable and its receiver. Either way, the call returns true if
// the target is already plugged.
bool Emulator::SwitchMouse(MouseLink link) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  if (!server_->running_) return false;
  // Logged even when the following plug fails.
  server_->LogEvent("switch", std::string("\"to\":\"") +
                                  (link == MouseLink::kCable ? "cable" : "receiver") + "\"");
  if (link == MouseLink::kCable) {
    return server_->plugged_.count({static_cast<int>(Product::kMouse), 0}) ||
           server_->PlugLocked(Product::kMouse, 0);
  }
  // The cable is removed first, so HeardMouse falls through to the receiver, which is marked
  // linked before any plug.
  server_->UnplugLocked(Product::kMouse, 0);
  server_->StateOf(Product::kMouseReceiver, 0).linked = true;
  return server_->plugged_.count({static_cast<int>(Product::kMouseReceiver), 0}) ||
         server_->PlugLocked(Product::kMouseReceiver, 0);
}

// Only records the link state: nothing is unplugged and no socket changes. It affects which
// product HeardMouse and HeardKeyboard pick and whether the receiver's next frames are reachable.
bool Emulator::SetLinked(Product receiver, bool linked, int unit) {
  if (!IsReceiver(receiver)) return false;
  std::lock_guard<std::mutex> hold(server_->lock_);
  server_->StateOf(receiver, unit).linked = linked;
  server_->LogEvent(linked ? "link" : "unlink", "\"product\":\"" +
                                                    std::string(ProductName(receiver)) +
                                                    "\",\"unit\":" + std::to_string(unit));
  return true;
}

bool Emulator::IsLinked(Product receiver, int unit) const {
  if (!IsReceiver(receiver)) return false;
  std::lock_guard<std::mutex> hold(server_->lock_);
  auto it = server_->states_.find({static_cast<int>(receiver), unit});
  // A receiver with no recorded state counts as linked, matching UnitState's default.
  return it == server_->states_.end() || it->second.linked;
}

void Emulator::SetCompanionLayout(Product product, CompanionLayout layout, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  // A plugged unit keeps its current layout. The new one takes effect from the next plug.
  server_->StateOf(product, unit).companion = layout;
  server_->LogEvent("companion-layout", "\"product\":\"" + std::string(ProductName(product)) +
                                            "\",\"unit\":" + std::to_string(unit) + ",\"layout\":\"" +
                                            CompanionLayoutName(layout) + "\"");
}

// Order: the plugged unit's fixed layout first, then the layout waiting for the next plug, then
// the option's default.
CompanionLayout Emulator::CompanionLayoutOf(Product product, int unit) const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  if (const Server::Unit* u = server_->FindUnit({static_cast<int>(product), unit})) return u->companion;
  auto it = server_->states_.find({static_cast<int>(product), unit});
  const bool own = it != server_->states_.end() && it->second.companion.has_value();
  return own ? *it->second.companion : server_->options_.companionLayout;
}

bool Emulator::Notify(Product product, uint16_t code, int count, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::Unit* u = server_->FindUnit({static_cast<int>(product), unit});
  // A count of 0 sends nothing but still returns true.
  if (!u || count < 0) return false;
  server_->SendCompanion(*u, code, count);
  return true;
}

bool Emulator::PressMouseButton(int unit) { return NotifyFromMouse(0x0403, unit); }

bool Emulator::ReportMouseSettingsChanged(int unit) { return NotifyFromMouse(0x0401, unit); }

// Sent through whichever product HeardMouse picks, so an unlinked receiver with no cable gets
// nothing and the call returns false.
bool Emulator::NotifyFromMouse(uint16_t code, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::Unit* u = server_->HeardMouse(unit);
  if (!u) return false;
  server_->SendCompanion(*u, code, 1);
  return true;
}

bool Emulator::SwitchMouseProfile(int profile, int unit) {
  if (profile < 0 || profile >= kMouseOnboardProfiles) return false;
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::Unit* u = server_->HeardMouse(unit);
  if (!u) return false;
  // The mouse image is shared by cable and receiver, so the profile survives a switch between
  // them.
  server_->ImageOf(Model::kMouse, unit).settings[0] = static_cast<uint8_t>(profile);
  server_->LogEvent("mouse-profile", "\"unit\":" + std::to_string(unit) + ",\"profile\":" + std::to_string(profile));
  // Example: profile 2 sends code 0x1002.
  server_->SendCompanion(*u, static_cast<uint16_t>(0x1000 | profile), 1);
  return true;
}

bool Emulator::SwitchMouseStage(int stage, int unit) {
  // Five stages, 0 to 4, so the stage fits the code's second-lowest digit.
  if (stage < 0 || stage >= 5) return false;
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::Unit* u = server_->HeardMouse(unit);
  if (!u) return false;
  MemoryImage& memory = server_->ImageOf(Model::kMouse, unit);
  // The modulo keeps an out-of-range profile byte within the profile table.
  const int profile = memory.settings[0] % kMouseOnboardProfiles;
  memory.settings[static_cast<size_t>(profile) * kMouseProfileStride + 12] = static_cast<uint8_t>(stage);
  server_->LogEvent("mouse-stage", "\"unit\":" + std::to_string(unit) + ",\"stage\":" + std::to_string(stage));
  // Example: stage 3 on profile 1 sends 0x1100 | 0x30 | 1 = 0x1131.
  server_->SendCompanion(*u, static_cast<uint16_t>(0x1100 | stage << 4 | profile), 1);
  return true;
}

bool Emulator::NotifyFromKeyboard(uint16_t code, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::Unit* u = server_->HeardKeyboard(unit);
  if (!u) return false;
  server_->SendCompanion(*u, code, 1);
  return true;
}

bool Emulator::ReportKeyboardSettingsChanged(int unit) {
  return NotifyFromKeyboard(0x0401, unit);
}

bool Emulator::SwitchKeyboardProfile(int profile, int unit) {
  if (profile < 0 || profile >= kKeyboardOnboardProfiles) return false;
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::Unit* u = server_->HeardKeyboard(unit);
  if (!u) return false;
  std::vector<uint8_t>& settings = server_->ImageOf(Model::kKeyboard, unit).settings;
  if (settings.empty()) return false;  // an image edited smaller than the layout
  settings[0] = static_cast<uint8_t>(profile);
  server_->LogEvent("keyboard-profile",
                    "\"unit\":" + std::to_string(unit) + ",\"profile\":" + std::to_string(profile));
  server_->SendCompanion(*u, static_cast<uint16_t>(0x1000 | profile), 1);
  return true;
}

bool Emulator::SwitchKeyboardEffect(int effectCode, int unit) {
  if (effectCode < 0 || effectCode > 0xFF) return false;
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::Unit* u = server_->HeardKeyboard(unit);
  if (!u) return false;
  MemoryImage& memory = server_->ImageOf(Model::kKeyboard, unit);
  if (memory.settings.empty()) return false;
  const size_t profile = memory.settings[0] % kKeyboardOnboardProfiles;
  const size_t at = profile * kKeyboardProfileStride + kKeyboardEffectByte;
  // An image edited to be shorter than this profile's block leaves the effect unchanged.
  if (at >= memory.settings.size()) return false;
  memory.settings[at] = static_cast<uint8_t>(effectCode);
  server_->LogEvent("keyboard-effect",
                    "\"unit\":" + std::to_string(unit) + ",\"effect\":" + std::to_string(effectCode));
  // The effect change is announced with the same code that ReportKeyboardSettingsChanged sends.
  server_->SendCompanion(*u, 0x0401, 1);
  return true;
}

// True whenever the unit has that interface, even if no client is connected. False for an empty
// report or an unplugged product.
bool Emulator::SendInputReport(Product product, int interfaceNumber,
                               const std::vector<uint8_t>& report, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::Unit* u = server_->FindUnit({static_cast<int>(product), unit});
  if (!u || report.empty()) return false;
  return server_->Deliver(*u, interfaceNumber, report.data(), report.size()) >= 0;
}

void Emulator::InjectFault(Product product, const Fault& fault, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::UnitState& state = server_->StateOf(product, unit);
  // A truncated descriptor acts on the next plug only, not on frames.
  if (fault.kind == FaultKind::kTruncatedDescriptor) {
    state.truncateNextPlug = true;
  } else {
    Server::PendingFault f;
    f.fault = fault;
    // Counted from the frames already handled. With frames at 10, fault.frame 0 or 1 starts at
    // frame 11.
    f.first = state.frames + std::max(1, fault.frame);
    // Example: count 3 from frame 11 covers 11 through 13. A companion flood covers one frame and
    // uses count as its number of reports.
    f.last = f.first + (fault.kind == FaultKind::kCompanionFlood ? 0 : std::max(1, fault.count) - 1);
    state.faults.push_back(f);
  }
  server_->LogEvent("inject", "\"product\":\"" + std::string(ProductName(product)) +
                                  "\",\"kind\":\"" + FaultName(fault.kind) + "\"");
}

void Emulator::ClearFaults(Product product, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  Server::UnitState& state = server_->StateOf(product, unit);
  state.faults.clear();
  // Also cancels a truncation still waiting for the next plug.
  state.truncateNextPlug = false;
}

// Works whether or not the server is running. An empty path stops logging, and any other path is
// truncated by "w".
bool Emulator::SetLogFile(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  if (server_->log_) std::fclose(server_->log_);
  server_->log_ = nullptr;
  if (file.empty()) return true;
  server_->log_ = std::fopen(file.c_str(), "w");
  return server_->log_ != nullptr;
}

MemoryImage Emulator::Memory(Model model, int unit) const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  // Returns a copy. Asking for a model and unit never used creates its factory image first.
  return server_->ImageOf(model, unit);
}

void Emulator::EditMemory(Model model, const std::function<void(MemoryImage&)>& edit, int unit) {
  std::lock_guard<std::mutex> hold(server_->lock_);
  // edit runs with the mutex held, so it must not call other Emulator methods, which would lock
  // the same mutex again.
  edit(server_->ImageOf(model, unit));
}

void Emulator::SetBattery(Model model, const Battery& battery, int unit) {
  static const char* const kModelNames[kModelCount] = {"mouse", "keyboard", "pad", "headset"};
  std::lock_guard<std::mutex> hold(server_->lock_);
  MemoryImage& image = server_->ImageOf(model, unit);
  image.battery = battery;
  // The battery model's time base restarts now, and WriteBatteryReport writes the state into the
  // image's block.
  image.battery.since = Battery::Clock::now();
  WriteBatteryReport(image.battery, image.block);
  server_->LogEvent("battery", "\"model\":\"" + std::string(kModelNames[static_cast<int>(model)]) +
                                   "\",\"unit\":" + std::to_string(unit) +
                                   ",\"level\":" + std::to_string(battery.level) + ",\"state\":\"" +
                                   ChargeStateName(battery.state) + "\",\"phone\":\"" +
                                   PhoneKindName(battery.phone) + "\"");
}

Battery Emulator::BatteryOf(Model model, int unit) const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  Battery battery = server_->ImageOf(model, unit).battery;
  // Only the copy is advanced to now. The stored battery keeps the time it was set.
  AdvanceBattery(battery, Battery::Clock::now());
  return battery;
}

ProductStats Emulator::Stats(Product product, int unit) const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  ProductStats stats = server_->StateOf(product, unit).stats;
  // The connection count is taken live from the plugged nodes and is 0 when the product is not
  // plugged.
  stats.connections = 0;
  if (const Server::Unit* u = server_->FindUnit({static_cast<int>(product), unit}))
    for (const Server::Node& node : u->nodes) stats.connections += static_cast<int>(node.connections.size());
  return stats;
}

std::vector<std::string> Emulator::Violations() const {
  std::lock_guard<std::mutex> hold(server_->lock_);
  // At most kMaxViolations texts; the stats counter holds the full count.
  return server_->violations_;
}

}  // namespace korvath::emu
