// The headset page's sound cards end to end: the main window with its real
// skin against the emulated headset, driven by control name, with the
// scriptable audio library (tests/support/fake_audio_library.h) given to
// the page through its library factory. What reaches the library is read
// from the fake's log; what the user sees from the controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/control_classes.h"
#include "app/emulated_window.h"
#include "devices/headset_audio/headset_audio_core.h"
#include "devices/pages/headset_page.h"
#include "devices/pages/voice_panel.h"
#include "emulator/emulator.h"
#include "panels/magic_control.h"
#include "panels/voice_control.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "support/fake_audio_library.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

// A connect under load (sanitizers, two busy cores) takes a while.
constexpr int kGenerousWaitMs = 20000;

using audio::AudioDeviceRecord;
using audio::kFlowMicrophone;
using audio::kFlowPlayback;
using test::FakeAudioCall;
using test::FakeAudioLibrary;

constexpr AudioDeviceRecord kSpeakers{11, 1, 0, audio::kDeviceStateActive};
constexpr AudioDeviceRecord kMicrophone{22, 2, 0, audio::kDeviceStateActive};
constexpr uint32_t kEverything = audio::kFeatureMicVolume | audio::kFeatureMonitor |
                                 audio::kFeatureEqualizer | audio::kFeatureSurround |
                                 audio::kFeatureVoiceChanger;
// What the ALSA backend serves: the microphone's level and mute and its monitoring.
constexpr uint32_t kMixerOnly = audio::kFeatureMicVolume | audio::kFeatureMonitor;

// "GetSupportFeature" with `mask` as item 0 and seven items in all.
std::string Features(uint32_t mask) {
  return std::to_string(mask) + ",0,0,0,0,0,0";
}

// The page owns its library; this one hands every call on to the test's
// fake and lets the test look at the panels at the moment of a call.
class ForwardingLibrary : public audio::AudioLibrary {
 public:
  using Spy = std::function<void(std::string_view property, int32_t set)>;
  ForwardingLibrary(FakeAudioLibrary* fake, Spy* spy) : fake_(fake), spy_(spy) {}
  int32_t ConfLibInit() override { return fake_->ConfLibInit(); }
  int32_t CreateDeviceList() override { return fake_->CreateDeviceList(); }
  int32_t GetDeviceCount(int32_t flow, int32_t* count) override { return fake_->GetDeviceCount(flow, count); }
  int32_t GetDeviceById(int32_t flow, int32_t index, AudioDeviceRecord* record) override {
    return fake_->GetDeviceById(flow, index, record);
  }
  int32_t PropertyControl(AudioDeviceRecord record, std::string_view property, void* value, void* parameter,
                          int32_t set) override {
    if (*spy_) (*spy_)(property, set);
    return fake_->PropertyControl(record, property, value, parameter, set);
  }
  std::string Name() const override { return "forwarding"; }

 private:
  FakeAudioLibrary* fake_;
  Spy* spy_;
};

// The first write of `property` in `calls`, if any.
std::optional<FakeAudioCall> WriteOf(const std::vector<FakeAudioCall>& calls, const std::string& property) {
  for (const FakeAudioCall& call : calls)
    if (call.call == "PropertyControl" && call.set == 1 && call.property == property) return call;
  return std::nullopt;
}

