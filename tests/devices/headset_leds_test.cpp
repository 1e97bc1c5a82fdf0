// The headset's LED frame as its twelve output reports, byte by byte. The
// expected reports are written out by hand.
#include "devices/accessory/headset_leds.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "devices/lighting_engine.h"

namespace korvath {
namespace {

using lighting::PackLed;
using Report = std::array<uint8_t, 17>;

// Builds one expected 17-byte report: a 0xFF lead byte, the zone byte, the plane byte, then the
// seven LED values from byte 4 on. Byte 3 and bytes 11 to 16 stay zero.
Report Make(uint8_t zone, uint8_t plane, std::array<uint8_t, 7> values) {
  Report r{};
  r[0] = 0xFF;
  r[1] = zone;
  r[2] = plane;
  for (int i = 0; i < 7; ++i) r[4 + i] = values[i];
  return r;
}

TEST(HeadsetLeds, OneFrameIsTwelveReportsInZonePlaneOrder) {
  std::array<uint32_t, 13> leds{};
  leds[0] = PackLed(255, 0, 0, 255);      // full red: 254 capped to 247
  leds[3] = PackLed(255, 255, 255, 255);  // full white: 247 on every plane
  leds[6] = PackLed(0, 128, 0, 128);      // green 128 at half: 64
  leds[7] = PackLed(0, 0, 200, 255);      // blue 200 at full: 199
  leds[12] = PackLed(10, 20, 30, 0);      // dark
  std::array<uint8_t, 204> frame{};
  // The frame is twelve reports of 17 bytes each, 204 in all. The return value is checked to be
  // that full length.
  ASSERT_EQ(headset::PackLedReports(leds.data(), 13, frame.data()), 204u);

  // Low planes carry LEDs 0-6 and high planes carry LEDs 7-12. LED 7's blue 200 therefore lands at
  // index 0 of blueHigh as 199, and a high plane's seventh value is always 0.
  const std::array<uint8_t, 7> redLow = {247, 0, 0, 247, 0, 0, 0};
  const std::array<uint8_t, 7> redHigh = {0, 0, 0, 0, 0, 0, 0};
  const std::array<uint8_t, 7> greenLow = {0, 0, 0, 247, 0, 0, 64};
  const std::array<uint8_t, 7> greenHigh = {0, 0, 0, 0, 0, 0, 0};
  const std::array<uint8_t, 7> blueLow = {0, 0, 0, 247, 0, 0, 0};
  const std::array<uint8_t, 7> blueHigh = {199, 0, 0, 0, 0, 0, 0};
  // The order is colour by colour: red, then green, then blue. Within each colour come zone 0x22
  // low and high, then zone 0x44 low and high. Both zones get the same values.
  const std::vector<Report> expected = {
      Make(0x22, 0xAA, redLow),   Make(0x22, 0xAD, redHigh),   Make(0x44, 0xAA, redLow),
      Make(0x44, 0xAD, redHigh),  Make(0x22, 0xAB, greenLow),  Make(0x22, 0xAE, greenHigh),
      Make(0x44, 0xAB, greenLow), Make(0x44, 0xAE, greenHigh), Make(0x22, 0xAC, blueLow),
      Make(0x22, 0xAF, blueHigh), Make(0x44, 0xAC, blueLow),   Make(0x44, 0xAF, blueHigh),
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    Report got{};
    // Report i starts at byte 17*i of the frame.
    std::copy_n(frame.begin() + 17 * static_cast<long>(i), 17, got.begin());
    EXPECT_EQ(got, expected[i]) << "report " << i;
  }
}

TEST(HeadsetLeds, ValueIsComponentTimesIntensityCappedAt247) {
  struct Case {
    const char* name;
    uint8_t component;
    uint8_t alpha;
    uint8_t value;
  };
  // Values at 248 and above hit the cap of 247. A value of 247 itself comes back one lower, as
  // 246.
  const Case cases[] = {
      {"255 at full intensity", 255, 255, 247}, {"248 at full intensity", 248, 255, 247},
      {"247 at full intensity", 247, 255, 246}, {"255 at half", 255, 128, 127},
      {"anything at zero", 255, 0, 0},          {"1 at full", 1, 255, 0},
  };
  for (const Case& c : cases)
    for (int component = 0; component < 3; ++component) {
      // Each pass sets only one channel, so red, green and blue are each checked with the other
      // two at zero.
      const uint32_t led = PackLed(component == 0 ? c.component : 0, component == 1 ? c.component : 0,
                                   component == 2 ? c.component : 0, c.alpha);
      EXPECT_EQ(headset::LedReportValue(led, component), c.value) << c.name << ", component " << component;
    }
}

TEST(HeadsetLeds, LedsPastTheCountGoDark) {
  std::array<uint32_t, 13> leds;
  leds.fill(PackLed(100, 100, 100, 255));
  std::array<uint8_t, 204> frame{};
  // Only the first 7 LEDs count, so LEDs 7-12 are sent dark even though they are filled.
  headset::PackLedReports(leds.data(), 7, frame.data());
  for (int report = 0; report < 12; ++report) {
    // Plane bytes 0xAA to 0xAC are the low planes, which carry LEDs 0-6. A value of 100 at full
    // intensity arrives there as 99.
    const bool firstHalf = frame[17 * report + 2] < 0xAD;
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(frame[17 * report + 4 + i], firstHalf ? 99 : 0) << "report " << report << " value " << i;
  }
}

}  // namespace
}  // namespace korvath
