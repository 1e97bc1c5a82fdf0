// The emulator as the HID layer sees it: the sysfs tree, the node sockets,
// the replies, the faults and the log, all through plain files and sockets.
#include "emulator/emulator.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/scratch.h"

namespace korvath::emu {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWaitMs = 5000;  // for things that must come; never reached when all is well

// One open "hidraw" descriptor: a SOCK_SEQPACKET connection to a node.
class Client {
 public:
  // A failed connect leaves connected_ false and throws nothing. Each test checks connected()
  // before using the client.
  explicit Client(const fs::path& node) {
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying at most size - 1 bytes keeps the last byte of the zeroed address as the terminator.
    // A longer path is cut short, which is why the roots keep node paths within 107 characters.
    std::strncpy(addr.sun_path, node.c_str(), sizeof addr.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }
  bool Send(const void* data, size_t size) {
    // MSG_NOSIGNAL makes a send to a peer that has gone away return an error instead of raising
    // SIGPIPE. The disconnect test relies on Send returning false after the device is gone.
    return send(fd_, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }
  bool Send(const std::array<uint8_t, 64>& frame) { return Send(frame.data(), frame.size()); }
  // One report, or nullopt after `ms`; an empty vector when the peer hung up
  // (end of file, or a reset when it went away before taking the connection).
  std::optional<std::vector<uint8_t>> Recv(int ms = kWaitMs) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout or a poll error gives nullopt. A wait of 0 only checks whether a report is already
    // queued.
    if (poll(&p, 1, ms) <= 0) return std::nullopt;
    // SOCK_SEQPACKET keeps report boundaries, so one recv returns exactly one report. 256 bytes
    // leaves room above the 64-byte frames.
    std::vector<uint8_t> buffer(256);
    ssize_t got = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // recv returns 0 at end of file, which resizes the buffer to an empty vector below. EAGAIN
    // means nothing arrived after all, and any other error counts as a hang-up.
    if (got < 0) return errno == EAGAIN ? std::nullopt : std::optional(std::vector<uint8_t>());
    buffer.resize(static_cast<size_t>(got));
    return buffer;
  }
  // The next report that is a command reply (skips companion reports).
  std::optional<std::vector<uint8_t>> RecvReply(int ms = kWaitMs) {
    // The timeout applies to each report in turn, so a steady stream of companion reports keeps
    // the loop running past `ms`.
    for (;;) {
      auto report = Recv(ms);
      if (!report || report->empty() || (*report)[0] == kCommandReportId) return report;
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::array<uint8_t, 64> Frame(uint8_t command, uint8_t length, uint16_t offset,
                              std::vector<uint8_t> payload = {}) {
  return BuildFrame(command, length, offset, payload.data(), payload.size());
}

// Bytes 1 and 2 hold the 16-bit sum of bytes 3..63, worked out here by hand.
bool ChecksumHolds(const std::vector<uint8_t>& reply) {
  // Only a full 64-byte report can carry a valid checksum.
  if (reply.size() != 64) return false;
  unsigned sum = 0;
  for (int i = 3; i < 64; ++i) sum += reply[i];
  // The low byte comes first. A sum of 0x1234 must appear as 0x34 in byte 1 and 0x12 in byte 2.
  return (reply[1] | (reply[2] << 8)) == static_cast<int>(sum & 0xFFFF);
}

std::string Slurp(const fs::path& file) {
  // A missing file gives an empty string, and the comparison that follows fails on it.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(emu_.Start()) << emu_.Error(); }
  // This gives the socket path of the product's command interface, or an empty path when there is
  // no such node.
  fs::path Node(Product p, int unit = 0) {
    auto name = emu_.NodeName(p, CommandInterface(p), unit);
    return name ? emu_.DevRoot() / *name : fs::path();
  }
  Emulator emu_;
};

TEST_F(EmulatorTest, SysfsTreeHasTheKernelLayout) {
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  ASSERT_TRUE(emu_.Plug(Product::kHeadset));
  const fs::path sys = emu_.SysfsRoot();
  // hidraw999 stands for a long node name. It must fit in sun_path's 108 bytes together with its
  // terminator.
  EXPECT_LE((emu_.DevRoot() / "hidraw999").string().size(), 107u);
  struct Expect {
    Product product;
    int iface;
    const char* hidPrefix;
    const char* idVendor;
    const char* idProduct;
    const char* interfaces;
  } cases[] = {{Product::kMouse, 0, "0003:320F:221C.", "320f\n", "221c\n", " 2\n"},
               {Product::kMouse, 1, "0003:320F:221C.", "320f\n", "221c\n", " 2\n"},
               {Product::kHeadset, 3, "0003:0C76:1630.", "0c76\n", "1630\n", " 4\n"}};
  // Two HID devices given the same instance number would fail the insert below.
  std::set<std::string> instances;
  for (const Expect& e : cases) {
    SCOPED_TRACE(std::string(ProductName(e.product)) + " interface " + std::to_string(e.iface));
    std::string node = *emu_.NodeName(e.product, e.iface);
    const fs::path link = sys / "class" / "hidraw" / node;
    ASSERT_TRUE(fs::is_symlink(link));
    const std::string target = fs::read_symlink(link).string();
    // The class link is relative and leads into the fake USB tree under devices.
    EXPECT_EQ(target.rfind("../../devices/pci0000:00/0000:00:14.0/usb1/1-", 0), 0u) << target;
    // hidrawN dir -> hidraw -> HID dir -> interface dir -> USB device dir
    const fs::path rawDir = fs::canonical(link);
    EXPECT_EQ(rawDir.filename(), node);
    // The parent of hidrawN is the hidraw directory, and the parent of that is the HID device
    // directory.
    const fs::path hidDir = rawDir.parent_path().parent_path();
    const fs::path ifaceDir = hidDir.parent_path();
    const fs::path usbDir = ifaceDir.parent_path();
    EXPECT_EQ(fs::canonical(rawDir / "device"), hidDir);
    // As the kernel writes it: the HID device's own name ends the link, and
    // that name is the instance a collection path carries.
    EXPECT_EQ(fs::read_symlink(rawDir / "device"), "../../../" + hidDir.filename().string());
    // Dropping "hidraw" leaves the minor number, which appears with major 244 in both dev and
    // uevent.
    const std::string number = node.substr(6);
    EXPECT_EQ(Slurp(rawDir / "dev"), "244:" + number + "\n");
    EXPECT_EQ(Slurp(rawDir / "uevent"), "MAJOR=244\nMINOR=" + number + "\nDEVNAME=" + node + "\n");
    const std::string hidName = hidDir.filename().string();
    EXPECT_EQ(hidName.rfind(e.hidPrefix, 0), 0u) << hidName;
    // The name is 4 + 1 + 4 + 1 + 4 + 1 + 4 = 19 characters, and substr(15) is its four-digit
    // instance.
    EXPECT_EQ(hidName.size(), 19u);  // 0003:VVVV:PPPP.NNNN
    EXPECT_TRUE(instances.insert(hidName.substr(15)).second);
    std::string uevent = Slurp(hidDir / "uevent");
    // From "0003:320F:221C." this takes "320F" and "221C". HID_ID and MODALIAS carry them in upper
    // case, while idVendor and idProduct are in lower case.
    std::string vid = std::string(e.hidPrefix).substr(5, 4), pid = std::string(e.hidPrefix).substr(10, 4);
    EXPECT_NE(uevent.find("DRIVER=hid-generic\n"), std::string::npos);
    EXPECT_NE(uevent.find("HID_ID=0003:0000" + vid + ":0000" + pid + "\n"), std::string::npos) << uevent;
    EXPECT_NE(uevent.find("/input" + std::to_string(e.iface) + "\n"), std::string::npos) << uevent;
    EXPECT_NE(uevent.find("HID_PHYS=usb-0000:00:14.0-"), std::string::npos);
    EXPECT_NE(uevent.find("MODALIAS=hid:b0003g0001v0000" + vid + "p0000" + pid + "\n"), std::string::npos);
    std::string descriptor = Slurp(hidDir / "report_descriptor");
    std::vector<uint8_t> expected = ReportDescriptor(e.product, e.iface);
    EXPECT_EQ(std::vector<uint8_t>(descriptor.begin(), descriptor.end()), expected);
    char ifaceText[8];
    // Interface 3 is written as "03\n".
    std::snprintf(ifaceText, sizeof ifaceText, "%02x\n", e.iface);
    EXPECT_EQ(Slurp(ifaceDir / "bInterfaceNumber"), ifaceText);
    // The interface directory is named after the USB device, as "<usb>:1.<iface>".
    EXPECT_EQ(ifaceDir.filename().string(), usbDir.filename().string() + ":1." + std::to_string(e.iface));
    EXPECT_EQ(Slurp(usbDir / "idVendor"), e.idVendor);
    EXPECT_EQ(Slurp(usbDir / "idProduct"), e.idProduct);
    EXPECT_EQ(Slurp(usbDir / "bcdDevice"), "0102\n");
    EXPECT_EQ(Slurp(usbDir / "bNumInterfaces"), e.interfaces);
    EXPECT_TRUE(fs::is_socket(emu_.DevRoot() / node));
  }
}

// After the mouse took hidraw0 and hidraw1, keyboard interface 1 is hidraw3. A replugged mouse
// gets hidraw1 back, but its link points at a new HID instance.
TEST_F(EmulatorTest, NodeNumbersAreReusedAndUnitsAreSeparateDevices) {
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  ASSERT_TRUE(emu_.Plug(Product::kKeyboard));
  // A second Plug of a product already plugged is refused, and so is a second Unplug.
  EXPECT_FALSE(emu_.Plug(Product::kMouse));  // already plugged
  EXPECT_EQ(emu_.NodeName(Product::kMouse, 0), "hidraw0");
  EXPECT_EQ(emu_.NodeName(Product::kKeyboard, 1), "hidraw3");
  const fs::path oldTarget = fs::read_symlink(emu_.SysfsRoot() / "class/hidraw/hidraw1");
  ASSERT_TRUE(emu_.Unplug(Product::kMouse));
  EXPECT_FALSE(emu_.Unplug(Product::kMouse));
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  EXPECT_EQ(emu_.NodeName(Product::kMouse, 1), "hidraw1");
  // Same node, new HID instance: the identity a removal check compares.
  EXPECT_NE(fs::read_symlink(emu_.SysfsRoot() / "class/hidraw/hidraw1"), oldTarget);

  // Unit 1 is a second mouse with its own memory and its own nodes.
  ASSERT_TRUE(emu_.Plug(Product::kMouse, 1));
  Client first(Node(Product::kMouse)), second(Node(Product::kMouse, 1));
  ASSERT_TRUE(first.connected() && second.connected());
  // Command 0x06 writes its payload at the offset, here one byte 0x5A at settings offset 5, and
  // only into unit 0.
  ASSERT_TRUE(first.Send(Frame(0x06, 1, 5, {0x5A})));
  ASSERT_TRUE(first.RecvReply());
  EXPECT_EQ(emu_.Memory(Model::kMouse, 0).settings[5], 0x5A);
  EXPECT_EQ(emu_.Memory(Model::kMouse, 1).settings[5], 0x00);
  // A wait of 0 shows that nothing is queued at all on the other unit's connection.
  EXPECT_FALSE(second.Recv(0).has_value());  // the other device heard nothing
}

TEST_F(EmulatorTest, PlugWritesBeforeTheLinkAndUnplugRemovesTheLinkFirst) {
  const fs::path sys = emu_.SysfsRoot();
  // The descriptor is non-blocking, so the read loop below ends as soon as the queued events are
  // used up.
  int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(in, 0);
  int devicesWatch = inotify_add_watch(in, (sys / "devices").c_str(), IN_CREATE);
  int classWatch = inotify_add_watch(in, (sys / "class/hidraw").c_str(), IN_CREATE | IN_DELETE);
  int devWatch = inotify_add_watch(in, emu_.DevRoot().c_str(), IN_CREATE | IN_DELETE);
  ASSERT_TRUE(emu_.Plug(Product::kMousePad));
  // Four steps up from hidraw1's directory go through hidraw, the HID device and the interface,
  // and end at the USB device directory.
  const fs::path usbDir = fs::canonical(sys / "class/hidraw/hidraw1").parent_path().parent_path()
                              .parent_path().parent_path();
  // IN_DELETE_SELF reports the USB directory's own removal as an event with no name, which is
  // recorded as "usb -".
  int usbWatch = inotify_add_watch(in, usbDir.c_str(), IN_DELETE_SELF);
  ASSERT_TRUE(emu_.Unplug(Product::kMousePad));
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t got; (got = read(in, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + got;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      std::string where = e->wd == devicesWatch ? "devices" : e->wd == classWatch ? "class"
                          : e->wd == devWatch ? "dev" : e->wd == usbWatch ? "usb" : "?";
      // IN_IGNORED comes when a watched directory goes away, and it is not one of the ordered
      // events.
      if (!(e->mask & IN_IGNORED))
        events.push_back(where + (e->mask & IN_CREATE ? " +" : " -") + (e->len ? e->name : ""));
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(in);
  // An event that is absent gives events.size(), so ASSERT_LT(at(x), end) checks that it is
  // present.
  auto at = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  const long end = static_cast<long>(events.size());
  ASSERT_LT(at("devices +pci0000:00"), end);
  for (const char* node : {"hidraw0", "hidraw1"}) {
    SCOPED_TRACE(node);
    ASSERT_LT(at(std::string("class +") + node), end);
    // On plug, the devices tree and the dev socket come before the class link. On unplug, the
    // class link goes before the socket and before the USB directory.
    EXPECT_LT(at("devices +pci0000:00"), at(std::string("class +") + node));
    EXPECT_LT(at(std::string("dev +") + node), at(std::string("class +") + node));
    ASSERT_LT(at(std::string("class -") + node), end);
    EXPECT_LT(at(std::string("class -") + node), at(std::string("dev -") + node));
    EXPECT_LT(at(std::string("class -") + node), at("usb -"));
  }
  EXPECT_FALSE(fs::exists(usbDir));
  EXPECT_TRUE(fs::is_empty(emu_.DevRoot()));
  EXPECT_TRUE(fs::is_empty(sys / "class/hidraw"));
}

// A reply goes to every open connection on the node, and not only to the one that asked.
TEST_F(EmulatorTest, RequestGetsACheckedReplyOnEveryConnection) {
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  Client a(Node(Product::kMouse)), b(Node(Product::kMouse)), c(Node(Product::kMouse));
  ASSERT_TRUE(a.connected() && b.connected() && c.connected());
  // Command 0x03 with length 34 reads the info block, and the reply carries it from byte 8.
  ASSERT_TRUE(a.Send(Frame(0x03, 34, 0)));
  const MemoryImage image = emu_.Memory(Model::kMouse);
  for (Client* client : {&a, &b, &c}) {
    auto reply = client->Recv();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 64u);
    // Every reply starts with report id 0x04, echoes the command in byte 3 and has status 0 in
    // byte 7.
    EXPECT_EQ((*reply)[0], 0x04);
    EXPECT_EQ((*reply)[3], 0x03);
    EXPECT_EQ((*reply)[7], 0x00);
    EXPECT_TRUE(ChecksumHolds(*reply));
    EXPECT_TRUE(std::equal(image.info.begin(), image.info.end(), reply->begin() + 8));
  }
  // Companion reports reach every connection too, whole and in order.
  ASSERT_TRUE(emu_.Notify(Product::kMouse, 0x1123, 2));
  for (Client* client : {&a, &b, &c})
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(client->Recv(), (std::vector<uint8_t>{0x03, 0x23, 0x11}));
  // The decoy below is not open yet, so three connections are counted.
  EXPECT_EQ(emu_.Stats(Product::kMouse).connections, 3);
  // The decoy interface gets no replies, and a report sent there is noted.
  Client decoy(emu_.DevRoot() / *emu_.NodeName(Product::kMouse, 0));
  ASSERT_TRUE(decoy.Send(Frame(0x03, 34, 0)));
  EXPECT_FALSE(decoy.Recv(100).has_value());
  // The command connection got nothing either, so the decoy's frame was not answered anywhere.
  EXPECT_FALSE(a.Recv(0).has_value());
  EXPECT_EQ(emu_.Violations(), std::vector<std::string>{"mouse: report on interface 0"});
  // Raw input reports go to the interface named, and only to a real one.
  ASSERT_TRUE(emu_.SendInputReport(Product::kMouse, 0, {0x01, 0x05, 0xFB, 0x00}));
  EXPECT_EQ(decoy.Recv(), (std::vector<uint8_t>{0x01, 0x05, 0xFB, 0x00}));
  EXPECT_FALSE(a.Recv(0).has_value());
  // The mouse has no interface 3, so the input report is refused.
  EXPECT_FALSE(emu_.SendInputReport(Product::kMouse, 3, {0x01}));
}

TEST_F(EmulatorTest, BadFramesAreAnsweredWithStatusFFAndNoted) {
  ASSERT_TRUE(emu_.Plug(Product::kKeyboard));
  Client client(Node(Product::kKeyboard));
  std::array<uint8_t, 64> bad = Frame(0x06, 1, 0, {7});
  // Flipping one bit in byte 1 breaks the checksum. The reply echoes 0x06 with status 0xFF, and
  // the write is not applied.
  bad[1] ^= 0x10;  // checksum
  ASSERT_TRUE(client.Send(bad));
  auto reply = client.RecvReply();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x06);
  EXPECT_EQ((*reply)[7], 0xFF);
  EXPECT_EQ(emu_.Memory(Model::kKeyboard).settings[0], 0);
  std::array<uint8_t, 64> other = Frame(0x03, 34, 0);
  // Report id 0x05 is not the command id. This frame and the 20-byte short send are each noted as
  // a violation and get no reply.
  other[0] = 0x05;  // not a command report: nothing to answer
  ASSERT_TRUE(client.Send(other));
  ASSERT_TRUE(client.Send(other.data(), 20));  // short
  // One 100 ms wait covers both frames, since neither should be answered.
  EXPECT_FALSE(client.Recv(100).has_value());
  EXPECT_EQ(emu_.Violations(),
            (std::vector<std::string>{"keyboard: checksum", "keyboard: report-id", "keyboard: length"}));
  EXPECT_EQ(emu_.Stats(Product::kKeyboard).violations, 3);
}

TEST_F(EmulatorTest, ReceiverSharesTheDeviceMemoryAndAnswersAAWhenUnlinked) {
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  // Switching to the receiver unplugs the cable mouse, and the receiver answers from the same
  // mouse memory.
  ASSERT_TRUE(emu_.SwitchMouse(MouseLink::kReceiver));
  EXPECT_FALSE(emu_.IsPlugged(Product::kMouse));
  ASSERT_TRUE(emu_.IsPlugged(Product::kMouseReceiver));
  Client rx(Node(Product::kMouseReceiver));
  ASSERT_TRUE(rx.Send(Frame(0x06, 2, 128, {0x11, 0x22})));
  ASSERT_TRUE(rx.RecvReply());
  EXPECT_EQ(emu_.Memory(Model::kMouse).settings[129], 0x22);
  // Command 0xAA asks for the link, and byte 8 is 0xFF while the mouse is linked.
  ASSERT_TRUE(rx.Send(Frame(0xAA, 0, 0)));
  auto linked = rx.RecvReply();
  ASSERT_TRUE(linked);
  EXPECT_EQ((*linked)[3], 0xAA);
  EXPECT_EQ((*linked)[8], 0xFF);

  ASSERT_TRUE(emu_.SetLinked(Product::kMouseReceiver, false));
  EXPECT_FALSE(emu_.IsLinked(Product::kMouseReceiver));
  EXPECT_FALSE(emu_.SetLinked(Product::kMouse, false));  // not a receiver
  // While unlinked, every command is answered as 0xAA with byte 8 not 0xFF, and nothing reaches
  // the memory.
  for (auto frame : {Frame(0x03, 24, 0), Frame(0x06, 1, 0, {0x99}), Frame(0xAA, 0, 0)}) {
    ASSERT_TRUE(rx.Send(frame));
    auto reply = rx.RecvReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[3], 0xAA);
    EXPECT_NE((*reply)[8], 0xFF);
  }
  EXPECT_EQ(emu_.Memory(Model::kMouse).settings[0], 0x00);  // the write never arrived

  // Back on the cable: the same memory answers there.
  ASSERT_TRUE(emu_.SwitchMouse(MouseLink::kCable));
  Client cable(Node(Product::kMouse));
  // Command 0x05 reads 2 bytes at offset 128 and gets back the 0x11 and 0x22 written through the
  // receiver.
  ASSERT_TRUE(cable.Send(Frame(0x05, 2, 128)));
  auto reply = cable.RecvReply();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[8], 0x11);
  EXPECT_EQ((*reply)[9], 0x22);
}

TEST_F(EmulatorTest, FaultsOnTheKthFrame) {
  ASSERT_TRUE(emu_.Plug(Product::kMousePad));
  Client client(Node(Product::kMousePad));
  // One fault per case, on the second frame after injection; frames 1 and 3 are normal.
  struct Case {
    FaultKind kind;
    std::function<void(const std::optional<std::vector<uint8_t>>&)> check;
  } cases[] = {
      {FaultKind::kStatusFF, [](auto& r) { ASSERT_TRUE(r); EXPECT_EQ((*r)[7], 0xFF); }},
      {FaultKind::kStatusFE, [](auto& r) { ASSERT_TRUE(r); EXPECT_EQ((*r)[7], 0xFE); }},
      {FaultKind::kWrongCommand, [](auto& r) { ASSERT_TRUE(r); EXPECT_EQ((*r)[3], 0x05 ^ 0x80); }},
      {FaultKind::kNoReply, [](auto& r) { EXPECT_FALSE(r.has_value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FaultName(c.kind));
    Fault fault;
    fault.kind = c.kind;
    fault.frame = 2;
    emu_.InjectFault(Product::kMousePad, fault);
    for (int frame = 1; frame <= 3; ++frame) {
      ASSERT_TRUE(client.Send(Frame(0x05, 4, 0)));
      // Only the no-reply case waits 200 ms, since there nothing will come.
      auto reply = client.RecvReply(frame == 2 && c.kind == FaultKind::kNoReply ? 200 : kWaitMs);
      if (frame == 2) {
        c.check(reply);
      } else {
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)[3], 0x05);
        EXPECT_EQ((*reply)[7], 0x00);
      }
      // Faulty replies still carry a valid checksum.
      if (reply) {
        EXPECT_TRUE(ChecksumHolds(*reply));
      }
    }
  }
  // count: a fault may cover several frames in a row; ClearFaults drops it.
  Fault twice{FaultKind::kStatusFE, 1, 2};
  emu_.InjectFault(Product::kMousePad, twice);
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(client.Send(Frame(0x01, 0, 0)));
    EXPECT_EQ((*client.RecvReply())[7], 0xFE);
  }
  // ClearFaults drops this five-frame fault before any frame meets it, so the next reply is
  // normal.
  emu_.InjectFault(Product::kMousePad, Fault{FaultKind::kStatusFF, 1, 5});
  emu_.ClearFaults(Product::kMousePad);
  ASSERT_TRUE(client.Send(Frame(0x01, 0, 0)));
  EXPECT_EQ((*client.RecvReply())[7], 0x00);
}

TEST_F(EmulatorTest, LateReplyKeepsOrder) {
  ASSERT_TRUE(emu_.Plug(Product::kHeadset));
  Client client(Node(Product::kHeadset));
  // The fault holds the first frame's reply for 150 ms.
  Fault late{FaultKind::kLateReply, 1, 1, 150ms};
  emu_.InjectFault(Product::kHeadset, late);
  auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.Send(Frame(0x01, 0, 0)));
  // The replies on one connection keep request order, so 0x02 waits behind the delayed 0x01.
  ASSERT_TRUE(client.Send(Frame(0x02, 0, 0)));  // answered at once, but not before the first
  auto first = client.RecvReply();
  auto elapsed = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)[3], 0x01);
  EXPECT_GE(elapsed, 150ms);
  auto second = client.RecvReply();
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)[3], 0x02);

  // A reply still waiting when the device goes away is never sent.
  emu_.InjectFault(Product::kHeadset, Fault{FaultKind::kLateReply, 1, 1, 100ms});
  ASSERT_TRUE(client.Send(Frame(0x05, 4, 0)));
  ASSERT_TRUE(emu_.Unplug(Product::kHeadset));
  ASSERT_TRUE(emu_.Plug(Product::kHeadset));
  Client fresh(Node(Product::kHeadset));
  ASSERT_TRUE(fresh.Send(Frame(0x02, 0, 0)));
  auto next = fresh.RecvReply();
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)[3], 0x02);
  // 250 ms is longer than the 100 ms delay, so a leftover reply from the old device would have
  // shown up here.
  EXPECT_FALSE(fresh.Recv(250).has_value());
}

