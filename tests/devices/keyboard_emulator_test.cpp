// The keyboard's device work against the emulated keyboard, by cable and
// through its receiver: the connect-time read and both maps, reads that fail
// midway, the on-board settings record both ways, per-key colour pages, the
// companion codes and the gate of the PC-driven LED stream.
//
// What the emulated keyboard holds is written down here a second time, from
// its own description (slot order row by row across the board, LED of slot s
// at s x 7 modulo the slot count but for a few), never from the program's
// tables.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "devices/frame_log.h"
#include "devices/keyboard/keyboard_core.h"
#include "devices/lighting_engine.h"
#include "emulator/emulator.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "support/collection_path.h"
#include "support/scratch.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;
using test::FrameShape;
using test::LoggedFrame;

constexpr int kSlots = 127;  // the emulated keyboard's key slots
constexpr int kNone = 0xFF;

// The emulated keyboard's LED of slot s.
int EmulatedLed(int slot) {
  switch (slot) {
    case 16:
    case 59:
    case 126:
      return kNone;
    case 2:
      return 170;
    case 5:
      return 201;
    case 101:
      return 150;
    default:
      return slot * 7 % kSlots;
  }
}

// Logical keys, their slot on the emulated keyboard and the LED the program
// may use (none for LEDs past 170 or past the slot count).
struct NamedKey {
  const char* name;
  int key;
  int slot;
  int led;
};
constexpr NamedKey kNamedKeys[] = {
    {"Esc", 0, 0, 0},
    {"F2 (LED 170)", 2, 2, kNone},
    {"F5 (LED 201)", 5, 5, kNone},
    {"A", 64, 61, 46},
    {"Enter", 75, 73, 3},
    {"left Shift", 84, 78, 38},
    {"Space", 108, 99, 58},
    {"Fn (LED 150, past the page)", 110, 101, kNone},
    {"M1", 120, 111, 15},
    {"M5", 124, 115, 43},
    {"right GUI", 125, 103, 86},
    {"special 0xA0 0x1B", 16, 117, 57},
    {"keypad + ", 119, 58, 25},
    {"empty row 18 (first empty slot, no LED)", 18, 16, kNone},
    {"empty row 104", 104, 16, kNone},
    {"empty row 169", 169, 16, kNone},
    {"keypad comma (not on the keyboard)", 103, kNone, kNone},
};

// (command, offset, length) of a chunked transfer.
std::vector<FrameShape> Chunks(int command, int total, int chunk, int base = 0) {
  std::vector<FrameShape> shapes;
  for (int at = 0; at < total; at += chunk)
    shapes.emplace_back(command, base + at, std::min(chunk, total - at));
  return shapes;
}
std::vector<FrameShape> Join(std::initializer_list<std::vector<FrameShape>> parts) {
  std::vector<FrameShape> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

constexpr ChannelTimeouts kReplyTimeouts = {10000, 10000, 0};

// The effect-code list the tests load: effect i is code 0x40 + i, for the
// 30 effects 0-29 only, so that codes and indices differ and effect 30 lies
// past the list's end.
constexpr int kListedEffects = 30;
constexpr uint8_t CodeOf(int effect) {
  return static_cast<uint8_t>(0x40 + effect);
}

// A device core on the emulator's tree; replies may take their time on a busy machine.
DeviceCoreOptions OptionsOn(const emu::Emulator& emulator) {
  DeviceCoreOptions options;
  options.roots = {emulator.SysfsRoot().string(), emulator.DevRoot().string()};
  options.timeouts = kReplyTimeouts;
  return options;
}

class KeyboardOnEmulator : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator_.Start()) << emulator_.Error();
    core_ = std::make_unique<DeviceCore>(OptionsOn(emulator_));
    ASSERT_TRUE(core_->ConfigureFromRow(kKeyboardRow));
    core_->SetProfileId("profile_k");
    const std::filesystem::path frames = emulator_.Root() / "frames.jsonl";
    ASSERT_TRUE(emulator_.SetLogFile(frames));
    log_ = std::make_unique<test::FrameLog>(frames);
    // The factory profile as shipped, beside an effect-code list of our own.
    const std::filesystem::path shipped = DefaultDataDir() / "keyboard.Json";
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
    std::filesystem::create_directories(programData_.path() / "DefaultData");
    std::filesystem::copy_file(shipped, programData_.path() / "DefaultData" / "keyboard.Json");
    std::string row;
    for (int i = 0; i < kListedEffects; ++i)
      row += std::string(i ? "," : "") + "{\"LightName\":\"e" + std::to_string(i) +
             "\",\"visible\":1,\"value\":" + std::to_string(CodeOf(i)) + "}";
    std::string rows;
    for (int kind = 0; kind <= core_->GetPanelKind(); ++kind)
      rows += std::string(kind ? "," : "") + "[" + (kind == core_->GetPanelKind() ? row : "") + "]";
    programData_.Write("DefaultData/default_light.json", "{\"DefaultLightName\":[" + rows + "]}");
    dataDir_ = std::make_unique<test::ScopedEnv>("KORVATH_DATA_DIR", programData_.path().string());
    kb_ = std::make_unique<KeyboardCore>(*core_);
    folder_ = UserTypeFolder("keyboard");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    kb_.reset();
    core_.reset();
    emulator_.Stop();
  }

  std::string PathOf(uint16_t product, const char* collection) {
    return test::CollectionPath({emulator_.SysfsRoot().string(), emulator_.DevRoot().string()}, product,
                                collection);
  }
  void AttachCable() {
    ASSERT_TRUE(emulator_.Plug(Product::kKeyboard));
    ASSERT_TRUE(core_->AttachCommand(PathOf(0x5089, "&col04#"), false, true));
  }
  void AttachReceiver() {
    ASSERT_TRUE(emulator_.Plug(Product::kKeyboardReceiver));
    ASSERT_TRUE(core_->AttachCommand(PathOf(0x5001, "&col04#"), true, true));
  }
  // Read, profile and name lists: what the page does on connecting.
  void Connect() {
    ASSERT_EQ(kb_->ReadDevice(), kResultOk);
    kb_->ReloadProfile();
    kb_->LoadNameLists();
    ASSERT_EQ(kb_->Binding().EffectCodes().size(), static_cast<size_t>(kListedEffects));
  }
  emu::MemoryImage Memory() { return emulator_.Memory(Model::kKeyboard); }

  // The user's folders and the program's data folder, both scratch.
  test::ScratchDir data_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", data_.path().string()};
  std::filesystem::path folder_;
  test::ScratchDir programData_;
  std::unique_ptr<test::ScopedEnv> dataDir_;
  // The keyboard, and what the program keeps of it.
  emu::Emulator emulator_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<DeviceCore> core_;
  std::unique_ptr<KeyboardCore> kb_;
};

