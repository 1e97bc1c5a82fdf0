#include "app/main_wnd.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "ui/menu.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadResource("res.xml"));
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/en.xml"));
    window.SetOnDestroy([this] { ++destroyed; });
    ASSERT_TRUE(window.Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572)));
  }
  void SendTray(intptr_t button) { window.SendMessage(kMsgTray, 0, button); }
  CMainWnd window;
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

  window.SendMessage(NamedMessage(msgname::kGamingDevice), 0, 1);
  EXPECT_FALSE(window.isHidden());
  EXPECT_FALSE(window.FindControl("No_device_Link")->GetWidget()->isHidden()) << "no device is connected";

  window.SetConnectedCounter([] { return 1; });
  window.SendMessage(NamedMessage(msgname::kGamingDevice), 0, 0);
  EXPECT_TRUE(window.FindControl("No_device_Link")->GetWidget()->isHidden());
}

TEST_F(MainWindow, TrayLeftButtonTogglesAndCloseOnlyHides) {
  SendTray(kTrayLeftButtonUp);
  EXPECT_TRUE(window.isVisible());
  SendTray(kTrayLeftButtonUp);
  EXPECT_FALSE(window.isVisible());

  SendTray(kTrayLeftButtonUp);
  ASSERT_TRUE(driver.Click("closebtn"));
  EXPECT_FALSE(window.isVisible());
  SendTray(kTrayLeftButtonUp);
  window.close();  // the system's close request
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(destroyed, 0) << "closing never ends the program";
}

TEST_F(MainWindow, TrayMenuExitRunsTheOrderlyShutdown) {
  SendTray(kTrayRightButtonUp);
  EXPECT_TRUE(window.GetManager().HasTimer(window.GetRoot(), CMainWnd::kTimerTrayMenu));
  // The 10 ms timer may come late on a loaded machine: wait for the menu, within a generous bound.
  for (int waited = 0; !window.GetTrayMenu() && waited < 10000; waited += 10) UiDriver::ProcessEvents(10);
  ASSERT_NE(window.GetTrayMenu(), nullptr);
  EXPECT_EQ(window.GetTrayMenu()->ItemNames(), QStringList{"exit"});
  EXPECT_EQ(window.GetTrayMenu()->actions()[0]->text(), "Exit");
  EXPECT_FALSE(window.GetManager().HasTimer(window.GetRoot(), CMainWnd::kTimerTrayMenu)) << "fires once";
  ASSERT_TRUE(UiDriver::ChooseMenuItem(*window.GetTrayMenu(), "exit"));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(window.GetTray().IsCreated());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindow, WhileSuspendedTrayMessagesAreIgnored) {
  window.SendMessage(kMsgPowerBroadcast, kPowerSuspend, 0);
  EXPECT_FALSE(window.IsAwake());
  SendTray(kTrayLeftButtonUp);
  EXPECT_FALSE(window.isVisible());
  window.SendMessage(kMsgPowerBroadcast, kPowerResume, 0);
  SendTray(kTrayLeftButtonUp);
  EXPECT_TRUE(window.isVisible());
}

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
    auto [point, align] = CMainWnd::TrayMenuPlacement(cursor, c.taskbar);
    EXPECT_EQ(point, c.point) << c.taskbar.x() << "," << c.taskbar.y();
    EXPECT_EQ(align, c.align) << c.taskbar.x() << "," << c.taskbar.y();
  }
}

}  // namespace
}  // namespace korvath