TEST_F(EmulatorTest, DisconnectMidTransferUnplugs) {
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  const std::string node = *emu_.NodeName(Product::kMouse, 1);
  Client client(Node(Product::kMouse));
  // The disconnect hits the second frame after injection.
  emu_.InjectFault(Product::kMouse, Fault{FaultKind::kDisconnect, 2});
  // The first chunk writes 56 ones at offset 0 and is answered.
  ASSERT_TRUE(client.Send(Frame(0x06, 56, 0, std::vector<uint8_t>(56, 1))));
  ASSERT_TRUE(client.RecvReply());
  ASSERT_TRUE(client.Send(Frame(0x06, 10, 56, std::vector<uint8_t>(10, 2))));
  auto hangup = client.Recv();
  ASSERT_TRUE(hangup);
  EXPECT_TRUE(hangup->empty());  // end of file: the device is gone
  EXPECT_FALSE(emu_.IsPlugged(Product::kMouse));
  EXPECT_FALSE(fs::exists(emu_.SysfsRoot() / "class/hidraw" / node));
  EXPECT_FALSE(fs::exists(emu_.DevRoot() / node));
  EXPECT_FALSE(client.Send(Frame(0x01, 0, 0)));
  const MemoryImage m = emu_.Memory(Model::kMouse);
  // Byte 55 is the last byte of the first chunk, and byte 56 would have been the first byte of the
  // second.
  EXPECT_EQ(m.settings[55], 1);
  EXPECT_EQ(m.settings[56], 0);  // the chunk that met the disconnect was not taken
  // Plugged back, it answers again.
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  Client again(Node(Product::kMouse));
  ASSERT_TRUE(again.Send(Frame(0x01, 0, 0)));
  EXPECT_TRUE(again.RecvReply());
}