class HeadsetAudioPage : public test::EmulatedWindowTest {
 protected:
  // The sound panels come from the control factory, as at the program's start.
  static void SetUpTestSuite() { RegisterControlClasses(); }
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    previousFactory_ =
        CMorvanixHS6533Device::SetAudioLibraryFactory([this]() -> std::unique_ptr<audio::AudioLibrary> {
          if (!libraryAvailable_) return nullptr;
          return std::make_unique<ForwardingLibrary>(&fake_, &spy_);
        });
    // A card that serves everything, unless a test scripts another.
    ScriptSoundCard(kEverything);
    previousAnswer_ = SetMessageBoxAnswer([this](const MessageBoxRequest& request) {
      messages_.push_back(request.textId);
      return 1;
    });
  }
  void TearDown() override {
    window.reset();  // the pages go before the fake they call
    SetMessageBoxAnswer(previousAnswer_);
    CMorvanixHS6533Device::SetAudioLibraryFactory(previousFactory_);
    EmulatedWindowTest::TearDown();
  }

  // A headset whose sound card serves `mask` on both devices, with levels
  // to read back.
  void ScriptSoundCard(uint32_t mask) {
    fake_.SetDevices(kFlowPlayback, {kSpeakers});
    fake_.SetDevices(kFlowMicrophone, {kMicrophone});
    fake_.SetProperty(kFlowPlayback, "GetSupportFeature", Features(mask));
    fake_.SetProperty(kFlowMicrophone, "GetSupportFeature", Features(mask));
    for (const char* prefix : {"", "AA"}) {
      const std::string p = prefix;
      fake_.SetProperty(kFlowMicrophone, "Get" + p + "MaxVol", "30.000000");
      fake_.SetProperty(kFlowMicrophone, "Get" + p + "MinVol", "-12.000000");
      fake_.SetProperty(kFlowMicrophone, "Get" + p + "VolStep", "0.500000");
      fake_.SetProperty(kFlowMicrophone, p + "VolumeControl", "9.000000");
    }
    fake_.SetProperty(kFlowMicrophone, "VolumeScalarControl", "0.550000");
    fake_.SetProperty(kFlowMicrophone, "AAVolumeScalarControl", "0.250000");
    fake_.SetProperty(kFlowMicrophone, "MuteControl", "0");
    fake_.SetProperty(kFlowMicrophone, "AAMuteControl", "1");
  }

  // A card as ALSA serves it: the microphone's mixer only; the rest can be
  // neither read nor written.
  void ScriptMixerOnlyCard() {
    ScriptSoundCard(kMixerOnly);
    for (const char* property :
         {"Enable_MAGICVOICE", "MagicVoice_Selection", "Enable_MICECHO", "Enable_EQ_GFX", "Enable_RFX_GFX",
          "RFX_ENVIRONMENT", "RFX_ROOMSIZE", "VirtualSurroundEffectControl", "Enable_ENC_LFX"})
      for (int32_t flow : {kFlowPlayback, kFlowMicrophone}) fake_.FailWrites(flow, property);
    for (int band = 1; band <= kEqBandCount; ++band)
      fake_.FailWrites(kFlowPlayback, "EQ_Slider" + std::to_string(band));
  }
  // Plugs the headset and waits until its page has read it and started its
  // audio on connect (the second device list: one when the page was bound,
  // one on connect).
  CMorvanixHS6533Device* Plug() {
    const size_t lists = DeviceLists();
    EXPECT_TRUE(emulator.Plug(emu::Product::kHeadset));
    // The first time the page is built as well, which starts the audio once more.
    return WaitForHeadset(lists + (headsetSeen_ ? 1 : 2));
  }
  // Waits until the headset's page is connected and the library has built
  // `expected` device lists in all.
  CMorvanixHS6533Device* WaitForHeadset(size_t expected) {
    CMorvanixHS6533Device* headset = nullptr;
    const bool ready = WaitFor(
        [&] {
          if (strip->Headsets().empty()) return false;
          headset = dynamic_cast<CMorvanixHS6533Device*>(strip->Headsets().front());
          return headset && headset->GetCommandChannel().IsConnected() && DeviceLists() >= expected;
        },
        kGenerousWaitMs);
    EXPECT_TRUE(ready) << "the headset's audio start on connect; the library's calls:\n" << fake_.Log();
    headsetSeen_ = true;
    return ready ? headset : nullptr;
  }
  size_t DeviceLists() const {
    return static_cast<size_t>(
        std::count_if(fake_.Calls().begin(), fake_.Calls().end(),
                      [](const FakeAudioCall& c) { return c.call == "CreateDeviceList"; }));
  }
  // Selects the headset and shows the tab `tab`; a driver on its page.
  std::unique_ptr<UiDriver> Open(CMorvanixHS6533Device* headset, const char* tab) {
    SelectDevice(headset);
    auto driver = std::make_unique<UiDriver>(window.get(), headset);
    EXPECT_TRUE(driver->Click(QString::fromLatin1(tab))) << tab;
    return driver;
  }
  static CVoice6533ControlUI* Voice(CMorvanixHS6533Device* headset) {
    return dynamic_cast<CVoice6533ControlUI*>(FindVoicePanel(headset));
  }
  static CMagicControlUI* Magic(CMorvanixHS6533Device* headset) {
    return dynamic_cast<CMagicControlUI*>(FindMagicPanel(headset));
  }
  // The numbers of the selected "6533_eq_option_" n.
  static std::vector<int> SelectedPresets(UiDriver& driver) {
    std::vector<int> selected;
    for (int n = 1; n <= kEqPresetChoices; ++n)
      if (auto* option = driver.FindAs<COptionUI>(QStringLiteral("6533_eq_option_%1").arg(n));
          option && option->IsSelected())
        selected.push_back(n);
    return selected;
  }
  // The library's calls since `mark` (an index into the log).
  std::vector<FakeAudioCall> CallsSince(size_t mark) const {
    return std::vector<FakeAudioCall>(fake_.Calls().begin() + static_cast<std::ptrdiff_t>(mark),
                                      fake_.Calls().end());
  }
  static std::string Describe(const std::vector<FakeAudioCall>& calls) {
    std::string text;
    for (const FakeAudioCall& call : calls) text += call.Describe() + "\n";
    return text;
  }
  // Saves a custom curve under `name` as the user would.
  static bool SaveCurve(UiDriver& driver, const QString& name) {
    auto* edit = driver.FindAs<CEditUI>(QStringLiteral("custom_eq_name_edit"));
    if (!edit) return false;
    edit->clear();
    return (name.isEmpty() || driver.Type(QStringLiteral("custom_eq_name_edit"), name)) &&
           driver.Click(QStringLiteral("hs_EQ_btn_save"));
  }

  FakeAudioLibrary fake_;
  ForwardingLibrary::Spy spy_;
  bool libraryAvailable_ = true;
  bool headsetSeen_ = false;
  std::vector<QString> messages_;
  CMorvanixHS6533Device::AudioLibraryFactory previousFactory_;
  MessageBoxAnswer previousAnswer_;
};

