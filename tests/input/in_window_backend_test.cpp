// CDeviceHook on the in-window backend, in an offscreen QApplication: key
// and button events sent to the program's top-level window as the platform
// delivers them, with the native scan code an X11 or Wayland platform gives
// (evdev code + 8).
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>
#include <string>
#include <vector>

#include "common/messages.h"
#include "hook_messages.h"
#include "input/device_hook.h"
#include "input/in_window_input_backend.h"

namespace korvath::input {
namespace {

// Counts the key and button events that reach a widget.
class KeyCounter : public QObject {
 public:
  int keys = 0;
  int buttons = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) ++keys;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) ++buttons;
    return false;
  }
};

class InWindowBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edit_.show();
    edit_.activateWindow();
    edit_.setFocus();
    ASSERT_NE(edit_.windowHandle(), nullptr);
    edit_.installEventFilter(&counter_);
    hook_ = std::make_unique<CDeviceHook>(std::make_unique<InWindowInputBackend>());
  }

  CDeviceHook::Target Target() { return RecordInto(sent_); }
  void Key(QEvent::Type type, int qtKey, unsigned evdev, const QString& text = {}, bool autoRepeat = false) {
    QKeyEvent event(type, qtKey, Qt::NoModifier, evdev + 8, 0, 0, text, autoRepeat);
    QCoreApplication::sendEvent(edit_.windowHandle(), &event);
  }
  void Press(int qtKey, unsigned evdev, const QString& text = {}) {
    Key(QEvent::KeyPress, qtKey, evdev, text);
    Key(QEvent::KeyRelease, qtKey, evdev, text);
  }

  QLineEdit edit_;
  KeyCounter counter_;
  std::unique_ptr<CDeviceHook> hook_;
  std::vector<Sent> sent_;
};

TEST_F(InWindowBackendTest, KeysAreReportedAndHeldBackFromTheWidgets) {
  EXPECT_FALSE(hook_->CapturesOutsideTheProgram());
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, true), 1);
  Press(Qt::Key_A, KEY_A, "a");
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].message, "WM_HOOK_KEY_KBMACRO_MSG");
  EXPECT_EQ(sent_[0].wParam, kMsgKeyDown);
  EXPECT_EQ(sent_[0].key.vkCode, 0x41u);
  EXPECT_EQ(sent_[0].key.scanCode, 0x1Eu);
  EXPECT_EQ(sent_[1].wParam, kMsgKeyUp);
  EXPECT_EQ(edit_.text(), "");
  EXPECT_EQ(counter_.keys, 0);

  // Caps Lock is reported and goes on to the widget.
  Press(Qt::Key_CapsLock, KEY_CAPSLOCK);
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[2].key.vkCode, 0x14u);
  EXPECT_EQ(counter_.keys, 2);

  // Removed: the widget gets its keys again and nothing is reported.
  EXPECT_EQ(hook_->RemoveHooks(), 1);
  Press(Qt::Key_B, KEY_B, "b");
  EXPECT_EQ(edit_.text(), "b");
  EXPECT_EQ(sent_.size(), 4u);
  EXPECT_EQ(hook_->RemoveHooks(), 0);
}

TEST_F(InWindowBackendTest, AHeldKeyRepeatsAsPressesWithoutReleases) {
  ASSERT_EQ(hook_->SetHooks(1, Target(), true, false), 1);
  Key(QEvent::KeyPress, Qt::Key_A, KEY_A, "a");
  Key(QEvent::KeyRelease, Qt::Key_A, KEY_A, "a", true);  // as Qt reports a held key
  Key(QEvent::KeyPress, Qt::Key_A, KEY_A, "a", true);
  Key(QEvent::KeyRelease, Qt::Key_A, KEY_A, "a");
  ASSERT_EQ(sent_.size(), 3u);
  const uintptr_t expected[] = {kMsgKeyDown, kMsgKeyDown, kMsgKeyUp};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sent_[i].wParam, expected[i]) << "event " << i;
  EXPECT_EQ(edit_.text(), "");
}

TEST_F(InWindowBackendTest, ButtonsAreReportedAndStillReachTheWidgets) {
  ASSERT_EQ(hook_->SetHooks(8, Target(), true, true), 1);
  struct Case {
    const char* name;
    Qt::MouseButton button;
    QEvent::Type type;
    uintptr_t wParam;
    uint32_t extra;
  };
  const Case cases[] = {
      {"back down", Qt::BackButton, QEvent::MouseButtonPress, 0x020B, 1},
      {"back up", Qt::BackButton, QEvent::MouseButtonRelease, 0x020C, 1},
      {"forward down", Qt::ForwardButton, QEvent::MouseButtonPress, 0x020B, 2},
      {"right down", Qt::RightButton, QEvent::MouseButtonPress, 0x0204, 0},
  };
  for (const Case& c : cases) {
    sent_.clear();
    int buttons = counter_.buttons;
    QPointF local(5, 5);
    QMouseEvent event(c.type, local, local, edit_.mapToGlobal(QPointF(5, 5)), c.button,
                      c.type == QEvent::MouseButtonPress ? c.button : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit_.windowHandle(), &event);
    ASSERT_EQ(sent_.size(), 1u) << c.name;
    EXPECT_EQ(sent_[0].message, "WM_HOOK_KEY_MSMACROPREVIOUS_MSG") << c.name;
    EXPECT_EQ(sent_[0].wParam, c.wParam) << c.name;
    EXPECT_EQ(sent_[0].mouse.mouseData >> 16, c.extra) << c.name;
    EXPECT_EQ(counter_.buttons, buttons + 1) << c.name << ": the widget did not get the button";
  }
  EXPECT_EQ(hook_->RemoveHooks(), 1);
}

TEST(InputBackendChoiceTest, X11OnlyForAnX11SessionOnX) {
  struct Case {
    const char* name;
    const char* platform;
    const char* session;
    const char* waylandDisplay;
    InputBackendKind expected;
  };
  const Case cases[] = {
      {"X11 session", "xcb", "x11", "", InputBackendKind::kX11},
      {"Xvfb, no session type", "xcb", "", "", InputBackendKind::kX11},
      {"XWayland by session type", "xcb", "wayland", "", InputBackendKind::kInWindow},
      {"XWayland by display", "xcb", "", "wayland-0", InputBackendKind::kInWindow},
      {"Wayland platform", "wayland", "wayland", "wayland-0", InputBackendKind::kInWindow},
      {"offscreen", "offscreen", "x11", "", InputBackendKind::kInWindow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseInputBackend(c.platform, c.session, c.waylandDisplay), c.expected) << c.name;
}

TEST(InputBackendChoiceTest, TheOffscreenPlatformGetsTheInWindowBackend) {
  std::unique_ptr<IInputBackend> backend = MakeInputBackend();
  ASSERT_NE(backend, nullptr);
  EXPECT_FALSE(backend->CapturesOutsideTheProgram());
}

}  // namespace
}  // namespace korvath::input
