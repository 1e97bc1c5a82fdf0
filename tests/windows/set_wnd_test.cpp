// The settings window and its update rows with the shipped skin, on scratch
// files: what a row shows in each state and for hostile service texts, and
// (further below) the window driven by control name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <memory>
#include <string>

#include "controls/update_info_item.h"
#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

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

}  // namespace
}  // namespace korvath