TEST_F(HeadsetAudioPage, ABandMovedOnPresetFiveTurnsToCustomBeforeTheBandIsWritten) {
  CMorvanixHS6533Device* headset = Plug();
  ASSERT_NE(headset, nullptr);
  auto driver = Open(headset, "6533_voice_Op_tab");
  // A stored curve, chosen, then preset 5.
  ASSERT_TRUE(driver->Click(QStringLiteral("6533_eq_option_13")));
  ASSERT_TRUE(SaveCurve(*driver, QStringLiteral("Mine")));
  ASSERT_EQ(Voice(headset)->GetEqSelection(), 0);
  ASSERT_TRUE(driver->Click(QStringLiteral("6533_eq_option_5")));
  ASSERT_EQ(SelectedPresets(*driver), std::vector<int>{5});

  // What the panel showed when the band reached the library.
  std::optional<int> presetAtWrite, selectionAtWrite;
  spy_ = [&](std::string_view property, int32_t set) {
    if (set == 1 && property == "EQ_Slider4" && !presetAtWrite) {
      presetAtWrite = Voice(headset)->GetEqPreset();
      selectionAtWrite = Voice(headset)->GetEqSelection();
    }
  };
  const size_t mark = fake_.Calls().size();
  ASSERT_TRUE(driver->SetSliderValue(QStringLiteral("6533_eq_hz_slider_3"), 7));
  spy_ = nullptr;
  const std::vector<FakeAudioCall> calls = CallsSince(mark);
  const std::optional<FakeAudioCall> band = WriteOf(calls, "EQ_Slider4");
  ASSERT_TRUE(band.has_value()) << Describe(calls);
  EXPECT_EQ(band->valueInt, 7) << Describe(calls);
  EXPECT_EQ(band->record, kSpeakers) << "the equaliser is the playback device's";
  ASSERT_TRUE(presetAtWrite.has_value());
  EXPECT_EQ(*presetAtWrite, kEqTypeCustom) << "the preset had turned to custom before the write";
  EXPECT_EQ(*selectionAtWrite, -1) << "no stored curve was chosen any more at the write";
  EXPECT_EQ(SelectedPresets(*driver), std::vector<int>{13}) << "the options show custom";
  EXPECT_TRUE(driver->Find(QStringLiteral("custom_eq_name_combo"))->IsEnabled())
      << "the custom curves are offered";
}

