/*
 * Checks the folders files are kept in: user data and config come from XDG_DATA_HOME and
 * XDG_CONFIG_HOME, or from HOME's .local/share and .config, and program data comes from
 * KORVATH_DATA_DIR.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace korvath {
namespace {

TEST(Paths, XdgFoldersWithFallbacks) {
  test::ScopedEnv home("HOME", "/home/someone");
  {
    test::ScopedEnv data("XDG_DATA_HOME", "/x/data");
    test::ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(UserDataRoot(), "/x/data/Tarnwell Korvath Q7");
    EXPECT_EQ(UserConfigDir(), "/x/config/Tarnwell Korvath Q7");
  }
  {
    test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    // A relative XDG value is treated like an unset one and falls back under HOME.
    test::ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(UserDataRoot(), "/home/someone/.local/share/Tarnwell Korvath Q7");
    EXPECT_EQ(UserConfigDir(), "/home/someone/.config/Tarnwell Korvath Q7");
  }
}

TEST(Paths, ProgramDataDirFromEnvironment) {
  test::ScopedEnv dir("KORVATH_DATA_DIR", "/opt/korvath-data");
  EXPECT_EQ(ProgramDataDir(), "/opt/korvath-data");
}

}  // namespace
}  // namespace korvath
