// The message window with the shipped skin, and the program's one file
// dialog: each button mode with every way of ending the window, texts as
// literals and as language ids (which follow a language change), the
// caption, the owner's DPI, and the two seams tests answer through.
#include "windows/msg_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <mutex>
#include <string>
#include <vector>

#include "common/trace.h"
#include "support/scratch.h"
#include "ui/control.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "windows/file_dialog.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

class MessageWindow : public testing::Test {
 protected:
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    // Two languages of the test's own, so expected texts do not come from
    // the files under test.
    first_ = scratch_.Write("first.xml", R"(<Language name="a"><Text id="question">Delete it?</Text>)"
                                         R"(<Text id="ok">Yes</Text></Language>)");
    second_ = scratch_.Write("second.xml", R"(<Language name="b"><Text id="question">Supprimer ?</Text>)"
                                           R"(<Text id="ok">Oui</Text></Language>)");
    ASSERT_TRUE(resources.LoadLanguage(QString::fromStdString(first_.string())));
    lastClosed_ = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [this] { ++lastWindowClosed_; });
  }
  void TearDown() override {
    QObject::disconnect(lastClosed_);
    SetMessageBoxAnswer({});
    SetFileDialogAnswer({});
    CResourceManager::GetInstance().LoadLanguage(QString(getenv("KORVATH_DATA_DIR")) +
                                                 "/skin/language/en.xml");
  }

  test::ScratchDir scratch_;
  fs::path first_, second_;
  QMetaObject::Connection lastClosed_;
  int lastWindowClosed_ = 0;
};

// What the window showed while it ran, read by the answer.
struct Shown {
  bool answered = false;
  bool confirmVisible = false;
  bool cancelVisible = false;
  QString title, text, closeName;
  QSize size;
  int dpi = 0;
};

Shown Look(WindowImplBase& window) {
  UiDriver driver(&window);
  Shown shown;
  shown.answered = true;
  if (CControlUI* confirm = driver.Find("confirm_btn")) shown.confirmVisible = confirm->IsVisible();
  if (CControlUI* cancel = driver.Find("cancel_btn")) shown.cancelVisible = cancel->IsVisible();
  if (CControlUI* title = driver.Find("MessageTitle")) shown.title = title->GetText();
  if (CControlUI* close = driver.Find("closebtn")) shown.closeName = close->GetWidget()->accessibleName();
  if (CControlUI* text = driver.Find("MessageText")) shown.text = text->GetText();
  shown.size = window.size();
  shown.dpi = window.GetManager().GetDPI();
  return shown;
}

// Every button mode with every way of ending the window: only the confirm
// button gives 1; the system's close ends this window and never reaches the
// program (no last-window-closed, so no quit).
TEST_F(MessageWindow, EachButtonModeAndEveryWayOfClosing) {
  using Action = std::function<void(WindowImplBase&)>;
  const Action confirm = [](WindowImplBase& w) { ASSERT_TRUE(UiDriver(&w).Click("confirm_btn")); };
  const Action cancel = [](WindowImplBase& w) { ASSERT_TRUE(UiDriver(&w).Click("cancel_btn")); };
  const Action closeButton = [](WindowImplBase& w) { ASSERT_TRUE(UiDriver(&w).Click("closebtn")); };
  const Action escape = [](WindowImplBase& w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
  };
  const Action systemClose = [](WindowImplBase& w) { w.close(); };
  struct Case {
    const char* name;
    int mode;
    Action action;
    int result;
    bool cancelShown;
  } cases[] = {
      {"one button, confirm", 1, confirm, 1, false},
      {"one button, close button", 1, closeButton, 0, false},
      {"one button, escape", 1, escape, 0, false},
      {"one button, system close", 1, systemClose, 0, false},
      {"mode 0 is one button too, confirm", 0, confirm, 1, false},
      {"mode 0, close button", 0, closeButton, 0, false},
      {"two buttons, confirm", 2, confirm, 1, true},
      {"two buttons, cancel", 2, cancel, 0, true},
      {"two buttons, close button", 2, closeButton, 0, true},
      {"two buttons, escape", 2, escape, 0, true},
      {"two buttons, system close", 2, systemClose, 0, true},
  };
  for (const Case& c : cases) {
    Shown shown;
    bool forced = false;
    UiDriver::AnswerModal(
        [&](WindowImplBase& w) {
          shown = Look(w);
          c.action(w);
          // A window the action left running is ended after a generous
          // bound, and the case fails instead of hanging.
          QTimer::singleShot(20000, &w, [&w, &forced] {
            forced = true;
            w.Close(0);
          });
        },
        20000);
    const int result =
        ShowMessageBox(nullptr, QString(), QStringLiteral("A literal text"), 96, false, c.mode);
    EXPECT_TRUE(shown.answered) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_FALSE(forced) << c.name << ": the action ended the window";
    EXPECT_TRUE(shown.confirmVisible) << c.name;
    EXPECT_EQ(shown.cancelVisible, c.cancelShown) << c.name;
    EXPECT_EQ(shown.text, QStringLiteral("A literal text")) << c.name;
    EXPECT_EQ(shown.closeName, CResourceManager::GetInstance().GetText("acc_window_close"))
        << c.name << ": read as closing this window, not as the main window's";
    EXPECT_EQ(CSecondaryWnd::OpenCount(), 0) << c.name << ": the window is gone";
  }
  // Fence: a posted event runs after anything the closes queued.
  bool fenced = false;
  QTimer::singleShot(0, [&] { fenced = true; });
  QElapsedTimer clock;
  clock.start();
  while (!fenced && clock.elapsed() < 20000) UiDriver::ProcessEvents(5);
  ASSERT_TRUE(fenced);
  EXPECT_EQ(lastWindowClosed_, 0) << "no close of a message window reached the program";
}

