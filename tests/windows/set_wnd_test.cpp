// The settings window and its update rows with the shipped skin, on scratch
// files: what a row shows in each state and for hostile service texts; the
// window driven by control name over a stand-in main window: its placement,
// the language choice sent as 0x0C11, the rows of a check against an HTTP
// server of the test's own on 127.0.0.1 (ticking, marking, the status line
// and its date in each language), a service that is not configured, a
// window closed while the server still holds the request, and every way of
// closing it. With KORVATH_SKIN_SHOTS=<folder> a picture of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "controls/update_info_item.h"
#include "support/scratch.h"
#include "ui/containers.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "update/test_http_server.h"
#include "update/update_check.h"
#include "windows/set_wnd.h"
#include "windows/set_wnd_answer.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

// The state texts of a language of the test's own, so the expected texts do
// not come from the files under test.
const char* const kStateTexts[9] = {"s0 less", "s1 need", "s1 need", "s3 wait", "s4 loading",
                                    "s5 loaded", "s6 updating", "s7 latest", "s8 failed"};

class UpdateRows : public testing::Test {
 protected:
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    const fs::path language = scratch_.Write(
        "rows.xml", std::string(R"(<Language name="a">)") +
                        R"(<Text id="LessUpdateText">s0 less</Text><Text id="NeedUpdateText">s1 need</Text>)" +
                        R"(<Text id="DownloadWaitText">s3 wait</Text><Text id="DownloadIngText">s4 loading</Text>)" +
                        R"(<Text id="DownloadOkText">s5 loaded</Text><Text id="UpdateIngText">s6 updating</Text>)" +
                        R"(<Text id="UpdateOkText">s7 latest</Text><Text id="UpdateFailText">s8 failed</Text>)" +
                        R"(<Text id="UpdateNotSentText">not reached</Text></Language>)");
    ASSERT_TRUE(resources.LoadLanguage(QString::fromStdString(language.string())));
    list_ = std::make_unique<CListUI>();
    row_ = new CUpdateInfoListItemUI;
    ASSERT_TRUE(list_->Add(row_));
    ASSERT_TRUE(row_->BuildContent(nullptr));
  }
  void TearDown() override {
    list_.reset();
    CResourceManager::GetInstance().LoadLanguage(QString(getenv("KORVATH_DATA_DIR")) + "/skin/language/en.xml");
  }
  QString Text(const char* part) const { return row_->Part(part)->GetText(); }
  bool Shown(const char* part) const { return row_->Part(part)->IsVisible(); }

  test::ScratchDir scratch_;
  std::unique_ptr<CListUI> list_;
  CUpdateInfoListItemUI* row_ = nullptr;
};

