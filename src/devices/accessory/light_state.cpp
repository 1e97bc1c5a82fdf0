/*
 * Converts the on-board lighting record between the device's form and the form kept here, and runs
 * the read-back and the write over the device session. StateFromReadBack and RecordForWrite are
 * the two directions: effect code against effect index, and inverted against plain speed.
 * LightState keeps the current and previous state and stamps each successful read-back with the
 * collection's open count. Write sends nothing until a read-back on the current connection has
 * succeeded.
 */
#include "devices/accessory/light_state.h"

#include <algorithm>
#include <cstring>

#include "devices/shared/onboard_codes.h"

namespace korvath::accessory {

namespace {
uint8_t Level(uint8_t value) {
  return std::min(value, kHighestLevel);
}
}  // namespace

LightStateRecord StateFromReadBack(const uint8_t* bytes, uint8_t profile,
                                   const std::vector<uint8_t>& effectCodes) {
  LightStateRecord state{};
  std::memcpy(state.data(), bytes, state.size());
  // Byte 0 is replaced with the profile that was read separately at address 0.
  state[kProfileByte] = profile;
  state[kEffectByte] = EffectIndexOf(state[kEffectByte], effectCodes);
  // The device stores 4 - speed. A device byte of 1 becomes speed 3, and an out-of-range byte of 9
  // is clamped to 4 and becomes speed 0.
  state[kSpeedByte] = static_cast<uint8_t>(kHighestLevel - Level(state[kSpeedByte]));
  return state;
}

LightStateRecord RecordForWrite(const LightStateRecord& state, const std::vector<uint8_t>& effectCodes) {
  LightStateRecord record = state;
  record[kEffectByte] = EffectCodeFor(state[kEffectByte], effectCodes, kEffectCount);
  // Brightness is clamped only on the way out. The kept state holds whatever the light record
  // gave.
  record[kBrightnessByte] = Level(state[kBrightnessByte]);
  // This is the same inversion as on read-back, so a clamped speed survives a read-back and write
  // round trip unchanged.
  record[kSpeedByte] = static_cast<uint8_t>(kHighestLevel - Level(state[kSpeedByte]));
  return record;
}

void TakeLightRecord(LightStateRecord& state, const LightRecord& light) {
  state[kEffectByte] = light.mode;
  state[kBrightnessByte] = light.brightness;
  state[kSpeedByte] = light.speed;
  state[kMulticolourByte] = light.multicolour;
  state[kRedByte] = light.red;
  state[kGreenByte] = light.green;
  state[kBlueByte] = light.blue;
}

EngineLight PreviewLight(const LightStateRecord& state) {
  return EngineLight{state[kEffectByte],       Level(state[kBrightnessByte]),
                     Level(state[kSpeedByte]), state[kDirectionByte],
                     state[kMulticolourByte],  state[kRedByte],
                     state[kGreenByte],        state[kBlueByte]};
}

uint64_t LightState::ConnectionStamp() const {
  // Every successful open of the cable collection counts up: a read-back
  // from an earlier connection does not count for this one.
  CommandChannel& channel = core_.Channel();
  // A disconnected channel gives 0, which HasReadBack never accepts as a stamp.
  return channel.IsConnected() ? channel.cable.openCount() : 0;
}

bool LightState::HasReadBack() const {
  // Stamp 0 means no read-back. Excluding it keeps a never-read state from matching a connection
  // whose open count is also 0.
  return readBackStamp_ != 0 && readBackStamp_ == ConnectionStamp();
}

int LightState::ReadBack(const std::vector<uint8_t>& effectCodes) {
  // The previous state is saved even when the read-back then fails.
  previous_ = state_;
  CommandChannel& channel = core_.Channel();
  if (!channel.IsConnected()) return kResultNoReply;
  // The command lock is held across both reads so that no other command interleaves between
  // reading p and reading the record. Because the mutex is recursive, a thread that already holds
  // it may call this.
  std::lock_guard<std::recursive_mutex> command(channel.commandLock);
  if (!session_.LinkCheck()) return kResultNoReply;
  uint8_t profile = 0;
  int result = channel.ReadMemory(&profile, 1, 0);
  if (result != kResultOk) return result;
  std::array<uint8_t, kLightStateReadSize> bytes{};
  result = channel.ReadMemory(bytes.data(), static_cast<uint16_t>(bytes.size()),
                              static_cast<uint16_t>(profile * kReadStride));
  if (result != kResultOk) return result;
  state_ = StateFromReadBack(bytes.data(), profile, effectCodes);
  // The stamp is set only after both reads succeed, so a failed read-back leaves HasReadBack as it
  // was.
  readBackStamp_ = ConnectionStamp();
  return kResultOk;
}

int LightState::Write(int profile, const std::vector<uint8_t>& effectCodes, const LightRecord& light) {
  // The bound keeps the 16-bit address in range. Profile 1023 ends at 1023 x 64 + 21 = 65493 and
  // is accepted, while profile 1024 starts at 65536 and is rejected.
  if (profile < 0 || profile * kWriteStride + kLightStateWriteSize > 0xFFFF) return kResultBadRequest;
  if (!core_.Channel().IsConnected()) return kResultNoReply;
  if (!HasReadBack()) {
    const int result = ReadBack(effectCodes);
    if (result != kResultOk) return result;
    TakeLight(light);  // the read-back brought the device's effect; the write carries the record's
  }
  const LightStateRecord record = RecordForWrite(state_, effectCodes);
  CommandChannel& channel = core_.Channel();
  // The write goes at profile x 64 through the session's write sequence, and its result is
  // returned as is.
  return session_.WriteSequence(false, [&] {
    return channel.WriteMemory(record.data(), static_cast<uint16_t>(record.size()),
                               static_cast<uint16_t>(profile * kWriteStride));
  });
}

}  // namespace korvath::accessory