// A text given as a language id shows the language's text and follows a
// language change while the window is open; a literal text, even one that is
// an id, is shown as given. The caption replaces the layout's title.
TEST_F(MessageWindow, IdTextsFollowTheLanguageLiteralsStay) {
  struct Case {
    const char* name;
    bool isId;
    QString before, after;
  } cases[] = {
      {"id", true, "Delete it?", "Supprimer ?"},
      {"literal", false, "question", "question"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(QString::fromStdString(first_.string())));
    Shown before, after;
    UiDriver::AnswerModal(
        [&](WindowImplBase& w) {
          before = Look(w);
          CResourceManager::GetInstance().LoadLanguage(QString::fromStdString(second_.string()));
          CSecondaryWnd::ReloadAllOpen();
          after = Look(w);
          ASSERT_TRUE(UiDriver(&w).Click("confirm_btn"));
        },
        20000);
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Caption"), QStringLiteral("question"), 96, c.isId, 2),
              1)
        << c.name;
    EXPECT_EQ(before.title, QStringLiteral("Caption")) << c.name;
    EXPECT_EQ(before.text, c.before) << c.name;
    EXPECT_EQ(after.text, c.after) << c.name;
  }
}

// A window to own the message, built from a small layout of its own.
class Owner : public WindowImplBase {
 public:
  explicit Owner(QString layout) : layout_(std::move(layout)) {}
  QString GetSkinFile() override { return layout_; }
  QString GetWindowClassName() const override { return QStringLiteral("Owner"); }

 private:
  QString layout_;
};

// The window is drawn at the DPI it is given (an unusable one becomes 96,
// traced) and centred on its owner.
TEST_F(MessageWindow, TakesTheDpiAndCentresOnTheOwner) {
  const fs::path layout = scratch_.Write("owner.xml", "<Window size=\"1000,640\"><VerticalLayout/></Window>");
  Owner owner(QString::fromStdString(layout.string()));
  ASSERT_TRUE(owner.Create(nullptr, "owner"));
  owner.setGeometry(0, 0, 1000, 640);
  owner.show();
  std::mutex lock;
  std::vector<std::string> traces;
  const TraceSink previous = SetTraceSink([&](std::string_view, std::string_view line) {
    std::lock_guard<std::mutex> hold(lock);
    traces.emplace_back(line);
  });
  struct Case {
    int dpi;
    int taken;
    bool traced;
  } cases[] = {{96, 96, false}, {144, 144, false}, {192, 192, false}, {100, 96, true}, {0, 96, true}};
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> hold(lock);
      traces.clear();
    }
    Shown shown;
    QRect geometry;
    UiDriver::AnswerModal(
        [&](WindowImplBase& w) {
          shown = Look(w);
          geometry = w.frameGeometry();
          w.Close(0);
        },
        20000);
    ShowMessageBox(&owner, QString(), QStringLiteral("question"), c.dpi, true, 1);
    EXPECT_EQ(shown.dpi, c.taken) << c.dpi;
    const QSize expected(CMsgWnd::kWidth * c.taken / 96, CMsgWnd::kHeight * c.taken / 96);
    EXPECT_EQ(shown.size, expected) << c.dpi;
    std::lock_guard<std::mutex> hold(lock);
    const bool traced = std::find(traces.begin(), traces.end(), "MSG_WND DPI SET ERROR") != traces.end();
    EXPECT_EQ(traced, c.traced) << c.dpi;
    if (c.taken == 96) {
      const QPoint offset = geometry.center() - owner.frameGeometry().center();
      EXPECT_LE(std::abs(offset.x()), 1) << c.dpi;
      EXPECT_LE(std::abs(offset.y()), 1) << c.dpi;
    }
  }
  SetTraceSink(previous);
}