TEST_F(EmulatorTest, FloodsAndFullQueues) {
  ASSERT_TRUE(emu_.Plug(Product::kKeyboard));
  Client client(Node(Product::kKeyboard));
  // The fields are frame 1, count 5, no delay and value 0x0404, which gives five companion reports
  // ahead of the reply.
  emu_.InjectFault(Product::kKeyboard, Fault{FaultKind::kCompanionFlood, 1, 5, 0ms, 0x0404});
  ASSERT_TRUE(client.Send(Frame(0x01, 0, 0)));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(client.Recv(), (std::vector<uint8_t>{0x03, 0x04, 0x04}));
  auto reply = client.Recv();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x01);

  // A reader that does not read keeps the first 64 reports and loses the
  // rest, as with the kernel's queue; once drained, its next request is answered.
  ASSERT_TRUE(emu_.Notify(Product::kKeyboard, 0x0401, 5000));
  ProductStats stats = emu_.Stats(Product::kKeyboard);
  // The stats are read right after Notify returns and before any draining, so the drops are
  // already counted by then.
  EXPECT_GT(stats.dropped, 0);
  // 5005 is the five flood reports plus the 5000 notified.
  EXPECT_EQ(stats.companionOut, 5005);
  int drained = 0;
  while (client.Recv(0)) ++drained;
  EXPECT_EQ(drained, 64);
  EXPECT_EQ(stats.dropped, 5000 - 64);
  ASSERT_TRUE(client.Send(Frame(0x03, 34, 0)));
  reply = client.Recv();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x03);
}

