// CShootControlUI on the shipped skin's shooting card, with gun files in a
// scratch folder: bullet stepping at the ends, what saving a bullet writes
// (the whole document compared with one built by hand), imports (not JSON,
// too big), exports, and the gun files restored at start.
#include "panels/shoot_control.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;

// Builder callback that creates the real shooting panel for CShootControlUI and plain horizontal
// layouts for the Morvanix page classes; unlike the CShootControlUI check, the prefix match is
// case-sensitive.
class PageClasses : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const QString& name) override {
    if (name.compare(QLatin1String("CShootControlUI"), Qt::CaseInsensitive) == 0) return new CShootControlUI;
    if (name.startsWith(QLatin1String("Morvanix"))) return new CHorizontalLayoutUI;
    return nullptr;
  }
};

// Gives a null Json::Value when the text does not parse, so the tests compare parsed documents,
// which ignores formatting, and assert that the result is an object.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

// A gun table whose every element is told apart: element i has Button
// 1000 + i and Delay 2000 + i; a member the panel does not know rides along.
std::string DistinctTable(int elements) {
  // The "Note" member and the Type 9 of every element are there to show which parts a save keeps
  // and which it rewrites.
  std::string text = "{\"Note\": \"kept\", \"Events\": [";
  // Even elements are "down" and odd ones "up", so element 20 is "down" and element 21 is "up".
  for (int i = 0; i < elements; ++i)
    text += std::string(i ? "," : "") + "{\"Action\": \"" + (i % 2 ? "up" : "down") +
            "\", \"Button\": " + std::to_string(1000 + i) + ", \"Delay\": " + std::to_string(2000 + i) +
            ", \"Type\": 9}";
  return text + "]}";
}

// The factory tables of this test: gun n holds one bullet whose horizontal
// distance is 10 + n.
std::string FactoryTable(int gun) {
  // Six elements, one bullet: elements 0 and 1 are fixed, element 2 carries the horizontal
  // distance, element 3 the vertical one and the delay, and elements 4 and 5 are zero. A saved
  // bullet takes the same shape.
  return "{\"Events\": [{\"Action\":\"down\",\"Button\":1,\"Delay\":10,\"Type\":1},"
         "{\"Action\":\"up\",\"Button\":1,\"Delay\":0,\"Type\":1},"
         "{\"Action\":\"down\",\"Button\":" +
         std::to_string(10 + gun) +
         ",\"Delay\":5,\"Type\":4},"
         "{\"Action\":\"down\",\"Button\":7,\"Delay\":90,\"Type\":5},"
         "{\"Action\":\"down\",\"Button\":0,\"Delay\":0,\"Type\":4},"
         "{\"Action\":\"down\",\"Button\":0,\"Delay\":0,\"Type\":5}]}";
}

