#pragma once
// The in-memory profile of one device: the device's slot ("Device"[slot]) of
// a profile document, the sections every device type shares ("LightInfo",
// "AudioLightInfo", "LightList", "KeyList", custom lighting effects) and the
// saving of the slot back into its document. Device-specific sections live in
// subclasses (CMouseProfiledata, the keyboard and headset profiles), which
// reach the profile object through profile() / mutableProfile().
//
// Getters read the in-memory profile object and never create members;
// setters change only the in-memory object; nothing reaches the disk before
// Save()/SaveTo(). Not thread-safe: one owner, the UI thread.
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "profiles/json_store.h"
#include "profiles/key_vocabulary.h"

namespace korvath {

// One lighting setting ("LightInfo" or an element of "LightList").
struct LightRecord {
  uint8_t mode = 0;         // "SelectItem" / "LEDREGMode"
  uint8_t brightness = 0;   // "Light" / "LEDBrightness"
  uint8_t speed = 0;        // "Speed" / "LEDSpeed"
  uint8_t direction = 0;    // "Fx" / "LEDDirection" (flag)
  uint8_t multicolour = 0;  // "MultiColor" / "LEDMultiColor" (flag)
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t spare1 = 0;       // not stored
  uint8_t spare2 = 0;       // not stored
  uint8_t valid = 0;        // LightList only: 1 when the element exists and is not null
  uint8_t zzccMode = 0;     // "ZZCCLedMode"
  uint8_t customGroup = 0;  // "CustomGroup"
  uint8_t oldMode = 0;      // "OldLedmode"
  friend bool operator==(const LightRecord&, const LightRecord&) = default;
};

// The light-follows-sound effect ("AudioLightInfo", keyboard only).
struct AudioLightRecord {
  uint8_t audioMode = 0;
  uint8_t bkRed = 0, bkGreen = 0, bkBlue = 0;
  uint8_t fgRed = 0, fgGreen = 0, fgBlue = 0;
  uint8_t sevenColour = 0;  // "7ColorFlags", 0/1
  uint8_t colourType = 0;   // "ColorTypeFlags", 0/1
  friend bool operator==(const AudioLightRecord&, const AudioLightRecord&) = default;
};

// One step of a custom lighting effect (an element of "LEDEffectList").
struct LightEffectStep {
  uint8_t mode = 0, brightness = 0, speed = 0, direction = 0, multicolour = 0;
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t reserved[8] = {};  // not stored
  int32_t time = 0;          // "Time"
  int32_t cycle = 0;         // "Cyle"
  friend bool operator==(const LightEffectStep&, const LightEffectStep&) = default;
};

// Key i of a device's key list: its current and factory assignment.
struct KeyListEntry {
  KeyItem current;
  KeyItem defaults;
};

// Where the documents of a device type live. Each returns an empty path when
// the name or identifier is not a safe file name.
// DefaultData/<typeName>.Json: the factory profile document.
std::filesystem::path FactoryProfilePath(std::string_view typeName);
// <userFolder>/<profileUuid>.Json: one user profile document.
std::filesystem::path ProfileDocumentPath(const std::filesystem::path& userFolder,
                                          std::string_view profileUuid);
// <userFolder>/<lightConfigName>.config: the light configuration.
std::filesystem::path LightConfigPath(const std::filesystem::path& userFolder,
                                      std::string_view lightConfigName);

// Repairs `value` member by member against `reference` (the factory's
// settings): a member whose kind differs from the reference's (a number where
// an object belongs, an array for an object...) is replaced by the
// reference's; objects are repaired recursively, array elements against the
// reference's element at the same index (its last one past its end). Members
// the reference lacks, and nulls, are kept. True when anything was replaced.
bool RepairAgainst(Json::Value& value, const Json::Value& reference);

class CBasicProfiledata {
 public:
  CBasicProfiledata() = default;
  virtual ~CBasicProfiledata() = default;

