// The colour palette dialog with the shipped skin, driven by control name,
// on palette files in a scratch folder: what the collected swatches store
// and in which form, the state the dialog opens in, the seven-colour
// option, the component edits, a palette file that cannot be used, the
// results of its buttons, and its scale and place.
#include "windows/color_select_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "common/trace.h"
#include "profiles/file_notice.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

// A factory file written here, so what the dialog shows and stores is
// compared with values the test chose: every collected swatch empty but
// number 6, which holds 0xFF3080C0.
std::string FactoryText() {
  std::string collected;
  for (int i = 0; i < kPaletteSwatchCount; ++i) {
    collected += i == 6 ? R"({"color":"FF3080C0","UserData":"1"})" : R"({"color":"FF000000","UserData":"0"})";
    if (i + 1 < kPaletteSwatchCount) collected += ",";
  }
  return R"({"coloroptioninfo":{"palletDialogcoloroption":[{"color":"FFFF0000"}],)"
         R"("palletDialogcoloroption_selectitem":4,"palletDialogcollectcoloroption":[)" +
         collected + R"(],"palletDialogcollectcoloroption_selectitem":6}})";
}

class PaletteDialog : public testing::Test {
 protected:
  void SetUp() override {
    CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadResource("res.xml"));
    factory_ = scratch_.Write("DefaultData/color_option_info.config", FactoryText());
    user_ = scratch_.path() / "user" / "color_option_info.config";
    fs::create_directories(user_.parent_path());
    previousSink_ = SetFileNoticeSink([this](const FileNotice& notice) {
      std::lock_guard<std::mutex> hold(noticesLock_);
      notices_.push_back(notice);
    });
  }
  void TearDown() override {
    dialog_.reset();
    SetFileNoticeSink(previousSink_);
  }

  // Builds the dialog on the scratch files; windowinit has run when it returns.
  CColorSelectWnd& Open(uint32_t colour = 0xFF102030) {
    dialog_ = std::make_unique<CColorSelectWnd>(ColorOptionFile(user_, factory_));
    EXPECT_TRUE(
        dialog_->Create(nullptr, "PalletDialog", QSize(CColorSelectWnd::kWidth, CColorSelectWnd::kHeight)));
    dialog_->SetColour(colour);
    driver_ = std::make_unique<UiDriver>(dialog_.get());
    return *dialog_;
  }
  COptionUI* Option(const QString& name) { return driver_->FindAs<COptionUI>(name); }
  CEditUI* Edit(const QString& name) { return driver_->FindAs<CEditUI>(name); }
  uint32_t Bk(const QString& name) { return static_cast<uint32_t>(driver_->Find(name)->GetBkColor().rgba()); }
  Json::Value UserInfo() const {
    return json::Member(JsonFileStore().ReadJsonFile(user_), "coloroptioninfo");
  }
  Json::Value StoredSwatch(int i) const {
    return json::Element(json::Member(UserInfo(), "palletDialogcollectcoloroption"), i);
  }
  static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      UiDriver::ProcessEvents(5);
    }
    return true;
  }
  std::vector<FileNotice> Notices() {
    std::lock_guard<std::mutex> hold(noticesLock_);
    return notices_;
  }

  test::ScratchDir scratch_;
  fs::path factory_, user_;
  std::unique_ptr<CColorSelectWnd> dialog_;
  std::unique_ptr<UiDriver> driver_;
  FileNoticeSink previousSink_;
  std::mutex noticesLock_;
  std::vector<FileNotice> notices_;
};

