// The command engine and the report descriptors, without any sockets.
#include "emulator/engine.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "emulator/emulator.h"

namespace korvath::emu {
namespace {

// Builds a full 64-byte frame through BuildFrame, which gets the payload's bytes and count. The
// default empty payload passes a count of zero.
std::array<uint8_t, 64> Frame(uint8_t command, uint8_t length, uint16_t offset,
                              std::vector<uint8_t> payload = {}) {
  return BuildFrame(command, length, offset, payload.data(), payload.size());
}

// Only bytes 3 to 63 enter the checksum. In the begin frame only the command byte 0x01 is set, so
// the sum is 1 and is stored low byte first.
TEST(EmulatorFrame, ChecksumWorkedExamples) {
  std::array<uint8_t, 64> begin = Frame(0x01, 0, 0);
  EXPECT_EQ(begin[1], 0x01);
  EXPECT_EQ(begin[2], 0x00);
  std::array<uint8_t, 64> full{};
  full.fill(0xFF);
  full[0] = 0x04;
  // Bytes 3 to 63 make 61 bytes of 0xFF: 61 × 255 = 15555 = 0x3CC3. The report ID 0x04 at byte 0
  // does not count.
  EXPECT_EQ(FrameChecksum(full.data()), 0x3CC3);  // 61 x 255, bytes 0..2 left out
  // SealFrame writes the checksum little-endian into bytes 1 and 2, so 0x3CC3 becomes 0xC3, 0x3C.
  SealFrame(full);
  EXPECT_EQ(full[1], 0xC3);
  EXPECT_EQ(full[2], 0x3C);
}

// Each case spoils one thing in an otherwise valid write and expects the reason
// ValidateCommandFrame names. An empty reason means the frame is accepted.
TEST(EmulatorFrame, ValidationTable) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    std::string reason;
  } cases[] = {
      {"good write", [](std::vector<uint8_t>&) {}, ""},
      {"short", [](std::vector<uint8_t>& f) { f.resize(63); }, "length"},
      {"long", [](std::vector<uint8_t>& f) { f.push_back(0); }, "length"},
      {"report id", [](std::vector<uint8_t>& f) { f[0] = 0x05; }, "report-id"},
      {"checksum", [](std::vector<uint8_t>& f) { f[1] ^= 1; }, "checksum"},
      {"checksum high byte", [](std::vector<uint8_t>& f) { f[2] ^= 1; }, "checksum"},
      {"payload length", [](std::vector<uint8_t>& f) { f[4] = 57; }, "payload-length"},
      {"byte 7", [](std::vector<uint8_t>& f) { f[7] = 1; }, "byte7"},
      {"tail after payload", [](std::vector<uint8_t>& f) { f[8 + 3] = 9; }, "tail"},
      {"last byte", [](std::vector<uint8_t>& f) { f[63] = 1; }, "tail"},
  };
  for (const Case& c : cases) {
    // A fresh good write for every case: command 0x06, three payload bytes at offset 0x0010, so
    // bytes 8 to 10 carry data and byte 11 onward must be zero.
    std::array<uint8_t, 64> base = Frame(0x06, 3, 0x0010, {1, 2, 3});
    std::vector<uint8_t> frame(base.begin(), base.end());
    c.spoil(frame);
    // Keep the checksum right unless the case is about it.
    if (frame.size() == 64 && c.reason != "checksum") {
      // FrameChecksum reads a full 64-byte frame, so resealing is done only when the size was left
      // intact. The short and long cases are judged on length alone.
      uint16_t sum = FrameChecksum(frame.data());
      frame[1] = sum & 0xFF;
      frame[2] = sum >> 8;
    }
    // The table also shows the limits the validator keeps. Byte 0 must be 0x04, byte 7 must be
    // zero, the length at byte 4 may not exceed the 56 bytes after byte 7, and every byte past the
    // payload must be zero.
    EXPECT_EQ(ValidateCommandFrame(frame.data(), frame.size()), c.reason) << c.name;
  }
  // A read names a length but carries no bytes: anything after byte 7 is a tail.
  std::array<uint8_t, 64> read = Frame(0x05, 8, 0);
  // Resealing after the change keeps the checksum right, so only the tail rule can reject this
  // read.
  read[8] = 1;
  SealFrame(read);
  EXPECT_EQ(ValidateCommandFrame(read.data(), 64), "tail");
}

