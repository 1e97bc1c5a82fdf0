/*
 * Checks that a sink set with SetTraceSink gets each Trace call's category and line, that
 * non-ASCII text arrives unchanged, and that clearing the sink returns the previous one and stops
 * delivery.
 */
#include "common/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvath {
namespace {

TEST(Trace, SinkReceivesCategoryAndLineAndCanBeRemoved) {
  std::vector<std::string> lines;
  SetTraceSink([&](std::string_view category, std::string_view line) {
    lines.push_back(std::string(category) + ":" + std::string(line));
  });
  Trace("hid", "opened");
  Trace("ui", "软件标示");
  TraceSink old = SetTraceSink({});
  Trace("hid", "after the sink is gone");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "hid:opened");
  EXPECT_EQ(lines[1], "ui:软件标示");
  EXPECT_TRUE(static_cast<bool>(old));
}

}  // namespace
}  // namespace korvath