TEST_F(HeadsetAudioPage, CustomCurveNamesFollowTheRulesOfSaving) {
  CMorvanixHS6533Device* headset = Plug();
  ASSERT_NE(headset, nullptr);
  auto driver = Open(headset, "6533_voice_Op_tab");
  ASSERT_TRUE(driver->Click(QStringLiteral("6533_eq_option_13")));
  CVoice6533ControlUI* voice = Voice(headset);
  struct Case {
    const char* name;
    QString typed;
    int count;       // curves afterwards
    bool toldInUse;  // "message_text_5" shown
    int selection;   // chosen afterwards
  };
  const Case cases[] = {
      {"a new name", QStringLiteral("Bass"), 1, false, 0},
      {"the same name in other case", QStringLiteral("bASS"), 1, true, 0},
      {"spaces around an existing name", QStringLiteral("  Bass "), 1, true, 0},
      {"a second name", QStringLiteral("Treble"), 2, false, 1},
      {"no name: over the chosen curve", QString(), 2, false, 1},
  };
  for (const Case& c : cases) {
    messages_.clear();
    ASSERT_TRUE(SaveCurve(*driver, c.typed)) << c.name;
    EXPECT_EQ(voice->GetEqCount(), c.count) << c.name;
    EXPECT_EQ(messages_,
              c.toldInUse ? std::vector<QString>{QStringLiteral("message_text_5")} : std::vector<QString>{})
        << c.name;
    EXPECT_EQ(voice->GetEqSelection(), c.selection) << c.name;
  }
  // No name and no curve chosen: refused, no message.
  voice->SelectEq(-1);
  messages_.clear();
  ASSERT_TRUE(SaveCurve(*driver, QString()));
  EXPECT_EQ(voice->GetEqCount(), 2);
  EXPECT_TRUE(messages_.empty()) << "no message for a save without name or curve";

  // Up to twenty; the twenty-first is refused without a message.
  for (int n = 3; n <= kMaxCustomEqs; ++n)
    ASSERT_TRUE(SaveCurve(*driver, QStringLiteral("Curve %1").arg(n))) << n;
  ASSERT_EQ(voice->GetEqCount(), kMaxCustomEqs);
  messages_.clear();
  ASSERT_TRUE(SaveCurve(*driver, QStringLiteral("One too many")));
  EXPECT_EQ(voice->GetEqCount(), kMaxCustomEqs) << "the 21st curve is refused";
  EXPECT_TRUE(messages_.empty()) << "without a message";
  for (int i = 0; i < voice->GetEqCount(); ++i)
    EXPECT_NE(voice->GetEqNameAt(i), QStringLiteral("One too many")) << i;
}

TEST_F(HeadsetAudioPage, TheVoiceChangerTurnsTheEchoOffWhenSwitchedOn) {
  CMorvanixHS6533Device* headset = Plug();
  ASSERT_NE(headset, nullptr);
  auto driver = Open(headset, "magic_Op_tab");
  ASSERT_FALSE(Magic(headset)->IsVoiceEnabled());
  struct Case {
    const char* name;
    int enabled;              // "Enable_MAGICVOICE" written
    std::optional<int> echo;  // "Enable_MICECHO" written, or not at all
  };
  const Case cases[] = {{"on", 1, 0}, {"off", 0, std::nullopt}, {"on again", 1, 0}};
  for (const Case& c : cases) {
    const size_t mark = fake_.Calls().size();
    ASSERT_TRUE(driver->Click(QStringLiteral("magic_enable_option"))) << c.name;
    const std::vector<FakeAudioCall> calls = CallsSince(mark);
    const std::optional<FakeAudioCall> enable = WriteOf(calls, "Enable_MAGICVOICE");
    ASSERT_TRUE(enable.has_value()) << c.name << "\n" << Describe(calls);
    EXPECT_EQ(enable->valueInt, c.enabled) << c.name;
    EXPECT_EQ(enable->record, kMicrophone) << c.name;
    const std::optional<FakeAudioCall> echo = WriteOf(calls, "Enable_MICECHO");
    EXPECT_EQ(echo.has_value(), c.echo.has_value()) << c.name << "\n" << Describe(calls);
    if (echo && c.echo) {
      EXPECT_EQ(echo->valueInt, *c.echo) << c.name;
    }
    EXPECT_EQ(driver->Find(QStringLiteral("magic_option_layout"))->IsEnabled(), c.enabled == 1) << c.name;
  }
  // A voice: the library counts from 0.
  const size_t mark = fake_.Calls().size();
  ASSERT_TRUE(driver->Click(QStringLiteral("magic_option_3")));
  const std::optional<FakeAudioCall> voice = WriteOf(CallsSince(mark), "MagicVoice_Selection");
  ASSERT_TRUE(voice.has_value()) << Describe(CallsSince(mark));
  EXPECT_EQ(voice->valueInt, 2);
  EXPECT_EQ(Magic(headset)->GetVoice(), 3);
  // A voice the changer does not have: none shown, nothing written (the
  // fence: the mute write after it is the first call).
  const size_t before = fake_.Calls().size();
  headset->SetVoiceChanger(7);
  EXPECT_EQ(Magic(headset)->GetVoice(), 0) << "voice 7 shows none";
  headset->ToggleMicMute();
  const std::vector<FakeAudioCall> after = CallsSince(before);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().property, "MuteControl") << "voice 7 made a call:\n" << Describe(after);
}

