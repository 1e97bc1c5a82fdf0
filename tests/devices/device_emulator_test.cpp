// Device objects against the device emulator: attaching, the lighting stream
// and its receiver-mode silence, PC-lighting start, the connect-time read,
// the link check and the switch between cable and receiver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "devices/pages/device_page.h"
#include "devices/pages/keyboard_page.h"
#include "devices/pages/mouse_page.h"
#include "devices/pages/mousepad_page.h"
#include "emulator/emulator.h"
#include "support/collection_path.h"
#include "support/unprivileged.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using emu::Model;
using emu::Product;

template <typename Device>
struct PageDeleter {
  void operator()(Device* page) const { delete static_cast<QWidget*>(page); }
};
template <typename Device>
using PagePtr = std::unique_ptr<Device, PageDeleter<Device>>;

class DeviceOnEmulator : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator_.Start()) << emulator_.Error();
    options_.roots = {emulator_.SysfsRoot().string(), emulator_.DevRoot().string()};
    options_.timeouts = {10000, 10000, 0};  // replies may take their time on a busy machine
  }
  template <typename Device>
  PagePtr<Device> Make(int row) {
    PagePtr<Device> device(new Device(options_));
    device->ConfigureFromRow(row);
    return device;
  }
  // The path of a product's collection as the HID layer lists it.
  std::string PathOf(uint16_t product, const char* collection) {
    return test::CollectionPath(options_.roots, product, collection);
  }
  // An interface row of the catalogue with the path it was found at.
  InterfaceEntry Row(int row, const std::string& path) {
    InterfaceEntry entry = InterfaceTable()[static_cast<size_t>(row)];
    entry.devicePath = path;
    entry.bound = 1;
    return entry;
  }
  int FramesIn(Product product) { return emulator_.Stats(product).framesIn; }

  emu::Emulator emulator_;
  DeviceCoreOptions options_;
};

// The device skeleton's stream on the keyboard's row: LED i at bytes 3i.. of
// the frame (the keyboard's own page packs through its LED map and streams
// only in its PC-driven effects: keyboard_emulator_test).
TEST_F(DeviceOnEmulator, KeyboardByCableStreamsThePackedFrame) {
  ASSERT_TRUE(emulator_.Plug(Product::kKeyboard));
  auto keyboard = Make<CMorvanixUSBDevice>(kKeyboardRow);
  const std::string path = PathOf(0x5089, "&col04#");
  keyboard->BindInterface(Row(0, path));
  ASSERT_TRUE(keyboard->Core().AttachCommand(path, false, true));
  EXPECT_EQ(keyboard->GetCommandChannel().chunkSize.load(), kCableChunk);

  EXPECT_EQ(keyboard->SetPcLighting(1), kResultOk);
  EXPECT_EQ(emulator_.Memory(Model::kKeyboard).pcLightingCount, 1);

  // 172 LEDs: the two past the frame's 170 must not reach it.
  keyboard->SetLedCount(172);
  keyboard->SetLedValue(0, lighting::PackLed(255, 128, 0, 255));
  keyboard->SetLedValue(1, lighting::PackLed(200, 100, 50, 128));
  keyboard->SetLedValue(169, lighting::PackLed(255, 255, 255, 255));
  keyboard->SetLedValue(170, lighting::PackLed(255, 255, 255, 255));
  keyboard->SetLedValue(171, lighting::PackLed(255, 255, 255, 255));
  const int before = FramesIn(Product::kKeyboard);
  keyboard->PushLedFrame();
  ASSERT_TRUE(keyboard->Core().Sender().WaitIdle(30s));
  EXPECT_EQ(keyboard->Core().Sender().GetStats().sent, 1u);

  const std::vector<uint8_t> frame = emulator_.Memory(Model::kKeyboard).ledFrame;
  ASSERT_EQ(frame.size(), 512u);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 6),
            (std::vector<uint8_t>{254, 127, 0, 100, 50, 25}));
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 507, frame.end()), (std::vector<uint8_t>{254, 254, 254, 0, 0}));
  // 510 bytes in 56-byte chunks: ten reports.
  EXPECT_EQ(FramesIn(Product::kKeyboard) - before, 10);
  EXPECT_TRUE(emulator_.Violations().empty());
}