TEST(ColourText, EightUpperCaseDigitsAlphaFirstAndAStrictReading) {
  struct Case {
    uint32_t colour;
    const char* text;
  } written[] = {{0xFFFF0000u, "FFFF0000"},
                 {0xFF3080C0u, "FF3080C0"},
                 {0x00000000u, "00000000"},
                 {0x0000000Au, "0000000A"}};
  for (const Case& c : written) {
    EXPECT_EQ(ColourText(c.colour), c.text) << std::hex << c.colour;
    EXPECT_EQ(ParseColourText(c.text), c.colour) << c.text << " reads back";
  }
  struct Read {
    const char* text;
    std::optional<uint32_t> colour;
  } read[] = {{"ff3080c0", 0xFF3080C0u}, {"FF", 0xFFu},
              {"", std::nullopt},        {"1FFFF0000", std::nullopt},
              {"-1", std::nullopt},      {"0xFF", std::nullopt},
              {" FF0000", std::nullopt}, {"FF00GG00", std::nullopt}};
  for (const Read& c : read) EXPECT_EQ(ParseColourText(c.text), c.colour) << '"' << c.text << '"';
}

// A colour chosen while a collected swatch is selected goes into the swatch
// and into the file as eight upper-case digits, by each of the three ways
// of choosing; the other swatches stay as they were.
TEST_F(PaletteDialog, ACollectedColourIsStoredInTheSwatchAndTheFile) {
  Open();
  struct Case {
    const char* how;
    int swatch;
    std::function<void()> choose;
    const char* stored;
    uint32_t colour;
  } cases[] = {
      {"palette", 3, [&] { ASSERT_TRUE(driver_->PickColor("Pallet", 0xFF0000)); }, "FFFF0000", 0xFFFF0000u},
      {"preset 2", 7, [&] { ASSERT_TRUE(driver_->Click("color_option_2")); }, "FFFFFF00", 0xFFFFFF00u},
      {"edits", 9,
       [&] {
         Edit("color_edit_r")->setText("");
         ASSERT_TRUE(driver_->Type("color_edit_r", "0"));
         ASSERT_TRUE(driver_->Leave("color_edit_r"));
         Edit("color_edit_g")->setText("");
         ASSERT_TRUE(driver_->Type("color_edit_g", "128"));
         ASSERT_TRUE(driver_->Leave("color_edit_g"));
       },
       nullptr, 0},
  };
  for (Case& c : cases) {
    const QString name = "collect_color_option_" + QString::number(c.swatch);
    ASSERT_TRUE(driver_->Click(name)) << c.how;
    ASSERT_TRUE(Option(name)->IsSelected()) << c.how;
    c.choose();
    // The edits start from the colour the preset before them left (FFFFFF00).
    const uint32_t expected = c.stored ? c.colour : 0xFF008000u;
    const std::string text = c.stored ? c.stored : "FF008000";
    EXPECT_EQ(Bk(name), expected) << c.how;
    EXPECT_EQ(dialog_->GetColour(), expected) << c.how;
    EXPECT_EQ(Bk("color_show_btn"), expected) << c.how << ": the preview";
    EXPECT_EQ(Option(name)->GetUserData(), "1") << c.how;
    // A palette drag is written once it settles; the others at once.
    ASSERT_TRUE(WaitFor([&] {
      return json::AsString(json::Member(StoredSwatch(c.swatch), "color")) == text;
    })) << c.how
        << ": " << StyledJsonText(StoredSwatch(c.swatch));
    EXPECT_EQ(json::AsString(json::Member(StoredSwatch(c.swatch), "UserData")), "1") << c.how;
    EXPECT_EQ(json::AsInt(json::Member(UserInfo(), "palletDialogcollectcoloroption_selectitem")), c.swatch)
        << c.how;
  }
  EXPECT_EQ(json::AsInt(json::Member(UserInfo(), "palletDialogcoloroption_selectitem")), 2)
      << "the preset chosen";
  EXPECT_EQ(json::AsString(json::Member(StoredSwatch(6), "color")), "FF3080C0") << "untouched";
  EXPECT_EQ(json::AsString(json::Member(StoredSwatch(0), "UserData")), "0") << "untouched";
  EXPECT_EQ(json::AsString(
                json::Member(json::Element(json::Member(UserInfo(), "palletDialogcoloroption"), 0), "color")),
            "FFFF0000")
      << "the presets of the file are kept";
}