TEST_F(HeadsetAudioPage, ARefusedWritePutsTheControlBack) {
  CMorvanixHS6533Device* headset = Plug();
  ASSERT_NE(headset, nullptr);
  auto driver = Open(headset, "6533_voice_Op_tab");
  CVoice6533ControlUI* voice = Voice(headset);
  ASSERT_TRUE(voice->IsMicIn()) << "the driver's mute 0 shows the microphone on";
  ASSERT_FALSE(voice->IsMicMonitor()) << "the driver's monitor mute 1 shows monitoring off";
  ASSERT_EQ(voice->GetMicInLevel(), 55) << "the driver's 0.55";
  struct Case {
    const char* name;
    const char* control;
    const char* property;
    bool fails;
    std::function<bool()> shown;  // the switch or level afterwards
    bool expected;
  };
  const Case cases[] = {
      {"microphone mute refused", "6533_MicIn_option", "MuteControl", true, [&] { return voice->IsMicIn(); },
       true},
      {"microphone mute taken", "6533_MicIn_option", "MuteControl", false, [&] { return voice->IsMicIn(); },
       false},
      {"monitor mute refused", "6533_MicMoniter_option", "AAMuteControl", true,
       [&] { return voice->IsMicMonitor(); }, false},
      {"monitor mute taken", "6533_MicMoniter_option", "AAMuteControl", false,
       [&] { return voice->IsMicMonitor(); }, true},
  };
  for (const Case& c : cases) {
    fake_.FailWrites(kFlowMicrophone, c.property, c.fails);
    const size_t mark = fake_.Calls().size();
    ASSERT_TRUE(driver->Click(QString::fromLatin1(c.control))) << c.name;
    EXPECT_TRUE(WriteOf(CallsSince(mark), c.property).has_value()) << c.name << ": the write was tried";
    EXPECT_EQ(c.shown(), c.expected) << c.name;
  }
  // A level: written as a fraction with parameter -1; refused, the slider goes back.
  struct Level {
    const char* name;
    bool fails;
    int set;
    int shown;
  } levels[] = {{"level taken", false, 40, 40}, {"level refused", true, 75, 40}};
  for (const Level& l : levels) {
    fake_.FailWrites(kFlowMicrophone, "VolumeScalarControl", l.fails);
    const size_t mark = fake_.Calls().size();
    ASSERT_TRUE(driver->SetSliderValue(QStringLiteral("6533_MicIn_slider"), l.set)) << l.name;
    const std::optional<FakeAudioCall> write = WriteOf(CallsSince(mark), "VolumeScalarControl");
    ASSERT_TRUE(write.has_value()) << l.name << "\n" << Describe(CallsSince(mark));
    EXPECT_FLOAT_EQ(write->valueFloat, static_cast<float>(l.set) / 100.0f) << l.name;
    EXPECT_TRUE(write->hasParameter && write->parameter[0] == -1) << l.name;
    EXPECT_EQ(voice->GetMicInLevel(), l.shown) << l.name;
  }
  EXPECT_EQ(driver->Find(QStringLiteral("6533_MicIn_value"))->GetText(), QStringLiteral("9.00 dB"))
      << "the driver's volume text beside the slider";
}

