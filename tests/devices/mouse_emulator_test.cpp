// The mouse's device work against the emulated mouse, by cable and through
// its receiver: the connect-time read, the settings record, the key table,
// macro and shooting uploads, the read-back of the on-board state, the
// companion listeners, and how every sequence behaves when a frame fails.
#include <gtest/gtest.h>

#include <algorithm>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "devices/frame_log.h"
#include "devices/mouse/mouse_core.h"
#include "emulator/emulator.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "support/collection_path.h"
#include "support/scratch.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;
using test::LoggedFrame;

// The slots of the emulated mouse's logical keys (key 9 is not on it).
constexpr KeySlotMap kEmulatedSlots = {1, 2, 3, 6, 5, 0, 8, 7, 10, kNoSlot, 9};
// Slot 4 appears nowhere in kEmulatedSlots, so no logical key writes it; the key-table tests use
// it to see that bytes outside the logical keys' slots survive a write.
constexpr int kSpareSlot = 4;

// One event of a macro or shooting table; ExpectedImage and EventsJson turn the same list into the
// image bytes and the file JSON that the program must agree on.
struct Ev {
  // Down events set bit 0x80 of the type byte in the image; up events leave it clear.
  bool down;
  // In the image, type and button are cut to one byte each and delay to two bytes, little-endian.
  int type, button, delay;
};

// An independent reading of the image layout: header, offsets, tables.
std::vector<uint8_t> ExpectedImage(const std::vector<std::vector<Ev>>& tables) {
  std::vector<uint8_t> body;
  std::vector<int> offsets;
  // The first table starts after the 16-byte header and a 2-byte offset per table: with two
  // tables, at 20.
  int at = 16 + 2 * static_cast<int>(tables.size());
  for (const auto& table : tables) {
    offsets.push_back(at);
    // Each table opens with its event count as 16 bits little-endian, then two zero bytes.
    body.insert(body.end(),
                {static_cast<uint8_t>(table.size()), static_cast<uint8_t>(table.size() >> 8), 0, 0});
    // Four bytes per event: delay low, delay high, type with the down flag, button.
    for (const Ev& e : table)
      body.insert(body.end(),
                  {static_cast<uint8_t>(e.delay), static_cast<uint8_t>(e.delay >> 8),
                   static_cast<uint8_t>(e.type | (e.down ? 0x80 : 0)), static_cast<uint8_t>(e.button)});
    // After the loop `at` is the whole image length. For a 4-event table then a 2-event table it
    // goes 20, then 20 + 4 + 16 = 40, then 40 + 4 + 8 = 52.
    at += 4 + 4 * static_cast<int>(table.size());
  }
  // Two fixed bytes, the total length as 16 bits little-endian, the table count as one byte, and
  // eleven zero bytes make sixteen.
  std::vector<uint8_t> image = {0xAA,
                                0x55,
                                static_cast<uint8_t>(at),
                                static_cast<uint8_t>(at >> 8),
                                static_cast<uint8_t>(tables.size()),
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0};
  // The offsets follow the header in table order, so table i's offset sits at byte 16 + 2i.
  for (int offset : offsets)
    image.insert(image.end(), {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8)});
  // Bodies go in the same order as their offsets, matching the positions computed in the loop.
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// Builds the shape the macro and shooting files are read in: an Events array of Action "down" or
// "up", Button and Type as bare numbers, and Delay as a quoted string.
std::string EventsJson(const std::vector<Ev>& events) {
  std::ostringstream out;
  out << "{\"Events\":[";
  // A comma goes before every event but the first, so an empty list gives an empty Events array.
  for (size_t i = 0; i < events.size(); ++i)
    out << (i ? "," : "") << "{\"Action\":\"" << (events[i].down ? "down" : "up")
        << "\",\"Button\":" << events[i].button << ",\"Type\":" << events[i].type << ",\"Delay\":\""
        << events[i].delay << "\"}";
  out << "]}";
  return out.str();
}

// Long waits for frames that expect a reply; the third field is zero in both sets.
constexpr ChannelTimeouts kReplyTimeouts = {10000, 10000, 0};
// Used only for the injected no-reply fault, so that case ends after a short wait instead of the
// long one.
constexpr ChannelTimeouts kSilentTimeouts = {300, 300, 0};