// However the last run ended, the dialog opens with no collected swatch
// selected, and a colour chosen then goes into none of them.
TEST_F(PaletteDialog, NoCollectedSwatchIsSelectedOnOpening) {
  Open();  // the factory file becomes the user's, which says swatch 6 was selected
  ASSERT_TRUE(fs::exists(user_));
  EXPECT_EQ(dialog_->GetSelectedCollected(), -1);
  for (int i = 0; i < kPaletteSwatchCount; ++i)
    EXPECT_FALSE(Option("collect_color_option_" + QString::number(i))->IsSelected()) << i;
  EXPECT_EQ(Bk("collect_color_option_6"), 0xFF3080C0u) << "the stored colour is shown";
  EXPECT_EQ(Option("collect_color_option_6")->GetUserData(), "1");
  EXPECT_EQ(Option("collect_color_option_2")->GetUserData(), "0");

  const std::string before = test::ReadFile(user_);
  ASSERT_TRUE(driver_->PickColor("Pallet", 0x00FF00));
  dialog_->FlushPendingSave();  // anything gathered would be written now
  EXPECT_EQ(dialog_->GetColour(), 0xFF00FF00u);
  EXPECT_EQ(Bk("collect_color_option_6"), 0xFF3080C0u);
  EXPECT_EQ(test::ReadFile(user_), before) << "nothing stored without a selected swatch";

  // Choosing the filled swatch makes its colour the choice.
  ASSERT_TRUE(driver_->Click("collect_color_option_6"));
  EXPECT_EQ(dialog_->GetColour(), 0xFF3080C0u) << "what the dialog returns is what it shows";
  EXPECT_EQ(Bk("color_show_btn"), 0xFF3080C0u);
  EXPECT_EQ(Edit("color_edit_r")->GetText(), "48");
  EXPECT_EQ(Edit("color_edit_g")->GetText(), "128");
  EXPECT_EQ(Edit("color_edit_b")->GetText(), "192");
  EXPECT_EQ(driver_->FindAs<CColorPaletteUI>("Pallet")->GetSelectColor().rgb(), 0xFF3080C0u);
}

TEST_F(PaletteDialog, SevenColourIsOfferedOnlyWhereAllowed) {
  Open();
  CControlUI* layout = driver_->Find("7color_layout");
  COptionUI* check = Option("7color");
  ASSERT_TRUE(layout && check);
  dialog_->SetSevenColourAllowed(true);
  ASSERT_TRUE(driver_->Click("7color"));
  EXPECT_TRUE(dialog_->GetSevenColour());
  EXPECT_TRUE(check->IsSelected());
  EXPECT_EQ(driver_->Find("color_show_btn")->GetBkImage(), "common/base1.png");
  EXPECT_FALSE(CResourceManager::GetInstance().GetImage("common/base1.png").isNull()) << "the skin has the picture";
  // A colour choice ends the cycle.
  ASSERT_TRUE(driver_->PickColor("Pallet", 0x0000FF));
  EXPECT_FALSE(dialog_->GetSevenColour());
  EXPECT_FALSE(check->IsSelected());
  EXPECT_EQ(driver_->Find("color_show_btn")->GetBkImage(), "");

  dialog_->SetSevenColour(true);
  dialog_->SetSevenColourAllowed(false);
  EXPECT_FALSE(layout->IsVisible());
  EXPECT_FALSE(check->IsEnabled());
  EXPECT_FALSE(check->IsSelected());
  EXPECT_FALSE(dialog_->GetSevenColour()) << "a choice that is not offered is not made";
  EXPECT_EQ(driver_->Find("color_show_btn")->GetBkImage(), "");
  EXPECT_FALSE(driver_->Click("7color")) << "hidden and disabled";
}