TEST_F(EmulatorTest, TruncatedDescriptorOnTheNextPlugOnly) {
  // The truncation applies only to the next Plug, and only to the command interface, which is
  // interface 1.
  emu_.InjectFault(Product::kMouse, Fault{FaultKind::kTruncatedDescriptor});
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  auto descriptorOf = [&](int iface) {
    fs::path raw = fs::canonical(emu_.SysfsRoot() / "class/hidraw" / *emu_.NodeName(Product::kMouse, iface));
    std::string bytes = Slurp(raw.parent_path().parent_path() / "report_descriptor");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  const std::vector<uint8_t> full = ReportDescriptor(Product::kMouse, 1);
  std::vector<uint8_t> cut = descriptorOf(1);
  EXPECT_LT(cut.size(), full.size());
  EXPECT_FALSE(cut.empty());
  // The cut descriptor is a leading part of the full one and is not empty.
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin()));
  EXPECT_EQ(descriptorOf(0), ReportDescriptor(Product::kMouse, 0));
  ASSERT_TRUE(emu_.Unplug(Product::kMouse));
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  EXPECT_EQ(descriptorOf(1), full);
}

TEST_F(EmulatorTest, HeadsetLedReportsAreStoredWithoutReply) {
  ASSERT_TRUE(emu_.Plug(Product::kHeadset));
  Client client(Node(Product::kHeadset));
  // A 17-byte report with id 0xFF gets no reply. Its seventh value, 70, is expected at
  // headsetLeds[0][1][6].
  uint8_t report[17] = {0xFF, 0x22, 0xAB, 0, 10, 20, 30, 40, 50, 60, 70};
  ASSERT_TRUE(client.Send(report, sizeof report));
  // Frames on a connection are handled in order, so this frame's reply comes only after the LED
  // report was handled.
  ASSERT_TRUE(client.Send(Frame(0x01, 0, 0)));  // a reply shows the report was handled
  auto reply = client.RecvReply();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x01);
  EXPECT_EQ(emu_.Memory(Model::kHeadset).headsetLeds[0][1][6], 70);
  EXPECT_TRUE(emu_.Violations().empty());
}

