#pragma once
// The program's language: the list of languages in "Language.config" of the
// factory documents, the user's choice stored as "LANGUAGE", and applying a
// language to the user interface (its fonts and every language text).
//
// "Language.config" holds {"Language": [{"Language_ID": 1033,
// "Language_name": "en", "Language_file": "language/en.xml",
// "Language_text": "language_english"}, ...]}: the ID is the stored value,
// the name is handed to the resource manager, the file is the language file
// (relative to the skin folder) and the text is the text id that names the
// language in a list. The position of an entry is its language index.
//
// "LANGUAGE" is one number in "settings.json" of the user's configuration
// folder ($XDG_CONFIG_HOME/Tarnwell Korvath Q7/), the place of the values the
// program keeps outside its documents.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvath {

class CPaintManagerUI;

struct LanguageEntry {
  uint32_t id = 0;     // "Language_ID"
  std::string name;    // "Language_name"
  std::string file;    // "Language_file"
  std::string textId;  // "Language_text"
};

// The languages of a "Language.config"; empty when the file is missing or
// unusable. Entries without a usable "Language_ID" keep their place (so the
// indices of the others stay right) with id 0 and can never match.
std::vector<LanguageEntry> ReadLanguageConfig(const std::filesystem::path& file);

// The face that the language named `name` ("Language_name") installs when
// the previous language was `previous` (nothing: none applied yet), or
// nothing when the fonts stay as they are. The face follows the language,
// whatever its place in the list: Thai ("th...") "Noto Sans Thai",
// Simplified Chinese ("zh_CN", "zh_SG", "zh-Hans"...) "汉仪菱心体简",
// Traditional Chinese ("zh_TW", "zh_HK", "zh_MO", "zh-Hant"...) "Noto Sans
// CJK TC Regular", any other language "Verdana Unicode MS", but only after
// one with a face of its own or none. A missing face falls back to the
// system's fonts (the package brings a CJK font).
std::optional<std::string> LanguageFontFace(std::string_view name, std::optional<std::string_view> previous);

// The index of the entry for the first of `preferred` (locale names such as
// "zh_CN", "zh-Hans-CN", "de"; the user's preferred languages, most wanted
// first) that the list has: the same name, else the same language (Chinese
// only in the same script); else the entry named "en"; else 0.
int LanguageIndexForLocales(const std::vector<LanguageEntry>& entries,
                            const std::vector<std::string>& preferred);

// Removes all fonts of `manager`, then installs the program's font slots with
// `face`: font 0 size 15, the default font size 14, font 1 size 14
// underlined, fonts 2 to 11 sizes 18, 30, 16, 20, 22, 14, 12, 11, 10, 28,
// and font 50 size 18 bold, all shared.
void InstallLanguageFonts(CPaintManagerUI& manager, const std::string& face);

// A number kept in "settings.json" of the configuration folder; nothing when
// it is absent or not a 32-bit unsigned number.
std::optional<uint32_t> ReadUserSettingDword(const std::filesystem::path& configDir, std::string_view name);
// Stores the number, keeping the file's other values; the file is replaced
// atomically (mode 0600, folder 0700). False when it did not reach the disk.
bool WriteUserSettingDword(const std::filesystem::path& configDir, std::string_view name, uint32_t value);

class CLanguage {
 public:
  enum class ApplyResult {
    kUnchanged,  // the index is the current one: nothing done
    kApplied,    // fonts (when the rules ask), texts and the stored value
    kNoEntry,    // no entry at that index: only the fonts were installed
  };

  // The factory "Language.config" and the user's configuration folder.
  CLanguage();
  CLanguage(std::filesystem::path configFile, std::filesystem::path configDir);

  // Reads "Language.config" again.
  void Reload();
  const std::vector<LanguageEntry>& Entries() const { return entries_; }

  // The index of the entry whose ID equals the stored "LANGUAGE"; 0 when the
  // value or the file is missing or no entry has that ID.
  int StoredIndex() const;
  // The language to start with: the stored one when it names an entry, else
  // (the first start) the one for the system's languages `preferred`, as
  // LanguageIndexForLocales picks it.
  int StartIndex(const std::vector<std::string>& preferred) const;
  std::optional<uint32_t> StoredId() const;

  // -1 until a language is applied.
  int CurrentIndex() const { return current_; }

  // Applies language `index` to the window of `manager`: fonts by the rules
  // above, then the entry's name and language file to the resource manager,
  // every text reloaded, and its ID stored as "LANGUAGE"; finally the window
  // is repainted. An index without an entry changes nothing but the fonts:
  // no texts are loaded and no value is stored.
  ApplyResult Apply(int index, CPaintManagerUI& manager);

 private:
  std::filesystem::path configFile_;
  std::filesystem::path configDir_;
  std::vector<LanguageEntry> entries_;
  int current_ = -1;
};

}  // namespace korvath
