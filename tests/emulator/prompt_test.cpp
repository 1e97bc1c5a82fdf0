// The command prompt of korvath-emu, line by line.
#include "emulator/prompt.h"

#include <gtest/gtest.h>

namespace korvath::emu {
namespace {

// Feeds one Emulator a fixed series of prompt lines through ExecuteCommand, checking each result's
// ok and quit flags and the start of its reply, then checks the state the series left behind. Each
// step depends on those before it. The second plug mouse fails because unit 0 is taken. switch
// receiver replaces the cabled mouse with its receiver, so notify mouse then fails. Notify on the
// unlinked receiver still succeeds and counts 3 companion reports. A layout given to a plugged
// unit reads back only after its next plug, and layouts are kept per unit.
TEST(EmulatorPrompt, LinesDriveTheActions) {
  Emulator emu;
  ASSERT_TRUE(emu.Start());
  struct Step {
    const char* line;
    bool ok;
    bool quit;
    const char* replyStart;
  } steps[] = {
      {"", true, false, ""},
      {"plug mouse", true, false, "hidraw0 hidraw1"},
      {"plug mouse", false, false, "plug mouse failed"},
      {"plug mouse 1", true, false, "hidraw2 hidraw3"},
      {"plug trackball", false, false, "unknown product"},
      {"plug mouse x", false, false, "usage"},
      {"link mouse", false, false, "mouse is not a receiver"},
      {"switch receiver", true, false, ""},
      {"unlink mouse-receiver", true, false, ""},
      {"notify mouse-receiver 0x0401 3", true, false, ""},
      {"notify mouse 0x0401", false, false, "mouse is not plugged"},
      {"notify pad 0x10000", false, false, "usage"},
      {"fault pad status-ff 2 3", true, false, ""},
      {"fault pad late-reply 1 1 250", true, false, ""},
      {"fault pad melt", false, false, "usage"},
      {"fault pad no-reply 0", false, false, "usage"},
      {"clear pad", true, false, ""},
      {"companion pad shifted", true, false, ""},
      {"companion mouse shifted 1", true, false, "from the next plug"},
      {"companion mouse sideways", false, false, "usage"},
      {"companion mouse standard 1 2", false, false, "usage"},
      {"companion headset", false, false, "usage"},
      {"status", true, false, "mouse unit 1: hidraw2 hidraw3"},
      {"frobnicate", false, false, "unknown command"},
      {"quit", true, true, ""},
  };
  for (const Step& s : steps) {
    PromptResult r = ExecuteCommand(emu, s.line);
    EXPECT_EQ(r.ok, s.ok) << s.line << ": " << r.reply;
    EXPECT_EQ(r.quit, s.quit) << s.line;
    // rfind at position 0 tests that the reply starts with replyStart; an empty start matches any
    // reply.
    EXPECT_EQ(r.reply.rfind(s.replyStart, 0), 0u) << s.line << ": " << r.reply;
  }
  EXPECT_FALSE(emu.IsPlugged(Product::kMouse));
  EXPECT_TRUE(emu.IsPlugged(Product::kMouse, 1));
  EXPECT_TRUE(emu.IsPlugged(Product::kMouseReceiver));
  EXPECT_FALSE(emu.IsLinked(Product::kMouseReceiver));
  EXPECT_EQ(emu.Stats(Product::kMouseReceiver).companionOut, 3);
  EXPECT_EQ(emu.CompanionLayoutOf(Product::kMousePad), CompanionLayout::kShifted);
  EXPECT_EQ(emu.CompanionLayoutOf(Product::kMouse, 1), CompanionLayout::kStandard) << "plugged before";
  EXPECT_TRUE(emu.Unplug(Product::kMouse, 1));
  EXPECT_EQ(emu.CompanionLayoutOf(Product::kMouse, 1), CompanionLayout::kShifted);
  EXPECT_EQ(emu.CompanionLayoutOf(Product::kMouse, 0), CompanionLayout::kStandard) << "per unit";
}

}  // namespace
}  // namespace korvath::emu
