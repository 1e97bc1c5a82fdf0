/*
 * Keeps one device type's macro list and macro files in step, both on disk and in memory.
 * LoadMacroList fills entries_ from "macro.config". AddMacro and RenameMacro rewrite that file
 * through ReadDocumentForUpdate and WriteJsonFile before they change entries_, while RemoveEntry
 * erases the entry first and then writes. A macro file is found from its entry's Guid through
 * MacroFilePath. Key assignments name a macro by its list position, so deleting a macro also walks
 * every profile document in the folder and renumbers references with AdjustMacroReference.
 * MacroEvent wraps one JSON event object, EncodeMacroEvent packs it into four device bytes, and
 * MacroEventName maps it to an editor text id.
 */
#include "macros/macro_store.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "common/trace.h"
#include "profiles/json_access.h"

namespace korvath {
namespace {

constexpr std::string_view kTraceCategory = "macro";

// Letter case folded for the name comparisons: ASCII, Latin-1, Greek and Cyrillic capitals.
wchar_t FoldCase(wchar_t c) {
  // A matched capital becomes its small letter by adding 0x20; for example L'A' (0x41) becomes
  // L'a' (0x61). 0xD7 and 0x3A2 lie inside these ranges but are left unchanged.
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return static_cast<wchar_t>(c + 0x20);
  // This range is shifted by 0x50 instead of 0x20. Any other character, small letters included,
  // comes back unchanged.
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 0x50);
  return c;
}

// Lengths are compared first, so std::equal never reads past b. Folding maps one character to one,
// so L"Macro_1" equals L"MACRO_1".
bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return FoldCase(x) == FoldCase(y); });
}

bool IsBlank(std::wstring_view text) {
  constexpr std::wstring_view kSpace = L" \t\r\n\v\f\u00A0\u3000";
  // A text is blank when no character outside kSpace is found, so an empty text counts as blank.
  // U+00A0 and U+3000 count as space along with ASCII white space.
  return text.find_first_not_of(kSpace) == std::wstring_view::npos;
}

// Turns "Delay" into an integer whatever its JSON type. Text goes through ReadLeadingDecimal, so
// "250ms" gives 250. A missing member or any other type gives 0.
int64_t DelayOf(const Json::Value& delay) {
  switch (delay.type()) {
    case Json::stringValue:
      return ReadLeadingDecimal(json::AsString(delay));
    case Json::intValue:
    case Json::uintValue:
      return json::AsInt(delay);
    case Json::realValue:
      // Parsing stops at the first character that is not a digit, so 12.5 gives 12 and a real
      // whose text is "1e+20" gives 1.
      return ReadLeadingDecimal(delay.asString());  // its decimal text, "12.5" or "1e+20"
    default:
      return 0;
  }
}

}  // namespace

// Skips spaces and the control characters \t to \r, takes one sign, then adds up digits; "  -42x"
// gives -42.
int64_t ReadLeadingDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // The test is true exactly when value * 10 + digit would pass kMax. The value then sticks at
    // kMax, so "99999999999999999999" gives kMax.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  // Negating a saturated value gives -kMax, never the int64 minimum.
  return negative ? -value : value;
}

MacroEvent::MacroEvent() : object_(Json::objectValue) {}

MacroEvent::MacroEvent(Json::Value object) : object_(std::move(object)) {
  // Replacing a non-object lets every later member read and write work on an object.
  if (!object_.isObject()) object_ = Json::Value(Json::objectValue);
}

MacroEvent MacroEvent::Make(bool down, uint8_t type, uint8_t button, int64_t delay) {
  MacroEvent event;
  event.SetDown(down);
  event.SetButton(button);
  event.SetType(type);
  // The delay is stored as decimal text, the same form SaveMacro writes; 300 becomes "300".
  event.SetDelayText(std::to_string(delay));
  return event;
}

