#include "devices/profile_binding.h"

#include <algorithm>

#include "common/paths.h"
#include "devices/custom_effect_player.h"
#include "devices/shared/device_info.h"
#include "macros/macro_store.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "profiles/key_vocabulary.h"
#include "profiles/profile_list.h"

namespace korvath {

std::filesystem::path ProfileBinding::UserFolder() const {
  const std::string& type = core_.GetTypeName();
  return IsSafeFileId(type) ? UserDataRoot() / type : std::filesystem::path();
}

void ProfileBinding::SetProfilePaths() {
  const std::filesystem::path folder = UserFolder();
  std::string id = core_.GetProfileId();
  // The profile list's selected profile; the list and "profile1" are made on
  // first use, so changes always have a document to be saved in.
  if (id.empty()) id = EnsureProfileList(folder, core_.DefaultProfilePath());
  profile_.SetProfilePath(ProfileDocumentPath(folder, id));
  profile_.SetDefaultPath(core_.DefaultProfilePath());
  profile_.SetLightConfigPath(LightConfigPath(folder, core_.GetLightConfigName()));
}

bool ProfileBinding::Reload() {
  SetProfilePaths();
  profile_.LoadProfile(profile_.GetProfilePath());
  keys_ = profile_.GetKeyList();
  return LoadLightState();
}

bool ProfileBinding::LoadFactory() {
  // An empty path loads the factory slot and writes nothing; the save then
  // makes the factory values the current profile's.
  SetProfilePaths();
  profile_.LoadProfile({});
  keys_ = profile_.GetKeyList();
  const bool changed = LoadLightState();
  profile_.Save();
  return changed;
}

void ProfileBinding::LoadNameLists() {
  macroNames_.clear();
  const std::filesystem::path folder = UserFolder();
  if (!folder.empty())
    for (const MacroEntry& entry : ReadMacroList(folder / "macro.config")) macroNames_.push_back(entry.name);
  effectCodes_.clear();
  const Json::Value lights = JsonFileStore().ReadJsonFile(DefaultDataDir() / "default_light.json");
  const Json::Value& row = json::Element(json::Member(lights, "DefaultLightName"), core_.GetPanelKind());
  for (uint32_t i = 0; i < json::ArraySize(row); ++i)
    effectCodes_.push_back(json::AsByte(json::Member(json::Element(row, i), "value")));
}

bool ProfileBinding::LoadLightState() {
  // The order the profile wants: the record first (the custom effect is
  // looked up by its mode), then the list, the light configuration and the
  // custom effect's steps.
  LightRecord light = profile_.GetLightInfo();
  light.brightness = ClampLevel(light.brightness);
  light.speed = ClampLevel(light.speed);
  const LightRecord before = core_.GetLightRecord();
  core_.SetLightRecord(light);
  std::vector<LightRecord> list = profile_.GetLightList();
  DrawLightList(list);
  core_.SetLightList(std::move(list));
  profile_.LoadLightConfig(profile_.GetLightConfigPath());
  effectSteps_ = profile_.GetLightEffects();
  return before.mode != light.mode;
}

void ProfileBinding::DrawLightList(const std::vector<LightRecord>& list) {
  // Drawn once now, so that the LED values show the list even while no
  // preview runs (page hidden, device not connected); a running preview
  // draws it over each of its frames. Only changed words are written.
  const int count = std::min(core_.GetLedCount(), static_cast<int>(list.size()));
  if (count <= 0) return;
  std::vector<uint32_t> before(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) before[static_cast<size_t>(i)] = core_.GetLedValue(i);
  std::vector<uint32_t> leds = before;
  LightListPainter().Paint(list, 0, leds.data(), count);
  core_.Engine().SetChangedLedValues(leds.data(), before.data(), count);
}

void ProfileBinding::SetLightRecord(const LightRecord& record) {
  core_.SetLightRecord(record);
  profile_.SetLightInfo(record);
}

void ProfileBinding::SetKeyList(const std::vector<KeyListEntry>& keys) {
  keys_ = keys;
  profile_.SetKeyList(keys_);
}

int ProfileBinding::MacroCount() const {
  const std::filesystem::path folder = UserFolder();
  return folder.empty() ? 0 : static_cast<int>(ReadMacroList(folder / "macro.config").size());
}

bool ProfileBinding::RepairMacroKeys() {
  LoadNameLists();
  const size_t count = macroNames_.size();
  bool changed = false;
  for (KeyListEntry& key : keys_)
    if (IsMacroItem(key.current) && key.current.data1 >= count) {
      key.current = key.defaults;
      changed = true;
    }
  if (changed) profile_.SetKeyList(keys_);
  return changed;
}

}  // namespace korvath