// Every state: its text, whether the check box is offered, the progress
// pair, the done mark, and which texts turn grey.
TEST_F(UpdateRows, EachStateShowsItsTextAndParts) {
  const QColor grey = QColor::fromRgba(0xFF666666);
  struct Case {
    int state;
    bool offered, progress, done, greyName, greyTexts;
  } cases[] = {
      {0, false, false, false, true, true},   {1, true, false, false, false, false},
      {2, true, false, false, false, false},  {3, false, false, false, false, false},
      {4, false, true, false, false, false},  {5, false, false, true, false, false},
      {6, false, true, false, false, false},  {7, false, false, false, false, true},
      {8, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    row_->SetProgress(57);
    row_->ShowRow("MS", "V0123", "V0124", c.state);
    const std::string name = "state " + std::to_string(c.state);
    EXPECT_EQ(Text("update_status_text"), kStateTexts[c.state]) << name;
    EXPECT_EQ(row_->CheckBox()->IsEnabled(), c.offered) << name;
    EXPECT_EQ(Shown("update_status_ing"), c.progress) << name;
    EXPECT_EQ(Shown("update_progress_value"), c.progress) << name;
    if (c.progress) {
      EXPECT_EQ(Text("update_progress_value"), "57%") << name;
    }
    EXPECT_EQ(Shown("update_status_ok"), c.done) << name;
    EXPECT_EQ(row_->CheckBox()->GetTextColor() == grey, c.greyName) << name;
    EXPECT_EQ(row_->Part("OldRev")->GetTextColor() == grey, c.greyTexts) << name;
    EXPECT_EQ(row_->Part("update_status_text")->GetTextColor() == grey, c.greyTexts) << name;
    // A tick holds only where the check box is offered.
    row_->SetChecked(true);
    EXPECT_EQ(row_->IsChecked(), c.offered) << name;
    // Leaving for a state without the check box clears the tick.
    row_->SetState(7);
    EXPECT_FALSE(row_->IsChecked()) << name;
  }
  // A text of the row's own replaces the state's, and goes again when cleared.
  row_->ShowRow("MS", "V0123", "", 7);
  row_->SetStatusTextId("UpdateNotSentText");
  EXPECT_EQ(Text("update_status_text"), "not reached");
  row_->SetStatusTextId(QString());
  EXPECT_EQ(Text("update_status_text"), "s7 latest");
}

// What the update service sends is shown as plain text, capped and on one
// line; the offered version is hidden while there is none.
TEST_F(UpdateRows, ServiceTextsShowAsPlainCappedText) {
  const std::string longName(200, 'x');
  struct Case {
    const char* name;
    std::string offered;
    QString shown;
  } cases[] = {
      {"plain", "V0124", "V0124"},
      {"rich text stays text", "<b>V2</b><img src='x.png'>", "<b>V2</b><img src='x.png'>"},
      {"line breaks and tabs dropped", "V1\n2\t3\r", "V123"},
      {"capped", longName, QString(CUpdateInfoListItemUI::kMaxTextChars, 'x')},
      {"no cut inside a character", std::string(47, 'a') + "\xF0\x9F\x98\x80", QString(47, 'a')},
      {"bad UTF-8 does not stop the row", "V\xFF\xFE" "1", QString("V") + QChar(0xFFFD) + QChar(0xFFFD) + "1"},
      {"empty: hidden", "", ""},
  };
  for (const Case& c : cases) {
    row_->ShowRow(c.offered, "V0123", c.offered, 1);
    EXPECT_EQ(Text("updateRev"), c.shown) << c.name;
    EXPECT_EQ(row_->CheckBox()->GetText(), c.shown) << c.name;
    EXPECT_EQ(Shown("updateRev"), !c.shown.isEmpty()) << c.name;
    EXPECT_EQ(row_->Part("updateRev")->GetClass(), "Label") << c.name << ": drawn as plain text";
  }
}

// ---- The window

// The main window as the settings window sees it: it owns the window, and on
// 0x0C11 it applies the language (one of the test's two) and has the open
// windows reload, as the program's main window does.
class StandInMain : public WindowImplBase {
 public:
  explicit StandInMain(std::vector<fs::path> languages) : languages_(std::move(languages)) {
    setWindowFlag(Qt::FramelessWindowHint);
  }
  QString GetSkinFile() override { return QStringLiteral("XML_MSG"); }
  QString GetWindowClassName() const override { return QStringLiteral("MainWnd"); }
  intptr_t HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) override {
    if (message != kMsgLanguage) return WindowImplBase::HandleMessage(message, wParam, lParam, handled);
    handled = true;
    languageMessages.push_back(static_cast<int>(wParam));
    if (wParam < languages_.size() && static_cast<int>(wParam) != current_) {
      current_ = static_cast<int>(wParam);
      CResourceManager::GetInstance().LoadLanguage(QString::fromStdString(languages_[wParam].string()));
      CSecondaryWnd::ReloadAllOpen();
    }
    return 0;
  }
  std::vector<int> languageMessages;

 private:
  std::vector<fs::path> languages_;
  int current_ = 0;
};

