#pragma once
// AccessoryCore: the device work of a lit accessory (the mouse pad, the
// headset) without a window, on the device session (device_session.h), the
// profile binding (profile_binding.h) and the shared lighting record
// (light_state.h). What differs between the two is data: the LED count and
// the trace of the listener's end and the class of the profile (the headset
// keeps its audio settings in CHs6533Profiledata); the headset adds its LED
// frames (headset_leds.h). The pages own one and call it; tests call it directly.
//
//   ReadDevice        0x01, 0x03 (the information block, kept), 0x02; then
//                     the read-back of the lighting record; then the
//                     profile is reloaded (the state takes the record)
//   ReadOnboardState  the read-back; the profile is never touched
//   WriteSettings     the 21-byte record at p x 64 (light_state.h)
//   LoadLightState    "LightInfo" and the light list; the state takes the
//                     record's effect, levels, multicolour and colour
//   PollPower         0x1A, 6 bytes, byte 3 the transport
//   companion         0x0401: read back (the page arms it after 500 ms);
//                     0x0404 counted to four and started over; others ignored
// The key and macro operations of the device base do nothing here: the
// accessories have no keys and no macros.
//
// Threads: the UI thread, except the listener, which only hands codes over,
// and the preview thread, which takes its inputs through its inboxes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/accessory/accessory_preview.h"
#include "devices/accessory/light_state.h"
#include "devices/device_core.h"
#include "devices/device_session.h"
#include "devices/profile_binding.h"
#include "devices/shared/onboard_codes.h"
#include "devices/shared/upload_images.h"
#include "profiles/basic_profile.h"
#include "profiles/headset_profile.h"

namespace korvath {

struct AccessoryTraits {
  int ledCount = 0;
  const char* listenerExitTrace = "";
  // Makes the device's profile object; null: the common profile.
  std::unique_ptr<CBasicProfiledata> (*makeProfile)() = nullptr;
};
// The mouse pad: 15 LEDs, the seven pairs.
AccessoryTraits PadTraits();
// The headset: 13 LEDs, the pairs within them, the headset profile.
AccessoryTraits HeadsetTraits();

class AccessoryCore {
 public:
  static constexpr uint16_t kCodeCounted = 0x0404;
  static constexpr int kCountedWrap = 4;

  AccessoryCore(DeviceCore& core, const AccessoryTraits& traits);
  ~AccessoryCore();
  AccessoryCore(const AccessoryCore&) = delete;
  AccessoryCore& operator=(const AccessoryCore&) = delete;

  DeviceCore& Core() { return core_; }
  DeviceSession& Session() { return session_; }
  CBasicProfiledata& Profile() { return *profile_; }
  // The headset's profile; null for a device whose traits made another class.
  CHs6533Profiledata* HeadsetProfile() { return dynamic_cast<CHs6533Profiledata*>(profile_.get()); }
  AccessoryPreview& Preview() { return preview_; }

  // ---- reads
  // Not connected: kResultNoReply and nothing sent. The information block's
  // failure is returned after the rest went on (the block is not used); the
  // read-back's failure likewise (writes then read back first).
  int ReadDevice();
  const DeviceInfoBlock& Info() const { return session_.Info(); }
  // The read-back alone: 1, or the failing result with the state unchanged.
  int ReadOnboardState();
  const accessory::LightStateRecord& OnboardState() const { return light_.State(); }
  const accessory::LightStateRecord& PreviousOnboardState() const { return light_.Previous(); }
  bool HasReadBack() const { return light_.HasReadBack(); }

  // ---- the profile
  void SetProfilePaths() { binding_.SetProfilePaths(); }
  void ReloadProfile();
  void LoadFactoryProfile();
  bool SaveProfile() { return binding_.Save(); }
  void LoadNameLists() { binding_.LoadNameLists(); }
  void LoadLightState();
  // The record becomes the device's and the profile's "LightInfo".
  void SetLightRecord(const LightRecord& record) { binding_.SetLightRecord(record); }
  const std::vector<uint8_t>& EffectCodes() const { return binding_.EffectCodes(); }
  const std::vector<std::wstring>& MacroNames() const { return binding_.MacroNames(); }

  // ---- writes
  // On-board profile `profile` (always 0): the lighting record.
  int WriteSettings(int profile);
  // 1, or the failing result (0 when suspended or not connected).
  int PollPowerStatus(bool suspended) { return session_.PollPower(suspended); }
  const PowerReport& Power() const { return session_.Power(); }

  // ---- what the device base asks of every class; the accessories have none of it
  int IsLinked() { return 1; }
  bool RepairMacroKeys() { return false; }
  UsedMacroList CollectUsedMacros() { return {}; }
  int WriteKeyTable(int, const std::vector<KeyListEntry>&) { return 0; }
  int WriteProfileKeys(int) { return 0; }
  int UploadMacros(const UsedMacroList&) { return 0; }

  // ---- companion (UI thread; the session attaches the listener)
  CompanionCode ApplyCompanionCode(uint16_t code, bool cable);
  // Reports of code 0x0404 since the count last started over (0..3).
  int CountedReports() const { return counted_; }

  // The on-board state and the custom steps to the preview.
  void SyncPreview();

 private:
  DeviceCore& core_;
  std::unique_ptr<CBasicProfiledata> profile_;  // before the binding, which holds it
  ProfileBinding binding_{core_, *profile_};
  DeviceSession session_;
  accessory::LightState light_{core_, session_};
  int counted_ = 0;
  AccessoryPreview preview_;  // last: stopped before what it was fed from goes
};

}  // namespace korvath
