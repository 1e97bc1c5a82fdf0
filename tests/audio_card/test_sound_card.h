#pragma once
// The tests' headset sound card as a test uses it: for the object's lifetime
// ALSA reads the tests' configuration (asound.conf, which routes every
// "hw:N" to the card plugin) and the card keeps its values in a state file
// in the given folder; the card's controls are read back through alsa-lib's
// control interface (not the simple mixer the program uses) or from the
// state file. Pair it with the emulator's headset, whose sound card is
// emu::kEmulatedSoundCardBase (70):
//
//   test::ScratchDir scratch;
//   test::TestSoundCard card(scratch.path());
//   ... plug the headset, move the page's microphone slider ...
//   EXPECT_EQ(card.Value(70, "Mic Capture Volume"), 60);
//
// Controls of the default layout ("mic"): "Mic Capture Volume" 0..120
// (-12.00 dB + 0.25 dB a step), "Mic Capture Switch", "Mic Playback Volume"
// 0..31 (-23.00 dB + 1.00 dB a step), "Mic Playback Switch", "Speaker
// Playback Volume", "Speaker Playback Switch", "Auto Gain Control"; the other
// layouts are listed in headset_card_plugin.cpp.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/scratch.h"

namespace korvath::test {

class TestSoundCard {
 public:
  // The generated configuration file of the build tree.
  static constexpr const char* kConfigFile = KORVATH_TEST_ALSA_CONFIG;

  // stateDir: where the card's state file lives (it must exist: a missing
  // folder is a card that cannot be opened). layout: "mic" when not given.
  explicit TestSoundCard(const std::filesystem::path& stateDir,
                         const std::optional<std::string>& layout = std::nullopt);

  // The raw value of one channel of a control of card N; nullopt when the
  // card or the control cannot be read.
  std::optional<long> Value(int card, const std::string& control, int channel = 0) const;
  // Sets every channel of a control, as another program (amixer) would.
  bool SetValue(int card, const std::string& control, long value) const;

  // The state file's "name=v[,v]" lines as name -> "v[,v]": only controls
  // that were ever written have one.
  std::map<std::string, std::string> State(int card) const;
  std::filesystem::path StateFile(int card) const;

 private:
  std::filesystem::path stateDir_;
  ScopedEnv config_;
  ScopedEnv dir_;
  ScopedEnv layout_;
};

}  // namespace korvath::test