// One language of the test's own: every text the window's status line and
// rows show here, with `tag` in front.
std::string LanguageFile(const std::string& tag) {
  std::string xml = R"(<Language name=")" + tag + R"(">)";
  for (const char* id : {"set_title", "LessUpdateText", "NeedUpdateText", "DownloadWaitText", "UpdateOkText",
                         "UpdateFailText", "UpdateRowCheckingText", "UpdateNotSentText", "UpdateNoAnswerText",
                         "UpdateRowNotConfiguredText", "GetUpdateInfoText", "HaveUpdateInfoText",
                         "NoUpdateInfoText", "UpdateIsLastText", "UpdateNotConfiguredText", "lang_a", "lang_b"})
    xml += std::string(R"(<Text id=")") + id + R"(">)" + tag + " " + id + "</Text>";
  return xml + "</Language>";
}

std::string TextIn(const std::string& tag, const char* id) { return tag + " " + id; }

// The reply of the test's service to one request, by the row asked about
// (its app key) and the version the row sends.
using Replies = std::function<test::HttpReply(const std::string& request)>;

test::HttpReply Json(const std::string& body) { return {test::HttpReply::Kind::kAnswer, 200, body, 0}; }

// The mouse (kind 2) and keyboard (kind 1) with firmware 0x0123, and the
// program as 2.0.0.10: three rows, "MS", "KB", "AP".
std::vector<UpdateItem> ThreeItems() {
  return update::BuildUpdateItems({{2, 0x0123}, {1, 0x0123}}, 20010);
}

class SettingsWindow : public testing::Test {
 protected:
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    languages_ = {scratch_.Write("a.xml", LanguageFile("A")), scratch_.Write("b.xml", LanguageFile("B"))};
    ASSERT_TRUE(resources.LoadLanguage(QString::fromStdString(languages_[0].string())));
    main_ = std::make_unique<StandInMain>(languages_);
    ASSERT_TRUE(main_->Create(nullptr, "main", QSize(800, 572)));
    main_->move(20, 10);
    main_->show();
    lastClosed_ = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [this] { ++lastWindowClosed_; });
  }
  void TearDown() override {
    QObject::disconnect(lastClosed_);
    main_.reset();
    CResourceManager::GetInstance().LoadLanguage(QString(getenv("KORVATH_DATA_DIR")) + "/skin/language/en.xml");
  }
  CSetWnd::Setup MakeSetup(std::vector<UpdateItem> items, const std::string& server) {
    CSetWnd::Setup setup;
    setup.mainWindow = main_.get();
    setup.dpi = 96;
    setup.languageTextIds = {"lang_a", "lang_b"};
    setup.languageIndex = 0;
    setup.items = std::move(items);
    setup.check.serverBase = server;
    setup.check.lastCheckFile = scratch_.path() / "updatetime.config";
    return setup;
  }
  // Runs the UI thread until `done` holds; false after 20 s.
  static bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > 20000) return false;
      UiDriver::ProcessEvents(5);
    }
    return true;
  }
  // A posted event has run: whatever was queued before it ran too.
  static void Fence() {
    bool fenced = false;
    QTimer::singleShot(0, [&] { fenced = true; });
    ASSERT_TRUE(WaitFor([&] { return fenced; }));
  }
  // Opens the window with `setup`, answers it as test::AnswerSetWnd does
  // and returns Open's result.
  int Run(const CSetWnd::Setup& setup, const std::function<void(CSetWnd&)>& answer, bool leaveOpen = false,
          std::function<bool(CSetWnd&)> ready = test::SetWndCheckFinished) {
    bool answered = false;
    test::AnswerSetWnd(std::move(ready), answer, leaveOpen, &answered);
    const int result = CSetWnd::Open(setup);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(CSetWnd::IsOpen());
    return result;
  }
  static QString Text(CSetWnd& w, const char* name) { return w.FindControl(name)->GetText(); }

  test::ScratchDir scratch_;
  std::vector<fs::path> languages_;
  std::unique_ptr<StandInMain> main_;
  QMetaObject::Connection lastClosed_;
  int lastWindowClosed_ = 0;
};

