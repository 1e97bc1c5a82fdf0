// The headset's LED frames against the emulated headset: they leave on the
// device's frame sender as twelve output reports that the emulator checks
// for their layout, byte-exact for one frame; a frame identical to the last
// one sent is skipped (shown by a later, known frame arriving as the next
// twelve reports, not by waiting).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "devices/accessory/headset_leds.h"
#include "devices/device_core.h"
#include "emulator/emulator.h"
#include "support/collection_path.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;
using lighting::PackLed;
using Plane = std::array<uint8_t, 7>;

class HeadsetFrames : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator_.Start()) << emulator_.Error();
    DeviceCoreOptions options;
    options.roots = {emulator_.SysfsRoot().string(), emulator_.DevRoot().string()};
    options.timeouts = {10000, 10000, 0};
    options.sender.keepAlive = std::chrono::milliseconds(0);  // only frames that changed
    core_ = std::make_unique<DeviceCore>(options);
    ASSERT_TRUE(core_->ConfigureFromRow(kHeadsetRow));
    ASSERT_EQ(core_->GetLedCount(), 13);
    headset::InstallLedStream(*core_, this);
    ASSERT_TRUE(emulator_.Plug(Product::kHeadset));
    const std::string path =
        test::CollectionPath({emulator_.SysfsRoot().string(), emulator_.DevRoot().string()}, 0x1630, "mi_03");
    ASSERT_TRUE(core_->AttachCommand(path, false, false));
    ASSERT_TRUE(core_->StartLighting());
    // The sender's first frame (the dark one it starts with) is the baseline.
    ASSERT_TRUE(Fence());
    base_ = Reports();
  }
  // The sender has nothing left to send, and the headset has taken all it
  // sent: a command's reply comes after the reports before it on the link.
  bool Fence() {
    if (!core_->Sender().WaitIdle(std::chrono::seconds(20))) return false;
    std::array<uint8_t, 34> info{};
    return core_->Channel().ReadDeviceInfo(info.data()) == kResultOk;
  }
  int Reports() { return emulator_.Memory(Model::kHeadset).ledReports; }
  void TearDown() override {
    if (core_) headset::RemoveLedStream(*core_, this);
    core_.reset();
    emulator_.Stop();
  }
  // Waits (bounded) until the emulator has stored `count` LED reports past the baseline.
  bool ReportsReach(int count) {
    for (int waited = 0; waited < 20000; waited += 2) {
      if (Reports() - base_ >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  Plane PlaneOf(int zone, int plane) { return emulator_.Memory(Model::kHeadset).headsetLeds[zone][plane]; }

  emu::Emulator emulator_;
  std::unique_ptr<DeviceCore> core_;
  int base_ = 0;
};

TEST_F(HeadsetFrames, OneFrameArrivesByteExactOnBothZones) {
  std::array<uint32_t, 13> leds{};
  leds[0] = PackLed(255, 0, 0, 255);    // full red: sent as 247
  leds[5] = PackLed(40, 80, 160, 128);  // half: 20, 40, 80
  leds[8] = PackLed(0, 255, 0, 255);    // full green: 247
  leds[12] = PackLed(0, 0, 255, 255);   // full blue: 247
  core_->Engine().SetLedValues(leds.data(), 13);
  ASSERT_TRUE(ReportsReach(12));
  // Planes: 0 red 0-6, 1 green 0-6, 2 blue 0-6, 3 red 7-12, 4 green 7-12, 5 blue 7-12.
  const std::array<Plane, 6> expected = {{
      {247, 0, 0, 0, 0, 20, 0},
      {0, 0, 0, 0, 0, 40, 0},
      {0, 0, 0, 0, 0, 80, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 247, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 247, 0},
  }};
  for (int zone = 0; zone < 2; ++zone)
    for (int plane = 0; plane < 6; ++plane)
      EXPECT_EQ(PlaneOf(zone, plane), expected[static_cast<size_t>(plane)])
          << "zone " << zone << " plane " << plane;
  ASSERT_TRUE(Fence());
  EXPECT_EQ(Reports() - base_, 12);
  EXPECT_TRUE(emulator_.Violations().empty());
}

TEST_F(HeadsetFrames, IdenticalFrameIsSkipped) {
  core_->SetLedValue(3, PackLed(0, 0, 200, 255));
  ASSERT_TRUE(ReportsReach(12));
  // The same frame handed over again, then a known different one.
  EXPECT_GT(core_->PushLedFrame(), 0u);
  ASSERT_TRUE(core_->Sender().WaitIdle(std::chrono::seconds(20)));
  core_->SetLedValue(3, PackLed(0, 200, 0, 255));
  ASSERT_TRUE(ReportsReach(24));
  ASSERT_TRUE(Fence());
  EXPECT_EQ(Reports() - base_, 24) << "the identical frame sent no report";
  EXPECT_EQ(PlaneOf(0, 1)[3], 199) << "the later frame is what the headset shows";
  EXPECT_EQ(PlaneOf(1, 2)[3], 0);
  EXPECT_GE(core_->Sender().GetStats().skipped, 1u);
  EXPECT_TRUE(emulator_.Violations().empty());
}

TEST_F(HeadsetFrames, NothingGoesOutWhileAnotherProgramHasTheLighting) {
  core_->SetPcLighting(0);
  core_->SetLedValue(1, PackLed(255, 255, 255, 255));
  EXPECT_EQ(core_->PushLedFrame(), 0u);
  ASSERT_TRUE(core_->Sender().WaitIdle(std::chrono::seconds(20)));
  // The fence: lighting handed back sends the current frame, and only it.
  core_->SetPcLighting(1);
  ASSERT_TRUE(ReportsReach(12));
  ASSERT_TRUE(Fence());
  EXPECT_EQ(Reports() - base_, 12);
  EXPECT_EQ(PlaneOf(1, 0)[1], 247);
}

}  // namespace
}  // namespace korvath
