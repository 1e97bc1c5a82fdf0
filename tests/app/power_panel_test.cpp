// The power panel end to end: the emulated wireless mouse's battery shows in
// the strip's power area, a change of the emulated battery reaches the panel
// by the periodic poll, and a hidden window polls nothing. With
// KORVATH_SKIN_SHOTS=<folder> set, a picture of the window with the mouse's
// power panel goes there.
#include "controls/power_panel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>

#include "app/device_option.h"
#include "common/messages.h"
#include "devices/frame_log.h"
#include "devices/pages/device_page.h"
#include "emulated_window.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace korvath {
namespace {

using emu::Battery;
using emu::ChargeState;
using emu::Model;
using emu::Product;

constexpr int kPollWaitMs = 30000;  // a few poll periods, generously

class PowerPanelEndToEnd : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    if (HasFatalFailure()) return;
    log = emulator.Root() / "frames.jsonl";
    ASSERT_TRUE(emulator.SetLogFile(log));
    window->SetTrayPresent([] { return true; });
    power = dynamic_cast<CMpDevicePowerUI*>(strip->PowerPanels().at(0));
    ASSERT_NE(power, nullptr) << "the mouse's power panel is the panel class";
  }
  CMorvanixUSBDevice* Mouse() const { return strip->Mice().at(0); }
  CDeviceOptionUI* MouseEntry() const { return strip->EntryAt(0); }
  CControlUI* Part(const char* name) const { return CPaintManagerUI::FindSubControlByName(power, name); }
  QString Text() const { return Part("device_power_value")->GetText(); }
  // Frames with `command` the receiver got since the log's mark.
  static int Count(const test::FrameLog& frames, int command) {
    const std::vector<int> commands = frames.Commands("mouse-receiver");
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
  }
  void SetBattery(uint8_t level, ChargeState state) {
    Battery battery;
    battery.level = level;
    battery.state = state;
    emulator.SetBattery(Model::kMouse, battery);
  }

  std::filesystem::path log;
  CMpDevicePowerUI* power = nullptr;
};

TEST_F(PowerPanelEndToEnd, ReceiverMouseBatteryShowsAndFollowsTheEmulatedLevel) {
  SetBattery(57, ChargeState::kBattery);
  ASSERT_TRUE(emulator.Plug(Product::kMouseReceiver));
  ASSERT_TRUE(WaitFor([&] { return MouseEntry()->IsShown(); }, kPollWaitMs));
  ASSERT_TRUE(WaitFor([&] { return Text() == "57%"; }, kPollWaitMs)) << Text().toStdString();
  auto* powers = dynamic_cast<CTabLayoutUI*>(window->FindControl("device_power_switch"));
  ASSERT_NE(powers, nullptr);
  EXPECT_EQ(powers->GetCurSel(), MouseEntry()->GetPowerIndex()) << "the selected device's panel is shown";
  EXPECT_EQ(powers->GetItemAt(powers->GetCurSel()), power);
  EXPECT_TRUE(Part("device_power_Layout")->IsVisible()) << "the mouse shows its battery";
  EXPECT_TRUE(Part("device_wuxian_logo")->IsVisible()) << "reached through the receiver";
  EXPECT_EQ(Part("device_power_status")->GetBkImage(), "file='power/power.png'");
  EXPECT_EQ(dynamic_cast<CProgressUI*>(Part("device_Power_progress"))->GetValue(), 43);
  // With KORVATH_SKIN_SHOTS=<folder>, a picture of the window with the panel.
  if (const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/power_mouse.png"));
  }

  // The mouse is put on its charger: the next poll shows it.
  SetBattery(58, ChargeState::kCharging);
  ASSERT_TRUE(WaitFor([&] { return Text() == "58%"; }, kPollWaitMs)) << Text().toStdString();
  EXPECT_EQ(Part("device_power_status")->GetBkImage(), "file='power/wuxian_powering.png'");
  EXPECT_FALSE(Part("device_Power_progress")->IsVisible())
      << "charging over the air: the picture instead of the bar";
}

TEST_F(PowerPanelEndToEnd, CableMouseShowsItsBatteryWithoutTheWirelessLogo) {
  SetBattery(100, ChargeState::kFull);
  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return Text() == "100%"; }, kPollWaitMs)) << Text().toStdString();
  EXPECT_FALSE(Part("device_wuxian_logo")->IsVisible());
  EXPECT_EQ(Part("device_power_status")->GetBkImage(), "file='power/powered.png'");
  EXPECT_EQ(dynamic_cast<CProgressUI*>(Part("device_Power_progress"))->GetValue(), 0);
}

TEST_F(PowerPanelEndToEnd, TheWirelessLogoFollowsTheMouseBetweenReceiverAndCable) {
  SetBattery(66, ChargeState::kBattery);
  ASSERT_TRUE(emulator.Plug(Product::kMouseReceiver));
  ASSERT_TRUE(
      WaitFor([&] { return Text() == "66%" && Part("device_wuxian_logo")->IsVisible(); }, kPollWaitMs));
  // The cable comes: the mouse moves to it and its report says so at once.
  SetBattery(67, ChargeState::kCharging);
  ASSERT_TRUE(emulator.SwitchMouse(emu::MouseLink::kCable));
  ASSERT_TRUE(WaitFor([&] { return Text() == "67%"; }, kPollWaitMs)) << Text().toStdString();
  EXPECT_FALSE(Part("device_wuxian_logo")->IsVisible());
  EXPECT_EQ(Part("device_power_status")->GetBkImage(), "file='power/powering.png'");
  EXPECT_TRUE(Part("device_Power_progress")->IsVisible()) << "charging by cable keeps the bar";
  // The cable goes: back on the receiver, the logo returns.
  SetBattery(68, ChargeState::kBattery);
  ASSERT_TRUE(emulator.Unplug(Product::kMouse));
  ASSERT_TRUE(
      WaitFor([&] { return Text() == "68%" && Part("device_wuxian_logo")->IsVisible(); }, kPollWaitMs))
      << Text().toStdString();
}