  // An empty path is ignored.
  void SetProfilePath(const std::filesystem::path& path);
  const std::filesystem::path& GetProfilePath() const { return profilePath_; }
  // The factory document of the device type; an empty path is ignored.
  void SetDefaultPath(const std::filesystem::path& path);
  const std::filesystem::path& GetDefaultPath() const { return defaultPath_; }
  // "pelin_light.config" in the user folder; its folder is also where the
  // custom effect files (Guid + ".light") are looked up.
  void SetLightConfigPath(const std::filesystem::path& path) { lightConfigPath_ = path; }
  const std::filesystem::path& GetLightConfigPath() const { return lightConfigPath_; }
  void SetDeviceSlot(int32_t slot) { slot_ = slot; }
  int32_t GetDeviceSlot() const { return slot_; }

  // Loads "Device"[slot] of the document at `path`. When the slot is missing
  // (no file, unusable file, no such element) the factory document's slot is
  // taken and written into the document at `path`, keeping its other
  // top-level members; an unusable file is first kept as "<name>.bad-<time>".
  // A slot that is no object, or whose members have the wrong types, is
  // repaired from the factory slot (RepairAgainst) and written back after the
  // original was kept aside. A path that is no regular file is never read
  // nor written (the failed write reports it).
  // An empty path loads the factory slot and writes nothing.
  // Returns a copy of the profile object (null when the factory lacks it too).
  Json::Value LoadProfile(const std::filesystem::path& path);

  // SaveTo(profile object, profile path). True when the document reached the disk.
  virtual bool Save();
  // Puts `value` into "Device"[slot] of the document at `path`, keeping its
  // other members and slots (an unusable file is kept aside first).
  virtual bool SaveTo(const Json::Value& value, const std::filesystem::path& path);
  // Writes `value` as the whole document at `path`.
  virtual bool WriteDocument(const Json::Value& value, const std::filesystem::path& path);

  // "LightInfo": all zero when missing. Also becomes the current light record.
  LightRecord GetLightInfo();
  // Replaces "LightInfo" with the record's eleven stored members.
  void SetLightInfo(const LightRecord& record);
  const LightRecord& CurrentLight() const { return currentLight_; }
  AudioLightRecord ReadAudioLight();
  void WriteAudioLight(const AudioLightRecord& record);
  // "LightList": one record per element (null elements give a zero record with valid 0).
  std::vector<LightRecord> GetLightList();
  // Reads the light configuration document; returns a copy (null when unusable).
  Json::Value LoadLightConfig(const std::filesystem::path& path);
  // The steps of the custom effect chosen by the current light record's mode:
  // "LightInfo"[slot][mode]["Guid"] of the light configuration names the file
  // Guid + ".light" beside the configuration. Empty when anything is missing
  // or the Guid is not a safe file name.
  std::vector<LightEffectStep> GetLightEffects();
  // "KeyList": entry i holds key i's current and default assignment.
  std::vector<KeyListEntry> GetKeyList();
  // Writes "Assignment" of element i for each position i (the tail and
  // "DefaultAssignment" stay as they are).
  void SetKeyList(const std::vector<KeyListEntry>& list);

  // The profile object as loaded and changed since.
  const Json::Value& profile() const { return profile_; }

 protected:
  Json::Value& mutableProfile() { return profile_; }
  const JsonFileStore& store() const { return store_; }

 private:
  std::filesystem::path profilePath_;
  std::filesystem::path defaultPath_;
  LightRecord currentLight_;
  AudioLightRecord audioLight_;
  std::vector<LightRecord> lightList_;
  Json::Value profile_;
  JsonFileStore store_;
  std::filesystem::path lightConfigPath_;
  std::vector<LightEffectStep> effectSteps_;
  Json::Value lightConfig_;
  std::vector<KeyListEntry> keyList_;
  int32_t slot_ = 0;
};

}  // namespace korvath
