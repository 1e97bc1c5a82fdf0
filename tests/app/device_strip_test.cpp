// The device strip and the device lifecycle end to end: the main window with
// its real skin and device watcher, against the emulator.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/device_option.h"
#include "devices/frame_log.h"
#include "devices/pages/device_page.h"
#include "emulated_window.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using emu::Product;

// Adds a frame log to the window fixture, so a test can count the command frames that each
// emulated product received.
class DeviceStripTest : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    // If the base SetUp failed fatally, the emulator or window may be missing, so the steps below
    // are skipped rather than run on them.
    if (HasFatalFailure()) return;
    log = emulator.Root() / "frames.jsonl";
    // The log is set before any device is plugged, so it holds every frame the test causes.
    ASSERT_TRUE(emulator.SetLogFile(log));
    ASSERT_EQ(strip->Entries().size(), 2u) << "the mouse and keyboard panels are built at start-up";
  }
  bool NoDeviceShown() const { return !window->FindControl("No_device_Link")->GetWidget()->isHidden(); }
  // The device_switch layout shows page 0 when no device is present; the unplug test expects this.
  int PageShown() const {
    return static_cast<CTabLayoutUI*>(window->FindControl("device_switch"))->GetCurSel();
  }
  // The mouse and keyboard pages exist from start-up (SetUp checks the two entries), so index 0 is
  // valid before any plug.
  CMorvanixUSBDevice* Mouse() const { return strip->Mice().at(0); }
  CMorvanixUSBDevice* Keyboard() const { return strip->Keyboards().at(0); }
  // Command frames of `product` in the log with command byte `command`.
  int FramesWithCommand(const char* product, int command) const {
    // The log is read afresh on each call, so a WaitFor on this count sees frames as they are
    // added.
    const std::vector<test::LoggedFrame> frames = test::FrameLog(log).Frames(product);
    return static_cast<int>(std::count_if(frames.begin(), frames.end(),
                                          [command](const test::LoggedFrame& f) { return f.command == command; }));
  }

  std::filesystem::path log;
};

// One entry object covers all three phases: plug shows and selects it, unplug hides it, replug
// shows the same entry again.
TEST_F(DeviceStripTest, CableMouseComesAndGoes) {
  // The window starts hidden; this lets the later check show that an arrival raised it.
  EXPECT_TRUE(window->isHidden());
  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  CDeviceOptionUI* entry = strip->EntryAt(0);
  ASSERT_TRUE(WaitFor([&] { return entry->IsShown(); }));
  EXPECT_TRUE(entry->IsSelected());
  EXPECT_FALSE(NoDeviceShown());
  EXPECT_FALSE(window->isHidden()) << "an arrival brings the window to the front";
  EXPECT_EQ(PageShown(), entry->GetBoundIndex());
  // A wireless value of 0 means the cable path; the receiver tests expect 1.
  EXPECT_EQ(Mouse()->GetCommandChannel().wireless.load(), 0u);
  // The connect timer reads the device: its information block goes out.
  EXPECT_TRUE(WaitFor([&] { return FramesWithCommand("mouse", 0x03) > 0; }));
  EXPECT_EQ(strip->ConnectedCount(), 1);

  ASSERT_TRUE(emulator.Unplug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return !entry->IsShown(); }));
  EXPECT_FALSE(Mouse()->GetCommandChannel().IsConnected());
  EXPECT_TRUE(NoDeviceShown());
  EXPECT_EQ(PageShown(), 0);
  // The power-switch layout also falls back to page 0.
  EXPECT_EQ(static_cast<CTabLayoutUI*>(window->FindControl("device_power_switch"))->GetCurSel(), 0);

  // Plugged again, the same page comes back: nothing new is built.
  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return entry->IsShown(); }));
  EXPECT_EQ(strip->Entries().size(), 2u);
}

TEST_F(DeviceStripTest, ReceiverShowsTheMouseOnlyOnceLinked) {
  // Plugged with the mouse switched off; the UI thread sees nothing until it runs.
  ASSERT_TRUE(emulator.Plug(Product::kMouseReceiver));
  // The receiver's channel still connects, as the next wait shows, but the strip entry waits for
  // the link.
  ASSERT_TRUE(emulator.SetLinked(Product::kMouseReceiver, false));
  ASSERT_TRUE(WaitFor([&] { return Mouse()->GetCommandChannel().IsConnected(); }));
  EXPECT_EQ(Mouse()->GetCommandChannel().wireless.load(), 1u);
  Settle(1500);  // past the connect timer's first link check
  EXPECT_FALSE(strip->EntryAt(0)->IsShown());
  EXPECT_TRUE(NoDeviceShown());

  // Linking alone shows the entry and selects it, with no replug.
  ASSERT_TRUE(emulator.SetLinked(Product::kMouseReceiver, true));
  ASSERT_TRUE(WaitFor([&] { return strip->EntryAt(0)->IsShown(); }));
  EXPECT_TRUE(strip->EntryAt(0)->IsSelected());
  EXPECT_FALSE(NoDeviceShown());
}

