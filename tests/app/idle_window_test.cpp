// Idle means asleep, end to end: the main window against the emulator. An
// idle visible window paints (next to) nothing; a changed LED repaints only
// the picture's buttons over it; a hidden window leaves its pictures alone
// while the stream goes on; handing the lighting to another program stops
// every device's stream, headsets included. "Nothing happened" is shown with
// fences (every event posted before has run; the frame sender has taken the
// change), never with pauses.
#include <QCoreApplication>
#include <QEvent>
#include <map>

#include "app/device_option.h"
#include "app/device_strip.h"
#include "common/messages.h"
#include "controls/device_picture.h"
#include "devices/pages/device_page.h"
#include "devices/pages/keyboard_page.h"
#include "emulated_window.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;

class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
  int Total() const {
    int total = 0;
    for (const auto& [widget, count] : paints) total += count;
    return total;
  }
  std::map<QObject*, int> paints;
};

class IdleWindow : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    qApp->installEventFilter(&counter);
  }
  void TearDown() override {
    qApp->removeEventFilter(&counter);
    EmulatedWindowTest::TearDown();
  }

  // Runs until every event posted so far has run: repaint requests are
  // posted at low priority, so a low-priority event posted now runs after them.
  bool Fence() {
    class Marker : public QObject {
     public:
      explicit Marker(bool* passed) : passed_(passed) {}
      bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        *passed_ = true;
        return true;
      }
      bool* passed_;
    };
    bool passed = false;
    Marker marker(&passed);
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
    return WaitFor([&] { return passed; });
  }

  // Plugs the mouse and the keyboard, shows the window on the keyboard's
  // page and runs until both devices have connected and the page has painted.
  CMorvanixUSBDevice* ShowKeyboardPage() {
    if (!emulator.Plug(emu::Product::kMouse) || !emulator.Plug(emu::Product::kKeyboard)) return nullptr;
    if (!WaitFor([&] { return strip->EntryAt(0)->IsShown() && strip->EntryAt(1)->IsShown(); }))
      return nullptr;
    CMorvanixUSBDevice* mouse = strip->Mice()[0];
    CMorvanixUSBDevice* keyboard = strip->Keyboards()[0];
    window->show();
    auto* option =
        dynamic_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(strip->EntryAt(1), "device_select"));
    if (!option) return nullptr;
    option->Activate();
    QWidget* panel = keyboard->GetSelectPanel()->GetWidget();
    // The connect timers have run once both streams are up.
    if (!WaitFor([&] {
          return panel->isVisible() && counter.paints[panel] > 0 && keyboard->Core().Sender().IsRunning() &&
                 mouse->Core().Sender().IsRunning();
        }))
      return nullptr;
    if (!StreamKeyboard(keyboard) || !keyboard->Core().Sender().WaitIdle(10s) || !Fence()) return nullptr;
    // The preview's last frame may still wait for the picture's next
    // refresh (at most one interval later): run until every light button
    // shows its LED's value, so no earlier change is repainted during a test.
    if (!WaitFor([&] { return PictureCaughtUp(keyboard); }) || !Fence()) return nullptr;
    return keyboard;
  }

  // Every light button shows its LED's value (colour and intensity).
  static bool PictureCaughtUp(CMorvanixUSBDevice* device) {
    for (int i = 0; i < device->GetLedCount(); ++i) {
      CDeviceKeyButtonUI* button = device->GetLightButton(i);
      const uint32_t value = device->GetLedValue(i);
      if (button && (button->GetLightColour() != (value & 0xFFFFFFu) ||
                     button->GetLightIntensity() != lighting::LedAlpha(value)))
        return false;
    }
    return true;
  }

  // The keyboard streams the PC's frames only in its PC-driven effects: it
  // is put into effect 30, and its own preview, which would draw over the
  // values these tests set, is stopped.
  static bool StreamKeyboard(CMorvanixUSBDevice* device) {
    auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(device);
    if (!keyboard) return false;
    keyboard->Preview().Stop();
    LightRecord record = keyboard->Core().GetLightRecord();
    record.mode = 30;
    keyboard->Keyboard().SetLightRecord(record);
    return keyboard->WriteSettings(0, 0, 1, 0, 0) == kResultOk && keyboard->Keyboard().StreamsFrames();
  }

  // The light buttons of a device.
  static std::vector<CDeviceKeyButtonUI*> LightButtons(CMorvanixUSBDevice* device) {
    std::vector<CDeviceKeyButtonUI*> buttons;
    for (int i = 0; i < device->GetLedCount(); ++i)
      if (CDeviceKeyButtonUI* button = device->GetLightButton(i)) buttons.push_back(button);
    return buttons;
  }

  // Whether the keyboard holds logical key `index`'s LED as `value` (packed:
  // colour x alpha >> 8), at the place its LED map gives.
  bool KeyboardHolds(int index, uint32_t value) {
    auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
    if (!keyboard || index < 0 || index >= kKeyboardKeys) return false;
    const uint8_t led = keyboard->Keyboard().LedMap()[static_cast<size_t>(index)];
    if (led == kNoLed) return false;
    const std::vector<uint8_t> frame = emulator.Memory(emu::Model::kKeyboard).ledFrame;
    const unsigned alpha = lighting::LedAlpha(value);
    const size_t at = 3 * static_cast<size_t>(led);
    return frame.size() >= at + 3 && frame[at] == (lighting::LedRed(value) * alpha >> 8) &&
           frame[at + 1] == (lighting::LedGreen(value) * alpha >> 8) &&
           frame[at + 2] == (lighting::LedBlue(value) * alpha >> 8);
  }

  PaintCounter counter;
};