// Each test gets a freshly started emulator that logs frames to frames.jsonl, a DeviceCore pointed
// at the emulator's sysfs and dev roots, and a MouseCore on that core; xdg_ points XDG_DATA_HOME
// at a scratch directory for the fixture's whole life.
class MouseOnEmulator : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator_.Start()) << emulator_.Error();
    // The emulator's log file is set before FrameLog opens the same path and before any product is
    // plugged, so frames from the first attach on are recorded.
    ASSERT_TRUE(emulator_.SetLogFile(emulator_.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator_.Root() / "frames.jsonl");
    DeviceCoreOptions options;
    options.roots = {emulator_.SysfsRoot().string(), emulator_.DevRoot().string()};
    // Replies may take their time on a busy machine; the one case that
    // expects no reply shortens the wait for itself.
    options.timeouts = kReplyTimeouts;
    core_ = std::make_unique<DeviceCore>(options);
    ASSERT_TRUE(core_->ConfigureFromRow(kMouseRow));
    // The tests read and write this profile as profile_a.Json in folder_.
    core_->SetProfileId("profile_a");
    // MouseCore takes the core by reference, so core_ must outlive mouse_.
    mouse_ = std::make_unique<MouseCore>(*core_);
    // Runs in SetUp, after the member initialisers have already set XDG_DATA_HOME to the scratch
    // directory.
    folder_ = UserTypeFolder("mouse");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    // The mouse is released while its core still exists, and both before the emulator stops.
    mouse_.reset();
    core_.reset();
    emulator_.Stop();
  }

  // Resolves one collection of the given product under the same two roots the core was given; the
  // tests use 0x221C for the cable mouse and 0x221D for the receiver.
  std::string PathOf(uint16_t product, const char* collection) {
    return test::CollectionPath({emulator_.SysfsRoot().string(), emulator_.DevRoot().string()}, product,
                                collection);
  }
  // Waits (bounded) until the emulator has accepted `count` connections of `product`.
  bool AcceptedConnections(Product product, int count) {
    // Polls every 5 ms; `waited` counts only the sleeps, so the bound is about ten seconds of
    // sleeping and longer in wall time.
    for (int waited = 0; waited < 10000; waited += 5) {
      if (emulator_.Stats(product).connections >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void AttachCable() {
    // The product must be plugged before the core can open its command collection; the second
    // AttachCommand argument is false here and true for the receiver.
    ASSERT_TRUE(emulator_.Plug(Product::kMouse));
    ASSERT_TRUE(core_->AttachCommand(PathOf(0x221C, "&col04#"), false, true));
  }
  void AttachReceiver() {
    ASSERT_TRUE(emulator_.Plug(Product::kMouseReceiver));
    ASSERT_TRUE(core_->AttachCommand(PathOf(0x221D, "&col04#"), true, true));
  }
  void WriteFile(const std::string& name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before any later read.
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Three macros; the middle one has no file.
  void WriteMacros(const std::vector<std::vector<Ev>>& macros) {
    // macro.config lists the macros in order as macro_1, macro_2, … with Guid m0, m1, …, and each
    // one's events go into m<i>.mac; the macro tests name a macro by this list position.
    std::string list = "{\"MacroInfo\":[";
    for (size_t i = 0; i < macros.size(); ++i) {
      list += std::string(i ? "," : "") + "{\"MacroName\":\"macro_" + std::to_string(i + 1) +
              "\",\"Guid\":\"m" + std::to_string(i) + "\"}";
      WriteFile("m" + std::to_string(i) + ".mac", EventsJson(macros[i]));
    }
    WriteFile("macro.config", list + "]}");
  }
  std::vector<KeyListEntry> KeysWith(std::initializer_list<std::pair<int, KeyItem>> current) {
    std::vector<KeyListEntry> keys;
    // Every key starts with its default as both default and current, so only the listed keys
    // differ from the factory layout.
    for (const KeyItem& code : MouseDefaultKeys()) keys.push_back({code, code});
    // Keys are indexed by logical number, so 9 is the key that has no slot on the emulated mouse.
    for (const auto& [key, item] : current) keys[static_cast<size_t>(key)].current = item;
    return keys;
  }
  // A fresh copy of the emulated memory per call, so a read taken after a write sees its result.
  emu::MemoryImage Memory() { return emulator_.Memory(Model::kMouse); }

  test::ScratchDir data_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", data_.path().string()};
  emu::Emulator emulator_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<DeviceCore> core_;
  std::unique_ptr<MouseCore> mouse_;
  std::filesystem::path folder_;
};

TEST_F(MouseOnEmulator, ConnectTimeReadFindsTheKeysInTheirSlots) {
  // With no command channel attached the read reports no reply.
  EXPECT_EQ(mouse_->ReadDevice(), kResultNoReply) << "not attached";
  AttachCable();
  log_->Mark();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  EXPECT_EQ(log_->Commands("mouse"), (std::vector<int>{0x01, 0x03, 0x07, 0x02}));
  const emu::MemoryImage image = Memory();
  EXPECT_EQ(mouse_->Info().bytes, image.info);
  // 33 bytes are the 11 slots of three bytes each, one per entry of kEmulatedSlots.
  EXPECT_EQ(mouse_->KeyTable(), std::vector<uint8_t>(image.keyTable.begin(), image.keyTable.begin() + 33));
  EXPECT_EQ(mouse_->SlotMap(), kEmulatedSlots);
  // With the info just read, position 49 stands for 5200; the settings test writes that position.
  EXPECT_EQ(PositionToDpi(mouse_->Info(), 49), 5200);
}

TEST_F(MouseOnEmulator, SettingsWriteIsOneBracketedRecordByCable) {
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  mouse_->LoadNameLists();
  std::vector<DpiStage> stages = mouse_->GetStageList();
  ASSERT_EQ(stages.size(), 5u) << "the factory profile has five stages";
  stages[2].dpiX = 49;
  mouse_->SetStageList(stages);
  log_->Mark();
  ASSERT_EQ(mouse_->WriteSettings(0, 0, 1, 1920, 1080), kResultOk);

  // Expected: one 0x01, the 66-byte record as 56 bytes at offset 0 and 10 at offset 56, then one
  // 0x02.
  const std::vector<LoggedFrame> frames = log_->Frames("mouse");
  ASSERT_EQ(test::Shapes(frames),
            (std::vector<test::FrameShape>{{0x01, 0, 0}, {0x06, 0, 56}, {0x06, 56, 10}, {0x02, 0, 0}}));
  const MouseSettingsBlock block = mouse_->BuildSettings(0, 1, 1920, 1080);
  // Only the first 66 bytes of the block are compared, the 56 + 10 the two frames carry.
  const std::vector<uint8_t> written(block.begin(), block.begin() + 66);
  EXPECT_EQ(test::Payload(frames, 0x06), written);
  const emu::MemoryImage image = Memory();
  EXPECT_EQ(std::vector<uint8_t>(image.settings.begin(), image.settings.begin() + 66), written);
  // Stage records start at byte 14, nine bytes each, X at byte 2 of a record: stage 2's X is at 14
  // + 18 + 2 = 34.
  EXPECT_EQ(image.settings[14 + 9 * 2 + 2], 49) << "stage 2's X position";
  // One end frame from the connect-time read and one from this write.
  EXPECT_EQ(image.endCount, 2);
  EXPECT_TRUE(emulator_.Violations().empty());
}

TEST_F(MouseOnEmulator, ThroughTheReceiverEachStepAsksForTheLinkFirst) {
  AttachReceiver();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  log_->Mark();
  ASSERT_EQ(mouse_->WriteSettings(0, 0, 1, 800, 600), kResultOk);
  const std::vector<LoggedFrame> frames = log_->Frames("mouse-receiver");
  std::vector<int> lengths;
  // 0x06 frames are kept as their length and every other frame as its negated command, so both fit
  // one list.
  for (const LoggedFrame& f : frames) lengths.push_back(f.command == 0x06 ? f.length : -f.command);
  // The same 66 bytes split 24 + 24 + 18 through the receiver; a 0xAA link query precedes the
  // 0x01, the data and the 0x02, but not each data chunk.
  EXPECT_EQ(lengths, (std::vector<int>{-0xAA, -0x01, -0xAA, 24, 24, 18, -0xAA, -0x02}));

  // The mouse asleep: every write returns at the link query.
  ASSERT_TRUE(emulator_.SetLinked(Product::kMouseReceiver, false));
  log_->Mark();
  // Each of the three writes stops after its own single link query.
  EXPECT_EQ(mouse_->WriteSettings(0, 0, 1, 800, 600), kResultNoReply);
  EXPECT_EQ(mouse_->WriteKeyTable(0, mouse_->GetKeyList()), kResultNoReply);
  EXPECT_EQ(mouse_->UploadShootTables(), kResultNoReply);
  EXPECT_EQ(log_->Commands("mouse-receiver"), (std::vector<int>{0xAA, 0xAA, 0xAA}));
}

TEST_F(MouseOnEmulator, AFailingFrameEndsTheSequenceWithItsCode) {
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  using Write = std::function<int()>;
  // The lambdas capture the fixture by reference, so each case runs against the current mouse_.
  const Write settings = [&] { return mouse_->WriteSettings(0, 0, 1, 800, 600); };
  const Write keys = [&] { return mouse_->WriteProfileKeys(0); };
  struct Case {
    const char* what;
    Write write;
    int failing;  // the frame of the sequence that fails
    emu::FaultKind fault;
    int result;
    std::vector<int> sent;  // the failing frame last
  } cases[] = {
      {"settings", settings, 1, emu::FaultKind::kStatusFF, kResultStatusFF, {0x01}},
      {"settings", settings, 2, emu::FaultKind::kStatusFF, kResultStatusFF, {0x01, 0x06}},
      {"settings", settings, 3, emu::FaultKind::kStatusFE, kResultStatusFE, {0x01, 0x06, 0x06}},
      {"settings", settings, 4, emu::FaultKind::kStatusFF, kResultStatusFF, {0x01, 0x06, 0x06, 0x02}},
      {"settings", settings, 2, emu::FaultKind::kNoReply, kResultNoReply, {0x01, 0x06}},
      {"keys", keys, 1, emu::FaultKind::kStatusFF, kResultStatusFF, {0x03}},
      {"keys", keys, 3, emu::FaultKind::kStatusFF, kResultStatusFF, {0x03, 0x01, 0x09}},
  };
  for (const Case& c : cases) {
    // End frames accumulate across the cases on one emulator, so each case compares against the
    // count just before it.
    const int endsBefore = Memory().endCount;
    // The fault falls on the numbered frame of the next sequence, counted from 1.
    emulator_.InjectFault(Product::kMouse, {c.fault, c.failing});
    // Only the no-reply case shortens the waits; they are restored right after its write.
    core_->Channel().SetTimeouts(c.fault == emu::FaultKind::kNoReply ? kSilentTimeouts : kReplyTimeouts);
    log_->Mark();
    EXPECT_EQ(c.write(), c.result) << c.what << " frame " << c.failing;
    core_->Channel().SetTimeouts(kReplyTimeouts);
    // The log must end at the failing frame: nothing, the closing 0x02 included, is sent after it.
    EXPECT_EQ(log_->Commands("mouse"), c.sent) << c.what << " frame " << c.failing;
    // No 0x02 after a failure (the 0x02 that failed itself was taken by the device).
    EXPECT_EQ(Memory().endCount, endsBefore + (c.sent.back() == 0x02 ? 1 : 0))
        << c.what << " frame " << c.failing;
    // Cleared so that a fault left over cannot fall on the next case's frames.
    emulator_.ClearFaults(Product::kMouse);
  }
}

TEST_F(MouseOnEmulator, KeyTableWriteTouchesOnlyTheLogicalKeysSlots) {
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  const emu::MemoryImage before = Memory();
  // Bytes 2 to 4 of a KeyItem become the slot's three bytes, as the expectations below read them.
  const KeyItem keyA{0, 0x20, 0, 0x04, 0};
  const KeyItem mute{0, 0x30, 0xE2, 0x00, 0};
  log_->Mark();
  // Key 0 maps to slot 1 and key 2 to slot 3; key 9 has kNoSlot, so its change is not written.
  ASSERT_EQ(mouse_->WriteKeyTable(0, KeysWith({{0, keyA}, {9, mute}, {2, mute}})), kResultOk);
  // Unlike after a reconnection, no 0x07 frame comes before the write.
  EXPECT_EQ(log_->Commands("mouse"), (std::vector<int>{0x03, 0x01, 0x09, 0x02}));
  const emu::MemoryImage after = Memory();
  // Every slot but the two written, the spare one included, must keep its bytes from before.
  for (int slot = 0; slot < 11; ++slot) {
    const std::vector<uint8_t> got(after.keyTable.begin() + slot * 3, after.keyTable.begin() + slot * 3 + 3);
    std::vector<uint8_t> want(before.keyTable.begin() + slot * 3, before.keyTable.begin() + slot * 3 + 3);
    if (slot == kEmulatedSlots[0]) want = {0x20, 0, 0x04};
    if (slot == kEmulatedSlots[2]) want = {0x30, 0xE2, 0x00};
    EXPECT_EQ(got, want) << "slot " << slot << (slot == kSpareSlot ? " (spare)" : "");
  }
  // Bytes past the eleven slots' 33 are left as they were.
  EXPECT_TRUE(std::equal(after.keyTable.begin() + 33, after.keyTable.end(), before.keyTable.begin() + 33));

  log_->Mark();
  // A write for profile 1 is refused before any frame is sent.
  EXPECT_EQ(mouse_->WriteKeyTable(1, mouse_->GetKeyList()), kResultBadRequest);
  EXPECT_TRUE(log_->Commands("mouse").empty());
}

TEST_F(MouseOnEmulator, KeyTableFromAnotherConnectionIsReadAgainFirst) {
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  // Unplugged and plugged again: a new connection, whose table has changed meanwhile.
  core_->DetachCommand();
  ASSERT_TRUE(emulator_.Unplug(Product::kMouse));
  // The edit lands between connections, so only a fresh read can see it.
  emulator_.EditMemory(Model::kMouse, [](emu::MemoryImage& m) { m.keyTable[kSpareSlot * 3 + 1] = 0x31; });
  AttachCable();
  log_->Mark();
  ASSERT_EQ(mouse_->WriteProfileKeys(0), kResultOk);
  // On the new connection the write adds a 0x07 read before 0x01, 0x09 and 0x02.
  EXPECT_EQ(log_->Commands("mouse"), (std::vector<int>{0x03, 0x07, 0x01, 0x09, 0x02}));
  // No logical key owns the spare slot, so its edited byte survives only because the write starts
  // from the table read just now.
  EXPECT_EQ(Memory().keyTable[kSpareSlot * 3 + 1], 0x31) << "the table written is the one read now";

  // A read that fails writes nothing.
  core_->DetachCommand();
  ASSERT_TRUE(emulator_.Unplug(Product::kMouse));
  AttachCable();
  // Frame 2 of the sequence is the 0x07 read.
  emulator_.InjectFault(Product::kMouse, {emu::FaultKind::kStatusFF, 2});
  log_->Mark();
  EXPECT_EQ(mouse_->WriteProfileKeys(0), kResultStatusFF);
  // The failed read ends the sequence before 0x01: nothing is written and no end frame follows.
  EXPECT_EQ(log_->Commands("mouse"), (std::vector<int>{0x03, 0x07}));
}

TEST_F(MouseOnEmulator, MacrosTheKeysUseAreUploadedOnceEach) {
  const std::vector<std::vector<Ev>> macros = {
      {{true, 10, 0x04, 300}, {false, 10, 0x04, 20}},
      {{true, 1, 0x01, 5}},
      {{true, 9, 0x02, 0}, {true, 10, 0x1D, 70}, {false, 10, 0x1D, 1}, {false, 9, 0x02, 0}},
  };
  WriteMacros(macros);
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  // The third field names a macro by list position: `third` names macro 2 and `first` names macro
  // 0.
  const KeyItem third{0, 0x70, 2, 1, 0};
  const KeyItem first{0, 0x71, 0, 3, 0};
  // Two keys name each macro, and key 9 has no slot on this mouse.
  mouse_->SetKeyList(KeysWith({{1, third}, {3, third}, {4, first}, {9, first}}));
  const UsedMacroList used = mouse_->CollectUsedMacros();
  // Each macro appears once; here macro 2, first named by key 1, comes before macro 0, first named
  // by key 4.
  EXPECT_EQ(used, (UsedMacroList{2, 0}));
  log_->Mark();
  // UploadMacros answers 0 on success rather than a kResult code.
  ASSERT_EQ(mouse_->UploadMacros(used), 0);
  EXPECT_EQ(log_->Commands("mouse"), (std::vector<int>{0x03, 0x01, 0x15, 0x02}));
  // The image holds the tables in the used list's order: 16 + 4 + (4 + 16) + (4 + 8) = 52 bytes.
  const std::vector<uint8_t> expected = ExpectedImage({macros[2], macros[0]});
  const emu::MemoryImage image = Memory();
  EXPECT_EQ(
      std::vector<uint8_t>(image.macro.begin(), image.macro.begin() + static_cast<long>(expected.size())),
      expected);

  // The key table carries the macros' numbers in the image.
  ASSERT_EQ(mouse_->WriteProfileKeys(0), kResultOk);
  const emu::MemoryImage keys = Memory();
  // A key's macro byte is the macro's position in the uploaded image, not its list number: macro 2
  // becomes 0 and macro 0 becomes 1.
  EXPECT_EQ(keys.keyTable[kEmulatedSlots[1] * 3 + 1], 0);
  EXPECT_EQ(keys.keyTable[kEmulatedSlots[3] * 3 + 1], 0);
  EXPECT_EQ(keys.keyTable[kEmulatedSlots[4] * 3 + 1], 1);

  // Nothing to upload: no traffic at all.
  log_->Mark();
  EXPECT_EQ(mouse_->UploadMacros({}), 0);
  EXPECT_TRUE(log_->Commands("mouse").empty());
}

TEST_F(MouseOnEmulator, MacrosThatDoNotFitAreNotWritten) {
  // 4096 bytes of macro memory: 16 + 6 + 4 e bytes for one macro.
  const Ev event{true, 10, 0x04, 1};
  // 22 bytes of header, offset and table header plus 4 × 1019 = 4076 event bytes, two over the
  // capacity.
  WriteMacros({std::vector<Ev>(1019, event)});  // 4098 bytes
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  log_->Mark();
  // 1 means the image does not fit; only the opening 0x03 goes out before that is found.
  EXPECT_EQ(mouse_->UploadMacros({0}), 1) << "one event too many";
  EXPECT_EQ(log_->Commands("mouse"), (std::vector<int>{0x03}));
  // 22 + 4 × 1018 = 4094 bytes, which fits.
  WriteMacros({std::vector<Ev>(1018, event)});  // 4094 bytes
  EXPECT_EQ(mouse_->UploadMacros({0}), 0);
  // Image bytes 2 and 3 hold the total length little-endian; << binds tighter than |, so this
  // reads 4094.
  EXPECT_EQ(Memory().macro[2] | Memory().macro[3] << 8, 4094);

  // A failure anywhere is a failure, not "nothing to do".
  emulator_.InjectFault(Product::kMouse, {emu::FaultKind::kStatusFF, 3});
  // -1 is the failure code, both for the failing frame here and for the missing channel after the
  // detach below.
  EXPECT_EQ(mouse_->UploadMacros({0}), -1);
  emulator_.ClearFaults(Product::kMouse);
  ASSERT_TRUE(emulator_.Unplug(Product::kMouse));
  core_->DetachCommand();
  EXPECT_EQ(mouse_->UploadMacros({0}), -1);
}

TEST_F(MouseOnEmulator, ShootingTablesGoOutWholeOrNotAtAll) {
  const std::vector<Ev> table0 = {{true, 1, 1, 40}, {false, 1, 1, 40}};
  const std::vector<Ev> table2 = {{true, 4, 3, 10}};
  WriteFile("ShootData_0.Shoot", EventsJson(table0));
  WriteFile("ShootData_2.Shoot", EventsJson(table2));
  // A file that is not JSON raises no error: its table goes out empty, like the absent
  // ShootData_1.
  WriteFile("ShootData_3.Shoot", "not json");
  AttachCable();
  log_->Mark();
  ASSERT_EQ(mouse_->UploadShootTables(), kResultOk);
  // Here four tables: 16 + 8 bytes of header and offsets, then 12, 4, 8 and 4, 52 bytes in all.
  const std::vector<uint8_t> expected = ExpectedImage({table0, {}, table2, {}});
  const emu::MemoryImage image = Memory();
  EXPECT_EQ(
      std::vector<uint8_t>(image.shoot.begin(), image.shoot.begin() + static_cast<long>(expected.size())),
      expected);
  // The shooting image travels in 0x17 frames, as the macro image did in 0x15 frames.
  EXPECT_EQ(log_->Commands("mouse"), (std::vector<int>{0x03, 0x01, 0x17, 0x02}));

  // The mouse reports no shooting capacity: an image of 8456 bytes is sent
  // (whatever a given mouse then answers), not refused by the program.
  WriteFile("ShootData_1.Shoot", EventsJson(std::vector<Ev>(2100, Ev{true, 1, 1, 1})));
  log_->Mark();
  // Only that the program did not refuse is checked; what the emulator then answers is left open.
  EXPECT_NE(mouse_->UploadShootTables(), kResultBadRequest);
  const std::vector<int> sent = log_->Commands("mouse");
  EXPECT_NE(std::find(sent.begin(), sent.end(), 0x17), sent.end()) << "the 8456-byte image went out";
  // Beyond what 16-bit lengths can describe (16 + 24 + 4 x 16402 > 65535):
  // refused before anything is sent.
  WriteFile("ShootData_1.Shoot", EventsJson(std::vector<Ev>(16400, Ev{true, 1, 1, 1})));
  log_->Mark();
  EXPECT_EQ(mouse_->UploadShootTables(), kResultBadRequest);
  EXPECT_TRUE(log_->Commands("mouse").empty());
}

TEST_F(MouseOnEmulator, ShootingTablesThroughTheReceiverUseWholeReports) {
  WriteFile("ShootData_0.Shoot", EventsJson(std::vector<Ev>(30, Ev{true, 1, 1, 40})));
  AttachReceiver();
  log_->Mark();
  ASSERT_EQ(mouse_->UploadShootTables(), kResultOk);
  // 16 + 24 + 120 bytes in reports of 56, not in the receiver's 24-byte chunks.
  std::vector<int> lengths;
  // Only 0x17 frames count; the link queries and other frames are left out.
  for (const LoggedFrame& f : log_->Frames("mouse-receiver"))
    if (f.command == 0x17) lengths.push_back(f.length);
  // 16 + 8 + (4 + 120) + 3 × 4 = 160 bytes go as 56 + 56 + 48.
  EXPECT_EQ(lengths, (std::vector<int>{56, 56, 48}));
  // Table 0 starts at offset 24, after the 16-byte header and four 2-byte offsets, so its count
  // byte is at 24.
  EXPECT_EQ(Memory().shoot[16 + 8], 30) << "table 0's event count";
}

TEST_F(MouseOnEmulator, OnboardStateComesBackIntoTheProfile) {
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  mouse_->LoadNameLists();
  // The edits change only the emulator's memory; the profile can learn them only through
  // ReadOnboardState.
  emulator_.EditMemory(Model::kMouse, [](emu::MemoryImage& m) {
    m.settings[0] = 1;
    m.settings[128 + 1] = 7;   // effect code 7
    m.settings[128 + 2] = 9;   // a brightness no level has
    m.settings[128 + 12] = 4;  // stage 4 active
  });
  log_->Mark();
  ASSERT_EQ(mouse_->ReadOnboardState(), kResultOk);
  std::vector<std::pair<int, int>> reads;
  for (const LoggedFrame& f : log_->Frames("mouse")) reads.push_back({f.offset, f.length});
  // One byte at offset 0, then 71 bytes from 128 as 56 + 15, so the state covers bytes 128 to 198.
  EXPECT_EQ(reads, (std::vector<std::pair<int, int>>{{0, 1}, {128, 56}, {184, 15}}));
  EXPECT_EQ(mouse_->ActiveOnboardProfile(), 1);
  EXPECT_EQ(mouse_->OnboardState()[0], 1);
  EXPECT_EQ(mouse_->OnboardState()[1], 7) << "code 7 is effect 7 in the factory code list";
  // The record holds level 4 though the device byte was 9.
  EXPECT_EQ(core_->GetLightRecord().brightness, 4);
  // Saved: the document has the active stage and the light.
  const Json::Value document = JsonFileStore().ReadJsonFile(folder_ / "profile_a.Json");
  const Json::Value& device = json::Element(json::Member(document, "Device"), 0);
  EXPECT_EQ(json::AsInt(json::Member(json::Member(device, "DPIStages"), "StageActive")), 4);
  EXPECT_EQ(json::AsInt(json::Member(json::Member(device, "LightInfo"), "SelectItem")), 7);
  EXPECT_EQ(json::AsInt(json::Member(json::Member(device, "LightInfo"), "Light")), 4);
}

TEST_F(MouseOnEmulator, PowerReportSaysHowTheMouseIsReached) {
  AttachReceiver();
  // Through the receiver byte 3 of the power report is 1; over the cable below it is 0.
  ASSERT_EQ(mouse_->PollPowerStatus(false), kResultOk);
  EXPECT_EQ(mouse_->Power()[3], 1);
  EXPECT_EQ(mouse_->Power()[4], Memory().block[4]);
  log_->Mark();
  // With true no frame is sent and the poll reports no reply.
  EXPECT_EQ(mouse_->PollPowerStatus(true), kResultNoReply);
  EXPECT_TRUE(log_->Commands("mouse-receiver").empty()) << "suspended: nothing is asked";
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  // Moves the command channel to the cable's collection with no detach first.
  ASSERT_TRUE(core_->SwitchCommand(PathOf(0x221C, "&col04#"), false));
  ASSERT_EQ(mouse_->PollPowerStatus(false), kResultOk);
  EXPECT_EQ(mouse_->Power()[3], 0);
}

TEST_F(MouseOnEmulator, MacroKeysOfMissingMacrosAreRepaired) {
  // Two macros exist, at positions 0 and 1.
  WriteMacros({{}, {}});
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  // Key 0 names macro 1, which exists; key 2 names macro 2, which does not.
  mouse_->SetKeyList(KeysWith({{0, {0, 0x70, 1, 0, 0}}, {2, {0, 0x70, 2, 0, 0}}}));
  // True because a key changed: key 2 returns to its default and key 0 is kept.
  EXPECT_TRUE(mouse_->RepairMacroKeys());
  EXPECT_EQ(mouse_->GetKeyList()[0].current, (KeyItem{0, 0x70, 1, 0, 0}));
  EXPECT_EQ(mouse_->GetKeyList()[2].current, MouseDefaultKeys()[2]);
  // A second pass finds nothing left to repair.
  EXPECT_FALSE(mouse_->RepairMacroKeys());
  ASSERT_TRUE(mouse_->SaveProfile());
  CMouseProfiledata reloaded;
  // A separate profile object reading the saved file shows the repair reached disk.
  reloaded.LoadProfile(folder_ / "profile_a.Json");
  EXPECT_EQ(reloaded.GetKeyList()[2].current, MouseDefaultKeys()[2]);
}

TEST_F(MouseOnEmulator, FactorySettingsBecomeTheProfilesAndAStageListStaysFiveLong) {
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  const std::vector<DpiStage> factory = mouse_->GetStageList();
  // Seven stages are offered; the list keeps five.
  std::vector<DpiStage> stages(7, DpiStage{1, 0, 90, 90, 1, 2, 3});
  mouse_->SetStageList(stages);
  EXPECT_EQ(mouse_->GetStageList().size(), 5u);
  ASSERT_TRUE(mouse_->SaveProfile());
  CMouseProfiledata saved;
  saved.LoadProfile(folder_ / "profile_a.Json");
  EXPECT_EQ(saved.GetDpiStages().size(), 5u) << "no sixth stage reaches the document";

  // The factory stages come back and are saved into the profile file, as `restored` shows.
  mouse_->LoadFactoryProfile();
  EXPECT_EQ(mouse_->GetStageList(), factory);
  CMouseProfiledata restored;
  restored.LoadProfile(folder_ / "profile_a.Json");
  EXPECT_EQ(restored.GetDpiStages(), factory) << "the factory values are the profile's now";
  ASSERT_EQ(mouse_->WriteSettings(0, 0, 1, 800, 600), kResultOk);
  // Stage 0's X is at byte 14 + 2 of the settings record.
  EXPECT_EQ(Memory().settings[14 + 2], factory[0].dpiX);
}

// Codes from a listener thread, collected for the test thread.
class CodeInbox {
 public:
  // Runs on a listener thread; the lock makes the append and the wake-up one step for Take.
  void Put(uint16_t code, bool cable) {
    std::lock_guard<std::mutex> hold(lock_);
    codes_.push_back({code, cable});
    ready_.notify_all();
  }
  // Waits up to 30 s; the predicate guards against spurious wake-ups, and nullopt means nothing
  // came in time.
  std::optional<std::pair<uint16_t, bool>> Take() {
    std::unique_lock<std::mutex> hold(lock_);
    if (!ready_.wait_for(hold, std::chrono::seconds(30), [&] { return !codes_.empty(); }))
      return std::nullopt;
    auto first = codes_.front();
    // Codes come out in the order they arrived.
    codes_.erase(codes_.begin());
    return first;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::vector<std::pair<uint16_t, bool>> codes_;
};

TEST_F(MouseOnEmulator, ListenersHearTheMouseAndStopPromptly) {
  AttachCable();
  ASSERT_EQ(mouse_->ReadDevice(), kResultOk);
  mouse_->ReloadProfile();
  // Both listeners' callbacks hold a reference to inbox; both are stopped further down while it
  // still exists.
  CodeInbox inbox;
  ASSERT_TRUE(mouse_->AttachCompanion(PathOf(0x221C, "&col03#"), false,
                                      [&](uint16_t code, bool cable) { inbox.Put(code, cable); }));
  EXPECT_TRUE(mouse_->IsListening(false));
  // A report sent before the emulator accepts a connection never reaches it:
  // wait for both of the mouse's connections (command and companion).
  ASSERT_TRUE(AcceptedConnections(Product::kMouse, 2));
  // The switch to stage 3 arrives as code 0x1130, flagged as from the cable.
  ASSERT_TRUE(emulator_.SwitchMouseStage(3));
  auto got = inbox.Take();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::pair<uint16_t, bool>{0x1130, true}));
  // Applying the code records stage 3 in the on-board state and as the active stage.
  const CompanionCode what = mouse_->ApplyCompanionCode(got->first, got->second);
  EXPECT_EQ(what.kind, CompanionKind::kStageSwitched);
  EXPECT_EQ(mouse_->OnboardState()[12], 3);
  EXPECT_EQ(mouse_->GetActiveStage(), 3) << "the next settings write keeps the mouse's choice";

  // The receiver's companion beside the cable's: both listen, each on its own collection.
  ASSERT_TRUE(emulator_.Plug(Product::kMouseReceiver));
  ASSERT_TRUE(mouse_->AttachCompanion(PathOf(0x221D, "&col03#"), true,
                                      [&](uint16_t code, bool cable) { inbox.Put(code, cable); }));
  ASSERT_TRUE(AcceptedConnections(Product::kMouseReceiver, 1));
  // From the receiver's listener the code arrives flagged false.
  ASSERT_TRUE(emulator_.Notify(Product::kMouseReceiver, 0x0401));
  got = inbox.Take();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::pair<uint16_t, bool>{0x0401, false}));
  // The cable's companion goes away: only its listener stops.
  ASSERT_TRUE(emulator_.Unplug(Product::kMouse));
  // Detaching the cable's companion leaves the receiver's listener running.
  mouse_->DetachCompanion(false);
  EXPECT_FALSE(mouse_->IsListening(false));
  EXPECT_TRUE(mouse_->IsListening(true));
  // StopListeners returns true here and also closes the receiver's companion.
  EXPECT_TRUE(mouse_->StopListeners());
  EXPECT_FALSE(mouse_->IsListening(true));
  EXPECT_FALSE(core_->Companion().receiver.IsOpen());

  // Switches heard while the command channel is down change nothing.
  core_->DetachCommand();
  // With the command channel detached, the switch code is ignored and the stored stage stays 3.
  EXPECT_EQ(mouse_->ApplyCompanionCode(0x1121, true).kind, CompanionKind::kIgnored);
  EXPECT_EQ(mouse_->OnboardState()[12], 3);
}

