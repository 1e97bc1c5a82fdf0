// Linux backend of the HID interface: hidraw nodes found through sysfs, timed
// transfers with poll and an eventfd to cancel. A node that is a Unix
// SOCK_SEQPACKET socket (the device emulator) is connected instead of opened;
// everything after that is the same code.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/sysfs_files.h"
#include "common/trace.h"
#include "device_link/hid/hid.h"

namespace korvath::hid {
namespace {

constexpr const char* kTrace = "hid";
// The kernel's limit for a report descriptor.
constexpr size_t kMaxDescriptorSize = 4096;

// Process-wide and atomic: NotePermissionProblem sets it from whichever thread opened the node,
// and PermissionProblemSeen may read it from any other thread.
std::atomic<bool> g_permissionProblem{false};

// The value of KEY= in a uevent file, or empty.
std::string UeventValue(const std::string& text, std::string_view key) {
  // Walks the text one line at a time. A line matches only when the key is followed at once by
  // '=', so the key HID_ID does not match a line "HID_IDX=1". A line "KEY=" with nothing after it
  // yields empty, the same as a missing key.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
      return std::string(line.substr(key.size() + 1));
    // On the last line without a newline, end is text.size(), so pos passes the end and the loop
    // stops.
    pos = end + 1;
  }
  return {};
}

std::string ClassDir(const Roots& roots, const std::string& name) {
  return roots.sysfs + "/class/hidraw/" + name;
}

bool IsGoneErrno(int e) {
  // These errno values mean the device or the emulator socket has vanished. Read and Write report
  // them as kGone rather than kError, so callers can tell an unplug from a fault.
  return e == EIO || e == ECONNRESET || e == EPIPE || e == ENODEV || e == ENOTCONN ||
         e == ESHUTDOWN;
}

int Remaining(std::chrono::steady_clock::time_point deadline, int timeoutMs) {
  // A negative timeout gives poll -1, an unbounded wait. Otherwise the time left is clamped at 0
  // once the deadline has passed, so a late retry does one non-blocking poll and then returns
  // kTimeout.
  if (timeoutMs < 0) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Waits until fd is ready for `events`, the cancel descriptor fires, or the
// time runs out.
IoStatus WaitReady(int fd, short events, int cancelFd, std::chrono::steady_clock::time_point deadline,
                   int timeoutMs) {
  for (;;) {
    // The set is rebuilt on each turn and the time left is measured again, so a retry after EINTR
    // waits only for what remains. When cancelFd is negative, only the first entry is given to
    // poll.
    pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    const nfds_t count = cancelFd >= 0 ? 2 : 1;
    int r = ::poll(fds, count, Remaining(deadline, timeoutMs));
    if (r < 0) {
      if (errno == EINTR) continue;
      return IoStatus::kError;
    }
    if (r == 0) return IoStatus::kTimeout;
    // Cancellation is checked before readiness, so it wins when both fire in the same poll.
    if (count == 2 && (fds[1].revents & POLLIN)) return IoStatus::kCancelled;
    // Readiness is checked before hang-up, so data still queued when the peer hangs up is read
    // first. revents holding none of these bits loops and polls again.
    if (fds[0].revents & events) return IoStatus::kOk;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return IoStatus::kGone;
  }
}

// Said once per run: without the udev rule no node can be opened.
void NotePermissionProblem(const std::string& node) {
  // exchange returns the previous value, so only the first caller of the run writes the trace.
  if (!g_permissionProblem.exchange(true))
    Trace(kTrace, "no permission to open " + node +
                      ": install the udev rule 70-korvath.rules so the logged-in user may use the "
                      "devices, then replug them");
}

}  // namespace

Roots Roots::FromEnvironment() {
  Roots roots;
  // An empty variable counts as unset and keeps the default root.
  if (const char* s = std::getenv("KORVATH_SYSFS_ROOT"); s && *s) roots.sysfs = s;
  if (const char* d = std::getenv("KORVATH_DEV_ROOT"); d && *d) roots.dev = d;
  return roots;
}

std::string InstanceOfNode(const Roots& roots, const std::string& name) {
  const std::string link = ClassDir(roots, name) + "/device";
  char target[PATH_MAX];
  // readlink does not add a terminating NUL, so the view uses the returned length n. Trailing
  // slashes are trimmed and the last component is kept: a target "../../0003:320F:221C.0005" gives
  // "0003:320F:221C.0005".
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string_view t(target, static_cast<size_t>(n));
    while (!t.empty() && t.back() == '/') t.remove_suffix(1);
    size_t slash = t.rfind('/');
    return std::string(slash == std::string_view::npos ? t : t.substr(slash + 1));
  }
  if (n < 0 && errno == EINVAL) {  // a plain folder rather than a link
    std::error_code ec;
    // Fake trees may use a real folder here, where readlink fails with EINVAL; the last component
    // of the resolved path is used instead.
    auto real = std::filesystem::canonical(link, ec);
    if (!ec) return real.filename().string();
  }
  return {};
}

