// The skin frame on the main window, by control name: where it opens, what
// each choice shows on "root" and records in "main.ini", the own picture
// through the file dialog (cancel sends nothing, a confirmed choice sends
// exactly one notice), the choice surviving a restart, an unusable
// main.ini, and a click outside closing the pop-up.
//
// With KORVATH_SKIN_SHOTS=<folder> set, the Screenshots test writes
// pictures of the frame and of the main window with a chosen background.
#include "windows/skin_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_wnd.h"
#include "support/scratch.h"
#include "ui/containers.h"
#include "ui/resource_manager.h"
#include "ui/skin_change.h"
#include "ui/ui_driver.h"
#include "windows/file_dialog.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

// Polls `done` until it holds or `ms` passes, which is 15 s by default. Each round pumps events
// for about 5 ms and then delivers deferred deletions, so a frame closed with deleteLater is
// really gone and `GetSkinFrame()` can turn null. It returns false on timeout and never throws.
bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    UiDriver::ProcessEvents(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Sends a left press and then a left release to the widget's centre. `sendEvent` is synchronous,
// so the click's handler has already run when this returns. The release carries `Qt::NoButton` as
// its button state because no button is held after it.
void ClickWidget(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

// Every notice, after the main window has had it.
struct NoticeLog : ReceiverImpl {
  // Appends each notice in order of arrival, so the tests can count them and compare them by
  // position.
  void Receive(SkinChangedParam param) override { notices.push_back(param); }
  std::vector<SkinChangedParam> notices;
};

// Loads the skin's resources and English texts, then builds a shown main window and registers the
// notice log. The scratch folders and ScopedEnv members are built before SetUp runs, so the window
// reads and writes main.ini only under this test's own XDG folders.
class SkinFrameTest : public testing::Test {
 protected:
  // Resources come first because the window's layout and texts are looked up in them at creation.
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
    window = MakeWindow();
    ASSERT_NE(window, nullptr);
    ObserverImpl::GetInstance().AddReceiver(&log);
  }
  // Clears the dialog and message-box answers so lambdas that capture a finished test's locals are
  // never called again. The window is reset before the members go, while the scratch folders and
  // environment still exist.
  void TearDown() override {
    SetFileDialogAnswer({});
    SetMessageBoxAnswer({});
    window.reset();
  }
  // Returns null if creation fails or the layout timer is still pending after WaitFor's timeout.
  // The caller must check for null.
  static std::unique_ptr<CMainWnd> MakeWindow() {
    auto made = std::make_unique<CMainWnd>();
    if (!made->Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572))) return nullptr;
    // Sends kGamingDevice with wParam 0 and lParam 1.
    made->SendMessage(NamedMessage(msgname::kGamingDevice), 0, 1);  // shown
    // The first layout pass (a timer after initialisation) decides the
    // window's DPI; a test's own DPI is set after it.
    CMainWnd* shown = made.get();
    if (!WaitFor([shown] { return !shown->GetManager().HasTimer(shown->GetRoot(), CMainWnd::kTimerLayout); }))
      return nullptr;
    return made;
  }
  CControlUI* Root() const { return window->FindControl("root"); }
  // Clicks the skin button and returns the frame the window then holds, or null. Notices are
  // cleared only when a frame opened, so later counts cover only choices made in this frame.
  CSkinFrame* OpenFrame() {
    UiDriver(window.get()).Click("skinbtn");
    CSkinFrame* frame = window->GetSkinFrame();
    if (frame) log.notices.clear();
    return frame;
  }
  // The frame's controls of one name, in layout order.
  static std::vector<CControlUI*> All(CSkinFrame* frame, const QString& name) {
    // The predicate always returns false, so FindIf never stops early and every control of that
    // name is collected.
    std::vector<CControlUI*> found;
    CPaintManagerUI::FindIf(frame->GetRoot(), [&](CControlUI* control) {
      if (control->GetName() == name) found.push_back(control);
      return false;
    });
    return found;
  }
  fs::path UserFolder() const { return data.path() / "Tarnwell Korvath Q7"; }
  fs::path MainIni() const { return UserFolder() / "main.ini"; }
  // A missing main.ini reads as "(none)". This lets before-and-after comparisons work when nothing
  // was ever written.
  std::string MainIniText() const { return fs::exists(MainIni()) ? test::ReadFile(MainIni()) : "(none)"; }

  test::ScratchDir data, config;
  test::ScopedEnv dataHome{"XDG_DATA_HOME", data.path().string()};
  test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
  std::unique_ptr<CMainWnd> window;
  NoticeLog log;  // registered after the window: it hears what the window already showed
};