// While an answer is set no window opens: the answer gets the request with
// the text resolved and returns the result.
TEST_F(MessageWindow, AnAnswerReplacesTheWindow) {
  std::vector<MessageBoxRequest> asked;
  int openWhileAsked = -1;
  SetMessageBoxAnswer([&](const MessageBoxRequest& request) {
    asked.push_back(request);
    openWhileAsked = CSecondaryWnd::OpenCount();
    return request.buttonMode == 2 ? 0 : 1;
  });
  QWidget owner;
  EXPECT_EQ(ShowMessageBox(&owner, "Title", "question", 96, true, 2), 0);
  EXPECT_EQ(ShowMessageBox(nullptr, QString(), "Plain words", 96, false, 1), 1);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(openWhileAsked, 0);
  EXPECT_EQ(asked[0].owner, &owner);
  EXPECT_EQ(asked[0].caption, QStringLiteral("Title"));
  EXPECT_EQ(asked[0].text, QStringLiteral("Delete it?"));
  EXPECT_EQ(asked[0].textId, QStringLiteral("question"));
  EXPECT_EQ(asked[0].buttonMode, 2);
  EXPECT_EQ(asked[1].owner, nullptr);
  EXPECT_EQ(asked[1].text, QStringLiteral("Plain words"));
  EXPECT_TRUE(asked[1].textId.isEmpty());
  const MessageBoxAnswer previous = SetMessageBoxAnswer({});
  EXPECT_TRUE(static_cast<bool>(previous)) << "the previous answer is handed back";
}

TEST(FileDialog, TheSuffixAddedToASavedName) {
  struct Case {
    const char* pattern;
    const char* suffix;
  } cases[] = {{"*.json;", "json"}, {"*.mac;", "mac"}, {"*.shoot;", "shoot"},
               {"*.a;*.b", "a"},    {"", ""},          {"*;", ""}};
  for (const Case& c : cases) EXPECT_EQ(DefaultSuffixOf(c.pattern), QString(c.suffix)) << c.pattern;
}

// The seam answers instead of the dialog; with none, the real dialog runs:
// a save of a name without extension gets the pattern's, a cancel gives
// nothing.
TEST_F(MessageWindow, TheFileDialogAndItsSeam) {
  std::vector<std::pair<bool, QString>> asked;
  SetFileDialogAnswer([&](bool save, const QString& description) {
    asked.emplace_back(save, description);
    return save ? QStringLiteral("/x/out.json") : QString();
  });
  EXPECT_EQ(ChooseFile(nullptr, true, "Profile Files(*.json)", "*.json;"), QStringLiteral("/x/out.json"));
  EXPECT_EQ(ChooseFile(nullptr, false, "Macro Files(*.mac)", "*.mac;"), QString());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(true, QStringLiteral("Profile Files(*.json)")));
  EXPECT_EQ(asked[1], std::make_pair(false, QStringLiteral("Macro Files(*.mac)")));
  SetFileDialogAnswer({});

  const QString typed = QString::fromStdString((scratch_.path() / "saved").string());
  struct Case {
    const char* name;
    bool accept;
    QString expected;
  } cases[] = {{"typed without extension", true, typed + ".json"}, {"cancelled", false, QString()}};
  for (const Case& c : cases) {
    auto poll = std::make_shared<std::function<void()>>();
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    *poll = [&, poll] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        answered = true;
        if (c.accept) {
          dialog->selectFile(typed);
          static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which adds the suffix
        } else {
          dialog->reject();
        }
        return;
      }
      if (clock.elapsed() < 20000) QTimer::singleShot(5, [poll] { (*poll)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
    EXPECT_EQ(ChooseFile(nullptr, true, "Profile Files(*.json)", "*.json;"), c.expected) << c.name;
    EXPECT_TRUE(answered) << c.name;
    *poll = nullptr;
  }
}

}  // namespace
}  // namespace korvath