bool DescribeNode(const Roots& roots, const std::string& name, NodeInfo* out) {
  *out = NodeInfo();
  const std::string dir = ClassDir(roots, name);
  std::string uevent, hidUevent, descriptor;
  if (!ReadSmallFile(dir + "/device/uevent", &hidUevent)) return false;
  if (!ReadSmallFile(dir + "/device/report_descriptor", &descriptor, kMaxDescriptorSize)) return false;
  // Refuses a descriptor larger than the kernel limit rather than parsing a cut-off one.
  if (descriptor.size() > kMaxDescriptorSize) return false;

  // HID_ID=0003:0000320F:0000221C (bus, vendor, product).
  const std::string id = UeventValue(hidUevent, "HID_ID");
  // For "0003:0000320F:0000221C", c1 is 4 and c2 is 13. The vendor field "0000320F" gives 0x320F,
  // and everything after c2 gives the product 0x221C. Both are truncated to 16 bits below.
  const size_t c1 = id.find(':');
  const size_t c2 = c1 == std::string::npos ? c1 : id.find(':', c1 + 1);
  uint32_t vendor = 0, product = 0;
  if (c2 == std::string::npos ||
      !ParseHexField(std::string_view(id).substr(c1 + 1, c2 - c1 - 1), &vendor) ||
      !ParseHexField(std::string_view(id).substr(c2 + 1), &product))
    return false;
  out->vendorId = static_cast<uint16_t>(vendor);
  out->productId = static_cast<uint16_t>(product);

  // The node's name under the device root, from DEVNAME; never outside it.
  std::string devName = name;
  if (ReadSmallFile(dir + "/uevent", &uevent)) {
    std::string value = UeventValue(uevent, "DEVNAME");
    // An absolute DEVNAME or one containing ".." is ignored, so the node always stays under
    // roots.dev; the class entry name is the fallback.
    if (!value.empty() && value[0] != '/' && value.find("..") == std::string::npos) devName = value;
  }
  out->name = name;
  out->node = roots.dev + "/" + devName;
  out->instance = InstanceOfNode(roots, name);
  // Every collection path embeds the instance, so a node without one cannot be named and is
  // refused.
  if (out->instance.empty()) return false;

  // The USB interface folder holds the HID device folder; the USB device
  // folder holds the interface folder.
  std::error_code ec;
  // Resolving the device link reaches the HID device folder. Its parent is the USB interface, with
  // bInterfaceNumber, and its grandparent is the USB device, with bcdDevice. A missing file leaves
  // that field 0.
  const auto hidDir = std::filesystem::canonical(dir + "/device", ec);
  uint32_t value = 0;
  bool haveInterface = false;
  if (!ec) {
    const auto usbInterface = hidDir.parent_path();
    if (ReadHexFile(usbInterface / "bInterfaceNumber", &value)) {
      out->interfaceNumber = static_cast<uint16_t>(value);
      haveInterface = true;
    }
    if (ReadHexFile(usbInterface.parent_path() / "bcdDevice", &value))
      out->versionNumber = static_cast<uint16_t>(value);
  }
  if (!haveInterface) {
    // HID_PHYS=usb-0000:00:14.0-1/input1
    const std::string phys = UeventValue(hidUevent, "HID_PHYS");
    const size_t at = phys.rfind("/input");
    if (at != std::string::npos) {
      // Takes the decimal digits after the last "/input": "usb-0000:00:14.0-1/input1" gives 1.
      // With no digits, strtoul gives 0.
      out->interfaceNumber = static_cast<uint16_t>(std::strtoul(phys.c_str() + at + 6, nullptr, 10));
    }
  }

  // A descriptor with no top-level collection is refused as well, because such a node would yield
  // no path.
  return ParseReportDescriptor(reinterpret_cast<const uint8_t*>(descriptor.data()), descriptor.size(),
                               &out->collections) &&
         !out->collections.empty();
}

