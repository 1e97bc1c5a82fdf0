/*
 * Reads and writes one slot, slot_, of the "Device" array in a profile JSON document, using the
 * matching slot of the factory document at defaultPath_ as the reference for repairs. LoadProfile
 * caches that slot in profile_. The getters decode members of profile_ into records and cache
 * them, the setters rebuild members of profile_ only, and Save or SaveTo re-reads the document and
 * replaces just that slot before writing it. Light effect steps come from a separate ".light" file
 * named by a Guid found in the light config.
 */
#include "profiles/basic_profile.h"

#include <algorithm>

#include "common/trace.h"
#include "profiles/json_access.h"

namespace korvath {

using json::AsByte;
using json::AsFlag;
using json::AsInt;
using json::Element;
using json::Member;

std::filesystem::path FactoryProfilePath(std::string_view typeName) {
  return FileForId(DefaultDataDir(), typeName, ".Json");
}

std::filesystem::path ProfileDocumentPath(const std::filesystem::path& userFolder,
                                          std::string_view profileUuid) {
  // An empty user folder gives an empty path, which LoadProfile and SaveTo treat as having no
  // file.
  if (userFolder.empty()) return {};
  return FileForId(userFolder, profileUuid, ".Json");
}

std::filesystem::path LightConfigPath(const std::filesystem::path& userFolder,
                                      std::string_view lightConfigName) {
  if (userFolder.empty()) return {};
  return FileForId(userFolder, lightConfigName, ".config");
}

void CBasicProfiledata::SetProfilePath(const std::filesystem::path& path) {
  // An empty path is ignored, so the previously set path stays in use.
  if (!path.empty()) profilePath_ = path;
}

void CBasicProfiledata::SetDefaultPath(const std::filesystem::path& path) {
  if (!path.empty()) defaultPath_ = path;
}

namespace {

bool IsNumeric(const Json::Value& v) {
  // Booleans count as numbers, so a flag stored as true or as 1 is not treated as a kind mismatch.
  return v.isNumeric() || v.isBool();
}

// Same kind of value: numbers (and booleans) with numbers, strings with
// strings, objects with objects, arrays with arrays. A null is never wrong:
// every reader treats it as missing.
bool SameKind(const Json::Value& value, const Json::Value& reference) {
  if (value.isNull() || reference.isNull()) return true;
  if (IsNumeric(reference)) return IsNumeric(value);
  return value.type() == reference.type();
}

}  // namespace

// For example, against a reference array [a, b], a four-element array has its elements 2 and 3
// checked against b. The result is true when anything was replaced.
bool RepairAgainst(Json::Value& value, const Json::Value& reference) {
  // A value of the wrong kind is replaced entirely by the reference, together with everything
  // nested inside it.
  if (!SameKind(value, reference)) {
    value = reference;
    return true;
  }
  bool repaired = false;
  if (value.isObject() && reference.isObject()) {
    // Recurses only into members that both objects have: members only the value has are kept, and
    // members only the reference has are not added.
    for (const std::string& name : reference.getMemberNames()) {
      // value is an object here: isMember and operator[] cannot throw.
      if (value.isMember(name)) repaired |= RepairAgainst(value[name], reference[name]);
    }
  } else if (value.isArray() && reference.isArray() && reference.size() > 0) {
    // `last` is computed only for a non-empty reference, so the unsigned size - 1 cannot wrap; an
    // empty reference array leaves the value's elements unchecked.
    const Json::ArrayIndex last = reference.size() - 1;
    for (Json::ArrayIndex i = 0; i < value.size(); ++i)
      repaired |= RepairAgainst(value[i], reference[std::min(i, last)]);
  }
  return repaired;
}

Json::Value CBasicProfiledata::LoadProfile(const std::filesystem::path& path) {
  Json::Value document;
  if (!path.empty()) store_.ReadJsonFile(path, document);
  // The factory document is read on every load; factorySlot refers into this local copy and is
  // only used inside this call.
  const Json::Value factory = store_.ReadJsonFile(defaultPath_);
  const Json::Value& factorySlot = Element(Member(factory, "Device"), slot_);
  profile_ = Element(Member(document, "Device"), slot_);
  if (!profile_.isNull() && !profile_.isObject()) {
    // The slot itself has the wrong type: nothing in it can be read. The
    // document is kept aside and the slot made from the factory's.
    Trace("profile", "profile slot is no object, taking the factory settings: " + path.string());
    profile_ = factorySlot;
    if (!path.empty()) {
      Json::Value fixed = document;  // an object: it held an array "Device"
      if (Json::Value* slot = json::MutableElement(json::MutableMember(fixed, "Device"), slot_))
        *slot = profile_;
      // The original file is kept aside before the rewrite replaces it.
      KeepBadFile(path);
      WriteDocument(fixed, path);
    }
    return profile_;
  }
  if (profile_.isNull()) {
    // A missing slot (no file, no "Device" array, or an index beyond its end) takes the factory
    // slot, and SaveTo merges it into the file on disk.
    profile_ = factorySlot;
    if (!path.empty()) {
      Trace("profile", "profile slot missing, taking the factory settings: " + path.string());
      SaveTo(profile_, path);
    }
    return profile_;
  }
  // Members of the wrong type would be dropped by the readers and replaced
  // by skeletons on the next save: each is repaired from the factory slot,
  // the good members kept, and the original kept aside.
  if (RepairAgainst(profile_, factorySlot) && !path.empty()) {
    Trace("profile", "members of the wrong type repaired from the factory settings: " + path.string());
    // The repaired slot goes into the document as it was read, so every other slot and member is
    // written back unchanged.
    Json::Value fixed = document;
    if (Json::Value* slot = json::MutableElement(json::MutableMember(fixed, "Device"), slot_))
      *slot = profile_;
    KeepBadFile(path);
    WriteDocument(fixed, path);
  }
  return profile_;
}

bool CBasicProfiledata::Save() {
  return SaveTo(profile_, profilePath_);
}

bool CBasicProfiledata::SaveTo(const Json::Value& value, const std::filesystem::path& path) {
  if (path.empty()) return false;
  // Re-reads the file so that only this slot changes. This fails when the path is empty or the
  // slot cannot be reached.
  Json::Value document = ReadDocumentForUpdate(path, "Device");
  Json::Value* slot = json::MutableElement(json::MutableMember(document, "Device"), slot_);
  if (!slot) return false;
  *slot = value;
  return WriteDocument(document, path);
}

bool CBasicProfiledata::WriteDocument(const Json::Value& value, const std::filesystem::path& path) {
  // The store reports success as 0.
  return store_.WriteJsonFile(path, value) == 0;
}

LightRecord CBasicProfiledata::GetLightInfo() {
  LightRecord record;
  const Json::Value& info = Member(profile_, "LightInfo");
  // With no "LightInfo" the default record is returned, and it is still cached in currentLight_,
  // whose mode GetLightEffects uses.
  if (!info.isNull()) {
    record.mode = AsByte(Member(info, "SelectItem"));
    record.brightness = AsByte(Member(info, "Light"));
    record.speed = AsByte(Member(info, "Speed"));
    record.direction = AsByte(Member(info, "Fx"));
    record.multicolour = AsFlag(Member(info, "MultiColor")) ? 1 : 0;
    record.red = json::AsColour(Member(info, "Red"));
    record.green = json::AsColour(Member(info, "Green"));
    record.blue = json::AsColour(Member(info, "Blue"));
    record.zzccMode = AsByte(Member(info, "ZZCCLedMode"));
    record.customGroup = AsByte(Member(info, "CustomGroup"));
    record.oldMode = AsByte(Member(info, "OldLedmode"));
  }
  currentLight_ = record;
  return record;
}

void CBasicProfiledata::SetLightInfo(const LightRecord& record) {
  // Changes profile_ only; Save must be called to persist it. The whole "LightInfo" object is
  // replaced, so any member not listed here is dropped.
  currentLight_ = record;
  Json::Value info(Json::objectValue);
  info["SelectItem"] = record.mode;
  info["Light"] = record.brightness;
  info["Speed"] = record.speed;
  info["Fx"] = record.direction;
  info["MultiColor"] = record.multicolour;
  info["Red"] = record.red;
  info["Green"] = record.green;
  info["Blue"] = record.blue;
  info["ZZCCLedMode"] = record.zzccMode;
  info["CustomGroup"] = record.customGroup;
  info["OldLedmode"] = record.oldMode;
  json::MutableMember(profile_, "LightInfo") = std::move(info);
}

AudioLightRecord CBasicProfiledata::ReadAudioLight() {
  AudioLightRecord record;
  const Json::Value& info = Member(profile_, "AudioLightInfo");
  if (!info.isNull()) {
    record.audioMode = AsByte(Member(info, "AudioMode"));
    record.bkRed = AsByte(Member(info, "BkColorR"));
    record.bkGreen = AsByte(Member(info, "BkColorG"));
    record.bkBlue = AsByte(Member(info, "BkColorB"));
    record.fgRed = AsByte(Member(info, "FgColorR"));
    record.fgGreen = AsByte(Member(info, "FgColorG"));
    record.fgBlue = AsByte(Member(info, "FgColorB"));
    record.sevenColour = AsFlag(Member(info, "7ColorFlags")) ? 1 : 0;
    record.colourType = AsFlag(Member(info, "ColorTypeFlags")) ? 1 : 0;
  }
  // Cached even when "AudioLightInfo" is missing, in which case the default record is stored.
  audioLight_ = record;
  return record;
}

// Like SetLightInfo, this replaces the whole "AudioLightInfo" object in profile_ only, until Save
// is called.
void CBasicProfiledata::WriteAudioLight(const AudioLightRecord& record) {
  audioLight_ = record;
  Json::Value info(Json::objectValue);
  info["AudioMode"] = record.audioMode;
  info["BkColorR"] = record.bkRed;
  info["BkColorG"] = record.bkGreen;
  info["BkColorB"] = record.bkBlue;
  info["FgColorR"] = record.fgRed;
  info["FgColorG"] = record.fgGreen;
  info["FgColorB"] = record.fgBlue;
  info["7ColorFlags"] = record.sevenColour;
  info["ColorTypeFlags"] = record.colourType;
  json::MutableMember(profile_, "AudioLightInfo") = std::move(info);
}

std::vector<LightRecord> CBasicProfiledata::GetLightList() {
  std::vector<LightRecord> list;
  const Json::Value& array = Member(profile_, "LightList");
  uint32_t count = json::ArraySize(array);
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const Json::Value& element = array[i];
    LightRecord record;
    // A null element yields a default record that is not marked valid, so the list keeps the same
    // positions as the array.
    if (!element.isNull()) {
      record.valid = 1;
      record.mode = AsByte(Member(element, "LEDREGMode"));
      record.brightness = AsByte(Member(element, "LEDBrightness"));
      record.speed = AsByte(Member(element, "LEDSpeed"));
      record.direction = AsFlag(Member(element, "LEDDirection")) ? 1 : 0;
      record.multicolour = AsFlag(Member(element, "LEDMultiColor")) ? 1 : 0;
      record.red = json::AsColour(Member(element, "red"));
      record.green = json::AsColour(Member(element, "green"));
      record.blue = json::AsColour(Member(element, "blue"));
    }
    list.push_back(record);
  }
  lightList_ = list;
  return list;
}

