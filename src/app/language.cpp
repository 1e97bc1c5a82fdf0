/*
 * Reads the language list and the stored choice, picks a start language from locale names, chooses
 * a language's font face, installs the font slots and applies a language. Locale names are
 * normalised to lower case with '_' and without encoding or modifier; the part before the first
 * '_' drives both matching and face choice. CLanguage keeps the entry list and the current index;
 * Apply installs fonts when needed, hands name and file to the resource manager, reloads texts,
 * stores the ID in settings.json and ends with the DPI pass.
 */
#include "app/language.h"

#include <json/value.h>

#include <QString>
#include <array>
#include <cctype>

#include "common/paths.h"
#include "common/trace.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

constexpr const char* kSettingsFile = "settings.json";
constexpr std::string_view kLanguageValue = "LANGUAGE";

enum class Face { kShared, kThai, kSimplifiedChinese, kTraditionalChinese };

// Locale names compared as "ll_rr" in lower case with '_' ("zh-Hant-TW" is "zh_hant_tw").
std::string Normalised(std::string_view name) {
  // Each '-' becomes '_' and every other character lower case; "de-DE@euro" becomes "de_de@euro",
  // then is cut to "de_de".
  std::string out;
  for (char c : name) out += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "en_US.UTF-8", "de_DE@euro": the encoding and modifier say nothing of the language.
  return out.substr(0, out.find_first_of(".@"));
}

std::string LanguagePart(const std::string& normalised) {
  // Without '_' the whole name is the language: "de" gives "de", "zh_tw" gives "zh".
  return normalised.substr(0, normalised.find('_'));
}

// Chinese in traditional characters: Taiwan, Hong Kong, Macau, or "Hant".
bool IsTraditionalChinese(const std::string& normalised) {
  if (LanguagePart(normalised) != "zh") return false;
  // The parts are searched anywhere in the name, so "zh_hant_tw" matches on "_hant"; "zh_cn"
  // matches none and counts as simplified.
  for (std::string_view part : {"_hant", "_tw", "_hk", "_mo"})
    if (normalised.find(part) != std::string::npos) return true;
  return false;
}

Face FaceOf(std::string_view name) {
  const std::string n = Normalised(name);
  const std::string language = LanguagePart(n);
  // Only the language part counts, so "th" and "th_th" are both Thai.
  if (language == "th") return Face::kThai;
  if (language == "zh") return IsTraditionalChinese(n) ? Face::kTraditionalChinese : Face::kSimplifiedChinese;
  return Face::kShared;
}

std::optional<uint32_t> AsDword(const Json::Value& v) {
  // Strings and fractions such as 3.5 give nothing; the range check also catches the -1 fallback.
  if (!v.isIntegral()) return std::nullopt;
  int64_t n = json::AsInt(v, -1);
  if (n < 0 || n > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<uint32_t>(n);
}

}  // namespace

