// The firmware side of the command protocol: frame checks, one memory image
// per model and the answer to each command.
#include "emulator/engine.h"

#include <algorithm>
#include <cstring>

namespace korvath::emu {
namespace {

struct ProductInfo {
  Product product;
  const char* name;
  Model model;
  uint16_t vendor;
  uint16_t productId;
  bool receiver;
};

constexpr ProductInfo kProducts[kProductCount] = {
    {Product::kMouse, "mouse", Model::kMouse, 0x320F, 0x221C, false},
    {Product::kMouseReceiver, "mouse-receiver", Model::kMouse, 0x320F, 0x221D, true},
    {Product::kKeyboard, "keyboard", Model::kKeyboard, 0x320F, 0x5089, false},
    {Product::kKeyboardReceiver, "keyboard-receiver", Model::kKeyboard, 0x320F, 0x5001, true},
    {Product::kMousePad, "pad", Model::kMousePad, 0x320F, 0x1004, false},
    {Product::kHeadset, "headset", Model::kHeadset, 0x0C76, 0x1630, false},
};

const ProductInfo& InfoOf(Product product) { return kProducts[static_cast<int>(product)]; }

constexpr const char* kFaultNames[] = {"no-reply",  "late-reply", "wrong-command",
                                       "status-ff", "status-fe",  "disconnect",
                                       "flood",     "truncated-descriptor"};

// Commands whose request carries payload bytes; the others only name a length.
bool CarriesPayload(uint8_t command) {
  switch (command) {
    case 0x06: case 0x09: case 0x0B: case 0x12: case 0x15: case 0x17:
      return true;
    default:
      return false;
  }
}

void PutLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The mouse's key table, one code per physical button in slot order. The
// firmware's slot order is not the program's logical order; slot 4 is a
// spare button with a code of its own, and the key whose factory code is
// 0x16 0x90 0x01 is not on this model.
constexpr uint8_t kMouseFactoryKeys[11][3] = {
    {0x13, 0x01, 0x00},  // DPI function 1
    {0x10, 0x01, 0x00},  // left
    {0x10, 0x02, 0x00},  // right
    {0x10, 0x04, 0x00},  // middle
    {0xA0, 0x30, 0x00},  // spare
    {0x10, 0x08, 0x00},  // button 4
    {0x10, 0x10, 0x00},  // button 5
    {0x13, 0x03, 0x00},  // DPI function 3
    {0x13, 0x02, 0x00},  // DPI function 2
    {0x14, 0x78, 0x02},  // fire
    {0xA0, 0x1B, 0x00},
};

// One on-board settings record of the mouse (71 bytes at profile x 128):
// effect code, brightness, 4 - speed, direction, multicolour, colour, the
// report-rate code, the active stage, five 9-byte stages from byte 14
// (enabled, separate axes, X and Y slider positions, colour), then byte 59,
// the screen size and the two correction values.
void PutMouseProfile(std::vector<uint8_t>& settings, int profile) {
  uint8_t* r = &settings[static_cast<size_t>(profile) * kMouseProfileStride];
  const uint8_t effect[4] = {1, 6, 9, 0};
  r[1] = effect[profile % 4];
  r[2] = 4;
  r[3] = 2;
  r[6] = 0xFF;
  r[11] = static_cast<uint8_t>(3 - profile % 4);  // report-rate code
  r[12] = static_cast<uint8_t>(profile % 5);      // active stage
  // Stage colours: red, green, blue, yellow, cyan.
  const uint8_t colours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
  const uint16_t positions[5] = {2, 6, 14, 38, 58};
  for (int i = 0; i < 5; ++i) {
    uint8_t* stage = r + 14 + 9 * i;
    stage[0] = 1;
    PutLe16(stage + 2, positions[i]);
    PutLe16(stage + 4, positions[i]);
    std::memcpy(stage + 6, colours[i], 3);
  }
  r[59] = 1;
}

// The keyboard's key table in slot order: its keys as the firmware numbers
// them, row by row across the board, then the extra keys. This is not the
// program's logical order. Four slots hold the empty code (0x20, 0, 0); two
// hold codes of keys the program does not know; the keypad comma (usage
// 0x85) is not on this model.
// clang-format off: rows of the board, six codes a line
constexpr uint8_t kKeyboardFactoryKeys[][3] = {
    // Esc, F1-F12, Print Screen, Scroll Lock, Pause
    {0x20, 0, 0x29},
    {0x20, 0, 0x3A},
    {0x20, 0, 0x3B},
    {0x20, 0, 0x3C},
    {0x20, 0, 0x3D},
    {0x20, 0, 0x3E},
    {0x20, 0, 0x3F},
    {0x20, 0, 0x40},
    {0x20, 0, 0x41},
    {0x20, 0, 0x42},
    {0x20, 0, 0x43},
    {0x20, 0, 0x44},
    {0x20, 0, 0x45},
    {0x20, 0, 0x46},
    {0x20, 0, 0x47},
    {0x20, 0, 0x48},
    {0x20, 0, 0x00},  // empty slot (slot 16)
    // ` 1-0 - = Backspace, Insert Home PgUp, Num Lock / * -
    {0x20, 0, 0x35},
    {0x20, 0, 0x1E},
    {0x20, 0, 0x1F},
    {0x20, 0, 0x20},
    {0x20, 0, 0x21},
    {0x20, 0, 0x22},
    {0x20, 0, 0x23},
    {0x20, 0, 0x24},
    {0x20, 0, 0x25},
    {0x20, 0, 0x26},
    {0x20, 0, 0x27},
    {0x20, 0, 0x2D},
    {0x20, 0, 0x2E},
    {0x20, 0, 0x2A},
    {0x20, 0, 0x49},
    {0x20, 0, 0x4A},
    {0x20, 0, 0x4B},
    {0x20, 0, 0x53},
    {0x20, 0, 0x54},
    {0x20, 0, 0x55},
    {0x20, 0, 0x56},
    // Tab Q-P [ ] backslash, Delete End PgDn, keypad 7 8 9 +
    {0x20, 0, 0x2B},
    {0x20, 0, 0x14},
    {0x20, 0, 0x1A},
    {0x20, 0, 0x08},
    {0x20, 0, 0x15},
    {0x20, 0, 0x17},
    {0x20, 0, 0x1C},
    {0x20, 0, 0x18},
    {0x20, 0, 0x0C},
    {0x20, 0, 0x12},
    {0x20, 0, 0x13},
    {0x20, 0, 0x2F},
    {0x20, 0, 0x30},
    {0x20, 0, 0x31},
    {0x20, 0, 0x4C},
    {0x20, 0, 0x4D},
    {0x20, 0, 0x4E},
    {0x20, 0, 0x5F},
    {0x20, 0, 0x60},
    {0x20, 0, 0x61},
    {0x20, 0, 0x57},
    {0xA0, 0x30, 0x00},  // a key the program does not know (slot 59)
    // Caps Lock A-L ; ' non-US #, Enter, keypad 4 5 6
    {0x20, 0, 0x39},
    {0x20, 0, 0x04},
    {0x20, 0, 0x16},
    {0x20, 0, 0x07},
    {0x20, 0, 0x09},
    {0x20, 0, 0x0A},
    {0x20, 0, 0x0B},
    {0x20, 0, 0x0D},
    {0x20, 0, 0x0E},
    {0x20, 0, 0x0F},
    {0x20, 0, 0x33},
    {0x20, 0, 0x34},
    {0x20, 0, 0x32},
    {0x20, 0, 0x28},
    {0x20, 0, 0x5C},
    {0x20, 0, 0x5D},
    {0x20, 0, 0x5E},
    {0x20, 0, 0x00},  // empty slot (slot 77)
    // left Shift, non-US backslash, Z-M , . /, right Shift, Up, keypad 1 2 3 Enter
    {0x20, 0x02, 0},
    {0x20, 0, 0x64},
    {0x20, 0, 0x1D},
    {0x20, 0, 0x1B},
    {0x20, 0, 0x06},
    {0x20, 0, 0x19},
    {0x20, 0, 0x05},
    {0x20, 0, 0x11},
    {0x20, 0, 0x10},
    {0x20, 0, 0x36},
    {0x20, 0, 0x37},
    {0x20, 0, 0x38},
    {0x20, 0x20, 0},
    {0x20, 0, 0x52},
    {0x20, 0, 0x59},
    {0x20, 0, 0x5A},
    {0x20, 0, 0x5B},
    {0x20, 0, 0x58},
    // left Ctrl, left GUI, left Alt, Space, right Alt, Fn, Menu, right GUI, right Ctrl,
    // Left Down Right, keypad 0 .
    {0x20, 0x01, 0},
    {0x20, 0x08, 0},
    {0x20, 0x04, 0},
    {0x20, 0, 0x2C},
    {0x20, 0x40, 0},
    {0xA0, 0x01, 0},
    {0x20, 0, 0x65},
    {0x20, 0x80, 0},
    {0x20, 0x10, 0},
    {0x20, 0, 0x50},
    {0x20, 0, 0x51},
    {0x20, 0, 0x4F},
    {0x20, 0, 0x62},
    {0x20, 0, 0x63},
    {0x20, 0, 0x00},  // empty slot (slot 110)
    // the side keys M1-M5, two special keys
    {0xD0, 0xA2, 1},
    {0xD0, 0xA2, 2},
    {0xD0, 0xA2, 3},
    {0xD0, 0xA2, 4},
    {0xD0, 0xA2, 5},
    {0xA0, 0x24, 0x00},
    {0xA0, 0x1B, 0x00},
    // the international keys
    {0x20, 0, 0x87},
    {0x20, 0, 0x88},
    {0x20, 0, 0x89},
    {0x20, 0, 0x8A},
    {0x20, 0, 0x8B},
    {0x20, 0, 0x90},
    {0x20, 0, 0x91},
    {0x20, 0, 0x00},     // empty slot (slot 125)
    {0xA0, 0x31, 0x00},  // a key the program does not know (slot 126)
};
// clang-format on
constexpr int kKeyboardSlots = static_cast<int>(std::size(kKeyboardFactoryKeys));

// The LED of each key slot. The LEDs are numbered column by column, which
// the firmware reaches as slot x 7 modulo the slot count (a prime, so every
// LED once); some slots have no LED (0xFF), some name LEDs past the
// keyboard's 170 or past its slot count (nothing can light them).
uint8_t KeyboardLedOfSlot(int slot) {
  switch (slot) {
    case 16:
    case 59:
    case 126:
      return 0xFF;  // no LED
    case 2:
      return 170;  // F2
    case 5:
      return 201;  // F5
    case 101:
      return 150;  // Fn: below 170, but past the 127-slot colour page
    default:
      return static_cast<uint8_t>(slot * 7 % kKeyboardSlots);
  }
}

// One on-board settings record of the keyboard, bytes 1-25 of the 26 at
// profile x 25 (byte 0 is the byte 25 of the record before, or the active
// profile): effect code, brightness, 4 - speed, direction, multicolour,
// colour, a firmware byte at 16, the second effect selector, the W-key,
// 6-key and Windows-lock flags, the polling-rate code, the custom group.
void PutKeyboardProfile(std::vector<uint8_t>& settings, int profile) {
  uint8_t* r = &settings[static_cast<size_t>(profile) * kKeyboardProfileStride];
  const uint8_t effect[kKeyboardOnboardProfiles] = {6, 17, 30, 2};
  r[1] = effect[profile];
  r[2] = static_cast<uint8_t>(4 - profile);
  r[3] = static_cast<uint8_t>(profile % 3);
  r[4] = profile % 2 ? 0 : 1;
  r[5] = profile == 3 ? 1 : 0;
  r[6] = static_cast<uint8_t>(0x10 + profile);
  r[7] = static_cast<uint8_t>(0x80 + profile);
  r[8] = static_cast<uint8_t>(0xF0 - profile);
  r[16] = 0x5A;
  r[18] = profile == 1 ? 3 : 0;
  r[19] = profile == 0 ? 1 : 0;
  r[20] = profile == 2 ? 1 : 0;
  r[21] = 1;
  r[22] = static_cast<uint8_t>(profile);
  r[25] = static_cast<uint8_t>(profile + 1);  // the custom group, also byte 0 of the next record
}

}  // namespace

const char* ProductName(Product product) { return InfoOf(product).name; }

std::optional<Product> ProductFromName(std::string_view name) {
  for (const ProductInfo& info : kProducts)
    if (name == info.name) return info.product;
  return std::nullopt;
}

Model ModelOf(Product product) { return InfoOf(product).model; }
uint16_t VendorOf(Product product) { return InfoOf(product).vendor; }
uint16_t ProductIdOf(Product product) { return InfoOf(product).productId; }
bool IsReceiver(Product product) { return InfoOf(product).receiver; }

const char* FaultName(FaultKind kind) { return kFaultNames[static_cast<int>(kind)]; }

std::optional<FaultKind> FaultFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kFaultNames); ++i)
    if (name == kFaultNames[i]) return static_cast<FaultKind>(i);
  return std::nullopt;
}

