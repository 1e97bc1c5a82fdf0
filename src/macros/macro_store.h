#pragma once
// The macro store of one device type: "macro.config" in the type's user
// folder lists the macros in order (name and Guid), and each macro's events
// live in Guid + ".mac" beside it. Key assignments refer to a macro by its
// position in the list. Plain logic, no user interface; used from the UI
// thread only. Every operation reads "macro.config" afresh.
#include <json/value.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profiles/json_store.h"
#include "profiles/key_vocabulary.h"

namespace korvath {

inline constexpr std::size_t kMaxMacros = 50;
inline constexpr int64_t kMaxMacroDelay = 65535;
// Recording adds no event to a macro that already shows this many.
inline constexpr std::size_t kMaxMacroEvents = 4000;
// The most events a macro file may hold when it is read (an imported or
// hand-made file may exceed what recording makes): as many 4-byte events as
// the largest macro memory a device can declare, 255 units of 128 bytes.
// A file with more is refused as unreadable.
inline constexpr std::size_t kMaxMacroFileEvents = 255 * 128 / 4;
// Values a macro file may hold before it is parsed: each event is an object
// of four members (five values and their separators), plus a few top-level members.
inline constexpr std::size_t kMaxMacroFileValues = kMaxMacroFileEvents * 6 + 64;

// Event type codes ("Type").
enum MacroEventType : uint8_t {
  kMacroMouseButton = 1,  // "Button" = button bit 0x01 left ... 0x10 forward
  kMacroMoveX = 4,        // down = move left, up = move right; "Button" = distance
  kMacroMoveY = 5,        // down = move up, up = move down
  kMacroModifier = 9,     // "Button" = modifier bit (KeyCodeTable rows 0-7)
  kMacroKey = 10,         // "Button" = HID keyboard usage
};

// The leading decimal integer of a text: optional white space, an optional
// sign, digits; anything else ends it; no digits give 0. Saturates instead of
// overflowing.
int64_t ReadLeadingDecimal(std::string_view text);

// One element of a macro's "Events": a JSON object with "Action" ("down" or
// anything else for "up"), "Button", "Type" and "Delay" (decimal text).
// Members it does not know are kept. Reads never throw on wrong types.
class MacroEvent {
 public:
  MacroEvent();
  // Takes any value; a value that is not an object becomes an empty object.
  explicit MacroEvent(Json::Value object);
  static MacroEvent Make(bool down, uint8_t type, uint8_t button, int64_t delay);

  bool IsDown() const;  // "Action" is exactly "down"
  int64_t Type() const;
  int64_t Button() const;
  // "Delay" read as a decimal integer (a number is taken through its decimal text).
  int64_t Delay() const;
  void SetDown(bool down);
  void SetType(int64_t type);
  void SetButton(int64_t button);
  void SetDelayText(const std::string& text);

  const Json::Value& json() const { return object_; }

 private:
  Json::Value object_;
};

// The 4-byte device form: delay low and high byte, type with bit 7 set for
// "down" (else bit 7 as in "Type"), button.
std::array<uint8_t, 4> EncodeMacroEvent(const MacroEvent& event);

// One row of MacroMouseTable: the mouse events the editor records or inserts.
struct MacroMouseRow {
  uint16_t message;  // window message id, or 4/5 for the moves
  uint8_t typeByte;  // event type with bit 7 set for "down"
  uint8_t button;    // button bit (rows 10-13: the distance is filled in)
  const char* textId;
};
const std::array<MacroMouseRow, 14>& MacroMouseTable();
// The language-text id that names an event in the editor, or nullptr.
const char* MacroEventName(const MacroEvent& event);

struct MacroEntry {
  std::wstring name;
  std::string guid;  // base name of the macro file
};

// One row the editor saves: the event and the delay text the user sees.
struct MacroRow {
  std::optional<MacroEvent> event;
  std::wstring delayText;
};

// The entries of a macro list document ("macro.config", "pelin_macro.config");
// none when the file is missing or unusable (also when it lists more than
// kMaxMacros entries). `status`, when given, receives how the read went
// (kUnreadable for a list over the limit).
std::vector<MacroEntry> ReadMacroList(const std::filesystem::path& listFile, ReadStatus* status = nullptr);

// Renumbers a key's macro reference after macro `removedIndex` was deleted:
// an item that used it becomes the key's default item, one that used a
// higher index is lowered by one. True when `current` changed.
bool AdjustMacroReference(KeyItem& current, const KeyItem& defaults, int removedIndex);

class MacroStore {
 public:
  void SetUserFolder(const std::filesystem::path& folder) { folder_ = folder; }
  const std::filesystem::path& UserFolder() const { return folder_; }

  // Reads the list from "macro.config" (replacing what was held) and records
  // the names. A missing or unusable file gives no entries; an unusable one
  // is kept aside as "<name>.bad-<time>" before anything replaces it.
  void LoadMacroList();
  // The names as read by the last LoadMacroList.
  std::vector<std::wstring> GetMacroNames() const { return names_; }
  const std::vector<MacroEntry>& Entries() const { return entries_; }

  // Appends "macro_<n>" (smallest n not used, ignoring letter case) with a
  // fresh Guid and records it in "macro.config". Returns the name, or empty
  // when the store is full or the list could not be written.
  std::wstring AddMacro();
  // (-1, "") for no such index or a blank name; (index, "") when the name is
  // used by any entry, ignoring letter case (its own included); otherwise
  // (index, name) after renaming.
  std::pair<int, std::wstring> RenameMacro(int index, const std::wstring& name);
  // Deletes the macro file and the list entry, and renumbers the macro
  // references of every profile document ("*.Json") in the user folder.
  // Returns the index, or -1. A device object holding a loaded profile must
  // apply AdjustMacroReference to it (or reload it) and must not save the
  // adjusted profile before calling this.
  int DeleteMacro(int index);
  // The macro's "Events"; nullopt when its file is missing or unusable. A
  // file that is unusable (not JSON, over 16 MiB or kMaxMacroFileEvents
  // events) is kept aside as "<name>.bad-<time>", so no later save replaces it.
  std::optional<std::vector<MacroEvent>> ReadMacroEvents(int index) const;
  // Writes the rows up to the first without an event. Delay texts are
  // normalised (empty becomes "0", "007" becomes "7", values are limited to
  // 0-65535) and written back into the rows. False when nothing was written.
  bool SaveMacro(int index, std::vector<MacroRow>& rows) const;
  // Copies the macro file unchanged to `destination`; false when there is no file.
  bool ExportMacro(int index, const std::filesystem::path& destination) const;
  // Adds a macro whose file is a copy of `source`; returns its (default)
  // name, or empty when the store is full or the source cannot be read or
  // is no macro within the limits (a JSON object with at most
  // kMaxMacroFileEvents "Events").
  std::wstring ImportMacro(const std::filesystem::path& source);

  // The macro file of an entry; empty for a bad index or an unsafe Guid.
  std::filesystem::path MacroFilePath(int index) const;
  std::filesystem::path ListFilePath() const { return folder_.empty() ? folder_ : folder_ / "macro.config"; }

 private:
  bool ValidIndex(int index) const { return index >= 0 && static_cast<std::size_t>(index) < entries_.size(); }
  bool NameTaken(const std::wstring& name) const;
  // Deletes the macro file and the list entry (no renumbering).
  void RemoveEntry(int index);
  void RenumberProfileDocuments(int removedIndex) const;

  std::filesystem::path folder_;
  std::vector<MacroEntry> entries_;
  std::vector<std::wstring> names_;
  JsonFileStore store_;
};

}  // namespace korvath
