// The main window's input hooks on the fake backend: 0x041E installs and
// removes the single-key hooks, captured keys reach the key panel's
// receiver, recording messages reach the macro editor's, and the window
// gives the keyboard back whenever it hides or exits.
#include <gtest/gtest.h>

#include "app/main_wnd.h"
#include "input/fake_input_backend.h"
#include "support/scratch.h"
#include "ui/menu.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

using input::FakeInputBackend;
using input::RawInputEvent;

constexpr unsigned kEvdevA = 30;  // set-1 scan 0x1E, virtual key 0x41
// Caps Lock is a lock key. The backend must still pass it on to the system after capturing it.
constexpr unsigned kEvdevCapsLock = 58;

// Builds one raw key event of the kind the backend delivers. The code is an evdev key number, and
// down tells a press from a release.
RawInputEvent Key(unsigned code, bool down) {
  RawInputEvent event;
  event.kind = RawInputEvent::Kind::kKey;
  event.code = code;
  event.down = down;
  return event;
}

// Builds a raw mouse button event. The tests press button 3 and expect exactly one mouse message
// at the recording receiver.
RawInputEvent Button(unsigned xButton, bool down) {
  RawInputEvent event;
  event.kind = RawInputEvent::Kind::kButton;
  event.code = xButton;
  event.down = down;
  return event;
}

// Each test starts with a created window on the fake backend, shown through the tray. The hide
// cases therefore begin from a visible window.
class MainWindowHooks : public testing::Test {
 protected:
  void SetUp() override {
    // The resource manager is a singleton, so every test reloads skin and language into the same
    // instance before the window is created.
    CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadResource("res.xml"));
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/en.xml"));
    // The window owns the backend after the move. The raw pointer still lets the tests inject
    // events and read its state, and it is valid as long as the window lives.
    auto backend = std::make_unique<FakeInputBackend>(log);
    fake = backend.get();
    window.SetInputBackend(std::move(backend));
    // Reporting a tray makes the close button and the tray toggle only hide the window rather than
    // end the program.
    window.SetTrayPresent([] { return true; });
    // Destruction is counted, so the exit test can check that the shutdown ran exactly once.
    window.SetOnDestroy([this] { ++destroyed; });
    ASSERT_TRUE(window.Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572)));
    // Records and messages are appended in arrival order, so the tests can check press before
    // release and key before mouse.
    window.SetKeyCaptureReceiver([this](const input::KeyboardEventRecord& key) { captured.push_back(key); });
    window.SetRecordingReceiver([this](MessageId message, uintptr_t wParam, intptr_t) {
      // Messages are kept by name, so the expectations compare names rather than message ids.
      recorded.emplace_back(std::string(NamedMessageName(message)), wParam);
    });
    // Counts every ended notice. A removal the key panel asks for itself must leave it at 0.
    window.AddHooksEndedObserver([this] { ++ended; });
    // Shown, as while the user works in it.
    window.SendMessage(kMsgTray, 0, kTrayLeftButtonUp);
    // Every hide case below relies on the window being visible here.
    ASSERT_TRUE(window.isVisible());
  }
  // One keystroke is a press then a release, so while capture runs each call yields two records.
  void Press(unsigned code) {
    fake->Inject(Key(code, true));
    fake->Inject(Key(code, false));
  }

  test::ScratchDir config;
  // Initialised from config's path, which is why it is declared after config. It is destroyed
  // first, so the variable is restored before the folder goes.
  test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
  // Declared before window, so the log outlives it. The backend can still count uninstalls while
  // the window is being destroyed.
  FakeInputBackend::Log log;
  FakeInputBackend* fake = nullptr;
  CMainWnd window;
  std::vector<input::KeyboardEventRecord> captured;
  std::vector<std::pair<std::string, uintptr_t>> recorded;
  int ended = 0;
  int destroyed = 0;
};