TEST_F(KeyboardOnEmulator, ConnectTimeReadFindsEveryKeyAndItsLed) {
  EXPECT_EQ(kb_->ReadDevice(), kResultNoReply) << "not attached";
  AttachCable();
  log_->Mark();
  ASSERT_EQ(kb_->ReadDevice(), kResultOk);
  EXPECT_EQ(test::Shapes(log_->Frames("keyboard")), Join({{{0x01, 0, 0}, {0x03, 0, 34}},
                                                          Chunks(0x07, kSlots * 3, 56),
                                                          Chunks(0x1B, kSlots, 56),
                                                          {{0x02, 0, 0}}}));
  EXPECT_EQ(kb_->Info().KeySlotCount(), kSlots);
  EXPECT_TRUE(kb_->HasKeyTables());
  for (const NamedKey& k : kNamedKeys) {
    EXPECT_EQ(kb_->SlotMap()[k.key], k.slot) << k.name;
    EXPECT_EQ(kb_->LedMap()[k.key], k.led) << k.name;
  }
  // Every other key: its LED is the one of its slot when the page holds it.
  int withoutSlot = 0;
  for (int key = 0; key < 170; ++key) {
    const int slot = kb_->SlotMap()[key];
    if (slot == kNone) {
      ++withoutSlot;
      EXPECT_EQ(kb_->LedMap()[key], kNone) << "key " << key;
      continue;
    }
    const int led = EmulatedLed(slot);
    EXPECT_EQ(kb_->LedMap()[key], led < kSlots ? led : kNone) << "key " << key;
  }
  EXPECT_EQ(withoutSlot, 1) << "only the keypad comma is missing";
  EXPECT_TRUE(emulator_.Violations().empty());
}

TEST_F(KeyboardOnEmulator, ThroughTheReceiverTheSameMapsInItsChunks) {
  AttachReceiver();
  log_->Mark();
  ASSERT_EQ(kb_->ReadDevice(), kResultOk);
  // 24-byte chunks and no link query: the keyboard asks for none.
  EXPECT_EQ(test::Shapes(log_->Frames("keyboard-receiver")), Join({Chunks(0x01, 0, 24),
                                                                   {{0x01, 0, 0}},
                                                                   Chunks(0x03, 34, 24),
                                                                   Chunks(0x07, kSlots * 3, 24),
                                                                   Chunks(0x1B, kSlots, 24),
                                                                   {{0x02, 0, 0}}}));
  for (const NamedKey& k : kNamedKeys) {
    EXPECT_EQ(kb_->SlotMap()[k.key], k.slot) << k.name;
    EXPECT_EQ(kb_->LedMap()[k.key], k.led) << k.name;
  }
}

