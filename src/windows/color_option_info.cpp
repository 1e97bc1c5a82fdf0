/*
 * Reads and writes the palette settings file. Open gives the dialog a usable document; it falls
 * back to the factory copy and copies it over a missing or bad user file. Update does a
 * read-modify-write of the "coloroptioninfo" object and hands it to a callback, so WriteCollected
 * and WriteSelected belong inside such a change. Colours pass through ColourText and
 * ParseColourText as hexadecimal text.
 */
#include "windows/color_option_info.h"

#include <cstdio>

#include "profiles/json_access.h"
#include "profiles/json_store.h"

namespace korvath {
namespace {

// The file holds about a hundred values; a document of many more is not one
// of ours, and is not built.
constexpr std::size_t kMaxPaletteValues = 4096;

const Json::Value& Info(const Json::Value& document) {
  return json::Member(document, coloroption::kRoot);
}

// A document counts only when the read succeeded and its root is an object; an array or a number
// at the root is treated like an unreadable file.
bool Usable(ReadStatus status, const Json::Value& document) {
  return status == ReadStatus::kOk && document.isObject();
}

}  // namespace

std::string ColourText(uint32_t argb) {
  char text[9];
  // Nine bytes hold eight digits and the NUL; %08X pads with zeros, so 0xFF gives "000000FF".
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(argb));
  return text;
}

std::optional<uint32_t> ParseColourText(std::string_view text) {
  // Nine or more digits could overflow 32 bits, so length is checked before the loop; a single
  // digit is allowed: "F" reads as 15.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else
      return std::nullopt;
    // Each digit shifts in four bits: "1A" gives 0x1, then 0x1A, which is 26.
    value = value << 4 | digit;
  }
  return value;
}

ColorOptionFile::ColorOptionFile(std::filesystem::path userFile, std::filesystem::path factoryFile)
    : userFile_(std::move(userFile)), factoryFile_(std::move(factoryFile)) {}

ColorOptionFile ColorOptionFile::ForUser() {
  const std::filesystem::path root = UserRootFolder();
  // An empty user root leaves the user path empty rather than a bare file name relative to the
  // working folder.
  return ColorOptionFile(root.empty() ? root : root / kColorOptionFileName,
                         DefaultDataDir() / kColorOptionFileName);
}

Json::Value ColorOptionFile::Open() const {
  JsonFileStore store;
  Json::Value document;
  const ReadStatus status = store.ReadJsonFile(userFile_, document, kMaxPaletteValues);
  if (Usable(status, document)) return document;
  Json::Value factory;
  const bool haveFactory = Usable(store.ReadJsonFile(factoryFile_, factory, kMaxPaletteValues), factory);
  // A symlink or folder in the file's place is never replaced.
  if (status == ReadStatus::kNotAFile) return haveFactory ? factory : Json::Value();
  // Kept aside (and the user told) before the factory copy takes its place.
  if (status != ReadStatus::kMissing) KeepBadFile(userFile_);
  // The factory copy is also written over a missing or set-aside user file, so later reads find a
  // user file.
  if (haveFactory) CopyWholeFile(factoryFile_, userFile_);
  return haveFactory ? factory : Json::Value();
}

int ColorOptionFile::Update(const std::function<void(Json::Value& info)>& change) const {
  JsonFileStore store;
  Json::Value document;
  const ReadStatus status = store.ReadJsonFile(userFile_, document, kMaxPaletteValues);
  if (!Usable(status, document)) {
    // Only statuses other than missing and not-a-file set the old file aside before it is
    // overwritten.
    if (status != ReadStatus::kMissing && status != ReadStatus::kNotAFile) KeepBadFile(userFile_);
    // The presets and the other swatches come back from the factory copy.
    if (!Usable(store.ReadJsonFile(factoryFile_, document, kMaxPaletteValues), document))
      document = Json::Value(Json::objectValue);
  }
  Json::Value& info = json::MutableMember(document, coloroption::kRoot);
  // A missing or non-object "coloroptioninfo" is replaced by an empty object, so `change` always
  // edits an object.
  if (!info.isObject()) info = Json::Value(Json::objectValue);
  change(info);
  // Only the write's result is returned; failed reads above are not reported.
  return store.WriteJsonFile(userFile_, document);
}

CollectedSwatch ReadCollected(const Json::Value& document, int index) {
  CollectedSwatch swatch;
  const Json::Value& entry = json::Element(json::Member(Info(document), coloroption::kCollected), index);
  const Json::Value& colour = json::Member(entry, coloroption::kColour);
  // An entry without a "color" string reads as not present, and the dialog then leaves that swatch
  // as the layout made it.
  if (!colour.isString()) return swatch;
  swatch.present = true;
  swatch.userData = json::AsString(json::Member(entry, coloroption::kUserData));
  const std::optional<uint32_t> value = ParseColourText(json::AsString(colour));
  // A colour that does not read is an empty swatch, never a transparent one.
  swatch.holdsColour = swatch.userData == "1" && value.has_value();
  if (swatch.holdsColour) swatch.colour = *value;
  return swatch;
}

std::optional<int> ReadPresetSelected(const Json::Value& document) {
  const Json::Value& value = json::Member(Info(document), coloroption::kPresetSelected);
  if (!value.isNumeric()) return std::nullopt;
  return static_cast<int>(json::AsClamped(value, -1, kPaletteSwatchCount - 1, -1));
}

void WriteCollected(Json::Value& info, int index, uint32_t colour, std::string_view userData) {
  Json::Value* entry = json::MutableElement(json::MutableMember(info, coloroption::kCollected), index);
  // When there is no element for `index`, nothing is written.
  if (!entry) return;
  json::MutableMember(*entry, coloroption::kColour) = ColourText(colour);
  json::MutableMember(*entry, coloroption::kUserData) = std::string(userData);
}

void WriteSelected(Json::Value& info, const char* member, int index) {
  json::MutableMember(info, member) = index;
}

}  // namespace korvath
