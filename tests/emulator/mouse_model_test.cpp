// The emulator's mouse model: its firmware layout and what the mouse does on
// its own (buttons that switch profile and DPI stage, a settings change, a
// button press), as a client of its node sees them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <set>

#include "emulator/emulator.h"
#include "emulator/prompt.h"
#include "node_listener.h"

namespace korvath::emu {
namespace {

using Listener = test::NodeListener;

class MouseModel : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(emu_.Start()) << emu_.Error(); }
  // Connects to a product's node and waits until the emulator has taken the connection.
  std::unique_ptr<Listener> Listen(Product product) {
    auto listener = std::make_unique<Listener>(Node(product));
    for (int i = 0; i < 500 && emu_.Stats(product).connections == 0; ++i) usleep(2000);
    EXPECT_GT(emu_.Stats(product).connections, 0);
    return listener;
  }
  std::filesystem::path Node(Product product) {
    auto name = emu_.NodeName(product, CommandInterface(product));
    return name ? emu_.DevRoot() / *name : std::filesystem::path();
  }
  Emulator emu_;
};

TEST(MouseModelImage, LayoutExercisesTheProgramsTranslations) {
  const MemoryImage m = FactoryImage(Model::kMouse);
  // The split-scale sensor and its DPI numbers.
  EXPECT_EQ(m.info[9] | m.info[10] << 8, 0x3325);
  EXPECT_EQ(m.info[11], 100);
  EXPECT_EQ(m.info[12] | m.info[13] << 8, 148);
  EXPECT_EQ(m.info[14] | m.info[15] << 8, 200);
  // Macro memory of the advertised size.
  EXPECT_EQ(m.macro.size(), m.info[6] * 128u);
  EXPECT_EQ(m.shoot.size(), kMouseShootMemory);

  // Key slots: the left button is not in slot 0, one code is no logical
  // key's, and the key of factory code 16 90 01 is missing.
  const int slots = m.info[5];
  std::set<std::array<uint8_t, 3>> codes;
  for (int s = 0; s < slots; ++s)
    codes.insert({m.keyTable[s * 3], m.keyTable[s * 3 + 1], m.keyTable[s * 3 + 2]});
  EXPECT_EQ(codes.size(), static_cast<size_t>(slots)) << "every slot has its own code";
  EXPECT_NE((std::array<uint8_t, 3>{m.keyTable[0], m.keyTable[1], m.keyTable[2]}),
            (std::array<uint8_t, 3>{0x10, 0x01, 0x00}));
  EXPECT_TRUE(codes.count({0x10, 0x01, 0x00}));
  EXPECT_FALSE(codes.count({0x16, 0x90, 0x01}));
  EXPECT_TRUE(codes.count({0xA0, 0x30, 0x00}));

  // One settings record per on-board profile, each with five enabled stages.
  EXPECT_EQ(m.settings[0], 0) << "profile 0 is active";
  for (int p = 0; p < kMouseOnboardProfiles; ++p) {
    const uint8_t* r = &m.settings[p * kMouseProfileStride];
    EXPECT_LE(r[11], 4) << "report-rate code of profile " << p;
    EXPECT_LT(r[12], 5) << "active stage of profile " << p;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r[14 + 9 * i], 1) << "stage " << i << " of profile " << p;
    EXPECT_EQ(r[59], 1);
  }
  EXPECT_NE(m.settings[1], m.settings[kMouseProfileStride + 1]) << "profiles differ";
  EXPECT_GT(m.block[4], 0) << "battery level";
}

TEST_F(MouseModel, OwnButtonsChangeMemoryAndNotify) {
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  auto listener = Listen(Product::kMouse);
  Listener& cable = *listener;
  ASSERT_TRUE(cable.connected());

  ASSERT_TRUE(emu_.SwitchMouseProfile(2));
  EXPECT_EQ(cable.NextCode(), 0x1002);
  EXPECT_EQ(emu_.Memory(Model::kMouse).settings[0], 2);

  ASSERT_TRUE(emu_.SwitchMouseStage(3));
  EXPECT_EQ(cable.NextCode(), 0x1132) << "stage in the high nibble, profile in the low one";
  EXPECT_EQ(emu_.Memory(Model::kMouse).settings[2 * kMouseProfileStride + 12], 3);
  EXPECT_NE(emu_.Memory(Model::kMouse).settings[12], 3) << "only the active profile's record changes";

  ASSERT_TRUE(emu_.PressMouseButton());
  EXPECT_EQ(cable.NextCode(), 0x0403);
  ASSERT_TRUE(emu_.ReportMouseSettingsChanged());
  EXPECT_EQ(cable.NextCode(), 0x0401);

  // Out of range: refused, nothing changes or is sent.
  EXPECT_FALSE(emu_.SwitchMouseProfile(4));
  EXPECT_FALSE(emu_.SwitchMouseStage(5));
  EXPECT_FALSE(emu_.SwitchMouseStage(-1));
  EXPECT_FALSE(cable.NextCode(100).has_value());
  EXPECT_EQ(emu_.Memory(Model::kMouse).settings[0], 2);
}

TEST_F(MouseModel, ThroughTheReceiverOnlyWhileLinked) {
  EXPECT_FALSE(emu_.PressMouseButton()) << "nothing plugged";
  ASSERT_TRUE(emu_.Plug(Product::kMouseReceiver));
  auto listener = Listen(Product::kMouseReceiver);
  Listener& receiver = *listener;
  ASSERT_TRUE(receiver.connected());
  ASSERT_TRUE(emu_.SwitchMouseStage(1));
  EXPECT_EQ(receiver.NextCode(), 0x1110);

  ASSERT_TRUE(emu_.SetLinked(Product::kMouseReceiver, false));
  EXPECT_FALSE(emu_.SwitchMouseStage(2)) << "a mouse out of reach is not heard";
  EXPECT_FALSE(receiver.NextCode(100).has_value());
  EXPECT_EQ(emu_.Memory(Model::kMouse).settings[12], 1);
}

TEST_F(MouseModel, PromptDrivesTheMouse) {
  ASSERT_TRUE(emu_.Plug(Product::kMouse));
  auto listener = Listen(Product::kMouse);
  Listener& cable = *listener;
  struct Case {
    const char* line;
    bool ok;
    std::optional<uint16_t> code;
  } cases[] = {
      {"press", true, 0x0403},
      {"changed", true, 0x0401},
      {"profile 1", true, 0x1001},
      {"stage 4", true, 0x1141},
      {"stage 7", false, std::nullopt},
      {"profile", false, std::nullopt},
      {"press 0 1", false, std::nullopt},
      {"stage 2 3", false, std::nullopt},
  };
  for (const Case& c : cases) {
    PromptResult result = ExecuteCommand(emu_, c.line);
    EXPECT_EQ(result.ok, c.ok) << c.line << ": " << result.reply;
    EXPECT_EQ(cable.NextCode(c.code ? 5000 : 100), c.code) << c.line;
  }
}

}  // namespace
}  // namespace korvath::emu