// One byte is marked in each readable region, then each read's reply must carry it at data byte 8
// plus its distance from the read offset.
TEST(EmulatorEngine, ReadsAndWritesEachRegion) {
  MemoryImage m = FactoryImage(Model::kKeyboard);
  m.info[5] = 0x7E;
  m.block[2] = 0x42;
  m.keyAttributes[10] = 0x33;
  m.keyTable[100] = 0x77;
  struct Read {
    uint8_t command;
    uint8_t length;
    uint16_t offset;
    size_t at;  // reply byte holding the marked memory byte
    uint8_t value;
  } reads[] = {{0x03, 34, 0, 8 + 5, 0x7E},
               {0x1A, 6, 0, 8 + 2, 0x42},
               {0x1B, 24, 0, 8 + 10, 0x33},
               {0x07, 56, 56, 8 + 44, 0x77}};
  for (const Read& r : reads) {
    std::array<uint8_t, 64> request = Frame(r.command, r.length, r.offset);
    // In these tests the third flag false yields a refusal of an invalid frame, and the fourth
    // flag false yields the unreachable answer. Here both are true.
    EngineAnswer a = AnswerCommand(m, request.data(), true, true);
    // A reply reuses the command layout: report ID 0x04, the command echoed at byte 3, and status
    // 0x00 at byte 7 for success.
    EXPECT_EQ(a.reply[0], 0x04);
    EXPECT_EQ(a.reply[3], r.command);
    EXPECT_EQ(a.reply[7], 0x00) << "command " << int(r.command);
    EXPECT_EQ(a.reply[r.at], r.value) << "command " << int(r.command);
    // The reply is sealed like a request, with its checksum little-endian in bytes 1 and 2.
    EXPECT_EQ(a.reply[1] | (a.reply[2] << 8), FrameChecksum(a.reply.data()));
    // Nothing past the asked length.
    for (size_t i = 8 + r.length; i < 64; ++i) ASSERT_EQ(a.reply[i], 0) << i;
  }
  // Each write puts three bytes at the given offset into one region of m, then the test looks into
  // that vector. Writing 0x1234 into tablePages and 4000 into macro shows those regions are large
  // enough on the keyboard.
  struct Write {
    uint8_t command;
    uint16_t offset;
    std::vector<uint8_t>* region;
  } writes[] = {{0x06, 130, &m.settings},  {0x09, 500, &m.keyTable},
                {0x0B, 0x1234, &m.tablePages}, {0x12, 3, &m.ledFrame},
                {0x15, 4000, &m.macro}};
  for (const Write& w : writes) {
    std::array<uint8_t, 64> request = Frame(w.command, 3, w.offset, {0xA1, 0xB2, 0xC3});
    EngineAnswer a = AnswerCommand(m, request.data(), true, true);
    EXPECT_EQ(a.reply[7], 0x00) << "command " << int(w.command);
    EXPECT_EQ((*w.region)[w.offset], 0xA1) << "command " << int(w.command);
    EXPECT_EQ((*w.region)[w.offset + 2], 0xC3) << "command " << int(w.command);
  }
}