// From the settings button the window's right edge is 30 and its top 60
// scaled units inside the main window's top right corner; otherwise it is
// centred on the main window.
TEST_F(SettingsWindow, OpensBelowTheSettingsButtonOrCentred) {
  struct Case {
    const char* name;
    int dpi;
    CSetWnd::Placement placement;
    QSize mainSize;
    QPoint expected;  // main window at (20, 10)
    int slack;        // pixels: a centre falls between two
  } cases[] = {
      // 20 + 800 - 30 - 630, 10 + 60
      {"button at 96", 96, CSetWnd::Placement::kBelowSettingsButton, {800, 572}, {160, 70}, 0},
      // 20 + 1200 - 45 - 945, 10 + 90
      {"button at 144", 144, CSetWnd::Placement::kBelowSettingsButton, {1200, 858}, {230, 100}, 0},
      // centre (420, 296) less half of 630 x 500
      {"centred at 96", 96, CSetWnd::Placement::kCentred, {800, 572}, {105, 46}, 1},
  };
  for (const Case& c : cases) {
    main_->setMinimumSize(0, 0);
    main_->resize(c.mainSize);
    main_->move(20, 10);
    UiDriver::ProcessEvents(5);
    CSetWnd::Setup setup = MakeSetup({}, "");
    setup.dpi = c.dpi;
    setup.placement = c.placement;
    QRect shown;
    Run(setup, [&](CSetWnd& w) { shown = w.frameGeometry(); });
    EXPECT_LE(std::abs(shown.x() - c.expected.x()), c.slack) << c.name << ": x " << shown.x();
    EXPECT_LE(std::abs(shown.y() - c.expected.y()), c.slack) << c.name << ": y " << shown.y();
    EXPECT_EQ(shown.size(), QSize(630, 500) * c.dpi / 96) << c.name;
  }
}

// The languages of the list in the current language, the shown one selected
// without a word to the main window; each choice is sent as 0x0C11 with its
// index (the shown one too), and the window's texts follow.
TEST_F(SettingsWindow, TheLanguageChoiceGoesToTheMainWindowAndTheTextsFollow) {
  QStringList listed;
  int selected = -1;
  std::vector<int> beforeChoice;
  QString titleBefore, titleAfter;
  Run(MakeSetup({}, ""), [&](CSetWnd& w) {
    UiDriver d(&w);
    auto* combo = d.FindAs<CComboUI>("Language_combox_info");
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->GetCount(); ++i) listed << combo->itemText(i);
    selected = combo->GetCurSel();
    beforeChoice = main_->languageMessages;
    titleBefore = Text(w, "set_title");
    ASSERT_TRUE(d.Select("Language_combox_info", 0));  // the shown one
    ASSERT_TRUE(d.Select("Language_combox_info", 1));
    titleAfter = Text(w, "set_title");
    EXPECT_EQ(w.GetLanguageIndex(), 1);
    EXPECT_EQ(combo->itemText(0), "B lang_a") << "the list follows the language";
    ASSERT_TRUE(d.Click("closebtn"));
  });
  EXPECT_EQ(listed, (QStringList{"A lang_a", "A lang_b"}));
  EXPECT_EQ(selected, 0);
  EXPECT_TRUE(beforeChoice.empty());
  EXPECT_EQ(main_->languageMessages, (std::vector<int>{0, 1}));
  EXPECT_EQ(titleBefore, "A set_title");
  EXPECT_EQ(titleAfter, "B set_title");
}

