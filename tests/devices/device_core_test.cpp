// The window-free part of a device object: function-mode pages, the light
// record's slot, counts, catalogue configuration, folders and what
// PushLedFrame does without a link, and how the UI learns of LED changes.
#include "devices/device_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/scratch.h"

namespace korvath {
namespace {

TEST(FunctionMode, PagesPerModeAndKind) {
  struct Case {
    int mode;
    uint32_t kind;
    FunctionModePages pages;
  };
  const Case cases[] = {
      {1, kKindMouse, {0, 0}},       {2, kKindMouse, {0, 1}},        {6, kKindKeyboard, {0, 1}},
      {3, kKindMouse, {1, -1}},      {8, kKindHeadset, {1, -1}},     {4, kKindKeyboard, {3, -1}},
      {4, kKindMouse, {3, -1}},      {4, kKindMousePad, {0, 2}},     {4, kKindMouseReceiver, {0, 2}},
      {7, kKindMouse, {0, 2}},       {5, kKindMouse, {2, -1}},       {0, kKindMouse, {0, 0}},
      {-3, kKindMouse, {0, 0}},      {99, kKindKeyboard, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PagesForFunctionMode(c.mode, c.kind), c.pages) << "mode " << c.mode << " kind " << c.kind;
}

TEST(DeviceCore, LightParamsAreTheRecordSlotLowByteFirst) {
  DeviceCore core;
  EXPECT_EQ(core.GetLightRecord(), LightRecord{});
  // mode 3, brightness 4, speed 2, direction 1 | multicolour 1, red 0x10, green 0x20, blue 0x30 | ...
  core.SetLightParams(0x01020403, 0x30201001, 0x0C0B0A09, 0xFFFF0E0D);
  const LightRecord r = core.GetLightRecord();
  EXPECT_EQ(r.mode, 3);
  EXPECT_EQ(r.brightness, 4);
  EXPECT_EQ(r.speed, 2);
  EXPECT_EQ(r.direction, 1);
  EXPECT_EQ(r.multicolour, 1);
  EXPECT_EQ(r.red, 0x10);
  EXPECT_EQ(r.green, 0x20);
  EXPECT_EQ(r.blue, 0x30);
  EXPECT_EQ(r.valid, 0x0B);
  EXPECT_EQ(r.zzccMode, 0x0C);
  EXPECT_EQ(r.customGroup, 0x0D);
  EXPECT_EQ(r.oldMode, 0x0E);
  // The whole slot reads back, the two spare bytes included.
  EXPECT_EQ(core.GetLightParams(), (std::array<uint32_t, 4>{0x01020403, 0x30201001, 0x0C0B0A09, 0xFFFF0E0D}));

  core.SetLightColour(1, 2, 3);
  EXPECT_EQ(core.GetLightParams()[1], 0x03020101u);
  EXPECT_EQ(core.GetLightRecord().mode, 3);

  // The frames follow the record: static green at brightness level 4 (255).
  core.SetLedCount(2);
  core.SetLightParams(0x00000402, 0x00FF0000, 0, 0);
  core.FrameStatic();
  EXPECT_EQ(core.GetLedValue(1), lighting::PackLed(0, 255, 0, 255));
  // Level 0 is dim, not dark; a level index from a file beyond 4 counts as 4.
  core.SetLightParams(0x00000002, 0x00FF0000, 0, 0);
  core.FrameStatic();
  EXPECT_EQ(lighting::LedAlpha(core.GetLedValue(1)), 30);
  core.SetLightParams(0x0000C802, 0x00FF0000, 0, 0);
  core.FrameStatic();
  EXPECT_EQ(lighting::LedAlpha(core.GetLedValue(1)), 255);
  core.FrameOff();
  EXPECT_EQ(core.GetLedValue(1), 0u);
}

TEST(DeviceCore, ConstructionValuesCountsAndCatalogueRows) {
  DeviceCore core;
  EXPECT_FALSE(core.Channel().IsConnected());
  EXPECT_EQ(core.Channel().chunkSize.load(), kReceiverChunk);
  EXPECT_EQ(core.GetFunctionMode(), 1);
  EXPECT_EQ(core.GetPcLighting(), 1);
  EXPECT_EQ(core.GetWindowActive(), 1);
  EXPECT_EQ(core.GetDeviceTypeIndex(), -1);
  EXPECT_EQ(core.GetLinkValue(), -1);
  EXPECT_EQ(core.GetPanelKind(), 0);
  EXPECT_EQ(core.GetLedCount(), 0);

  ASSERT_TRUE(core.ConfigureFromRow(kMouseRow));
  EXPECT_EQ(core.GetDeviceTypeIndex(), 0);
  EXPECT_EQ(core.GetKeyCount(), 11);
  EXPECT_EQ(core.GetLedCount(), 15);
  EXPECT_TRUE(core.GetShowsPower());
  EXPECT_EQ(core.GetTypeName(), "mouse");
  EXPECT_EQ(core.GetPanelKind(), 1);
  EXPECT_EQ(core.GetDeviceLayoutPath(), "XML\\DeviceXml\\mousedevice.xml");
  EXPECT_EQ(core.GetLightConfigName(), "pelin_light");
  EXPECT_FALSE(core.ConfigureFromRow(4));
  EXPECT_FALSE(core.ConfigureFromRow(-1));
  EXPECT_EQ(core.GetTypeName(), "mouse");

  // Setting the LED count clears every value and light-list entry.
  core.SetLedValue(3, 0xFFFFFFFF);
  LightRecord lit;
  lit.mode = 5;
  core.SetLightList(std::vector<LightRecord>(15, lit));
  core.SetLedCount(16);
  EXPECT_EQ(core.GetLedValue(3), 0u);
  EXPECT_EQ(core.GetLightList(), std::vector<LightRecord>(16));
  // Out-of-range indices are ignored and read as 0.
  core.SetLedValue(16, 0xFFFFFFFF);
  core.SetLedValue(-1, 0xFFFFFFFF);
  EXPECT_EQ(core.GetLedValue(16), 0u);
  EXPECT_EQ(core.GetLedValue(-1), 0u);
}

TEST(DeviceCore, PushLedFrameShowsOnlyWhilePcLightingAndSendsNothingUnlinked) {
  DeviceCore core;
  core.SetLedCount(3);
  core.SetLedValue(1, lighting::PackLed(10, 20, 30, 40));
  std::vector<std::pair<int, uint32_t>> shown;
  auto show = [&](int i, uint32_t v) { shown.emplace_back(i, v); };

  EXPECT_EQ(core.PushLedFrame(show), 0u);  // not connected: nothing to stream
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], std::make_pair(1, lighting::PackLed(10, 20, 30, 40)));
  EXPECT_FALSE(core.Sender().IsRunning());
  EXPECT_EQ(core.Sender().GetStats().submitted, 0u);