// 0x01 opens a sequence and 0x02 closes it, and each is counted. 0x1C only bumps a counter. The
// link query 0xAA answers 0xFF at data byte 8 when the device is reachable.
TEST(EmulatorEngine, BracketLinkQueryAndPcLighting) {
  MemoryImage m = FactoryImage(Model::kMouse);
  AnswerCommand(m, Frame(0x01, 0, 0).data(), true, true);
  EXPECT_TRUE(m.sequenceOpen);
  AnswerCommand(m, Frame(0x02, 0, 0).data(), true, true);
  EXPECT_FALSE(m.sequenceOpen);
  EXPECT_EQ(m.beginCount, 1);
  EXPECT_EQ(m.endCount, 1);
  AnswerCommand(m, Frame(0x1C, 0, 0).data(), true, true);
  EXPECT_EQ(m.pcLightingCount, 1);
  EngineAnswer link = AnswerCommand(m, Frame(0xAA, 0, 0).data(), true, true);
  EXPECT_EQ(link.reply[3], 0xAA);
  EXPECT_EQ(link.reply[8], 0xFF);
}

TEST(EmulatorEngine, RefusalsChangeNothing) {
  MemoryImage m = FactoryImage(Model::kMouse);
  // The image is copied before any refusal so the regions can be compared afterwards.
  const MemoryImage before = m;
  struct Case {
    std::array<uint8_t, 64> frame;
    std::string problem;
  } cases[] = {
      {Frame(0x06, 8, 1020, std::vector<uint8_t>(8, 1)), "out-of-range"},  // past the settings
      {Frame(0x05, 56, 1000), "out-of-range"},
      {Frame(0x03, 24, 24), "out-of-range"},                               // 24 + 24 > 34
      {Frame(0x15, 8, 32 * 128 - 4, std::vector<uint8_t>(8, 1)), "out-of-range"},  // macro capacity
      {Frame(0x0B, 4, 0, std::vector<uint8_t>(4, 1)), "out-of-range"},     // the mouse has no pages
      {Frame(0x42, 0, 0), "unknown-command"},
  };
  for (const Case& c : cases) {
    EngineAnswer a = AnswerCommand(m, c.frame.data(), true, true);
    EXPECT_EQ(a.problem, c.problem) << int(c.frame[3]);
    EXPECT_EQ(a.reply[3], c.frame[3]);
    // Every refusal still echoes the command at byte 3, sets status 0xFF and names its problem.
    EXPECT_EQ(a.reply[7], 0xFF);
  }
  // Settings and macro are the regions the refused writes aimed at.
  EXPECT_EQ(m.settings, before.settings);
  EXPECT_EQ(m.macro, before.macro);
  // An invalid frame is answered with status 0xFF and not carried out.
  EngineAnswer a = AnswerCommand(m, Frame(0x06, 2, 0, {9, 9}).data(), false, true);
  EXPECT_EQ(a.reply[7], 0xFF);
  EXPECT_EQ(m.settings, before.settings);
}

// With the device unreachable, every command, whether a read, a write or the link query, is
// answered with command byte 0xAA and zero at byte 8. The reply is still checksummed.
TEST(EmulatorEngine, UnreachableDeviceAnswersAAAndIsNotTouched) {
  MemoryImage m = FactoryImage(Model::kMouse);
  for (uint8_t command : {0x03, 0x06, 0xAA}) {
    EngineAnswer a = AnswerCommand(m, Frame(command, 2, 0, {5, 5}).data(), true, false);
    EXPECT_EQ(a.reply[3], 0xAA);
    EXPECT_EQ(a.reply[8], 0x00);  // a link query is not "linked"
    EXPECT_EQ(a.reply[1] | (a.reply[2] << 8), FrameChecksum(a.reply.data()));
  }
  // The 0x06 write of 5, 5 at offset 0 would have set this byte had it been carried out.
  EXPECT_EQ(m.settings[0], 0);
}