TEST_F(EmulatorTest, MisshapenHeadsetLedReportIsAViolation) {
  ASSERT_TRUE(emu_.Plug(Product::kHeadset));
  Client client(Node(Product::kHeadset));
  uint8_t report[17] = {0xFF, 0x44, 0xAF, 0, 10, 20, 30, 40, 50, 60, 70};  // LEDs 7-12 have six values
  ASSERT_TRUE(client.Send(report, sizeof report));
  ASSERT_TRUE(client.Send(Frame(0x01, 0, 0)));  // the fence: its reply comes after the report was handled
  ASSERT_TRUE(client.RecvReply());
  EXPECT_EQ(emu_.Violations(), std::vector<std::string>{"headset: led-report: padding"});
  // A rejected report stores nothing and is not counted.
  EXPECT_EQ(emu_.Memory(Model::kHeadset).ledReports, 0);
  EXPECT_EQ(emu_.Memory(Model::kHeadset).headsetLeds[1][5][0], 0);
}

TEST(EmulatorPacing, AnLedReportHoldsItsConnectionForTheOutputLatency) {
  Emulator emu;
  Options options;
  // Each stored LED report holds its connection for 30 seconds, so the writer's second report
  // cannot be handled during the test.
  options.outputReportLatency = std::chrono::seconds(30);  // far longer than the test
  ASSERT_TRUE(emu.Start(options)) << emu.Error();
  ASSERT_TRUE(emu.Plug(Product::kHeadset));
  const fs::path node = emu.DevRoot() / *emu.NodeName(Product::kHeadset, 3);
  Client writer(node);
  Client other(node);
  const uint8_t first[17] = {0xFF, 0x22, 0xAA, 0, 1};
  const uint8_t second[17] = {0xFF, 0x22, 0xAA, 0, 2};
  ASSERT_TRUE(writer.Send(first, sizeof first));
  ASSERT_TRUE(writer.Send(second, sizeof second));
  // This polls every 2 ms, for up to kWaitMs, until the first report has been stored.
  for (int waited = 0; emu.Memory(Model::kHeadset).ledReports < 1 && waited < kWaitMs; waited += 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The fence: another connection is served meanwhile; the writer's second
  // report still waits.
  ASSERT_TRUE(other.Send(Frame(0x01, 0, 0)));
  ASSERT_TRUE(other.RecvReply());
  EXPECT_EQ(emu.Memory(Model::kHeadset).ledReports, 1);
  // The stored value is 1 from the first report, and not the 2 from the second.
  EXPECT_EQ(emu.Memory(Model::kHeadset).headsetLeds[0][0][0], 1);
}

TEST_F(EmulatorTest, LogHasOneLinePerReport) {
  test::ScratchDir scratch;
  const fs::path log = scratch.path() / "emu.jsonl";
  ASSERT_TRUE(emu_.SetLogFile(log));
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  Client a(Node(Product::kMouse)), b(Node(Product::kMouse));
  // Each request and its reply make two lines, and the companion report adds one more, for seven
  // lines with "dir".
  std::vector<std::array<uint8_t, 64>> sent = {Frame(0x01, 0, 0), Frame(0x03, 34, 0), Frame(0x02, 0, 0)};
  for (const auto& frame : sent) {
    ASSERT_TRUE(a.Send(frame));
    ASSERT_TRUE(a.RecvReply());
  }
  ASSERT_TRUE(emu_.Notify(Product::kMouse, 0x0401));
  // The companion report reaches both a and b but is logged only once.
  ASSERT_TRUE(b.Recv());  // two connections, still one line per report
  // Clearing the log file ends the logging, and the file is read only after that.
  ASSERT_TRUE(emu_.SetLogFile({}));
  std::ifstream in(log);
  std::vector<Json::Value> reports;
  int64_t last = 0;
  for (std::string line; std::getline(in, line);) {
    Json::Value v;
    ASSERT_TRUE(Json::Reader().parse(line, v)) << line;
    ASSERT_TRUE(v.isObject());
    ASSERT_TRUE(v["t_us"].isIntegral());
    EXPECT_GE(v["t_us"].asInt64(), last);
    last = v["t_us"].asInt64();
    // Lines without "dir" are not reports, but they are still checked for rising t_us.
    if (v.isMember("dir")) reports.push_back(v);
  }
  ASSERT_EQ(reports.size(), 7u);
  auto hex = [](const uint8_t* data, size_t size) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < size; ++i) {
      std::snprintf(two, sizeof two, "%02x", data[i]);
      out += two;
    }
    return out;
  };
  for (size_t i = 0; i < sent.size(); ++i) {
    // Requests and replies alternate, so index 2i is a request and 2i + 1 is its reply.
    const Json::Value& request = reports[2 * i];
    const Json::Value& reply = reports[2 * i + 1];
    EXPECT_EQ(request["dir"].asString(), "in");
    EXPECT_EQ(request["data"].asString(), hex(sent[i].data(), 64));
    EXPECT_EQ(request["len"].asInt(), 64);
    EXPECT_EQ(reply["dir"].asString(), "out");
    EXPECT_EQ(reply["product"].asString(), "mouse");
    EXPECT_EQ(reply["iface"].asInt(), 1);
    EXPECT_EQ(reply["node"].asString(), *emu_.NodeName(Product::kMouse, 1));
    // Each byte takes two hex characters, so characters 6 and 7 are byte 3, the echoed command.
    EXPECT_EQ(reply["data"].asString().substr(6, 2), hex(&sent[i][3], 1));
  }
  // Report 0x03 carries value 0x0401 low byte first, which gives "030104".
  EXPECT_EQ(reports[6]["data"].asString(), "030104");
}