std::string MakeCollectionPath(const NodeInfo& node, uint16_t collectionNumber) {
  char ids[64];
  // Example: vendor 0x320F, product 0x221C, interface 1 and collection 4 give
  // "hid#vid_320f&pid_221c&mi_01&col04#", followed by the instance, '#' and the node.
  std::snprintf(ids, sizeof ids, "hid#vid_%04x&pid_%04x&mi_%02x&col%02x#", node.vendorId,
                node.productId, node.interfaceNumber, collectionNumber);
  return ids + node.instance + "#" + node.node;
}

bool SplitCollectionPath(std::string_view path, std::string* instance, std::string* node) {
  if (path.substr(0, 4) != "hid#") return false;
  const size_t first = path.find('#', 4);
  if (first == std::string_view::npos) return false;
  // Only the first two '#' after the prefix are used, so a node path that itself contains '#'
  // still splits correctly. An empty instance or an empty node is refused.
  const size_t second = path.find('#', first + 1);
  if (second == std::string_view::npos || second == first + 1 || second + 1 >= path.size())
    return false;
  *instance = std::string(path.substr(first + 1, second - first - 1));
  *node = std::string(path.substr(second + 1));
  return true;
}

bool Enumerator::Enumerate(std::vector<std::string>* paths) {
  paths->clear();
  const std::string classDir = roots_.sysfs + "/class/hidraw";
  DIR* dir = ::opendir(classDir.c_str());
  // The cache is dropped so that a folder which returns later is described afresh. Errors other
  // than a missing folder return false.
  if (!dir) {
    cache_.clear();
    // No hidraw class at all: no devices, not a failure.
    return errno == ENOENT || errno == ENOTDIR;
  }
  struct Entry {
    long number;
    std::string name;
    uint64_t inode;
    bool operator<(const Entry& o) const { return number < o.number; }
  };
  std::vector<Entry> entries;
  while (dirent* entry = ::readdir(dir)) {
    long number = NumberedEntry(entry->d_name, "hidraw");
    if (number >= 0) entries.push_back({number, entry->d_name, static_cast<uint64_t>(entry->d_ino)});
  }
  ::closedir(dir);
  // Sorts by the parsed number, so hidraw2 comes before hidraw10, which a plain name sort would
  // reverse.
  std::sort(entries.begin(), entries.end());

  // The cache is rebuilt from only the entries seen in this pass and swapped in at the end, so
  // vanished nodes fall out of it.
  std::map<std::string, Cached> seen;
  for (const Entry& entry : entries) {
    // The node's HID instance is read every pass (one link read): a node
    // name and even its entry's inode come back for the next device (the
    // inode numbers of a removed entry are reused at once), and a cached
    // description, or a cached failure to describe, of the one before
    // would hide the new device for good.
    const std::string instance = InstanceOfNode(roots_, entry.name);
    if (instance.empty()) continue;  // going away right now
    auto it = cache_.find(entry.name);
    // An inode of 0 is never trusted and forces a fresh description. Any change of inode or
    // instance also means a different device behind the same name.
    if (it == cache_.end() || it->second.inode != entry.inode || entry.inode == 0 ||
        it->second.instance != instance) {
      Cached fresh;
      fresh.inode = entry.inode;
      fresh.instance = instance;
      NodeInfo info;
      // The instance is read both here and inside DescribeNode. If the two disagree, the device
      // changed mid-read and the entry is cached as empty; the next pass then sees a different
      // instance and describes it again.
      if (DescribeNode(roots_, entry.name, &info) && info.instance == fresh.instance) {
        const size_t count = info.collections.size();
        for (size_t i = 0; i < count; ++i) {
          std::string path = MakeCollectionPath(info, count > 1 ? static_cast<uint16_t>(i + 1) : 0);
          // Only the overlong path is dropped; the node's other collections are kept.
          if (path.size() > kMaxPathLength) {
            Trace(kTrace, "path too long, ignored: " + path);
            continue;
          }
          fresh.paths.push_back(std::move(path));
        }
      } else {
        // Remembered as empty so a broken descriptor is not re-read every pass.
        Trace(kTrace, "cannot describe " + entry.name + " (" + fresh.instance + ")");
      }
      it = cache_.insert_or_assign(entry.name, std::move(fresh)).first;
    }
    paths->insert(paths->end(), it->second.paths.begin(), it->second.paths.end());
    // extract moves the node from cache_ into seen without copying its paths. The iterator is not
    // used after this.
    seen.insert(cache_.extract(it));
  }
  cache_.swap(seen);
  return true;
}