// A headset LED report is 17 bytes: ID 0xFF, a zone, a plane from 0xAA to 0xAF, a zero byte 3,
// then LED values from byte 4.
TEST(EmulatorEngine, HeadsetLedReports) {
  MemoryImage m = FactoryImage(Model::kHeadset);
  uint8_t report[17] = {0xFF, 0x44, 0xAE, 0, 1, 2, 3, 4, 5, 6, 0};
  EXPECT_EQ(StoreHeadsetLeds(m, report, sizeof report), "");
  // The plane index is plane minus 0xAA: 0xAE − 0xAA = 4. Zone 0x44 maps to index 1, and payload
  // bytes 4 to 9 become LEDs 0 to 5 of that entry.
  EXPECT_EQ(m.headsetLeds[1][4][0], 1);
  EXPECT_EQ(m.headsetLeds[1][4][5], 6);
  EXPECT_EQ(m.ledReports, 1);
  // LEDs 0-6 fill byte 10 as well.
  uint8_t low[17] = {0xFF, 0x22, 0xAC, 0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(StoreHeadsetLeds(m, low, sizeof low), "");
  // Zone 0x22 maps to index 0 and plane 0xAC to 2. Its seventh value, at byte 10, lands in slot 6.
  EXPECT_EQ(m.headsetLeds[0][2][6], 7);
  EXPECT_EQ(m.ledReports, 2);

  // Each fault of layout is named, and nothing of the report is stored.
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
    size_t size;
    const char* reason;
  };
  // Each case starts from the valid zone 0x44 report and changes one byte, or passes 16 as the
  // size. Byte 10 must stay zero for zone 0x44, since that group has only six values.
  const Case cases[] = {
      {"short report", 0, 0xFF, 16, "size"},
      {"other report ID", 0, 0xFE, 17, "report-id"},
      {"unknown zone", 1, 0x33, 17, "zone"},
      {"plane below AA", 2, 0xA9, 17, "plane"},
      {"plane past AF", 2, 0xB0, 17, "plane"},
      {"byte 3 set", 3, 1, 17, "byte3"},
      {"a seventh value for LEDs 7-12", 10, 9, 17, "padding"},
      {"a byte in the tail", 16, 1, 17, "padding"},
  };
  for (const Case& c : cases) {
    uint8_t bad[17] = {0xFF, 0x44, 0xAE, 0, 11, 12, 13, 14, 15, 16, 0};
    bad[c.at] = c.value;
    // The snapshot is taken per case because the valid reports above already changed m.
    const MemoryImage before = m;
    EXPECT_EQ(StoreHeadsetLeds(m, bad, c.size), c.reason) << c.name;
    EXPECT_EQ(m.ledReports, before.ledReports) << c.name;
    EXPECT_EQ(m.headsetLeds, before.headsetLeds) << c.name;
  }
}

// ---- descriptors, walked with a minimal item reader of the test's own ----

struct TopCollection {
  uint32_t usagePage = 0, usage = 0;
  std::map<int, int> inputBits, outputBits;  // per report ID
};

struct Walk {
  std::vector<TopCollection> collections;
  // This is cleared when an item's data would run past the end of the descriptor.
  bool complete = true;
};

