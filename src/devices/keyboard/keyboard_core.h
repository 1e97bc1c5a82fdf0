#pragma once
// KeyboardCore: the keyboard's device work without a window, on the device
// session (device_session.h: bracketed writes, the information block and
// key-table reads, the macro image, the companion listeners) and the profile
// binding (profile_binding.h: paths, reload, factory profile, name lists,
// key list, light state). What is the keyboard's own stays here: its memory
// layout (keyboard_memory.h), its key-slot and LED maps, its on-board state,
// its per-key colour pages, its companion codes and the gate and packing of
// its PC-driven LED stream. The page (CMorvanixKeyboardDevice) owns one and
// calls it; tests call it directly.
//
// The keyboard asks for no link check: through its receiver the channel
// itself reports a keyboard that does not answer (-101).
//
// Threads: everything here belongs to the UI thread, except
//  - the listener threads, which only hand companion codes to the sink given
//    when a companion is attached;
//  - the frame sender's worker, which packs LED frames through the LED map
//    and asks the stream gate (both guarded here).
//
// Write sequences stop at the first command that fails and return its
// result; the sequence is then left without its closing 0x02.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device_core.h"
#include "devices/device_session.h"
#include "devices/keyboard/keyboard_memory.h"
#include "devices/profile_binding.h"
#include "devices/shared/upload_images.h"
#include "profiles/keyboard_profile.h"

namespace korvath {

class KeyboardCore {
 public:
  // Gives the core's frame sender the keyboard's packer and stream gate.
  explicit KeyboardCore(DeviceCore& core);
  KeyboardCore(const KeyboardCore&) = delete;
  KeyboardCore& operator=(const KeyboardCore&) = delete;
  // Takes its packer and gate off the frame sender (when still its own),
  // stops both listeners.
  ~KeyboardCore();

  CKeyboardProfiledata& Profile() { return profile_; }
  DeviceSession& Session() { return session_; }
  DeviceCore& Core() { return core_; }

  // 1 when connected through the receiver and the keyboard answers the link query.
  int IsLinked() { return session_.IsLinked(); }

  // ---- connect-time read: 0x01, 0x03, total size := 3 x slots, 0x07, 0x1B,
  // 0x02, then both maps. Not connected: 0 and nothing sent. Stops at the
  // first failure and returns its result; nothing of that read is kept, the
  // maps stay as they were, and no key table is written until a read has
  // succeeded again (WriteKeyTable refuses).
  int ReadDevice();
  DeviceInfoBlock Info() const { return session_.Info(); }
  const std::vector<uint8_t>& KeyTable() const { return session_.KeyTable(); }
  const std::vector<uint8_t>& KeyAttributes() const { return session_.KeyAttributes(); }
  // Logical key -> key slot, kKeyboardNoSlot (0xFF) when none; 170 entries.
  const KeyboardSlotMap& SlotMap() const { return slots_; }
  // Logical key -> LED index, kNoLed (0xFF) when none; 170 entries.
  const KeyboardLedMap& LedMap() const { return leds_; }
  // True after a successful ReadDevice, until one fails.
  bool HasKeyTables() const { return tablesRead_; }

  // ---- the on-board state (read-back)
  // 0x05: 1 byte at 0 (the active on-board profile p), then 26 bytes at
  // p x 25. Byte 1 becomes an effect index, byte 16 is cleared; the light
  // record, "LightInfo" and the flags of "SystemStages" take the record and
  // the profile is saved. Not connected: the kept state is used. 1, or the
  // failing result (state and profile unchanged).
  int ReadOnboardState();
  const KeyboardSettingsBlock& OnboardState() const { return onboard_; }
  const KeyboardSettingsBlock& PreviousOnboardState() const { return previousOnboard_; }
  int ActiveOnboardProfile() const { return activeProfile_; }
  // The on-board state's effect index.
  int CurrentEffect() const { return onboard_[kb::kEffect]; }
  // Told (UI thread, after the record is taken) when a read-back finds
  // another effect than the one before; the first read-back always tells.
  void SetEffectChangedHook(std::function<void(int effect)> hook) { effectChanged_ = std::move(hook); }

  // ---- the profile
  void SetProfilePaths() { binding_.SetProfilePaths(); }
  // SetProfilePaths, load the document, then the key list, the light state
  // and the system settings.
  void ReloadProfile();
  // The factory document becomes the current profile's (saved).
  void LoadFactoryProfile();
  bool SaveProfile() { return binding_.Save(); }
  // Macro names ("macro.config") and the effect-code list ("default_light.json").
  void LoadNameLists() { binding_.LoadNameLists(); }
  // "LightInfo" into the device's light record, "LightList", the custom steps.
  void LoadLightState() { binding_.LoadLightState(); }
  // The record becomes the device's and the profile's "LightInfo".
  void SetLightRecord(const LightRecord& record) { binding_.SetLightRecord(record); }
  KeyboardSystemSettings GetSystemSettings() const { return system_; }
  // Also writes "SystemStages" (not saved).
  void SetSystemSettings(const KeyboardSystemSettings& settings);

