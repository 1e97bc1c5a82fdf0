/*
 * Tests how CLanguage reads a language list, picks a start language from a stored choice or the
 * system locales, and applies a choice to a paint manager's fonts and the resource manager's
 * texts. It also tests the free rules LanguageFontFace and LanguageIndexForLocales and the
 * user-setting helpers. The fixture points the resource-manager singleton at the data directory's
 * skin and loads English before and after each test, so a test that switches language cannot leak
 * into the next. Lists are written as JSON into a scratch directory, and the settings file lives
 * in its config subfolder. The last test checks every textid the skin XML names against both
 * language files.
 */
#include "app/language.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

// Every data path is built from this variable, so it must name the folder that holds skin/ and
// DefaultData/.
QString DataDir() {
  return QString(getenv("KORVATH_DATA_DIR"));
}

class Language : public testing::Test {
 protected:
  // The resource manager is one instance for the whole process, so the skin path and the English
  // texts are set again for each test. The assert stops the test if the English file does not
  // load.
  void SetUp() override {
    CResourceManager::GetInstance().SetSkinPath(DataDir() + "/skin");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/en.xml"));
  }
  // Switching tests leave the singleton on Chinese; reloading English keeps later label checks,
  // which expect English texts, independent of test order.
  void TearDown() override { CResourceManager::GetInstance().LoadLanguage("language/en.xml"); }

  // A list of sixteen languages; the even ones use the English texts, the odd
  // ones the Chinese texts. Language i has the ID 1000 + i.
  std::filesystem::path WriteSixteenLanguages() {
    // Builds the JSON by hand. For i = 0 it appends {"Language_ID": 1000, "Language_name": "l0",
    // "Language_file": "language/en.xml"}; each later entry is preceded by a comma.
    std::string list = "{\"Language\": [";
    for (int i = 0; i < 16; ++i) {
      list += std::string(i ? "," : "") + "{\"Language_ID\": " + std::to_string(1000 + i) +
              ", \"Language_name\": \"l" + std::to_string(i) + "\", \"Language_file\": \"language/" +
              (i % 2 ? "zh_CN.xml" : "en.xml") + "\"}";
    }
    // Write returns the file's path, which the caller hands to CLanguage.
    return scratch.Write("Language.config", list + "]}");
  }
  // Holds settings.json, the file the stored-value tests read and overwrite.
  std::filesystem::path ConfigDir() const { return scratch.path() / "config"; }

  // The tests rely on it starting with no settings file, so nothing is stored at first.
  test::ScratchDir scratch;
  // A paint manager without a window: Apply installs its font table into it.
  CPaintManagerUI manager{nullptr};
};