TEST_F(DeviceOnEmulator, FramesKeepComingWhileAnotherThreadSetsTheLeds) {
  ASSERT_TRUE(emulator_.Plug(Product::kKeyboard));
  auto keyboard = Make<CMorvanixUSBDevice>(kKeyboardRow);
  ASSERT_TRUE(keyboard->Core().AttachCommand(PathOf(0x5089, "&col04#"), false, true));
  // The synchronised-lighting thread writes LED values while the UI thread
  // pushes frames and the sender streams them.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (uint8_t v = 0; !stop.load(); ++v)
      for (int i = 0; i < 170; ++i) keyboard->SetLedValue(i, lighting::PackLed(v, v, v, 255));
  });
  for (int tick = 0; tick < 50; ++tick) {
    keyboard->FrameSpectrum();
    keyboard->PushLedFrame();
    std::this_thread::sleep_for(1ms);
  }
  stop = true;
  writer.join();
  ASSERT_TRUE(keyboard->Core().Sender().WaitIdle(30s));
  const LedFrameSender::Stats stats = keyboard->Core().Sender().GetStats();
  // The pushed frames and those the sender packed itself on the writer's
  // changes: every one was sent, replaced by a newer one or skipped as a repeat.
  EXPECT_GE(stats.submitted, 50u);
  EXPECT_EQ(stats.failed, 0u);
  EXPECT_EQ(stats.sent - stats.keptAlive + stats.dropped + stats.skipped, stats.submitted);
  EXPECT_GE(stats.sent, 1u);
  // The newest frame always goes out: the keyboard holds the last values written.
  lighting::Frame last;
  const size_t length = keyboard->Core().Engine().PackFrame(last);
  const std::vector<uint8_t> held = emulator_.Memory(Model::kKeyboard).ledFrame;
  ASSERT_GE(held.size(), length);
  EXPECT_TRUE(std::equal(last.begin(), last.begin() + length, held.begin()));
  EXPECT_TRUE(emulator_.Violations().empty());
}

TEST_F(DeviceOnEmulator, ThroughTheReceiverThePageIsColouredButNothingIsSent) {
  ASSERT_TRUE(emulator_.Plug(Product::kKeyboardReceiver));
  auto keyboard = Make<CMorvanixKeyboardDevice>(kKeyboardRow);
  const std::string path = PathOf(0x5001, "&col04#");
  // A keyboard through its receiver is bound to the keyboard's own row.
  keyboard->BindInterface(Row(0, path));
  ASSERT_TRUE(keyboard->Core().AttachCommand(path, true, true));
  EXPECT_EQ(keyboard->GetCommandChannel().chunkSize.load(), kReceiverChunk);

  const int before = FramesIn(Product::kKeyboardReceiver);
  EXPECT_EQ(keyboard->SetPcLighting(1), kResultOk);
  keyboard->SetLedValue(0, lighting::PackLed(255, 0, 0, 255));
  for (int i = 0; i < 3; ++i) keyboard->PushLedFrame();
  EXPECT_EQ(keyboard->Core().Sender().GetStats().submitted, 0u);
  EXPECT_EQ(FramesIn(Product::kKeyboardReceiver), before);
  EXPECT_EQ(emulator_.Memory(Model::kKeyboard).pcLightingCount, 0);
  EXPECT_EQ(emulator_.Memory(Model::kKeyboard).ledFrame[0], 0);
}

TEST_F(DeviceOnEmulator, MouseReadsInfoBlockAndKeyTableByCable) {
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  auto mouse = Make<CMorvanixMouseDevice>(kMouseRow);
  EXPECT_EQ(mouse->ReadDevice(), kResultNoReply);  // not attached: nothing happens
  const std::string path = PathOf(0x221C, "&col04#");
  mouse->BindInterface(Row(4, path));
  ASSERT_TRUE(mouse->Core().AttachCommand(path, false, true));
  EXPECT_EQ(mouse->IsLinked(), 0);  // the link query answers for the receiver only

  const emu::MemoryImage image = emulator_.Memory(Model::kMouse);
  EXPECT_EQ(mouse->ReadDevice(), kResultOk);
  EXPECT_EQ(mouse->Mouse().Info().bytes, image.info);
  const size_t size = 3u * image.info[5];
  EXPECT_EQ(mouse->GetCommandChannel().totalSize.load(), size);
  EXPECT_EQ(mouse->Mouse().KeyTable(), std::vector<uint8_t>(image.keyTable.begin(), image.keyTable.begin() + size));
  const emu::MemoryImage after = emulator_.Memory(Model::kMouse);
  EXPECT_EQ(after.beginCount, 1);
  EXPECT_EQ(after.endCount, 1);
  EXPECT_FALSE(after.sequenceOpen);

  // A failed read leaves the sequence open: no end-write after an error.
  emulator_.InjectFault(Product::kMouse, {emu::FaultKind::kStatusFF, 2});
  EXPECT_EQ(mouse->ReadDevice(), kResultStatusFF);
  EXPECT_EQ(emulator_.Memory(Model::kMouse).endCount, 1);
}

