#pragma once
// MouseCore: the mouse's device work without a window, written on the
// device session (device_session.h), which runs the link check, the
// bracketed writes, the information block and key-table reads, the macro
// image, the power poll and the companion listeners, and on the profile
// binding (profile_binding.h): paths, reload, factory profile, name lists,
// key list and light state. What is the mouse's own stays here: its on-board settings record
// (mouse_memory.h), its key-slot map, its shooting tables, and what its companion codes mean. The page
// (CMorvanixMouseDevice) owns one and calls it; tests call it directly.
//
// Threads: everything here belongs to the UI thread, except the listener
// threads, which only hand companion codes to the callback given when a
// companion is attached.
//
// Write sequences (settings, key table, macro and shooting images) stop at
// the first command that fails and return its result; the sequence is then
// left without its closing 0x02.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/device_core.h"
#include "devices/device_session.h"
#include "devices/mouse/mouse_memory.h"
#include "devices/mouse/mouse_preview.h"
#include "devices/profile_binding.h"
#include "devices/shared/upload_images.h"
#include "profiles/mouse_profile.h"

namespace korvath {

class MouseCore {
 public:
  // Called on a listener thread with each companion code and whether it came
  // from the cable's companion (true) or the receiver's.
  using CodeSink = DeviceSession::CodeSink;

  explicit MouseCore(DeviceCore& core);
  // Stops both listeners.
  ~MouseCore();
  MouseCore(const MouseCore&) = delete;
  MouseCore& operator=(const MouseCore&) = delete;

  DeviceCore& Core() { return core_; }
  DeviceSession& Session() { return session_; }
  CMouseProfiledata& Profile() { return profile_; }

  // ---- link
  // Through the receiver the mouse must answer the link query; by cable the
  // check always passes. False when the channel is not connected.
  bool LinkCheck() { return session_.LinkCheck(); }
  // 1 when connected through the receiver and the mouse answers the link query.
  int IsLinked() { return session_.IsLinked(); }

  // ---- connect-time read: 0x01, 0x03, 0x07, 0x02, then the slot map.
  // Not connected or the link check fails: 0 and nothing sent. A failure
  // keeps the previous block, table and map and returns its result.
  int ReadDevice();
  MouseInfoBlock Info() const { return session_.Info(); }
  const std::vector<uint8_t>& KeyTable() const { return session_.KeyTable(); }
  const KeySlotMap& SlotMap() const { return slots_; }

  // ---- the on-board state
  // Reads the active on-board profile p and its 71-byte record at p x 128
  // (the kept state when not connected), turns the effect code back into an
  // effect index, takes the light record and the active stage into the
  // profile and saves it. 1, or the failing result (0 when the link check fails).
  int ReadOnboardState();
  const MouseSettingsBlock& OnboardState() const { return onboard_; }
  const MouseSettingsBlock& PreviousOnboardState() const { return previousOnboard_; }
  int ActiveOnboardProfile() const { return activeProfile_; }

  // ---- the profile
  // Profile document: the user folder + the profile identifier + ".Json";
  // the identifier is the device's, else the selected entry of the user
  // folder's "ProfileList.ini". Also the factory document and the light
  // configuration. Nothing is created on disk.
  void SetProfilePaths() { binding_.SetProfilePaths(); }
  // SetProfilePaths, load the document, then take over the key list, the
  // light state, the stage list and the system settings.
  void ReloadProfile();
  // The factory document becomes the current profile's (saved).
  void LoadFactoryProfile();
  bool SaveProfile() { return binding_.Save(); }
  // Macro names ("macro.config") and the effect-code list ("default_light.json").
  void LoadNameLists() { binding_.LoadNameLists(); }
  // "LightInfo" into the device's light record (levels clamped to 0..4),
  // "LightList" into the light list (drawn once into the LED values), the
  // light configuration and the steps of the custom effect it names for
  // the record's mode; then the preview follows.
  void LoadLightState();
  // SetLightParams: the record also goes into the profile's "LightInfo".
  void SetLightRecord(const LightRecord& record) { binding_.SetLightRecord(record); }

  const std::vector<std::wstring>& MacroNames() const { return binding_.MacroNames(); }
  const std::vector<uint8_t>& EffectCodes() const { return binding_.EffectCodes(); }
  const std::vector<LightEffectStep>& EffectSteps() const { return binding_.EffectSteps(); }
  std::filesystem::path UserFolder() const { return binding_.UserFolder(); }

