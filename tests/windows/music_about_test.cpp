// The audio-light and about windows with the shipped skin: what the
// audio-light window shows for a record, what each of its controls changes,
// a cleared name getting its default back, every way of closing both
// windows (the system's close ends only the window), the about window's
// version line in the current language, and one window of each at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "windows/about_wnd.h"
#include "windows/msg_wnd.h"
#include "windows/music_wnd.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

class SecondaryWindows : public testing::Test {
 protected:
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    first_ = scratch_.Write("first.xml", R"(<Language name="a"><Text id="software_rev_text">Rev: </Text>)"
                                         R"(<Text id="about_build">build %1 here</Text></Language>)");
    second_ =
        scratch_.Write("second.xml", R"(<Language name="b"><Text id="software_rev_text">Version </Text>)"
                                     R"(<Text id="about_build">programme %1</Text></Language>)");
    ASSERT_TRUE(resources.LoadLanguage(QString::fromStdString(first_.string())));
    lastClosed_ = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [this] { ++lastWindowClosed_; });
  }
  void TearDown() override {
    QObject::disconnect(lastClosed_);
    CResourceManager::GetInstance().LoadLanguage(QString(getenv("KORVATH_DATA_DIR")) +
                                                 "/skin/language/en.xml");
  }
  // A posted event has run: whatever the windows queued before it ran too.
  static void Fence() {
    bool fenced = false;
    QTimer::singleShot(0, [&] { fenced = true; });
    QElapsedTimer clock;
    clock.start();
    while (!fenced && clock.elapsed() < 20000) UiDriver::ProcessEvents(5);
    ASSERT_TRUE(fenced);
  }

  test::ScratchDir scratch_;
  fs::path first_, second_;
  QMetaObject::Connection lastClosed_;
  int lastWindowClosed_ = 0;
};

AudioStyleRecord Sample() {
  AudioStyleRecord record;
  record.style = 1;
  record.names = {"Pulse", "Spectrum", "Wave", "Flash"};
  record.colours = {{{9, 0, 0}, {1, 2, 3}, {0, 0, 9}, {9, 9, 9}}};
  return record;
}

struct MusicView {
  std::array<bool, 4> tabs{};
  std::array<int, 3> sliders{};
  std::array<QString, 4> names;
  std::array<int, 2> range{};
};

MusicView Look(WindowImplBase& w) {
  UiDriver d(&w);
  MusicView v;
  for (int i = 0; i < 4; ++i) {
    if (auto* tab = d.FindAs<COptionUI>("audio_select_tab" + QString::number(i + 1)))
      v.tabs[static_cast<size_t>(i)] = tab->IsSelected();
    if (CControlUI* edit = d.Find("audio_edit_name" + QString::number(i + 1)))
      v.names[static_cast<size_t>(i)] = edit->GetText();
  }
  const char* sliders[3] = {"audio_r_slider", "audio_g_slider", "audio_b_slider"};
  for (int c = 0; c < 3; ++c)
    if (auto* s = d.FindAs<CSliderUI>(sliders[c])) {
      v.sliders[static_cast<size_t>(c)] = s->GetValue();
      v.range = {s->GetMinValue(), s->GetMaxValue()};
    }
  return v;
}

