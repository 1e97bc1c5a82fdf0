// CDeviceHook on the X11 backend, against the X server the tests run under
// (Xvfb). Input comes from the test's own XTest connection, so it passes
// through the server as a real keyboard's would, grabs included. The posted
// events are run on the test thread, which stands in for the UI thread.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/messages.h"
#include "hook_messages.h"
#include "input/device_hook.h"
#include "input/x11_input_backend.h"

// Last: Xlib's macros (None, Bool, Status) break GoogleTest's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace korvath::input {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{20};

constexpr unsigned kKeycodeA = 30 + 8;  // evdev + 8
constexpr unsigned kKeycodeB = 48 + 8;
constexpr unsigned kKeycodeCapsLock = 58 + 8;

// The UI thread's queue: the poster appends, Pump runs what came.
class PostQueue {
 public:
  X11InputBackend::Poster Poster() {
    return [this](std::function<void()> task) {
      std::lock_guard<std::mutex> hold(lock_);
      tasks_.push_back(std::move(task));
      arrived_.notify_all();
    };
  }
  // Runs posted tasks until `done` holds; false when it still does not after
  // the patience.
  bool PumpUntil(const std::function<bool()>& done) {
    auto deadline = Clock::now() + kPatience;
    while (!done()) {
      std::deque<std::function<void()>> batch;
      {
        std::unique_lock<std::mutex> hold(lock_);
        if (!arrived_.wait_until(hold, deadline, [&] { return !tasks_.empty(); })) return done();
        batch.swap(tasks_);
      }
      for (auto& task : batch) task();
    }
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> tasks_;
};

class X11HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (!display_) GTEST_SKIP() << "no X display (DISPLAY is not set or the server is unreachable)";
    auto backend = X11InputBackend::Create(queue_.Poster());
    ASSERT_NE(backend, nullptr) << "the X server has no XInput2";
    hook_ = std::make_unique<CDeviceHook>(std::move(backend));
  }
  void TearDown() override {
    hook_.reset();
    if (victim_) XDestroyWindow(display_, victim_);
    if (display_) XCloseDisplay(display_);
  }

  CDeviceHook::Target Target() { return RecordInto(sent_); }

  void Press(unsigned keycode) {
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    XSync(display_, False);
  }
  void Click(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
  }

  // A window of the test's own that has the input focus (FocusVictim again
  // right before the keys: another program under the same server may move it).
  void FocusVictim() {
    XSetInputFocus(display_, victim_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  void MakeVictim() {
    Window root = DefaultRootWindow(display_);
    victim_ = XCreateSimpleWindow(display_, root, 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display_, victim_, KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask);
    XMapWindow(display_, victim_);
    ASSERT_TRUE(NextVictimEvent([](const XEvent& ev) { return ev.type == MapNotify; }, nullptr));
    XSetInputFocus(display_, victim_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // Reads the victim's events until one satisfies `want`; every key press
  // read on the way is kept in `keys`.
  bool NextVictimEvent(const std::function<bool(const XEvent&)>& want, std::vector<unsigned>* keys) {
    auto deadline = Clock::now() + kPatience;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type == KeyPress && keys) keys->push_back(ev.xkey.keycode);
        if (want(ev)) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }
  bool KeyboardFree() {
    int result = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync,
                               CurrentTime);
    if (result == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return result == GrabSuccess;
  }
  size_t Count(const std::string& message) const {
    size_t n = 0;
    for (const Sent& sent : sent_) n += sent.message == message;
    return n;
  }

  Display* display_ = nullptr;
  Window victim_ = 0;
  PostQueue queue_;
  std::unique_ptr<CDeviceHook> hook_;
  std::vector<Sent> sent_;
};

TEST_F(X11HookTest, RecordingTakesTheKeyAwayFromOtherWindows) {
  ASSERT_NO_FATAL_FAILURE(MakeVictim());
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, true), 1);
  FocusVictim();
  Press(kKeycodeA);
  ASSERT_TRUE(queue_.PumpUntil([&] { return sent_.size() >= 2; })) << "got " << sent_.size() << " messages";
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].message, "WM_HOOK_KEY_KBMACRO_MSG");
  EXPECT_EQ(sent_[0].wParam, kMsgKeyDown);
  EXPECT_EQ(sent_[0].key.vkCode, 0x41u);
  EXPECT_EQ(sent_[0].key.scanCode, 0x1Eu);
  EXPECT_EQ(sent_[0].key.flags, 0u);
  EXPECT_EQ(sent_[1].message, "WM_HOOK_KEY_KBMACRO_MSG");
  EXPECT_EQ(sent_[1].wParam, kMsgKeyUp);
  EXPECT_EQ(sent_[1].key.flags, kKeyFlagUp);
  EXPECT_GE(sent_[1].key.time, sent_[0].key.time);

  EXPECT_EQ(hook_->RemoveHooks(), 1);
  EXPECT_TRUE(KeyboardFree());
  // The fence: B after the removal reaches the victim; an A would have come before it.
  FocusVictim();
  Press(kKeycodeB);
  std::vector<unsigned> keys;
  ASSERT_TRUE(NextVictimEvent(
      [](const XEvent& ev) { return ev.type == KeyPress && ev.xkey.keycode == kKeycodeB; }, &keys));
  EXPECT_EQ(keys, std::vector<unsigned>{kKeycodeB});
  // And the hook, removed, reported nothing of it.
  queue_.PumpUntil([] { return true; });
  EXPECT_EQ(sent_.size(), 2u);
}

