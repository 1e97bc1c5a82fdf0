// The mouse pad's and the headset's device work against the emulated
// devices: the connect-time read with the read-back of the lighting record,
// the record a lighting change writes (expected bytes built here from the
// emulator's memory and the change), the edge cases of the effect codes,
// and that nothing is written before a read-back succeeded.
//
// The effect-code list comes from a data folder of the test's own whose
// pad and headset rows hold codes 0x20 + index, so that an index and its
// code never look alike.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "devices/accessory/accessory_core.h"
#include "devices/frame_log.h"
#include "emulator/emulator.h"
#include "profiles/json_store.h"
#include "support/collection_path.h"
#include "support/scratch.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;
using test::LoggedFrame;

// Generous waits for exchanges the emulator answers. kSilentTimeouts is shorter and is used where
// the emulator is told not to reply, so the failing write gives up quickly.
constexpr ChannelTimeouts kReplyTimeouts = {10000, 10000, 0};
constexpr ChannelTimeouts kSilentTimeouts = {300, 300, 0};
constexpr uint8_t kCodeBase = 0x20;  // the test's code of effect index i is 0x20 + i

// One parameter row per device: the log name, the emulator's product and memory model, the USB
// product id, the collection string used to find the device path, the device-table row, and the
// factory of the device's traits.
struct Accessory {
  const char* name;
  Product product;
  Model model;
  uint16_t productId;
  const char* collection;
  int row;
  AccessoryTraits (*traits)();
};
const Accessory kPad = {"pad",     Product::kMousePad, Model::kMousePad, 0x1004,
                        "&col04#", kMousePadRow,       PadTraits};
const Accessory kHeadset = {"headset", Product::kHeadset, Model::kHeadset, 0x1630,
                            "mi_03",   kHeadsetRow,       HeadsetTraits};

// The data folder: the shipped factory profiles, and an effect-code list
// with codes 0x20 + index in the pad's (2) and headset's (3) rows.
void WriteDataFolder(const test::ScratchDir& dir) {
  const std::filesystem::path shipped =
      std::filesystem::path(std::getenv("KORVATH_DATA_DIR")) / "DefaultData";
  // The factory profiles are copied into the test's data folder unchanged; only the effect-code
  // list is replaced.
  for (const char* name : {"MousePad.Json", "HD.Json"})
    dir.Write(std::string("DefaultData/") + name, test::ReadFile(shipped / name));
  // Builds all four rows, nine entries each; entry i of every row reads as name "e" + i, value
  // 0x20 + i and show 1, so entry 3 has value 35.
  std::string rows = "{\"DefaultLightName\":[";
  for (int row = 0; row < 4; ++row) {
    // The first row opens with "[" and the rest with ",[", so the array needs no trailing comma
    // fix-up.
    rows += row ? ",[" : "[";
    for (int i = 0; i < 9; ++i)
      rows += std::string(i ? "," : "") + "{\"name\":\"e" + std::to_string(i) +
              "\",\"value\":" + std::to_string(kCodeBase + i) + ",\"show\":1}";
    rows += "]";
  }
  dir.Write("DefaultData/default_light.json", rows + "]}");
}