TEST_F(DeviceStripTest, CableTakesOverFromTheReceiverAndHandsBack) {
  ASSERT_TRUE(emulator.Plug(Product::kMouseReceiver));
  // The cable and the receiver share this channel object, so its fields show which path is in use.
  CommandChannel& channel = Mouse()->GetCommandChannel();
  ASSERT_TRUE(WaitFor([&] { return strip->EntryAt(0)->IsShown(); }));
  EXPECT_EQ(channel.wireless.load(), 1u);
  EXPECT_EQ(channel.chunkSize.load(), kReceiverChunk);

  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  // Both conditions must hold: the channel is connected and has moved to the cable path.
  ASSERT_TRUE(WaitFor([&] { return channel.IsConnected() && channel.wireless.load() == 0; }));
  EXPECT_EQ(channel.chunkSize.load(), kCableChunk);
  EXPECT_EQ(strip->Mice().size(), 1u) << "one page whatever the path";

  ASSERT_TRUE(emulator.Unplug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return channel.IsConnected() && channel.wireless.load() == 1; }));
  // 300 ms is past the watcher's 200 ms settle time, so a delayed hide would show up here.
  Settle(300);
  EXPECT_TRUE(strip->EntryAt(0)->IsShown()) << "still reachable through the receiver";
}

// Pad and headset panels are built on arrival, at entries 2 and 3, so the strip grows from 2 to 4
// entries.
TEST_F(DeviceStripTest, PadAndHeadsetGetTheirPanelsOnArrivalAndKeepReceiverChunks) {
  ASSERT_TRUE(emulator.Plug(Product::kMousePad));
  ASSERT_TRUE(emulator.Plug(Product::kHeadset));
  ASSERT_TRUE(WaitFor([&] { return strip->MousePads().size() == 1 && strip->Headsets().size() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return strip->ShownCount() == 2; }));
  EXPECT_EQ(strip->Entries().size(), 4u);
  for (CMorvanixUSBDevice* device : {strip->MousePads()[0], strip->Headsets()[0]}) {
    EXPECT_TRUE(device->GetCommandChannel().IsConnected());
    EXPECT_EQ(device->GetCommandChannel().chunkSize.load(), kReceiverChunk) << "attach never sets the mode";
    EXPECT_EQ(device->GetCommandChannel().wireless.load(), 0u);
  }
  // Exactly one of the two is selected.
  EXPECT_NE(strip->EntryAt(2)->IsSelected(), strip->EntryAt(3)->IsSelected());

  // The selected one goes: the other is shown and selected.
  const int gone = strip->EntryAt(2)->IsSelected() ? 2 : 3;
  // Entries 2 and 3 add up to 5: if 2 is unplugged, 3 is the other, and the reverse.
  const int other = 5 - gone;
  ASSERT_TRUE(emulator.Unplug(gone == 2 ? Product::kMousePad : Product::kHeadset));
  ASSERT_TRUE(WaitFor([&] { return !strip->EntryAt(gone)->IsShown(); }));
  EXPECT_TRUE(strip->EntryAt(other)->IsSelected());
  EXPECT_EQ(PageShown(), strip->EntryAt(other)->GetBoundIndex());
  EXPECT_FALSE(NoDeviceShown());
}

TEST_F(DeviceStripTest, FeatureTabsSwitchTheirDevicesPages) {
  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return strip->EntryAt(0)->IsShown(); }));
  auto shown = [&](const char* name) {
    // The search runs under the mouse page only; a control that is not found counts as not shown.
    CControlUI* c = CPaintManagerUI::FindSubControlByName(Mouse(), name);
    return c && !c->GetWidget()->isHidden();
  };
  UiDriver driver(window.get());
  ASSERT_TRUE(driver.Click("cursor_Op_tab"));
  // Each tab sets the mouse page's function mode (5 for the cursor tab, 2 for the key tab) and
  // shows that tab's controls.
  EXPECT_EQ(Mouse()->GetFunctionMode(), 5);
  EXPECT_TRUE(shown("mouse_dpi_layout"));
  ASSERT_TRUE(driver.Click("key_Op_tab"));
  EXPECT_EQ(Mouse()->GetFunctionMode(), 2);
  EXPECT_TRUE(shown("KeySetControlItem"));
  EXPECT_FALSE(shown("mouse_dpi_layout"));
  EXPECT_EQ(Keyboard()->GetFunctionMode(), 1) << "the keyboard's page keeps its own tab";
}

TEST_F(DeviceStripTest, ArrivalsAreHandledWhileSuspended) {
  // Dropping them would leave the strip out of step with the devices after resume.
  window->SendMessage(kMsgPowerBroadcast, kPowerSuspend, 0);
  // From here on the window treats itself as suspended; the plug and unplug below must still reach
  // the strip.
  ASSERT_FALSE(window->IsAwake());
  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return strip->EntryAt(0)->IsShown(); }));
  ASSERT_TRUE(emulator.Unplug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return !strip->EntryAt(0)->IsShown(); }));
  EXPECT_FALSE(Mouse()->GetCommandChannel().IsConnected());
}

TEST_F(DeviceStripTest, KeyboardThroughItsReceiverUsesTheKeyboardPanel) {
  // The keyboard receiver shows entry 1, the keyboard panel built at start-up, and the channel
  // reports the wireless path.
  ASSERT_TRUE(emulator.Plug(Product::kKeyboardReceiver));
  ASSERT_TRUE(WaitFor([&] { return strip->EntryAt(1)->IsShown(); }));
  EXPECT_EQ(strip->Entries().size(), 2u) << "the receiver builds no panel of its own";
  EXPECT_EQ(Keyboard()->GetCommandChannel().wireless.load(), 1u);
  EXPECT_EQ(Keyboard()->GetInterface().kindCode, kKindKeyboard) << "bound to its partner row";
}

}  // namespace
}  // namespace korvath