// Leaving an edit clamps its text to 0-255 and changes only its component.
TEST_F(PaletteDialog, ComponentEditsClampAndChangeOneComponent) {
  struct Case {
    const char* edit;
    const char* typed;
    const char* shown;
    uint32_t colour;
  } cases[] = {
      {"color_edit_g", "300", "255", 0xFF10FF30u}, {"color_edit_b", "", "0", 0xFF102000u},
      {"color_edit_r", "999", "255", 0xFFFF2030u}, {"color_edit_r", "007", "7", 0xFF072030u},
      {"color_edit_b", "255", "255", 0xFF1020FFu}, {"color_edit_g", "0", "0", 0xFF100030u},
  };
  for (const Case& c : cases) {
    Open(0xFF102030);
    CEditUI* edit = Edit(c.edit);
    ASSERT_NE(edit, nullptr) << c.edit;
    edit->setText("");
    ASSERT_TRUE(driver_->Type(c.edit, c.typed));
    ASSERT_TRUE(driver_->Leave(c.edit));
    EXPECT_EQ(edit->GetText(), c.shown) << c.edit << " '" << c.typed << "'";
    EXPECT_EQ(dialog_->GetColour(), c.colour) << c.edit << " '" << c.typed << "'";
    EXPECT_EQ(Bk("color_show_btn"), c.colour) << c.edit << " '" << c.typed << "': the preview";
    EXPECT_EQ(driver_->FindAs<CColorPaletteUI>("Pallet")->GetSelectColor().rgba(), c.colour) << c.edit;
  }
}

// A palette file that cannot be used is kept as ".bad-<time>", the user is
// told, and the factory copy takes its place; a symlink is never replaced.
TEST_F(PaletteDialog, AnUnusablePaletteFileIsKeptAsBadAndReplaced) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {{"not JSON", "{ \"coloroptioninfo\": "},
               {"an array", "[1, 2, 3]"},
               {"empty", ""},
               {"too many values", [] {
                  std::string many = "[";
                  for (int i = 0; i < 5000; ++i) many += "1,";
                  return many + "1]";
                }()}};
  for (const Case& c : cases) {
    for (const fs::directory_entry& entry : fs::directory_iterator(user_.parent_path()))
      fs::remove(entry.path());
    { std::ofstream(user_, std::ios::binary) << c.text; }
    notices_.clear();
    Open();
    std::vector<fs::path> bad;
    for (const fs::directory_entry& entry : fs::directory_iterator(user_.parent_path()))
      if (entry.path().filename().string().starts_with("color_option_info.config.bad-"))
        bad.push_back(entry.path());
    ASSERT_EQ(bad.size(), 1u) << c.what;
    EXPECT_EQ(test::ReadFile(bad[0]), c.text) << c.what << ": the original is kept";
    EXPECT_EQ(test::ReadFile(user_), FactoryText()) << c.what << ": the factory copy replaced it";
    const std::vector<FileNotice> told = Notices();
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_EQ(told[0].problem, FileProblem::kKeptAsBad) << c.what;
    EXPECT_EQ(told[0].keptAs, bad[0]) << c.what;
    EXPECT_EQ(Bk("collect_color_option_6"), 0xFF3080C0u) << c.what << ": the factory's swatches show";
  }

  // A link in the file's place: the factory copy is shown, the link left alone.
  for (const fs::directory_entry& entry : fs::directory_iterator(user_.parent_path()))
    fs::remove(entry.path());
  const fs::path elsewhere = scratch_.Write("elsewhere.txt", "not ours");
  fs::create_symlink(elsewhere, user_);
  Open();
  EXPECT_TRUE(fs::is_symlink(user_));
  EXPECT_EQ(test::ReadFile(elsewhere), "not ours");
  EXPECT_EQ(Bk("collect_color_option_6"), 0xFF3080C0u);
}

