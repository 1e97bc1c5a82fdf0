#pragma once
// The palette settings file "color_option_info.config": the colour palette
// dialog's preset and collected swatches, kept in the user folder, with a
// factory copy of the same name in DefaultData. Qt-free.
//
// {
//   "coloroptioninfo": {
//     "palletDialogcoloroption": [ {"color": "FFFF0000"}, ... 20 ],           presets (read, not applied)
//     "palletDialogcoloroption_selectitem": 4,                                last preset chosen
//     "palletDialogcollectcoloroption": [ {"color": "FFFF0000", "UserData": "1"}, ... 20 ],
//     "palletDialogcollectcoloroption_selectitem": 0                          collected swatch when last
//     saved
//   }
// }
//
// A "color" is the 32-bit colour as exactly eight upper-case hexadecimal
// digits, alpha first: FF3080C0 is alpha 255, red 48, green 128, blue 192.
// "UserData" is "1" when the collected swatch holds a colour.
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvath {

inline constexpr int kPaletteSwatchCount = 20;
inline constexpr const char* kColorOptionFileName = "color_option_info.config";

namespace coloroption {
inline constexpr const char* kRoot = "coloroptioninfo";
inline constexpr const char* kPresets = "palletDialogcoloroption";
inline constexpr const char* kPresetSelected = "palletDialogcoloroption_selectitem";
inline constexpr const char* kCollected = "palletDialogcollectcoloroption";
inline constexpr const char* kCollectedSelected = "palletDialogcollectcoloroption_selectitem";
inline constexpr const char* kColour = "color";
inline constexpr const char* kUserData = "UserData";
}  // namespace coloroption

// "FF3080C0" for 0xFF3080C0.
std::string ColourText(uint32_t argb);
// The colour of a "color" string: one to eight hexadecimal digits, either
// case, nothing else (no sign, prefix or blanks). Anything else has no colour.
std::optional<uint32_t> ParseColourText(std::string_view text);

// One collected swatch as the file holds it.
struct CollectedSwatch {
  bool present = false;      // the entry has a "color" string
  uint32_t colour = 0;       // valid when holdsColour
  std::string userData;      // as stored
  bool holdsColour = false;  // user data "1" and a colour that parses
};

// The file in the user folder and its factory copy.
class ColorOptionFile {
 public:
  ColorOptionFile(std::filesystem::path userFile, std::filesystem::path factoryFile);
  // <user data root>/color_option_info.config and <DefaultData>/color_option_info.config.
  static ColorOptionFile ForUser();

  const std::filesystem::path& UserFile() const { return userFile_; }

  // The document the dialog opens with. A user file that is missing is
  // replaced by the factory copy; one that cannot be used (not JSON, too
  // big, not an object) is first kept aside as "<name>.bad-<time>", and the
  // user is told, then replaced. A path that is no regular file is left
  // alone and the factory copy is used as it is. Null when neither can be read.
  Json::Value Open() const;

  // Reads the user file for a change, lets `change` edit the
  // "coloroptioninfo" object, and writes the file atomically. A user file
  // that is gone starts again from the factory copy; an unusable one is kept
  // aside first. Returns 0 or the negative errno of the failed write.
  int Update(const std::function<void(Json::Value& info)>& change) const;

 private:
  std::filesystem::path userFile_;
  std::filesystem::path factoryFile_;
};

// Readers of an opened document; wrong types read as nothing.
CollectedSwatch ReadCollected(const Json::Value& document, int index);
std::optional<int> ReadPresetSelected(const Json::Value& document);

// Writers used inside Update.
void WriteCollected(Json::Value& info, int index, uint32_t colour, std::string_view userData);
void WriteSelected(Json::Value& info, const char* member, int index);

}  // namespace korvath