TEST(EmulatorLifecycle, RootsStopAndRefusals) {
  test::ScratchDir scratch;
  const fs::path root = scratch.path() / "r";
  {
    Emulator emu;
    Options options;
    options.root = root;
    ASSERT_TRUE(emu.Start(options)) << emu.Error();
    // A second Start while the emulator is running is refused.
    EXPECT_FALSE(emu.Start(options));  // already running
    EXPECT_EQ(emu.SysfsRoot(), root / "sys");
    EXPECT_EQ(emu.DevRoot(), root / "dev");
    ASSERT_TRUE(emu.Plug(Product::kMouse));
    Client client(emu.DevRoot() / *emu.NodeName(Product::kMouse, 1));
    ASSERT_TRUE(client.connected());
    emu.Stop();
    // Stop hangs up open clients, which then read end of file as an empty vector.
    auto hangup = client.Recv();
    ASSERT_TRUE(hangup);
    EXPECT_TRUE(hangup->empty());
    EXPECT_FALSE(emu.IsRunning());
    EXPECT_FALSE(emu.Plug(Product::kMouse));
    emu.Stop();  // twice is harmless
    // A root that was given is kept after Stop, and only its sys and dev go.
    EXPECT_TRUE(fs::is_directory(root));  // a given root stays, its content goes
    EXPECT_FALSE(fs::exists(root / "sys"));
    EXPECT_FALSE(fs::exists(root / "dev"));
    // A second run over a tree the emulator left behind is fine.
    ASSERT_TRUE(emu.Start(options)) << emu.Error();
  }
  // Foreign content is refused, not removed.
  scratch.Write("foreign/sys/keep", "x");
  Emulator emu;
  Options foreign;
  foreign.root = scratch.path() / "foreign";
  // A root holding files the emulator did not make is refused, and those files are left in place.
  EXPECT_FALSE(emu.Start(foreign));
  EXPECT_NE(emu.Error().find("not made by the emulator"), std::string::npos);
  EXPECT_TRUE(fs::exists(scratch.path() / "foreign/sys/keep"));
  // Socket paths have to fit.
  Options deep;
  // A 100-character directory name pushes the socket paths past the sun_path limit.
  deep.root = scratch.path() / std::string(100, 'd');
  EXPECT_FALSE(emu.Start(deep));
  EXPECT_NE(emu.Error().find("too long"), std::string::npos);
  // A temp root is removed as a whole.
  ASSERT_TRUE(emu.Start());
  const fs::path temp = emu.Root();
  EXPECT_EQ(temp.string().rfind("/tmp/kemu-", 0), 0u);
  emu.Stop();
  EXPECT_FALSE(fs::exists(temp));
}

