#pragma once
// The lit accessories' lighting record (the mouse pad and the headset keep
// the same one) and how it travels: read back with 0x05, written with 0x06,
// both bracketed on the device session.
//
// The on-board lighting record, 21 bytes written and 26 read:
//   0      the active on-board profile p
//   1      effect code (the firmware's); kept here as the effect index
//   2      brightness level 0..4
//   3      4 - speed on the device; kept here as the speed 0..4
//   4      direction (only ever the device's own, from the last read-back)
//   5      multicolour flag
//   6-8    red, green, blue
//   9-20   firmware bytes: from the last read-back, written back unchanged
//   21-25  read only, not kept
// Memory: byte 0 is the active on-board profile p; the record is read at
// p x 25 and written at p x 64 (only profile 0 is written, where both are 0).
//
// Effect codes come from the effect-code list of the device's panel kind:
// entry i is the code of effect index i. The accessories have nine built-in
// effects (0..8); an index past them (a custom effect) goes as entry 0, and
// an index past the list's end goes as itself (onboard_codes.h). A code read
// back that is not in the list is kept as the index it is.
//
// Nothing goes out before a read-back on the current connection succeeded:
// bytes 4 and 9-20 are the firmware's own, and a write without them would
// overwrite them with zeros. A write finds no read-back and reads one first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/device_core.h"
#include "devices/device_session.h"
#include "profiles/basic_profile.h"

namespace korvath::accessory {

inline constexpr size_t kLightStateWriteSize = 21;
inline constexpr size_t kLightStateReadSize = 26;
inline constexpr uint16_t kReadStride = 25;   // record p is read at p x 25
inline constexpr uint16_t kWriteStride = 64;  // and written at p x 64
inline constexpr size_t kProfileByte = 0;
inline constexpr size_t kEffectByte = 1;
inline constexpr size_t kBrightnessByte = 2;
inline constexpr size_t kSpeedByte = 3;
inline constexpr size_t kDirectionByte = 4;
inline constexpr size_t kMulticolourByte = 5;
inline constexpr size_t kRedByte = 6;
inline constexpr size_t kGreenByte = 7;
inline constexpr size_t kBlueByte = 8;
inline constexpr int kEffectCount = 9;       // built-in effects 0..8
inline constexpr uint8_t kHighestLevel = 4;  // brightness and speed levels 0..4

using LightStateRecord = std::array<uint8_t, kLightStateWriteSize>;

// The state a read-back gives: `bytes` are the 26 read at p x 25; byte 0
// becomes p, byte 1 the effect index of its code, byte 3 the speed (levels
// beyond 4 taken as 4).
LightStateRecord StateFromReadBack(const uint8_t* bytes, uint8_t profile,
                                   const std::vector<uint8_t>& effectCodes);
// The 21 bytes a write sends for `state`: byte 1 the effect's code, byte 2
// the brightness and byte 3 4 - speed, both levels clamped to 0..4.
LightStateRecord RecordForWrite(const LightStateRecord& state, const std::vector<uint8_t>& effectCodes);
// The light record's effect index (mode), brightness, speed, multicolour
// and colour into `state`; direction and bytes 9-20 stay.
void TakeLightRecord(LightStateRecord& state, const LightRecord& light);
// What a preview shows of `state`: its effect index, levels, direction,
// multicolour and colour.
EngineLight PreviewLight(const LightStateRecord& state);

// The read-back and the settings write over one device's session.
class LightState {
 public:
  LightState(DeviceCore& core, DeviceSession& session) : core_(core), session_(session) {}

  // Saves the previous state, then when connected reads p (1 byte at 0)
  // and the record at p x 25. 1, or the failing result with the state
  // unchanged; not connected: kResultNoReply.
  int ReadBack(const std::vector<uint8_t>& effectCodes);
  // A read-back first when this connection has none (its failure is
  // returned and nothing is written), then 0x01, the 21 bytes of
  // RecordForWrite at p x 64 with 0x06, 0x02. The state keeps the effect
  // index and the speed. 1 or the first failing result.
  int Write(int profile, const std::vector<uint8_t>& effectCodes, const LightRecord& light);
  // True when a read-back succeeded on the command channel's current connection.
  bool HasReadBack() const;

  const LightStateRecord& State() const { return state_; }
  const LightStateRecord& Previous() const { return previous_; }
  void TakeLight(const LightRecord& light) { TakeLightRecord(state_, light); }

 private:
  uint64_t ConnectionStamp() const;

  DeviceCore& core_;
  DeviceSession& session_;
  LightStateRecord state_{};
  LightStateRecord previous_{};
  uint64_t readBackStamp_ = 0;  // the connection the last read-back came from (0: none)
};

}  // namespace korvath::accessory