  // The name lists, effect codes, custom effect steps, user folder and key
  // list as the profile binding holds them.
  const ProfileBinding& Binding() const { return binding_; }
  // The key list (the setter also writes the profile).
  void SetKeyList(const std::vector<KeyListEntry>& keys) { binding_.SetKeyList(keys); }

  // ---- writes
  // The record WriteSettings sends, from the profile's light record and
  // system settings; byte 0 := byte0.
  KeyboardSettingsBlock BuildSettings(int byte0);
  // 0x01, 0x06 with the 26 bytes at profile x 25, 0x02. 1, or the first
  // failing result (0 when not connected or the record would pass 0xFFFF).
  int WriteSettings(int profile, int byte0);
  UsedMacroList CollectUsedMacros();
  // Refreshes the information block, then 0x01, 0x09 with the key table,
  // 0x02: the table read from the keyboard with each logical key that has a
  // slot put in (the 170 logical keys). -201 without traffic for a page
  // other than 0 or when no read has succeeded (see ReadDevice).
  int WriteKeyTable(int page, const std::vector<KeyListEntry>& keys);
  int WriteProfileKeys(int page) { return WriteKeyTable(page, binding_.GetKeyList()); }
  // 0 when written or nothing to write, -1 on any failure, n > 0 when n
  // events too many do not fit the macro memory (nothing written).
  int UploadMacros(const UsedMacroList& macros) {
    return session_.UploadMacros(binding_.UserFolder(), macros);
  }
  bool RepairMacroKeys() { return binding_.RepairMacroKeys(); }

  // ---- per-key colours
  // The colour page of per-logical-key colours (alpha = intensity): slot
  // count x 3 bytes, LED L's colour x alpha >> 8 at 3L. Empty before the
  // information block is known.
  std::vector<uint8_t> BuildColourPage(const std::vector<KeyColour>& perKey) const;
  // 0x01, 0x0B with the page at group x 512, 0x02. A group whose page would
  // pass offset 0xFFFF (or below 0), or no page to write: -201 without
  // traffic. Not connected: 0. Otherwise 1 or the first failing result; the
  // 200 ms pause after a failure is the caller's.
  int WriteKeyColours(int group, const std::vector<KeyColour>& perKey);

  // ---- companion (UI thread)
  // 0x0401: settings changed (the caller arms the read-back); 0x10nn: the
  // active on-board profile; 0x11nn: also byte 17 of the on-board state.
  // Switches are ignored while the command channel is not connected; other
  // codes (and 0x0403: the keyboard has no key-press notification) are ignored.
  CompanionCode ApplyCompanionCode(uint16_t code, bool cable);
  bool AttachCompanion(const std::string& path, bool receiver, DeviceSession::CodeSink sink) {
    return session_.AttachCompanion(path, receiver, std::move(sink));
  }
  void DetachCompanion(bool receiver) { session_.DetachCompanion(receiver); }
  bool StopListeners() { return session_.StopListeners(); }
  bool IsListening(bool receiver) const { return session_.IsListening(receiver); }

  // ---- the PC-driven stream
  // Whether LED frames go out now: by cable, with the PC-lighting flag set,
  // and the keyboard in effect 29 or 30 (as last read back or written).
  bool StreamsFrames() const;
  // The effect the stream gate follows.
  int StreamEffect() const { return streamEffect_.load(); }
  // The frame the sender streams: the LED values (indexed by logical key)
  // through the LED map, slot count x 3 bytes.
  size_t PackFrame(uint8_t* frame) const;

 private:
  void SetStreamEffect(int effect);

  DeviceCore& core_;
  CKeyboardProfiledata profile_;
  ProfileBinding binding_{core_, profile_};
  KeyboardSlotMap slots_;
  KeyboardLedMap leds_;
  bool tablesRead_ = false;
  // The sender's copy of the LED map and slot count, taken under mapLock_.
  mutable std::mutex mapLock_;
  KeyboardLedMap streamLeds_;
  int streamSlots_ = 0;
  std::atomic<int> streamEffect_{-1};
  KeyboardSettingsBlock onboard_{};
  KeyboardSettingsBlock previousOnboard_{};
  bool onboardRead_ = false;
  int activeProfile_ = 0;
  KeyboardSystemSettings system_;
  std::function<void(int)> effectChanged_;
  DeviceSession session_;  // last: its listeners stop before the rest goes
};

}  // namespace korvath
