#pragma once
// The headset's own LED frames: twelve 17-byte HID output reports per frame
// on its command collection, sent by the device's frame sender (the
// per-device worker: newest frame wins, a frame identical to the last one
// sent is skipped), never from the UI thread.
//
// One report:
//   0      report ID 0xFF
//   1      zone 0x22 or 0x44 (every plane goes to both)
//   2      plane and half: 0xAA red LEDs 0-6, 0xAD red 7-12, 0xAB green 0-6,
//          0xAE green 7-12, 0xAC blue 0-6, 0xAF blue 7-12
//   3      0
//   4-10   seven values (LEDs 0-6), or six (LEDs 7-12) and byte 10 = 0
//   11-16  0
// A value is the LED's colour component x its intensity >> 8, at most 247.
// Order in a frame: zone 0x22 red 0-6, 0x22 red 7-12, 0x44 red 0-6,
// 0x44 red 7-12, then the same four for green and for blue.
#include <array>
#include <cstddef>
#include <cstdint>

#include "devices/device_core.h"

namespace korvath::headset {

inline constexpr int kLedCount = 13;
inline constexpr int kFirstHalfLeds = 7;  // LEDs 0-6; the second half is 7-12
inline constexpr size_t kLedReportSize = 17;
inline constexpr int kLedReportCount = 12;
inline constexpr size_t kLedFrameSize = kLedReportSize * kLedReportCount;  // 204 bytes
inline constexpr uint8_t kLedReportId = 0xFF;
inline constexpr std::array<uint8_t, 2> kZones = {0x22, 0x44};
inline constexpr uint8_t kFirstPlane = 0xAA;  // red 0-6; + colour, + 3 for the second half
inline constexpr size_t kValuesOffset = 4;
inline constexpr uint8_t kHighestValue = 247;

// The value of colour component `component` (0 red, 1 green, 2 blue) of LED value `led`.
uint8_t LedReportValue(uint32_t led, int component);
// The frame of `count` LED values (LEDs past `count` dark) as the twelve
// reports back to back in `frame` (kLedFrameSize bytes); returns kLedFrameSize.
size_t PackLedReports(const uint32_t* leds, int count, uint8_t* frame);
// Writes the reports of a packed frame one after the other on the command
// channel; every report is sent, the first failing result is returned (1
// when all went out).
int SendLedReports(CommandChannel& channel, const uint8_t* frame, size_t length);

// The device core streams the headset's LED values as these reports (its
// packer and stream hooks, owned by `owner`); RemoveLedStream takes them off.
void InstallLedStream(DeviceCore& core, const void* owner);
void RemoveLedStream(DeviceCore& core, const void* owner);

}  // namespace korvath::headset