// A small reader for short HID items. The low two bits of a prefix give the data size, and the tag
// is the prefix with those bits masked off, so it still includes the item type. Only the globals,
// usages and main items the tests check are tracked; other tags are skipped by their size.
Walk WalkDescriptor(const std::vector<uint8_t>& d) {
  static const int kSize[4] = {0, 1, 2, 4};
  Walk walk;
  struct Globals {
    uint32_t page = 0, reportSize = 0, reportCount = 0;
    int reportId = 0;
  } g;
  std::vector<Globals> stack;
  std::vector<uint32_t> usages;
  int depth = 0;
  for (size_t pos = 0; pos < d.size();) {
    uint8_t prefix = d[pos];
    // Size code 3 means four bytes. For example, prefix 0x75 carries one byte and 0x27 carries
    // four.
    int size = kSize[prefix & 3];
    if (pos + 1 + size > d.size()) {
      walk.complete = false;
      break;
    }
    uint32_t value = 0;
    // Data is little-endian. Prefix 0x06 followed by 0x1C 0xFF sets usage page 0xFF1C.
    for (int i = 0; i < size; ++i) value |= uint32_t(d[pos + 1 + i]) << (8 * i);
    uint8_t tag = prefix & 0xFC;
    switch (tag) {
      case 0x04: g.page = value; break;
      case 0x74: g.reportSize = value; break;
      case 0x94: g.reportCount = value; break;
      case 0x84: g.reportId = static_cast<int>(value); break;
      // Push saves every tracked global and Pop restores them. This is how report size 8 set
      // before a Push stays in force after the Pop.
      case 0xA4: stack.push_back(g); break;
      case 0xB4: g = stack.back(); stack.pop_back(); break;
      // A four-byte usage already holds its page in the high 16 bits. A shorter one is joined to
      // the current page, so page 0x0C with usage 0x01 becomes 0x000C0001.
      case 0x08: usages.push_back(size == 4 ? value : (g.page << 16) | value); break;
      case 0xA0:
        // Only a collection opened at depth 0 starts a new TopCollection. Nested collections add
        // their bits to the enclosing one.
        if (depth++ == 0) {
          walk.collections.push_back({});
          walk.collections.back().usagePage = usages.empty() ? 0 : usages[0] >> 16;
          walk.collections.back().usage = usages.empty() ? 0 : usages[0] & 0xFFFF;
        }
        break;
      case 0xC0: --depth; break;
      // Each Input adds size × count bits to its report ID. For example, size 8 and count 63 give
      // 504.
      case 0x80: walk.collections.back().inputBits[g.reportId] += g.reportSize * g.reportCount; break;
      case 0x90: walk.collections.back().outputBits[g.reportId] += g.reportSize * g.reportCount; break;
      default: break;
    }
    // A prefix whose type bits are zero is a main item, so usages seen before one apply only to
    // that item.
    if ((prefix & 0x0C) == 0x00) usages.clear();  // main item ends the local state
    pos += 1 + size;
  }
  return walk;
}

// Interface 1 of each non-headset product must hold four top collections. The third is a consumer
// control with a 16-bit companion input. The fourth is vendor page 0xFF1C.
TEST(EmulatorDescriptors, CommandInterfaceHasFourCollections) {
  for (Product p : {Product::kMouse, Product::kMouseReceiver, Product::kKeyboard,
                    Product::kKeyboardReceiver, Product::kMousePad}) {
    Walk w = WalkDescriptor(ReportDescriptor(p, 1));
    ASSERT_TRUE(w.complete);
    ASSERT_EQ(w.collections.size(), 4u) << ProductName(p);
    EXPECT_EQ(w.collections[2].usagePage, 0x0Cu);
    EXPECT_EQ(w.collections[2].usage, 0x01u);
    EXPECT_EQ(w.collections[2].inputBits.at(kCompanionReportId), 16);
    EXPECT_EQ(w.collections[3].usagePage, 0xFF1Cu);
    EXPECT_EQ(w.collections[3].usage, 0x92u);
    // 63 data bytes each way, report 4 only (size 8 carried over through Pop).
    EXPECT_EQ(w.collections[3].inputBits, (std::map<int, int>{{4, 63 * 8}}));
    // 63 data bytes plus the report ID 4 make the 64-byte frame whose byte 0 is 0x04.
    EXPECT_EQ(w.collections[3].outputBits, (std::map<int, int>{{4, 63 * 8}}));
    // Report IDs are not shared between collections.
    std::set<int> ids;
    for (const TopCollection& c : w.collections)
      for (auto [id, bits] : c.inputBits) EXPECT_TRUE(ids.insert(id).second) << id;
    EXPECT_EQ(CommandInterface(p), 1);
    EXPECT_EQ(HidInterfaces(p), (std::vector<int>{0, 1}));
  }
}

