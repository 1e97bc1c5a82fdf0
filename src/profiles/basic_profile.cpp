#include "profiles/basic_profile.h"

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

std::filesystem::path ProfileDocumentPath(const std::filesystem::path& userFolder, std::string_view profileUuid) {
  if (userFolder.empty()) return {};
  return FileForId(userFolder, profileUuid, ".Json");
}

std::filesystem::path LightConfigPath(const std::filesystem::path& userFolder, std::string_view lightConfigName) {
  if (userFolder.empty()) return {};
  return FileForId(userFolder, lightConfigName, ".config");
}

void CBasicProfiledata::SetProfilePath(const std::filesystem::path& path) {
  if (!path.empty()) profilePath_ = path;
}

void CBasicProfiledata::SetDefaultPath(const std::filesystem::path& path) {
  if (!path.empty()) defaultPath_ = path;
}

Json::Value CBasicProfiledata::LoadProfile(const std::filesystem::path& path) {
  Json::Value document;
  if (!path.empty()) store_.ReadJsonFile(path, document);
  profile_ = Element(Member(document, "Device"), slot_);
  if (profile_.isNull()) {
    Json::Value factory = store_.ReadJsonFile(defaultPath_);
    profile_ = Element(Member(factory, "Device"), slot_);
    if (!path.empty()) {
      Trace("profile", "profile slot missing, taking the factory settings: " + path.string());
      SaveTo(profile_, path);
    }
  }
  return profile_;
}

bool CBasicProfiledata::Save() { return SaveTo(profile_, profilePath_); }

bool CBasicProfiledata::SaveTo(const Json::Value& value, const std::filesystem::path& path) {
  if (path.empty()) return false;
  Json::Value document = ReadDocumentForUpdate(path, "Device");
  Json::Value* slot = json::MutableElement(json::MutableMember(document, "Device"), slot_);
  if (!slot) return false;
  *slot = value;
  return WriteDocument(document, path);
}

bool CBasicProfiledata::WriteDocument(const Json::Value& value, const std::filesystem::path& path) {
  return store_.WriteJsonFile(path, value) == 0;
}

LightRecord CBasicProfiledata::GetLightInfo() {
  LightRecord record;
  const Json::Value& info = Member(profile_, "LightInfo");
  if (!info.isNull()) {
    record.mode = AsByte(Member(info, "SelectItem"));
    record.brightness = AsByte(Member(info, "Light"));
    record.speed = AsByte(Member(info, "Speed"));
    record.direction = AsByte(Member(info, "Fx"));
    record.multicolour = AsFlag(Member(info, "MultiColor")) ? 1 : 0;
    record.red = AsByte(Member(info, "Red"));
    record.green = AsByte(Member(info, "Green"));
    record.blue = AsByte(Member(info, "Blue"));
    record.zzccMode = AsByte(Member(info, "ZZCCLedMode"));
    record.customGroup = AsByte(Member(info, "CustomGroup"));
    record.oldMode = AsByte(Member(info, "OldLedmode"));
  }
  currentLight_ = record;
  return record;
}

void CBasicProfiledata::SetLightInfo(const LightRecord& record) {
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
  audioLight_ = record;
  return record;
}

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
    if (!element.isNull()) {
      record.valid = 1;
      record.mode = AsByte(Member(element, "LEDREGMode"));
      record.brightness = AsByte(Member(element, "LEDBrightness"));
      record.speed = AsByte(Member(element, "LEDSpeed"));
      record.direction = AsFlag(Member(element, "LEDDirection")) ? 1 : 0;
      record.multicolour = AsFlag(Member(element, "LEDMultiColor")) ? 1 : 0;
      record.red = AsByte(Member(element, "red"));
      record.green = AsByte(Member(element, "green"));
      record.blue = AsByte(Member(element, "blue"));
    }
    list.push_back(record);
  }
  lightList_ = list;
  return list;
}

Json::Value CBasicProfiledata::LoadLightConfig(const std::filesystem::path& path) {
  lightConfig_ = path.empty() ? Json::Value() : store_.ReadJsonFile(path);
  return lightConfig_;
}

std::vector<LightEffectStep> CBasicProfiledata::GetLightEffects() {
  std::vector<LightEffectStep> steps;
  if (!lightConfig_.isNull() && !lightConfigPath_.empty()) {
    const Json::Value& entry =
        Element(Element(Member(lightConfig_, "LightInfo"), slot_), currentLight_.mode);
    std::string guid = json::AsString(Member(entry, "Guid"));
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
    auto id = static_cast<uint16_t>(i);
    list.push_back(KeyListEntry{UnpackKeyItem(AsInt(Member(array[i], "Assignment")), id),
                                UnpackKeyItem(AsInt(Member(array[i], "DefaultAssignment")), id)});
  }
  keyList_ = list;
  return list;
}

void CBasicProfiledata::SetKeyList(const std::vector<KeyListEntry>& list) {
  keyList_ = list;
  Json::Value& array = json::MutableMember(profile_, "KeyList");
  for (std::size_t i = 0; i < list.size(); ++i) {
    Json::Value* element = json::MutableElement(array, static_cast<int64_t>(i));
    if (!element) break;
    json::MutableMember(*element, "Assignment") = static_cast<Json::Int64>(PackKeyItem(list[i].current));
  }
}

}  // namespace korvath
