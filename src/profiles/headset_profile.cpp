/*
 * Reads and writes the headset sections of the in-memory profile object through the json_access
 * helpers, which check each value's type before indexing it, so a malformed profile reads as
 * defaults rather than throwing. Equaliser gains are rows of ten {"value": n} objects: preset rows
 * are found from an equaliser type through PresetRow, and custom rows by an index that runs
 * parallel to the name list. AddCustomEq, OverwriteCustomEq and RemoveCustomEq combine a list edit
 * with a new "CustomEqSeletIndex" or "EqType" written through Get/SetHeadsetAudio. None of them
 * saves.
 */
#include "profiles/headset_profile.h"

#include <algorithm>
#include <limits>

#include "profiles/json_access.h"

namespace korvath {

using json::Member;

namespace {

constexpr const char* kSystemSection = "SystemSetStages";
constexpr const char* kPresetSection = "EQHzValueInfo";
constexpr const char* kNameSection = "CustomEQNameInfo";
constexpr const char* kCustomBandSection = "CustomEQHzValueInfo";

// Out-of-range numbers saturate instead of wrapping: 5000000000 reads as 2147483647.
int32_t AsInt32(const Json::Value& v) {
  return static_cast<int32_t>(
      json::AsClamped(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The row of "EQHzValueInfo" a type uses; -1 for the custom type.
int32_t PresetRow(int32_t type) {
  // Traced: type 13 gives -1, type 7 gives row 7, type 0, type -3 and type 99 all give row 1.
  if (type == kEqTypeCustom) return -1;
  if (type >= kEqTypeFirstPreset && type <= kEqTypeLastPreset) return type;
  return kEqTypeFirstPreset;
}

// Ten {"value": gain} objects, as a row is stored.
Json::Value BandRow(const EqBands& gains) {
  Json::Value row(Json::arrayValue);
  for (int32_t gain : gains) {
    Json::Value band(Json::objectValue);
    band["value"] = gain;
    row.append(band);
  }
  return row;
}

EqBands ReadRow(const Json::Value& row) {
  EqBands gains{};
  // A missing or non-array row and a non-object band read as null here, so a short or malformed
  // row still yields ten values.
  for (int i = 0; i < kEqBandCount; ++i) gains[i] = AsInt32(Member(json::Element(row, i), "value"));
  return gains;
}

}  // namespace

void CHs6533Profiledata::SetHeadsetAudio(const HeadsetAudioSettings& s) {
  // MutableMember turns a non-object section into an empty object first; an existing object keeps
  // any members the struct does not cover.
  Json::Value& system = json::MutableMember(mutableProfile(), kSystemSection);
  json::MutableMember(system, "MagicEnable") = s.magicEnable;
  json::MutableMember(system, "MagicType") = s.magicType;
  json::MutableMember(system, "EqType") = s.eqType;
  json::MutableMember(system, "CustomEqSeletIndex") = s.customEqSelect;
  json::MutableMember(system, "MicInSelect") = s.micInSelect;
  json::MutableMember(system, "MicInValue") = s.micInValue;
  json::MutableMember(system, "MicMoniterSelect") = s.micMonitorSelect;
  json::MutableMember(system, "MicMoniterValue") = s.micMonitorValue;
}

HeadsetAudioSettings CHs6533Profiledata::GetHeadsetAudio() const {
  HeadsetAudioSettings s;
  const Json::Value& system = Member(profile(), kSystemSection);
  // A non-object section returns the value-initialised struct, all zeros.
  if (!system.isObject()) return s;
  s.magicEnable = AsInt32(Member(system, "MagicEnable"));
  s.magicType = AsInt32(Member(system, "MagicType"));
  s.eqType = AsInt32(Member(system, "EqType"));
  s.customEqSelect = AsInt32(Member(system, "CustomEqSeletIndex"));
  s.micInSelect = AsInt32(Member(system, "MicInSelect"));
  s.micInValue = AsInt32(Member(system, "MicInValue"));
  s.micMonitorSelect = AsInt32(Member(system, "MicMoniterSelect"));
  s.micMonitorValue = AsInt32(Member(system, "MicMoniterValue"));
  return s;
}

void CHs6533Profiledata::SetPresetBands(int32_t type, const EqBands& gains) {
  const int32_t row = PresetRow(type);
  if (row < 0) return;
  // MutableElement turns a non-array section into an array and pads it with nulls up to the row;
  // it gives null only for a negative index or one past kMaxWriteIndex.
  Json::Value* element = json::MutableElement(json::MutableMember(mutableProfile(), kPresetSection), row);
  if (!element) return;
  for (int i = 0; i < kEqBandCount; ++i) {
    Json::Value* band = json::MutableElement(*element, i);
    // Only "value" is set, so other members of an existing band object survive; SetCustomEqBands
    // replaces the whole row instead.
    if (band) json::MutableMember(*band, "value") = gains[i];
  }
}

std::vector<int32_t> CHs6533Profiledata::GetPresetBands(int32_t type) {
  const int32_t row = PresetRow(type);
  if (row < 0) return {};
  const Json::Value& stored = json::Element(Member(profile(), kPresetSection), row);
  if (!stored.isArray()) {
    // A missing section or row (or one of the wrong type) reads as zeros,
    // which the profile object takes so the next Save writes the row.
    SetPresetBands(row, EqBands{});
    return std::vector<int32_t>(kEqBandCount, 0);
  }
  // An array row with bad bands is read as it is and is not repaired.
  const EqBands gains = ReadRow(stored);
  return std::vector<int32_t>(gains.begin(), gains.end());
}

void CHs6533Profiledata::SetCustomEqNames(const std::vector<std::wstring>& names) {
  Json::Value list(Json::arrayValue);
  for (const std::wstring& name : names) {
    Json::Value element(Json::objectValue);
    element["Name"] = WideToUtf8(name);
    list.append(element);
  }
  // No names stores null, whereas RemoveCustomEq leaves an empty array.
  json::MutableMember(mutableProfile(), kNameSection) = names.empty() ? Json::Value() : list;
}

std::vector<std::wstring> CHs6533Profiledata::GetCustomEqNames() const {
  std::vector<std::wstring> names;
  const Json::Value& list = Member(profile(), kNameSection);
  const uint32_t count = json::ArraySize(list);
  // The loop stays inside ArraySize, and a non-object element gives null, which AsString reads as
  // its fallback.
  for (uint32_t i = 0; i < count; ++i) names.push_back(Utf8ToWide(json::AsString(Member(list[i], "Name"))));
  return names;
}

int32_t CHs6533Profiledata::CustomEqCount() const {
  return static_cast<int32_t>(json::ArraySize(Member(profile(), kNameSection)));
}

bool CHs6533Profiledata::SetCustomEqBands(int32_t index, const EqBands& gains) {
  // A hand-edited list longer than the limit keeps its rows reachable; an
  // index beyond both never grows the list.
  const int64_t limit =
      std::max<int64_t>(kMaxCustomEqs, json::ArraySize(Member(profile(), kCustomBandSection)));
  // Example: with 25 stored rows the limit is 25, so index 24 is accepted and 25 refused; with
  // none the limit is kMaxCustomEqs, 20.
  if (index < 0 || index >= limit) return false;
  Json::Value* row = json::MutableElement(json::MutableMember(mutableProfile(), kCustomBandSection), index);
  if (!row) return false;
  *row = BandRow(gains);
  return true;
}

EqBands CHs6533Profiledata::GetCustomEqBands(int32_t index) const {
  // An index outside the list gives null, so every band reads as a missing value.
  return ReadRow(json::Element(Member(profile(), kCustomBandSection), index));
}

int32_t CHs6533Profiledata::AddCustomEq(const std::wstring& name, const EqBands& gains) {
  std::vector<std::wstring> names = GetCustomEqNames();
  // Fullness is counted on the names only, not on the band rows.
  if (static_cast<int>(names.size()) >= kMaxCustomEqs) return -1;
  const int32_t index = static_cast<int32_t>(names.size());
  names.push_back(name);
  SetCustomEqNames(names);
  // The index is below kMaxCustomEqs, so this write cannot be refused.
  SetCustomEqBands(index, gains);
  HeadsetAudioSettings settings = GetHeadsetAudio();
  settings.customEqSelect = index;
  SetHeadsetAudio(settings);
  return index;
}

bool CHs6533Profiledata::OverwriteCustomEq(int32_t index, const EqBands& gains) {
  // Bounded by the name list; a shorter band list is padded by SetCustomEqBands.
  if (index < 0 || index >= CustomEqCount()) return false;
  SetCustomEqBands(index, gains);
  HeadsetAudioSettings settings = GetHeadsetAudio();
  settings.customEqSelect = index;
  SetHeadsetAudio(settings);
  return true;
}

bool CHs6533Profiledata::RemoveCustomEq(int32_t index) {
  if (index < 0 || index >= CustomEqCount()) return false;
  // Both lists lose the same index, keeping them parallel; when the band list is too short its
  // RemoveElement does nothing, but the name is still removed.
  json::RemoveElement(json::MutableMember(mutableProfile(), kNameSection), index);
  Json::Value& bands = json::MutableMember(mutableProfile(), kCustomBandSection);
  json::RemoveElement(bands, index);
  HeadsetAudioSettings settings = GetHeadsetAudio();
  // The count is taken after the removal.
  if (CustomEqCount() > 0) {
    settings.customEqSelect = 0;
  } else {
    // Both lists are written as empty arrays, never left behind.
    json::MutableMember(mutableProfile(), kNameSection) = Json::Value(Json::arrayValue);
    bands = Json::Value(Json::arrayValue);
    // With no curves left the type falls back to the first preset, and "CustomEqSeletIndex" keeps
    // its old value.
    settings.eqType = kEqTypeFirstPreset;
  }
  SetHeadsetAudio(settings);
  return true;
}

}  // namespace korvath
