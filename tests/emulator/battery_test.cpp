// The emulated battery: how its level moves with time, how the power read
// (0x1A) tells it, and the prompt line that sets it.
#include "emulator/battery.h"

#include <gtest/gtest.h>

#include "emulator/emulator.h"
#include "emulator/engine.h"
#include "emulator/prompt.h"

namespace korvath::emu {
namespace {

using std::chrono::milliseconds;

// One AdvanceBattery case: a starting level and state, the step length, the time passed since
// `since`, and the level, state and return value expected afterwards.
struct StepCase {
  const char* name;
  uint8_t level;
  ChargeState state;
  int stepMs;
  int elapsedMs;
  uint8_t level2;
  ChargeState state2;
  bool changed;
  int leftOverMs;  // how far `since` stays behind the time given
};

// For example, 1050 ms at 100 ms a step makes 10 whole steps, so 50 falls to 40 and `since` moves
// up by 1000, which leaves 50 ms over. Charging from 95 stops at 100 and turns full. A step of 0
// changes nothing, and `since` stays where it was.
const StepCase kSteps[] = {
    {"on battery: one percent a step", 50, ChargeState::kBattery, 100, 1000, 40, ChargeState::kBattery, true,
     0},
    {"a part step counts towards the next", 50, ChargeState::kBattery, 100, 1050, 40, ChargeState::kBattery,
     true, 50},
    {"less than a step: nothing", 50, ChargeState::kBattery, 100, 99, 50, ChargeState::kBattery, false, 99},
    {"on battery stops at 0", 3, ChargeState::kBattery, 100, 1000, 0, ChargeState::kBattery, true, 0},
    {"charging climbs", 50, ChargeState::kCharging, 100, 700, 57, ChargeState::kCharging, true, 0},
    {"charging to 100 is full", 95, ChargeState::kCharging, 100, 1000, 100, ChargeState::kFull, true, 0},
    {"full stays", 100, ChargeState::kFull, 100, 1000, 100, ChargeState::kFull, false, 1000},
    {"a steady battery stays", 50, ChargeState::kBattery, 0, 100000, 50, ChargeState::kBattery, false,
     100000},
};

TEST(EmulatorBattery, LevelMovesByWholeSteps) {
  // A default time point is enough as a start, because only the differences from it matter.
  const Battery::Clock::time_point start{};
  for (const StepCase& c : kSteps) {
    Battery b;
    b.level = c.level;
    b.state = c.state;
    b.step = milliseconds(c.stepMs);
    b.since = start;
    const auto now = start + milliseconds(c.elapsedMs);
    EXPECT_EQ(AdvanceBattery(b, now), c.changed) << c.name;
    EXPECT_EQ(b.level, c.level2) << c.name;
    EXPECT_EQ(b.state, c.state2) << c.name;
    // The leftover shows that `since` moves forward by whole steps only and never jumps to `now`.
    EXPECT_EQ(now - b.since, milliseconds(c.leftOverMs)) << c.name;
  }
}

// The 0x1A read of a model's memory: the report bytes 0..5.
std::array<uint8_t, 6> PowerRead(MemoryImage& m) {
  // The frame carries the command report id, command 0x1A in byte 3 and length 6 in byte 4. It is
  // sealed last, once these fields are in place.
  std::array<uint8_t, 64> request{};
  request[0] = kCommandReportId;
  request[3] = 0x1A;
  request[4] = 6;
  SealFrame(request);
  const EngineAnswer answer = AnswerCommand(m, request.data(), true, true);
  // Byte 7 of the reply is the status, and 0 means the read was answered normally.
  EXPECT_EQ(answer.reply[7], 0);
  std::array<uint8_t, 6> report{};
  // The six report bytes start at reply byte 8.
  std::copy_n(answer.reply.begin() + 8, 6, report.begin());
  return report;
}

// The factory images give the mouse 85, the pad 100 and the headset 60, each with its own state
// byte.
TEST(EmulatorBattery, PowerReadTellsTheBatteryAsItMoves) {
  struct Case {
    Model model;
    std::array<uint8_t, 6> report;  // level, state, phone, 0, level again, 0
  } const factory[] = {{Model::kMouse, {85, 2, 0, 0, 85, 0}},
                       {Model::kMousePad, {100, 0, 0, 0, 100, 0}},
                       {Model::kHeadset, {60, 2, 0, 0, 60, 0}}};
  for (const Case& c : factory) {
    MemoryImage m = FactoryImage(c.model);
    EXPECT_EQ(PowerRead(m), c.report) << "model " << static_cast<int>(c.model);
  }
  // A pad charging a Samsung phone whose own level climbs 1% every 100 ms,
  // set 1 s (and a little) ago: the read finds 10 more.
  MemoryImage pad = FactoryImage(Model::kMousePad);
  // The fields are level 40, charging, a Samsung phone, 100 ms steps, and `since` 1020 ms back.
  // That is ten whole steps, which gives 50. The extra 20 ms makes sure ten steps have passed, and
  // an eleventh would need 80 ms more.
  pad.battery = {40, ChargeState::kCharging, PhoneKind::kSamsung, milliseconds(100),
                 Battery::Clock::now() - milliseconds(1020)};
  // The read below reports 50 and not 40, so the time that has passed is counted by the time the
  // read answers.
  WriteBatteryReport(pad.battery, pad.block);
  // Byte 1 is 1 for charging and byte 2 is 2 for the Samsung phone.
  EXPECT_EQ(PowerRead(pad), (std::array<uint8_t, 6>{50, 1, 2, 0, 50, 0}));
}

// With only a product named, the line tells the battery. With a level, state and phone (and, if
// wanted, a step in ms), it sets the battery and replies with an empty line. Level 256, an unknown
// state or phone, an extra word, or a level given on its own all get the usage text.
TEST(EmulatorBattery, PromptSetsAndTellsTheBattery) {
  Emulator emu;
  ASSERT_TRUE(emu.Start()) << emu.Error();
  struct Step {
    const char* line;
    bool ok;
    const char* replyStart;
  } const steps[] = {
      {"battery mouse", true, "85% battery phone none step 0 ms"},
      {"battery mouse-receiver 30 charging", true, ""},
      {"battery mouse", true, "30% charging phone none"},
      {"battery pad 100 full iphone", true, ""},
      {"battery pad", true, "100% full phone iphone"},
      {"battery headset 70 battery none 60000", true, ""},
      {"battery headset", true, "70% battery phone none step 60000 ms"},
      {"battery pad 256 full", false, "usage"},
      {"battery pad 50 melting", false, "usage"},
      {"battery pad 50 full nokia", false, "usage"},
      {"battery pad 50 full none 10 extra", false, "usage"},
      {"battery pad 50", false, "usage"},
  };
  for (const Step& s : steps) {
    const PromptResult r = ExecuteCommand(emu, s.line);
    EXPECT_EQ(r.ok, s.ok) << s.line << ": " << r.reply;
    // rfind(prefix, 0) == 0 checks that the reply starts with the prefix, and an empty prefix
    // matches any reply.
    EXPECT_EQ(r.reply.rfind(s.replyStart, 0), 0u) << s.line << ": " << r.reply;
  }
  // The line that named mouse-receiver set the mouse's own memory, with level 30 in block byte 0
  // and charging (1) in byte 1.
  const MemoryImage mouse = emu.Memory(Model::kMouse);
  EXPECT_EQ(mouse.block[0], 30) << "the receiver's mouse";
  EXPECT_EQ(mouse.block[1], 1);
  const MemoryImage pad = emu.Memory(Model::kMousePad);
  // Block byte 2 holds the phone, and 1 stands for the iPhone set above.
  EXPECT_EQ(pad.block[2], 1) << "the iPhone on the pad";
  EXPECT_NE(ExecuteCommand(emu, "help").reply.find("battery <product>"), std::string::npos);
}

}  // namespace
}  // namespace korvath::emu
