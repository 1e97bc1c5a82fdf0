// Recording a macro through the X11 input backend, under the X server the
// tests run under (Xvfb): the program's window on the offscreen platform with
// the X11 backend handed in, input from the test's own XTest connection, so a
// key press and a click pass through the server as a real keyboard's and
// mouse's would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "app/control_classes.h"
#include "app/emulated_window.h"
#include "devices/pages/mouse_page.h"
#include "input/x11_input_backend.h"
#include "panels/macro_control.h"
#include "panels/macro_handlers.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/ui_driver.h"

// Last: Xlib's macros (None, Bool, Status) break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace korvath {
namespace {

constexpr unsigned kKeycodeA = 30 + 8;  // evdev + 8; HID usage 0x04

class MacroRecordX11Test : public test::EmulatedWindowTest {
 protected:
  static void SetUpTestSuite() { RegisterControlClasses(); }
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (!display_) GTEST_SKIP() << "no X display";
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    QPointer<QCoreApplication> app = QCoreApplication::instance();
    auto backend = input::X11InputBackend::Create([app](std::function<void()> task) {
      if (app) QMetaObject::invokeMethod(app.data(), std::move(task), Qt::QueuedConnection);
    });
    ASSERT_NE(backend, nullptr) << "the X server has no XInput2";
    window->SetInputBackend(std::move(backend));
    window->SetTrayPresent([] { return true; });
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    ASSERT_TRUE(emulator.Plug(emu::Product::kMouse));
    ASSERT_TRUE(WaitFor([&] { return window->GetStrip()->SelectedDevice() == mouse_; }));
    if (!window->isVisible()) window->SendMessage(kMsgTray, 0, kTrayLeftButtonUp);
    driver_ = std::make_unique<UiDriver>(window.get(), mouse_);
    ASSERT_TRUE(driver_->Click("macro_Op_tab"));
    editor_ = CMacroHandler::EditorOf(mouse_);
    ASSERT_NE(editor_, nullptr);
  }
  void TearDown() override {
    if (display_) {
      EmulatedWindowTest::TearDown();
      XCloseDisplay(display_);
    }
  }

  Display* display_ = nullptr;
  CMorvanixMouseDevice* mouse_ = nullptr;
  std::unique_ptr<UiDriver> driver_;
  CMacroControlUI* editor_ = nullptr;
};

TEST_F(MacroRecordX11Test, ARealKeyPressAndClickAreRecorded) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  ASSERT_TRUE(driver_->Click("macro_check_time"));  // fixed delays
  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  ASSERT_TRUE(window->DeviceHook().KeyboardInstalled()) << "the keyboard grab was refused";
  EXPECT_TRUE(window->KeysCapturedOutsideTheProgram());

  XTestFakeKeyEvent(display_, kKeycodeA, True, CurrentTime);
  XTestFakeKeyEvent(display_, kKeycodeA, False, CurrentTime);
  XTestFakeButtonEvent(display_, 3, True, CurrentTime);
  XTestFakeButtonEvent(display_, 3, False, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(WaitFor([&] { return editor_->Editor().RowCount() == 4; }, 20000))
      << "rows recorded: " << editor_->Editor().RowCount();
  ASSERT_TRUE(driver_->Click("macro_btn_stopredio"));
  EXPECT_FALSE(window->DeviceHook().KeyboardInstalled());

  // The keyboard is free again: another client can grab it.
  EXPECT_EQ(
      XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime),
      GrabSuccess);
  XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);

  const Json::Value document = JsonFileStore().ReadJsonFile(editor_->Store().MacroFilePath(0));
  const Json::Value& events = json::Member(document, "Events");
  ASSERT_EQ(events.size(), 4u);
  const char* actions[] = {"down", "up", "down", "up"};
  const int64_t types[] = {10, 10, 1, 1};
  const int64_t buttons[] = {0x04, 0x04, 0x02, 0x02};
  for (Json::ArrayIndex i = 0; i < 4; ++i) {
    EXPECT_EQ(json::AsString(json::Member(events[i], "Action")), actions[i]) << "event " << i;
    EXPECT_EQ(json::AsInt(json::Member(events[i], "Type")), types[i]) << "event " << i;
    EXPECT_EQ(json::AsInt(json::Member(events[i], "Button")), buttons[i]) << "event " << i;
    EXPECT_EQ(json::AsString(json::Member(events[i], "Delay")), "50") << "event " << i;
  }
}

}  // namespace
}  // namespace korvath