class AccessoryOnEmulator : public testing::TestWithParam<Accessory> {
 protected:
  void SetUp() override {
    // The data folder has to exist before the core and the accessory read from it.
    WriteDataFolder(dataDir_);
    ASSERT_TRUE(emulator_.Start()) << emulator_.Error();
    // The log file is set before FrameLog is built on it, so the reader covers every frame from
    // the first exchange.
    ASSERT_TRUE(emulator_.SetLogFile(emulator_.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator_.Root() / "frames.jsonl");
    DeviceCoreOptions options;
    options.roots = {emulator_.SysfsRoot().string(), emulator_.DevRoot().string()};
    options.timeouts = kReplyTimeouts;
    core_ = std::make_unique<DeviceCore>(options);
    // The device row is configured before AccessoryCore is built on this core.
    ASSERT_TRUE(core_->ConfigureFromRow(GetParam().row));
    accessory_ = std::make_unique<AccessoryCore>(*core_, GetParam().traits());
  }
  void TearDown() override {
    // The accessory is built on a reference to *core_, so it is destroyed first; the emulator
    // stops last, after nothing can still talk to it.
    accessory_.reset();
    core_.reset();
    emulator_.Stop();
  }

  void Attach() {
    ASSERT_TRUE(emulator_.Plug(GetParam().product));
    const std::string path =
        test::CollectionPath({emulator_.SysfsRoot().string(), emulator_.DevRoot().string()},
                             GetParam().productId, GetParam().collection);
    // The attach path is looked up only after Plug, because it is found under the emulator's sysfs
    // and dev roots.
    ASSERT_TRUE(core_->AttachCommand(path, false, false)) << path;
  }
  std::vector<LoggedFrame> Frames() const { return log_->Frames(GetParam().name); }
  emu::MemoryImage Memory() { return emulator_.Memory(GetParam().model); }
  std::filesystem::path ProfileFile() { return accessory_->Profile().GetProfilePath(); }
  // A lighting change as the main window makes it: record, save, light state, write.
  int Change(const LightRecord& light) {
    accessory_->SetLightRecord(light);
    accessory_->SaveProfile();
    accessory_->LoadLightState();
    return accessory_->WriteSettings(0);
  }

  // Members are built in declaration order, so data_ and dataDir_ exist before the ScopedEnv
  // members that read their paths, and the variables are restored before the folders are removed.
  test::ScratchDir data_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", data_.path().string()};
  test::ScratchDir dataDir_;
  test::ScopedEnv program_{"KORVATH_DATA_DIR", dataDir_.path().string()};
  emu::Emulator emulator_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<DeviceCore> core_;
  std::unique_ptr<AccessoryCore> accessory_;
};

TEST_P(AccessoryOnEmulator, ConnectReadsBackBeforeAnythingIsWritten) {
  // Before Attach there is no device to read.
  EXPECT_EQ(accessory_->ReadDevice(), kResultNoReply) << "not attached";
  Attach();
  // The mark limits Frames() to the exchanges of this read.
  log_->Mark();
  ASSERT_EQ(accessory_->ReadDevice(), kResultOk);
  // Each shape is command, offset and length: a 34-byte block read as 24 + 10, a 1-byte read, then
  // a 26-byte record read as 24 + 2.
  EXPECT_EQ(test::Shapes(Frames()), (std::vector<test::FrameShape>{{0x01, 0, 0},
                                                                   {0x03, 0, 24},
                                                                   {0x03, 24, 10},
                                                                   {0x02, 0, 0},
                                                                   {0x05, 0, 1},
                                                                   {0x05, 0, 24},
                                                                   {0x05, 24, 2}}))
      << "24-byte chunks even by cable";
  EXPECT_TRUE(accessory_->HasReadBack());
  const emu::MemoryImage image = Memory();
  EXPECT_EQ(accessory_->Info().bytes, image.info);
  // The firmware's bytes are kept for the next write; the effect and levels
  // are the profile's once it is loaded.
  const accessory::LightStateRecord state = accessory_->OnboardState();
  // Bytes 9 to 20 of the kept state are the device's own.
  for (int i = 9; i < 21; ++i) EXPECT_EQ(state[i], image.settings[i]) << "byte " << i;
  EXPECT_EQ(state[4], image.settings[4]) << "the direction is the device's";
  // The effect byte holds the profile's effect index, not the device's code.
  EXPECT_EQ(state[1], core_->GetLightRecord().mode);
  EXPECT_TRUE(emulator_.Violations().empty());
}

TEST_P(AccessoryOnEmulator, ReadBackLeavesTheProfileAlone) {
  Attach();
  ASSERT_EQ(accessory_->ReadDevice(), kResultOk);
  ASSERT_TRUE(accessory_->SaveProfile());
  const std::string before = test::ReadFile(ProfileFile());
  ASSERT_FALSE(before.empty());
  const LightRecord shown = core_->GetLightRecord();
  // The device's record is changed behind the accessory's back: code 0x26, brightness 1.
  emulator_.EditMemory(GetParam().model, [](emu::MemoryImage& m) {
    m.settings[1] = kCodeBase + 6;
    m.settings[2] = 1;
  });
  EXPECT_EQ(accessory_->ReadOnboardState(), kResultOk) << "1 on success";
  // The read-back code 0x26 is stored as its index, 6.
  EXPECT_EQ(accessory_->OnboardState()[1], 6);
  EXPECT_EQ(accessory_->OnboardState()[2], 1);
  // A read-back only updates the kept state; it writes no file and leaves the light record the
  // panel shows unchanged.
  EXPECT_EQ(test::ReadFile(ProfileFile()), before) << "the profile document is not written";
  EXPECT_TRUE(core_->GetLightRecord() == shown) << "the panel keeps showing the profile's record";
  EXPECT_EQ(accessory_->Preview().Light().mode, 6) << "the preview follows the device";
}

TEST_P(AccessoryOnEmulator, LightingChangeWritesTheExactRecord) {
  Attach();
  ASSERT_EQ(accessory_->ReadDevice(), kResultOk);
  const emu::MemoryImage before = Memory();
  LightRecord light = core_->GetLightRecord();
  light.mode = 2;
  light.brightness = 3;
  light.speed = 1;
  // Direction 0 differs from the device's, so the written byte 4 must come from the memory read
  // earlier.
  light.direction = 0;  // not the device's: the record carries the device's own
  light.multicolour = 1;
  light.red = 0x12;
  light.green = 0x34;
  light.blue = 0x56;
  log_->Mark();
  ASSERT_EQ(Change(light), kResultOk);

  // Byte 1 is the list's code for index 2, brightness goes as given, speed 1 goes as 4 - 1 = 3,
  // and byte 4 is the device's direction, followed by the colour.
  std::vector<uint8_t> expected = {0, kCodeBase + 2, 3, 4 - 1, before.settings[4], 1, 0x12, 0x34, 0x56};
  // Bytes 9 to 20 are written back exactly as they were read, making a 21-byte record.
  for (int i = 9; i < 21; ++i) expected.push_back(before.settings[static_cast<size_t>(i)]);
  const std::vector<LoggedFrame> frames = Frames();
  ASSERT_EQ(test::Shapes(frames), (std::vector<test::FrameShape>{{0x01, 0, 0}, {0x06, 0, 21}, {0x02, 0, 0}}));
  EXPECT_EQ(test::Payload(frames, 0x06), expected);
  const emu::MemoryImage after = Memory();
  EXPECT_EQ(std::vector<uint8_t>(after.settings.begin(), after.settings.begin() + 21), expected);
  // Bytes 21 to 25 lie past the written record and must keep their values.
  for (int i = 21; i < 26; ++i) EXPECT_EQ(after.settings[i], before.settings[i]) << "read-only byte " << i;
  // The kept state stores index 2 and speed 1, not the code 0x22 or the written speed 3.
  EXPECT_EQ(accessory_->OnboardState()[1], 2) << "the state keeps the index";
  EXPECT_EQ(accessory_->OnboardState()[3], 1) << "and the speed";
  EXPECT_TRUE(emulator_.Violations().empty());
}

TEST_P(AccessoryOnEmulator, EffectCodeEdgeCases) {
  Attach();
  ASSERT_EQ(accessory_->ReadDevice(), kResultOk);
  struct Case {
    const char* name;
    uint8_t memoryCode;  // the device's code before (0: left as it is)
    bool change;         // a lighting change with `mode`, else a read-back
    uint8_t mode;
    uint8_t stateIndex;   // the kept state's effect index afterwards
    uint8_t writtenCode;  // byte 1 of the device's record afterwards
    bool custom;          // the preview plays the custom sequence
  };
  const Case cases[] = {
      {"an unknown code read back is kept as the index", emu::kAccessoryFactoryEffectCode, false, 0,
       emu::kAccessoryFactoryEffectCode, emu::kAccessoryFactoryEffectCode, true},
      {"a listed code read back becomes its index", kCodeBase + 7, false, 0, 7, kCodeBase + 7, false},
      {"after a change the state holds the index", 0, true, 4, 4, kCodeBase + 4, false},
      {"effect 5 is the custom sequence", 0, true, 5, 5, kCodeBase + 5, true},
      {"mode 12 is written as entry 0", 0, true, 12, 12, kCodeBase + 0, true},
  };
  // The cases run in order on one device, so a case with memoryCode 0 starts from what the
  // previous case left.
  for (const Case& c : cases) {
    if (c.memoryCode)
      emulator_.EditMemory(GetParam().model, [&](emu::MemoryImage& m) { m.settings[1] = c.memoryCode; });
    if (c.change) {
      LightRecord light = core_->GetLightRecord();
      light.mode = c.mode;
      ASSERT_EQ(Change(light), kResultOk) << c.name;
    } else {
      ASSERT_EQ(accessory_->ReadOnboardState(), kResultOk) << c.name;
    }
    EXPECT_EQ(accessory_->OnboardState()[1], c.stateIndex) << c.name;
    EXPECT_EQ(Memory().settings[1], c.writtenCode) << c.name;
    EXPECT_EQ(accessory_->Preview().Light().mode, c.stateIndex) << c.name;
    // The factory code, index 5 and mode 12 all count as the custom sequence in these cases; the
    // listed indices 4 and 7 do not.
    EXPECT_EQ(AccessoryPreview::IsCustomEffect(accessory_->Preview().Light().mode), c.custom) << c.name;
  }
}

TEST_P(AccessoryOnEmulator, LevelsBeyondFourFromTheProfileAreWrittenAsFour) {
  Attach();
  ASSERT_EQ(accessory_->ReadDevice(), kResultOk);
  ASSERT_TRUE(accessory_->SaveProfile());
  // A hand-edited profile: brightness 9, speed 7.
  Json::Value doc = JsonFileStore().ReadJsonFile(ProfileFile());
  // Brightness 9 and speed 7 both lie beyond the 0 to 4 range the device takes.
  doc["Device"][0]["LightInfo"]["Light"] = 9;
  doc["Device"][0]["LightInfo"]["Speed"] = 7;
  ASSERT_EQ(JsonFileStore().WriteJsonFile(ProfileFile(), doc), 0);
  // Reloading makes the next write use the edited file, not the record loaded before.
  accessory_->ReloadProfile();
  ASSERT_EQ(accessory_->WriteSettings(0), kResultOk);
  EXPECT_EQ(Memory().settings[2], 4) << "brightness";
  // Speed 7 is clamped to 4 first, so 4 - speed gives 0 and does not wrap below zero.
  EXPECT_EQ(Memory().settings[3], 0) << "4 - speed 4";
}

TEST_P(AccessoryOnEmulator, NoWriteBeforeAReadBackSucceeded) {
  Attach();
  accessory_->ReloadProfile();
  accessory_->LoadNameLists();
  ASSERT_FALSE(accessory_->HasReadBack());
  core_->Channel().SetTimeouts(kSilentTimeouts);
  log_->Mark();
  // The emulator is told not to reply to the second 0x05 exchange, the record read.
  emulator_.InjectFault(GetParam().product, {emu::FaultKind::kNoReply, 2, 1});  // the record's read
  EXPECT_NE(accessory_->WriteSettings(0), kResultOk);
  // The write stops at the failed read-back: no 0x01, 0x06 or 0x02 frame is sent.
  EXPECT_EQ(log_->Commands(GetParam().name), (std::vector<int>{0x05, 0x05})) << "no 0x01, no 0x06";
  EXPECT_FALSE(accessory_->HasReadBack());

  // Once the device answers, the write reads back first, then writes over
  // the firmware's own bytes, never over zeros.
  core_->Channel().SetTimeouts(kReplyTimeouts);
  log_->Mark();
  ASSERT_EQ(accessory_->WriteSettings(0), kResultOk);
  // With replies restored, the read-back comes first, then the three-frame write.
  EXPECT_EQ(log_->Commands(GetParam().name), (std::vector<int>{0x05, 0x05, 0x05, 0x01, 0x06, 0x02}))
      << "the profile byte, the record in two chunks, then the write";
  const emu::MemoryImage image = Memory();
  // The emulator's firmware bytes read 0xA0 + i, so these values show the read-back bytes were
  // written back rather than zeros.
  for (int i = 9; i < 21; ++i) EXPECT_EQ(image.settings[i], 0xA0 + i) << "firmware byte " << i;
  EXPECT_EQ(image.settings[1], kCodeBase + core_->GetLightRecord().mode)
      << "the record's effect, not the device's";
}

TEST_P(AccessoryOnEmulator, ANewConnectionReadsBackAgain) {
  Attach();
  ASSERT_EQ(accessory_->ReadDevice(), kResultOk);
  ASSERT_TRUE(accessory_->HasReadBack());
  core_->DetachCommand();
  // Detaching clears the read-back, so the next connection must read the device again.
  EXPECT_FALSE(accessory_->HasReadBack());
  ASSERT_TRUE(emulator_.Unplug(GetParam().product));
  Attach();
  log_->Mark();
  ASSERT_EQ(accessory_->WriteSettings(0), kResultOk);
  // The first write after reattaching runs the full read-back before the write frames.
  EXPECT_EQ(log_->Commands(GetParam().name), (std::vector<int>{0x05, 0x05, 0x05, 0x01, 0x06, 0x02}));
}

TEST_P(AccessoryOnEmulator, PowerReportForcesTheTransportByte) {
  // Not attached: no reply.
  EXPECT_EQ(accessory_->PollPowerStatus(false), kResultNoReply);
  Attach();
  emulator_.EditMemory(GetParam().model, [](emu::MemoryImage& m) {
    // Fills the first six block bytes with 0x31 to 0x36, so each byte of the report can be traced
    // to its source.
    for (int i = 0; i < 6; ++i) m.block[static_cast<size_t>(i)] = static_cast<uint8_t>(0x31 + i);
  });
  // While suspended the poll is refused, so no frame enters the log marked next.
  EXPECT_EQ(accessory_->PollPowerStatus(true), kResultNoReply) << "suspended";
  log_->Mark();
  ASSERT_EQ(accessory_->PollPowerStatus(false), kResultOk);
  EXPECT_EQ(test::Shapes(Frames()), (std::vector<test::FrameShape>{{0x1A, 0, 6}}));
  // Every byte comes from the device except byte 3, which reads 0 in place of 0x34 when the poll
  // is made by cable.
  EXPECT_EQ(accessory_->Power(), (PowerReport{0x31, 0x32, 0x33, 0, 0x35, 0x36})) << "byte 3: by cable";
}

INSTANTIATE_TEST_SUITE_P(Accessories, AccessoryOnEmulator, testing::Values(kPad, kHeadset),
                         [](const testing::TestParamInfo<Accessory>& info) {
                           // The device name becomes the test-name suffix, as in
                           // AccessoryOnEmulator/ConnectReadsBackBeforeAnythingIsWritten/pad.
                           return std::string(info.param.name);
                         });

TEST(AccessoryCompanion, SettingsChangedReadsBackAndTheCountedCodeWraps) {
  // No device is attached; only the classification of the code and the report counter are checked.
  DeviceCore core;
  AccessoryCore pad(core, PadTraits());
  struct Case {
    uint16_t code;
    CompanionKind kind;
    int counted;
  };
  // 0x0401 is classified as a settings change but not counted. Each 0x0404 is ignored yet counted,
  // 0x1002 and 0x0403 are neither, and the fourth 0x0404 takes the count from 3 back to 0.
  const Case cases[] = {{0x0401, CompanionKind::kSettingsChanged, 0}, {0x0404, CompanionKind::kIgnored, 1},
                        {0x0404, CompanionKind::kIgnored, 2},         {0x1002, CompanionKind::kIgnored, 2},
                        {0x0403, CompanionKind::kIgnored, 2},         {0x0404, CompanionKind::kIgnored, 3},
                        {0x0404, CompanionKind::kIgnored, 0}};
  // Numbers each case in the failure messages.
  int n = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(pad.ApplyCompanionCode(c.code, true).kind, c.kind)
        << "code " << std::hex << c.code << " #" << n;
    EXPECT_EQ(pad.CountedReports(), c.counted) << "after #" << n;
    ++n;
  }
}

}  // namespace
}  // namespace korvath