std::vector<LanguageEntry> ReadLanguageConfig(const std::filesystem::path& file) {
  std::vector<LanguageEntry> entries;
  Json::Value doc;
  // A missing or unusable file gives an empty list, so every lookup falls to 0 and Apply reports
  // kNoEntry.
  if (JsonFileStore().ReadJsonFile(file, doc) != ReadStatus::kOk) {
    Trace("app", "language list not readable: " + file.string());
    return entries;
  }
  const Json::Value& list = json::Member(doc, "Language");
  for (uint32_t i = 0; i < json::ArraySize(list); ++i) {
    const Json::Value& item = json::Element(list, i);
    LanguageEntry entry;
    // A bad or missing ID becomes 0 but the entry still takes its place.
    entry.id = AsDword(json::Member(item, "Language_ID")).value_or(0);
    entry.name = json::AsString(json::Member(item, "Language_name"));
    entry.file = json::AsString(json::Member(item, "Language_file"));
    entry.textId = json::AsString(json::Member(item, "Language_text"));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::string> LanguageFontFace(std::string_view name, std::optional<std::string_view> previous) {
  switch (FaceOf(name)) {
    case Face::kThai:
      return std::string("Noto Sans Thai");
    case Face::kSimplifiedChinese:
      return std::string("汉仪菱心体简");
    case Face::kTraditionalChinese:
      return std::string("Noto Sans CJK TC Regular");
    case Face::kShared:
      break;
  }
  // The other languages share one face; it is installed only when coming
  // from a language with a face of its own (or from none).
  if (!previous || FaceOf(*previous) != Face::kShared) return std::string("Verdana Unicode MS");
  return std::nullopt;
}

int LanguageIndexForLocales(const std::vector<LanguageEntry>& entries,
                            const std::vector<std::string>& preferred) {
  for (const std::string& locale : preferred) {
    const std::string wanted = Normalised(locale);
    // Empty, "C" and "POSIX" names name no language and are skipped.
    if (wanted.empty() || wanted == "c" || wanted == "posix") continue;
    // Exact names are tried across the whole list before any partial match, so "pt_BR" picks
    // "pt_br" over an earlier "pt".
    for (size_t i = 0; i < entries.size(); ++i)
      if (Normalised(entries[i].name) == wanted) return static_cast<int>(i);
    // Second pass by language part: "de_AT" takes the first of "de" or "de_de".
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string have = Normalised(entries[i].name);
      if (LanguagePart(have) != LanguagePart(wanted)) continue;
      // Simplified and traditional Chinese are not each other's stand-in.
      if (LanguagePart(wanted) == "zh" && IsTraditionalChinese(have) != IsTraditionalChinese(wanted))
        continue;
      return static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < entries.size(); ++i)
    if (Normalised(entries[i].name) == "en") return static_cast<int>(i);
  // Also 0 for an empty list, which Apply then reports as kNoEntry.
  return 0;
}

void InstallLanguageFonts(CPaintManagerUI& manager, const std::string& face) {
  const QString f = QString::fromStdString(face);
  // Everything is removed first so each slot below is filled afresh with the new face.
  manager.RemoveAllFonts();
  manager.AddFont(0, f, 15, false, false, false, true);
  manager.SetDefaultFont(f, 14, false, false, false, true);
  manager.AddFont(1, f, 14, false, true, false, true);
  // Slot 2 + i gets kSizes[i]: slot 2 is 18, slot 11 is 28.
  static constexpr std::array<int, 10> kSizes = {18, 30, 16, 20, 22, 14, 12, 11, 10, 28};
  for (int i = 0; i < static_cast<int>(kSizes.size()); ++i)
    manager.AddFont(2 + i, f, kSizes[i], false, false, false, true);
  manager.AddFont(50, f, 18, true, false, false, true);
}

std::optional<uint32_t> ReadUserSettingDword(const std::filesystem::path& configDir, std::string_view name) {
  Json::Value doc;
  if (JsonFileStore().ReadJsonFile(configDir / kSettingsFile, doc) != ReadStatus::kOk) return std::nullopt;
  return AsDword(json::Member(doc, name));
}

bool WriteUserSettingDword(const std::filesystem::path& configDir, std::string_view name, uint32_t value) {
  if (!EnsurePrivateFolder(configDir)) return false;
  const std::filesystem::path file = configDir / kSettingsFile;
  // A file that cannot be used as it is (not JSON, no object) is kept aside
  // as "settings.json.bad-<time>" before the value asked for replaces it; the
  // other members of a usable file are kept.
  Json::Value doc = ReadDocumentForUpdate(file);
  json::MutableMember(doc, name) = Json::Value(static_cast<Json::UInt>(value));
  // WriteJsonFile returning 0 is taken as success.
  return JsonFileStore().WriteJsonFile(file, doc) == 0;
}

CLanguage::CLanguage() : CLanguage(DefaultDataDir() / "Language.config", UserConfigDir()) {}

CLanguage::CLanguage(std::filesystem::path configFile, std::filesystem::path configDir)
    : configFile_(std::move(configFile)), configDir_(std::move(configDir)) {
  Reload();
}

void CLanguage::Reload() {
  entries_ = ReadLanguageConfig(configFile_);
}

std::optional<uint32_t> CLanguage::StoredId() const {
  return ReadUserSettingDword(configDir_, kLanguageValue);
}

int CLanguage::StoredIndex() const {
  std::optional<uint32_t> id = StoredId();
  if (!id) return 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].id == *id && *id != 0) return static_cast<int>(i);
  return 0;
}

int CLanguage::StartIndex(const std::vector<std::string>& preferred) const {
  if (std::optional<uint32_t> id = StoredId(); id && *id != 0)
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].id == *id) return static_cast<int>(i);
  return LanguageIndexForLocales(entries_, preferred);
}

CLanguage::ApplyResult CLanguage::Apply(int index, CPaintManagerUI& manager) {
  // Apply(-1) before any language is applied also returns kUnchanged.
  if (index == current_) return ApplyResult::kUnchanged;
  // An index outside the list yields an empty name, whose face is the shared one.
  auto nameAt = [this](int i) -> std::string_view {
    return i >= 0 && i < static_cast<int>(entries_.size()) ? std::string_view(entries_[i].name)
                                                           : std::string_view();
  };
  std::optional<std::string_view> previous;
  // On the first Apply previous stays empty, so the shared face is installed too.
  if (current_ != -1) previous = nameAt(current_);
  if (std::optional<std::string> face = LanguageFontFace(nameAt(index), previous))
    InstallLanguageFonts(manager, *face);
  // Set even for an index without an entry, so repeating that index returns kUnchanged.
  current_ = index;

  if (index < 0 || index >= static_cast<int>(entries_.size())) {
    Trace("app", "no language entry " + std::to_string(index));
    manager.ResetDPIAssets();
    return ApplyResult::kNoEntry;
  }
  const LanguageEntry& entry = entries_[index];
  CResourceManager& resources = CResourceManager::GetInstance();
  resources.SetLanguage(QString::fromStdString(entry.name));
  resources.LoadLanguage(QString::fromStdString(entry.file));
  resources.ReloadText();

  // A failed write is only traced; Apply still returns kApplied.
  if (WriteUserSettingDword(configDir_, kLanguageValue, entry.id))
    Trace("app", "写成功！");
  else
    Trace("app", "LANGUAGE not stored in " + configDir_.string());

  // New fonts reach the controls through the DPI pass, which also repaints.
  manager.ResetDPIAssets();
  return ApplyResult::kApplied;
}

}  // namespace korvath