TEST_F(IdleWindow, AnIdleVisibleWindowPaintsAlmostNothing) {
  CMorvanixUSBDevice* keyboard = ShowKeyboardPage();
  ASSERT_NE(keyboard, nullptr);
  // One-time work after connecting (profile reads, first values) is not idle.
  Settle(300);
  ASSERT_TRUE(Fence());
  counter.paints.clear();
  Settle(1000);  // the idle second counted
  ASSERT_TRUE(Fence());
  // A paint that scheduled the next one painted thousands of times in a
  // second; a picture repainted on a lighting tick, some sixty.
  EXPECT_LE(counter.Total(), 10);
}

TEST_F(IdleWindow, AChangedLedRepaintsOnlyTheButtonsOverIt) {
  CMorvanixUSBDevice* keyboard = ShowKeyboardPage();
  ASSERT_NE(keyboard, nullptr);
  const std::vector<CDeviceKeyButtonUI*> lights = LightButtons(keyboard);
  ASSERT_GT(lights.size(), 20u);
  // Keys whose LED the emulated keyboard's frame has (F2 and F5 have none).
  for (int index : {6, 40}) {
    CDeviceKeyButtonUI* changed = keyboard->GetLightButton(index);
    ASSERT_NE(changed, nullptr) << index;
    const uint32_t value = lighting::PackLed(10, static_cast<uint8_t>(index), 200, 255);
    counter.paints.clear();
    keyboard->SetLedValue(index, value);
    ASSERT_TRUE(WaitFor([&] {
      return changed->GetLightColour() == (value & 0xFFFFFFu) && counter.paints[changed->GetWidget()] > 0;
    })) << index;
    ASSERT_TRUE(Fence());
    const QRect area = changed->GetWidget()->geometry();
    int painted = 0;
    for (CDeviceKeyButtonUI* button : lights) {
      if (counter.paints[button->GetWidget()] == 0) continue;
      ++painted;
      EXPECT_TRUE(button->GetWidget()->geometry().intersects(area))
          << "LED " << index << " repainted the light button " << button->GetName().toStdString();
    }
    EXPECT_LE(painted, 3) << index;
    // The keyboard got the change too.
    EXPECT_TRUE(WaitFor([&] { return KeyboardHolds(index, value); })) << index;
  }
}

TEST_F(IdleWindow, AHiddenWindowLeavesThePictureAloneWhileTheStreamGoesOn) {
  CMorvanixUSBDevice* keyboard = ShowKeyboardPage();
  ASSERT_NE(keyboard, nullptr);
  CDeviceKeyButtonUI* button = keyboard->GetLightButton(7);
  ASSERT_NE(button, nullptr);
  const uint32_t before = button->GetLightColour();
  window->hide();
  ASSERT_TRUE(Fence());

  const uint32_t value = lighting::PackLed(0, 255, 1, 255);
  keyboard->SetLedValue(7, value);
  ASSERT_TRUE(WaitFor([&] { return KeyboardHolds(7, value); })) << "the stream goes on while hidden";
  ASSERT_TRUE(Fence());  // the change's notice to the window has run
  EXPECT_EQ(button->GetLightColour(), before) << "nobody sees the picture: it is left alone";

  window->show();
  EXPECT_TRUE(WaitFor([&] { return button->GetLightColour() == (value & 0xFFFFFFu); }))
      << "shown again, the picture catches up";
}

TEST_F(IdleWindow, HandingTheLightingAwayStopsEveryStreamHeadsetIncluded) {
  ASSERT_TRUE(emulator.Plug(emu::Product::kKeyboard));
  ASSERT_TRUE(emulator.Plug(emu::Product::kHeadset));
  ASSERT_TRUE(WaitFor([&] {
    return strip->Keyboards().size() == 1 && strip->Headsets().size() == 1 &&
           strip->Keyboards()[0]->Core().Sender().IsRunning();
  }));
  CMorvanixUSBDevice* keyboard = strip->Keyboards()[0];
  CMorvanixUSBDevice* headset = strip->Headsets()[0];
  ASSERT_TRUE(StreamKeyboard(keyboard));
  ASSERT_TRUE(keyboard->Core().Sender().WaitIdle(10s));

  // Another program takes the lighting.
  const MessageId request = NamedMessage(msgname::kGuid3LightControlRequest);
  window->SendMessage(request, 1, 0);
  EXPECT_EQ(keyboard->GetPcLighting(), 0);
  EXPECT_EQ(headset->GetPcLighting(), 0) << "the headset's stream is handed away too";

  const LedFrameSender::Stats before = keyboard->Core().Sender().GetStats();
  const uint32_t value = lighting::PackLed(255, 0, 77, 255);
  keyboard->SetLedValue(3, value);
  // Fence: the sender has taken the change (and withheld it).
  ASSERT_TRUE(keyboard->Core().Sender().WaitIdle(10s));
  const LedFrameSender::Stats after = keyboard->Core().Sender().GetStats();
  EXPECT_EQ(after.sent, before.sent) << "nothing streams while another program has the lighting";
  EXPECT_FALSE(KeyboardHolds(3, value));

  // Handed back: the current frame goes out at once.
  window->SendMessage(request, 1, 1);
  EXPECT_EQ(keyboard->GetPcLighting(), 1);
  EXPECT_EQ(headset->GetPcLighting(), 1);
  EXPECT_TRUE(WaitFor([&] { return KeyboardHolds(3, value); }));
}

}  // namespace
}  // namespace korvath