TEST_F(X11HookTest, AHeldKeyRepeatsAsPressesWithoutReleases) {
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, false), 1);
  XTestFakeKeyEvent(display_, kKeycodeA, True, CurrentTime);
  XSync(display_, False);
  // The server's auto-repeat starts after its delay; wait for the third press.
  bool repeated = queue_.PumpUntil([&] { return sent_.size() >= 3; });
  XTestFakeKeyEvent(display_, kKeycodeA, False, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(repeated) << "no auto-repeat from the server";
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sent_[i].wParam, kMsgKeyDown) << "event " << i;
  ASSERT_TRUE(queue_.PumpUntil([&] { return !sent_.empty() && sent_.back().wParam == kMsgKeyUp; }));
  EXPECT_EQ(hook_->RemoveHooks(), 1);
}

TEST_F(X11HookTest, CapsLockIsReportedAndStillSwitches) {
  unsigned before = 0, after = 0;
  XkbGetIndicatorState(display_, XkbUseCoreKbd, &before);
  ASSERT_EQ(hook_->SetHooks(2, Target(), true, false), 1);
  Press(kKeycodeCapsLock);
  ASSERT_TRUE(queue_.PumpUntil([&] { return sent_.size() >= 2; }));
  EXPECT_EQ(sent_[0].message, "WM_HOOK_KEY_HITKEY_MSG");
  EXPECT_EQ(sent_[0].key.vkCode, 0x14u);
  EXPECT_EQ(sent_[0].key.scanCode, 0x3Au);
  XkbGetIndicatorState(display_, XkbUseCoreKbd, &after);
  EXPECT_NE(before & 1u, after & 1u) << "Caps Lock indicator did not switch";
  Press(kKeycodeCapsLock);  // back as it was
  ASSERT_TRUE(queue_.PumpUntil([&] { return sent_.size() >= 4; }));
  EXPECT_EQ(hook_->RemoveHooks(), 1);
}

TEST_F(X11HookTest, ModeZeroStillHoldsKeysBack) {
  ASSERT_NO_FATAL_FAILURE(MakeVictim());
  ASSERT_EQ(hook_->SetHooks(0, Target(), true, false), 1);
  FocusVictim();
  Press(kKeycodeA);
  EXPECT_EQ(hook_->RemoveHooks(), 1);
  FocusVictim();
  Press(kKeycodeB);  // the fence
  std::vector<unsigned> keys;
  ASSERT_TRUE(NextVictimEvent(
      [](const XEvent& ev) { return ev.type == KeyPress && ev.xkey.keycode == kKeycodeB; }, &keys));
  EXPECT_EQ(keys, std::vector<unsigned>{kKeycodeB});
}

