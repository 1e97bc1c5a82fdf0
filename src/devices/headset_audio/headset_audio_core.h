#pragma once
// HeadsetAudio: the headset's audio settings (microphone, monitoring,
// equaliser, voice changer) between the headset's profile and the audio
// library (audio_library.h). Owned by the headset page, which shows what it
// holds; Qt-free.
//
// Start sequence (Start):
//   ConfLibInit (failure traced "ConfLibInit called failed!", the start goes
//   on); CreateDeviceList; GetDeviceCount(0). With at least one device:
//   playback device = the first record of flow 0 with state 1 and type 1,
//   else 12, else 7, else 4; microphone device = the first record of flow 1
//   of type 2. "GetSupportFeature" of each: comma-separated integers, items
//   0, 4 and 6 kept (fewer than 7 items: trace "UpdateAPOAvailable
//   failed!"). Then each default property is read and, where the read
//   fails, written as 0 (kDefaultProperties in the .cpp); then the state read.
//
// State read (ReadAudioState), microphone device unless noted; a failed read
// leaves the value as it was:
//   "GetMaxVol" "GetMinVol" "GetVolStep" "VolumeControl"    texts "%.2f"
//   "MuteControl" m                                        MicInSelect = !m
//   "VolumeScalarControl" (param -1) f                     MicInValue = round(f*100)
//   the "AA" monitor set likewise                          MicMoniter*
//   "EQ_Slider1".."EQ_Slider10" (playback)                 band values
//   "Enable_MAGICVOICE" (only with kFeatureVoiceChanger)   MagicEnable
//   "MagicVoice_Selection" 0-3                             MagicType 1-4
//
// No library, or no matching device record on a flow: nothing is ever
// called on that flow, and its operations do nothing (they return false).
//
// Saving: every operation that changes the profile writes the record into it
// and calls the save callback given at construction; the page's callback
// shows the user a failed save.
//
// Threads: the UI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/headset_audio/audio_library.h"
#include "profiles/headset_profile.h"

namespace korvath::audio {

// The built-in equaliser curves, types 1-12 (index 0 is type 1).
extern const std::array<EqBands, 12> kPresetGains;

// What the panel shows of a volume: the library's texts, "%.2f" (empty until read).
struct VolumeTexts {
  std::string max;
  std::string min;
  std::string step;
  std::string current;
};

// Result of SaveCustomEq.
struct SaveCustomEqResult {
  // 1 stored; 0 a curve of that name exists (in any letter case); -1 refused
  // (empty name without a selection, or the list is full). No message for -1.
  int result = -1;
  // The selected custom curve afterwards (-1 none).
  int selection = -1;
};

// What the panel shows after DeleteCustomEq.
struct DeleteCustomEqResult {
  bool removed = false;
  int eqType = 0;       // 13 (entry 0 selected) or 1 (no curve left)
  int selection = -1;   // 0, or -1 when no curve is left
  bool customLayoutEnabled = false;
  EqBands bands{};
};

class HeadsetAudio {
 public:
  using SaveFn = std::function<bool()>;
  HeadsetAudio(CHs6533Profiledata& profile, SaveFn save);
  HeadsetAudio(const HeadsetAudio&) = delete;
  HeadsetAudio& operator=(const HeadsetAudio&) = delete;

  // The start sequence above. Null: not loaded, nothing is ever called.
  // The library must outlive this object (or the next Start). True when at
  // least one device record was chosen.
  bool Start(AudioLibrary* library);
  bool Loaded() const { return library_ != nullptr; }
  // True when a device record was chosen for the flow.
  bool HasDevice(int32_t flow) const;
  // The feature mask (item 0 of "GetSupportFeature") of a flow's device has
  // the bit; false without the device or its features.
  bool Supports(int32_t flow, uint32_t featureBit) const;
  // The same on the flow the feature belongs to (the equaliser and surround
  // on playback, the rest on the microphone).
  bool Supports(uint32_t featureBit) const;
  // Items 0, 4 and 6 of a flow's "GetSupportFeature" (zeros when unread).
  std::array<int32_t, 3> Features(int32_t flow) const;

  // Record, custom names and band values from the profile (after it was
  // (re)loaded): the band values are the type's row, the selected custom
  // curve's, or zeros.
  void LoadFromProfile();
  // The state read above (record in memory only; saved with the next change).
  void ReadAudioState();