bool MacroEvent::IsDown() const {
  return json::AsString(json::Member(object_, "Action")) == "down";
}
int64_t MacroEvent::Type() const {
  return json::AsInt(json::Member(object_, "Type"));
}
int64_t MacroEvent::Button() const {
  return json::AsInt(json::Member(object_, "Button"));
}
int64_t MacroEvent::Delay() const {
  return DelayOf(json::Member(object_, "Delay"));
}
void MacroEvent::SetDown(bool down) {
  object_["Action"] = down ? "down" : "up";
}
void MacroEvent::SetType(int64_t type) {
  object_["Type"] = static_cast<Json::Int64>(type);
}
void MacroEvent::SetButton(int64_t button) {
  object_["Button"] = static_cast<Json::Int64>(button);
}
void MacroEvent::SetDelayText(const std::string& text) {
  object_["Delay"] = text;
}

std::array<uint8_t, 4> EncodeMacroEvent(const MacroEvent& event) {
  // Only the low 16 bits of the delay are sent, low byte first, and type and button keep only
  // their low byte. Example: delay 300, type 10, down, button 4 gives {0x2C, 0x01, 0x8A, 0x04}.
  auto delay = static_cast<uint64_t>(event.Delay());
  auto type = static_cast<uint8_t>(static_cast<uint64_t>(event.Type()) & 0xFF);
  if (event.IsDown()) type |= 0x80;
  return {static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>((delay >> 8) & 0xFF), type,
          static_cast<uint8_t>(static_cast<uint64_t>(event.Button()) & 0xFF)};
}

const std::array<MacroMouseRow, 14>& MacroMouseTable() {
  // Rows 0-9 are button events in down/up pairs and rows 10-13 are the four move directions.
  // MacroEventName depends on this split by index.
  static constexpr std::array<MacroMouseRow, 14> table{{
      {0x0201, 0x81, 0x01, "mouse_key_left"},
      {0x0202, 0x01, 0x01, "mouse_key_left"},
      {0x0204, 0x81, 0x02, "mouse_key_right"},
      {0x0205, 0x01, 0x02, "mouse_key_right"},
      {0x0207, 0x81, 0x04, "mouse_key_middle"},
      {0x0208, 0x01, 0x04, "mouse_key_middle"},
      {0x020B, 0x81, 0x10, "mouse_key_forward"},
      {0x020C, 0x01, 0x10, "mouse_key_forward"},
      {0x020B, 0x81, 0x08, "mouse_key_back"},
      {0x020C, 0x01, 0x08, "mouse_key_back"},
      {4, 0x84, 0, "mouse_move_to_left_text"},
      {4, 0x04, 0, "mouse_move_to_right_text"},
      {5, 0x85, 0, "mouse_move_to_up_text"},
      {5, 0x05, 0, "mouse_move_to_down_text"},
  }};
  return table;
}

const char* MacroEventName(const MacroEvent& event) {
  const auto& mouse = MacroMouseTable();
  int64_t type = event.Type();
  int64_t button = event.Button();
  switch (type) {
    case kMacroMouseButton:
      // Rows are matched by button bit alone, so the first row of a pair gives the name, and down
      // and up share one text id.
      for (std::size_t i = 0; i < 10; ++i)
        if (mouse[i].button == button) return mouse[i].textId;
      return nullptr;
    case kMacroMoveX:
    case kMacroMoveY: {
      // The move rows differ only in bit 7, so IsDown picks the direction: type 4 down looks for
      // 0x84 (left) and type 4 up looks for 0x04 (right).
      auto wanted = static_cast<uint8_t>(type | (event.IsDown() ? 0x80 : 0));
      for (std::size_t i = 10; i < mouse.size(); ++i)
        if (mouse[i].typeByte == wanted) return mouse[i].textId;
      return nullptr;
    }
    case kMacroModifier:
      // Modifiers are KeyCodeTable rows 0-7, matched by their bit in data1. The name comes from
      // the same row of KeyNameTable.
      for (std::size_t i = 0; i < 8; ++i)
        if (KeyCodeTable()[i].data1 == button) return KeyNameTable()[i];
      return nullptr;
    case kMacroKey:
      // Ordinary keys start at row 8. Only keyboard rows with data1 0 count, and their data2 is
      // compared with the HID usage.
      for (std::size_t i = 8; i < kKeyCodeRowCount; ++i) {
        const KeyItem& row = KeyCodeTable()[i];
        if (row.type == kKeyFnKeyboard && row.data1 == 0 && row.data2 == button) return KeyNameTable()[i];
      }
      return nullptr;
    default:
      return nullptr;
  }
}

