/*
 * Checks the main window without the emulator: its title, size and named controls, and when tray
 * clicks, the close button, the system's close request, suspend and the --hidden start show or
 * hide it. It also checks the tray menu with its autostart entry and orderly exit. The fixture
 * loads skin and English into the resource manager singleton and then creates a hidden window. The
 * destroy callback counts shutdowns, because whether closing ends the program depends on a tray
 * being reported. Two pure rules, the DPI chosen from the monitor size and where the tray menu
 * goes next to the taskbar, are checked as tables.
 */
#include "app/main_wnd.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "ui/menu.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

// No tray is reported unless a test calls SetTrayPresent, so by default the offscreen platform's
// lack of a tray decides what closing does.
class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadResource("res.xml"));
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/en.xml"));
    // Counted instead of ending the process, so tests can check whether closing ran the shutdown.
    window.SetOnDestroy([this] { ++destroyed; });
    ASSERT_TRUE(window.Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572)));
  }
  // wParam is always 0. The mouse event travels in lParam.
  void SendTray(intptr_t button) { window.SendMessage(kMsgTray, 0, button); }
  // The stored language and the autostart entry go to a folder of the test.
  test::ScratchDir config;
  // Initialised from config's path, so it must follow config. It is destroyed first, restoring the
  // variable before the folder is removed.
  test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
  CMainWnd window;
  // Declared after window, so it is built with a live window pointer.
  UiDriver driver{&window};
  int destroyed = 0;
};

TEST_F(MainWindow, StartsHiddenWithItsChromeAndComesToTheFrontOnGamingDevice) {
  EXPECT_EQ(window.windowTitle(), "Tarnwell Korvath Q7 Interface");
  EXPECT_EQ(window.size(), QSize(800, 572));
  EXPECT_TRUE(window.isHidden()) << "hidden until the first scan or the tray shows it";
  for (const char* name : {"closebtn", "minbtn", "setbtn", "skinbtn", "device_select_layout", "device_switch",
                           "device_power_switch", "No_device_Link", "control_light_status"})
    EXPECT_NE(window.FindControl(name), nullptr) << name;
  EXPECT_EQ(window.FindControl("title")->GetText(), "Tarnwell Korvath Q7 Interface");

  // lParam 1 brings the window up. With no device connected, the no-device link stays visible.
  window.SendMessage(NamedMessage(msgname::kGamingDevice), 0, 1);
  EXPECT_FALSE(window.isHidden());
  EXPECT_FALSE(window.FindControl("No_device_Link")->GetWidget()->isHidden()) << "no device is connected";

  // The counter is read when the message arrives, so setting it before the second message hides
  // the link.
  window.SetConnectedCounter([] { return 1; });
  window.SendMessage(NamedMessage(msgname::kGamingDevice), 0, 0);
  EXPECT_TRUE(window.FindControl("No_device_Link")->GetWidget()->isHidden());
}

// With a tray, a left click toggles visibility. Both the close button and the system close only
// hide, so destroyed stays 0.
TEST_F(MainWindow, TrayLeftButtonTogglesAndCloseOnlyHides) {
  window.SetTrayPresent([] { return true; });
  SendTray(kTrayLeftButtonUp);
  EXPECT_TRUE(window.isVisible());
  SendTray(kTrayLeftButtonUp);
  EXPECT_FALSE(window.isVisible());

  // Shown again so that the close button has a visible window to hide.
  SendTray(kTrayLeftButtonUp);
  ASSERT_TRUE(driver.Click("closebtn"));
  EXPECT_FALSE(window.isVisible());
  SendTray(kTrayLeftButtonUp);
  window.close();  // the system's close request
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(destroyed, 0) << "closing never ends the program";
}