  // ---- operations (the panel reverts its control when one returns false)
  // Microphone level 0-100 (clamped): "VolumeScalarControl" := p/100 (float),
  // parameter -1. On success "VolumeControl" is read for display,
  // "MicInValue" := p and saved; on failure nothing changes.
  bool SetMicLevel(int percent);
  // "MuteControl" := the flipped mute; on success "MicInSelect" := !mute and
  // saved; on failure the flag and the profile stay as they were.
  bool ToggleMicMute();
  // The same on "AAVolumeScalarControl"/"AAVolumeControl", "AAMuteControl",
  // "MicMoniterValue", "MicMoniterSelect".
  bool SetMonitorLevel(int percent);
  bool ToggleMonitorMute();
  // The first part of a band move: when the type is not 13 it becomes 13
  // with no custom curve selected, stored and saved; true when it changed
  // (the panel then selects preset 13, clears its custom selection and
  // enables the custom layout, before the band is written). No call is made.
  bool BeginCustomBands();
  // Band 0-9 := value ("EQ_Slider" + (band+1)), after BeginCustomBands.
  // Returns whether the type became 13 here.
  bool SetEqBand(int band, int value);
  // 1-12: "Enable_EQ_GFX" := 1, the curve's gains to the bands and the
  // device, "EqType" := t, the gains into the profile's row t, saved.
  // 13: ApplyCustomEq(selection). 0 or above 13: nothing (false).
  bool SelectEqType(int type);
  bool SelectEqType(int type, int customSelection);
  // The custom curve `selection` (none or out of range: nothing, false):
  // "Enable_EQ_GFX" := 1, its gains to the bands and the device,
  // "CustomEqSeletIndex" := selection, "EqType" := 13, saved.
  bool ApplyCustomEq(int selection);
  // Stores the gains under a name (or over the selected curve when the name
  // is empty), saves; see SaveCustomEqResult.
  SaveCustomEqResult SaveCustomEq(const std::wstring& name, const EqBands& gains, int selection);
  // Removes curve `selection` from both lists and applies what the panel
  // shows next: curve 0 (type 13), or preset 1 when none is left.
  DeleteCustomEqResult DeleteCustomEq(int selection);
  // "Enable_MAGICVOICE" := enabled; enabling also writes "Enable_MICECHO" := 0;
  // "MagicEnable" stored and saved whatever the writes returned.
  bool ToggleVoiceChanger(bool enabled);
  // k 1-4: "MagicVoice_Selection" := k-1, "MagicType" := k, saved. Other k:
  // nothing (false).
  bool SetVoiceChanger(int k);

  // ---- state for the panels
  const HeadsetAudioSettings& Record() const { return record_; }
  const EqBands& Bands() const { return bands_; }
  const std::vector<std::wstring>& CustomNames() const { return names_; }
  // The selected custom curve when it is in the list, else -1.
  int CustomSelection() const;
  const VolumeTexts& MicVolume() const { return micVolume_; }
  const VolumeTexts& MonitorVolume() const { return monitorVolume_; }
  bool MicMuted() const { return record_.micInSelect == 0; }
  bool MonitorMuted() const { return record_.micMonitorSelect == 0; }

 private:
  struct Device {
    bool chosen = false;
    AudioDeviceRecord record;
    std::array<int32_t, 3> features{};
  };

  Device* DeviceFor(int32_t flow);
  const Device* DeviceFor(int32_t flow) const;
  void ChooseDevices(int32_t playbackCount);
  void ReadFeatures(Device& device);
  void WriteDefaults();
  // Reads a property as text into `text`; false when the call failed.
  // `parameterWords` 32-bit words go into the parameter buffer; none without `parameter`.
  bool Read(const Device& device, const char* property, std::string& text, const int32_t* parameter = nullptr,
            size_t parameterWords = 0);
  bool ReadNumber(const Device& device, const char* property, double& value, int32_t parameter = 0,
                  bool withParameter = false);
  bool WriteInt(const Device& device, const char* property, int32_t value, const int32_t* parameter = nullptr,
                size_t parameterWords = 0);
  bool WriteFloat(const Device& device, const char* property, float value, int32_t parameter);
  void ReadVolumes(const Device& device, bool monitor);
  bool SetLevel(bool monitor, int percent);
  bool ToggleMute(bool monitor);
  // The gains to the bands and "EQ_Slider1".."EQ_Slider10", after "Enable_EQ_GFX" := 1.
  void ApplyBands(const Device& playback, const EqBands& gains);
  bool Store();

  CHs6533Profiledata& profile_;
  SaveFn save_;
  AudioLibrary* library_ = nullptr;
  Device playback_;
  Device microphone_;
  HeadsetAudioSettings record_;
  EqBands bands_{};
  std::vector<std::wstring> names_;
  VolumeTexts micVolume_;
  VolumeTexts monitorVolume_;
};

}  // namespace korvath::audio