std::vector<MacroEntry> ReadMacroList(const std::filesystem::path& listFile, ReadStatus* status) {
  std::vector<MacroEntry> entries;
  ReadStatus ignored = ReadStatus::kMissing;
  // When the caller passes no status, the result is written to a local instead, so the code below
  // can always set it.
  ReadStatus& result = status ? *status : ignored;
  result = ReadStatus::kMissing;
  if (listFile.empty()) return entries;
  Json::Value document;
  result = JsonFileStore().ReadJsonFile(listFile, document);
  const Json::Value& list = json::Member(document, "MacroInfo");
  // The limit is checked before any entry is built, so a list of 51 gives no entries at all, not
  // the first 50.
  if (result == ReadStatus::kOk && json::ArraySize(list) > kMaxMacros) {
    Trace(kTraceCategory, "macro list over the limit: " + listFile.string());
    result = ReadStatus::kUnreadable;
    return entries;
  }
  // Entries keep the array order, which is the position that key assignments refer to.
  for (uint32_t i = 0; i < json::ArraySize(list); ++i) {
    entries.push_back(MacroEntry{Utf8ToWide(json::AsString(json::Member(list[i], "MacroName"))),
                                 json::AsString(json::Member(list[i], "Guid"))});
  }
  return entries;
}

// Example with removedIndex 2: data1 2 becomes the defaults, data1 5 becomes 4, and data1 1 is
// left alone and returns false.
bool AdjustMacroReference(KeyItem& current, const KeyItem& defaults, int removedIndex) {
  if (!IsMacroItem(current) || removedIndex < 0) return false;
  if (current.data1 == removedIndex) {
    uint16_t id = current.id;
    current = defaults;
    // The key's id is restored after the defaults are copied over, so the item stays on its own
    // key.
    current.id = id;
    return true;
  }
  if (current.data1 > removedIndex) {
    --current.data1;
    return true;
  }
  return false;
}

void MacroStore::LoadMacroList() {
  entries_.clear();
  names_.clear();
  // The lists are cleared before this check, so an empty folder leaves the store empty.
  if (folder_.empty()) return;
  ReadStatus status = ReadStatus::kMissing;
  entries_ = ReadMacroList(ListFilePath(), &status);
  // An unreadable list is set aside before any later write could replace it; a missing file needs
  // nothing.
  if (status == ReadStatus::kUnreadable) KeepBadFile(ListFilePath());
  // names_ is filled only here, so later adds, renames and deletes show in entries_ but not in
  // GetMacroNames until the next load.
  for (const MacroEntry& entry : entries_) names_.push_back(entry.name);
}

bool MacroStore::NameTaken(const std::wstring& name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const MacroEntry& e) { return EqualIgnoringCase(e.name, name); });
}

std::wstring MacroStore::AddMacro() {
  if (entries_.size() >= kMaxMacros || folder_.empty()) return {};
  std::wstring name;
  // Counts up from 1 to the first name no entry holds, ignoring case. With "Macro_1" and "macro_3"
  // present this gives "macro_2".
  for (int n = 1;; ++n) {
    name = L"macro_" + std::to_wstring(n);
    if (!NameTaken(name)) break;
  }
  // The callback marks an id as in use when an entry holds it or a ".mac" file for it already
  // exists.
  std::string guid = store_.MakeTimestampId([&](const std::string& id) {
    if (std::any_of(entries_.begin(), entries_.end(), [&](const MacroEntry& e) { return e.guid == id; }))
      return true;
    std::error_code ec;
    return std::filesystem::exists(FileForId(folder_, id, ".mac"), ec);
  });
  // The new element goes at the current size, after the last entry, matching the push_back below.
  const auto index = static_cast<int64_t>(entries_.size());
  Json::Value document = ReadDocumentForUpdate(ListFilePath(), "MacroInfo");
  Json::Value* element = json::MutableElement(json::MutableMember(document, "MacroInfo"), index);
  if (!element) return {};
  json::MutableMember(*element, "MacroName") = WideToUtf8(name);
  json::MutableMember(*element, "Guid") = guid;
  // The file is written before entries_ changes, so a failed write leaves memory as it was.
  if (store_.WriteJsonFile(ListFilePath(), document) != 0) return {};
  entries_.push_back(MacroEntry{name, guid});
  return name;
}