Json::Value CBasicProfiledata::LoadLightConfig(const std::filesystem::path& path) {
  // An empty path gives a null config, and GetLightEffects then returns no steps.
  lightConfig_ = path.empty() ? Json::Value() : store_.ReadJsonFile(path);
  return lightConfig_;
}

std::vector<LightEffectStep> CBasicProfiledata::GetLightEffects() {
  std::vector<LightEffectStep> steps;
  if (!lightConfig_.isNull() && !lightConfigPath_.empty()) {
    // The entry is picked by slot_ and then by currentLight_.mode, so GetLightInfo must run first
    // for the right mode to be used.
    const Json::Value& entry = Element(Element(Member(lightConfig_, "LightInfo"), slot_), currentLight_.mode);
    std::string guid = json::AsString(Member(entry, "Guid"));
    // The effect file is "<Guid>.light" in the light config's folder; an unusable Guid gives an
    // empty path.
    std::filesystem::path file = FileForId(lightConfigPath_.parent_path(), guid, ".light");
    if (!file.empty()) {
      Json::Value effect = store_.ReadJsonFile(file);
      const Json::Value& list = Member(effect, "LEDEffectList");
      uint32_t count = json::ArraySize(list);
      steps.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        const Json::Value& element = list[i];
        LightEffectStep step;
        step.mode = AsByte(Member(element, "LEDREGMode"));
        step.brightness = AsByte(Member(element, "LEDBrightness"));
        step.speed = AsByte(Member(element, "LEDSpeed"));
        step.direction = AsByte(Member(element, "LEDDirection"));
        step.multicolour = AsByte(Member(element, "LEDMultiColor"));
        step.red = AsByte(Member(element, "red"));
        step.green = AsByte(Member(element, "green"));
        step.blue = AsByte(Member(element, "blue"));
        // Keeps the low 32 bits of the number and reinterprets them as a signed value.
        step.time = static_cast<int32_t>(static_cast<uint32_t>(AsInt(Member(element, "Time")) & 0xFFFFFFFF));
        step.cycle = static_cast<int32_t>(static_cast<uint32_t>(AsInt(Member(element, "Cyle")) & 0xFFFFFFFF));
        steps.push_back(step);
      }
    } else if (!guid.empty()) {
      Trace("profile", "custom effect with an unusable Guid ignored");
    }
  }
  effectSteps_ = steps;
  return steps;
}