TEST_F(HeadsetAudioPage, WhatTheDriverCannotServeIsDisabledWithTheReasonAndFollowsTheCard) {
  struct Case {
    const char* name;
    bool card;       // the sound card is there
    uint32_t mask;   // what it serves
    const char* eq;  // the reason each group shows ("" for usable)
    const char* mic;
    const char* monitor;
    const char* voiceChanger;
  };
  const Case cases[] = {
      {"no sound card", false, 0, "voice_reason_no_card", "voice_reason_no_card", "voice_reason_no_card",
       "voice_reason_no_card"},
      {"the mixer only", true, kMixerOnly, "voice_reason_not_supported", "", "",
       "voice_reason_not_supported"},
      {"everything", true, kEverything, "", "", "", ""},
      {"the card gone again", false, 0, "voice_reason_no_card", "voice_reason_no_card",
       "voice_reason_no_card", "voice_reason_no_card"},
  };
  auto text = [](const char* id) { return *id ? CResourceManager::GetInstance().GetText(id) : QString(); };
  for (const Case& c : cases) {
    if (c.card) {
      ScriptSoundCard(c.mask);
    } else {
      fake_.SetDevices(kFlowPlayback, {});
      fake_.SetDevices(kFlowMicrophone, {});
    }
    // Each connect starts the audio again and follows the card.
    CMorvanixHS6533Device* headset = Plug();
    ASSERT_NE(headset, nullptr) << c.name;
    UiDriver driver(window.get(), headset);
    const struct {
      const char* control;
      const char* reason;
    } checks[] = {{"6533_eq_option_1", c.eq},
                  {"6533_eq_hz_slider_0", c.eq},
                  {"6533_MicIn_option", c.mic},
                  {"6533_MicIn_slider", c.mic},
                  {"6533_MicMoniter_option", c.monitor},
                  {"6533_MicMoniter_slider", c.monitor},
                  {"magic_enable_option", c.voiceChanger}};
    for (const auto& check : checks) {
      CControlUI* control = driver.Find(QString::fromLatin1(check.control));
      ASSERT_NE(control, nullptr) << c.name << ": " << check.control;
      EXPECT_EQ(control->IsEnabled(), *check.reason == 0) << c.name << ": " << check.control;
      EXPECT_EQ(control->GetToolTip(), text(check.reason)) << c.name << ": " << check.control;
    }
    // The surround switch is never offered; its card says why.
    CControlUI* surround = driver.Find(QStringLiteral("virtual_surround_option"));
    ASSERT_NE(surround, nullptr);
    EXPECT_FALSE(surround->IsEnabled()) << c.name;
    EXPECT_FALSE(surround->GetToolTip().isEmpty()) << c.name;
    EXPECT_EQ(driver.Find(QStringLiteral("virtual_notice_text"))->GetText(), surround->GetToolTip())
        << c.name;
    ASSERT_TRUE(emulator.Unplug(emu::Product::kHeadset)) << c.name;
    ASSERT_TRUE(WaitFor([&] { return !headset->GetCommandChannel().IsConnected(); }, kGenerousWaitMs))
        << c.name;
  }
}

