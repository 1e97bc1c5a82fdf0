// CDeviceHook's own logic over the fake backend: which message each hook
// mode sends, the lock keys let through, the return values, and that the
// hooks are removed on every path.
#include "input/device_hook.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>
#include <vector>

#include "common/messages.h"
#include "hook_messages.h"
#include "input/fake_input_backend.h"

namespace korvath::input {
namespace {

// Tests CDeviceHook over a FakeInputBackend that the hook owns. The fixture keeps a raw pointer to
// the backend so it can inject events and switch failures on, and it reads the backend's counters
// and passed-on events through the shared log_. Key and Button inject raw events that reach the
// hook, and each message the hook sends for them lands in sent_ through the target from Target().
// The cases cover the messages each mode produces, which keys are passed on, how Alt makes system
// keys, and the return values and removal paths of SetHooks, RemoveHooks and the destructor.
class DeviceHookTest : public ::testing::Test {
 protected:
  DeviceHookTest() {
    auto backend = std::make_unique<FakeInputBackend>(log_);
    backend_ = backend.get();
    hook_ = std::make_unique<CDeviceHook>(std::move(backend));
  }

  // Each call returns a fresh target that always records into sent_, so the tests clear sent_
  // rather than the target.
  CDeviceHook::Target Target() { return RecordInto(sent_); }
  // Raw events are filled in the order kind, down, code, time, x, y. Keys carry a time and buttons
  // carry a position.
  void Key(unsigned evdev, bool down, uint32_t time = 0) {
    backend_->Inject({RawInputEvent::Kind::kKey, down, evdev, time, 0, 0});
  }
  void Button(unsigned xButton, bool down, int32_t x = 0, int32_t y = 0) {
    backend_->Inject({RawInputEvent::Kind::kButton, down, xButton, 0, x, y});
  }

