/*
 * Builds a fake hidraw tree in a scratch folder: Plug writes sysfs-style folders and files for one
 * USB interface, then serves its device node under dev as a Unix seqpacket socket through a
 * FakePeer. Each FakePeer runs its own thread that accepts connections, records every request and
 * sends back whatever its Answer callback returns. The test thread can broadcast reports, drop
 * clients or read the recorded requests, so the client list and request log are shared under one
 * lock. Unplug takes things away in the reverse order: class link first, then the node, then the
 * USB folder.
 */
#include "device_link/fake_hid.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace korvath::test {

Bytes CommandInterfaceDescriptor() {
  return {
      0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0xC0,
      0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x02, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0,
      0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0xC0,
      0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02,
      0x95, 0x3F, 0x91, 0x02, 0xC0,
  };
}

Bytes DecoyDescriptor() {
  return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40,
          0x81, 0x02, 0x95, 0x40, 0x91, 0x02, 0xC0};
}

Bytes HeadsetDescriptor() {
  return {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x04, 0x75, 0x08, 0x95,
          0x3F, 0x81, 0x02, 0x95, 0x3F, 0x91, 0x02, 0xC0};
}

// The reply is always 64 bytes: byte 0 is fixed, bytes 3 to 6 echo the request where it is long
// enough and are zero otherwise, byte 7 holds the status, and at most 56 payload bytes follow from
// byte 8. A 100-byte payload keeps only its first 56 bytes.
Bytes ReplyTo(const Bytes& request, uint8_t status, const Bytes& payload) {
  Bytes reply(64, 0);
  reply[0] = 0x04;
  reply[3] = request.size() > 3 ? request[3] : 0;
  reply[4] = request.size() > 4 ? request[4] : 0;
  reply[5] = request.size() > 5 ? request[5] : 0;
  reply[6] = request.size() > 6 ? request[6] : 0;
  reply[7] = status;
  std::copy_n(payload.begin(), std::min<size_t>(payload.size(), 56), reply.begin() + 8);
  return reply;
}

FakePeer::FakePeer(const std::string& socketPath, Answer answer)
    : answer_(std::move(answer)), path_(socketPath) {
  listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so the path length has to be strictly smaller
  // than the array.
  if (socketPath.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0)
    throw std::runtime_error("cannot listen on " + socketPath);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  // The thread starts last, once the listener and the stop eventfd both exist for Loop to poll.
  thread_ = std::thread([this] { Loop(); });
}