// Clients on several threads while devices come and go; run under TSan.
TEST_F(EmulatorTest, ConcurrentClientsAndActions) {
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  ASSERT_TRUE(emu_.Plug(Product::kKeyboard));
  const fs::path mouse = Node(Product::kMouse), keyboard = Node(Product::kKeyboard);
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (const fs::path& node : {mouse, keyboard}) {
    // The node is copied into the lambda because the loop reference does not last as long as the
    // thread.
    threads.emplace_back([&answered, node] {
      Client client(node);
      for (int i = 0; i < 200; ++i) {
        // Each request reads 8 bytes at offset i. A failed send ends the thread early, which
        // leaves the final count short.
        if (!client.Send(Frame(0x05, 8, static_cast<uint16_t>(i)))) return;
        auto reply = client.RecvReply();
        if (reply && reply->size() == 64 && (*reply)[3] == 0x05) ++answered;
      }
    });
  }
  // Each round plugs and unplugs the headset while the clients run. The notifications to the mouse
  // arrive between replies, and RecvReply skips them.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(emu_.Plug(Product::kHeadset));
    emu_.Notify(Product::kMouse, 0x0403);
    emu_.EditMemory(Model::kMouse, [i](MemoryImage& m) { m.block[4] = static_cast<uint8_t>(i); });
    ASSERT_TRUE(emu_.Unplug(Product::kHeadset));
  }
  for (std::thread& t : threads) t.join();
  // 400 is 2 threads times 200 requests, so no request was lost.
  EXPECT_EQ(answered.load(), 400);
  // The last edit, from round 19, is the one that remains.
  EXPECT_EQ(emu_.Memory(Model::kMouse).block[4], 19);
}

}  // namespace
}  // namespace korvath::emu