// All six entries load en.xml, so only their names differ. The faces must therefore come from the
// name, not from the position in the list.
TEST_F(Language, FontsFollowEachLanguageWhateverItsPlaceInTheList) {
  // Traditional Chinese first, Thai and Simplified Chinese somewhere in the
  // middle: the faces go with the languages, not with the places.
  const char* names[] = {"zh_TW", "en", "de", "th", "fr", "zh_CN"};
  std::string list = "{\"Language\": [";
  for (int i = 0; i < 6; ++i)
    list += std::string(i ? "," : "") + "{\"Language_ID\": " + std::to_string(1000 + i) +
            ", \"Language_name\": \"" + names[i] + "\", \"Language_file\": \"language/en.xml\"}";
  CLanguage language(scratch.Write("Language.config", list + "]}"), ConfigDir());
  ASSERT_EQ(language.Entries().size(), 6u);

  // Index 2 is German, which uses the shared face; as the first Apply it still installs the whole
  // font table.
  ASSERT_EQ(language.Apply(2, manager), CLanguage::ApplyResult::kApplied);
  EXPECT_EQ(manager.GetFont(0).family(), "Verdana Unicode MS") << "the first language always installs fonts";
  EXPECT_EQ(manager.GetFont(0).pixelSize(), 15);
  EXPECT_EQ(manager.GetDefaultFont().pixelSize(), 14);
  EXPECT_TRUE(manager.GetFont(1).underline());
  EXPECT_EQ(manager.GetFont(3).pixelSize(), 30);
  EXPECT_EQ(manager.GetFont(11).pixelSize(), 28);
  EXPECT_TRUE(manager.GetFont(50).bold());
  EXPECT_EQ(manager.GetFont(50).pixelSize(), 18);

  // Mark the fonts: French after German must leave them alone.
  manager.AddFont(0, "Marker", 9, false, false, false, true);
  // German and French both use the shared face, so no face change is asked for and the marker on
  // font 0 survives.
  ASSERT_EQ(language.Apply(4, manager), CLanguage::ApplyResult::kApplied);
  EXPECT_EQ(manager.GetFont(0).family(), "Marker");
  EXPECT_EQ(language.CurrentIndex(), 4);
  // Applying the index that is already current reports kUnchanged.
  EXPECT_EQ(language.Apply(4, manager), CLanguage::ApplyResult::kUnchanged);

  struct Step {
    int index;
    const char* face;
  } steps[] = {
      {5, "汉仪菱心体简"},              // Simplified Chinese at index 5
      {1, "Verdana Unicode MS"},        // after it, the shared face comes back
      {3, "Noto Sans Thai"},            // Thai at index 3
      {0, "Noto Sans CJK TC Regular"},  // Traditional Chinese at index 0
      {2, "Verdana Unicode MS"},
  };
  // Font 0 is marked again before each step, so a match proves that this Apply set the face. Font
  // 6 shows that the face reaches more than the first slot.
  for (const Step& step : steps) {
    manager.AddFont(0, "Marker", 9, false, false, false, true);
    ASSERT_EQ(language.Apply(step.index, manager), CLanguage::ApplyResult::kApplied) << step.index;
    EXPECT_EQ(manager.GetFont(0).family(), step.face) << "language " << names[step.index];
    EXPECT_EQ(manager.GetFont(6).family(), step.face) << "language " << names[step.index];
  }
}

TEST(LanguageRules, FacesByNameInEveryCommonSpelling) {
  struct Case {
    const char* name;
    const char* face;
  } cases[] = {
      {"zh_CN", "汉仪菱心体简"},
      {"zh-Hans", "汉仪菱心体简"},
      {"zh_SG", "汉仪菱心体简"},
      {"zh", "汉仪菱心体简"},
      {"zh_TW", "Noto Sans CJK TC Regular"},
      {"zh-Hant-HK", "Noto Sans CJK TC Regular"},
      {"zh_HK", "Noto Sans CJK TC Regular"},
      {"th", "Noto Sans Thai"},
      {"th_TH", "Noto Sans Thai"},
      {"en", "Verdana Unicode MS"},
      {"", "Verdana Unicode MS"},
  };
  // With no previous language every name yields a face. Underscore and hyphen spellings, script
  // and region suffixes map alike, and the empty name falls back to the shared face.
  for (const Case& c : cases) EXPECT_EQ(LanguageFontFace(c.name, std::nullopt), c.face) << c.name;
  // From en to de the face stays the same, so nullopt means no change. From th to de the shared
  // face has to come back.
  EXPECT_EQ(LanguageFontFace("de", "en"), std::nullopt) << "shared face stays";
  EXPECT_EQ(LanguageFontFace("de", "th"), "Verdana Unicode MS");
}

TEST(LanguageRules, TheFirstStartFollowsTheSystemLanguages) {
  // Only the names matter to the index rules; other entry fields stay default.
  std::vector<LanguageEntry> entries(4);
  entries[0].name = "de";
  entries[1].name = "zh_CN";
  entries[2].name = "en";
  entries[3].name = "pt_BR";
  struct Case {
    std::vector<std::string> preferred;
    int index;
  } cases[] = {
      {{"zh_CN.UTF-8"}, 1},
      {{"zh-Hans-CN", "zh-CN"}, 1},
      {{"zh_SG"}, 1},           // same script
      {{"zh_TW"}, 2},           // traditional Chinese is not simplified: English
      {{"de_AT@euro"}, 0},      // same language
      {{"pt-PT"}, 3},           // same language, other country
      {{"fr_FR", "de_DE"}, 0},  // the first the list has
      {{"C"}, 2},               // no language: English
      {{}, 2},
      {{"ja_JP"}, 2},
  };
  // The joined locale names only label a failure.
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& p : c.preferred) name += p + " ";
    EXPECT_EQ(LanguageIndexForLocales(entries, c.preferred), c.index) << name;
  }
  std::vector<LanguageEntry> noEnglish(1);
  noEnglish[0].name = "fr";
  // No English entry and no matching locale: the fallback is index 0.
  EXPECT_EQ(LanguageIndexForLocales(noEnglish, {"ja"}), 0);
}

