// What the mouse's settings handlers decide without a window: the stage
// colour a click chooses and the text of an upload that did not fit.
#include "panels/mouse_settings.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

TEST(UploadMessage, TheCountTakesThePlaceholderAndNothingIsAFormat) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"%d events do not fit", "3 events do not fit"},
      {"%1 events too many, %d left", "3 events too many, %d left"},
      {"Too many: %s %n %d", "Too many: %s %n 3"},
      {"no placeholder", "no placeholder"},
      {"100%", "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatUploadShortfall(c.text, 3), QString(c.shown)) << c.text;
}

TEST(StageColour, PlainChoiceCyclesTheBasicColours) {
  EXPECT_EQ(CMouseSettingsHandler::NextStageColour(0xFF0000), 0x00FF00u);
  EXPECT_EQ(CMouseSettingsHandler::NextStageColour(0xFF5A1F), 0xFF0000u) << "the last wraps to the first";
  EXPECT_EQ(CMouseSettingsHandler::NextStageColour(0x123456), 0xFF0000u)
      << "any other colour starts the cycle";
}

}  // namespace
}  // namespace korvath
