// What the mouse's settings handlers decide without a window: the text of
// an upload that did not fit.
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

}  // namespace
}  // namespace korvath