TEST_F(Language, AStoredChoiceWinsOverTheSystemLanguage) {
  // The shipped list. The checks below expect it to hold en and zh_CN entries and no German one.
  const std::filesystem::path config = DataDir().toStdString() + "/DefaultData/Language.config";
  CLanguage language(config, ConfigDir());
  // Nothing is stored yet, so the given system locale decides.
  EXPECT_EQ(language.Entries()[language.StartIndex({"zh_CN"})].name, "zh_CN") << "first start";
  EXPECT_EQ(language.Entries()[language.StartIndex({"de_DE"})].name, "en") << "first start, no German";
  // A stored ID that names an entry (here the en one, as the next check shows) wins over the
  // system locale.
  ASSERT_TRUE(WriteUserSettingDword(ConfigDir(), "LANGUAGE", 1033));
  EXPECT_EQ(language.Entries()[language.StartIndex({"zh_CN"})].name, "en") << "the user's choice stays";
  // A stored ID without an entry is ignored, and the system locale decides again.
  ASSERT_TRUE(WriteUserSettingDword(ConfigDir(), "LANGUAGE", 4242));
  EXPECT_EQ(language.Entries()[language.StartIndex({"zh_CN"})].name, "zh_CN") << "a stored ID without entry";
}

TEST_F(Language, SwitchReloadsLabelTextsAndTheChoiceSurvivesANewInstance) {
  const std::filesystem::path config = DataDir().toStdString() + "/DefaultData/Language.config";
  CLanguage language(config, ConfigDir());
  ASSERT_GE(language.Entries().size(), 2u);
  // StoredIndex gives 0 both when nothing is stored and, as a later test shows, when the stored ID
  // has no entry.
  EXPECT_EQ(language.StoredIndex(), 0) << "nothing stored yet";

  CLabelUI label;
  // The label gets its text ID before any Apply; its text must follow each language switch that
  // comes after.
  label.SetTextId("light_control_on");
  ASSERT_EQ(language.Apply(0, manager), CLanguage::ApplyResult::kApplied);
  EXPECT_EQ(label.GetText(), "Lighting: PC control");

  ASSERT_EQ(language.Apply(1, manager), CLanguage::ApplyResult::kApplied);
  EXPECT_EQ(label.GetText(), "控制灯光");
  EXPECT_EQ(CResourceManager::GetInstance().GetLanguage(), "zh_CN");
  // Apply stores the chosen entry's Language_ID in the settings file.
  EXPECT_EQ(ReadUserSettingDword(ConfigDir(), "LANGUAGE"), 2052u);

  // A new instance reads the stored choice but has applied nothing yet, so CurrentIndex is -1.
  CLanguage restarted(config, ConfigDir());
  EXPECT_EQ(restarted.StoredIndex(), 1);
  EXPECT_EQ(restarted.CurrentIndex(), -1);
}

TEST_F(Language, StoredValueWithoutEntryReadsAsZeroAndOtherSettingsAreKept) {
  CLanguage language(WriteSixteenLanguages(), ConfigDir());
  // Written first so that the later LANGUAGE writes have to keep it.
  ASSERT_TRUE(WriteUserSettingDword(ConfigDir(), "OTHER", 77));
  // 1009 is 1000 + 9, the ID of entry 9 among the sixteen.
  ASSERT_TRUE(WriteUserSettingDword(ConfigDir(), "LANGUAGE", 1009));
  EXPECT_EQ(language.StoredIndex(), 9);
  ASSERT_TRUE(WriteUserSettingDword(ConfigDir(), "LANGUAGE", 4242));
  EXPECT_EQ(language.StoredIndex(), 0);
  EXPECT_EQ(ReadUserSettingDword(ConfigDir(), "OTHER"), 77u);

  // A value that is no 32-bit number reads as missing.
  scratch.Write("config/settings.json", "{\"LANGUAGE\": \"1009\"}");
  // A string is not a number, even when it holds digits.
  EXPECT_EQ(language.StoredIndex(), 0);
  // -3 does not fit an unsigned 32-bit value, so StoredId is empty.
  scratch.Write("config/settings.json", "{\"LANGUAGE\": -3}");
  EXPECT_FALSE(language.StoredId().has_value());
}

