// Companion codes decoded where the companion collection's report
// descriptor puts them: the layout found from the parsed descriptor, then
// reports of that layout, another ID, too short, and descriptors that have
// no code field at all (the protocol's report 3, low byte first).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "device_link/hid/hid.h"
#include "devices/shared/device_info.h"

namespace korvath {
namespace {

using Bytes = std::vector<uint8_t>;

// Opening and closing of one consumer-control collection around `items`.
Bytes Collection(const Bytes& items) {
  Bytes d = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01};  // Usage Page (Consumer), Usage (1), Collection
  d.insert(d.end(), items.begin(), items.end());
  d.push_back(0xC0);  // End Collection
  return d;
}

// The items of a numbered report carrying a 16-bit code and nothing else.
Bytes CodeOnly(uint8_t id) {
  return {0x85, id, 0x27, 0xFF, 0xFF, 0x00, 0x00, 0x75, 0x10, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02};
}

// Report 7: a leading byte, 4 constant bits, the code, 4 constant bits.
const Bytes kShifted = Collection({0x85, 0x07, 0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02,  //
                                   0x75, 0x04, 0x81, 0x03,                                      //
                                   0x75, 0x10, 0x09, 0x01, 0x81, 0x02,                          //
                                   0x75, 0x04, 0x81, 0x03});

struct Case {
  const char* name;
  Bytes descriptor;
  uint8_t layoutId;  // the layout the descriptor must give
  uint32_t layoutBit;
  Bytes report;
  uint16_t code;  // 0: the report is ignored
};

TEST(CompanionDecoding, LayoutFromTheDescriptorThenEachReport) {
  // A report of 63 data bytes whose code sits in its last two: 61 leading bytes.
  Bytes longReport(64, 0x55);
  longReport[0] = 0x09;
  longReport[62] = 0x03;
  longReport[63] = 0x11;
  Bytes longShort(longReport.begin(), longReport.end() - 1);
  const Bytes longDescriptor =
      Collection({0x85, 0x09, 0x75, 0x08, 0x95, 0x3D, 0x09, 0x01, 0x81, 0x02,  // 61 bytes
                  0x75, 0x10, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02});

  const std::vector<Case> cases = {
      {"protocol layout: report 3, low byte first",
       Collection(CodeOnly(3)),
       3,
       8,
       {0x03, 0x01, 0x04},
       0x0401},
      {"protocol layout, a longer report than needed",
       Collection(CodeOnly(3)),
       3,
       8,
       {0x03, 0x02, 0x10, 0xEE, 0xEE},
       0x1002},
      {"protocol layout, another report ID", Collection(CodeOnly(3)), 3, 8, {0x04, 0x01, 0x04}, 0},
      {"protocol layout, one byte short", Collection(CodeOnly(3)), 3, 8, {0x03, 0x01}, 0},
      {"protocol layout, the ID alone", Collection(CodeOnly(3)), 3, 8, {0x03}, 0},
      {"protocol layout, nothing", Collection(CodeOnly(3)), 3, 8, {}, 0},
      {"another ID carries the code", Collection(CodeOnly(5)), 5, 8, {0x05, 0x34, 0x12}, 0x1234},
      {"report 3 is not the code's when the descriptor says 5",
       Collection(CodeOnly(5)),
       5,
       8,
       {0x03, 0x34, 0x12},
       0},
      // Data bits 12..27: bytes 2..4 hold 0x4F, 0x23, 0xF1 for 0x1234 with the constants as ones.
      {"shifted: leading byte and constant bits skipped",
       kShifted,
       7,
       20,
       {0x07, 0xAA, 0x4F, 0x23, 0xF1},
       0x1234},
      {"shifted, constants sent as zeros", kShifted, 7, 20, {0x07, 0x00, 0x10, 0x00, 0x01}, 0x1001},
      {"shifted, one byte short", kShifted, 7, 20, {0x07, 0xAA, 0x4F, 0x23}, 0},
      {"shifted, report 3 ignored", kShifted, 7, 20, {0x03, 0x01, 0x04, 0x00, 0x00}, 0},
      {"code in the last two bytes of a 64-byte report", longDescriptor, 9, 8 + 61 * 8, longReport, 0x1103},
      {"the same report one byte short", longDescriptor, 9, 8 + 61 * 8, longShort, 0},
      {"a constant 16-bit field before the code is skipped",
       Collection({0x85, 0x06, 0x75, 0x10, 0x95, 0x01, 0x81, 0x03, 0x09, 0x01, 0x81, 0x02}),
       6,
       24,
       {0x06, 0xFF, 0xFF, 0x01, 0x04},
       0x0401},
      {"a 16-bit array field before the code is skipped",
       Collection({0x85, 0x06, 0x75, 0x10, 0x95, 0x01, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00,  //
                   0x09, 0x01, 0x81, 0x02}),
       6,
       24,
       {0x06, 0xFF, 0x00, 0x03, 0x10},
       0x1003},
      {"reports without an ID: the code after a leading byte",
       Collection({0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02, 0x75, 0x10, 0x09, 0x01, 0x81, 0x02}),
       0,
       8,
       {0x03, 0x05, 0x10},
       0x1005},
      {"reports without an ID, one byte short",
       Collection({0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02, 0x75, 0x10, 0x09, 0x01, 0x81, 0x02}),
       0,
       8,
       {0x03, 0x05},
       0},
      {"no 16-bit field: the protocol's layout",
       Collection({0x85, 0x03, 0x75, 0x08, 0x95, 0x02, 0x09, 0x01, 0x81, 0x02}),
       3,
       8,
       {0x03, 0x01, 0x04},
       0x0401},
      {"no input at all: the protocol's layout",
       Collection({0x85, 0x04, 0x75, 0x10, 0x95, 0x01, 0x09, 0x01, 0x91, 0x02}),
       3,
       8,
       {0x03, 0x03, 0x10},
       0x1003},
      {"only an output code: report 4 is not decoded",
       Collection({0x85, 0x04, 0x75, 0x10, 0x95, 0x01, 0x09, 0x01, 0x91, 0x02}),
       3,
       8,
       {0x04, 0x03, 0x10},
       0},
      // The headset's one collection: command frames (63 bytes of 8 bits) and then the code.
      {"command frames first, the code in report 3",
       Collection({0x85, 0x04, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02,  //
                   0x85, 0x03, 0x75, 0x10, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02}),
       3,
       8,
       {0x03, 0x01, 0x04},
       0x0401},
  };
  for (const Case& c : cases) {
    std::vector<hid::TopLevelCollection> parsed;
    ASSERT_TRUE(hid::ParseReportDescriptor(c.descriptor.data(), c.descriptor.size(), &parsed)) << c.name;
    ASSERT_EQ(parsed.size(), 1u) << c.name;
    const CompanionReportLayout layout = FindCompanionLayout(parsed[0].inputFields);
    EXPECT_EQ(layout.reportId, c.layoutId) << c.name;
    EXPECT_EQ(layout.bitOffset, c.layoutBit) << c.name;
    // Exactly as long as the report: a read past it shows under the sanitizer.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.report.size()]);
    std::copy(c.report.begin(), c.report.end(), exact.get());
    EXPECT_EQ(DecodeCompanionCode(layout, c.report.empty() ? nullptr : exact.get(), c.report.size()), c.code)
        << c.name;
  }
}

TEST(CompanionDecoding, TheProtocolsLayoutWithoutADescriptor) {
  EXPECT_EQ(FindCompanionLayout({}), CompanionReportLayout());
  EXPECT_EQ(CompanionReportLayout().reportId, 0x03);
  EXPECT_EQ(CompanionReportLayout().MinimumLength(), 3u);
  const uint8_t report[] = {0x03, 0x21, 0x11};
  EXPECT_EQ(DecodeCompanionCode(report, 3), 0x1121);
  EXPECT_EQ(DecodeCompanionCode(nullptr, 3), 0);
  // A layout far beyond any report needs more than the report has.
  CompanionReportLayout far;
  far.bitOffset = 8 * 0xFFFE;
  EXPECT_EQ(DecodeCompanionCode(far, report, 3), 0);
}

}  // namespace
}  // namespace korvath