TEST_F(HeadsetAudioPage, WithoutALibraryNothingIsCalledAndEveryGroupSaysSo) {
  libraryAvailable_ = false;
  CMorvanixHS6533Device* headset = nullptr;
  ASSERT_TRUE(emulator.Plug(emu::Product::kHeadset));
  ASSERT_TRUE(WaitFor(
      [&] {
        if (strip->Headsets().empty()) return false;
        headset = dynamic_cast<CMorvanixHS6533Device*>(strip->Headsets().front());
        return headset && headset->GetCommandChannel().IsConnected() && Voice(headset) &&
               !Voice(headset)->GetAvailability(SoundGroup::kMicrophone).isEmpty();
      },
      kGenerousWaitMs));
  UiDriver driver(window.get(), headset);
  for (const char* name :
       {"6533_eq_option_5", "6533_MicIn_slider", "6533_MicMoniter_option", "magic_enable_option"}) {
    CControlUI* control = driver.Find(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_FALSE(control->IsEnabled()) << name;
    EXPECT_EQ(control->GetToolTip(), CResourceManager::GetInstance().GetText("voice_reason_no_driver"))
        << name;
  }
  // The operations do nothing.
  headset->ToggleMicMute();
  headset->SelectEqType(3);
  EXPECT_TRUE(fake_.Calls().empty()) << fake_.Log();
}

// The program started anew on a system whose driver serves only the
// microphone's mixer (as ALSA does): what it cannot read back comes from the
// profile, and shows, disabled, as it was set.
TEST_F(HeadsetAudioPage, SettingsSurviveARestartThroughTheProfile) {
  CMorvanixHS6533Device* headset = Plug();
  ASSERT_NE(headset, nullptr);
  {
    auto driver = Open(headset, "magic_Op_tab");
    ASSERT_TRUE(driver->Click(QStringLiteral("magic_enable_option")));
    ASSERT_TRUE(driver->Click(QStringLiteral("magic_option_3")));
    ASSERT_TRUE(driver->Click(QStringLiteral("6533_voice_Op_tab")));
    ASSERT_TRUE(driver->Click(QStringLiteral("6533_eq_option_13")));
    ASSERT_TRUE(driver->SetSliderValue(QStringLiteral("6533_eq_hz_slider_2"), -9));
    ASSERT_TRUE(SaveCurve(*driver, QStringLiteral("Mine")));
    ASSERT_TRUE(SaveCurve(*driver, QStringLiteral("Yours")));
    ASSERT_TRUE(driver->Click(QStringLiteral("6533_eq_option_7")));
    ASSERT_TRUE(driver->SetSliderValue(QStringLiteral("6533_MicMoniter_slider"), 64));
  }
  const std::filesystem::path profile = headset->Accessory().Profile().GetProfilePath();

  window.reset();
  fake_ = FakeAudioLibrary();
  ScriptMixerOnlyCard();
  fake_.SetProperty(kFlowMicrophone, "AAVolumeScalarControl", "0.640000");  // the card kept its level
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  headset = WaitForHeadset(2);
  ASSERT_NE(headset, nullptr);
  ASSERT_EQ(headset->Accessory().Profile().GetProfilePath(), profile) << "the same profile";
  CVoice6533ControlUI* voice = Voice(headset);
  CMagicControlUI* magic = Magic(headset);
  struct Case {
    const char* name;
    int shown;
    int expected;
  } cases[] = {{"voice changer on", magic->IsVoiceEnabled() ? 1 : 0, 1},
               {"voice 3", magic->GetVoice(), 3},
               {"preset 7", voice->GetEqPreset(), 7},
               {"curves", voice->GetEqCount(), 2},
               {"monitoring level from the card", voice->GetMicMonitorLevel(), 64},
               // Preset 7 is 14, 10, 4, 0, -4, -3, -1, 1, 2, 3.
               {"preset 7's first gain", voice->GetBand(0), 14},
               {"preset 7's fifth gain", voice->GetBand(4), -4},
               {"preset 7's last gain", voice->GetBand(9), 3}};
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected) << c.name;
  EXPECT_EQ(voice->GetEqNameAt(0), QStringLiteral("Mine"));
  EXPECT_EQ(voice->GetEqNameAt(1), QStringLiteral("Yours"));
  // Shown as kept, but not offered: the driver does not serve them.
  UiDriver driver(window.get(), headset);
  for (const char* name : {"magic_enable_option", "6533_eq_option_7"})
    EXPECT_FALSE(driver.Find(QString::fromLatin1(name))->IsEnabled()) << name;
  EXPECT_TRUE(driver.Find(QStringLiteral("6533_MicMoniter_slider"))->IsEnabled());
}

TEST_F(HeadsetAudioPage, TheHandlersTakeTheHeadsetsEventsOnlyWhileItIsTheSelectedDevice) {
  CMorvanixHS6533Device* headset = Plug();
  ASSERT_NE(headset, nullptr);
  ASSERT_TRUE(emulator.Plug(emu::Product::kMousePad));
  ASSERT_TRUE(WaitFor([&] { return !strip->MousePads().empty(); }, kGenerousWaitMs));
  UiDriver driver(window.get(), headset);
  struct Case {
    const char* name;
    CMorvanixUSBDevice* selected;
    bool written;
  };
  const Case cases[] = {{"the pad selected", strip->MousePads().front(), false},
                        {"the headset selected", headset, true}};
  for (const Case& c : cases) {
    SelectDevice(c.selected);
    const size_t mark = fake_.Calls().size();
    ASSERT_TRUE(driver.SetSliderValue(QStringLiteral("6533_MicIn_slider"), 20)) << c.name;
    // The fence: the headset's own operation, called directly, is logged after.
    headset->ToggleMonitorMute();
    const std::vector<FakeAudioCall> calls = CallsSince(mark);
    EXPECT_EQ(WriteOf(calls, "VolumeScalarControl").has_value(), c.written) << c.name << "\n"
                                                                            << Describe(calls);
    EXPECT_TRUE(WriteOf(calls, "AAMuteControl").has_value()) << c.name << ": the fence\n" << Describe(calls);
  }
}

