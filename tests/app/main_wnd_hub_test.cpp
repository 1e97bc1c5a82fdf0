// The main window as the hub of light control and game lighting: a request
// over the session bus, the toggle button, and a game effect that gives way
// to the user's effect again.
#include <gtest/gtest.h>

#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include "app/device_option.h"
#include "dbus_test_support.h"
#include "devices/light_sync.h"
#include "devices/pages/device_page.h"
#include "devices/pages/keyboard_page.h"
#include "emulated_window.h"

namespace korvath {
namespace {

class MainWindowHub : public test::EmulatedWindowTest {
 protected:
  QString StatusTextId() const { return window->FindControl("control_light_status")->GetTextId(); }
};

TEST_F(MainWindowHub, LightControlFollowsRequestsAndTheButton) {
  ASSERT_TRUE(emulator.Plug(emu::Product::kKeyboard));
  ASSERT_TRUE(WaitFor([&] { return strip->EntryAt(1)->IsShown(); }));
  CMorvanixUSBDevice* keyboard = strip->Keyboards()[0];
  EXPECT_TRUE(window->GetPcLightingFlag());
  EXPECT_EQ(StatusTextId(), "light_control_on");

  // Another program takes the lighting; a request with a bad value changes nothing.
  const MessageId request = NamedMessage(msgname::kGuid3LightControlRequest);
  window->SendMessage(request, 1, 7);
  EXPECT_TRUE(window->GetPcLightingFlag());
  window->SendMessage(request, 1, 0);
  EXPECT_FALSE(window->GetPcLightingFlag());
  EXPECT_EQ(StatusTextId(), "light_control_off");
  EXPECT_EQ(keyboard->GetPcLighting(), 0);

  // The button hands it back, and the keyboard by cable gets command 0x1C.
  const int before = emulator.Memory(emu::Model::kKeyboard).pcLightingCount;
  UiDriver driver(window.get());
  ASSERT_TRUE(driver.Click("control_light_status"));
  EXPECT_TRUE(window->GetPcLightingFlag());
  EXPECT_EQ(StatusTextId(), "light_control_on");
  EXPECT_EQ(keyboard->GetPcLighting(), 1);
  EXPECT_GT(emulator.Memory(emu::Model::kKeyboard).pcLightingCount, before);
}

TEST_F(MainWindowHub, ARequestOverTheSessionBusReachesTheWindow) {
  test::BusConnection peer("hub-peer");
  if (!peer.connected() || !window->GetDbusService() || !window->GetDbusService()->IsAvailable())
    GTEST_SKIP() << "no session bus";
  QDBusMessage call = QDBusMessage::createMethodCall(dbusNames.service, kDbusObjectPath, kDbusInterface,
                                                     QStringLiteral("RequestLightControl"));
  call << 0;
  QDBusPendingCall pending = peer.get().asyncCall(call);
  ASSERT_TRUE(test::WaitFor(pending));
  EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
  EXPECT_FALSE(window->GetPcLightingFlag());
  EXPECT_EQ(StatusTextId(), "light_control_off");
}

TEST_F(MainWindowHub, AGameEffectGivesWayToTheUsersEffect) {
  ASSERT_TRUE(emulator.Plug(emu::Product::kMouse));
  // Past the connect-time read (its closing 0x02), which loads the mouse's
  // profile and with it the light record.
  ASSERT_TRUE(WaitFor([&] {
    return strip->EntryAt(0)->IsShown() && strip->SelectedDevice() && emulator.Memory(emu::Model::kMouse).endCount > 0;
  }));
  CMorvanixUSBDevice* mouse = strip->SelectedDevice();
  LightRecord user = mouse->Core().GetLightRecord();
  user.mode = 3;
  mouse->Core().SetLightRecord(user);

  window->SendMessage(NamedMessage(msgname::kGameStart), 1, 5);
  EXPECT_EQ(mouse->Core().GetLightRecord().mode, 5);
  EXPECT_TRUE(window->GetGameLighting().IsRestorePending());
  // Timer 1066 fires once, after 5 s.
  ASSERT_TRUE(WaitFor([&] { return !window->GetGameLighting().IsRestorePending(); }, 15000));
  EXPECT_EQ(mouse->Core().GetLightRecord().mode, 3);

  // A mode the mouse does not have is refused.
  window->SendMessage(NamedMessage(msgname::kGameStart), 1, 99);
  EXPECT_EQ(mouse->Core().GetLightRecord().mode, 3);
  EXPECT_FALSE(window->GetGameLighting().IsRestorePending());
}

TEST_F(MainWindowHub, SynchronisedDevicesShowTheCommonEffect) {
  ASSERT_TRUE(emulator.Plug(emu::Product::kMouse));
  ASSERT_TRUE(emulator.Plug(emu::Product::kKeyboard));
  ASSERT_TRUE(WaitFor([&] { return strip->ShownCount() == 2; }));
  CMorvanixUSBDevice* mouse = strip->Mice()[0];
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards()[0]);
  ASSERT_NE(keyboard, nullptr);
  // Past the keyboard's connect-time read (its LED map), then into effect 30,
  // the PC-driven one whose frames it takes; its own preview, which would
  // draw over the common effect, is stopped.
  ASSERT_TRUE(WaitFor([&] { return keyboard->Keyboard().HasKeyTables(); }));
  keyboard->Preview().Stop();
  LightRecord record = keyboard->Core().GetLightRecord();
  record.mode = 30;
  keyboard->Keyboard().SetLightRecord(record);
  ASSERT_EQ(keyboard->WriteSettings(0, 0, 1, 0, 0), kResultOk);
  mouse->SetSynchronised(true);
  keyboard->SetSynchronised(true);
  SyncLight red;
  red.effect = kSyncStatic;
  red.brightness = 4;
  red.red = 255;
  SynchronisedLight().Set(red);
  const uint32_t packed = lighting::PackLed(255, 0, 0, 255);
  auto showsRed = [packed](CMorvanixUSBDevice* device) {
    for (int i = 0; i < device->GetLedCount(); ++i)
      if (device->GetLedValue(i) != packed) return false;
    return device->GetLedCount() > 0;
  };
  ASSERT_TRUE(WaitFor([&] { return showsRed(mouse) && showsRed(keyboard); }));
  // The keyboard's sender streams them: its frame buffer turns red where the
  // LED map puts the Esc key.
  const size_t at = 3u * keyboard->Keyboard().LedMap()[0];
  ASSERT_LT(at, 510u);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<uint8_t> frame = emulator.Memory(emu::Model::kKeyboard).ledFrame;
    // Each colour is scaled by alpha: 255 x 255 >> 8.
    return frame.size() >= at + 3 && frame[at] == 254 && frame[at + 1] == 0 && frame[at + 2] == 0;
  }));
  SynchronisedLight().Set(SyncLight{});
}

}  // namespace
}  // namespace korvath