TEST_F(SkinFrameTest, OpensUnderTheSkinButtonAsAPopUp) {
  EXPECT_EQ(Root()->GetBkImage(), "common/background.png") << "the default background";
  // The frame's size scales with the window's DPI. At 144 that is 1.5 times, 480 by 387, and 258 ×
  // 1.5 = 387 exactly.
  for (int dpi : {96, 144}) {
    window->GetManager().SetDPI(dpi);
    UiDriver::ProcessEvents();
    CSkinFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr) << dpi;
    EXPECT_TRUE(frame->isVisible()) << dpi;
    EXPECT_EQ(frame->windowType(), Qt::Popup) << dpi;
    EXPECT_EQ(frame->windowTitle(), "skinframe");
    EXPECT_EQ(frame->GetWindowClassName(), "UISkinFrame");
    ASSERT_EQ(window->GetManager().GetDPI(), dpi) << "the window kept the test's DPI";
    EXPECT_EQ(frame->GetManager().GetDPI(), dpi);
    EXPECT_EQ(frame->size(), QSize(320, 258) * (dpi / 96.0)) << dpi;
    QWidget* button = window->FindControl("skinbtn")->GetWidget();
    const QPoint buttonBottomRight = button->mapToGlobal(QPoint(button->width(), button->height()));
    // Adding the width to the top left gives the top right corner, which must meet the button's
    // bottom right in global coordinates.
    EXPECT_EQ(frame->geometry().topLeft() + QPoint(frame->width(), 0), buttonBottomRight)
        << "its top right corner at the button's bottom right, DPI " << dpi;
    frame->close();
    ASSERT_TRUE(WaitFor([&] { return window->GetSkinFrame() == nullptr; })) << "it goes when closed";
  }
}

TEST_F(SkinFrameTest, AColourClearsThePictureAndAPictureAfterwardsSetsColourZero) {
  CSkinFrame* frame = OpenFrame();
  ASSERT_NE(frame, nullptr);
  UiDriver in(frame);
  auto* tab = dynamic_cast<CTabLayoutUI*>(frame->FindControl("skin_tab"));
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(in.Click("skin_color"));
  EXPECT_EQ(tab->GetCurSel(), 1);
  const std::vector<CControlUI*> colours = All(frame, "skin_color_btn");
  ASSERT_GE(colours.size(), 2u);
  // The button's colour is read before the click so the root's new colour can be compared with it.
  const QColor colour = colours[1]->GetBkColor();
  ClickWidget(colours[1]->GetWidget());
  EXPECT_EQ(Root()->GetBkColor().rgba(), colour.rgba());
  EXPECT_EQ(Root()->GetBkImage(), "");
  // A colour choice writes FLAGS=2 and an empty IMAGE. COLOR is the ARGB value as 8 upper-case hex
  // digits, padded with zeros on the left, so 0xFF336699 is written as "FF336699".
  EXPECT_EQ(MainIniText(),
            "[SKINIMAGE]\nFLAGS=2\nIMAGE=\nCOLOR=" +
                QString::number(colour.rgba(), 16).toUpper().rightJustified(8, '0').toStdString() + "\n");

  ASSERT_TRUE(in.Click("skin_image"));
  EXPECT_EQ(tab->GetCurSel(), 0);
  const std::vector<CControlUI*> pictures = All(frame, "skin_image_btn");
  ASSERT_GE(pictures.size(), 3u);
  // The picture button's user data is the skin-relative path the root is expected to take.
  const QString picture = pictures[2]->GetUserData();
  ClickWidget(pictures[2]->GetWidget());
  EXPECT_EQ(Root()->GetBkColor().rgba(), 0u) << "colour 0 under a picture";
  EXPECT_EQ(Root()->GetBkImage(), picture);
  EXPECT_EQ(MainIniText(), "[SKINIMAGE]\nFLAGS=1\nIMAGE=" + picture.toStdString() + "\n");
  EXPECT_FALSE(CResourceManager::GetInstance().GetImage(picture).isNull()) << "the skin has the picture";

  ASSERT_TRUE(in.Click("skin_reset"));
  // Reset writes FLAGS=0, stores the default picture's path and leaves out the COLOR key.
  EXPECT_EQ(MainIniText(), "[SKINIMAGE]\nFLAGS=0\nIMAGE=common/background.png\n");
  EXPECT_EQ(Root()->GetBkImage(), "common/background.png");
  EXPECT_EQ(Root()->GetBkColor().rgba(), 0u);
  ASSERT_EQ(log.notices.size(), 3u) << "one notice per choice";
  // A notice's fields are the colour flag, the ARGB value and the picture path. The colour notice
  // has flag 1 and no picture, and both picture notices carry colour 0.
  EXPECT_EQ(log.notices[0], (SkinChangedParam{1, colour.rgba(), ""}));
  EXPECT_EQ(log.notices[1], (SkinChangedParam{0, 0, picture.toStdString()}));
  EXPECT_EQ(log.notices[2], (SkinChangedParam{0, 0, "common/background.png"}));
  EXPECT_TRUE(frame->isVisible()) << "the frame stays for another try";
}

