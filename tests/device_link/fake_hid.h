#pragma once
// A small stand-in for the kernel's hidraw layout and for a device behind a
// node, for the device-link unit tests: a sysfs tree written into a scratch
// folder and a listening SOCK_SEQPACKET socket per node, answered by a
// scripted peer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device_link/hid/hid.h"
#include "support/scratch.h"

namespace korvath::test {

using Bytes = std::vector<uint8_t>;

// Interface 1 of the keyboard, mouse and pad: four top-level collections,
// collection 3 on the consumer page with report 3, collection 4 on page
// 0xFF1C usage 0x92 with report 4 (63 bytes in and out).
Bytes CommandInterfaceDescriptor();
// A single vendor collection without report IDs (interface 0 of the mouse).
Bytes DecoyDescriptor();
// The headset's single consumer collection with report 4 (63 bytes in and out).
Bytes HeadsetDescriptor();

struct FakeNodeSpec {
  int number = 0;            // hidrawN
  uint16_t vendor = 0x320F;
  uint16_t product = 0x221C;
  int interfaceNumber = 1;
  uint16_t bcdDevice = 0x0102;
  Bytes descriptor = CommandInterfaceDescriptor();
  int hidSequence = 1;       // the .NNNN of the HID instance
  bool writeInterfaceFile = true;  // false: only HID_PHYS tells the interface
};

// A scripted device behind one node: every connection's requests go to
// `answer`, whose reports go back to that connection. Broadcast sends a
// report to every connection, as hidraw does with input reports.
class FakePeer {
 public:
  using Answer = std::function<std::vector<Bytes>(const Bytes& request)>;
  FakePeer(const std::string& socketPath, Answer answer);
  ~FakePeer();
  void Broadcast(const Bytes& report);
  std::vector<Bytes> Requests() const;
  int Connections() const;
  void DisconnectAll();

 private:
  void Loop();
  int listener_ = -1;
  int stopFd_ = -1;
  Answer answer_;
  mutable std::mutex lock_;
  std::vector<int> clients_;
  std::vector<Bytes> requests_;
  std::string path_;
  std::thread thread_;
};

class FakeHidTree {
 public:
  FakeHidTree();
  hid::Roots roots() const;
  // Writes the node's sysfs entry and creates its socket; the class link
  // appears last, as on a real plug.
  void Plug(const FakeNodeSpec& spec, FakePeer::Answer answer = nullptr);
  void Unplug(int number);
  FakePeer* Peer(int number);
  std::string Instance(const FakeNodeSpec& spec) const;
  const std::filesystem::path& root() const { return scratch_.path(); }

 private:
  ScratchDir scratch_;
  std::map<int, std::unique_ptr<FakePeer>> peers_;
  std::map<int, std::filesystem::path> usbDirs_;
};

// A reply frame for `request`: same command byte, status, payload.
Bytes ReplyTo(const Bytes& request, uint8_t status = 0, const Bytes& payload = {});

}  // namespace korvath::test