TEST_F(KeyboardOnEmulator, AReadFailingMidwayLeavesNoTableToWrite) {
  AttachCable();
  // Frames of the read: 0x01 (1), 0x03 (2), 0x07 (3-9), 0x1B (10-12), 0x02 (13).
  struct Case {
    const char* what;
    int failing;
    emu::FaultKind fault;
    int result;
    size_t sent;  // frames that reached the keyboard, the failing one last
  } cases[] = {
      {"key table, first chunk", 3, emu::FaultKind::kStatusFF, kResultStatusFF, 3},
      {"key table, fourth chunk", 6, emu::FaultKind::kStatusFE, kResultStatusFE, 6},
      {"attribute table, second chunk", 11, emu::FaultKind::kStatusFF, kResultStatusFF, 11},
      {"attribute table, last chunk", 12, emu::FaultKind::kStatusFE, kResultStatusFE, 12},
  };
  const emu::MemoryImage before = Memory();
  for (const Case& c : cases) {
    kb_.reset();
    kb_ = std::make_unique<KeyboardCore>(*core_);  // a keyboard met for the first time
    kb_->ReloadProfile();
    const int endsBefore = Memory().endCount;
    emulator_.InjectFault(Product::kKeyboard, {c.fault, c.failing});
    log_->Mark();
    EXPECT_EQ(kb_->ReadDevice(), c.result) << c.what;
    emulator_.ClearFaults(Product::kKeyboard);
    EXPECT_EQ(log_->Frames("keyboard").size(), c.sent) << c.what;
    EXPECT_EQ(Memory().endCount, endsBefore) << c.what << ": no 0x02 after a failure";
    EXPECT_FALSE(kb_->HasKeyTables()) << c.what;
    EXPECT_TRUE(kb_->KeyTable().empty()) << c.what << ": nothing half-read is kept";
    EXPECT_TRUE(kb_->KeyAttributes().empty()) << c.what;
    for (int key = 0; key < 170; ++key) EXPECT_EQ(kb_->SlotMap()[key], kNone) << c.what << " key " << key;
    // No table to write: refused before anything is sent. The link-status
    // read after it is the fence: it is the only frame logged.
    log_->Mark();
    EXPECT_EQ(kb_->WriteProfileKeys(0), kResultBadRequest) << c.what;
    uint8_t fence = 0;
    ASSERT_EQ(core_->Channel().ReadMemory(&fence, 1, 0), kResultOk);
    EXPECT_EQ(log_->Commands("keyboard"), (std::vector<int>{0x05})) << c.what;
  }
  EXPECT_EQ(Memory().keyTable, before.keyTable);

  // A read that succeeded, then one that fails: the maps stay as they were,
  // but no key write starts from an unconfirmed table.
  ASSERT_EQ(kb_->ReadDevice(), kResultOk);
  const KeyboardSlotMap slots = kb_->SlotMap();
  const KeyboardLedMap leds = kb_->LedMap();
  emulator_.InjectFault(Product::kKeyboard, {emu::FaultKind::kStatusFF, 11});
  EXPECT_EQ(kb_->ReadDevice(), kResultStatusFF);
  emulator_.ClearFaults(Product::kKeyboard);
  EXPECT_EQ(kb_->SlotMap(), slots);
  EXPECT_EQ(kb_->LedMap(), leds);
  EXPECT_EQ(kb_->WriteProfileKeys(0), kResultBadRequest);
  ASSERT_EQ(kb_->ReadDevice(), kResultOk);
  log_->Mark();
  EXPECT_EQ(kb_->WriteProfileKeys(0), kResultOk);
  EXPECT_EQ(log_->Commands("keyboard"),
            (std::vector<int>{0x03, 0x01, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x02}));
}

TEST_F(KeyboardOnEmulator, SlotCountsUpTo170AreRead) {
  AttachCable();
  struct Case {
    const char* what;
    int slots;
    int result;
    std::vector<FrameShape> frames;
  } cases[] = {
      {"170 slots: 510 bytes, the most a transfer carries", 170, kResultOk,
       Join({{{0x01, 0, 0}, {0x03, 0, 34}}, Chunks(0x07, 510, 56), Chunks(0x1B, 170, 56), {{0x02, 0, 0}}})},
      {"171 slots: refused after the information block",
       171,
       kResultBadRequest,
       {{0x01, 0, 0}, {0x03, 0, 34}}},
      {"no slots", 0, kResultOk, {{0x01, 0, 0}, {0x03, 0, 34}, {0x02, 0, 0}}},
  };
  for (const Case& c : cases) {
    emulator_.EditMemory(Model::kKeyboard,
                         [&](emu::MemoryImage& m) { m.info[5] = static_cast<uint8_t>(c.slots); });
    log_->Mark();
    EXPECT_EQ(kb_->ReadDevice(), c.result) << c.what;
    EXPECT_EQ(test::Shapes(log_->Frames("keyboard")), c.frames) << c.what;
    EXPECT_EQ(kb_->HasKeyTables(), c.result == kResultOk) << c.what;
  }
  // No slots: no key has a slot or an LED.
  for (int key = 0; key < 170; ++key) {
    EXPECT_EQ(kb_->SlotMap()[key], kNone) << "key " << key;
    EXPECT_EQ(kb_->LedMap()[key], kNone) << "key " << key;
  }
}