// wParam 1 installs both the keyboard and mouse hooks in mode 1. wParam 0 removes both.
TEST_F(MainWindowHooks, SwitchMessageInstallsAndRemovesTheSingleKeyHooks) {
  window.SendMessage(kMsgHookSwitch, 1, 0);
  EXPECT_TRUE(fake->keyboardHeld());
  EXPECT_TRUE(fake->mouseWatched());
  EXPECT_EQ(window.DeviceHook().Mode(), 1u);

  Press(kEvdevA);
  ASSERT_EQ(captured.size(), 2u) << "the key's press and release";
  EXPECT_EQ(captured[0].vkCode, 0x41u);
  EXPECT_EQ(captured[0].scanCode, 0x1Eu);
  EXPECT_EQ(captured[0].flags & input::kKeyFlagUp, 0u) << "press first";
  EXPECT_NE(captured[1].flags & input::kKeyFlagUp, 0u) << "release second";
  EXPECT_TRUE(recorded.empty()) << "key capture is not recording";

  window.SendMessage(kMsgHookSwitch, 0, 0);
  EXPECT_FALSE(fake->keyboardHeld());
  EXPECT_FALSE(fake->mouseWatched());
  // Exactly one keyboard uninstall, so the removal does not run twice.
  EXPECT_EQ(log.keyboardUninstalls, 1);
  Press(kEvdevA);
  EXPECT_EQ(captured.size(), 2u) << "nothing after the removal";
  EXPECT_EQ(ended, 0) << "the key panel asked for the removal itself";
}

TEST_F(MainWindowHooks, LockKeysAreCapturedAndStillPassedOn) {
  window.SendMessage(kMsgHookSwitch, 1, 0);
  Press(kEvdevCapsLock);
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(captured[0].vkCode, 0x14u);
  // passedOn holds the events the backend forwarded. Two means both the press and the release went
  // through.
  EXPECT_EQ(log.passedOn.size(), 2u) << "Caps Lock still switches";
}

TEST_F(MainWindowHooks, AKeyboardThatCannotBeWatchedCapturesNothing) {
  // With the keyboard install failing, the mouse is not watched either, so nothing is left half
  // installed.
  fake->FailKeyboard(true);
  window.SendMessage(kMsgHookSwitch, 1, 0);
  EXPECT_FALSE(window.DeviceHook().KeyboardInstalled());
  EXPECT_FALSE(fake->mouseWatched());
  Press(kEvdevA);
  EXPECT_TRUE(captured.empty());
  // InstallHooks returns 1 on success. Here it returns 0 for a recording mode as well.
  EXPECT_EQ(window.InstallHooks(4), 0);
}

TEST_F(MainWindowHooks, RecordingMessagesReachTheMacroEditor) {
  struct Case {
    uint32_t mode;
    const char* keyMessage;
    const char* mouseMessage;
  };
  const Case cases[] = {{4, "WM_HOOK_KEY_KBMACRO_MSG", "WM_HOOK_KEY_MSMACRO_MSG"},
                        {8, "WM_HOOK_KEY_KBMACROPREVIOUS_MSG", "WM_HOOK_KEY_MSMACROPREVIOUS_MSG"},
                        {16, "WM_HOOK_KEY_KBMACROLATER_MSG", "WM_HOOK_KEY_MSMACROLATER_MSG"},
                        {32, "WM_HOOK_KEY_KBMACROSINGLE_MSG", "WM_HOOK_KEY_MSMACROSINGLE_MSG"}};
  for (const Case& c : cases) {
    recorded.clear();
    // Modes are switched without removing the hooks first. Because recorded is cleared each round,
    // only this mode's names may appear.
    ASSERT_EQ(window.InstallHooks(c.mode), 1) << "mode " << c.mode;
    Press(kEvdevA);
    fake->Inject(Button(3, true));
    const std::vector<std::pair<std::string, uintptr_t>> expected = {
        {c.keyMessage, 0x0100}, {c.keyMessage, 0x0101}, {c.mouseMessage, 0x0204}};
    EXPECT_EQ(recorded, expected) << "mode " << c.mode;
    EXPECT_TRUE(captured.empty()) << "mode " << c.mode << ": recording is not key capture";
  }
  // Returning 1 after four switches shows the hooks were still installed at the end.
  EXPECT_EQ(window.DeviceHook().RemoveHooks(), 1);
}

