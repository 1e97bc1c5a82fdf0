#pragma once
// The headset's profile: its audio settings on top of the common sections.
//
//   "SystemSetStages"     {"MagicEnable", "MagicType", "EqType",
//                          "CustomEqSeletIndex", "MicInSelect", "MicInValue",
//                          "MicMoniterSelect", "MicMoniterValue"}: integers
//   "EQHzValueInfo"       [row 0 unused, rows 1-12 = equaliser types 1-12],
//                          each row ten {"value": band gain}
//   "CustomEQNameInfo"    [{"Name": UTF-8 text}] one per custom equaliser
//   "CustomEQHzValueInfo" [ten {"value": gain}] parallel to the names
//
// Equaliser types: 0 none, 1-12 the built-in curves, 13 the selected custom
// curve. At most kMaxCustomEqs custom curves.
//
// Every section is type-checked before it is indexed: a hand-edited profile
// ("EQHzValueInfo": 5, a row that is a string, a custom index of -1 or
// 10000) reads as defaults and never throws; an index outside the lists
// never creates rows. Nothing reaches the disk before Save().
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "profiles/basic_profile.h"

namespace korvath {

inline constexpr int kEqBandCount = 10;
inline constexpr int kMaxCustomEqs = 20;
// Equaliser types.
inline constexpr int32_t kEqTypeNone = 0;
inline constexpr int32_t kEqTypeFirstPreset = 1;
inline constexpr int32_t kEqTypeLastPreset = 12;
inline constexpr int32_t kEqTypeCustom = 13;

using EqBands = std::array<int32_t, kEqBandCount>;

// "SystemSetStages", in its member order.
struct HeadsetAudioSettings {
  int32_t magicEnable = 0;       // "MagicEnable": voice changer on
  int32_t magicType = 0;         // "MagicType": voice 1-4, 0 none chosen
  int32_t eqType = 0;            // "EqType": 0-13
  int32_t customEqSelect = 0;    // "CustomEqSeletIndex": index into the custom lists
  int32_t micInSelect = 0;       // "MicInSelect": microphone on (not muted)
  int32_t micInValue = 0;        // "MicInValue": percent
  int32_t micMonitorSelect = 0;  // "MicMoniterSelect": monitoring on (not muted)
  int32_t micMonitorValue = 0;   // "MicMoniterValue": percent
  friend bool operator==(const HeadsetAudioSettings&, const HeadsetAudioSettings&) = default;
};

class CHs6533Profiledata : public CBasicProfiledata {
 public:
  // Each member of "SystemSetStages" := its value.
  void SetHeadsetAudio(const HeadsetAudioSettings& settings);
  // Eight zeros without the section; a missing member reads 0.
  HeadsetAudioSettings GetHeadsetAudio() const;

  // Row t for t = 1-12, row 1 for t = 0 or t > 13 (and t < 0); t = 13 writes
  // nothing.
  void SetPresetBands(int32_t type, const EqBands& gains);
  // The same rows; t = 13 gives an empty list. A missing section or row is
  // filled with ten {"value": 0} in the profile object (saved with the next
  // Save) and reads ten zeros; otherwise always ten values (0 when missing).
  std::vector<int32_t> GetPresetBands(int32_t type);

  // "CustomEQNameInfo" replaced as a whole; no names writes null.
  void SetCustomEqNames(const std::vector<std::wstring>& names);
  // Empty without the section.
  std::vector<std::wstring> GetCustomEqNames() const;
  // "CustomEQHzValueInfo"[k]; missing elements before k become null. False
  // (nothing written) for k outside 0..kMaxCustomEqs-1.
  bool SetCustomEqBands(int32_t index, const EqBands& gains);
  // Row k, ten values (0 for anything missing or out of range).
  EqBands GetCustomEqBands(int32_t index) const;
  int32_t CustomEqCount() const;

  // The custom list changes, in profile terms; none of them saves.
  // Appends a curve and selects it; its index, or -1 when the list is full.
  int32_t AddCustomEq(const std::wstring& name, const EqBands& gains);
  // New gains for curve k, which becomes the selected one; false when k is
  // not in the list.
  bool OverwriteCustomEq(int32_t index, const EqBands& gains);
  // Curve k leaves both lists (the later ones move up). When others remain
  // curve 0 is selected, else "EqType" := 1. False when k is not in the list.
  bool RemoveCustomEq(int32_t index);
};

}  // namespace korvath
