#pragma once
// ProfileBinding: what binds any device class to its profile document, so
// that a device class adds only the parts of the profile that are its own
// (the mouse: DPI stages and system settings).
//
//   paths       <user folder>/<profile id>.Json, the factory document
//               DefaultData/<type name>.Json, the light configuration; the id
//               is the device's, else the selected one of the user folder's
//               "ProfileList.ini" (made with "profile1" on first use)
//   reload      load the document, then take the key list and light state
//   factory     load the factory slot, take it over, save it as the profile
//   name lists  macro names ("macro.config") and the effect-code list of the
//               device's panel kind ("default_light.json")
//   light state "LightInfo" into the device's light record (levels clamped
//               to 0..4), "LightList" into the light list (drawn once into
//               the LED values), the light configuration, then the custom
//               steps of the effect the record's mode selects
//
// UI thread only. The profile object belongs to the device class.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/device_core.h"
#include "profiles/basic_profile.h"

namespace korvath {

class ProfileBinding {
 public:
  ProfileBinding(DeviceCore& core, CBasicProfiledata& profile) : core_(core), profile_(profile) {}

  // <user data>/<type name>, only named: reading must not create folders
  // (writers that need it create it). Empty for an unsafe type name.
  std::filesystem::path UserFolder() const;
  void SetProfilePaths();
  // Paths, then the profile document, the key list and the light state.
  // True when the light record's effect changed.
  bool Reload();
  // Paths, then the factory slot (nothing read from or written to the
  // profile's path), the key list and light state; then saved, so that the
  // factory values become the profile's. True when the effect changed.
  bool LoadFactory();
  bool Save() { return profile_.Save(); }
  void LoadNameLists();
  // True when the light record's effect changed.
  bool LoadLightState();
  // The record becomes the device's and the profile's "LightInfo".
  void SetLightRecord(const LightRecord& record);

  const std::vector<std::wstring>& MacroNames() const { return macroNames_; }
  const std::vector<uint8_t>& EffectCodes() const { return effectCodes_; }
  const std::vector<LightEffectStep>& EffectSteps() const { return effectSteps_; }

  // The key list (the setter also writes the profile).
  const std::vector<KeyListEntry>& GetKeyList() const { return keys_; }
  void SetKeyList(const std::vector<KeyListEntry>& keys);
  // Macros in the user folder's store.
  int MacroCount() const;
  // Every key whose macro no longer exists gets its default item; true when
  // one did (the key list is then written into the profile).
  bool RepairMacroKeys();

 private:
  // `list` over the current LED values, once.
  void DrawLightList(const std::vector<LightRecord>& list);

  DeviceCore& core_;
  CBasicProfiledata& profile_;
  std::vector<KeyListEntry> keys_;
  std::vector<std::wstring> macroNames_;
  std::vector<uint8_t> effectCodes_;
  std::vector<LightEffectStep> effectSteps_;
};

}  // namespace korvath