TEST_F(MouseOnEmulator, AButtonPressLightsTheReactivePreview) {
  AttachCable();
  mouse_->ReloadProfile();
  MousePreview& preview = mouse_->Preview();  // its thread not running: frames on demand
  LightRecord light = core_->GetLightRecord();
  // Mode 1 is not the reactive effect, so a press must leave every LED unreactive.
  light.mode = 1;
  light.brightness = 4;
  light.multicolour = 1;
  core_->SetLightRecord(light);
  // The press is still reported as a button press; only the preview does not react.
  EXPECT_EQ(mouse_->ApplyCompanionCode(0x0403, true).kind, CompanionKind::kButtonPressed);
  preview.RenderFrame();
  for (int i = 0; i < mouse::kLedCount; ++i)
    EXPECT_EQ(preview.StateOf(i).reactive, 0) << "only the reactive effect reacts, LED " << i;

  light.mode = MouseCore::kReactiveEffect;
  core_->SetLightRecord(light);
  mouse_->ApplyCompanionCode(0x0403, true);
  preview.RenderFrame();
  for (int i = 0; i < mouse::kLedCount; ++i) {
    const MousePreview::LedState led = preview.StateOf(i);
    EXPECT_EQ(led.reactive, 1) << "LED " << i;
    // One rendered frame after the press, intensity has reached 15.
    EXPECT_EQ(led.intensity, 15) << "LED " << i << " rises by 15 a frame";
    EXPECT_LT(led.hue, 192) << "LED " << i;
    // The hue indexes kColourWheel, and the LED is packed at 255 * 15 / 256, which integer
    // division makes 14.
    const lighting::Rgb c = lighting::kColourWheel[led.hue];
    EXPECT_EQ(core_->GetLedValue(i), lighting::PackLed(c.r, c.g, c.b, 255 * 15 / 256)) << "LED " << i;
  }
}