uint16_t FrameChecksum(const uint8_t* frame64) {
  unsigned sum = 0;
  for (int i = 3; i < 64; ++i) sum += frame64[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}

void SealFrame(std::array<uint8_t, 64>& frame) { PutLe16(&frame[1], FrameChecksum(frame.data())); }

std::array<uint8_t, 64> BuildFrame(uint8_t command, uint8_t length, uint16_t offset,
                                   const uint8_t* payload, size_t payloadSize) {
  std::array<uint8_t, 64> frame{};
  frame[0] = kCommandReportId;
  frame[3] = command;
  frame[4] = length;
  PutLe16(&frame[5], offset);
  if (payload) std::memcpy(&frame[8], payload, std::min<size_t>(payloadSize, 56));
  SealFrame(frame);
  return frame;
}

MemoryImage FactoryImage(Model model) {
  MemoryImage m;
  m.settings.assign(1024, 0);
  m.keyTable.assign(512, 0);
  m.keyAttributes.assign(512, 0);
  m.ledFrame.assign(512, 0);
  m.block.assign(64, 0);
  m.info[0] = 0x01;  // firmware version 1.2
  m.info[1] = 0x02;
  switch (model) {
    case Model::kMouse:
      m.info[5] = 11;                  // key slots
      m.info[6] = 32;                  // macro memory: 32 x 128 bytes
      // The split-scale sensor: 100 DPI a step from 200 up to position 48
      // (5000 DPI), 200 DPI a step above, up to 25000 DPI at position 148.
      PutLe16(&m.info[9], 0x3325);     // sensor
      m.info[11] = 100;                // DPI per slider step
      PutLe16(&m.info[12], 148);       // highest slider position
      PutLe16(&m.info[14], 200);       // lowest DPI
      for (int s = 0; s < 11; ++s) std::memcpy(&m.keyTable[s * 3], kMouseFactoryKeys[s], 3);
      // One settings record per on-board profile; byte 0 of profile 0's
      // record is the active profile, 0.
      for (int p = 0; p < kMouseOnboardProfiles; ++p) PutMouseProfile(m.settings, p);
      m.shoot.assign(kMouseShootMemory, 0);
      break;
    case Model::kKeyboard:
      m.info[5] = static_cast<uint8_t>(kKeyboardSlots);  // key slots
      m.info[6] = 32;                                    // macro memory: 32 x 128 bytes
      for (int s = 0; s < kKeyboardSlots; ++s) {
        std::memcpy(&m.keyTable[s * 3], kKeyboardFactoryKeys[s], 3);
        m.keyAttributes[s] = KeyboardLedOfSlot(s);
      }
      // The records overlap: each one's byte 25 is the next one's byte 0.
      // Written in order, so byte 0 of the memory (the active profile) stays 0.
      for (int p = 0; p < kKeyboardOnboardProfiles; ++p) PutKeyboardProfile(m.settings, p);
      m.tablePages.assign(0x10000, 0);
      break;
    case Model::kMousePad:
    case Model::kHeadset: {
      // Profile 0's lighting record: an effect code the program's lists do
      // not hold, brightness 3, speed 1 (sent as 4 - 1), direction 1, one
      // colour, then the firmware's own bytes and the read-only tail.
      uint8_t* r = m.settings.data();
      r[1] = kAccessoryFactoryEffectCode;
      r[2] = 3;
      r[3] = 3;
      r[4] = 1;
      r[5] = 0;
      r[6] = 0x20;
      r[7] = 0x90;
      r[8] = 0xF0;
      for (size_t i = 9; i < kAccessoryRecordSize; ++i) r[i] = static_cast<uint8_t>(0xA0 + i);
      break;
    }
  }
  m.macro.assign(m.info[6] * 128u, 0);
  // The battery: the wireless mouse and the headset on battery, the pad on
  // its cable with no phone on its charger; all steady until a test moves them.
  const bool onBattery = model == Model::kMouse || model == Model::kHeadset;
  m.battery.level = model == Model::kMouse ? 85 : model == Model::kHeadset ? 60 : kBatteryFullPercent;
  m.battery.state = onBattery ? ChargeState::kBattery : ChargeState::kFull;
  m.battery.since = Battery::Clock::now();
  WriteBatteryReport(m.battery, m.block);
  return m;
}

std::string ValidateCommandFrame(const uint8_t* data, size_t size) {
  if (size != kCommandReportSize) return "length";
  if (data[0] != kCommandReportId) return "report-id";
  if (data[1] != (FrameChecksum(data) & 0xFF) || data[2] != (FrameChecksum(data) >> 8))
    return "checksum";
  if (data[4] > 56) return "payload-length";
  if (data[7] != 0) return "byte7";
  size_t tail = 8 + (CarriesPayload(data[3]) ? data[4] : 0);
  for (size_t i = tail; i < 64; ++i)
    if (data[i] != 0) return "tail";
  return {};
}

std::array<uint8_t, 64> UnreachableReply() {
  std::array<uint8_t, 64> reply{};
  reply[0] = kCommandReportId;
  reply[3] = 0xAA;
  SealFrame(reply);
  return reply;
}

EngineAnswer AnswerCommand(MemoryImage& memory, const uint8_t* frame64, bool frameValid,
                           bool deviceReachable) {
  EngineAnswer answer;
  if (!deviceReachable) {
    answer.reply = UnreachableReply();
    return answer;
  }
  std::array<uint8_t, 64>& reply = answer.reply;
  const uint8_t command = frame64[3];
  const size_t length = std::min<size_t>(frame64[4], 56);
  const size_t offset = frame64[5] | (frame64[6] << 8);
  reply[0] = kCommandReportId;
  reply[3] = command;
  reply[4] = frame64[4];
  reply[5] = frame64[5];
  reply[6] = frame64[6];
  auto fail = [&](const char* problem) {
    reply[7] = 0xFF;
    std::fill(reply.begin() + 8, reply.end(), 0);
    answer.problem = problem;
  };
  // Reads copy from a region, writes copy into it; both stay inside it.
  auto read = [&](const uint8_t* region, size_t regionSize) {
    if (offset + length > regionSize) return fail("out-of-range");
    std::memcpy(&reply[8], region + offset, length);
  };
  auto write = [&](std::vector<uint8_t>& region, size_t usable) {
    if (offset + length > std::min(usable, region.size())) return fail("out-of-range");
    std::memcpy(region.data() + offset, frame64 + 8, length);
  };
  if (!frameValid) {
    fail("");
  } else {
    switch (command) {
      case 0x01:
        memory.sequenceOpen = true;
        ++memory.beginCount;
        break;
      case 0x02:
        memory.sequenceOpen = false;
        ++memory.endCount;
        break;
      case 0x03: read(memory.info.data(), memory.info.size()); break;
      case 0x05: read(memory.settings.data(), memory.settings.size()); break;
      case 0x06: write(memory.settings, memory.settings.size()); break;
      case 0x07: read(memory.keyTable.data(), memory.keyTable.size()); break;
      case 0x09: write(memory.keyTable, memory.keyTable.size()); break;
      case 0x0B: write(memory.tablePages, memory.tablePages.size()); break;
      case 0x12: write(memory.ledFrame, memory.ledFrame.size()); break;
      case 0x15: write(memory.macro, memory.info[6] * 128u); break;
      case 0x17: write(memory.shoot, memory.shoot.size()); break;
      case 0x1A:
        // The battery moved since the last read: the report tells it now.
        if (AdvanceBattery(memory.battery, Battery::Clock::now()))
          WriteBatteryReport(memory.battery, memory.block);
        read(memory.block.data(), memory.block.size());
        break;
      case 0x1B: read(memory.keyAttributes.data(), memory.keyAttributes.size()); break;
      case 0x1C: ++memory.pcLightingCount; break;
      case 0xAA: reply[8] = 0xFF; break;  // the device answers through its link
      default: fail("unknown-command"); break;
    }
  }
  SealFrame(reply);
  return answer;
}

std::string StoreHeadsetLeds(MemoryImage& memory, const uint8_t* report, size_t size) {
  if (size != kHeadsetLedReportSize) return "size";
  if (report[0] != kHeadsetLedReportId) return "report-id";
  const int zone = report[1] == 0x22 ? 0 : report[1] == 0x44 ? 1 : -1;
  const int plane = report[2] - 0xAA;
  if (zone < 0) return "zone";
  if (plane < 0 || plane > 5) return "plane";
  if (report[3] != 0) return "byte3";
  // Planes AA-AC carry LEDs 0-6 in bytes 4-10, AD-AF LEDs 7-12 in bytes 4-9.
  const size_t valuesEnd = plane < 3 ? 11 : 10;
  for (size_t i = valuesEnd; i < kHeadsetLedReportSize; ++i)
    if (report[i] != 0) return "padding";
  std::memcpy(memory.headsetLeds[zone][plane].data(), report + 4, 7);
  ++memory.ledReports;
  return {};
}

}  // namespace korvath::emu