  shown.clear();
  EXPECT_EQ(core.SetPcLighting(0), kResultOk);
  EXPECT_EQ(core.PushLedFrame(show), 0u);
  EXPECT_TRUE(shown.empty());
}

// The UI learns of LED changes from the observer, called on the writing
// thread: once per change until the UI takes it, never for a write that
// changes nothing, so a static picture costs the UI thread nothing.
TEST(DeviceCore, LedObserverIsToldOnceUntilTheChangeIsTaken) {
  DeviceCore core;
  core.SetLedCount(4);
  std::atomic<int> told{0};
  core.SetLedObserver([&] { ++told; });
  EXPECT_TRUE(core.TakeLedChange()) << "setting the LED count cleared every value";
  EXPECT_FALSE(core.TakeLedChange());

  std::thread writer([&] {
    for (uint8_t v = 1; v <= 50; ++v)
      for (int i = 0; i < 4; ++i) core.SetLedValue(i, lighting::PackLed(v, 0, 0, 255));
  });
  writer.join();
  EXPECT_EQ(told.load(), 1) << "200 changes, not taken: told once";
  EXPECT_TRUE(core.TakeLedChange());
  EXPECT_FALSE(core.TakeLedChange());

  core.SetLedValue(2, core.GetLedValue(2));  // the same value: no change
  EXPECT_EQ(told.load(), 1);
  EXPECT_FALSE(core.TakeLedChange());
  core.SetLedValue(2, lighting::PackLed(0, 9, 0, 255));
  EXPECT_EQ(told.load(), 2);

  // Handing the lighting back tells the observer (the picture shows ours again).
  EXPECT_TRUE(core.TakeLedChange());
  EXPECT_EQ(core.SetPcLighting(0), kResultOk);
  EXPECT_EQ(told.load(), 2);
  EXPECT_EQ(core.SetPcLighting(1), kResultOk);
  EXPECT_EQ(told.load(), 3);
  core.SetLedObserver(nullptr);
}

TEST(DeviceCore, ShowLedValuesOnlyWhilePcLighting) {
  DeviceCore core;
  core.SetLedCount(3);
  core.SetLedValue(2, lighting::PackLed(1, 2, 3, 4));
  std::vector<std::pair<int, uint32_t>> shown;
  auto show = [&](int i, uint32_t v) { shown.emplace_back(i, v); };
  core.ShowLedValues(show);
  EXPECT_EQ(shown,
            (std::vector<std::pair<int, uint32_t>>{{0, 0u}, {1, 0u}, {2, lighting::PackLed(1, 2, 3, 4)}}));
  shown.clear();
  EXPECT_EQ(core.SetPcLighting(0), kResultOk);
  core.ShowLedValues(show);
  EXPECT_TRUE(shown.empty());
}

TEST(DeviceCore, UserFolderIsCreatedBothLevels) {
  test::ScratchDir scratch;
  test::ScopedEnv data("XDG_DATA_HOME", (scratch.path() / "data").string());
  DeviceCore core;
  EXPECT_TRUE(core.UserFolder().empty());  // no type name yet
  core.SetTypeName("MousePad");
  const auto folder = core.UserFolder();
  EXPECT_EQ(folder, scratch.path() / "data" / "Tarnwell Korvath Q7" / "MousePad");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(core.DefaultProfilePath().filename(), "MousePad.Json");
  core.SetTypeName("../escape");
  EXPECT_TRUE(core.UserFolder().empty());
}

TEST(DeviceCore, StreamHooksBelongToTheirOwner) {
  DeviceCore core;
  core.SetLedCount(4);
  core.SetLedValue(1, lighting::PackLed(200, 100, 50, 128));
  uint8_t frame[LedFrameSender::kMaxFrameBytes] = {};
  // Without hooks: LED i at 3i, colour x alpha >> 8, every LED; the gate is open.
  ASSERT_EQ(core.PackStreamFrame(frame), 12u);
  EXPECT_EQ((std::vector<uint8_t>(frame + 3, frame + 6)), (std::vector<uint8_t>{100, 50, 25}));
  EXPECT_TRUE(core.StreamGateOpen());

  int first = 0, second = 0;
  auto packer = [](uint8_t mark) {
    return [mark](uint8_t* out) {
      out[0] = mark;
      return size_t{1};
    };
  };
  core.SetStreamHooks(&first, packer(0xA1), [] { return false; });
  ASSERT_EQ(core.PackStreamFrame(frame), 1u);
  EXPECT_EQ(frame[0], 0xA1);
  EXPECT_FALSE(core.StreamGateOpen());
  // A second owner takes over; the first one going away leaves it alone.
  core.SetStreamHooks(&second, packer(0xB2), [] { return true; });
  core.ClearStreamHooks(&first);
  ASSERT_EQ(core.PackStreamFrame(frame), 1u);
  EXPECT_EQ(frame[0], 0xB2) << "cleared by an owner it no longer had";
  core.ClearStreamHooks(&second);
  EXPECT_EQ(core.PackStreamFrame(frame), 12u);
  EXPECT_TRUE(core.StreamGateOpen());
}

}  // namespace
}  // namespace korvath