TEST_F(MainWindowHooks, HidingTheWindowRemovesTheHooksAndEndsTheCapture) {
  struct Case {
    const char* how;
    std::function<void(CMainWnd&)> hide;
  };
  const Case cases[] = {
      {"close button", [](CMainWnd& w) { UiDriver(&w).Click("closebtn"); }},
      {"tray toggle", [](CMainWnd& w) { w.SendMessage(kMsgTray, 0, kTrayLeftButtonUp); }},
      {"hidden by the program", [](CMainWnd& w) { w.hide(); }},
  };
  for (const Case& c : cases) {
    if (!window.isVisible()) window.SendMessage(kMsgTray, 0, kTrayLeftButtonUp);
    ASSERT_TRUE(window.isVisible()) << c.how;
    // Compared per case, so notices from earlier cases do not count.
    const int endedBefore = ended;
    window.SendMessage(kMsgHookSwitch, 1, 0);
    ASSERT_TRUE(fake->keyboardHeld()) << c.how;
    c.hide(window);
    EXPECT_FALSE(window.isVisible()) << c.how;
    EXPECT_FALSE(fake->keyboardHeld()) << c.how << ": the keyboard is given back";
    EXPECT_FALSE(fake->mouseWatched()) << c.how;
    EXPECT_EQ(ended, endedBefore + 1) << c.how << ": the capture is told it ended";
  }
}

TEST_F(MainWindowHooks, BringingTheWindowToTheFrontKeepsACaptureGoing) {
  window.SendMessage(kMsgHookSwitch, 1, 0);
  // lParam 1 raises the window. Raising is not a hide, so the capture keeps its hooks.
  window.SendMessage(NamedMessage(msgname::kGamingDevice), 0, 1);
  EXPECT_TRUE(fake->keyboardHeld()) << "the flash to the top is no hide";
  EXPECT_EQ(ended, 0);
  Press(kEvdevA);
  EXPECT_EQ(captured.size(), 2u);
}

TEST_F(MainWindowHooks, TheOrderlyExitRemovesTheHooks) {
  ASSERT_EQ(window.InstallHooks(4), 1);
  ASSERT_TRUE(UiDriver::ChooseMenuItem(*window.GetTrayMenu(), "exit"));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(fake->keyboardHeld());
  EXPECT_FALSE(fake->mouseWatched());
  // At least once, because the test allows the shutdown to send more than one notice.
  EXPECT_GE(ended, 1) << "a recording in progress ends (and is saved)";
}

// Without the fixture. The window lives in an inner scope so that its destructor has run before
// the log is read.
TEST(MainWindowHooksLifetime, DestroyingTheWindowRemovesTheHooks) {
  CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
  ASSERT_TRUE(CResourceManager::GetInstance().LoadResource("res.xml"));
  test::ScratchDir config;
  test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
  FakeInputBackend::Log log;
  {
    CMainWnd window;
    window.SetInputBackend(std::make_unique<FakeInputBackend>(log));
    ASSERT_TRUE(window.Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572)));
    ASSERT_EQ(window.InstallHooks(4), 1);
    EXPECT_EQ(log.keyboardInstalls, 1);
  }
  EXPECT_EQ(log.keyboardUninstalls, 1);
  // Only the keyboard count is exact. The mouse side may be removed more than once during
  // destruction.
  EXPECT_GE(log.mouseUninstalls, 1);
}

}  // namespace
}  // namespace korvath