TEST_F(SkinFrameTest, OwnPictureCancelSendsNothingAndAConfirmedChoiceSendsOnce) {
  test::ScratchDir pictures;
  QImage picture(64, 40, QImage::Format_RGB32);
  picture.fill(QColor(0x12, 0x34, 0x56));
  const QString chosen = QString::fromStdString((pictures.path() / "holiday.png").string());
  ASSERT_TRUE(picture.save(chosen));
  const QString text = QString::fromStdString(pictures.Write("notes.png", "not a picture").string());
  std::vector<QString> messages;
  // Every message box is answered with 1, and its text id is recorded so each case can check which
  // messages were shown.
  SetMessageBoxAnswer([&](const MessageBoxRequest& request) {
    messages.push_back(request.textId);
    return 1;
  });
  struct Case {
    const char* what;
    QString answer;  // the file dialog's answer; empty: cancelled
    bool shown;      // the picture becomes the background
    std::vector<QString> messages;
  } const cases[] = {
      {"cancelled", "", false, {}},
      {"not a picture", text, false, {"skin_picture_unusable"}},
      {"a picture", chosen, true, {}},
  };
  for (const Case& c : cases) {
    // The root's picture and main.ini are captured before the frame opens, so a failed choice can
    // be shown to leave both untouched.
    const QString imageBefore = Root()->GetBkImage();
    const std::string iniBefore = MainIniText();
    CSkinFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr) << c.what;
    messages.clear();
    int asked = 0;
    // Each case's dialog answer is installed after OpenFrame, so the lambda sees this case's `c`.
    // An empty answer stands for a cancelled dialog.
    SetFileDialogAnswer([&](bool save, const QString&) {
      ++asked;
      EXPECT_FALSE(save) << c.what;
      EXPECT_FALSE(window->GetSkinFrame() && window->GetSkinFrame()->isVisible())
          << c.what << ": the pop-up is out of the dialog's way";
      return c.answer;
    });
    ASSERT_TRUE(UiDriver(frame).Click("skin_Custom")) << c.what;
    EXPECT_EQ(asked, 1) << c.what;
    EXPECT_EQ(messages, c.messages) << c.what;
    ASSERT_TRUE(WaitFor([&] { return window->GetSkinFrame() == nullptr; })) << c.what << ": the frame closes";
    // For a cancel or an unreadable file, the frame still closes, but no notice, background or
    // record changes.
    if (!c.shown) {
      EXPECT_TRUE(log.notices.empty()) << c.what << ": nothing is sent";
      EXPECT_EQ(Root()->GetBkImage(), imageBefore) << c.what;
      EXPECT_EQ(MainIniText(), iniBefore) << c.what;
      continue;
    }
    ASSERT_EQ(log.notices.size(), 1u) << c.what << ": exactly one notice";
    const SkinChangedParam notice = log.notices[0];
    EXPECT_EQ(notice.isColour, 0);
    // The notice names the copy the program made. Its parent must be the user folder and its
    // pixels must match the source picture.
    const fs::path copy(notice.image);
    EXPECT_EQ(copy.parent_path(), UserFolder()) << "a copy in the user folder, not the original";
    EXPECT_EQ(QImage(QString::fromStdString(notice.image)).pixel(3, 3), picture.pixel(3, 3));
    EXPECT_EQ(Root()->GetBkImage().toStdString(), notice.image);
    EXPECT_EQ(Root()->GetBkColor().rgba(), 0u);
    // An own picture writes FLAGS=3, and IMAGE holds only the copy's file name, not a full path.
    EXPECT_EQ(MainIniText(), "[SKINIMAGE]\nFLAGS=3\nIMAGE=" + copy.filename().string() + "\n");
    // A fence: the next choice is the next notice, nothing came between.
    CSkinFrame* again = OpenFrame();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(UiDriver(again).Click("skin_reset"));
    ASSERT_EQ(log.notices.size(), 1u) << "cleared on opening, then the reset alone";
    EXPECT_EQ(log.notices[0].image, "common/background.png");
  }
}

