// The settings window from the main window, end to end against the
// emulator and an update service of the test's own on 127.0.0.1
// (KORVATH_UPDATE_SERVER): opened from "setbtn" below the button with the
// emulated mouse's row and the program's, the language chosen there applied
// by the main window, the system's close ending only the window; from the
// tray's "setwnd_menu" and a request (0x0C15) centred and one at a time; a
// window closed while the service still holds the request; and no service
// configured, nothing asked.
#include <gtest/gtest.h>

#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <string>

#include "controls/update_info_item.h"
#include "emulated_window.h"
#include "support/scratch.h"
#include "update/test_http_server.h"
#include "update/update_check.h"
#include "windows/set_wnd.h"
#include "windows/set_wnd_answer.h"

namespace korvath {
namespace {

test::HttpReply Json(const std::string& body) {
  test::HttpReply reply;
  reply.body = body;
  return reply;
}

// "V" and this build's version without its dots ("2.0.0.10" -> "V20010").
QString ProgramRowVersion() {
  QString digits = QStringLiteral(KORVATH_VERSION);
  digits.remove('.');
  return "V" + QString::number(digits.toLongLong());
}

class SettingsWindowApp : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    if (HasFatalFailure()) return;
    window->SetOnDestroy([this] { ++destroyed_; });
  }
  // The main window shown after the first scan and its layout pass done:
  // it no longer moves.
  void WaitSettled() {
    ASSERT_TRUE(WaitFor(
        [&] {
          return window->isVisible() && !window->GetManager().HasTimer(window->GetRoot(), CMainWnd::kTimerLayout);
        },
        20000));
    Fence();
  }
  void PlugMouse() {
    ASSERT_TRUE(emulator.Plug(emu::Product::kMouse));
    ASSERT_TRUE(WaitFor([&] { return !window->ConnectedFirmware().empty(); }, 20000));
    WaitSettled();
  }
  // A posted event has run: whatever was queued before it ran too.
  static void Fence() {
    bool fenced = false;
    QTimer::singleShot(0, [&] { fenced = true; });
    ASSERT_TRUE(WaitFor([&] { return fenced; }, 20000));
  }
  int destroyed_ = 0;
};

// From the settings button, with the emulated mouse (bcdDevice 0x0102): the
// window sits 30 and 60 scaled units inside the main window's top right
// corner; the mouse and the program are asked about (the keyboard is not
// connected: not asked), the mouse's newer firmware offered. The language
// chosen in the window is the main window's; the system's close ends only
// the window.
TEST_F(SettingsWindowApp, FromTheSettingsButtonWithTheEmulatedMouse) {
  test::TestHttpServer server([](const std::string& request) {
    if (request.find("PN73Q21C") != std::string::npos) return Json(R"({"version":"0103","name":"MS"})");
    return Json(R"({"version":"1"})");
  });
  ASSERT_TRUE(server.Listening());
  test::ScopedEnv service("KORVATH_UPDATE_SERVER", server.BaseUrl());
  PlugMouse();
  const int languageBefore = window->GetLanguage().CurrentIndex();
  const int otherLanguage = languageBefore == 0 ? 1 : 0;
  const double scale = window->GetManager().GetDPI() / 96.0;

  QRect shown, mainFrame;
  struct RowView {
    QString name, installed, offered;
    int state;
    bool ticked;
  };
  std::vector<RowView> rows;
  QString titleBefore, titleAfter;
  int languageIndexAfter = -1;
  bool answered = false;
  test::AnswerSetWnd(
      test::SetWndCheckFinished,
      [&](CSetWnd& w) {
        shown = w.frameGeometry();
        mainFrame = window->frameGeometry();
        for (CUpdateInfoListItemUI* row : w.Rows())
          rows.push_back({row->CheckBox()->GetText(), row->Part("OldRev")->GetText(),
                          row->Part("updateRev")->GetText(), row->GetState(), row->IsChecked()});
        titleBefore = w.FindControl("set_title")->GetText();
        ASSERT_TRUE(UiDriver(&w).Select("Language_combox_info", otherLanguage));
        languageIndexAfter = window->GetLanguage().CurrentIndex();
        titleAfter = w.FindControl("set_title")->GetText();
        w.close();  // the system's close
      },
      false, &answered);
  ASSERT_TRUE(UiDriver(window.get()).Click("setbtn"));
  ASSERT_TRUE(answered);
  EXPECT_FALSE(CSetWnd::IsOpen());

  const QSize size(static_cast<int>(std::lround(630 * scale)), static_cast<int>(std::lround(500 * scale)));
  EXPECT_EQ(shown.size(), size);
  EXPECT_EQ(shown.topLeft(), QPoint(mainFrame.x() + mainFrame.width() - static_cast<int>(std::lround(30 * scale)) -
                                        size.width(),
                                    mainFrame.y() + static_cast<int>(std::lround(60 * scale))));
  ASSERT_EQ(rows.size(), 2u) << "the mouse and the program";
  EXPECT_EQ(rows[0].name, "MS");
  EXPECT_EQ(rows[0].installed, "V0102");
  EXPECT_EQ(rows[0].offered, "V0103");
  EXPECT_EQ(rows[0].state, 1);
  EXPECT_TRUE(rows[0].ticked);
  EXPECT_EQ(rows[1].name, "AP");
  EXPECT_EQ(rows[1].installed, ProgramRowVersion());
  EXPECT_EQ(rows[1].state, 7);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].ends_with(std::string("app_key=PELIN_1_PN73Q21C_MS_1&version=102") + '\0'))
      << requests[0];
  EXPECT_NE(requests[1].find("_ALL_R48_TB2_TB1_1&version="), std::string::npos) << requests[1];

  EXPECT_EQ(languageIndexAfter, otherLanguage) << "the main window applied the choice";
  EXPECT_NE(titleAfter, titleBefore);
  EXPECT_EQ(titleAfter, CResourceManager::GetInstance().GetText("set_title"));
  EXPECT_EQ(destroyed_, 0) << "the program goes on";
  EXPECT_TRUE(window->isVisible());
}