// A collected colour that does not read is an empty swatch, not a
// transparent one; a file with neither copy readable leaves the layout's swatches.
TEST_F(PaletteDialog, StoredColoursThatDoNotReadLeaveTheSwatchEmpty) {
  std::string collected = R"({"coloroptioninfo":{"palletDialogcollectcoloroption":[)"
                          R"({"color":"red","UserData":"1"},{"color":"FF00FF00","UserData":"1"},)"
                          R"({"color":12,"UserData":"1"},{"color":"FF0000FF","UserData":"0"}]}})";
  { std::ofstream(user_, std::ios::binary) << collected; }
  Open();
  const uint32_t empty = Bk("collect_color_option_5");  // the layout's empty look
  struct Case {
    int swatch;
    uint32_t colour;
    const char* userData;
  } cases[] = {{0, empty, "0"}, {1, 0xFF00FF00u, "1"}, {2, empty, "0"}, {3, empty, "0"}};
  for (const Case& c : cases) {
    const QString name = "collect_color_option_" + QString::number(c.swatch);
    EXPECT_EQ(Bk(name), c.colour) << c.swatch;
    EXPECT_EQ(Option(name)->GetUserData(), c.userData) << c.swatch;
  }
  // Choosing the unreadable one chooses nothing; the next colour fills it.
  ASSERT_TRUE(driver_->Click("collect_color_option_0"));
  EXPECT_EQ(dialog_->GetColour(), 0xFF102030u);
  ASSERT_TRUE(driver_->Click("color_option_0"));
  EXPECT_EQ(json::AsString(json::Member(StoredSwatch(0), "color")), "FFFF0000");
}

// The dialog's results: "okbtn" 1 with what the preview shows, the close
// button, "laterbtn" and the system's close 0; one dialog at a time.
TEST_F(PaletteDialog, ButtonsEndTheModalRunWithTheirResults) {
  test::ScopedEnv data("XDG_DATA_HOME", (scratch_.path() / "data").string());
  struct Case {
    const char* how;
    std::function<void(CColorSelectWnd&, UiDriver&)> answer;
    int result;
    uint32_t colour;
  } cases[] = {
      {"ok", [](CColorSelectWnd&, UiDriver& d) { ASSERT_TRUE(d.Click("okbtn")); }, 1, 0xFF102030u},
      {"palette then ok",
       [](CColorSelectWnd&, UiDriver& d) {
         ASSERT_TRUE(d.PickColor("Pallet", 0x00FFFF));
         ASSERT_TRUE(d.Click("okbtn"));
       },
       1, 0xFF00FFFFu},
      {"close button", [](CColorSelectWnd&, UiDriver& d) { ASSERT_TRUE(d.Click("closebtn")); }, 0, 0},
      {"later", [](CColorSelectWnd&, UiDriver& d) { ASSERT_TRUE(d.Click("laterbtn")); }, 0, 0},
      {"system close", [](CColorSelectWnd& w, UiDriver&) { w.close(); }, 0, 0},
      {"escape",
       [](CColorSelectWnd& w, UiDriver&) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&w, &press);
       },
       0, 0},
      {"program closing", [](CColorSelectWnd&, UiDriver&) { CColorSelectWnd::CloseOpen(); }, 0, 0},
  };
  for (const Case& c : cases) {
    bool answered = false;
    int second = 99;
    CColorSelectWnd::SetShownHook([&](CColorSelectWnd& shown) {
      answered = true;
      EXPECT_TRUE(shown.IsModalRunning()) << c.how;
      EXPECT_TRUE(CColorSelectWnd::IsOpen()) << c.how;
      second = CColorSelectWnd::Choose(nullptr, 0xFF000000u, false).result;
      UiDriver driver(&shown);
      c.answer(shown, driver);
    });
    const CColorSelectWnd::Choice choice = CColorSelectWnd::Choose(nullptr, 0xFF102030u, false);
    CColorSelectWnd::SetShownHook({});
    EXPECT_TRUE(answered) << c.how;
    EXPECT_EQ(second, -1) << c.how << ": a second dialog while one is open";
    EXPECT_EQ(choice.result, c.result) << c.how;
    if (c.result == 1) {
      EXPECT_EQ(choice.colour, c.colour) << c.how;
    }
    EXPECT_FALSE(CColorSelectWnd::IsOpen()) << c.how;
  }
  EXPECT_TRUE(fs::exists(scratch_.path() / "data" / "Tarnwell Korvath Q7" / "color_option_info.config"))
      << "the user's palette file lives in the user folder";
}