// A check against the test's service: a newer mouse firmware, an up-to-date
// keyboard, and a program row the service fails. The row with an update is
// ticked and "update_fw_and_ap" offered; unticking and ticking the only
// ticked row takes it away and back; the confirmation page marks the row.
TEST_F(SettingsWindow, TheRowsOfACheckAndMarkingThem) {
  test::TestHttpServer server([](const std::string& request) {
    if (request.find("app_key=PELIN_1_PN73Q21C_MS_1&version=123") != std::string::npos)
      return Json(R"({"device_id":5,"name":"MS","version":"0124","version_name":"<b>new</b>","path":"/x"})");
    if (request.find("app_key=PELIN_1_PN73Q22C_KB_1&version=123") != std::string::npos)
      return Json(R"({"device_id":6,"name":"KB","version":"0123","version_name":"same","path":""})");
    return test::HttpReply{test::HttpReply::Kind::kAnswer, 500, "{}", 0};
  });
  ASSERT_TRUE(server.Listening());
  struct RowView {
    QString name, installed, offered, status;
    bool offeredShown, ticked, enabled;
    int state;
  };
  std::vector<RowView> rows;
  QString status;
  bool offeredButton = false, hintShown = false;
  std::vector<std::pair<std::string, bool>> steps;  // what "update_fw_and_ap" did after each step
  int pageAfterChoice = -1, pageAfterOk = -1;
  int markedState = -1;
  QString markedText;
  const int result = Run(MakeSetup(ThreeItems(), server.BaseUrl()), [&](CSetWnd& w) {
    for (CUpdateInfoListItemUI* row : w.Rows())
      rows.push_back({row->CheckBox()->GetText(), row->Part("OldRev")->GetText(),
                      row->Part("updateRev")->GetText(), row->Part("update_status_text")->GetText(),
                      row->Part("updateRev")->IsVisible(), row->IsChecked(), row->CheckBox()->IsEnabled(),
                      row->GetState()});
    status = Text(w, "Update_Status_text");
    CControlUI* button = w.FindControl("update_fw_and_ap");
    offeredButton = button->IsEnabled() && button->IsVisible();
    hintShown = w.FindControl("update_tishi_layout")->IsVisible();
    UiDriver d(&w, w.Rows()[0]);
    ASSERT_TRUE(d.Click("check_name_select"));
    steps.emplace_back("unticked", button->IsEnabled() || button->IsVisible());
    ASSERT_TRUE(d.Click("check_name_select"));
    steps.emplace_back("ticked", !button->IsEnabled() || !button->IsVisible());
    UiDriver whole(&w);
    ASSERT_TRUE(whole.Click("update_fw_and_ap"));
    auto* tabs = dynamic_cast<CTabLayoutUI*>(w.FindControl("get_update_tab_layout"));
    pageAfterChoice = tabs->GetCurSel();
    ASSERT_TRUE(whole.Click("update_OK_btn"));
    pageAfterOk = tabs->GetCurSel();
    markedState = w.Rows()[0]->GetState();
    markedText = w.Rows()[0]->Part("update_status_text")->GetText();
    steps.emplace_back("marked", button->IsEnabled() || button->IsVisible());
    // A marked row does not hold the window: the system's close closes it.
    w.close();
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(rows.size(), 3u);
  // The mouse: V0123 installed, V0124 offered, ticked for the user.
  EXPECT_EQ(rows[0].name, "MS");
  EXPECT_EQ(rows[0].installed, "V0123");
  EXPECT_EQ(rows[0].offered, "V0124");
  EXPECT_TRUE(rows[0].offeredShown);
  EXPECT_EQ(rows[0].status, QString::fromStdString(TextIn("A", "NeedUpdateText")));
  EXPECT_TRUE(rows[0].ticked);
  EXPECT_EQ(rows[0].state, 1);
  // The keyboard is up to date: no offered version, no check box.
  EXPECT_EQ(rows[1].name, "KB");
  EXPECT_EQ(rows[1].offered, "");
  EXPECT_FALSE(rows[1].offeredShown);
  EXPECT_EQ(rows[1].status, QString::fromStdString(TextIn("A", "UpdateOkText")));
  EXPECT_FALSE(rows[1].enabled);
  EXPECT_EQ(rows[1].state, 7);
  // The program's row got an error status: not "up to date".
  EXPECT_EQ(rows[2].name, "AP");
  EXPECT_EQ(rows[2].installed, "V20010");
  EXPECT_EQ(rows[2].status, QString::fromStdString(TextIn("A", "UpdateNoAnswerText")));
  EXPECT_FALSE(rows[2].ticked);
  EXPECT_EQ(status, QString::fromStdString(TextIn("A", "HaveUpdateInfoText")));
  EXPECT_TRUE(offeredButton);
  EXPECT_TRUE(hintShown);
  for (const auto& [step, wrong] : steps) EXPECT_FALSE(wrong) << step;
  EXPECT_EQ(pageAfterChoice, 1);
  EXPECT_EQ(pageAfterOk, 0);
  EXPECT_EQ(markedState, 3);
  EXPECT_EQ(markedText, QString::fromStdString("A DownloadWaitText"));
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(lastWindowClosed_, 0) << "the program goes on";
}

// Every row answered and none newer: the status line says so with the date
// of the check (kept in "updatetime.config"), in each language.
TEST_F(SettingsWindow, UpToDateShowsTheDateOfTheCheckInEachLanguage) {
  test::TestHttpServer server([](const std::string& request) {
    return Json(request.find("KB") != std::string::npos ? R"({"version":"0123"})" : R"({"version":"20010"})");
  });
  ASSERT_TRUE(server.Listening());
  QString before, after, rowBefore, rowAfter;
  Run(MakeSetup(update::BuildUpdateItems({{1, 0x0123}}, 20010), server.BaseUrl()), [&](CSetWnd& w) {
    EXPECT_EQ(w.GetUpdateStatus(), update::kStatusLatest);
    EXPECT_FALSE(w.FindControl("update_status_ring")->IsVisible());
    EXPECT_FALSE(w.FindControl("update_fw_and_ap")->IsVisible());
    before = Text(w, "Update_Status_text");
    rowBefore = w.Rows().at(0)->Part("update_status_text")->GetText();
    ASSERT_TRUE(UiDriver(&w).Select("Language_combox_info", 1));
    after = Text(w, "Update_Status_text");
    rowAfter = w.Rows().at(0)->Part("update_status_text")->GetText();
    ASSERT_TRUE(UiDriver(&w).Click("laterbtn"));
  });
  const std::string today = update::TodayText();
  EXPECT_EQ(before, QString::fromStdString(TextIn("A", "UpdateIsLastText") + today));
  EXPECT_EQ(after, QString::fromStdString(TextIn("B", "UpdateIsLastText") + today));
  EXPECT_EQ(rowBefore, QString::fromStdString(TextIn("A", "UpdateOkText")));
  EXPECT_EQ(rowAfter, QString::fromStdString(TextIn("B", "UpdateOkText"))) << "the rows follow too";
  EXPECT_EQ(update::ReadLastCheckDate(scratch_.path() / "updatetime.config"), today);
}

// No service address: the rows and the status say so and nothing is sent
// (the check has finished: no request can follow).
TEST_F(SettingsWindow, WithoutAServiceNothingIsAsked) {
  test::TestHttpServer server([](const std::string&) { return Json(R"({"version":"0124"})"); });
  ASSERT_TRUE(server.Listening());
  std::vector<QString> texts;
  QString status;
  Run(MakeSetup(ThreeItems(), ""), [&](CSetWnd& w) {
    for (CUpdateInfoListItemUI* row : w.Rows()) texts.push_back(row->Part("update_status_text")->GetText());
    status = Text(w, "Update_Status_text");
  });
  const QString notAsked = QString::fromStdString(TextIn("A", "UpdateRowNotConfiguredText"));
  EXPECT_EQ(texts, (std::vector<QString>{notAsked, notAsked, notAsked}));
  EXPECT_EQ(status, QString::fromStdString(TextIn("A", "UpdateNotConfiguredText")));
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(server.Requests().empty());
}

// Closed while the service still holds the first request: the request is
// given up, and nothing the check had under way reaches the window after
// it closed (a fence after the close; ASan would see a late post).
TEST_F(SettingsWindow, ClosedWhileTheServiceIsSilentGetsNothingAfterwards) {
  test::TestHttpServer server([](const std::string&) {
    test::HttpReply silent;
    silent.kind = test::HttpReply::Kind::kSilent;
    return silent;
  });
  ASSERT_TRUE(server.Listening());
  struct Case {
    const char* name;
    std::function<void(CSetWnd&)> close;
  } cases[] = {
      {"close button", [](CSetWnd& w) { ASSERT_TRUE(UiDriver(&w).Click("closebtn")); }},
      {"later button", [](CSetWnd& w) { ASSERT_TRUE(UiDriver(&w).Click("laterbtn")); }},
      {"system close", [](CSetWnd& w) { w.close(); }},
      {"escape",
       [](CSetWnd& w) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&w, &escape);
       }},
      {"main window closes its windows", [](CSetWnd&) { CSecondaryWnd::CloseAllOpen(); }},
  };
  for (const Case& c : cases) {
    const size_t asked = server.Requests().size();
    const int closedBefore = server.ClosedByClient();
    // Closed as soon as the service holds the first request.
    const int result = Run(
        MakeSetup(ThreeItems(), server.BaseUrl()), [&](CSetWnd& w) { c.close(w); }, true,
        [&](CSetWnd&) { return server.Requests().size() == asked + 1; });
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_TRUE(server.WaitFor([&] { return server.ClosedByClient() == closedBefore + 1; })) << c.name;
    Fence();
    EXPECT_EQ(server.Requests().size(), asked + 1) << c.name << ": the next row was not asked";
    EXPECT_EQ(lastWindowClosed_, 0) << c.name;
  }
}