TEST_F(PowerPanelEndToEnd, AHiddenWindowPollsNothingAndShowingItPollsAgain) {
  SetBattery(70, ChargeState::kBattery);
  ASSERT_TRUE(emulator.Plug(Product::kMouseReceiver));
  ASSERT_TRUE(WaitFor([&] { return Text() == "70%"; }, kPollWaitMs)) << Text().toStdString();
  ASSERT_TRUE(MouseEntry()->IsPowerTimerArmed());

  // Hidden to the tray: polling is suspended and the power timer is gone.
  window->SendMessage(kMsgTray, 0, kTrayLeftButtonUp);
  ASSERT_TRUE(window->isHidden());
  EXPECT_TRUE(Mouse()->IsPowerPollingSuspended());
  EXPECT_FALSE(MouseEntry()->IsPowerTimerArmed()) << "a hidden window keeps no power timer";
  test::FrameLog frames(log);
  frames.Mark();
  // Asked directly while suspended, the mouse reads nothing either.
  EXPECT_EQ(Mouse()->PollPowerStatus(), 0);
  SetBattery(40, ChargeState::kBattery);
  // Fence: the mouse asks for a read-back; once its read (0x05) is logged,
  // the UI thread has run past the direct ask, and no power read went out.
  ASSERT_TRUE(emulator.ReportMouseSettingsChanged());
  ASSERT_TRUE(WaitFor([&] { return Count(frames, 0x05) > 0; }, kPollWaitMs));
  EXPECT_EQ(Count(frames, 0x1A), 0);
  EXPECT_EQ(Text(), "70%");

  // Shown again: polling resumes and the new level arrives.
  window->SendMessage(kMsgTray, 0, kTrayLeftButtonUp);
  ASSERT_FALSE(window->isHidden());
  EXPECT_FALSE(Mouse()->IsPowerPollingSuspended());
  EXPECT_TRUE(MouseEntry()->IsPowerTimerArmed());
  ASSERT_TRUE(WaitFor([&] { return Text() == "40%"; }, kPollWaitMs)) << Text().toStdString();
}

TEST_F(PowerPanelEndToEnd, AMinimisedWindowPollsNothingAndRestoringItPollsAgain) {
  SetBattery(70, ChargeState::kBattery);
  ASSERT_TRUE(emulator.Plug(Product::kMouseReceiver));
  ASSERT_TRUE(WaitFor([&] { return Text() == "70%"; }, kPollWaitMs)) << Text().toStdString();
  ASSERT_TRUE(MouseEntry()->IsPowerTimerArmed());

  window->showMinimized();
  ASSERT_TRUE(window->isMinimized());
  EXPECT_FALSE(MouseEntry()->IsPowerTimerArmed()) << "a minimised window keeps no power timer";
  test::FrameLog frames(log);
  frames.Mark();
  SetBattery(40, ChargeState::kBattery);
  // Fence: once the read-back the mouse asks for is logged, the UI thread
  // has run its timers meanwhile, and no power read went out.
  ASSERT_TRUE(emulator.ReportMouseSettingsChanged());
  ASSERT_TRUE(WaitFor([&] { return Count(frames, 0x05) > 0; }, kPollWaitMs));
  EXPECT_EQ(Count(frames, 0x1A), 0);

  window->showNormal();
  ASSERT_FALSE(window->isMinimized());
  EXPECT_TRUE(MouseEntry()->IsPowerTimerArmed());
  ASSERT_TRUE(WaitFor([&] { return Text() == "40%"; }, kPollWaitMs)) << Text().toStdString();
}

TEST_F(PowerPanelEndToEnd, UnpluggedMouseKeepsNoPowerTimer) {
  ASSERT_TRUE(emulator.Plug(Product::kMouseReceiver));
  ASSERT_TRUE(WaitFor([&] { return MouseEntry()->IsPowerTimerArmed(); }, kPollWaitMs));
  ASSERT_TRUE(emulator.Unplug(Product::kMouseReceiver));
  ASSERT_TRUE(WaitFor([&] { return !MouseEntry()->IsShown(); }, kPollWaitMs));
  EXPECT_FALSE(MouseEntry()->IsPowerTimerArmed());
  // The mouse switched off (receiver still plugged): its entry hides and its power timer goes.
  ASSERT_TRUE(emulator.Plug(Product::kMouseReceiver));
  ASSERT_TRUE(WaitFor([&] { return MouseEntry()->IsPowerTimerArmed(); }, kPollWaitMs));
  ASSERT_TRUE(emulator.SetLinked(Product::kMouseReceiver, false));
  ASSERT_TRUE(WaitFor([&] { return !MouseEntry()->IsShown(); }, kPollWaitMs));
  EXPECT_FALSE(MouseEntry()->IsPowerTimerArmed());
}

}  // namespace
}  // namespace korvath
