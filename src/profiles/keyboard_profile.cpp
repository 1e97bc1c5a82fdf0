#include "profiles/keyboard_profile.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/trace.h"
#include "profiles/json_access.h"

namespace korvath {

using json::Element;
using json::Member;

namespace {

// One member of the keyboard's "SystemStages": its key, its field, and how a
// value from a file is brought into range (a flag reads any non-zero as 1).
struct SystemMember {
  const char* key;
  uint16_t KeyboardSystemSettings::*field;
  bool flag;
  uint16_t max;
};

// In the order the settings record lists them.
constexpr std::array<SystemMember, 6> kSystemMembers{{
    {"Repeat", &KeyboardSystemSettings::repeat, false, 0xFFFF},
    {"RepeatDelay", &KeyboardSystemSettings::repeatDelay, false, kRepeatDelayOptions - 1},
    {"Key6Flag", &KeyboardSystemSettings::key6Flag, true, 1},
    {"PollingRate", &KeyboardSystemSettings::pollingRate, false, 0xFF},
    {"WFlag", &KeyboardSystemSettings::wFlag, true, 1},
    {"WinFlag", &KeyboardSystemSettings::winFlag, true, 1},
}};

bool IsGroup(int32_t group) {
  return group >= 0 && group < kKeyColourGroups;
}

const Json::Value& ColourGroups(const Json::Value& profile) {
  return Member(Member(profile, "CustomLightMode"), "LightColorInfo");
}

// "LightColorInfo"[group], created (or made an array) as needed; nullptr for
// a group the writers refuse.
Json::Value* MutableColourGroup(Json::Value& profile, int32_t group) {
  if (!IsGroup(group)) return nullptr;
  Json::Value& groups =
      json::MutableMember(json::MutableMember(profile, "CustomLightMode"), "LightColorInfo");
  return json::MutableElement(groups, group);
}

// Writes the four members, keeping any others the entry has (an entry that
// is no object becomes one).
void WriteColour(Json::Value& entry, const KeyColour& colour) {
  json::MutableMember(entry, "Red") = colour.red;
  json::MutableMember(entry, "Green") = colour.green;
  json::MutableMember(entry, "Blue") = colour.blue;
  json::MutableMember(entry, "Alpha") = colour.alpha;
}

}  // namespace

KeyboardSystemSettings CKeyboardProfiledata::GetKeyboardSystemSettings() {
  KeyboardSystemSettings settings;
  const Json::Value& system = Member(profile(), "SystemStages");
  if (!system.isNull()) {
    for (const SystemMember& member : kSystemMembers) {
      const Json::Value& value = Member(system, member.key);
      settings.*member.field = member.flag ? (json::AsFlag(value) ? 1 : 0)
                                           : static_cast<uint16_t>(json::AsClamped(value, 0, member.max));
    }
  }
  settings_ = settings;
  return settings;
}

void CKeyboardProfiledata::SetKeyboardSystemSettings(const KeyboardSystemSettings& settings) {
  settings_ = settings;
  Json::Value& system = json::MutableMember(mutableProfile(), "SystemStages");
  for (const SystemMember& member : kSystemMembers)
    json::MutableMember(system, member.key) = settings.*member.field;
}

std::vector<KeyColour> CKeyboardProfiledata::GetCustomColours(int32_t group, int32_t count) {
  count = std::clamp<int32_t>(count, 0, kKeyboardColourKeys);
  std::vector<KeyColour> colours(static_cast<std::size_t>(count));
  if (!IsGroup(group)) {
    Trace("profile", "custom colour group " + std::to_string(group) + " out of range, read as zeros");
    colours_ = colours;
    return colours;
  }
  for (int32_t i = 0; i < count; ++i) {
    const Json::Value& entry = Element(Element(ColourGroups(profile()), group), i);
    if (entry.isObject()) {
      colours[i] = KeyColour{json::AsColour(Member(entry, "Red")), json::AsColour(Member(entry, "Green")),
                             json::AsColour(Member(entry, "Blue")), json::AsColour(Member(entry, "Alpha"))};
      continue;
    }
    // Missing (or not a colour at all): the key gets a zero colour in the
    // profile too, so the document holds every key the keyboard has.
    if (Json::Value* groupValue = MutableColourGroup(mutableProfile(), group)) {
      if (Json::Value* slot = json::MutableElement(*groupValue, i)) WriteColour(*slot, KeyColour{});
    }
  }
  colours_ = colours;
  return colours;
}

bool CKeyboardProfiledata::SetCustomColours(const std::vector<KeyColour>& colours, int32_t group) {
  Json::Value* groupValue = MutableColourGroup(mutableProfile(), group);
  if (!groupValue) {
    Trace("profile", "custom colours for group " + std::to_string(group) + " refused");
    return false;
  }
  colours_ = colours;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    Json::Value* slot = json::MutableElement(*groupValue, static_cast<int64_t>(i));
    if (!slot) break;
    WriteColour(*slot, colours[i]);
  }
  return true;
}

int32_t CKeyboardProfiledata::GetCustomGroupIndex() {
  groupIndex_ = static_cast<int32_t>(json::AsClamped(
      Member(Member(profile(), "CustomLightMode"), "CustomLightModeGroupIndex"), 0, kKeyColourGroups - 1));
  return groupIndex_;
}

void CKeyboardProfiledata::SetCustomGroupIndex(int32_t group) {
  groupIndex_ = std::clamp<int32_t>(group, 0, kKeyColourGroups - 1);
  json::MutableMember(json::MutableMember(mutableProfile(), "CustomLightMode"), "CustomLightModeGroupIndex") =
      groupIndex_;
}

}  // namespace korvath
