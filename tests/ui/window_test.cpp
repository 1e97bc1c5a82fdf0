/*
 * Tests that drive a recording test window through the UI layer: timers, messages sent from worker
 * threads, posted messages, modal dialogs, menus, tray icons and system close. Each test gets a
 * window freshly created from the test skin in SetUp. The fixture pumps the event loop through
 * UiDriver until a condition holds, then checks what the window recorded in its notes and messages
 * lists. The onNotify and onMessage hooks let a test react to a notification, or answer a message,
 * while the loop runs.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "recording_window.h"
#include "ui/menu.h"
#include "ui/tray.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

class Windows : public testing::Test {
 protected:
  // The test skin must be in use before Create builds the window. Notes are cleared afterwards so
  // that only notifications raised by the test itself are counted.
  void SetUp() override {
    test::UseTestSkin();
    ASSERT_TRUE(window.Create(nullptr, "test"));
    window.notes.clear();
  }
  // Runs the event loop until `done` or a generous deadline.
  static bool RunUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) UiDriver::ProcessEvents();
    // done is checked again after the loop so that a condition met at the deadline still counts; a
    // timeout returns false for ASSERT_TRUE to catch.
    return done();
  }
  test::RecordingWindow window;
};

TEST_F(Windows, TimersRepeatUntilKilledAndRestartWhenSetAgain) {
  CControlUI* btn = window.FindControl("btn");
  CPaintManagerUI& manager = window.GetManager();
  ASSERT_TRUE(manager.SetTimer(btn, 1011, 1));
  // Waiting for three ticks of the 1 ms timer shows that it repeats rather than firing once.
  ASSERT_TRUE(RunUntil([&] { return window.Of("timer").size() >= 3; }));
  EXPECT_EQ(window.notes.back().wParam, 1011u);
  EXPECT_TRUE(manager.KillTimer(btn, 1011));
  // A second kill of the same id reports false because the timer is already gone.
  EXPECT_FALSE(manager.KillTimer(btn, 1011));
  EXPECT_FALSE(manager.HasTimer(btn, 1011));
  window.notes.clear();
  // At a 1 ms interval, 20 ms of events would bring many ticks if the timer still ran.
  UiDriver::ProcessEvents(20);
  EXPECT_TRUE(window.Of("timer").isEmpty());
  // A timer killed from its own handler fires once.
  window.onNotify = [&](TNotifyUI& msg) {
    // The handler kills the sender's timer using the id carried in wParam.
    if (msg.sType == "timer") manager.KillTimer(msg.pSender, static_cast<unsigned>(msg.wParam));
  };
  ASSERT_TRUE(manager.SetTimer(btn, 7, 1));
  ASSERT_TRUE(RunUntil([&] { return !window.Of("timer").isEmpty(); }));
  UiDriver::ProcessEvents(20);
  // Exactly one tick after 20 ms shows that a kill inside the handler takes effect before the next
  // tick.
  EXPECT_EQ(window.Of("timer").size(), 1);
  // ... and fires again once re-armed.
  ASSERT_TRUE(manager.SetTimer(btn, 7, 1));
  ASSERT_TRUE(RunUntil([&] { return window.Of("timer").size() == 2; }));
}

TEST_F(Windows, TimersDieWithTheirControl) {
  auto* row = window.FindControl("row1");
  ASSERT_TRUE(window.GetManager().SetTimer(row, 3, 1));
  // Removing the row from its list must remove the row's timer with it.
  dynamic_cast<CListUI*>(window.FindControl("list"))->Remove(row);
  UiDriver::ProcessEvents(20);
  EXPECT_TRUE(window.Of("timer").isEmpty());
}

TEST_F(Windows, WorkerSendIsHandledOnTheUiThreadWithItsResult) {
  std::thread::id handledOn;
  window.onMessage = [&](MessageId id, uintptr_t w, intptr_t l) -> intptr_t {
    handledOn = std::this_thread::get_id();
    // The sum proves the handler saw all three values: 0x0C12 + 4 + 1.
    return static_cast<intptr_t>(id + w + l);
  };
  std::atomic<bool> sent{false};
  intptr_t result = 0;
  std::thread worker([&] {
    // The stop callback never returns true, so the worker waits in the send until the UI thread
    // handles the message.
    sent = window.SendMessageFromWorker(0x0C12, 4, 1, [] { return false; }, &result);
  });
  // The send is handled only while this thread pumps events, so RunUntil is what lets the worker
  // finish.
  ASSERT_TRUE(RunUntil([&] { return sent.load(); }));
  worker.join();
  EXPECT_EQ(result, 0x0C12 + 5);
  EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST_F(Windows, WorkerSendGivesUpWhenTheUiThreadStopsIt) {
  // The UI thread stops the worker and joins it without running events: the
  // worker's send must notice the stop instead of waiting for the UI thread.
  std::atomic<bool> stop{false};
  std::atomic<bool> entered{false};
  bool delivered = true;
  std::thread worker([&] {
    entered = true;
    delivered = window.SendMessageFromWorker(0x0C13, 0, 0, [&] { return stop.load(); });
  });
  while (!entered) std::this_thread::yield();
  // Gives the worker time to be waiting inside the send before the stop flag is set.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop = true;
  // The join runs without pumping events, so it would hang if the send ignored the stop callback.
  worker.join();
  EXPECT_FALSE(delivered);
  // The abandoned message is dropped, not handled late.
  UiDriver::ProcessEvents(10);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(Windows, PostedMessagesArriveInOrderAndAreDroppedForAGoneWindow) {
  window.PostMessage(1, 1, 0);
  // The second post comes from another thread, which is joined before any pumping, so order
  // follows post time across threads.
  std::thread([&] { window.PostMessage(2, 2, 0); }).join();
  ASSERT_TRUE(RunUntil([&] { return window.messages.size() == 2; }));
  EXPECT_EQ(window.messages[0].id, 1u);
  EXPECT_EQ(window.messages[1].id, 2u);

  auto* gone = new test::RecordingWindow;
  ASSERT_TRUE(gone->Create(nullptr, "gone"));
  gone->PostMessage(3);
  // The window is deleted while message 3 is still queued.
  delete gone;
  UiDriver::ProcessEvents(10);  // must not touch the deleted window
}

TEST_F(Windows, ModalWindowReturnsWhatCloseGives) {
  test::RecordingWindow dialog("XML/modal.xml");
  ASSERT_TRUE(dialog.Create(&window, "dialog"));
  dialog.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == "click" && msg.pSender->GetName() == "ok") dialog.Close(7);
  };
  // The callback runs once the modal loop starts. It clicks ok, whose handler closes the dialog
  // with 7, and ShowModal returns that value.
  UiDriver::AnswerModal([](WindowImplBase& modal) { UiDriver(&modal).Click("ok"); });
  EXPECT_EQ(dialog.ShowModal(), 7);
  EXPECT_FALSE(dialog.IsModalRunning());
  EXPECT_TRUE(dialog.isHidden());
}

TEST_F(Windows, MenuItemsArriveAsMenuMessageWithTheirName) {
  ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("lang_a.xml"));
  QString chosen;
  window.onMessage = [&](MessageId id, uintptr_t, intptr_t l) -> intptr_t {
    // For kMsgMenuItem, lParam points to the chosen item's name as a QString.
    if (id == kMsgMenuItem) chosen = *reinterpret_cast<const QString*>(l);
    return 0;
  };
  CMenuWnd menu(&window);
  ASSERT_TRUE(menu.Load("menu.xml"));
  EXPECT_EQ(menu.ItemNames(), (QStringList{"settings", "exit"}));
  // The item text comes from the language file loaded above.
  EXPECT_EQ(menu.actions()[1]->text(), "Exit");
  EXPECT_TRUE(UiDriver::ChooseMenuItem(menu, "exit"));
  EXPECT_EQ(chosen, "exit");
  EXPECT_FALSE(UiDriver::ChooseMenuItem(menu, "reboot"));
  EXPECT_FALSE(menu.Load("no_menu.xml"));
}

TEST_F(Windows, ElementsInsideAnElementMakeASubmenuWhoseItemsAreChosenByName) {
  QStringList chosen;
  window.onMessage = [&](MessageId id, uintptr_t, intptr_t l) -> intptr_t {
    if (id == kMsgMenuItem) chosen << *reinterpret_cast<const QString*>(l);
    return 0;
  };
  CMenuWnd menu(&window);
  ASSERT_TRUE(menu.Load("nested_menu.xml"));
  // Loaded twice: the second load replaces the first, submenus included.
  ASSERT_TRUE(menu.Load("nested_menu.xml"));
  // Names run in document order and descend into submenus.
  EXPECT_EQ(menu.ItemNames(), (QStringList{"first", "inner_a", "inner_b", "last"}))
      << "the holders are submenus, not items";
  ASSERT_EQ(menu.actions().size(), 3);
  QMenu* group = menu.actions()[1]->menu();
  ASSERT_NE(group, nullptr) << "the second element holds others";
  EXPECT_EQ(group->title(), "Group");
  ASSERT_EQ(group->actions().size(), 2);
  EXPECT_EQ(group->actions()[0]->objectName(), "inner_a");
  ASSERT_NE(group->actions()[1]->menu(), nullptr) << "a submenu inside a submenu";
  EXPECT_EQ(group->actions()[1]->menu()->actions().at(0)->objectName(), "inner_b");
  EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1)
      << "no submenu left from the first load";
  EXPECT_EQ(menu.Item("deeper"), nullptr);
  EXPECT_FALSE(UiDriver::ChooseMenuItem(menu, "group")) << "a submenu is no item";
  // Triggering the action, as a click on it does.
  ASSERT_NE(menu.Item("inner_b"), nullptr);
  // Triggering the action directly sends kMsgMenuItem with its name, the same as choosing it.
  menu.Item("inner_b")->trigger();
  menu.Item("last")->trigger();
  EXPECT_EQ(chosen, (QStringList{"inner_b", "last"}));
}

TEST_F(Windows, TrayButtonsReachTheWindowAsTrayMessage) {
  CTrayIcon tray;
  ASSERT_TRUE(tray.CreateTrayIcon(&window, "icon.svg", "tip"));
  tray.UserButtonUp(false);
  tray.UserButtonUp(true);
  // No events are pumped here, so tray messages reach the window at once.
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[0].id, kMsgTray);
  EXPECT_EQ(window.messages[0].lParam, kTrayLeftButtonUp);
  EXPECT_EQ(window.messages[1].lParam, kTrayRightButtonUp);
  tray.DeleteTrayIcon();
  tray.UserButtonUp(false);
  EXPECT_EQ(window.messages.size(), 2u) << "a deleted icon reports nothing";
}

TEST_F(Windows, SystemCloseBecomesTheCloseMessage) {
  window.show();
  window.close();
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back().id, kMsgClose);
  // close() delivers kMsgClose, yet the window stays shown because the window's own handling
  // decides the outcome.
  EXPECT_TRUE(window.isVisible()) << "a window that handles close decides what it means";
}

}  // namespace
}  // namespace korvath