TEST_F(MouseOnEmulator, ACustomEffectPreviewsTheStepsItsLightConfigurationNames) {
  // The mouse's row of the light configuration: a custom effect is found at
  // the record's mode, so effect 10 is entry 10.
  std::string row;
  // Ten placeholder entries take positions 0 to 9, so "mine" is entry 10, the profile's
  // SelectItem.
  for (int i = 0; i < 10; ++i) row += "{\"LightName\": \"-\", \"Guid\": \"\"},";
  WriteFile("pelin_light.config",
            "{\"LightInfo\": [[" + row + "{\"LightName\": \"mine\", \"Guid\": \"c0ffee\"}]]}");
  WriteFile("c0ffee.light", R"({"LEDEffectList": [
      {"LEDREGMode": 1, "LEDBrightness": 4, "LEDSpeed": 0, "LEDDirection": 0, "LEDMultiColor": 0,
       "red": 250, "green": 20, "blue": 0, "Time": 100, "Cyle": 0},
      {"LEDREGMode": 1, "LEDBrightness": 0, "LEDSpeed": 0, "LEDDirection": 0, "LEDMultiColor": 0,
       "red": 0, "green": 0, "blue": 240, "Time": 100, "Cyle": 0}]})");
  // LED 2 of the light list is static (1, 2, 3) at level 2, intensity 135.
  WriteFile("profile_a.Json", R"({"Device": [{"LightInfo": {"SelectItem": 10, "Light": 4, "Speed": 2},
      "LightList": [null, null, {"LEDREGMode": 1, "LEDBrightness": 2, "LEDSpeed": 0, "LEDDirection": 0,
       "LEDMultiColor": 0, "red": 1, "green": 2, "blue": 3}]}]})");
  const uint32_t listed = lighting::PackLed(1, 2, 3, 135);

  mouse_->ReloadProfile();
  // The load draws the light list into the LED values itself, with no preview pass.
  EXPECT_EQ(core_->GetLedValue(2), listed);
  // LED 0 has a null list entry, so the load leaves it 0.
  EXPECT_EQ(core_->GetLedValue(0), 0u);
  const std::vector<LightEffectStep>& steps = mouse_->EffectSteps();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].red, 250);
  EXPECT_EQ(steps[1].blue, 240);
  EXPECT_EQ(steps[1].time, 100);

  // The preview plays the first step (static colour at level 4) under the list.
  MousePreview& preview = mouse_->Preview();  // its thread not running: frames on demand
  // Every LED but 2 shows step 0's colour at full 255; LED 2 keeps its list colour.
  preview.RenderFrame();
  for (int i = 0; i < mouse::kLedCount; ++i)
    EXPECT_EQ(core_->GetLedValue(i), i == 2 ? listed : lighting::PackLed(250, 20, 0, 255)) << "LED " << i;

  // The way the lighting handlers change the effect: the record, then the
  // light state again. Effect 11 has no entry: no steps, every LED off.
  LightRecord light = core_->GetLightRecord();
  // The config row ends at entry 10, so effect 11 finds no entry.
  light.mode = 11;
  mouse_->SetLightRecord(light);
  // The steps are looked up again only by LoadLightState, called after the record changes.
  mouse_->LoadLightState();
  EXPECT_TRUE(mouse_->EffectSteps().empty());
  preview.RenderFrame();
  for (int i = 0; i < mouse::kLedCount; ++i)
    EXPECT_EQ(core_->GetLedValue(i), i == 2 ? listed : 0u) << "effect 11, LED " << i;
}

}  // namespace
}  // namespace korvath