// The palette marks the selected colour where a click picks that colour
// again (colours of full brightness: the ones its field shows).
TEST_F(PaletteDialog, ThePalettesMarkIsWhereTheColourIsPicked) {
  Open();
  dialog_->resize(CColorSelectWnd::kWidth, CColorSelectWnd::kHeight);
  auto* pallet = driver_->FindAs<CColorPaletteUI>("Pallet");
  ASSERT_NE(pallet, nullptr);
  ASSERT_GT(pallet->width(), 100);
  for (uint32_t colour : {0xFF00FFFFu, 0xFFFF0000u, 0xFF80C0FFu, 0xFFFFFFFFu, 0xFF8000FFu}) {
    dialog_->SetColour(colour);
    const QPoint mark = pallet->SelectedPoint();
    ASSERT_TRUE(pallet->rect().contains(mark)) << std::hex << colour;
    dialog_->SetColour(0xFF000000u);  // somewhere else
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(mark), pallet->mapToGlobal(QPointF(mark)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pallet, &press);
    const uint32_t picked = dialog_->GetColour();
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>(picked >> shift & 0xFF), static_cast<int>(colour >> shift & 0xFF), 4)
          << std::hex << colour << " picked as " << picked << " at " << std::dec << mark.x() << ","
          << mark.y();
  }
}

// A window to own the dialog, built from a small layout of its own.
class Owner : public WindowImplBase {
 public:
  explicit Owner(QString layout) : layout_(std::move(layout)) {}
  QString GetSkinFile() override { return layout_; }
  QString GetWindowClassName() const override { return QStringLiteral("Owner"); }

 private:
  QString layout_;
};