// The tray's item and another program's request open the window centred
// on the main window, one at a time.
TEST_F(SettingsWindowApp, FromTheTrayAndARequestCentredOneAtATime) {
  test::ScopedEnv service("KORVATH_UPDATE_SERVER", std::nullopt);
  WaitSettled();
  struct Case {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"tray item",
       [&] { ASSERT_TRUE(UiDriver::ChooseMenuItem(*window->GetTrayMenu(), "setwnd_menu")); }},
      {"request 0x0C15", [&] { window->SendMessage(kMsgOpenSettings); }},
  };
  for (const Case& c : cases) {
    QRect shown, mainFrame;
    int openWhileShown = 0;
    bool answered = false;
    test::AnswerSetWnd(
        test::SetWndCheckFinished,
        [&](CSetWnd& w) {
          shown = w.frameGeometry();
          mainFrame = window->frameGeometry();
          // A second request while it is open: handled before the fence
          // below runs, and opens nothing.
          window->SendMessage(kMsgOpenSettings);
          QTimer::singleShot(0, &w, [&] {
            openWhileShown = CSecondaryWnd::OpenCount();
            w.Close(0);
          });
        },
        true, &answered);
    c.open();
    ASSERT_TRUE(WaitFor([&] { return answered && !CSetWnd::IsOpen(); }, 20000)) << c.name;
    // Centres are rounded down on both sides: within two pixels.
    EXPECT_LE(std::abs(shown.center().x() - mainFrame.center().x()), 2) << c.name;
    EXPECT_LE(std::abs(shown.center().y() - mainFrame.center().y()), 2) << c.name;
    EXPECT_EQ(openWhileShown, 1) << c.name;
    Fence();
    EXPECT_FALSE(CSetWnd::IsOpen()) << c.name << ": the second request left nothing behind";
  }
  EXPECT_EQ(destroyed_, 0);
}

// Closed while the service still holds the mouse's request: the request is
// given up, the program's row is never asked, nothing reaches the closed
// window (ASan would see a late post), the program goes on.
TEST_F(SettingsWindowApp, ClosedWhileTheServiceIsSlow) {
  test::TestHttpServer server([](const std::string&) {
    test::HttpReply silent;
    silent.kind = test::HttpReply::Kind::kSilent;
    return silent;
  });
  ASSERT_TRUE(server.Listening());
  test::ScopedEnv service("KORVATH_UPDATE_SERVER", server.BaseUrl());
  PlugMouse();
  bool answered = false;
  test::AnswerSetWnd([&](CSetWnd&) { return server.Requests().size() == 1; },
                     [](CSetWnd& w) { ASSERT_TRUE(UiDriver(&w).Click("closebtn")); }, true, &answered);
  ASSERT_TRUE(UiDriver(window.get()).Click("setbtn"));
  ASSERT_TRUE(answered);
  EXPECT_FALSE(CSetWnd::IsOpen());
  EXPECT_TRUE(server.WaitFor([&] { return server.ClosedByClient() == 1; }));
  Fence();
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(destroyed_, 0);
}

// No service address (none in the environment, none in the settings file):
// every row and the status say so, and nothing is sent.
TEST_F(SettingsWindowApp, WithoutAServiceNothingIsSent) {
  test::TestHttpServer server([](const std::string&) { return Json(R"({"version":"0103"})"); });
  ASSERT_TRUE(server.Listening());
  test::ScopedEnv service("KORVATH_UPDATE_SERVER", std::nullopt);
  PlugMouse();
  std::vector<QString> texts;
  QString status;
  bool answered = false;
  test::AnswerSetWnd(
      test::SetWndCheckFinished,
      [&](CSetWnd& w) {
        for (CUpdateInfoListItemUI* row : w.Rows()) texts.push_back(row->Part("update_status_text")->GetText());
        status = w.FindControl("Update_Status_text")->GetText();
      },
      false, &answered);
  ASSERT_TRUE(UiDriver(window.get()).Click("setbtn"));
  ASSERT_TRUE(answered);
  const QString notAsked = CResourceManager::GetInstance().GetText("UpdateRowNotConfiguredText");
  EXPECT_EQ(texts, (std::vector<QString>{notAsked, notAsked}));
  EXPECT_EQ(status, CResourceManager::GetInstance().GetText("UpdateNotConfiguredText"));
  EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
}  // namespace korvath