// A profile reload (another profile chosen) shows the profile's settings
// where the driver holds none, but the levels the sound card has: the panel
// never shows a level the card does not hold.
TEST_F(HeadsetAudioPage, AProfileReloadShowsTheProfilesSettingsAndTheCardsLevels) {
  ScriptMixerOnlyCard();
  CMorvanixHS6533Device* headset = Plug();
  ASSERT_NE(headset, nullptr);
  const std::filesystem::path file = headset->Accessory().Profile().GetProfilePath();
  Json::Value document = JsonFileStore().ReadJsonFile(file);
  ASSERT_TRUE(document.isObject()) << file;
  Json::Value& stages = document["Device"][0]["SystemSetStages"];
  stages["EqType"] = 9;
  stages["MagicEnable"] = 1;
  stages["MagicType"] = 2;
  stages["MicInValue"] = 12;       // the card says 0.55
  stages["MicMoniterValue"] = 90;  // the card says 0.25
  ASSERT_EQ(JsonFileStore().WriteJsonFile(file, document), 0);
  // What the profile panel does when a profile is chosen.
  headset->ReloadProfile();
  headset->RefreshPanel();
  CVoice6533ControlUI* voice = Voice(headset);
  CMagicControlUI* magic = Magic(headset);
  struct Case {
    const char* name;
    int shown;
    int expected;
  } cases[] = {{"preset from the profile", voice->GetEqPreset(), 9},
               {"voice changer from the profile", magic->IsVoiceEnabled() ? 1 : 0, 1},
               {"voice from the profile", magic->GetVoice(), 2},
               // Preset 9 is 8, 2, -4, -8, 1, 3, 8, 11, 14, 16.
               {"preset 9's fourth gain", voice->GetBand(3), -8},
               {"microphone level from the card", voice->GetMicInLevel(), 55},
               {"monitoring level from the card", voice->GetMicMonitorLevel(), 25}};
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected) << c.name;
}

// Deleting a curve shows and applies what comes next: curve 0, or preset 1
// when none is left (its gains reach the headset as well as the sliders).
TEST_F(HeadsetAudioPage, DeletingACurveAppliesWhatThePanelShowsNext) {
  CMorvanixHS6533Device* headset = Plug();
  ASSERT_NE(headset, nullptr);
  auto driver = Open(headset, "6533_voice_Op_tab");
  CVoice6533ControlUI* voice = Voice(headset);
  ASSERT_TRUE(driver->Click(QStringLiteral("6533_eq_option_13")));
  for (const auto& [name, gain] : {std::pair{"A", 5}, std::pair{"B", -6}}) {
    ASSERT_TRUE(driver->SetSliderValue(QStringLiteral("6533_eq_hz_slider_0"), gain)) << name;
    ASSERT_TRUE(SaveCurve(*driver, QString::fromLatin1(name))) << name;
  }
  ASSERT_EQ(voice->GetEqCount(), 2);
  ASSERT_EQ(voice->GetEqSelection(), 1);
  struct Case {
    const char* name;
    int count;      // curves left
    int preset;     // shown
    int selection;  // shown
    bool layout;    // the custom curves offered
    int firstGain;  // slider 0 and "EQ_Slider1"
  };
  const Case cases[] = {{"B deleted: curve A", 1, 13, 0, true, 5},
                        // Preset 1 is 7, 11, 2, -3, -1, 4, 9, 12, 9, 5.
                        {"A deleted: preset 1", 0, 1, -1, false, 7}};
  for (const Case& c : cases) {
    const size_t mark = fake_.Calls().size();
    ASSERT_TRUE(driver->Click(QStringLiteral("hs_EQ_btn_delete"))) << c.name;
    EXPECT_EQ(voice->GetEqCount(), c.count) << c.name;
    EXPECT_EQ(SelectedPresets(*driver), std::vector<int>{c.preset}) << c.name;
    EXPECT_EQ(voice->GetEqSelection(), c.selection) << c.name;
    EXPECT_EQ(driver->Find(QStringLiteral("custom_eq_option_layout"))->IsEnabled(), c.layout) << c.name;
    EXPECT_EQ(voice->GetBand(0), c.firstGain) << c.name;
    const std::optional<FakeAudioCall> band = WriteOf(CallsSince(mark), "EQ_Slider1");
    ASSERT_TRUE(band.has_value()) << c.name << "\n" << Describe(CallsSince(mark));
    EXPECT_EQ(band->valueInt, c.firstGain) << c.name;
  }
}

}  // namespace
}  // namespace korvath