bool PathPresent(const Roots& roots, std::string_view path) {
  std::string instance, node;
  if (!SplitCollectionPath(path, &instance, &node)) return false;
  struct stat st;
  // lstat checks that the node entry itself exists, without following it or opening it.
  if (::lstat(node.c_str(), &st) != 0) return false;
  const size_t slash = node.rfind('/');
  const std::string name = slash == std::string::npos ? node : node.substr(slash + 1);
  // A replug that reuses the node name gets a new instance, for example ".0006" after ".0005", so
  // the old path reads as absent.
  return InstanceOfNode(roots, name) == instance;
}

bool PermissionProblemSeen() { return g_permissionProblem.load(); }

bool Device::Open(const std::string& node, bool read, bool write, int* error) {
  // Any earlier descriptor is closed first, so a reopen never leaks one.
  Close();
  *error = 0;
  struct stat st;
  if (::stat(node.c_str(), &st) != 0) {
    *error = errno;
    return false;
  }
  int fd;
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, which the memcpy copies along with the name.
    if (node.size() >= sizeof address.sun_path) {
      *error = ENAMETOOLONG;
      return false;
    }
    std::memcpy(address.sun_path, node.c_str(), node.size() + 1);
    fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      *error = errno;
      return false;
    }
    int r;
    do {
      r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (r != 0 && errno == EINTR);
    // connect runs in blocking mode; O_NONBLOCK is set only afterwards. errno is saved before
    // close so that close cannot overwrite it.
    if (r != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
      *error = errno;
      ::close(fd);
      if (*error == EACCES || *error == EPERM) NotePermissionProblem(node);
      return false;
    }
    socket_ = true;
  } else {
    // When neither flag is set, the node is still opened read-only.
    const int access = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    do {
      fd = ::open(node.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = errno;
      if (errno == EACCES || errno == EPERM) NotePermissionProblem(node);
      return false;
    }
    socket_ = false;
  }
  fd_ = fd;
  return true;
}

void Device::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

IoStatus Device::Read(uint8_t* buffer, size_t length, int timeoutMs, int cancelFd,
                      size_t* transferred) {
  *transferred = 0;
  if (fd_ < 0) return IoStatus::kError;
  // One deadline serves every retry. With a 500 ms timeout and a report taken at 200 ms, the next
  // poll gets about 300 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    IoStatus ready = WaitReady(fd_, POLLIN, cancelFd, deadline, timeoutMs);
    if (ready != IoStatus::kOk) return ready;
    IoStatus status = ReadNow(buffer, length, transferred);
    if (status != IoStatus::kTimeout) return status;
    // Someone else took the report first: wait for the next one.
  }
}

IoStatus Device::ReadNow(uint8_t* buffer, size_t length, size_t* transferred) {
  *transferred = 0;
  if (fd_ < 0) return IoStatus::kError;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, length);
    if (n > 0) {
      *transferred = static_cast<size_t>(n);
      return IoStatus::kOk;
    }
    // Non-blocking descriptor: EAGAIN means nothing is queued and maps to kTimeout, which Read
    // takes as a cue to wait again.
    if (n == 0) return IoStatus::kGone;  // end of file: the device or its socket is gone
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoStatus::kTimeout;
    return IsGoneErrno(errno) ? IoStatus::kGone : IoStatus::kError;
  }
}

IoStatus Device::Write(const uint8_t* buffer, size_t length, int timeoutMs, int cancelFd,
                       size_t* transferred) {
  *transferred = 0;
  if (fd_ < 0) return IoStatus::kError;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    IoStatus ready = WaitReady(fd_, POLLOUT, cancelFd, deadline, timeoutMs);
    if (ready != IoStatus::kOk) return ready;
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE, mapped to kGone, instead of
    // raising SIGPIPE.
    ssize_t n = socket_ ? ::send(fd_, buffer, length, MSG_NOSIGNAL) : ::write(fd_, buffer, length);
    if (n >= 0) {
      *transferred = static_cast<size_t>(n);
      // A short write still reports the bytes sent but counts as kError, because a report must go
      // out whole.
      return static_cast<size_t>(n) == length ? IoStatus::kOk : IoStatus::kError;
    }
    // EAGAIN returns to poll for writability, within the same deadline.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    return IsGoneErrno(errno) ? IoStatus::kGone : IoStatus::kError;
  }
}

}  // namespace korvath::hid