// Closing is refused only while a row transfers (states 4 and 6); a row
// without information (0) or marked (3) does not hold the window. A window
// still open once the close has been handled (a fence) was held.
TEST_F(SettingsWindow, OnlyATransferHoldsTheWindow) {
  struct Case {
    int state;
    bool held;
  } cases[] = {{0, false}, {3, false}, {4, true}, {5, false}, {6, true}, {7, false}};
  for (const Case& c : cases) {
    bool held = false;
    const int result = Run(
        MakeSetup(update::BuildUpdateItems({}, 20010), ""),
        [&](CSetWnd& w) {
          ASSERT_EQ(w.Rows().size(), 1u);
          w.Rows()[0]->SetState(c.state);
          w.close();
          // Runs only while the window lives: a closed window is deleted first.
          QTimer::singleShot(0, &w, [&held, &w] {
            held = true;
            w.Rows()[0]->SetState(7);
            w.close();
          });
        },
        true);
    EXPECT_EQ(result, 0) << "state " << c.state;
    EXPECT_EQ(held, c.held) << "state " << c.state;
  }
}

// One window at a time.
TEST_F(SettingsWindow, OneAtATime) {
  int second = 0;
  Run(MakeSetup({}, ""), [&](CSetWnd&) { second = CSetWnd::Open(MakeSetup({}, "")); });
  EXPECT_EQ(second, -1);
}

TEST_F(SettingsWindow, Screenshots) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the settings window";
  QDir().mkpath(folder);
  CResourceManager::GetInstance().LoadLanguage(QString(getenv("KORVATH_DATA_DIR")) + "/skin/language/en.xml");
  test::TestHttpServer server([](const std::string& request) {
    if (request.find("MS") != std::string::npos) return Json(R"({"version":"0124"})");
    return Json(R"({"version":"0123"})");
  });
  for (int dpi : {96, 144}) {
    CSetWnd::Setup setup = MakeSetup(ThreeItems(), server.BaseUrl());
    setup.dpi = dpi;
    setup.languageTextIds = {"language_english", "language_chinese_simplified"};
    Run(setup, [&](CSetWnd& w) {
        UiDriver::ProcessEvents(20);
      EXPECT_TRUE(w.grab().save(QString("%1/setwnd_%2.png").arg(folder).arg(dpi)));
    });
  }
}

}  // namespace
}  // namespace korvath
