// The keyboard's own keys in the emulator (on-board profile, effect, settings
// changed): what they change in the keyboard's memory, which companion code
// goes out on which product, what the log records, and the prompt commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "emulator/emulator.h"
#include "emulator/prompt.h"
#include "node_listener.h"
#include "support/scratch.h"

namespace korvath::emu {
namespace {

using Listener = test::NodeListener;

// Settings memory offsets of the layout, written out: record p at p x 25,
// the effect code in byte 1 of a record, the active profile in byte 0.
constexpr size_t kActiveProfileAt = 0;
// Drives the emulated keyboard's profile, effect and settings-changed keys, both directly and
// through the prompt. Each press is checked three ways: the settings bytes it rewrites, the
// companion code a NodeListener hears on the cable or receiver node, and the event lines in the
// log. EffectAt turns a profile into the offset of its effect byte, so EffectAt(2) = 2 x 25 + 1 =
// 51 and EffectAt(3) = 76. An effect key writes into the record of whichever profile is active, so
// the case tables switch profile before each effect, and their order matters. A refused press is
// shown to be silent by a fence code sent right after it, which must be the next code heard.
constexpr size_t EffectAt(int profile) {
  return static_cast<size_t>(profile) * 25 + 1;
}

class KeyboardButtons : public testing::Test {
 protected:
  // The log goes into the scratch directory so the log test can read it back. A failed Start ends
  // the test here, before any case runs.
  void SetUp() override {
    Options options;
    options.logFile = scratch_.path() / "emu.log";
    ASSERT_TRUE(emu_.Start(options)) << emu_.Error();
  }
  // Connects to a product's command interface and waits until the emulator
  // has taken the connection.
  std::unique_ptr<Listener> Listen(Product product) {
    // The count taken before connecting is the baseline, so a connection already open on the same
    // product cannot end the wait early. The loop polls every 2 ms for at most 20 s.
    const int before = emu_.Stats(product).connections;
    auto name = emu_.NodeName(product, CommandInterface(product));
    // These are EXPECTs rather than ASSERTs because gtest's ASSERT needs a void function. A
    // missing name gives an empty path, so the connect fails and connected() reports it.
    EXPECT_TRUE(name.has_value());
    auto listener = std::make_unique<Listener>(name ? emu_.DevRoot() / *name : std::filesystem::path());
    EXPECT_TRUE(listener->connected());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (emu_.Stats(product).connections == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(emu_.Stats(product).connections, before);
    return listener;
  }
  // The vector is returned by value, so each call is a snapshot that a later press does not alter.
  std::vector<uint8_t> Settings() { return emu_.Memory(Model::kKeyboard).settings; }

  korvath::test::ScratchDir scratch_;
  Emulator emu_;
};

TEST_F(KeyboardButtons, EachKeyChangesMemoryAndSendsItsCode) {
  ASSERT_TRUE(emu_.Plug(Product::kKeyboard));
  auto cable = Listen(Product::kKeyboard);
  const std::vector<uint8_t> factory = Settings();
  // Every effect offset the cases use, up to the last profile's, must lie inside the settings so
  // that expected[c.changedAt] stays in bounds.
  ASSERT_GT(factory.size(), EffectAt(kKeyboardOnboardProfiles - 1));

  struct Case {
    const char* name;
    std::function<bool()> press;
    uint16_t code;
    size_t changedAt;  // the one settings byte the key changes (SIZE_MAX: none)
    uint8_t value;
  } cases[] = {
      {"profile 2", [&] { return emu_.SwitchKeyboardProfile(2); }, 0x1002, kActiveProfileAt, 2},
      {"effect 7 lands in profile 2's record", [&] { return emu_.SwitchKeyboardEffect(7); }, 0x0401,
       EffectAt(2), 7},
      {"settings changed", [&] { return emu_.ReportKeyboardSettingsChanged(); }, 0x0401, SIZE_MAX, 0},
      {"profile 3", [&] { return emu_.SwitchKeyboardProfile(3); }, 0x1003, kActiveProfileAt, 3},
      {"effect 0x1F lands in profile 3's record", [&] { return emu_.SwitchKeyboardEffect(0x1F); }, 0x0401,
       EffectAt(3), 0x1F},
      {"profile 0", [&] { return emu_.SwitchKeyboardProfile(0); }, 0x1000, kActiveProfileAt, 0},
      {"effect 255 lands in profile 0's record", [&] { return emu_.SwitchKeyboardEffect(255); }, 0x0401,
       EffectAt(0), 255},
  };
  for (const Case& c : cases) {
    // The snapshot is taken per case, so each comparison covers only that press. The expected
    // image is the previous state with at most one byte replaced.
    const std::vector<uint8_t> before = Settings();
    ASSERT_TRUE(c.press()) << c.name;
    EXPECT_EQ(cable->NextCode(), c.code) << c.name;
    std::vector<uint8_t> expected = before;
    // SIZE_MAX marks the settings-changed key, which sends 0x0401 but rewrites nothing.
    if (c.changedAt != SIZE_MAX) expected[c.changedAt] = c.value;
    EXPECT_EQ(Settings(), expected) << c.name << ": exactly one byte changes";
  }

  // Out of range: refused, nothing changes or goes out. The fence is a
  // known code sent afterwards, which must be the next one heard.
  const std::vector<uint8_t> before = Settings();
  // Profiles run from 0 to kKeyboardOnboardProfiles - 1 and effects from 0 to 255, one byte, so
  // each bound is probed one step past on both sides.
  EXPECT_FALSE(emu_.SwitchKeyboardProfile(kKeyboardOnboardProfiles));
  EXPECT_FALSE(emu_.SwitchKeyboardProfile(-1));
  EXPECT_FALSE(emu_.SwitchKeyboardEffect(256));
  EXPECT_FALSE(emu_.SwitchKeyboardEffect(-1));
  ASSERT_TRUE(emu_.Notify(Product::kKeyboard, 0x0ABC));
  EXPECT_EQ(cable->NextCode(), 0x0ABC) << "a refused key sent something";
  EXPECT_EQ(Settings(), before);
  // No mouse is plugged in this test, so its memory must still equal the factory image.
  EXPECT_EQ(emu_.Memory(Model::kMouse).settings, FactoryImage(Model::kMouse).settings)
      << "the keyboard's keys leave the mouse alone";
}

TEST_F(KeyboardButtons, HeardByCableFirstAndNeverThroughAnUnlinkedReceiver) {
  // Before any Plug, both the profile key and the settings-changed report are refused.
  EXPECT_FALSE(emu_.SwitchKeyboardProfile(1)) << "nothing plugged";
  EXPECT_FALSE(emu_.ReportKeyboardSettingsChanged());
  ASSERT_TRUE(emu_.Plug(Product::kKeyboard));
  ASSERT_TRUE(emu_.Plug(Product::kKeyboardReceiver));
  auto cable = Listen(Product::kKeyboard);
  auto receiver = Listen(Product::kKeyboardReceiver);

  ASSERT_TRUE(emu_.SwitchKeyboardProfile(1));
  // The cable hears the press. The receiver's next code is its own fence, which shows it did not
  // also get 0x1001.
  EXPECT_EQ(cable->NextCode(), 0x1001);
  ASSERT_TRUE(emu_.Notify(Product::kKeyboardReceiver, 0x0ABC));
  EXPECT_EQ(receiver->NextCode(), 0x0ABC) << "the receiver heard the cabled keyboard";

  ASSERT_TRUE(emu_.Unplug(Product::kKeyboard));
  // With the cable gone the receiver carries the key. Profile 1 is still active, so the effect
  // lands at EffectAt(1) = 26.
  ASSERT_TRUE(emu_.SwitchKeyboardEffect(12));
  EXPECT_EQ(receiver->NextCode(), 0x0401);
  EXPECT_EQ(Settings()[EffectAt(1)], 12) << "the receiver's keyboard shares the memory";

  ASSERT_TRUE(emu_.SetLinked(Product::kKeyboardReceiver, false));
  // Once the receiver is unlinked every key fails, and the checks below show the active profile
  // and effect byte kept their values.
  EXPECT_FALSE(emu_.SwitchKeyboardProfile(2)) << "a keyboard out of reach is not heard";
  EXPECT_FALSE(emu_.SwitchKeyboardEffect(13));
  EXPECT_FALSE(emu_.ReportKeyboardSettingsChanged());
  ASSERT_TRUE(emu_.Notify(Product::kKeyboardReceiver, 0x0ABD));
  EXPECT_EQ(receiver->NextCode(), 0x0ABD) << "an unlinked receiver passed a key on";
  EXPECT_EQ(Settings()[kActiveProfileAt], 1);
  EXPECT_EQ(Settings()[EffectAt(1)], 12);
}

TEST_F(KeyboardButtons, LogRecordsTheKeyAndItsReport) {
  ASSERT_TRUE(emu_.Plug(Product::kKeyboard));
  auto cable = Listen(Product::kKeyboard);
  ASSERT_TRUE(emu_.SwitchKeyboardProfile(2));
  ASSERT_TRUE(emu_.SwitchKeyboardEffect(0x15));
  // Both codes are read first so that both reports have gone out before the log file is read.
  EXPECT_EQ(cable->NextCode(), 0x1002);
  EXPECT_EQ(cable->NextCode(), 0x0401);
  const std::string log = korvath::test::ReadFile(scratch_.path() / "emu.log");
  struct Expected {
    const char* name;
    const char* text;
  } expected[] = {
      {"profile event", "\"event\":\"keyboard-profile\",\"unit\":0,\"profile\":2"},
      {"profile report", "\"dir\":\"out\",\"product\":\"keyboard\",\"unit\":0"},
      {"code 0x1002, low byte first", "\"len\":3,\"data\":\"030210\""},
      {"effect event", "\"event\":\"keyboard-effect\",\"unit\":0,\"effect\":21"},
      {"code 0x0401, low byte first", "\"len\":3,\"data\":\"030104\""},
  };
  // On failure the whole log is streamed out to show what was written.
  for (const Expected& e : expected) EXPECT_NE(log.find(e.text), std::string::npos) << e.name << "\n" << log;
  // find returns npos when a text is absent, and npos compares as the largest value. The checks
  // above catch absence, so these checks only order entries that are present.
  EXPECT_LT(log.find("keyboard-profile"), log.find("030210"))
      << "the memory changes before the code goes out";
  EXPECT_LT(log.find("keyboard-effect"), log.find("030104"));
}

TEST_F(KeyboardButtons, PromptDrivesTheKeyboard) {
  ASSERT_TRUE(emu_.Plug(Product::kKeyboard));
  auto cable = Listen(Product::kKeyboard);
  struct Case {
    const char* line;
    bool ok;
    std::optional<uint16_t> code;
  } cases[] = {
      {"kb-profile 1", true, 0x1001},
      {"kb-effect 0x0C", true, 0x0401},
      {"kb-changed", true, 0x0401},
      {"kb-profile 16", false, std::nullopt},  // beyond the low nibble of 0x10nn
      {"kb-effect 256", false, std::nullopt},
      {"kb-effect 99999999999", false, std::nullopt},
      {"kb-profile", false, std::nullopt},
      {"kb-effect", false, std::nullopt},
      {"kb-changed 0 1", false, std::nullopt},
      {"kb-profile 1 2 3", false, std::nullopt},
      {"kb-profile 1 1", false, std::nullopt},  // unit 1 is not plugged
      {"kb-profile 3 0", true, 0x1003},
  };
  // Each refused line gets its own fence, 0x0B01 for the first and 0x0B02 for the next, so the
  // value heard shows which line's check it belongs to.
  uint16_t fence = 0x0B00;
  for (const Case& c : cases) {
    PromptResult result = ExecuteCommand(emu_, c.line);
    EXPECT_EQ(result.ok, c.ok) << c.line << ": " << result.reply;
    if (c.code) {
      EXPECT_EQ(cable->NextCode(), c.code) << c.line;
    } else {
      ASSERT_TRUE(emu_.Notify(Product::kKeyboard, ++fence));
      EXPECT_EQ(cable->NextCode(), fence) << c.line << " sent something";
    }
  }
  // Only accepted lines count here. The last one is kb-profile 3 0, and effect 0x0C was set while
  // profile 1 was active, so it sits at EffectAt(1).
  EXPECT_EQ(Settings()[kActiveProfileAt], 3);
  EXPECT_EQ(Settings()[EffectAt(1)], 0x0C);
  // The help text must list the effect's range and its optional unit.
  EXPECT_NE(ExecuteCommand(emu_, "help").reply.find("kb-effect <0-255> [unit]"), std::string::npos);
}

}  // namespace
}  // namespace korvath::emu