// Interface 0 of the mouse, keyboard and pad is a single Generic Desktop collection with no report
// IDs, so its bits fall under key 0. The mouse uses usage 0x02 and the keyboard 0x06.
TEST(EmulatorDescriptors, DecoysAndHeadset) {
  for (Product p : {Product::kMouse, Product::kKeyboard, Product::kMousePad}) {
    Walk w = WalkDescriptor(ReportDescriptor(p, 0));
    ASSERT_EQ(w.collections.size(), 1u);
    EXPECT_EQ(w.collections[0].usagePage, 0x01u);  // boot mouse or keyboard
    EXPECT_EQ(w.collections[0].inputBits.count(0), 1u);  // no report IDs
  }
  EXPECT_EQ(WalkDescriptor(ReportDescriptor(Product::kMouse, 0)).collections[0].usage, 0x02u);
  EXPECT_EQ(WalkDescriptor(ReportDescriptor(Product::kKeyboard, 0)).collections[0].usage, 0x06u);

  Walk h = WalkDescriptor(ReportDescriptor(Product::kHeadset, 3));
  ASSERT_EQ(h.collections.size(), 1u);
  EXPECT_EQ(h.collections[0].usagePage, 0x0Cu);
  EXPECT_EQ(h.collections[0].usage, 0x01u);
  EXPECT_EQ(h.collections[0].inputBits.at(4), 63 * 8);
  EXPECT_EQ(h.collections[0].outputBits.at(4), 63 * 8);
  // 16 data bytes plus the ID 0xFF give the 17-byte report StoreHeadsetLeds expects.
  EXPECT_EQ(h.collections[0].outputBits.at(0xFF), 16 * 8);  // 17-byte LED report
  EXPECT_EQ(h.collections[0].inputBits.at(kCompanionReportId), 16);
  // The headset's only HID interface is 3, and asking for interface 1 gives an empty descriptor.
  EXPECT_TRUE(ReportDescriptor(Product::kHeadset, 1).empty());
  EXPECT_EQ(HidInterfaces(Product::kHeadset), std::vector<int>{3});
}

TEST(EmulatorDescriptors, ShiftedCompanionLayoutMovesOnlyTheCompanionReport) {
  for (Product p : {Product::kMouse, Product::kMouseReceiver, Product::kKeyboard, Product::kKeyboardReceiver,
                    Product::kMousePad}) {
    // Leaving out the layout gives exactly the standard layout's bytes.
    EXPECT_EQ(ReportDescriptor(p, 1), ReportDescriptor(p, 1, CompanionLayout::kStandard)) << ProductName(p);
    Walk w = WalkDescriptor(ReportDescriptor(p, 1, CompanionLayout::kShifted));
    ASSERT_TRUE(w.complete);
    ASSERT_EQ(w.collections.size(), 4u) << ProductName(p);
    EXPECT_EQ(w.collections[2].usagePage, 0x0Cu);
    // Leading byte, 4 constant bits, the code, 4 constant bits.
    EXPECT_EQ(w.collections[2].inputBits, (std::map<int, int>{{kShiftedCompanionReportId, 8 + 4 + 16 + 4}}));
    // 8 + 4 + 16 + 4 = 32 bits, or four bytes, plus the report ID gives five.
    EXPECT_EQ(kShiftedCompanionReportSize, 1u + 4u);
    // The sizes around it are as in the standard layout.
    EXPECT_EQ(w.collections[1].inputBits, (std::map<int, int>{{2, 7 * 8}}));
    EXPECT_EQ(w.collections[3].inputBits, (std::map<int, int>{{4, 63 * 8}}));
    EXPECT_EQ(w.collections[3].outputBits, (std::map<int, int>{{4, 63 * 8}}));
  }
  Walk h = WalkDescriptor(ReportDescriptor(Product::kHeadset, 3, CompanionLayout::kShifted));
  ASSERT_EQ(h.collections.size(), 1u);
  EXPECT_EQ(h.collections[0].inputBits, (std::map<int, int>{{4, 63 * 8}, {kShiftedCompanionReportId, 32}}));
  EXPECT_EQ(h.collections[0].outputBits, (std::map<int, int>{{4, 63 * 8}, {0xFF, 16 * 8}}));
}