  // log_ is declared before hook_ so it outlives the backend that records into it. Members are
  // destroyed in reverse order, and the destruction test reads log_ after hook_ is reset.
  FakeInputBackend::Log log_;
  // This pointer is non-owning: hook_ owns the backend, so the pointer is valid only while hook_
  // lives.
  FakeInputBackend* backend_ = nullptr;
  std::unique_ptr<CDeviceHook> hook_;
  std::vector<Sent> sent_;
};

struct ModeCase {
  // Each mode that sends something is a single bit. The cases show that 3, which has two bits set,
  // and the bits 64 and 2048 send nothing.
  uint32_t mode;
  const char* keyMessage;    // "" for none
  const char* mouseMessage;  // "" for none
};

TEST_F(DeviceHookTest, EachModeSendsItsMessagesAndEveryModeHoldsKeysBack) {
  const std::vector<ModeCase> cases = {
      {1, "WM_HOOK_KEY_SINGLEKEY_MSG", ""},
      {2, "WM_HOOK_KEY_HITKEY_MSG", ""},
      {4, "WM_HOOK_KEY_KBMACRO_MSG", "WM_HOOK_KEY_MSMACRO_MSG"},
      {8, "WM_HOOK_KEY_KBMACROPREVIOUS_MSG", "WM_HOOK_KEY_MSMACROPREVIOUS_MSG"},
      {16, "WM_HOOK_KEY_KBMACROLATER_MSG", "WM_HOOK_KEY_MSMACROLATER_MSG"},
      {32, "WM_HOOK_KEY_KBMACROSINGLE_MSG", "WM_HOOK_KEY_MSMACROSINGLE_MSG"},
      {256, "WM_HOOK_MOU_SINGLEKEY_MSG", ""},
      {512, "WM_HOOK_MOU_HITKEY_MSG", ""},
      {1024, "WM_HOOK_MOU_KBMACRO_MSG", ""},
      {0, "", ""},
      {3, "", ""},
      {64, "", ""},
      {2048, "", ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    sent_.clear();
    // Each SetHooks replaces the previous mode, so every case starts from its own, with keyboard
    // and companion hooks both on.
    ASSERT_EQ(hook_->SetHooks(c.mode, Target(), true, true), 1);
    Key(KEY_A, true, 1000);
    Key(KEY_A, false, 1010);
    // Button 8 is the back button. It is reported below as wParam 0x020B with 1 in the high 16
    // bits of the mouse data.
    Button(8, true, 10, 20);
    if (*c.keyMessage) {
      ASSERT_GE(sent_.size(), 2u);
      EXPECT_EQ(sent_[0].message, c.keyMessage);
      EXPECT_EQ(sent_[0].wParam, kMsgKeyDown);
      // KEY_A maps to virtual key 0x41 and scan code 0x1E, and the event's time is carried through
      // unchanged.
      EXPECT_EQ(sent_[0].key.vkCode, 0x41u);
      EXPECT_EQ(sent_[0].key.scanCode, 0x1Eu);
      EXPECT_EQ(sent_[0].key.flags, 0u);
      EXPECT_EQ(sent_[0].key.time, 1000u);
      EXPECT_EQ(sent_[1].message, c.keyMessage);
      EXPECT_EQ(sent_[1].wParam, kMsgKeyUp);
      EXPECT_EQ(sent_[1].key.flags, kKeyFlagUp);
      EXPECT_EQ(sent_[1].key.time, 1010u);
    }
    size_t keyMessages = *c.keyMessage ? 2 : 0;
    size_t mouseMessages = *c.mouseMessage ? 1 : 0;
    // The exact total shows nothing else was sent: the button sends nothing in modes without a
    // mouse message, and the last four modes send nothing at all.
    ASSERT_EQ(sent_.size(), keyMessages + mouseMessages);
    if (mouseMessages) {
      EXPECT_EQ(sent_.back().message, c.mouseMessage);
      EXPECT_EQ(sent_.back().wParam, 0x020Bu);
      EXPECT_EQ(sent_.back().mouse.mouseData >> 16, 1u);
      EXPECT_EQ(sent_.back().mouse.x, 10);
      EXPECT_EQ(sent_.back().mouse.y, 20);
    }
    // Whatever the mode, an ordinary key is held back (1) and not passed on.
    KeyboardEventRecord a{0x41, 0x1E, 0, 0, 0};
    // Called directly with an ordinary key, the procedure returns 1 and passes nothing on,
    // whatever the mode.
    EXPECT_EQ(hook_->KeyboardHookProc(0, kMsgKeyDown, a, {RawInputEvent::Kind::kKey, true, KEY_A, 0, 0, 0}),
              1);
    EXPECT_TRUE(log_.passedOn.empty());
  }
}

struct LockCase {
  const char* name;
  unsigned evdev;
  uint32_t vk;
  uint32_t scan;
  uint32_t flags;
};

TEST_F(DeviceHookTest, LockKeysAreReportedAndPassedOnOtherKeysAreNot) {
  const std::vector<LockCase> cases = {
      {"Caps Lock", KEY_CAPSLOCK, 0x14, 0x3A, 0},
      {"Num Lock", KEY_NUMLOCK, 0x90, 0x45, kKeyFlagExtended},
      {"Scroll Lock", KEY_SCROLLLOCK, 0x91, 0x46, 0},
  };
  ASSERT_EQ(hook_->SetHooks(1, Target(), true, true), 1);
  for (const LockCase& c : cases) {
    sent_.clear();
    log_.passedOn.clear();
    Key(c.evdev, true);
    ASSERT_EQ(sent_.size(), 1u) << c.name;
    EXPECT_EQ(sent_[0].message, "WM_HOOK_KEY_SINGLEKEY_MSG") << c.name;
    EXPECT_EQ(sent_[0].key.vkCode, c.vk) << c.name;
    EXPECT_EQ(sent_[0].key.scanCode, c.scan) << c.name;
    EXPECT_EQ(sent_[0].key.flags, c.flags) << c.name;
    // Unlike ordinary keys, each lock key is passed on once with its own evdev code, and the
    // direct call returns the backend's pass-on result instead of 1.
    ASSERT_EQ(log_.passedOn.size(), 1u) << c.name;
    EXPECT_EQ(log_.passedOn[0].code, c.evdev) << c.name;
    KeyboardEventRecord record{c.vk, c.scan, c.flags, 0, 0};
    EXPECT_EQ(
        hook_->KeyboardHookProc(0, kMsgKeyDown, record, {RawInputEvent::Kind::kKey, true, c.evdev, 0, 0, 0}),
        FakeInputBackend::kPassOnResult)
        << c.name;
  }
  // Pause shares the Num Lock's scan code without the flag and is held back.
  log_.passedOn.clear();
  Key(KEY_PAUSE, true);
  // After Pause the passed-on list stays empty, and its message carries virtual key 0x13 without
  // the extended flag.
  EXPECT_TRUE(log_.passedOn.empty());
  EXPECT_EQ(sent_.back().key.vkCode, 0x13u);
  EXPECT_EQ(sent_.back().key.flags, 0u);
}

TEST_F(DeviceHookTest, KeysWithAltHeldAreSystemKeys) {
  // Only keyboard hooks are set, so the six events below give exactly six key messages.
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, false), 1);
  Key(KEY_LEFTALT, true);
  Key(KEY_TAB, true);
  Key(KEY_TAB, false);
  Key(KEY_LEFTALT, false);
  Key(KEY_LEFTCTRL, true);
  Key(KEY_RIGHTALT, true);  // Ctrl+Alt is no system key
  // Alt down, Tab down and Tab up are system messages, while Alt's release is a plain key up. With
  // Ctrl held, Right Alt gives a plain key down that carries the extended flag.
  ASSERT_EQ(sent_.size(), 6u);
  const uintptr_t expected[] = {kMsgSysKeyDown, kMsgSysKeyDown, kMsgSysKeyUp,
                                kMsgKeyUp,      kMsgKeyDown,    kMsgKeyDown};
  for (size_t i = 0; i < sent_.size(); ++i) EXPECT_EQ(sent_[i].wParam, expected[i]) << "event " << i;
  EXPECT_EQ(sent_[5].key.flags, kKeyFlagExtended) << "RAlt";
}

TEST_F(DeviceHookTest, UnknownKeysAreReportedWithoutAScanCodeAndHeldBack) {
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, false), 1);
  // A key with no mapping still sends a message, with virtual key and scan code 0, and is not
  // passed on.
  Key(KEY_MUTE, true);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].key.vkCode, 0u);
  EXPECT_EQ(sent_[0].key.scanCode, 0u);
  EXPECT_TRUE(log_.passedOn.empty());
}

