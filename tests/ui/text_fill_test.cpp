// Language texts that carry a number: the number takes the first number
// placeholder and the text is never used as a format.
#include "ui/text_fill.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

TEST(TextFill, TheNumberTakesTheFirstPlaceholderAndNothingIsAFormat) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"%d events do not fit", "3 events do not fit"},
      {"Too long: %d events too many.", "Too long: 3 events too many."},
      {"%1 events too many, %d left", "3 events too many, %d left"},
      {"left %u, then %i", "left 3, then %i"},
      {"Too many: %s %n %x %d", "Too many: %s %n %x 3"},
      {"%%d", "%3"},
      {"no placeholder", "no placeholder"},
      {"100%", "100%"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FillNumber(QString(c.text), 3), QString(c.shown)) << c.text;
  EXPECT_EQ(FillNumber(QString("%d left"), -1), QString("-1 left"));
  EXPECT_EQ(FillNumber(QString("build %1"), QString("2.3.0.2")), QString("build 2.3.0.2"));
}

// Through the language: the shipped "message_text_16" with 3, and a
// language file whose text holds what a format would act on.
TEST(TextFill, ALanguageTextWithANumber) {
  auto& resources = CResourceManager::GetInstance();
  ASSERT_TRUE(resources.LoadLanguage(QString(getenv("KORVATH_DATA_DIR")) + "/skin/language/en.xml"));
  EXPECT_EQ(TextWithNumber("message_text_16", 3),
            QString("The macros are too long for the device's memory: 3 events too many."));
  test::ScratchDir scratch;
  const auto file =
      scratch.Write("l.xml", R"(<Language name="t"><Text id="message_text_16">%s%n%n: %d</Text></Language>)");
  ASSERT_TRUE(resources.LoadLanguage(QString::fromStdString(file.string())));
  EXPECT_EQ(TextWithNumber("message_text_16", 3), QString("%s%n%n: 3"));
  EXPECT_EQ(TextWithNumber("no_such_text_%d", 7), QString("no_such_text_7")) << "an unknown id shows itself";
  ASSERT_TRUE(resources.LoadLanguage(QString(getenv("KORVATH_DATA_DIR")) + "/skin/language/en.xml"));
}

}  // namespace
}  // namespace korvath