std::pair<int, std::wstring> MacroStore::RenameMacro(int index, const std::wstring& name) {
  if (!ValidIndex(index) || IsBlank(name)) return {-1, {}};
  // Every entry is checked, the renamed one included, so changing only the letter case of a name
  // is refused.
  if (NameTaken(name)) return {index, {}};
  Json::Value document = ReadDocumentForUpdate(ListFilePath(), "MacroInfo");
  Json::Value* element = json::MutableElement(json::MutableMember(document, "MacroInfo"), index);
  if (!element) return {-1, {}};
  json::MutableMember(*element, "MacroName") = WideToUtf8(name);
  if (store_.WriteJsonFile(ListFilePath(), document) != 0) return {-1, {}};
  // entries_ changes only after the file has been written.
  entries_[static_cast<std::size_t>(index)].name = name;
  return {index, name};
}

int MacroStore::DeleteMacro(int index) {
  if (!ValidIndex(index)) return -1;
  RemoveEntry(index);
  // Both steps use the same index; later macros move down by one both in the list and in every
  // assignment.
  RenumberProfileDocuments(index);
  return index;
}

void MacroStore::RemoveEntry(int index) {
  // The path is taken while entries_ still holds the entry, because after the erase this index
  // names the next macro.
  std::filesystem::path file = MacroFilePath(index);
  if (!file.empty()) ::unlink(file.c_str());
  entries_.erase(entries_.begin() + index);
  Json::Value document = ReadDocumentForUpdate(ListFilePath(), "MacroInfo");
  json::RemoveElement(json::MutableMember(document, "MacroInfo"), index);
  // A failed write is only traced, and entries_ has already lost the entry.
  if (store_.WriteJsonFile(ListFilePath(), document) != 0) Trace(kTraceCategory, "macro list not written");
}

void MacroStore::RenumberProfileDocuments(int removedIndex) const {
  std::error_code ec;
  // Errors end the walk without throwing; a folder that cannot be opened gives no iterations.
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    // Only regular files whose extension compares equal to ".Json" are rewritten.
    if (path.extension() != ".Json" || !it->is_regular_file(ec)) continue;
    Json::Value document;
    // Documents that cannot be read are left alone: they hold no reference we could fix.
    if (store_.ReadJsonFile(path, document) != ReadStatus::kOk) continue;
    bool changed = false;
    Json::Value& devices = json::MutableMember(document, "Device");
    for (Json::ArrayIndex slot = 0; slot < json::ArraySize(devices); ++slot) {
      Json::Value& keys = devices[slot];
      const Json::Value& list = json::Member(keys, "KeyList");
      for (uint32_t i = 0; i < json::ArraySize(list); ++i) {
        KeyItem current = UnpackKeyItem(json::AsInt(json::Member(list[i], "Assignment")));
        // The default is unpacked as well, so a key whose macro was deleted can fall back to it.
        KeyItem defaults = UnpackKeyItem(json::AsInt(json::Member(list[i], "DefaultAssignment")));
        if (!AdjustMacroReference(current, defaults, removedIndex)) continue;
        keys["KeyList"][i]["Assignment"] = static_cast<Json::Int64>(PackKeyItem(current));
        changed = true;
      }
    }
    // A document is written only when some key changed. A failed write is traced and the walk goes
    // on.
    if (changed && store_.WriteJsonFile(path, document) != 0)
      Trace(kTraceCategory, "macro references not renumbered in " + path.string());
  }
}

