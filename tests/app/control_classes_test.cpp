/*
 * Checks the table of control classes to register: 24 unique class names in a fixed order with
 * known first, twenty-second and last entries, no mouse or keyboard device among them, and a
 * registration count equal to the rows that have a creator.
 */
#include "app/control_classes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvath {
namespace {

TEST(ControlClasses, TwentyFourDistinctClassesInRegistrationOrder) {
  const auto& table = ControlClassTable();
  ASSERT_EQ(table.size(), 24u);
  EXPECT_STREQ(table.front().className, "CCircleProgressUI");
  EXPECT_STREQ(table[21].className, "CMorvanixUSBDevice");
  EXPECT_STREQ(table.back().className, "CMorvanixHS6533Device");
  std::set<std::string> names;
  for (const auto& row : table) names.insert(row.className);
  EXPECT_EQ(names.size(), 24u);
  // The mouse and keyboard devices are made by the main window only.
  EXPECT_EQ(names.count("CMorvanixMouseDevice"), 0u);
  EXPECT_EQ(names.count("CMorvanixKeyboardDevice"), 0u);
  int withCreator = 0;
  for (const auto& row : table) withCreator += row.creator ? 1 : 0;
  // RegisterControlClasses is expected to return one per row with a creator, so a row without one
  // is listed in the table but not counted.
  EXPECT_EQ(RegisterControlClasses(), withCreator);
}

}  // namespace
}  // namespace korvath