// A settings file that cannot be used as it is is kept aside before the
// value asked for replaces it; a usable one keeps its other members.
TEST_F(Language, AHostileSettingsFileIsKeptAsideBeforeItIsReplaced) {
  // Invalid JSON, an array, a bare string and a truncated object: none can take the LANGUAGE
  // member as it is.
  for (const char* text : {"not json", "[1, 2, 3]", "\"LANGUAGE\"", "{\"LANGUAGE\": "}) {
    // A separate directory per text, so each pass finds exactly one kept copy.
    test::ScratchDir config;
    config.Write("settings.json", text);
    ASSERT_TRUE(WriteUserSettingDword(config.path(), "LANGUAGE", 1033)) << text;
    EXPECT_EQ(ReadUserSettingDword(config.path(), "LANGUAGE"), 1033u) << text;
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(config.path()))
      if (entry.path().filename().string().rfind("settings.json.bad-", 0) == 0) {
        ++kept;
        EXPECT_EQ(test::ReadFile(entry.path()), text);
      }
    EXPECT_EQ(kept, 1) << text;
  }
}

TEST_F(Language, IndexWithoutEntryInstallsFontsButStoresNothing) {
  // The list file does not exist, so there are no entries.
  CLanguage missing(scratch.path() / "absent.config", ConfigDir());
  EXPECT_TRUE(missing.Entries().empty());
  EXPECT_EQ(missing.StoredIndex(), 0);
  CLabelUI label;
  label.SetTextId("light_control_on");
  // Index 0 has no entry: the fonts are installed, but no language file is loaded and no ID is
  // stored.
  EXPECT_EQ(missing.Apply(0, manager), CLanguage::ApplyResult::kNoEntry);
  EXPECT_EQ(manager.GetFont(0).family(), "Verdana Unicode MS") << "the window still gets its fonts";
  EXPECT_EQ(label.GetText(), "Lighting: PC control") << "the texts stay";
  EXPECT_FALSE(ReadUserSettingDword(ConfigDir(), "LANGUAGE").has_value()) << "no bogus ID is stored";
}

// Every text id that the skin names, and every language name of the list,
// has a text in each language file.
TEST(LanguageFiles, CoverEveryTextIdOfTheSkin) {
  const QString skin = DataDir() + "/skin";
  QSet<QString> used;
  // All skin XML files, subfolders included, following symbolic links.
  QDirIterator it(skin, {"*.xml"}, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
  while (it.hasNext()) {
    QString path = it.next();
    // The language files hold the texts themselves and are not searched for textid attributes.
    if (path.contains("/language/")) continue;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      for (const QXmlStreamAttribute& attribute : xml.attributes())
        if (attribute.name() == QLatin1String("textid")) used.insert(attribute.value().toString());
    }
    ASSERT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
  }
  // If the data path were wrong the set would be empty and the coverage check would prove nothing.
  ASSERT_FALSE(used.isEmpty());
  // The list's language names are shown through their textId, so those IDs must have texts too;
  // entries without one are skipped.
  for (const LanguageEntry& entry :
       ReadLanguageConfig(DataDir().toStdString() + "/DefaultData/Language.config"))
    if (!entry.textId.empty()) used.insert(QString::fromStdString(entry.textId));

  for (const char* file : {"language/en.xml", "language/zh_CN.xml"}) {
    // This test has no fixture, so it sets the skin path itself before each load.
    CResourceManager::GetInstance().SetSkinPath(skin);
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(file)) << file;
    for (const QString& id : used)
      EXPECT_TRUE(CResourceManager::GetInstance().HasText(id)) << file << " lacks " << id.toStdString();
  }
  // Leaves the singleton on English for the tests that follow.
  CResourceManager::GetInstance().LoadLanguage("language/en.xml");
}

}  // namespace
}  // namespace korvath