std::optional<std::vector<MacroEvent>> MacroStore::ReadMacroEvents(int index) const {
  std::filesystem::path file = MacroFilePath(index);
  if (file.empty()) return std::nullopt;
  Json::Value document;
  const ReadStatus status = store_.ReadJsonFile(file, document, kMaxMacroFileValues);
  const Json::Value& list = json::Member(document, "Events");
  const uint32_t count = json::ArraySize(list);
  // A file that cannot be parsed, or that has more than kMaxMacroFileEvents (8160) events, is set
  // aside. A missing file falls through to the next check and is not set aside.
  if (status == ReadStatus::kUnreadable || (status == ReadStatus::kOk && count > kMaxMacroFileEvents)) {
    Trace(kTraceCategory, "macro file unusable or over the limit: " + file.string());
    KeepBadFile(file);
    return std::nullopt;
  }
  if (status != ReadStatus::kOk) return std::nullopt;
  std::vector<MacroEvent> events;
  events.reserve(count);
  // A non-object element becomes an empty-object event instead of failing.
  for (uint32_t i = 0; i < count; ++i) events.emplace_back(list[i]);
  return events;
}

bool MacroStore::SaveMacro(int index, std::vector<MacroRow>& rows) const {
  std::filesystem::path file = MacroFilePath(index);
  if (file.empty()) return false;
  // MacroFilePath has already checked the index, so this lookup is in range.
  const MacroEntry& entry = entries_[static_cast<std::size_t>(index)];
  // The document is built fresh, so the file holds only these top-level members. Each event object
  // keeps its unknown members.
  Json::Value document(Json::objectValue);
  document["MacroName"] = WideToUtf8(entry.name);
  document["Guid"] = entry.guid;
  Json::Value& events = document["Events"] = Json::Value(Json::arrayValue);
  for (MacroRow& row : rows) {
    // Rows after the first one without an event are dropped, even if they hold events.
    if (!row.event) break;
    // For example, "" gives 0, "007" gives 7, "-5" gives 0 and "70000" gives 65535.
    int64_t delay = std::clamp<int64_t>(ReadLeadingDecimal(WideToUtf8(row.delayText)), 0, kMaxMacroDelay);
    // The normalised text goes back into both the row and the event, so the editor shows what was
    // saved.
    row.delayText = std::to_wstring(delay);
    row.event->SetDelayText(std::to_string(delay));
    events.append(row.event->json());
  }
  document["Version"] = 64;
  return store_.WriteJsonFile(file, document) == 0;
}

bool MacroStore::ExportMacro(int index, const std::filesystem::path& destination) const {
  std::filesystem::path file = MacroFilePath(index);
  if (file.empty() || destination.empty()) return false;
  // The file is copied without parsing, so the export matches the stored file byte for byte.
  return CopyWholeFile(file, destination);
}

std::wstring MacroStore::ImportMacro(const std::filesystem::path& source) {
  if (source.empty()) return {};
  // Checked before anything is added: a macro document within the limits.
  Json::Value document;
  // The source is checked with the same limits as ReadMacroEvents, so nothing is added for a file
  // that would later be refused.
  if (store_.ReadJsonFile(source, document, kMaxMacroFileValues) != ReadStatus::kOk || !document.isObject() ||
      json::ArraySize(json::Member(document, "Events")) > kMaxMacroFileEvents)
    return {};
  std::wstring name = AddMacro();
  if (name.empty()) return {};
  // AddMacro appends, so the new macro is the last entry.
  int index = static_cast<int>(entries_.size()) - 1;
  if (!CopyWholeFile(source, MacroFilePath(index))) {
    // Nothing to import: take the entry back out again (no profile can use it yet).
    RemoveEntry(index);
    return {};
  }
  return name;
}

std::filesystem::path MacroStore::MacroFilePath(int index) const {
  if (!ValidIndex(index) || folder_.empty()) return {};
  // FileForId joins the folder, the Guid and ".mac", and may itself give an empty path for a Guid
  // it refuses.
  return FileForId(folder_, entries_[static_cast<std::size_t>(index)].guid, ".mac");
}

}  // namespace korvath