// What the window shows for a record: the style's option, its colour on the
// sliders (0 to 9), the four names; a style outside 0-3 selects no option.
TEST_F(SecondaryWindows, TheAudioLightWindowShowsTheRecord) {
  struct Case {
    const char* name;
    uint8_t style;
    std::array<bool, 4> tabs;
    std::array<int, 3> sliders;
  } cases[] = {
      {"style 0", 0, {true, false, false, false}, {9, 0, 0}},
      {"style 1", 1, {false, true, false, false}, {1, 2, 3}},
      {"style 3", 3, {false, false, false, true}, {9, 9, 9}},
      {"style 7: no option", 7, {false, false, false, false}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    AudioStyleRecord record = Sample();
    record.style = c.style;
    MusicView view;
    UiDriver::AnswerModal(
        [&](WindowImplBase& w) {
          view = Look(w);
          w.Close(0);
        },
        20000);
    EXPECT_EQ(MusicWnd::Edit(nullptr, 96, record).result, 0) << c.name;
    EXPECT_EQ(view.tabs, c.tabs) << c.name;
    EXPECT_EQ(view.sliders, c.sliders) << c.name;
    EXPECT_EQ(view.range, (std::array<int, 2>{0, 9})) << c.name;
    EXPECT_EQ(view.names, (std::array<QString, 4>{"Pulse", "Spectrum", "Wave", "Flash"})) << c.name;
  }
}

// Each edit and what the confirmed record holds.
TEST_F(SecondaryWindows, TheAudioLightWindowsEditsReachTheRecord) {
  using Edit = std::function<void(UiDriver&)>;
  const auto clearName = [](int n) {
    return [n](UiDriver& d) {
      const QString edit = "audio_edit_name" + QString::number(n);
      d.FindAs<CEditUI>(edit)->setText(QString());
      ASSERT_TRUE(d.Focus(edit));
      ASSERT_TRUE(d.Leave(edit));
    };
  };
  struct Case {
    const char* name;
    Edit edit;
    std::function<void(AudioStyleRecord&)> expect;  // applied to the sample
    std::function<void(const MusicView&)> shown;
  } cases[] = {
      {"green to 0 for the selected style",
       [](UiDriver& d) { ASSERT_TRUE(d.SetSliderValue("audio_g_slider", 0)); },
       [](AudioStyleRecord& r) { r.colours[1][1] = 0; }, nullptr},
      {"red dragged to 7", [](UiDriver& d) { ASSERT_TRUE(d.DragSlider("audio_r_slider", 7)); },
       [](AudioStyleRecord& r) { r.colours[1][0] = 7; }, nullptr},
      {"style 4 chosen, then blue to 4",
       [](UiDriver& d) {
         ASSERT_TRUE(d.Click("audio_select_tab4"));
         ASSERT_TRUE(d.SetSliderValue("audio_b_slider", 4));
       },
       [](AudioStyleRecord& r) {
         r.style = 3;
         r.colours[3][2] = 4;
       },
       [](const MusicView& v) {
         EXPECT_EQ(v.sliders, (std::array<int, 3>{9, 9, 4}));
       }},
      {"third name cleared", clearName(3), [](AudioStyleRecord& r) { r.names[2] = "第三组"; },
       [](const MusicView& v) { EXPECT_EQ(v.names[2], QString::fromUtf8("第三组")); }},
      {"first name cleared", clearName(1), [](AudioStyleRecord& r) { r.names[0] = "第一组"; },
       [](const MusicView& v) { EXPECT_EQ(v.names[0], QString::fromUtf8("第一组")); }},
      {"fourth name cleared", clearName(4), [](AudioStyleRecord& r) { r.names[3] = "第四组"; },
       [](const MusicView& v) { EXPECT_EQ(v.names[3], QString::fromUtf8("第四组")); }},
      {"second name typed",
       [](UiDriver& d) {
         d.FindAs<CEditUI>("audio_edit_name2")->setText(QString());
         ASSERT_TRUE(d.Type("audio_edit_name2", QString::fromUtf8("Bässe")));
         ASSERT_TRUE(d.Leave("audio_edit_name2"));
       },
       [](AudioStyleRecord& r) { r.names[1] = "B\xC3\xA4sse"; }, nullptr},
  };
  for (const Case& c : cases) {
    MusicView after;
    UiDriver::AnswerModal(
        [&](WindowImplBase& w) {
          UiDriver d(&w);
          c.edit(d);
          after = Look(w);
          ASSERT_TRUE(d.Click("okbtn"));
        },
        20000);
    const MusicWnd::Result result = MusicWnd::Edit(nullptr, 96, Sample());
    EXPECT_EQ(result.result, 1) << c.name;
    AudioStyleRecord expected = Sample();
    c.expect(expected);
    EXPECT_EQ(result.record, expected) << c.name;
    if (c.shown) {
      SCOPED_TRACE(c.name);
      c.shown(after);
    }
  }
  // The record with green 0 goes to the recording program with green 1.
  AudioStyleRecord black = Sample();
  black.colours[1] = {0, 0, 0};
  std::vector<uint8_t> expected(40, 0);
  expected[4] = 1;
  EXPECT_EQ(BuildAudioColourCopy(black), expected);
}

// Every way of closing either window: only "okbtn" of the audio-light
// window confirms; the system's close ends the window, not the program;
// a second window while one is open is refused.
TEST_F(SecondaryWindows, EveryWayOfClosingAndOneAtATime) {
  using Action = std::function<void(WindowImplBase&)>;
  const Action closeButton = [](WindowImplBase& w) { ASSERT_TRUE(UiDriver(&w).Click("closebtn")); };
  const Action escape = [](WindowImplBase& w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
  };
  const Action systemClose = [](WindowImplBase& w) { w.close(); };
  const Action ok = [](WindowImplBase& w) { ASSERT_TRUE(UiDriver(&w).Click("okbtn")); };
  struct Case {
    const char* name;
    bool about;
    Action action;
    int result;
  } cases[] = {
      {"audio light: ok", false, ok, 1},
      {"audio light: close button", false, closeButton, 0},
      {"audio light: escape", false, escape, 0},
      {"audio light: system close", false, systemClose, 0},
      {"about: close button", true, closeButton, 0},
      {"about: escape", true, escape, 0},
      {"about: system close", true, systemClose, 0},
  };
  for (const Case& c : cases) {
    int second = 99;
    bool answered = false;
    bool forced = false;
    UiDriver::AnswerModal(
        [&](WindowImplBase& w) {
          answered = true;
          second = c.about ? CAboutWnd::Open(nullptr, 96, "V") : MusicWnd::Edit(nullptr, 96, Sample()).result;
          c.action(w);
          // A window the action left running is ended after a generous
          // bound, and the case fails.
          QTimer::singleShot(20000, &w, [&w, &forced] {
            forced = true;
            w.Close(0);
          });
        },
        20000);
    const int result =
        c.about ? CAboutWnd::Open(nullptr, 96, "V0.1.0.0") : MusicWnd::Edit(nullptr, 96, Sample()).result;
    EXPECT_TRUE(answered) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_FALSE(forced) << c.name << ": the action ended the window";
    EXPECT_EQ(second, -1) << c.name << ": a second window while one is open";
    EXPECT_FALSE(CAboutWnd::IsOpen() || MusicWnd::IsOpen()) << c.name;
  }
  Fence();
  EXPECT_EQ(lastWindowClosed_, 0) << "no close reached the program";
}

// The version line: the language's "software_rev_text" followed directly by
// the catalogue's version, and the program's own version; both follow the
// language while the window is open. Drawn at the owner's DPI.
TEST_F(SecondaryWindows, TheAboutWindowsVersionLines) {
  QCoreApplication::setApplicationVersion("2.3.0.2");
  QString before, after, buildBefore, buildAfter;
  QSize size;
  UiDriver::AnswerModal(
      [&](WindowImplBase& w) {
        UiDriver d(&w);
        before = d.Find("software_ver_label")->GetText();
        buildBefore = d.Find("about_build_label")->GetText();
        size = w.size();
        CResourceManager::GetInstance().LoadLanguage(QString::fromStdString(second_.string()));
        CSecondaryWnd::ReloadAllOpen();
        after = d.Find("software_ver_label")->GetText();
        buildAfter = d.Find("about_build_label")->GetText();
        w.Close(0);
      },
      20000);
  EXPECT_EQ(CAboutWnd::Open(nullptr, 144, "V0.1.0.0"), 0);
  EXPECT_EQ(before, QString("Rev: V0.1.0.0"));
  EXPECT_EQ(after, QString("Version V0.1.0.0"));
  EXPECT_EQ(buildBefore, QString("build 2.3.0.2 here"));
  EXPECT_EQ(buildAfter, QString("programme 2.3.0.2"));
  EXPECT_EQ(size, QSize(1200, 858)) << "800 x 572 at 150 %";
}

// Pictures of the three windows in the shipped English texts, for a look at
// the skin (skipped unless KORVATH_SKIN_SHOTS names a folder).
TEST_F(SecondaryWindows, Screenshots) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the windows";
  QDir().mkpath(folder);
  CResourceManager::GetInstance().LoadLanguage("language/en.xml");
  QCoreApplication::setApplicationVersion("2.3.0.2");
  const auto shoot = [&](const QString& file) {
    UiDriver::AnswerModal(
        [file](WindowImplBase& w) {
          UiDriver::ProcessEvents(50);
          EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
          w.Close(0);
        },
        20000);
  };
  shoot(folder + "/message_window.png");
  ShowMessageBox(nullptr, QString(), "message_text_2", 96, true, 2);
  shoot(folder + "/about_window.png");
  CAboutWnd::Open(nullptr, 96, "V0.1.0.0");
  shoot(folder + "/audio_light_window.png");
  MusicWnd::Edit(nullptr, 96, Sample());
}

}  // namespace
}  // namespace korvath