TEST_F(PaletteDialog, ScaledWithTheOwnersDpiAndCentredOnIt) {
  test::ScopedEnv data("XDG_DATA_HOME", (scratch_.path() / "data").string());
  const fs::path layout = scratch_.Write("owner.xml", "<Window size=\"1000,640\"><VerticalLayout/></Window>");
  Owner owner(QString::fromStdString(layout.string()));
  ASSERT_TRUE(owner.Create(nullptr, "owner"));
  // Scaled: the dialog takes the owner's DPI.
  owner.GetManager().SetDPI(144);
  owner.setGeometry(0, 0, 800, 600);
  owner.show();
  ASSERT_TRUE(WaitFor([&] { return owner.isVisible(); }));
  QRect shown;
  int dpi = 0;
  CColorSelectWnd::SetShownHook([&](CColorSelectWnd& dialog) {
    shown = dialog.geometry();
    dpi = dialog.GetManager().GetDPI();
    dialog.Close(0);
  });
  EXPECT_EQ(CColorSelectWnd::Choose(&owner, 0xFF102030u, false).result, 0);
  EXPECT_EQ(dpi, 144);
  EXPECT_EQ(shown.size(), QSize(1200, 858)) << "800 x 572 at 150 %";
  // Centred on the owner (at 96 DPI it fits on any screen the owner fits on).
  owner.GetManager().SetDPI(96);
  owner.setGeometry(0, 0, 800, 600);
  EXPECT_EQ(CColorSelectWnd::Choose(&owner, 0xFF102030u, false).result, 0);
  CColorSelectWnd::SetShownHook({});
  EXPECT_EQ(dpi, 96);
  EXPECT_EQ(shown.size(), QSize(800, 572));
  const QPoint offset = shown.center() - owner.frameGeometry().center();
  EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
  EXPECT_LE(std::abs(offset.y()), 1) << offset.y();

  // The owner's DPI changes while the dialog is open: the dialog follows.
  QSize followed;
  CColorSelectWnd::SetShownHook([&](CColorSelectWnd& dialog) {
    CColorSelectWnd::FollowOwnerDpi(120);
    followed = dialog.size();
    dpi = dialog.GetWindowDpi();
    dialog.Close(0);
  });
  EXPECT_EQ(CColorSelectWnd::Choose(&owner, 0xFF102030u, false).result, 0);
  CColorSelectWnd::SetShownHook({});
  EXPECT_EQ(dpi, 120);
  EXPECT_EQ(followed, QSize(1000, 715)) << "800 x 572 at 125 %";
  CColorSelectWnd::FollowOwnerDpi(144);  // no dialog open: nothing to follow, nothing breaks

  // DPIs the dialog takes, and what it makes of the others.
  std::vector<std::string> traced;
  TraceSink previous =
      SetTraceSink([&](std::string_view, std::string_view line) { traced.emplace_back(line); });
  struct Case {
    int given, taken;
    bool traced;
  } cases[] = {{120, 120, false}, {192, 192, false}, {100, 96, true}, {0, 96, true}, {48, 48, false}};
  for (const Case& c : cases) {
    Open();
    traced.clear();
    dialog_->SetWindowDpi(c.given);
    EXPECT_EQ(dialog_->GetWindowDpi(), c.taken) << c.given;
    EXPECT_EQ(dialog_->GetManager().GetDPI(), c.taken) << c.given;
    EXPECT_EQ(dialog_->width(), CColorSelectWnd::kWidth * c.taken / 96) << c.given;
    EXPECT_EQ(std::count(traced.begin(), traced.end(), "SET_WND DPI SET ERROR"), c.traced ? 1 : 0) << c.given;
  }
  SetTraceSink(previous);
}

// The presets of the layout are the colours the shipped factory file lists,
// and that file holds twenty collected swatches, all empty.
TEST_F(PaletteDialog, TheShippedLayoutAndFactoryFileAgree) {
  factory_ = fs::path(getenv("KORVATH_DATA_DIR")) / "DefaultData" / "color_option_info.config";
  Open();
  const Json::Value info = UserInfo();
  ASSERT_EQ(json::ArraySize(json::Member(info, "palletDialogcoloroption")), 20u);
  ASSERT_EQ(json::ArraySize(json::Member(info, "palletDialogcollectcoloroption")), 20u);
  for (int i = 0; i < kPaletteSwatchCount; ++i) {
    const std::string listed = json::AsString(
        json::Member(json::Element(json::Member(info, "palletDialogcoloroption"), i), "color"));
    EXPECT_EQ(ColourText(Bk("color_option_" + QString::number(i))), listed) << "preset " << i;
    EXPECT_NE(Option("collect_color_option_" + QString::number(i))->GetUserData(), "1") << "collected " << i;
  }
}

TEST_F(PaletteDialog, Screenshot) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the palette dialog";
  QDir().mkpath(folder);
  CResourceManager::GetInstance().LoadLanguage("language/en.xml");
  Open(0xFF3080C0);
  dialog_->SetSevenColourAllowed(true);
  ASSERT_TRUE(driver_->Click("collect_color_option_1"));
  ASSERT_TRUE(driver_->Click("color_option_3"));
  ASSERT_TRUE(driver_->Click("collect_color_option_2"));
  dialog_->show();
  UiDriver::ProcessEvents(50);
  EXPECT_TRUE(dialog_->grab().save(folder + "/palette_dialog.png"));
}

}  // namespace
}  // namespace korvath
