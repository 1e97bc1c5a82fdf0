// The headset page on the program's own audio backend (ALSA) against the
// tests' sound card: the emulated headset brings its USB sound card ("hw:70"
// in the emulator's sysfs), the tests' ALSA configuration routes that name
// to the card plugin (tests/audio_card), and the card's controls are read
// back through alsa-lib's control interface, as another program would.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/control_classes.h"
#include "app/emulated_window.h"
#include "audio_card/test_sound_card.h"
#include "devices/pages/headset_page.h"
#include "devices/pages/voice_panel.h"
#include "emulator/emulator.h"
#include "panels/voice_control.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "support/scratch.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

// A connect under load (sanitizers, two busy cores) takes a while.
constexpr int kGenerousWaitMs = 20000;

constexpr int kCard = emu::kEmulatedSoundCardBase;

class HeadsetAlsaPage : public test::EmulatedWindowTest {
 protected:
  static void SetUpTestSuite() { RegisterControlClasses(); }

  // Waits until the headset's page is connected, has read its profile (its
  // path is known from the connect-time read on) and found the sound card;
  // `level` (when given) is the microphone level it must show.
  CMorvanixHS6533Device* WaitForCard(std::optional<int> level = std::nullopt) {
    const bool ready = WaitFor(
        [&] {
          headset_ = strip->Headsets().empty()
                         ? nullptr
                         : dynamic_cast<CMorvanixHS6533Device*>(strip->Headsets().front());
          return headset_ && headset_->GetCommandChannel().IsConnected() &&
                 !headset_->Accessory().Profile().GetProfilePath().empty() && Voice() &&
                 Voice()->GetAvailability(SoundGroup::kMicrophone).isEmpty() &&
                 (!level || Voice()->GetMicInLevel() == *level);
        },
        kGenerousWaitMs);
    EXPECT_TRUE(ready) << "the page found the headset's sound card: "
                       << (Voice() ? Voice()->GetAvailability(SoundGroup::kMicrophone).toStdString()
                                   : "no panel")
                       << ", level " << (Voice() ? Voice()->GetMicInLevel() : -1);
    return ready ? headset_ : nullptr;
  }
  CVoice6533ControlUI* Voice() const {
    return headset_ ? dynamic_cast<CVoice6533ControlUI*>(FindVoicePanel(headset_)) : nullptr;
  }

  test::ScratchDir cards_;
  test::TestSoundCard card_{cards_.path()};
  test::ScopedEnv backend_{"KORVATH_AUDIO_BACKEND", std::nullopt};  // the program's default: ALSA
  CMorvanixHS6533Device* headset_ = nullptr;
};

TEST_F(HeadsetAlsaPage, ThePanelSetsTheSoundCardsMixerAndTheLevelsSurviveARestart) {
  ASSERT_TRUE(emulator.Plug(emu::Product::kHeadset));
  CMorvanixHS6533Device* headset = WaitForCard();
  ASSERT_NE(headset, nullptr);
  SelectDevice(headset);
  UiDriver driver(window.get(), headset);
  ASSERT_TRUE(driver.Click(QStringLiteral("6533_voice_Op_tab")));
  // The card's microphone capture volume runs 0..120 and its monitoring
  // (the microphone's playback volume) 0..31: a percent p lands on the raw
  // step nearest p / 100 of the range.
  struct Level {
    const char* slider;
    const char* control;
    int percent;
    long raw;
  } levels[] = {{"6533_MicIn_slider", "Mic Capture Volume", 37, 44},  // 44.4
                {"6533_MicIn_slider", "Mic Capture Volume", 100, 120},
                {"6533_MicIn_slider", "Mic Capture Volume", 61, 73},        // 73.2
                {"6533_MicMoniter_slider", "Mic Playback Volume", 50, 16},  // 15.5
                {"6533_MicMoniter_slider", "Mic Playback Volume", 3, 1}};   // 0.93
  for (const Level& l : levels) {
    ASSERT_TRUE(driver.SetSliderValue(QString::fromLatin1(l.slider), l.percent)) << l.slider;
    EXPECT_EQ(card_.Value(kCard, l.control), l.raw) << l.slider << " at " << l.percent;
  }
  // The microphone's switch is the mute's opposite.
  struct Switch {
    const char* name;
    bool on;
  } switches[] = {{"muted", false}, {"on again", true}, {"muted again", false}};
  for (const Switch& s : switches) {
    ASSERT_TRUE(driver.Click(QStringLiteral("6533_MicIn_option"))) << s.name;
    EXPECT_EQ(Voice()->IsMicIn(), s.on) << s.name;
    EXPECT_EQ(card_.Value(kCard, "Mic Capture Switch"), s.on ? 1 : 0) << s.name;
  }
  // -12 dB + 73 steps of 0.25 dB.
  EXPECT_EQ(driver.Find(QStringLiteral("6533_MicIn_value"))->GetText(), QStringLiteral("6.25 dB"))
      << "the card's volume beside the slider";

  // The program again: the panel shows what the card and the profile kept.
  const std::filesystem::path profile = headset->Accessory().Profile().GetProfilePath();
  window.reset();
  headset_ = nullptr;
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(WaitForCard(61), nullptr);
  EXPECT_EQ(Voice()->GetMicMonitorLevel(), 3);
  EXPECT_FALSE(Voice()->IsMicIn()) << "still muted";
  const Json::Value stages = json::Member(
      json::Element(json::Member(JsonFileStore().ReadJsonFile(profile), "Device"), 0), "SystemSetStages");
  struct Kept {
    const char* key;
    int value;
  } kept[] = {{"MicInValue", 61}, {"MicMoniterValue", 3}, {"MicInSelect", 0}};
  for (const Kept& k : kept) EXPECT_EQ(json::AsInt(json::Member(stages, k.key)), k.value) << k.key;
}

// With ALSA the equaliser, the voice changer and surround are not there:
// shown disabled with the reason, never pretended.
TEST_F(HeadsetAlsaPage, WhatALSACannotDoIsShownDisabledWithTheReason) {
  ASSERT_TRUE(emulator.Plug(emu::Product::kHeadset));
  CMorvanixHS6533Device* headset = WaitForCard();
  ASSERT_NE(headset, nullptr);
  UiDriver driver(window.get(), headset);
  const QString unsupported = CResourceManager::GetInstance().GetText("voice_reason_not_supported");
  struct Case {
    const char* control;
    bool enabled;
  } cases[] = {{"6533_eq_option_1", false},      {"6533_eq_hz_slider_5", false},
               {"magic_enable_option", false},   {"virtual_surround_option", false},
               {"6533_MicIn_slider", true},      {"6533_MicIn_option", true},
               {"6533_MicMoniter_slider", true}, {"6533_MicMoniter_option", true}};
  for (const Case& c : cases) {
    CControlUI* control = driver.Find(QString::fromLatin1(c.control));
    ASSERT_NE(control, nullptr) << c.control;
    EXPECT_EQ(control->IsEnabled(), c.enabled) << c.control;
    EXPECT_EQ(control->GetToolTip(), c.enabled ? QString() : unsupported) << c.control;
  }
  // A picture of the three cards, with KORVATH_SKIN_SHOTS set.
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty()) return;
  window->show();
  window->resize(1000, 640);
  SelectDevice(headset);
  for (const char* tab : {"6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"}) {
    ASSERT_TRUE(driver.Click(QString::fromLatin1(tab))) << tab;
    Settle(50);
    EXPECT_TRUE(window->grab().save(folder + "/headset_" + QString::fromLatin1(tab).left(5) + ".png")) << tab;
  }
}

}  // namespace
}  // namespace korvath