// No tray is reported here. Closing a visible window runs the shutdown once and removes the tray
// icon.
TEST_F(MainWindow, WithoutATrayClosingEndsTheProgramInOrder) {
  // The offscreen platform has no tray, as a desktop without one.
  SendTray(kTrayLeftButtonUp);
  ASSERT_TRUE(window.isVisible());
  ASSERT_TRUE(driver.Click("closebtn"));
  EXPECT_EQ(destroyed, 1) << "a hidden window could never come back";
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.GetTray().IsCreated());
}

TEST_F(MainWindow, TheSystemsCloseRequestWithoutATrayEndsTheProgramToo) {
  SendTray(kTrayLeftButtonUp);
  window.close();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(MainWindow, TrayMenuIsTheTraysOwnAndItsExitRunsTheOrderlyShutdown) {
  ASSERT_NE(window.GetTrayMenu(), nullptr);
  EXPECT_EQ(window.GetTray().ContextMenu(), window.GetTrayMenu()) << "the platform shows the tray's menu";
  EXPECT_EQ(window.GetTrayMenu()->ItemNames(), (QStringList{"autostart", "setwnd_menu", "about_menu", "exit"}));
  EXPECT_EQ(window.GetTrayMenu()->Item("exit")->text(), "Exit");
  EXPECT_TRUE(window.GetTrayMenu()->Item("autostart")->isCheckable());
  EXPECT_EQ(window.GetTray().ToolTip(), "Tarnwell Korvath Q7 Interface");
  // A right click leaves the menu to the tray: no second menu of ours.
  SendTray(kTrayRightButtonUp);
  // No kTimerTrayMenu timer is started on a right click, so the window opens no menu of its own.
  EXPECT_FALSE(window.GetManager().HasTimer(window.GetRoot(), CMainWnd::kTimerTrayMenu));
  ASSERT_TRUE(UiDriver::ChooseMenuItem(*window.GetTrayMenu(), "exit"));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(window.GetTray().IsCreated());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindow, TrayMenuTurnsTheAutostartEntryOnAndOff) {
  const std::filesystem::path entry = config.path() / "autostart" / "com.tarnwell.KorvathQ7.desktop";
  // The path contains a space, so the Exec line must quote it before adding --hidden.
  window.SetAutostartProgram("/opt/my programs/korvath");
  QAction* item = window.GetTrayMenu()->Item("autostart");
  ASSERT_NE(item, nullptr);
  // The check mark is refreshed from the file on aboutToShow, so emitting it by hand reads the
  // current state.
  emit window.GetTrayMenu()->aboutToShow();
  EXPECT_FALSE(item->isChecked());

  ASSERT_TRUE(UiDriver::ChooseMenuItem(*window.GetTrayMenu(), "autostart"));
  ASSERT_TRUE(std::filesystem::exists(entry));
  EXPECT_TRUE(item->isChecked());
  const std::string text = test::ReadFile(entry);
  EXPECT_NE(text.find("\nExec=\"/opt/my programs/korvath\" --hidden\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos) << text;
  EXPECT_EQ(destroyed, 0);

  // Choosing the item again deletes the entry and clears the check.
  ASSERT_TRUE(UiDriver::ChooseMenuItem(*window.GetTrayMenu(), "autostart"));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(item->isChecked());

  // An entry the desktop's settings turned off reads as off.
  config.Write("autostart/com.tarnwell.KorvathQ7.desktop", "[Desktop Entry]\nHidden=true\n");
  emit window.GetTrayMenu()->aboutToShow();
  EXPECT_FALSE(item->isChecked());
}

TEST_F(MainWindow, StartedHiddenFoundDevicesWaitInTheTray) {
  // The end of the first scan here carries lParam 0. Only the tray opens the window.
  window.SetStartHidden(true);
  window.SendMessage(kMsgDeviceArrival, 0, 0);
  EXPECT_TRUE(window.isHidden()) << "--hidden: an arrival does not bring the window up";
  window.SendMessage(NamedMessage(msgname::kGamingDevice), 0, 0);
  EXPECT_TRUE(window.isHidden()) << "--hidden: nor does the end of the first scan";
  SendTray(kTrayLeftButtonUp);
  EXPECT_TRUE(window.isVisible());
  // A tray is reported before the close, so the close button hides instead of ending the program.
  window.SetTrayPresent([] { return true; });
  ASSERT_TRUE(driver.Click("closebtn"));
  window.SendMessage(kMsgDeviceArrival, 0, 0);
  EXPECT_TRUE(window.isVisible()) << "once opened, arrivals bring it up as usual";
}

TEST_F(MainWindow, StartedHiddenASecondStartBringsTheWindowUp) {
  window.SetStartHidden(true);
  // lParam 1 shows the window even when started hidden.
  window.SendMessage(NamedMessage(msgname::kGamingDevice), 0, 1);
  EXPECT_FALSE(window.isHidden());
}

// Tray clicks during suspend are dropped, not queued. If the first click had been kept, the click
// after resume would have hidden the window again.
TEST_F(MainWindow, WhileSuspendedTrayMessagesAreIgnored) {
  window.SendMessage(kMsgPowerBroadcast, kPowerSuspend, 0);
  EXPECT_FALSE(window.IsAwake());
  SendTray(kTrayLeftButtonUp);
  EXPECT_FALSE(window.isVisible());
  window.SendMessage(kMsgPowerBroadcast, kPowerResume, 0);
  SendTray(kTrayLeftButtonUp);
  EXPECT_TRUE(window.isVisible());
}

// The window is sized 1000x640 scaled by dpi/96, for example 1500x960 at 144, and stays hidden.
TEST_F(MainWindow, LayoutPassSizesTheWindowAndKeepsItHidden) {
  window.LayoutPass();
  int dpi = window.GetManager().GetDPI();
  EXPECT_EQ(window.width(), 1000 * dpi / 96);
  EXPECT_EQ(window.height(), 640 * dpi / 96);
  EXPECT_TRUE(window.isHidden());
}

TEST(MainWindowRules, DpiFromTheMonitorSize) {
  struct Case {
    QSize monitor;
    int dpi;
  } cases[] = {{{1500, 960}, 96}, {{1501, 960}, 96}, {{1500, 961}, 96}, {{1501, 961}, 144},
               {{1920, 1080}, 144}, {{1366, 768}, 96}, {{2560, 1440}, 144}};
  for (const Case& c : cases)
    EXPECT_EQ(CMainWnd::DpiForMonitor(c.monitor), c.dpi) << c.monitor.width() << "x" << c.monitor.height();
}

// For a top bar 40 high, y becomes 41. A left bar 60 wide gives x 61. A right bar starting at x
// 1860 gives x 1859, and a bottom bar at y 1040 gives y 1020. An empty rect leaves the cursor
// point with left and top alignment.
TEST(MainWindowRules, TrayMenuKeepsClearOfTheTaskbar) {
  using A = CMenuWnd::Align;
  QPoint cursor(700, 500);
  struct Case {
    QRect taskbar;
    QPoint point;
    int align;
  } cases[] = {
      {QRect(0, 0, 1920, 40), {700, 41}, A::kAlignTop | A::kAlignRight},          // top
      {QRect(0, 0, 60, 1080), {61, 500}, A::kAlignLeft | A::kAlignBottom},        // left
      {QRect(0, 1040, 1920, 40), {700, 1020}, A::kAlignRight | A::kAlignBottom},  // bottom
      {QRect(1860, 0, 60, 1080), {1859, 500}, A::kAlignRight | A::kAlignBottom},  // right
      {QRect(), {700, 500}, A::kAlignLeft | A::kAlignTop},                        // unknown
  };
  for (const Case& c : cases) {
    // Returns the point and the alignment flags together.
    auto [point, align] = CMainWnd::TrayMenuPlacement(cursor, c.taskbar);
    EXPECT_EQ(point, c.point) << c.taskbar.x() << "," << c.taskbar.y();
    EXPECT_EQ(align, c.align) << c.taskbar.x() << "," << c.taskbar.y();
  }
}

}  // namespace
}  // namespace korvath
