// The headset's audio settings over the real ALSA backend: the emulator's
// headset brings its sound card, the tests' card plugin serves it
// (tests/audio_card), and the card's raw control values are read back
// through alsa-lib's control interface. What the user sets must reach the
// card and come back unchanged when the program starts again.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio_card/test_sound_card.h"
#include "devices/headset_audio/alsa_audio_library.h"
#include "devices/headset_audio/headset_audio_core.h"
#include "emulator/emulator.h"
#include "support/scratch.h"

namespace korvath::audio {
namespace {

constexpr int kCard = emu::kEmulatedSoundCardBase;
// The tests' card: "Mic Capture Volume" 0..120, "Mic Playback Volume" 0..31.
constexpr long kCaptureSteps = 120;
constexpr long kMonitorSteps = 31;

class HeadsetAudioOnAlsa : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator_.Start()) << emulator_.Error();
    ASSERT_TRUE(emulator_.Plug(emu::Product::kHeadset));
    path_ = scratch_.Write("profile/p.Json", R"({"Device": [{"SystemSetStages": {"EqType": 5, "MicInSelect": 1,
        "MicInValue": 80, "MicMoniterSelect": 1, "MicMoniterValue": 50}}]})");
    profile_.SetProfilePath(path_);
    profile_.LoadProfile(path_);
  }

  // A program start: a new library and new audio settings over the profile
  // document on disk.
  std::unique_ptr<HeadsetAudio> StartProgram() {
    library_ = std::make_unique<AlsaAudioLibrary>(emulator_.SysfsRoot().string());
    profile_.LoadProfile(path_);
    auto audio = std::make_unique<HeadsetAudio>(profile_, [this] { return profile_.Save(); });
    audio->LoadFromProfile();
    EXPECT_TRUE(audio->Start(library_.get()));
    return audio;
  }

  test::ScratchDir scratch_;
  test::TestSoundCard card_{scratch_.path()};
  emu::Emulator emulator_;
  std::filesystem::path path_;
  CHs6533Profiledata profile_;
  std::unique_ptr<AlsaAudioLibrary> library_;
};

TEST_F(HeadsetAudioOnAlsa, LevelsAndMutesReachTheCardAndSurviveARestart) {
  struct Case {
    const char* name;
    int micPercent;
    int monitorPercent;
    bool muteMic;
    bool muteMonitor;
  };
  const Case cases[] = {
      {"57 % truncated to 56 before", 57, 50, false, false},
      {"muted microphone at 29 %", 29, 100, true, false},
      {"muted monitoring at 0 %", 100, 0, false, true},
      {"both muted", 1, 97, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::unique_ptr<HeadsetAudio> audio = StartProgram();
      ASSERT_TRUE(audio->Supports(kFeatureMicVolume));
      ASSERT_TRUE(audio->Supports(kFeatureMonitor));
      EXPECT_FALSE(audio->Supports(kFeatureEqualizer));
      EXPECT_FALSE(audio->Supports(kFeatureVoiceChanger));
      ASSERT_TRUE(audio->SetMicLevel(c.micPercent));
      ASSERT_TRUE(audio->SetMonitorLevel(c.monitorPercent));
      if (audio->MicMuted() != c.muteMic) {
        ASSERT_TRUE(audio->ToggleMicMute());
      }
      if (audio->MonitorMuted() != c.muteMonitor) {
        ASSERT_TRUE(audio->ToggleMonitorMute());
      }
      EXPECT_FALSE(audio->MicVolume().current.empty()) << "the dB text of the new level";
    }
    // The card holds what was asked (the nearest raw step).
    EXPECT_EQ(card_.Value(kCard, "Mic Capture Volume"), std::lround(c.micPercent * kCaptureSteps / 100.0));
    EXPECT_EQ(card_.Value(kCard, "Mic Capture Switch"), c.muteMic ? 0 : 1);
    EXPECT_EQ(card_.Value(kCard, "Mic Playback Switch"), c.muteMonitor ? 0 : 1);
    // Started again, the microphone level reads back as the same percent
    // (its card step is finer than a percent).
    std::unique_ptr<HeadsetAudio> again = StartProgram();
    EXPECT_EQ(again->Record().micInValue, c.micPercent);
    EXPECT_EQ(again->MicMuted(), c.muteMic);
    EXPECT_EQ(again->MonitorMuted(), c.muteMonitor);
    // The monitor's 31 steps hold the level to within one step.
    EXPECT_NEAR(again->Record().micMonitorValue, c.monitorPercent, 100.0 / kMonitorSteps);
    // And the profile keeps what the user chose.
    CHs6533Profiledata saved;
    saved.LoadProfile(path_);
    EXPECT_EQ(saved.GetHeadsetAudio().micInValue, c.micPercent);
    EXPECT_EQ(saved.GetHeadsetAudio().micMonitorValue, c.monitorPercent);
    EXPECT_EQ(saved.GetHeadsetAudio().micInSelect, c.muteMic ? 0 : 1);
    EXPECT_EQ(saved.GetHeadsetAudio().micMonitorSelect, c.muteMonitor ? 0 : 1);
  }
}

}  // namespace
}  // namespace korvath::audio