FakePeer::~FakePeer() {
  uint64_t one = 1;
  // Writing to the eventfd wakes the blocking poll. The join then comes before any close, so Loop
  // never polls a closed descriptor. Unlinking removes the node from dev.
  [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
  thread_.join();
  for (int c : clients_) ::close(c);
  ::close(listener_);
  ::close(stopFd_);
  ::unlink(path_.c_str());
}

void FakePeer::Loop() {
  for (;;) {
    // The poll set is rebuilt on every pass because other threads change clients_. Slot 0 is the
    // stop fd, slot 1 the listener, and clients start at slot 2.
    std::vector<pollfd> fds = {{stopFd_, POLLIN, 0}, {listener_, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (int c : clients_) fds.push_back({c, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    // A stop event ends the loop even if requests are still pending.
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        std::lock_guard<std::mutex> hold(lock_);
        clients_.push_back(c);
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      uint8_t buffer[256];
      // Each recv takes one seqpacket record. Anything beyond 256 bytes is discarded.
      ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
      // A result of 0 means the client closed. Any error other than EAGAIN also drops and closes
      // the client.
      if (n <= 0) {
        if (n < 0 && errno == EAGAIN) continue;
        std::lock_guard<std::mutex> hold(lock_);
        clients_.erase(std::remove(clients_.begin(), clients_.end(), fds[i].fd), clients_.end());
        ::close(fds[i].fd);
        continue;
      }
      Bytes request(buffer, buffer + n);
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(request);
      }
      // Without an Answer, requests are only recorded. Otherwise each reply goes out as its own
      // packet, in order.
      if (!answer_) continue;
      for (const Bytes& reply : answer_(request))
        ::send(fds[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }
}

void FakePeer::Broadcast(const Bytes& report) {
  std::lock_guard<std::mutex> hold(lock_);
  // MSG_DONTWAIT drops a report for a full client instead of blocking while the lock is held.
  for (int c : clients_) ::send(c, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::vector<Bytes> FakePeer::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

int FakePeer::Connections() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(clients_.size());
}

void FakePeer::DisconnectAll() {
  std::lock_guard<std::mutex> hold(lock_);
  // Shutdown only, not close: Loop then reads 0 from each of these clients and removes and closes
  // them itself.
  for (int c : clients_) ::shutdown(c, SHUT_RDWR);
}

FakeHidTree::FakeHidTree() {
  // class/hidraw is left for Plug to create, so a test can put its own entry there first.
  std::filesystem::create_directories(scratch_.path() / "sys/class");
  std::filesystem::create_directories(scratch_.path() / "dev");
}

hid::Roots FakeHidTree::roots() const {
  return {(scratch_.path() / "sys").string(), (scratch_.path() / "dev").string()};
}

std::string FakeHidTree::Instance(const FakeNodeSpec& spec) const {
  char name[32];
  // Vendor 0x320F, product 0x221C and sequence 2 give "0003:320F:221C.0002".
  std::snprintf(name, sizeof name, "0003:%04X:%04X.%04X", spec.vendor, spec.product,
                spec.hidSequence);
  return name;
}

void FakeHidTree::Plug(const FakeNodeSpec& spec, FakePeer::Answer answer) {
  namespace fs = std::filesystem;
  // Number 1 on interface 1 gives usb1/1-1/1-1:1.1/<instance>/hidraw/hidraw1 and dev/hidraw1.
  const std::string n = std::to_string(spec.number);
  const std::string usb = "1-" + n;
  char hex[16];
  const fs::path usbDir = scratch_.path() / "sys/devices/pci0000:00/usb1" / usb;
  const fs::path ifDir = usbDir / (usb + ":1." + std::to_string(spec.interfaceNumber));
  const fs::path hidDir = ifDir / Instance(spec);
  const fs::path rawDir = hidDir / "hidraw" / ("hidraw" + n);
  fs::create_directories(rawDir);
  auto write = [](const fs::path& file, const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  std::snprintf(hex, sizeof hex, "%04x\n", spec.vendor);
  write(usbDir / "idVendor", hex);
  std::snprintf(hex, sizeof hex, "%04x\n", spec.product);
  write(usbDir / "idProduct", hex);
  std::snprintf(hex, sizeof hex, "%04x\n", spec.bcdDevice);
  write(usbDir / "bcdDevice", hex);
  write(usbDir / "bNumInterfaces", " 2\n");
  if (spec.writeInterfaceFile) {
    std::snprintf(hex, sizeof hex, "%02x\n", spec.interfaceNumber);
    write(ifDir / "bInterfaceNumber", hex);
  }
  char uevent[256];
  std::snprintf(uevent, sizeof uevent,
                "DRIVER=hid-generic\nHID_ID=0003:0000%04X:0000%04X\nHID_NAME=Test Device\n"
                "HID_PHYS=usb-0000:00:14.0-%s/input%d\nHID_UNIQ=\nMODALIAS=hid:b0003\n",
                spec.vendor, spec.product, n.c_str(), spec.interfaceNumber);
  write(hidDir / "uevent", uevent);
  write(hidDir / "report_descriptor",
        std::string(spec.descriptor.begin(), spec.descriptor.end()));
  write(rawDir / "dev", "244:" + n + "\n");
  write(rawDir / "uevent", "MAJOR=244\nMINOR=" + n + "\nDEVNAME=hidraw" + n + "\n");
  // Counted from rawDir, three levels up is the interface folder, so the link resolves to the HID
  // instance folder.
  fs::create_directory_symlink("../../../" + Instance(spec), rawDir / "device");
  // The old peer is destroyed first, which unlinks its socket file. Otherwise the new peer's bind
  // on the same path would fail.
  peers_.erase(spec.number);
  peers_[spec.number] = std::make_unique<FakePeer>(
      (scratch_.path() / "dev" / ("hidraw" + n)).string(), std::move(answer));
  usbDirs_[spec.number] = usbDir;
  fs::create_directories(scratch_.path() / "sys/class/hidraw");
  // The class link is added last, so the entry appears only once everything behind it is written.
  fs::create_directory_symlink(rawDir, scratch_.path() / "sys/class/hidraw" / ("hidraw" + n));
}

void FakeHidTree::Unplug(int number) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code overloads keep entries that a test already removed from throwing.
  fs::remove(scratch_.path() / "sys/class/hidraw" / ("hidraw" + std::to_string(number)), ec);
  peers_.erase(number);  // closes every connection and removes the node
  if (usbDirs_.count(number)) fs::remove_all(usbDirs_[number], ec);
  usbDirs_.erase(number);
}

FakePeer* FakeHidTree::Peer(int number) {
  auto it = peers_.find(number);
  return it == peers_.end() ? nullptr : it->second.get();
}

}  // namespace korvath::test