TEST_F(SkinFrameTest, TheChoiceSurvivesARestart) {
  test::ScratchDir pictures;
  QImage picture(50, 30, QImage::Format_RGB32);
  picture.fill(QColor(0xAB, 0x10, 0x20));
  // The source picture lives outside the user folder, so deleting it later leaves only the
  // program's copy.
  const fs::path original = pictures.path() / "mine.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(original.string())));
  struct Case {
    const char* what;
    std::function<void(CSkinFrame*)> choose;
    std::function<void(CControlUI* root)> check;
  };
  const Case cases[] = {
      {"a colour", [](CSkinFrame* frame) { ClickWidget(All(frame, "skin_color_btn").back()->GetWidget()); },
       [](CControlUI* root) {
         EXPECT_EQ(root->GetBkImage(), "");
         EXPECT_EQ(root->GetBkColor().alpha(), 255);
         EXPECT_NE(root->GetBkColor().rgb(), QColor(0x0D, 0x0F, 0x13).rgb()) << "not the layout's colour";
       }},
      {"a picture of the skin",
       [](CSkinFrame* frame) { ClickWidget(All(frame, "skin_image_btn").back()->GetWidget()); },
       [](CControlUI* root) {
         EXPECT_EQ(root->GetBkImage(), "background/background_6.png");
         EXPECT_EQ(root->GetBkColor().rgba(), 0u);
       }},
      {"the own picture, its original gone",
       [&](CSkinFrame* frame) {
         SetFileDialogAnswer([&](bool, const QString&) { return QString::fromStdString(original.string()); });
         UiDriver(frame).Click("skin_Custom");
         // The original is removed right after the choice, so after the restart the window can
         // show the picture only from its copy.
         fs::remove(original);
       },
       [&](CControlUI* root) {
         const QImage shown(root->GetBkImage());
         ASSERT_FALSE(shown.isNull()) << root->GetBkImage().toStdString();
         EXPECT_EQ(shown.pixel(5, 5), picture.pixel(5, 5));
       }},
      {"the default again", [](CSkinFrame* frame) { UiDriver(frame).Click("skin_reset"); },
       [](CControlUI* root) { EXPECT_EQ(root->GetBkImage(), "common/background.png"); }},
  };
  for (const Case& c : cases) {
    CSkinFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr) << c.what;
    c.choose(frame);
    const QColor colour = Root()->GetBkColor();
    const QString image = Root()->GetBkImage();
    // Destroying the window and building a new one makes it read main.ini again from the same
    // scratch data folder. The colour and picture recorded before the restart must come back
    // unchanged.
    window.reset();
    window = MakeWindow();
    ASSERT_NE(window, nullptr) << c.what;
    EXPECT_EQ(Root()->GetBkColor().rgba(), colour.rgba()) << c.what << ": the same colour after the restart";
    EXPECT_EQ(Root()->GetBkImage(), image) << c.what << ": the same picture after the restart";
    c.check(Root());
  }
  // Only the current own picture's copy is kept.
  int copies = 0;
  // After all four cases, including the reset, exactly one file whose name starts with
  // "skin_custom-" is expected to remain.
  for (const auto& entry : fs::directory_iterator(UserFolder()))
    copies += entry.path().filename().string().starts_with("skin_custom-") ? 1 : 0;
  EXPECT_EQ(copies, 1);
}

TEST_F(SkinFrameTest, AnUnusableRecordIsKeptAsideAndTheDefaultShown) {
  // The window is destroyed before main.ini is written, so the record the new window reads is
  // exactly these bytes.
  window.reset();
  fs::create_directories(UserFolder());
  // IMAGE climbs out of the skin folder with "..", which the program must not accept as a
  // background.
  const std::string bytes = "[SKINIMAGE]\nFLAGS=1\nIMAGE=../../../../etc/passwd\n";
  { std::ofstream(MainIni(), std::ios::binary) << bytes; }
  window = MakeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Root()->GetBkImage(), "common/background.png");
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(UserFolder()))
    if (entry.path().filename().string().starts_with("main.ini.bad-")) {
      ++kept;
      EXPECT_EQ(test::ReadFile(entry.path()), bytes);
    }
  EXPECT_EQ(kept, 1);
  // The notice can arrive after construction, so the test waits for it.
  EXPECT_TRUE(WaitFor([&] { return !window->FileNotices().isEmpty(); })) << "the user is told";
  EXPECT_TRUE(window->FileNotices().front().contains("main.ini"))
      << window->FileNotices().front().toStdString();
}

