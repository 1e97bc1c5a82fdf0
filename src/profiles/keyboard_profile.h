#pragma once
// The keyboard's profile: its system settings ("SystemStages", keyboard form)
// and its per-key custom colours ("CustomLightMode"), on top of the common
// sections ("LightInfo", "AudioLightInfo", "LightList", "KeyList").
//
//   "SystemStages":    {"Repeat", "RepeatDelay", "Key6Flag", "PollingRate",
//                       "WFlag", "WinFlag"}            integers
//   "CustomLightMode": {"CustomLightModeGroupIndex":  integer,
//                       "LightColorInfo": [group][key] {"Red", "Green",
//                                                       "Blue", "Alpha"}}
//
// Every value read from a file is brought into the range the keyboard and
// its page can use, so that nothing read here can index past a table: the
// repeat delay is one of four options, the flags are 0/1, the colour group is
// one whose page fits the keyboard's 16-bit page offsets, at most one
// colour per LED slot is read.
#include <cstdint>
#include <vector>

#include "profiles/basic_profile.h"

namespace korvath {

// The keyboard's LED map has 170 entries: a colour group holds at most one
// colour per entry (170 x 3 = 510 bytes, the size of a colour page).
inline constexpr int32_t kKeyboardColourKeys = 170;
// Colour page g is written at page offset g x 512 and the offset travels in
// 16 bits: groups 0-127 are the ones the keyboard can hold.
inline constexpr int32_t kKeyColourPageStrideBytes = 512;
inline constexpr int32_t kKeyColourGroups = 0x10000 / kKeyColourPageStrideBytes;
// "RepeatDelay" picks one of the four "repeat_delay_check_" options (250 ms steps).
inline constexpr uint16_t kRepeatDelayOptions = 4;

struct KeyboardSystemSettings {
  uint16_t repeat = 0;       // "Repeat": key repeat rate (slider value)
  uint16_t repeatDelay = 0;  // "RepeatDelay": option 0-3
  uint16_t key6Flag = 0;     // "Key6Flag": six-key mode, 0/1
  uint16_t pollingRate = 0;  // "PollingRate": the code sent to the keyboard, 0-255
  uint16_t wFlag = 0;        // "WFlag": 0/1
  uint16_t winFlag = 0;      // "WinFlag": Windows-key lock, 0/1
  friend bool operator==(const KeyboardSystemSettings&, const KeyboardSystemSettings&) = default;
};

// One key's colour in a custom colour group.
struct KeyColour {
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  friend bool operator==(const KeyColour&, const KeyColour&) = default;
};

class CKeyboardProfiledata : public CBasicProfiledata {
 public:
  // "SystemStages"; all zero when the section is missing. Values are
  // clamped as read: "Repeat" to 0-65535, "RepeatDelay" to its options,
  // "PollingRate" to the byte it travels in (an unknown code such as 4 is
  // kept: the page shows it as option 0 and sends it unchanged), the flags
  // to 0/1 (any non-zero number is set). Also becomes the held settings.
  KeyboardSystemSettings GetKeyboardSystemSettings();
  // Holds `settings` and writes the six members as integers.
  void SetKeyboardSystemSettings(const KeyboardSystemSettings& settings);
  const KeyboardSystemSettings& HeldSystemSettings() const { return settings_; }

  // The first `count` colours of custom group `group`. Entries the profile
  // lacks (the section, the group, or single keys; also entries that are no
  // object) are written into the profile object as zero colours, which the
  // next Save() keeps, and read as zero. Entries past count - 1 are neither
  // read nor changed. `count` is clamped to 0-kKeyboardColourKeys; a group
  // outside 0-(kKeyColourGroups - 1) gives `count` zero colours and changes
  // nothing. The result becomes the held colours.
  std::vector<KeyColour> GetCustomColours(int32_t group, int32_t count);
  // Holds `colours` and writes colour i into "LightColorInfo"[group][i]
  // (entries past the list stay). False, writing nothing, for a group
  // outside 0-(kKeyColourGroups - 1).
  bool SetCustomColours(const std::vector<KeyColour>& colours, int32_t group);
  const std::vector<KeyColour>& HeldColours() const { return colours_; }

  // "CustomLightModeGroupIndex" clamped to 0-(kKeyColourGroups - 1); 0 when
  // absent. Also becomes the held group index.
  int32_t GetCustomGroupIndex();
  // Holds the group (clamped like the reader) and writes it.
  void SetCustomGroupIndex(int32_t group);
  int32_t HeldGroupIndex() const { return groupIndex_; }

 private:
  KeyboardSystemSettings settings_;
  std::vector<KeyColour> colours_;
  int32_t groupIndex_ = 0;
};

}  // namespace korvath