TEST_F(X11HookTest, AKeyboardGrabbedByAnotherClientMakesSetHooksFail) {
  ASSERT_EQ(
      XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime),
      GrabSuccess);
  XSync(display_, False);
  EXPECT_EQ(hook_->SetHooks(1, Target(), true, true), 0);
  EXPECT_FALSE(hook_->KeyboardInstalled());
  EXPECT_EQ(hook_->RemoveHooks(), 0);
  XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
  EXPECT_EQ(hook_->SetHooks(1, Target(), true, true), 1);
  EXPECT_EQ(hook_->RemoveHooks(), 1);
  EXPECT_TRUE(KeyboardFree());
}

TEST_F(X11HookTest, BackAndForwardButtonsCarryTheirNumbers) {
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, true), 1);
  Click(8);
  Click(9);
  ASSERT_TRUE(queue_.PumpUntil([&] { return Count("WM_HOOK_KEY_MSMACRO_MSG") >= 4; }));
  const uintptr_t wParams[] = {0x020B, 0x020C, 0x020B, 0x020C};
  const uint32_t extras[] = {1, 1, 2, 2};
  ASSERT_EQ(sent_.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent_[i].message, "WM_HOOK_KEY_MSMACRO_MSG") << "event " << i;
    EXPECT_EQ(sent_[i].wParam, wParams[i]) << "event " << i;
    EXPECT_EQ(sent_[i].mouse.mouseData >> 16, extras[i]) << "event " << i;
  }
  EXPECT_EQ(hook_->RemoveHooks(), 1);
}

TEST_F(X11HookTest, ButtonsStillReachTheWindowUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(MakeVictim());
  XTestFakeMotionEvent(display_, -1, 50, 50, CurrentTime);  // over the victim
  XSync(display_, False);
  ASSERT_EQ(hook_->SetHooks(4, Target(), true, true), 1);
  Click(8);
  ASSERT_TRUE(NextVictimEvent(
      [](const XEvent& ev) { return ev.type == ButtonPress && ev.xbutton.button == 8; }, nullptr))
      << "the victim did not get the back button";
  ASSERT_TRUE(queue_.PumpUntil([&] { return Count("WM_HOOK_KEY_MSMACRO_MSG") >= 2; }));
  EXPECT_EQ(sent_[0].mouse.x, 50);
  EXPECT_EQ(sent_[0].mouse.y, 50);
  EXPECT_EQ(hook_->RemoveHooks(), 1);
}

void ReleaseOnSignal(int) {
  ReleaseKeyboardGrabFromSignal();
}

TEST_F(X11HookTest, ASignalFreesTheKeyboard) {
  ASSERT_EQ(hook_->SetHooks(1, Target(), true, false), 1);
  ASSERT_FALSE(KeyboardFree());
  auto previous = std::signal(SIGTERM, ReleaseOnSignal);
  std::raise(SIGTERM);
  std::signal(SIGTERM, previous);
  // The worker ungrabs once it wakes; each try is a round trip to the server.
  auto deadline = Clock::now() + kPatience;
  bool free = false;
  while (!(free = KeyboardFree()) && Clock::now() < deadline) {
  }
  EXPECT_TRUE(free);
  hook_->RemoveHooks();
}

TEST_F(X11HookTest, AProgramKilledWhileHoldingTheKeyboardFreesIt) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child: hooks of its own, then it waits to be killed (SIGTERM's
    // default action, as for a program that does not catch it).
    close(ready[0]);
    auto backend = X11InputBackend::Create([](std::function<void()>) {});
    CDeviceHook hook(std::move(backend));
    char ok = hook.SetHooks(
                  4, [](MessageId, uintptr_t, intptr_t) -> intptr_t { return 0; }, true, true) == 1;
    [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  EXPECT_EQ(ok, 1) << "the child could not set its hooks";
  EXPECT_FALSE(KeyboardFree()) << "the child does not hold the keyboard";
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // The server drops the grab once it sees the connection closed; each try
  // is a round trip to it.
  auto deadline = Clock::now() + kPatience;
  bool free = false;
  while (!(free = KeyboardFree()) && Clock::now() < deadline) {
  }
  EXPECT_TRUE(free);
}

}  // namespace
}  // namespace korvath::input