TEST_F(SkinFrameTest, AClickOutsideClosesTheFrame) {
  CSkinFrame* frame = OpenFrame();
  ASSERT_NE(frame, nullptr);
  // While the pop-up is open it gets the pointer's presses, wherever they are.
  const QPointF outside(-20, frame->height() + 30);
  QMouseEvent press(QEvent::MouseButtonPress, outside, frame->mapToGlobal(outside), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &press);
  EXPECT_TRUE(WaitFor([&] { return window->GetSkinFrame() == nullptr; }));
  EXPECT_TRUE(log.notices.empty()) << "closing chooses nothing";
  // Closing without a choice writes no record at all.
  EXPECT_FALSE(fs::exists(MainIni()));
  // A press inside does not close it.
  frame = OpenFrame();
  ASSERT_NE(frame, nullptr);
  const QPointF inside(frame->width() / 2.0, 20);
  QMouseEvent pressInside(QEvent::MouseButtonPress, inside, frame->mapToGlobal(inside), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &pressInside);
  // Events are pumped for a while so that a wrongful close would have time to take effect before
  // the check.
  UiDriver::ProcessEvents(20);
  EXPECT_EQ(window->GetSkinFrame(), frame);
  EXPECT_TRUE(frame->isVisible());
  // Escape, from the control that has the keyboard focus, closes it too.
  ASSERT_TRUE(UiDriver(frame).Focus("skin_reset"));
  QWidget* focused = frame->FindControl("skin_reset")->GetWidget();
  // The key goes to the focused child widget, not the frame, so Escape must reach the frame's
  // handling from there.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(focused, &escape);
  EXPECT_TRUE(WaitFor([&] { return window->GetSkinFrame() == nullptr; }));
  EXPECT_TRUE(log.notices.empty());
}

TEST_F(SkinFrameTest, Screenshots) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the skin frame";
  QDir().mkpath(folder);
  window->resize(1000, 640);
  // For each language the texts are reloaded before the frame opens, so its labels are in that
  // language. Each frame is shot on the pictures tab and then on the colours tab.
  for (const char* language : {"en", "zh_CN"}) {
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(QString("language/%1.xml").arg(language)));
    CResourceManager::GetInstance().ReloadText();
    CSkinFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    UiDriver::ProcessEvents(20);
    EXPECT_TRUE(frame->grab().save(QString("%1/skin_frame_pictures_%2.png").arg(folder, language)));
    UiDriver(frame).Click("skin_color");
    UiDriver::ProcessEvents(20);
    EXPECT_TRUE(frame->grab().save(QString("%1/skin_frame_colours_%2.png").arg(folder, language)));
    frame->close();
    WaitFor([&] { return window->GetSkinFrame() == nullptr; });
  }
  // English is restored before the main-window pictures, since later tests in the run expect it.
  CResourceManager::GetInstance().LoadLanguage("language/en.xml");
  CResourceManager::GetInstance().ReloadText();
  CSkinFrame* frame = OpenFrame();
  ASSERT_NE(frame, nullptr);
  // The second skin picture is chosen, then the frame is closed and the main window is shot with
  // that background.
  ClickWidget(All(frame, "skin_image_btn")[1]->GetWidget());
  frame->close();
  WaitFor([&] { return window->GetSkinFrame() == nullptr; });
  UiDriver::ProcessEvents(20);
  EXPECT_TRUE(window->grab().save(folder + "/main_background_picture.png"));
  frame = OpenFrame();
  // The fourth colour is chosen. The window is shot after its events are pumped, so the new
  // background is painted in the picture.
  ClickWidget(All(frame, "skin_color_btn")[3]->GetWidget());
  frame->close();
  UiDriver::ProcessEvents(20);
  EXPECT_TRUE(window->grab().save(folder + "/main_background_colour.png"));
}

}  // namespace
}  // namespace korvath
