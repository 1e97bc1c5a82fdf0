// Which audio library the program loads: KORVATH_AUDIO_BACKEND names one,
// unset means ALSA, "none" (or a name no backend has, or an ALSA that cannot
// read its configuration) means none: the headset's audio operations then
// make no call at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "devices/headset_audio/audio_library.h"
#include "emulator/emulator.h"
#include "audio_card/test_sound_card.h"
#include "support/scratch.h"

namespace korvath::audio {
namespace {

TEST(AudioLoaderTest, ChoosesTheBackendByName) {
  test::ScratchDir scratch;
  const std::string brokenConfig = scratch.Write("broken.conf", "ctl.hw { type \n").string();
  struct Case {
    const char* name;
    std::optional<std::string> backend;
    std::optional<std::string> config;
    const char* loaded;  // the backend's Name(), null: none
  } cases[] = {
      {"unset", std::nullopt, std::string(test::TestSoundCard::kConfigFile), "alsa"},
      {"empty", std::string(""), std::string(test::TestSoundCard::kConfigFile), "alsa"},
      {"alsa", std::string("alsa"), std::string(test::TestSoundCard::kConfigFile), "alsa"},
      {"none", std::string("none"), std::string(test::TestSoundCard::kConfigFile), nullptr},
      {"unknown name", std::string("osConfLib"), std::string(test::TestSoundCard::kConfigFile), nullptr},
      {"ALSA cannot read its configuration", std::string("alsa"), brokenConfig, nullptr},
  };
  for (const Case& c : cases) {
    test::ScopedEnv backend("KORVATH_AUDIO_BACKEND", c.backend);
    test::ScopedEnv config("ALSA_CONFIG_PATH", c.config);
    std::unique_ptr<AudioLibrary> library = LoadAudioLibrary();
    if (c.loaded) {
      ASSERT_NE(library, nullptr) << c.name;
      EXPECT_EQ(library->Name(), c.loaded) << c.name;
    } else {
      EXPECT_EQ(library, nullptr) << c.name;
    }
  }
}

// The loaded ALSA backend looks for the card where KORVATH_SYSFS_ROOT says.
TEST(AudioLoaderTest, AlsaBackendUsesTheSysfsRoot) {
  emu::Emulator emulator;
  ASSERT_TRUE(emulator.Start()) << emulator.Error();
  ASSERT_TRUE(emulator.Plug(emu::Product::kHeadset));
  test::ScopedEnv backend("KORVATH_AUDIO_BACKEND", std::nullopt);
  test::ScopedEnv config("ALSA_CONFIG_PATH", std::string(test::TestSoundCard::kConfigFile));
  struct Case {
    const char* name;
    std::optional<std::string> root;
    int32_t count;
  } cases[] = {
      {"the emulator's tree", emulator.SysfsRoot().string(), 1},
      {"an empty tree", emulator.Root().string() + "/nothing", 0},
  };
  for (const Case& c : cases) {
    test::ScopedEnv root("KORVATH_SYSFS_ROOT", c.root);
    std::unique_ptr<AudioLibrary> library = LoadAudioLibrary();
    ASSERT_NE(library, nullptr) << c.name;
    ASSERT_EQ(library->CreateDeviceList(), kAudioOk) << c.name;
    int32_t count = -1;
    ASSERT_EQ(library->GetDeviceCount(kFlowMicrophone, &count), kAudioOk) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

}  // namespace
}  // namespace korvath::audio