std::vector<KeyListEntry> CBasicProfiledata::GetKeyList() {
  std::vector<KeyListEntry> list;
  const Json::Value& array = Member(profile_, "KeyList");
  uint32_t count = json::ArraySize(array);
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // An entry's position in the array serves as its key id.
    auto id = static_cast<uint16_t>(i);
    list.push_back(KeyListEntry{UnpackKeyItem(AsInt(Member(array[i], "Assignment")), id),
                                UnpackKeyItem(AsInt(Member(array[i], "DefaultAssignment")), id)});
  }
  keyList_ = list;
  return list;
}

void CBasicProfiledata::SetKeyList(const std::vector<KeyListEntry>& list) {
  keyList_ = list;
  // Only "Assignment" is written, so "DefaultAssignment" keeps its stored value. As with the other
  // setters, nothing reaches the file until Save is called.
  Json::Value& array = json::MutableMember(profile_, "KeyList");
  for (std::size_t i = 0; i < list.size(); ++i) {
    Json::Value* element = json::MutableElement(array, static_cast<int64_t>(i));
    // Stops at the first index where MutableElement gives no element, leaving the remaining
    // entries unwritten.
    if (!element) break;
    json::MutableMember(*element, "Assignment") = static_cast<Json::Int64>(PackKeyItem(list[i].current));
  }
}

}  // namespace korvath