TEST_F(DeviceHookTest, ReturnValuesAndRemoval) {
  // Nothing installed: 0, and the mouse hooks are still removed.
  EXPECT_EQ(hook_->RemoveHooks(), 0);
  EXPECT_EQ(log_.mouseUninstalls, 1);

  ASSERT_EQ(hook_->SetHooks(4, Target(), true, true), 1);
  EXPECT_TRUE(backend_->keyboardHeld());
  EXPECT_TRUE(backend_->mouseWatched());

  // A second SetHooks replaces the first.
  ASSERT_EQ(hook_->SetHooks(1, Target(), true, true), 1);
  // Replacing the hooks adds one keyboard install and one keyboard uninstall, and the new mode
  // reads back.
  EXPECT_EQ(log_.keyboardInstalls, 2);
  EXPECT_EQ(log_.keyboardUninstalls, 1);
  EXPECT_EQ(hook_->Mode(), 1u);

  // A keyboard that cannot be held: 0, nothing left installed, the old mode kept.
  backend_->FailKeyboard(true);
  // When the keyboard cannot be held, SetHooks returns 0 and leaves both hooks off, while Mode()
  // still reports the earlier 1.
  EXPECT_EQ(hook_->SetHooks(8, Target(), true, true), 0);
  EXPECT_FALSE(backend_->keyboardHeld());
  EXPECT_FALSE(backend_->mouseWatched());
  EXPECT_FALSE(hook_->KeyboardInstalled());
  EXPECT_EQ(hook_->Mode(), 1u);
  EXPECT_EQ(hook_->RemoveHooks(), 0);

  // Companion hooks alone need no keyboard.
  EXPECT_EQ(hook_->SetHooks(4, Target(), false, true), 1);
  EXPECT_TRUE(backend_->mouseWatched());
  EXPECT_EQ(hook_->RemoveHooks(), 0);
  EXPECT_FALSE(backend_->mouseWatched());

  backend_->FailKeyboard(false);
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, true), 1);
  // With the keyboard held, removal returns 1 once, and a second call returns 0.
  EXPECT_EQ(hook_->RemoveHooks(), 1);
  EXPECT_FALSE(backend_->keyboardHeld());
  EXPECT_FALSE(backend_->mouseWatched());
  EXPECT_EQ(hook_->RemoveHooks(), 0);

  // Events after the removal reach nobody.
  sent_.clear();
  Key(KEY_A, true);
  Button(8, true);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(DeviceHookTest, DestructionRemovesTheHooks) {
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, true), 1);
  int uninstalls = log_.keyboardUninstalls;
  // Resetting hook_ runs the destructor, which must uninstall the keyboard hook once more and the
  // mouse hook at least once.
  hook_.reset();
  EXPECT_EQ(log_.keyboardUninstalls, uninstalls + 1);
  EXPECT_GE(log_.mouseUninstalls, 1);
}

struct ButtonCase {
  const char* name;
  unsigned button;
  bool down;
  uintptr_t wParam;
  uint32_t extra;  // high 16 bits of the mouse data
};

TEST_F(DeviceHookTest, ButtonsBecomeMouseMessagesWheelStepsDoNot) {
  // Mode 16 with companion hooks on makes every button report as the later-macro mouse message.
  ASSERT_EQ(hook_->SetHooks(16, Target(), true, true), 1);
  const std::vector<ButtonCase> cases = {
      {"left", 1, true, 0x0201, 0},    {"left", 1, false, 0x0202, 0},    {"right", 3, true, 0x0204, 0},
      {"middle", 2, false, 0x0208, 0}, {"back", 8, true, 0x020B, 1},     {"back", 8, false, 0x020C, 1},
      {"forward", 9, true, 0x020B, 2}, {"forward", 9, false, 0x020C, 2},
  };
  for (const ButtonCase& c : cases) {
    sent_.clear();
    Button(4, true);  // a wheel step: no message; the button after it is the fence
    Button(c.button, c.down, 5, 6);
    ASSERT_EQ(sent_.size(), 1u) << c.name;
    EXPECT_EQ(sent_[0].message, "WM_HOOK_KEY_MSMACROLATER_MSG") << c.name;
    EXPECT_EQ(sent_[0].wParam, c.wParam) << c.name;
    // Only back and forward set the high 16 bits, to 1 and 2; every other button leaves them 0.
    EXPECT_EQ(sent_[0].mouse.mouseData >> 16, c.extra) << c.name;
  }
  // Without companion hooks buttons are not reported.
  ASSERT_EQ(hook_->SetHooks(16, Target(), true, false), 1);
  sent_.clear();
  Button(1, true);
  Key(KEY_B, true);  // fence
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message, "WM_HOOK_KEY_KBMACROLATER_MSG");
}

}  // namespace
}  // namespace korvath::input