  // ---- the lists the panels edit (setters also write the profile)
  const std::vector<KeyListEntry>& GetKeyList() const { return binding_.GetKeyList(); }
  void SetKeyList(const std::vector<KeyListEntry>& keys) { binding_.SetKeyList(keys); }
  // At most five stages; a longer list is cut.
  const std::vector<DpiStage>& GetStageList() const { return stages_; }
  void SetStageList(std::vector<DpiStage> stages);
  int GetActiveStage() const { return profile_.GetActiveStage(); }
  void SetActiveStage(int stage);
  const MouseSystemSettings& GetSystemSettings() const { return system_; }
  void SetSystemSettings(const MouseSystemSettings& settings);

  // ---- writes
  // The record WriteSettings sends (71 bytes; the first 66 are written).
  MouseSettingsBlock BuildSettings(int byte0, int byte59, int screenWidth, int screenHeight);
  // 0x01, 0x06 with the first 66 bytes at profile x 128, 0x02.
  int WriteSettings(int profile, int byte0, int byte59, int screenWidth, int screenHeight);
  UsedMacroList CollectUsedMacros();
  // Refreshes the information block, then 0x01, 0x09 with the key table,
  // 0x02. The table sent is the one read from the mouse with this key list
  // put in; when the kept table was read on another connection (or never),
  // it is read again first, and nothing is written when that read fails.
  // A page other than 0 is refused (-201) before anything is sent.
  int WriteKeyTable(int page, const std::vector<KeyListEntry>& keys);
  int WriteProfileKeys(int page) { return WriteKeyTable(page, binding_.GetKeyList()); }
  // 0 when written or nothing to write, -1 on any failure, n > 0 when n
  // events too many do not fit the macro memory (nothing written).
  int UploadMacros(const UsedMacroList& macros);
  // The four shooting tables with 0x17: 1, the failing result, or -201 when
  // the image would exceed what its 16-bit lengths describe (65535 bytes;
  // nothing written). The mouse reports no shooting capacity, so that is
  // the only limit the program applies; a mouse that cannot hold an image
  // answers the write with its error.
  int UploadShootTables();
  // Every key whose macro no longer exists gets its default item; true when
  // one did (the key list is then written into the profile).
  bool RepairMacroKeys() { return binding_.RepairMacroKeys(); }
  // 0x1A, 6 bytes: byte 3 is 1 through the receiver, 0 by cable. 1, or the
  // failing result (0 when suspended, not connected or not linked).
  int PollPowerStatus(bool suspended) { return session_.PollPower(suspended); }
  const PowerReport& Power() const { return session_.Power(); }

  // ---- companion (UI thread)
  // Opens the companion collection of the cable (kind 2) or the receiver
  // (kind 6) and starts its listener, which hands codes to `sink`.
  bool AttachCompanion(const std::string& path, bool receiver, CodeSink sink) {
    return session_.AttachCompanion(path, receiver, std::move(sink));
  }
  // Stops the listener and closes the collection of each companion whose
  // path is gone (of both when neither looks gone).
  void DetachCompanion(bool receiver) { session_.DetachCompanion(receiver); }
  // Stops both listeners (and closes their collections). True when both ended.
  bool StopListeners() { return session_.StopListeners(); }
  bool IsListening(bool receiver) const { return session_.IsListening(receiver); }
  // Carries out a companion code and says what it was. Profile and stage
  // switches are ignored while the command channel is not connected; a
  // stage switch also becomes the profile's active stage (saved), so that
  // the next settings write keeps the stage the user chose on the mouse.
  CompanionCode ApplyCompanionCode(uint16_t code, bool cable);

  // ---- the lighting preview (its thread is started by the page)
  MousePreview& Preview() { return preview_; }
  // The light record's effect, speed, brightness, direction and colour, and
  // the custom effect's steps, to the preview.
  void SyncPreview();
  static constexpr uint8_t kReactiveEffect = MousePreview::kReactiveEffect;

 private:
  // A reloaded light state starts the preview from dark.
  void ClearPreview();
  DeviceCore& core_;
  CMouseProfiledata profile_;
  ProfileBinding binding_{core_, profile_};
  KeySlotMap slots_;
  MouseSettingsBlock onboard_{};
  MouseSettingsBlock previousOnboard_{};
  int activeProfile_ = 0;
  std::vector<DpiStage> stages_;
  MouseSystemSettings system_;
  MousePreview preview_{core_};  // stopped before the profile and binding it was fed from go
  DeviceSession session_;        // last: its listeners stop before the rest goes
};

}  // namespace korvath