TEST_F(KeyboardOnEmulator, SettingsRecordByCableAndThroughTheReceiver) {
  struct Case {
    const char* what;
    Product product;
    const char* name;
    std::vector<FrameShape> frames;
  } cases[] = {
      // No link query through the receiver: the keyboard asks for none.
      {"cable", Product::kKeyboard, "keyboard", {{0x01, 0, 0}, {0x06, 0, 26}, {0x02, 0, 0}}},
      {"receiver",
       Product::kKeyboardReceiver,
       "keyboard-receiver",
       {{0x01, 0, 0}, {0x06, 0, 24}, {0x06, 24, 2}, {0x02, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core_->DetachCommand();
    emulator_.Unplug(Product::kKeyboard);
    emulator_.Unplug(Product::kKeyboardReceiver);
    if (c.product == Product::kKeyboard)
      AttachCable();
    else
      AttachReceiver();
    Connect();
    LightRecord light;
    light.mode = 7;
    light.brightness = 3;
    light.speed = 1;
    light.direction = 1;
    light.multicolour = 1;
    light.red = 0x12;
    light.green = 0x34;
    light.blue = 0x56;
    light.zzccMode = 2;
    light.customGroup = 5;
    kb_->SetLightRecord(light);
    KeyboardSystemSettings system;
    system.repeat = 31;      // the PC's, not the keyboard's
    system.repeatDelay = 2;  // the PC's
    system.key6Flag = 1;
    system.pollingRate = 4;  // no option of the page, sent as it is
    system.wFlag = 0;
    system.winFlag = 1;
    kb_->SetSystemSettings(system);
    log_->Mark();
    ASSERT_EQ(kb_->WriteSettings(0, 0), kResultOk);
    const std::vector<LoggedFrame> frames = log_->Frames(c.name);
    EXPECT_EQ(test::Shapes(frames), c.frames);
    const std::vector<uint8_t> expected = {
        0, CodeOf(7), 3, 4 - 1, 1, 1, 0x12, 0x34, 0x56,  // profile, effect code, light
        0, 0,         0, 0,     0, 0, 0,    0,    0,     // reserved 9-17
        2,                                               // second selector
        0, 1,         1, 4,                              // W, 6-key, Windows lock, polling rate
        0, 0,         5};                                // reserved, custom group
    EXPECT_EQ(test::Payload(frames, 0x06), expected);
    const emu::MemoryImage image = Memory();
    EXPECT_EQ(std::vector<uint8_t>(image.settings.begin(), image.settings.begin() + 26), expected);
    EXPECT_EQ(image.settings[26], emu::FactoryImage(Model::kKeyboard).settings[26])
        << "profile 1's record begins at 25: its byte 1 stays";
    EXPECT_TRUE(emulator_.Violations().empty());
  }

  // Through the receiver with the keyboard out of reach: the channel says so.
  ASSERT_TRUE(emulator_.SetLinked(Product::kKeyboardReceiver, false));
  EXPECT_EQ(kb_->WriteSettings(0, 0), kResultUnreachable);
}

TEST_F(KeyboardOnEmulator, EffectIndicesAreSentAsTheirCodes) {
  AttachCable();
  Connect();
  struct Case {
    const char* what;
    uint8_t mode;
    uint8_t code;
  } cases[] = {
      {"listed effect", 5, CodeOf(5)},
      {"first custom effect", 31, CodeOf(0)},
      {"a later custom effect", 200, CodeOf(0)},
      {"past the list's end: the index itself", 30, 30},
  };
  for (const Case& c : cases) {
    LightRecord light = kb_->Profile().GetLightInfo();
    light.mode = c.mode;
    kb_->SetLightRecord(light);
    ASSERT_EQ(kb_->WriteSettings(0, 0), kResultOk) << c.what;
    EXPECT_EQ(Memory().settings[1], c.code) << c.what;
  }
}

TEST_F(KeyboardOnEmulator, ReadBackTakesTheActiveProfilesRecord) {
  AttachCable();
  Connect();
  std::vector<int> told;
  kb_->SetEffectChangedHook([&](int effect) { told.push_back(effect); });
  emulator_.EditMemory(Model::kKeyboard, [](emu::MemoryImage& m) {
    m.settings[0] = 2;               // on-board profile 2 is active
    m.settings[50 + 1] = CodeOf(9);  // its effect: code of effect 9
    m.settings[50 + 2] = 7;          // a brightness no level has
    m.settings[50 + 3] = 1;          // 4 - speed
    m.settings[50 + 16] = 0x77;      // a firmware byte the program clears
    m.settings[50 + 18] = 3;
    m.settings[50 + 19] = 1;  // W
    m.settings[50 + 20] = 0;  // 6-key
    m.settings[50 + 21] = 1;  // Windows lock
    m.settings[50 + 25] = 9;  // custom group
  });
  log_->Mark();
  ASSERT_EQ(kb_->ReadOnboardState(), kResultOk);
  EXPECT_EQ(test::Shapes(log_->Frames("keyboard")), (std::vector<FrameShape>{{0x05, 0, 1}, {0x05, 50, 26}}));
  EXPECT_EQ(kb_->ActiveOnboardProfile(), 2);
  const KeyboardSettingsBlock& state = kb_->OnboardState();
  EXPECT_EQ(state[0], 2);
  EXPECT_EQ(kb_->CurrentEffect(), 9) << "the code became its effect index";
  EXPECT_EQ(state[16], 0);
  EXPECT_EQ(state[25], 9);
  const LightRecord light = core_->GetLightRecord();
  EXPECT_EQ(light.mode, 9);
  EXPECT_EQ(light.brightness, 4) << "clamped to the highest level";
  EXPECT_EQ(light.speed, 3);
  EXPECT_EQ(light.zzccMode, 3);
  EXPECT_NE(light.customGroup, 9) << "the group stays the on-board state's";
  EXPECT_EQ(told, (std::vector<int>{9}));
  // Saved: the flags and the light are the profile's now; the PC's settings stay.
  CKeyboardProfiledata saved;
  saved.LoadProfile(folder_ / "profile_k.Json");
  const KeyboardSystemSettings system = saved.GetKeyboardSystemSettings();
  EXPECT_EQ(system.wFlag, 1);
  EXPECT_EQ(system.key6Flag, 0);
  EXPECT_EQ(system.winFlag, 1);
  EXPECT_EQ(system.repeat, 20) << "the factory profile's repeat rate";
  EXPECT_EQ(saved.GetLightInfo().mode, 9);

  struct Case {
    const char* what;
    uint8_t code;
    int effect;
    std::vector<int> told;  // the hook's calls so far
  } cases[] = {
      {"same effect again: nothing told", CodeOf(9), 9, {9}},
      {"a code not in the list is its own index", 0x11, 0x11, {9, 0x11}},
      {"custom group of the list's first effect", CodeOf(0), 0, {9, 0x11, 0}},
  };
  for (const Case& c : cases) {
    emulator_.EditMemory(Model::kKeyboard, [&](emu::MemoryImage& m) { m.settings[50 + 1] = c.code; });
    ASSERT_EQ(kb_->ReadOnboardState(), kResultOk) << c.what;
    EXPECT_EQ(kb_->CurrentEffect(), c.effect) << c.what;
    EXPECT_EQ(told, c.told) << c.what;
  }

  // A failing read leaves the state and the profile as they were.
  emulator_.InjectFault(Product::kKeyboard, {emu::FaultKind::kStatusFF, 2});
  emulator_.EditMemory(Model::kKeyboard, [&](emu::MemoryImage& m) { m.settings[50 + 1] = CodeOf(4); });
  EXPECT_EQ(kb_->ReadOnboardState(), kResultStatusFF);
  EXPECT_EQ(kb_->CurrentEffect(), 0);
  EXPECT_EQ(kb_->ActiveOnboardProfile(), 2);
}

TEST_F(KeyboardOnEmulator, CompanionCodesMoveTheOnboardState) {
  AttachCable();
  Connect();
  struct Case {
    const char* what;
    uint16_t code;
    CompanionKind kind;
    int profile;  // the active on-board profile afterwards
    int byte17;
  } cases[] = {
      {"profile switch", 0x1002, CompanionKind::kProfileSwitched, 2, 0},
      {"profile and byte 17", 0x1131, CompanionKind::kStageSwitched, 1, 3},
      {"settings changed", 0x0401, CompanionKind::kSettingsChanged, 1, 3},
      {"a key press is not the keyboard's", 0x0403, CompanionKind::kIgnored, 1, 3},
      {"unknown", 0x1200, CompanionKind::kIgnored, 1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kb_->ApplyCompanionCode(c.code, true).kind, c.kind) << c.what;
    EXPECT_EQ(kb_->ActiveOnboardProfile(), c.profile) << c.what;
    EXPECT_EQ(kb_->OnboardState()[0], c.profile) << c.what;
    EXPECT_EQ(kb_->OnboardState()[17], c.byte17) << c.what;
  }
  core_->DetachCommand();
  EXPECT_EQ(kb_->ApplyCompanionCode(0x1003, true).kind, CompanionKind::kIgnored) << "not connected";
  EXPECT_EQ(kb_->ActiveOnboardProfile(), 1);
}

// A write sequence of the keyboard, and which of its frames fails how.
enum class Sequence { kSettings, kColourPage, kKeyTable };
struct FailingWrite {
  const char* what;
  Sequence sequence;
  int frame;  // counted from the sequence's first
  emu::FaultKind fault;
  int result;
  std::vector<int> reached;  // the commands the keyboard saw, the failing one last
};
const FailingWrite kFailingWrites[] = {
    {"settings: 0x01", Sequence::kSettings, 1, emu::FaultKind::kStatusFF, kResultStatusFF, {0x01}},
    {"settings: 0x06", Sequence::kSettings, 2, emu::FaultKind::kStatusFE, kResultStatusFE, {0x01, 0x06}},
    {"settings: 0x02",
     Sequence::kSettings,
     3,
     emu::FaultKind::kStatusFF,
     kResultStatusFF,
     {0x01, 0x06, 0x02}},
    {"colour page: third chunk",
     Sequence::kColourPage,
     4,
     emu::FaultKind::kStatusFF,
     kResultStatusFF,
     {0x01, 0x0B, 0x0B, 0x0B}},
    {"key table: the information block",
     Sequence::kKeyTable,
     1,
     emu::FaultKind::kStatusFE,
     kResultStatusFE,
     {0x03}},
    {"key table: second chunk",
     Sequence::kKeyTable,
     4,
     emu::FaultKind::kStatusFF,
     kResultStatusFF,
     {0x03, 0x01, 0x09, 0x09}},
};

TEST_F(KeyboardOnEmulator, AFailingFrameEndsTheWriteWithItsCode) {
  AttachCable();
  Connect();
  const std::vector<KeyColour> colours(170, KeyColour{1, 2, 3, 255});
  auto run = [&](Sequence sequence) -> int {
    switch (sequence) {
      case Sequence::kSettings:
        return kb_->WriteSettings(0, 0);
      case Sequence::kColourPage:
        return kb_->WriteKeyColours(2, colours);
      case Sequence::kKeyTable:
        return kb_->WriteProfileKeys(0);
    }
    return kResultOk;
  };
  for (const FailingWrite& c : kFailingWrites) {
    const int endsBefore = Memory().endCount;
    emulator_.InjectFault(Product::kKeyboard, {c.fault, c.frame});
    log_->Mark();
    EXPECT_EQ(run(c.sequence), c.result) << c.what;
    emulator_.ClearFaults(Product::kKeyboard);
    EXPECT_EQ(log_->Commands("keyboard"), c.reached) << c.what;
    // No 0x02 after a failure (the 0x02 that failed itself was taken by the keyboard).
    EXPECT_EQ(Memory().endCount, endsBefore + (c.reached.back() == 0x02 ? 1 : 0)) << c.what;
  }
}

struct Ev {
  bool down;
  int type, button, delay;
};
std::string EventsJson(const std::vector<Ev>& events) {
  std::string out = "{\"Events\":[";
  for (size_t i = 0; i < events.size(); ++i)
    out += std::string(i ? "," : "") + "{\"Action\":\"" + (events[i].down ? "down" : "up") +
           "\",\"Button\":" + std::to_string(events[i].button) +
           ",\"Type\":" + std::to_string(events[i].type) + ",\"Delay\":\"" + std::to_string(events[i].delay) +
           "\"}";
  return out + "]}";
}

TEST_F(KeyboardOnEmulator, MacroKeysGoOutAsTheirNumbersInTheImage) {
  // Three macros in the store; the keys use the third and the first.
  const std::vector<std::vector<Ev>> macros = {
      {{true, 10, 0x04, 30}, {false, 10, 0x04, 5}},
      {{true, 10, 0x05, 1}},
      {{true, 10, 0x06, 2}, {false, 10, 0x06, 3}, {true, 10, 0x07, 4}}};
  std::string list = "{\"MacroInfo\":[";
  for (size_t i = 0; i < macros.size(); ++i) {
    list += std::string(i ? "," : "") + "{\"MacroName\":\"m" + std::to_string(i) + "\",\"Guid\":\"g" +
            std::to_string(i) + "\"}";
    std::ofstream(folder_ / ("g" + std::to_string(i) + ".mac"), std::ios::binary) << EventsJson(macros[i]);
  }
  std::ofstream(folder_ / "macro.config", std::ios::binary) << list + "]}";
  AttachCable();
  Connect();
  std::vector<KeyListEntry> keys = kb_->Binding().GetKeyList();
  ASSERT_EQ(keys.size(), 170u);
  auto macro = [](int index) { return KeyItem{0, 0x70, static_cast<uint8_t>(index), 1, 0}; };
  keys[103].current = macro(1);  // the keypad comma has no slot: its macro is not used
  keys[64].current = macro(2);   // A
  keys[0].current = macro(0);    // Esc
  keys[108].current = macro(2);  // Space, the same macro again
  keys[75].current = macro(7);   // Enter: a macro the store does not have
  // Empty rows share the first empty slot: the first of them decides it,
  // later ones (their macros too) never overwrite it.
  keys[18].current = KeyItem{0, 0x20, 0, 0x2B, 0};
  keys[150].current = macro(1);
  kb_->SetKeyList(keys);
  EXPECT_EQ(kb_->CollectUsedMacros(), (UsedMacroList{0, 2})) << "walked in logical key order";
  log_->Mark();
  ASSERT_EQ(kb_->UploadMacros(kb_->CollectUsedMacros()), 0);
  EXPECT_EQ(log_->Commands("keyboard"), (std::vector<int>{0x03, 0x01, 0x15, 0x02}));
  // The image: header, two offsets, macro 0 then macro 2.
  const emu::MemoryImage image = Memory();
  const int size = 16 + 2 * 2 + (4 + 4 * 2) + (4 + 4 * 3);
  EXPECT_EQ(image.macro[0], 0xAA);
  EXPECT_EQ(image.macro[1], 0x55);
  EXPECT_EQ(image.macro[2] | image.macro[3] << 8, size);
  EXPECT_EQ(image.macro[4], 2);
  EXPECT_EQ(image.macro[16] | image.macro[17] << 8, 20) << "macro 0 right after the offsets";
  EXPECT_EQ(image.macro[18] | image.macro[19] << 8, 32) << "macro 2 after macro 0's two events";
  EXPECT_EQ(image.macro[20], 2) << "macro 0's event count";
  EXPECT_EQ(image.macro[32], 3) << "macro 2's event count";

  const emu::MemoryImage before = Memory();
  ASSERT_EQ(kb_->WriteProfileKeys(0), kResultOk);
  const emu::MemoryImage after = Memory();
  struct Slot {
    const char* what;
    int slot;
    std::array<uint8_t, 3> bytes;
  } slots[] = {
      {"Esc: first used macro", 0, {0x70, 0, 1}},
      {"A: second used macro", 61, {0x70, 1, 1}},
      {"Space: the same", 99, {0x70, 1, 1}},
      {"Enter: its default, the macro is gone", 73, {0x20, 0, 0x28}},
      {"the first empty slot takes the empty row's key", 16, {0x20, 0, 0x2B}},
      {"a later empty slot stays", 77, {0x20, 0, 0}},
      {"an unknown key's slot stays", 126, {0xA0, 0x31, 0}},
  };
  for (const Slot& c : slots)
    EXPECT_EQ((std::array<uint8_t, 3>{after.keyTable[c.slot * 3], after.keyTable[c.slot * 3 + 1],
                                      after.keyTable[c.slot * 3 + 2]}),
              c.bytes)
        << c.what;
  EXPECT_TRUE(std::equal(after.keyTable.begin() + kSlots * 3, after.keyTable.end(),
                         before.keyTable.begin() + kSlots * 3))
      << "nothing past the table";

  // The store lost its third macro: the keys that used it are repaired.
  std::ofstream(folder_ / "macro.config", std::ios::binary)
      << "{\"MacroInfo\":[{\"MacroName\":\"m0\",\"Guid\":\"g0\"},{\"MacroName\":\"m1\",\"Guid\":\"g1\"}]}";
  EXPECT_TRUE(kb_->RepairMacroKeys());
  EXPECT_EQ(kb_->Binding().GetKeyList()[64].current, kb_->Binding().GetKeyList()[64].defaults);
  EXPECT_EQ(kb_->Binding().GetKeyList()[0].current, macro(0));
  EXPECT_EQ(kb_->CollectUsedMacros(), (UsedMacroList{0}));
}

// Per-key colours of the named keys (others dark), and the page they give:
// computed here from the LEDs above.
std::vector<KeyColour> NamedColours() {
  std::vector<KeyColour> colours(170);
  uint8_t n = 1;
  for (const NamedKey& k : kNamedKeys) {
    colours[static_cast<size_t>(k.key)] = {static_cast<uint8_t>(40 * n), static_cast<uint8_t>(255 - 9 * n),
                                           static_cast<uint8_t>(n), static_cast<uint8_t>(255 - 20 * n)};
    ++n;
  }
  return colours;
}
std::vector<uint8_t> ExpectedPage(const std::vector<KeyColour>& colours) {
  std::vector<uint8_t> page(kSlots * 3, 0);
  for (const NamedKey& k : kNamedKeys) {
    if (k.led == kNone) continue;
    const KeyColour& c = colours[static_cast<size_t>(k.key)];
    page[3 * k.led] = static_cast<uint8_t>(c.red * c.alpha / 256);
    page[3 * k.led + 1] = static_cast<uint8_t>(c.green * c.alpha / 256);
    page[3 * k.led + 2] = static_cast<uint8_t>(c.blue * c.alpha / 256);
  }
  return page;
}

TEST_F(KeyboardOnEmulator, ColourGroupIsWrittenByteForByte) {
  AttachCable();
  Connect();
  const std::vector<KeyColour> colours = NamedColours();
  const std::vector<uint8_t> expected = ExpectedPage(colours);
  EXPECT_EQ(kb_->BuildColourPage(colours), expected);
  struct Case {
    const char* what;
    int group;
  } cases[] = {{"group 3", 3}, {"the last group that fits", 127}};
  for (const Case& c : cases) {
    log_->Mark();
    ASSERT_EQ(kb_->WriteKeyColours(c.group, colours), kResultOk) << c.what;
    EXPECT_EQ(test::Shapes(log_->Frames("keyboard")),
              Join({{{0x01, 0, 0}}, Chunks(0x0B, kSlots * 3, 56, c.group * 512), {{0x02, 0, 0}}}))
        << c.what;
    const emu::MemoryImage image = Memory();
    const auto at = image.tablePages.begin() + c.group * 512;
    EXPECT_EQ(std::vector<uint8_t>(at, at + kSlots * 3), expected) << c.what;
  }
}

TEST_F(KeyboardOnEmulator, AColourGroupPastTheOffsetsIsRefusedWithoutTraffic) {
  AttachCable();
  Connect();
  const std::vector<uint8_t> pages = Memory().tablePages;
  for (int group : {128, 200, -1}) {
    log_->Mark();
    EXPECT_EQ(kb_->WriteKeyColours(group, NamedColours()), kResultBadRequest) << "group " << group;
    uint8_t fence = 0;
    ASSERT_EQ(core_->Channel().ReadMemory(&fence, 1, 0), kResultOk);
    EXPECT_EQ(log_->Commands("keyboard"), (std::vector<int>{0x05})) << "group " << group;
  }
  EXPECT_EQ(Memory().tablePages, pages);
}

// The LED values of the named keys: key k shows colour (k, 2k, 3k) at full intensity.
void LightNamedKeys(DeviceCore& core, uint8_t alpha) {
  for (const NamedKey& k : kNamedKeys) {
    const auto v = static_cast<uint8_t>(k.key);
    core.SetLedValue(k.key,
                     lighting::PackLed(v, static_cast<uint8_t>(2 * v), static_cast<uint8_t>(3 * v), alpha));
  }
}
std::vector<uint8_t> ExpectedFrame(uint8_t alpha) {
  std::vector<uint8_t> frame(kSlots * 3, 0);
  for (const NamedKey& k : kNamedKeys) {
    if (k.led == kNone) continue;
    const int v[3] = {k.key, (2 * k.key) & 0xFF, (3 * k.key) & 0xFF};
    for (int i = 0; i < 3; ++i)
      frame[static_cast<size_t>(3 * k.led + i)] = static_cast<uint8_t>(v[i] * alpha / 256);
  }
  return frame;
}

TEST_F(KeyboardOnEmulator, LedFramesStreamOnlyInTheHostEffectsByCable) {
  AttachCable();
  Connect();
  auto streamed = [&] {
    const emu::MemoryImage image = Memory();
    return std::vector<uint8_t>(image.ledFrame.begin(), image.ledFrame.begin() + kSlots * 3);
  };
  auto setEffect = [&](uint8_t mode) {
    LightRecord light = kb_->Profile().GetLightInfo();
    light.mode = mode;
    kb_->SetLightRecord(light);
    ASSERT_EQ(kb_->WriteSettings(0, 0), kResultOk);
  };
  auto waitFor = [&](const std::vector<uint8_t>& frame) {
    for (int waited = 0; waited < 20000; waited += 5) {
      if (streamed() == frame) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  ASSERT_TRUE(core_->StartLighting());

  struct Case {
    const char* what;
    uint8_t effect;
    bool streams;
  } cases[] = {
      {"effect 30", 30, true},         {"effect 6", 6, false},   {"effect 29", 29, true},
      {"custom effect 31", 31, false}, {"effect 20", 20, false},
  };
  uint8_t alpha = 0x80;
  std::vector<uint8_t> last = streamed();
  for (const Case& c : cases) {
    setEffect(c.effect);
    EXPECT_EQ(kb_->StreamsFrames(), c.streams) << c.what;
    alpha = static_cast<uint8_t>(alpha + 0x11);
    LightNamedKeys(*core_, alpha);
    if (c.streams) {
      EXPECT_TRUE(waitFor(ExpectedFrame(alpha))) << c.what;
      last = ExpectedFrame(alpha);
    } else {
      // The sender has nothing waiting and nothing in flight, then a fence
      // exchange: the last frame is still the one from before.
      ASSERT_TRUE(core_->Sender().WaitIdle(std::chrono::seconds(20))) << c.what;
      uint8_t fence = 0;
      ASSERT_EQ(core_->Channel().ReadMemory(&fence, 1, 0), kResultOk);
      EXPECT_EQ(streamed(), last) << c.what;
      EXPECT_EQ(core_->PushLedFrame(), 0u) << c.what;
    }
  }

  // Through the receiver, effect 30 streams nothing.
  core_->DetachCommand();
  AttachReceiver();
  ASSERT_EQ(kb_->ReadDevice(), kResultOk);
  setEffect(30);
  EXPECT_FALSE(kb_->StreamsFrames());
  EXPECT_EQ(core_->PushLedFrame(), 0u);
}

}  // namespace
}  // namespace korvath