// Before each test, writes one factory table per gun into the factory folder; the user folder
// starts empty and is filled by Build.
class ShootControl : public testing::Test {
 protected:
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin/");
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
    for (int gun = 0; gun < kShootGunCount; ++gun)
      factory_.Write("ShootData_" + std::to_string(gun) + ".Shoot", FactoryTable(gun));
  }
  // Builds the mouse page and binds its shooting card on the user folder as it is now.
  void Build() {
    // The previous page, and with it the previous panel, is destroyed first; panel_ is stale until
    // it is assigned again below.
    page_.reset();
    CControlUI* root = CDialogBuilder().Create("XML\\DeviceXml\\mousedevice.xml", &classes_, nullptr);
    ASSERT_NE(root, nullptr);
    page_.reset(root->GetWidget());
    panel_ = dynamic_cast<CShootControlUI*>(CPaintManagerUI::FindSubControlByName(root, "ShootControlItem"));
    ASSERT_NE(panel_, nullptr);
    // The folders are set before binding, since binding is what restores the gun files, as the
    // start test shows.
    panel_->SetShootFolders(user_.path(), factory_.path());
    panel_->BindShootControls();
  }
  template <typename T = CControlUI>
  T* Find(const char* name) {
    auto* control = dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(panel_, name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  fs::path Gun(int gun) const { return user_.path() / ("ShootData_" + std::to_string(gun) + ".Shoot"); }
  // Counts the selected bullet options and stores the index of the last selected one; callers
  // expect exactly one.
  int SelectedBulletOptions(int* which) {
    int count = 0;
    for (int b = 0; b < kShootBulletCount; ++b)
      if (Find<COptionUI>(("bullet_op_" + std::to_string(b)).c_str())->IsSelected()) {
        ++count;
        *which = b;
      }
    return count;
  }

  ScratchDir user_;
  ScratchDir factory_;
  PageClasses classes_;
  std::unique_ptr<QWidget> page_;
  CShootControlUI* panel_ = nullptr;
};

TEST_F(ShootControl, TheShippedCardHasEveryControl) {
  Build();
  EXPECT_TRUE(panel_->AllControlsFound());
  // Before any selection the panel reports -1, not bullet 0.
  EXPECT_EQ(panel_->CurrentBullet(), -1) << "no bullet before the first selection";
}

// Bullets run from 0 to 29; stepping past either end keeps the current bullet, and the index label
// shows the bullet number plus one.
TEST_F(ShootControl, BulletSteppingStopsAtTheEnds) {
  Build();
  struct Case {
    const char* name;
    int start;
    bool next;
    int expected;
  } cases[] = {
      {"next on 29 stays", 29, true, 29},      {"previous on 0 stays", 0, false, 0},
      {"next on 0 moves", 0, true, 1},         {"previous on 29 moves", 29, false, 28},
      {"next on 28 reaches 29", 28, true, 29},
  };
  for (const Case& c : cases) {
    panel_->SelectBullet(c.start);
    if (c.next)
      panel_->NextBullet();
    else
      panel_->PreviousBullet();
    EXPECT_EQ(panel_->CurrentBullet(), c.expected) << c.name;
    EXPECT_EQ(Find("bullet_select_index")->GetText(), QString::number(c.expected + 1)) << c.name;
    int which = -1;
    EXPECT_EQ(SelectedBulletOptions(&which), 1) << c.name;
    EXPECT_EQ(which, c.expected) << c.name;
  }
  // Selections out of range are clamped, not refused.
  panel_->SelectBullet(-5);
  EXPECT_EQ(panel_->CurrentBullet(), 0);
  panel_->SelectBullet(400);
  EXPECT_EQ(panel_->CurrentBullet(), 29);
}

TEST_F(ShootControl, SavingBulletThreeRewritesElements18To23AndNothingElse) {
  // 180 elements make 30 bullets of six; bullet 3 spans elements 18 to 23, and its distances come
  // from elements 20 and 21.
  const std::string original = DistinctTable(180);
  user_.Write("ShootData_1.Shoot", original);
  Build();
  panel_->SelectGun(1);
  panel_->SelectBullet(3);
  // What the file held shows: elements 20 and 21.
  EXPECT_EQ(Find("bullet_x_eidt")->GetText(), "1020");
  EXPECT_EQ(Find("bullet_y_eidt")->GetText(), "1021");
  EXPECT_EQ(Find("bullet_delay_eidt")->GetText(), "2021");
  EXPECT_TRUE(Find<COptionUI>("bullet_x_check")->IsSelected()) << "element 20 is \"down\"";
  EXPECT_FALSE(Find<COptionUI>("bullet_y_check")->IsSelected()) << "element 21 is \"up\"";

  Find<CEditUI>("bullet_x_eidt")->SetText("12");
  // Non-digit characters are dropped, as ShootNumberFromText does for "4a2".
  Find<CEditUI>("bullet_y_eidt")->SetText("3x4");  // digits only: 34
  Find<CEditUI>("bullet_delay_eidt")->SetText("250");
  Find<COptionUI>("bullet_x_check")->Selected(false);
  Find<COptionUI>("bullet_y_check")->Selected(true);
  ASSERT_TRUE(panel_->SaveBullet());

  Json::Value expected = Parse(original);
  ASSERT_TRUE(expected.isObject());
  // The saved bullet is rebuilt in the fixed shape: the unchecked horizontal option writes "up"
  // into element 20 and the checked vertical option writes "down" into element 21. The original
  // Type 9 values and buttons of these six elements are not kept.
  const Json::Value six = Parse(
      "[{\"Action\":\"down\",\"Button\":1,\"Delay\":10,\"Type\":1},"
      "{\"Action\":\"up\",\"Button\":1,\"Delay\":0,\"Type\":1},"
      "{\"Action\":\"up\",\"Button\":12,\"Delay\":5,\"Type\":4},"
      "{\"Action\":\"down\",\"Button\":34,\"Delay\":250,\"Type\":5},"
      "{\"Action\":\"up\",\"Button\":0,\"Delay\":0,\"Type\":4},"
      "{\"Action\":\"down\",\"Button\":0,\"Delay\":0,\"Type\":5}]");
  ASSERT_EQ(six.size(), 6u);
  // Only elements 18 to 23 differ from the original document; the "Note" member and every other
  // bullet must survive the save.
  for (Json::ArrayIndex i = 0; i < 6; ++i) expected["Events"][18 + i] = six[i];
  EXPECT_EQ(Parse(ReadFile(Gun(1))), expected) << ReadFile(Gun(1));
  // Gun 0 still holds the factory copy Build restored, byte for byte.
  EXPECT_EQ(ReadFile(Gun(0)), FactoryTable(0)) << "other guns untouched";

  // Shown again from the file, the bullet reads back as saved.
  panel_->SelectBullet(3);
  EXPECT_EQ(Find("bullet_x_eidt")->GetText(), "12");
  EXPECT_EQ(Find("bullet_y_eidt")->GetText(), "34");
  EXPECT_EQ(Find("bullet_delay_eidt")->GetText(), "250");
  // Reread from the file, the saved "up" on the horizontal element shows as the move-to-right text
  // and the saved "down" on the vertical element as the move-to-up text.
  EXPECT_EQ(Find("bullet_x_check")->GetTextId(), "mouse_move_to_right_text");
  EXPECT_EQ(Find("bullet_y_check")->GetTextId(), "mouse_move_to_up_text");
}

TEST_F(ShootControl, ANonJsonImportReplacesTheGunFileAndShowsZeros) {
  ScratchDir outside;
  const std::string bytes = "this is no table\n\x01\x02";
  const fs::path source = outside.Write("odd.shoot", bytes);
  Build();
  panel_->SelectGun(2);
  panel_->SelectBullet(0);
  ASSERT_EQ(Find("bullet_x_eidt")->GetText(), "12") << "the factory table of gun 2 before";
  // The import copies the bytes as they are, even though they are not JSON, and the bullet then
  // shows zeros and both options cleared.
  EXPECT_TRUE(panel_->ImportGun(source));
  EXPECT_EQ(ReadFile(Gun(2)), bytes);
  EXPECT_EQ(Find("bullet_x_eidt")->GetText(), "0");
  EXPECT_EQ(Find("bullet_y_eidt")->GetText(), "0");
  EXPECT_EQ(Find("bullet_delay_eidt")->GetText(), "0");
  EXPECT_FALSE(Find<COptionUI>("bullet_x_check")->IsSelected());
  EXPECT_FALSE(Find<COptionUI>("bullet_y_check")->IsSelected());
  // An empty path (a cancelled dialog) changes nothing.
  EXPECT_FALSE(panel_->ImportGun({}));
  EXPECT_EQ(ReadFile(Gun(2)), bytes);
}

// The limit is inclusive: exactly 16 MiB is imported and a single byte more is refused.
TEST_F(ShootControl, AnImportOver16MiBIsRefusedAndTheGunFileStays) {
  ScratchDir outside;
  struct Case {
    const char* name;
    std::uintmax_t size;
    bool imported;
  } cases[] = {
      {"one byte over 16 MiB", 16u * 1024u * 1024u + 1u, false},
      {"much larger", 64u * 1024u * 1024u, false},
      {"exactly 16 MiB", 16u * 1024u * 1024u, true},
  };
  Build();
  panel_->SelectBullet(0);
  for (const Case& c : cases) {
    // The gun is reset to its factory copy before each case, so a refused import can be checked
    // against known content.
    ASSERT_TRUE(panel_->ResetGun(0)) << c.name;
    const fs::path source = outside.Write("big.shoot", "{}");
    fs::resize_file(source, c.size);  // sparse: no time spent writing
    EXPECT_EQ(panel_->ImportGun(source), c.imported) << c.name;
    if (c.imported) {
      EXPECT_EQ(fs::file_size(Gun(0)), c.size) << c.name;
      EXPECT_TRUE(panel_->GetNotice().isEmpty()) << c.name;
    } else {
      EXPECT_EQ(ReadFile(Gun(0)), FactoryTable(0)) << c.name;
      // A refused import sets the notice to the too-big text and shows the notice control, while a
      // successful import leaves the notice empty.
      EXPECT_EQ(panel_->GetNotice(), CResourceManager::GetInstance().GetText("shoot_import_too_big"))
          << c.name;
      EXPECT_TRUE(Find("shoot_notice_text")->IsVisible()) << c.name;
    }
  }
}

TEST_F(ShootControl, ExportCopiesTheGunFileByteForByte) {
  const std::string table = DistinctTable(12);
  user_.Write("ShootData_3.Shoot", table);
  Build();
  panel_->SelectGun(3);
  ScratchDir outside;
  EXPECT_TRUE(panel_->ExportGun(outside.path() / "out.shoot"));
  EXPECT_EQ(ReadFile(outside.path() / "out.shoot"), table);
  // An empty path exports nothing and reports failure.
  EXPECT_FALSE(panel_->ExportGun({}));
}

TEST_F(ShootControl, GunFilesAreRestoredFromTheFactoryCopiesAtStart) {
  // With an empty user folder, Build copies each of the four factory tables in.
  Build();  // a first start: all four restored
  for (int gun = 0; gun < kShootGunCount; ++gun) EXPECT_EQ(ReadFile(Gun(gun)), FactoryTable(gun)) << gun;

  const std::string users = DistinctTable(6);
  user_.Write("ShootData_0.Shoot", users);         // the user's own table: kept
  fs::remove(Gun(1));                              // deleted while closed: restored
  user_.Write("ShootData_2.Shoot", "not json {");  // unusable: kept aside, restored
  user_.Write("ShootData_3.Shoot", "[1, 2]");      // JSON but no table document: the same
  Build();
  EXPECT_EQ(ReadFile(Gun(0)), users);
  EXPECT_EQ(ReadFile(Gun(1)), FactoryTable(1));
  EXPECT_EQ(ReadFile(Gun(2)), FactoryTable(2));
  EXPECT_EQ(ReadFile(Gun(3)), FactoryTable(3));
  // Collects every file whose name contains ".bad-", keyed by the part before it, to show which
  // unusable files were set aside and with what content.
  std::map<std::string, std::string> kept;
  for (const auto& entry : fs::directory_iterator(user_.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".bad-") != std::string::npos)
      kept[name.substr(0, name.find(".bad-"))] = ReadFile(entry.path());
  }
  EXPECT_EQ(kept, (std::map<std::string, std::string>{{"ShootData_2.Shoot", "not json {"},
                                                      {"ShootData_3.Shoot", "[1, 2]"}}));
}

// Every non-digit is dropped, so "-7" gives 7 and " 08 " gives 8, an empty text gives 0, and
// anything above 65535 is limited to 65535.
TEST(ShootNumberFromText, DigitsOnlyLimitedTo16Bits) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"", 0},    {"abc", 0},       {"42", 42},       {"4a2", 42},
               {"-7", 7},  {"65535", 65535}, {"65536", 65535}, {"99999999999", 65535},
               {" 08 ", 8}};
  for (const Case& c : cases) EXPECT_EQ(ShootNumberFromText(QString::fromUtf8(c.text)), c.expected) << c.text;
}

}  // namespace
}  // namespace korvath