TEST_F(DeviceOnEmulator, MouseMovesBetweenReceiverAndCable) {
  ASSERT_TRUE(emulator_.Plug(Product::kMouseReceiver));
  auto mouse = Make<CMorvanixMouseDevice>(kMouseRow);
  const std::string receiverPath = PathOf(0x221D, "&col04#");
  mouse->BindInterface(Row(4, receiverPath));
  ASSERT_TRUE(mouse->Core().AttachCommand(receiverPath, true, true));

  // Switched off: the link check fails and the read sends nothing.
  ASSERT_TRUE(emulator_.SetLinked(Product::kMouseReceiver, false));
  EXPECT_EQ(mouse->IsLinked(), 0);
  const int framesOff = FramesIn(Product::kMouseReceiver);
  EXPECT_EQ(mouse->ReadDevice(), kResultNoReply);
  EXPECT_EQ(FramesIn(Product::kMouseReceiver) - framesOff, 1);  // the link query only
  ASSERT_TRUE(emulator_.SetLinked(Product::kMouseReceiver, true));
  EXPECT_EQ(mouse->IsLinked(), 1);
  EXPECT_EQ(mouse->ReadDevice(), kResultOk);
  EXPECT_EQ(mouse->Mouse().Info().bytes, emulator_.Memory(Model::kMouse).info);

  // The cable arrives: the channel moves to it.
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  const std::string cablePath = PathOf(0x221C, "&col04#");
  CommandChannel& channel = mouse->GetCommandChannel();
  ASSERT_TRUE(mouse->Core().SwitchCommand(cablePath, false));
  EXPECT_TRUE(channel.IsConnected());
  EXPECT_EQ(channel.wireless.load(), 0u);
  EXPECT_EQ(channel.chunkSize.load(), kCableChunk);
  EXPECT_FALSE(channel.receiver.IsOpen());
  const int cableBefore = FramesIn(Product::kMouse);
  EXPECT_EQ(mouse->ReadDevice(), kResultOk);
  EXPECT_GT(FramesIn(Product::kMouse), cableBefore);

  // The cable goes: back to the receiver.
  ASSERT_TRUE(emulator_.Unplug(Product::kMouse));
  ASSERT_TRUE(mouse->Core().SwitchCommand(receiverPath, true));
  EXPECT_EQ(channel.wireless.load(), 1u);
  EXPECT_EQ(channel.chunkSize.load(), kReceiverChunk);
  EXPECT_FALSE(channel.cable.IsOpen());
  EXPECT_EQ(mouse->IsLinked(), 1);

  // A switch to a path that is gone leaves the channel unconnected.
  EXPECT_FALSE(mouse->Core().SwitchCommand(cablePath, false));
  EXPECT_FALSE(channel.IsConnected());
  mouse->Core().DetachCommand();
  EXPECT_FALSE(channel.receiver.IsOpen());
}

TEST_F(DeviceOnEmulator, PadKeepsItsConstructionModeAndCompanionOpens) {
  ASSERT_TRUE(emulator_.Plug(Product::kMousePad));
  auto pad = Make<CMorvanixMousePadDevice>(kMousePadRow);
  const std::string path = PathOf(0x1004, "&col04#");
  ASSERT_TRUE(pad->Core().AttachCommand(path, false, false));
  CommandChannel& channel = pad->GetCommandChannel();
  EXPECT_EQ(channel.wireless.load(), 0u);
  EXPECT_EQ(channel.chunkSize.load(), kReceiverChunk);
  const int before = FramesIn(Product::kMousePad);
  uint8_t block[34];
  EXPECT_EQ(channel.ReadDeviceInfo(block), kResultOk);
  EXPECT_EQ(FramesIn(Product::kMousePad) - before, 2);  // 24 + 10 bytes

  EXPECT_TRUE(pad->AttachCompanion(Row(9, PathOf(0x1004, "&col03#"))));
  EXPECT_TRUE(pad->Core().IsCompanionOpen());
  pad->DetachCompanion(Row(9, PathOf(0x1004, "&col03#")));
  EXPECT_FALSE(pad->Core().IsCompanionOpen());
}

TEST_F(DeviceOnEmulator, AFailedOpenTellsWhy) {
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  auto mouse = Make<CMorvanixMouseDevice>(kMouseRow);
  int error = -1;
  EXPECT_FALSE(mouse->Core().AttachCommand("", false, true, &error));
  EXPECT_FALSE(mouse->GetCommandChannel().IsConnected());
  // A node the user may not open (no udev rule): permission denied. Root is
  // not stopped by permissions: that part runs as an unprivileged user, who
  // may walk the emulator's folders but not open the node.
  const std::string path = PathOf(0x221C, "&col04#");
  auto node = emulator_.NodeName(Product::kMouse, 1);
  ASSERT_TRUE(node.has_value());
  const std::string nodePath = (emulator_.DevRoot() / *node).string();
  ASSERT_EQ(chmod(emulator_.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(nodePath.c_str(), 0), 0);
  {
    test::AsUnprivilegedUser nobody;
    ASSERT_TRUE(nobody.Ok());
    // The folders are open to this user: the refusal is the node's own.
    ASSERT_EQ(::access(emulator_.DevRoot().c_str(), X_OK), 0);
    ASSERT_EQ(::access(emulator_.SysfsRoot().c_str(), X_OK), 0);
    EXPECT_FALSE(mouse->Core().AttachCommand(path, false, true, &error));
  }
  EXPECT_EQ(error, EACCES);
  EXPECT_FALSE(mouse->GetCommandChannel().IsConnected());
  ASSERT_EQ(chmod(nodePath.c_str(), 0600), 0);
  EXPECT_TRUE(mouse->Core().AttachCommand(path, false, true, &error));
  EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace korvath
