/*
 * Turns the device core's LED values into the headset's output reports and writes them on its
 * command channel. PackLedReports scales each colour component by the LED's intensity, clamps it
 * and fills the reports in component, zone and half order. SendLedReports writes the packed frame
 * one 17-byte report at a time. InstallLedStream registers a packer that reads the core's current
 * LED values and a sender that calls SendLedReports, both under `owner`, which RemoveLedStream
 * later clears.
 */
#include "devices/accessory/headset_leds.h"

#include <algorithm>
#include <cstring>

#include "devices/lighting_engine.h"

namespace korvath::headset {

uint8_t LedReportValue(uint32_t led, int component) {
  const uint8_t colour = component == 0   ? lighting::LedRed(led)
                         : component == 1 ? lighting::LedGreen(led)
                                          : lighting::LedBlue(led);
  // The product is taken before the shift. For example, red 200 at intensity 128 gives 200 x 128
  // >> 8 = 100, and red 255 at intensity 255 gives 254, which the next line clamps to 247.
  const unsigned value = unsigned(colour) * lighting::LedAlpha(led) >> 8;
  return static_cast<uint8_t>(std::min<unsigned>(value, kHighestValue));
}

size_t PackLedReports(const uint32_t* leds, int count, uint8_t* frame) {
  // Zeroing first leaves byte 3, bytes 11-16 and byte 10 of each second-half report at 0, because
  // the loops never write them.
  std::memset(frame, 0, kLedFrameSize);
  uint8_t* report = frame;
  for (int component = 0; component < 3; ++component)
    for (uint8_t zone : kZones)
      for (int half = 0; half < 2; ++half) {
        report[0] = kLedReportId;
        report[1] = zone;
        // For example, green (component 1) in the second half gives kFirstPlane + 1 + 3, which is
        // kFirstPlane + 4.
        report[2] = static_cast<uint8_t>(kFirstPlane + component + 3 * half);
        const int first = half * kFirstHalfLeds;
        const int last = half == 0 ? kFirstHalfLeds : kLedCount;
        for (int led = first; led < last; ++led)
          report[kValuesOffset + (led - first)] = led < count ? LedReportValue(leds[led], component) : 0;
        report += kLedReportSize;
      }
  return kLedFrameSize;
}

int SendLedReports(CommandChannel& channel, const uint8_t* frame, size_t length) {
  int result = kResultOk;
  // Only whole reports are sent, and a trailing partial report is ignored. A kLedFrameSize frame
  // of 204 bytes gives exactly twelve writes.
  for (size_t at = 0; at + kLedReportSize <= length; at += kLedReportSize) {
    const int sent = channel.WriteOutputReport(frame + at, kLedReportSize);
    // A failure does not stop the loop. The remaining reports are still written, and only the
    // first failing result is kept.
    if (sent != kResultOk && result == kResultOk) result = sent;
  }
  return result;
}

void InstallLedStream(DeviceCore& core, const void* owner) {
  CommandChannel& channel = core.Channel();
  core.SetStreamHooks(
      owner,
      [&core](uint8_t* frame) {
        std::array<uint32_t, kLedCount> leds{};
        // The count is clamped to kLedCount so the fixed array is never overrun. Entries past the
        // count stay at their zero initial value.
        const int count = std::min(core.GetLedCount(), kLedCount);
        for (int i = 0; i < count; ++i) leds[static_cast<size_t>(i)] = core.GetLedValue(i);
        return PackLedReports(leds.data(), count, frame);
      },
      {}, [&channel](const uint8_t* frame, size_t length) { return SendLedReports(channel, frame, length); });
}

void RemoveLedStream(DeviceCore& core, const void* owner) {
  core.ClearStreamHooks(owner);
}

}  // namespace korvath::headset