// The standard report is 0x03, then the code low byte first, and the leading byte is not used. The
// shifted report starts with 0x07.
TEST(EmulatorDescriptors, CompanionReportBytes) {
  struct Case {
    const char* name;
    CompanionLayout layout;
    uint16_t code;
    uint8_t leading;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"standard, low byte first", CompanionLayout::kStandard, 0x0401, 0x99, {0x03, 0x01, 0x04}},
      // Data bits 12-27 hold the code; bits 8-11 and 28-31 are constant ones.
      {"shifted", CompanionLayout::kShifted, 0x1234, 0xAA, {0x07, 0xAA, 0x4F, 0x23, 0xF1}},
      {"shifted zero", CompanionLayout::kShifted, 0x0000, 0x00, {0x07, 0x00, 0x0F, 0x00, 0xF0}},
      {"shifted all ones", CompanionLayout::kShifted, 0xFFFF, 0x01, {0x07, 0x01, 0xFF, 0xFF, 0xFF}},
      {"shifted profile code", CompanionLayout::kShifted, 0x1002, 0x02, {0x07, 0x02, 0x2F, 0x00, 0xF1}},
  };
  for (const Case& c : cases) EXPECT_EQ(CompanionReport(c.layout, c.code, c.leading), c.bytes) << c.name;
  EXPECT_EQ(CompanionLayoutFromName("shifted"), CompanionLayout::kShifted);
  EXPECT_EQ(CompanionLayoutFromName("standard"), CompanionLayout::kStandard);
  // An unknown name gives an empty optional, not a default layout.
  EXPECT_FALSE(CompanionLayoutFromName("sideways").has_value());
  EXPECT_STREQ(CompanionLayoutName(CompanionLayout::kShifted), "shifted");
}

// The cut must be a prefix of the full descriptor, at least half its length but shorter. It must
// end inside an item, so the walker flags it incomplete.
TEST(EmulatorDescriptors, TruncationCutsInsideAnItem) {
  for (Product p : {Product::kMouse, Product::kHeadset}) {
    std::vector<uint8_t> full = ReportDescriptor(p, CommandInterface(p));
    std::vector<uint8_t> cut = TruncateDescriptor(full);
    ASSERT_LT(cut.size(), full.size());
    EXPECT_GE(cut.size(), full.size() / 2);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin()));
    EXPECT_FALSE(WalkDescriptor(cut).complete) << ProductName(p);
  }
}

TEST(EmulatorNames, ProductsAndFaultsRoundTrip) {
  // Every product converts to its name and back to the same value.
  for (int i = 0; i < kProductCount; ++i) {
    auto p = static_cast<Product>(i);
    EXPECT_EQ(ProductFromName(ProductName(p)), p);
  }
  // "Mouse" is not accepted as a product name.
  EXPECT_FALSE(ProductFromName("Mouse").has_value());
  // The loop covers fault kinds 0 through kTruncatedDescriptor.
  for (int i = 0; i <= static_cast<int>(FaultKind::kTruncatedDescriptor); ++i) {
    auto k = static_cast<FaultKind>(i);
    EXPECT_EQ(FaultFromName(FaultName(k)), k);
  }
  // Each receiver shares its device's memory model but has its own product ID.
  EXPECT_EQ(ModelOf(Product::kMouseReceiver), Model::kMouse);
  EXPECT_EQ(ModelOf(Product::kKeyboardReceiver), Model::kKeyboard);
  EXPECT_EQ(ProductIdOf(Product::kMouseReceiver), 0x221D);
  EXPECT_EQ(VendorOf(Product::kHeadset), 0x0C76);
}

}  // namespace
}  // namespace korvath::emu
