// The headset's sound panels (CVoice6533ControlUI, CMagicControlUI) on the
// shipped skin's headset page, without a device: the choices' ranges, the
// custom curve list (names shown as typed, never as language texts), what a
// hand-edited skin without the controls reads as, and the groups the sound
// driver cannot serve (disabled, with the reason as tooltip and notice, in
// the current language).
#include "panels/voice_control.h"

#include <gtest/gtest.h>

#include <QSize>
#include <cstdlib>
#include <memory>

#include "panels/magic_control.h"
#include "ui/controls.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

// The builder asks this callback for every custom class name in the skin XML. The two panel names
// are matched case-insensitively and checked first, because both also start with "C" and would
// otherwise become plain layouts. Any other name beginning "Morvanix" or "C" (case-sensitive), or
// equal to "LightControl", is stood in by a horizontal layout. Every other name gets nullptr.
class PageClasses : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const QString& name) override {
    if (name.compare(QLatin1String("CVoice6533ControlUI"), Qt::CaseInsensitive) == 0)
      return new CVoice6533ControlUI;
    if (name.compare(QLatin1String("CMagicControlUI"), Qt::CaseInsensitive) == 0) return new CMagicControlUI;
    // The rest of the page (its device class, the other cards) as plain layouts.
    if (name.startsWith(QLatin1String("Morvanix")) || name.startsWith(QLatin1String("C")) ||
        name == QLatin1String("LightControl"))
      return new CHorizontalLayoutUI;
    return nullptr;
  }
};

// Looks up the text in whichever language is loaded at the time of the call, so after a switch to
// zh_CN it returns the Chinese text. The language-change test relies on that.
QString En(const char* id) {
  return CResourceManager::GetInstance().GetText(QString::fromLatin1(id));
}

class SoundPanels : public testing::Test {
 protected:
  // The resource manager is a singleton, so every test starts from the skin under KORVATH_DATA_DIR
  // with English loaded. Any ASSERT that fails here stops the test before its body runs.
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin/");
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
    CControlUI* root = CDialogBuilder().Create("XML\\DeviceXml\\hs6533device.xml", &classes_, nullptr);
    ASSERT_NE(root, nullptr);
    // page_ takes ownership of the root's widget, so the whole page is destroyed with the fixture.
    // voice_ and magic_ only point into it.
    page_.reset(root->GetWidget());
    voice_ = dynamic_cast<CVoice6533ControlUI*>(FindVoicePanel(root));
    magic_ = dynamic_cast<CMagicControlUI*>(FindMagicPanel(root));
    ASSERT_NE(voice_, nullptr);
    ASSERT_NE(magic_, nullptr);
  }
  // Some tests switch the shared resource manager to zh_CN, so English is restored here for the
  // tests that follow.
  void TearDown() override { ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/en.xml")); }
  // The cast also yields nullptr for a control of the wrong type. The EXPECT records the failure
  // but lets the test go on, so callers that dereference the result ASSERT on it first.
  template <typename T = CControlUI>
  T* Find(const QString& name) {
    auto* control = dynamic_cast<T*>(
        CPaintManagerUI::FindSubControlByName(page_ ? CControlUI::FromWidget(page_.get()) : nullptr, name));
    EXPECT_NE(control, nullptr) << name.toStdString();
    return control;
  }
  // The numbers of the selected options "<prefix>1".."<prefix><count>".
  std::vector<int> Selected(const char* prefix, int count) {
    // An option missing from the page fails inside Find and simply counts as unselected.
    std::vector<int> selected;
    for (int n = 1; n <= count; ++n)
      if (auto* option = Find<COptionUI>(QString::fromLatin1(prefix) + QString::number(n));
          option && option->IsSelected())
        selected.push_back(n);
    return selected;
  }

  PageClasses classes_;
  std::unique_ptr<QWidget> page_;
  CVoice6533ControlUI* voice_ = nullptr;
  CMagicControlUI* magic_ = nullptr;
};

// Each case first selects a valid choice, so an out-of-range number must both store 0 and clear
// that earlier selection. For example, 14 is one past the last preset, so the case expects 0 and
// no option selected.
TEST_F(SoundPanels, ChoicesOutsideTheirRangeSelectNothingAndStoreZero) {
  struct Case {
    const char* name;
    int n;
    int stored;
  };
  const Case presets[] = {{"preset 5", 5, 5},   {"preset 13 (custom)", 13, 13}, {"preset 1", 1, 1},
                          {"none", 0, 0},       {"past the last", 14, 0},       {"negative", -1, 0},
                          {"far past", 1000, 0}};
  for (const Case& c : presets) {
    voice_->SelectEqPreset(7);  // something selected before, which must go
    voice_->SelectEqPreset(c.n);
    EXPECT_EQ(voice_->GetEqPreset(), c.stored) << c.name;
    EXPECT_EQ(Selected("6533_eq_option_", kEqPresetChoices),
              c.stored ? std::vector<int>{c.stored} : std::vector<int>{})
        << c.name;
  }
  // 7 lies outside the voice choices and reads back as 0, like 0 and -3.
  const Case voices[] = {{"voice 2", 2, 2}, {"voice 4", 4, 4},   {"voice 7", 7, 0},
                         {"none", 0, 0},    {"negative", -3, 0}, {"voice 1", 1, 1}};
  for (const Case& c : voices) {
    magic_->SelectVoice(3);
    magic_->SelectVoice(c.n);
    EXPECT_EQ(magic_->GetVoice(), c.stored) << c.name;
    EXPECT_EQ(Selected("magic_option_", kVoiceChoices),
              c.stored ? std::vector<int>{c.stored} : std::vector<int>{})
        << c.name;
  }
}

TEST_F(SoundPanels, BandsAndLevelsHoldEveryPresetGainAndPercent) {
  // The built-in curves reach from -13 to 18 dB; the sliders hold both ends
  // and are symmetric about 0.
  for (int band = 0; band < kEqBandSliders; ++band) {
    // 0 comes last so each band is left flat for the slider check and for later bands.
    for (int gain : {-13, 18, 0}) {
      voice_->SetBand(band, gain);
      EXPECT_EQ(voice_->GetBand(band), gain) << "band " << band << " gain " << gain;
    }
    auto* slider = Find<CSliderUI>(QStringLiteral("6533_eq_hz_slider_%1").arg(band));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetMinValue(), -slider->GetMaxValue()) << "band " << band;
  }
  // The two levels take complementary percents (0/100, 37/63, 100/0), so both ends of both sliders
  // are covered.
  for (int percent : {0, 37, 100}) {
    voice_->SetMicInLevel(percent);
    voice_->SetMicMonitorLevel(100 - percent);
    EXPECT_EQ(voice_->GetMicInLevel(), percent);
    EXPECT_EQ(voice_->GetMicMonitorLevel(), 100 - percent);
  }
}

// The names include a language id, a "%1" placeholder, non-Latin text and another id. Each must
// come back unchanged from the panel and from the combo's user data, and each combo row must be
// kEqEntryHeightPx tall.
TEST_F(SoundPanels, CustomCurvesShowTheirNamesAsTypedAndSelectingEmptiesTheEdit) {
  // Names that are also language text ids, or look like placeholders, stay as typed.
  const QString names[] = {QStringLiteral("voice_eq_save_text"), QStringLiteral("Rock %1"),
                           QStringLiteral("低音"), QStringLiteral("message_text_5")};
  for (const QString& name : names) voice_->AddEqName(name);
  auto* combo = Find<CComboUI>(QStringLiteral("custom_eq_name_combo"));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(voice_->GetEqCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const QString name = names[i];
    EXPECT_EQ(voice_->GetEqNameAt(i), name) << i;
    EXPECT_EQ(combo->GetItemUserData(i), name) << i;
    EXPECT_EQ(combo->itemData(i, Qt::SizeHintRole).toSize().height(), CVoice6533ControlUI::kEqEntryHeightPx)
        << i;
  }
  // A language change leaves the names alone.
  ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/zh_CN.xml"));
  CResourceManager::GetInstance().ReloadText();
  // ReloadText re-applies language texts. Only the first name is checked here, because it is a
  // real language id and would change if it were translated.
  EXPECT_EQ(voice_->GetEqNameAt(0), names[0]) << "a name is no language text id";

  // Puts text in the name edit so that the next step can show SelectEq clearing it.
  voice_->SetEqName(QStringLiteral("typed"));
  voice_->SelectEq(2);
  EXPECT_EQ(voice_->GetEqSelection(), 2);
  EXPECT_EQ(voice_->GetEqName(), QString()) << "selecting empties the name edit";
  // Removing index 1 drops "Rock %1", so "低音" moves from index 2 to index 1.
  voice_->RemoveEqAt(1);
  EXPECT_EQ(voice_->GetEqCount(), 3);
  EXPECT_EQ(voice_->GetEqNameAt(1), names[2]) << "the later entries move up";
  voice_->RemoveEqAt(7);  // not in the list
  EXPECT_EQ(voice_->GetEqCount(), 3);
  // -1 means no selection, and it is stored as given.
  voice_->SelectEq(-1);
  EXPECT_EQ(voice_->GetEqSelection(), -1);
  voice_->RemoveAllEq();
  EXPECT_EQ(voice_->GetEqCount(), 0);
}

// Panels built on their own, without a page, have no child controls. Every setter then does
// nothing, and the getters return -1 for values, 0 for the count, false for switches and an empty
// string for names.
TEST(SoundPanelsWithoutControls, ReadAsTheirDefaultsAndIgnoreSets) {
  // A hand-edited skin whose cards lost their controls.
  CVoice6533ControlUI voice;
  CMagicControlUI magic;
  voice.SetBand(0, 5);
  voice.SetMicInLevel(50);
  voice.SetEqName(QStringLiteral("x"));
  voice.AddEqName(QStringLiteral("x"));
  voice.SetMicIn(true);
  magic.SetVoiceEnabled(true);
  // The got values are read when the array is initialised, that is, after all the sets above have
  // run.
  struct Case {
    const char* name;
    int got;
    int expected;
  } cases[] = {{"GetBand", voice.GetBand(0), -1},
               {"GetMicInLevel", voice.GetMicInLevel(), -1},
               {"GetMicMonitorLevel", voice.GetMicMonitorLevel(), -1},
               {"GetEqSelection", voice.GetEqSelection(), -1},
               {"GetEqCount", voice.GetEqCount(), 0},
               {"IsMicIn", voice.IsMicIn() ? 1 : 0, 0},
               {"IsVoiceEnabled", magic.IsVoiceEnabled() ? 1 : 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_EQ(voice.GetEqName(), QString());
  EXPECT_EQ(voice.GetEqNameAt(0), QString());
}

// The cases run in order on one page, and each case is restored to served before the next begins.
// That way the untouched controls of one case are not still disabled by the case before it.
TEST_F(SoundPanels, AGroupTheDriverCannotServeIsDisabledAndSaysWhy) {
  struct Case {
    const char* name;
    SoundGroup group;
    const char* reason;
    std::vector<const char*> controls;   // disabled, with the reason as tooltip
    std::vector<const char*> untouched;  // another group's, still usable
  };
  // The microphone reason must leave the monitoring switch usable, and the monitoring reason must
  // leave the microphone slider usable, so the two groups are kept apart.
  const Case cases[] = {
      {"equaliser",
       SoundGroup::kEqualizer,
       "voice_reason_not_supported",
       {"6533_eq_option_1", "6533_eq_option_13", "6533_eq_hz_slider_0", "6533_eq_hz_slider_9"},
       {"6533_MicIn_option", "6533_MicIn_slider", "6533_MicMoniter_slider"}},
      {"microphone",
       SoundGroup::kMicrophone,
       "voice_reason_no_card",
       {"6533_MicIn_option", "6533_MicIn_slider"},
       {"6533_MicMoniter_option", "6533_eq_option_1"}},
      {"monitoring",
       SoundGroup::kMonitor,
       "voice_reason_no_driver",
       {"6533_MicMoniter_option", "6533_MicMoniter_slider"},
       {"6533_MicIn_slider", "6533_eq_hz_slider_4"}},
  };
  CControlUI* notice = Find(QStringLiteral("voice_notice_text"));
  ASSERT_NE(notice, nullptr);
  for (const Case& c : cases) {
    voice_->SetAvailability(c.group, QString::fromLatin1(c.reason));
    EXPECT_EQ(voice_->GetAvailability(c.group), QString::fromLatin1(c.reason)) << c.name;
    for (const char* name : c.controls) {
      CControlUI* control = Find(QString::fromLatin1(name));
      ASSERT_NE(control, nullptr) << c.name;
      EXPECT_FALSE(control->IsEnabled()) << c.name << ": " << name;
      // The expected tooltip is the reason's text in the current language, not the reason id
      // itself.
      EXPECT_EQ(control->GetToolTip(), En(c.reason)) << c.name << ": " << name;
    }
    for (const char* name : c.untouched) {
      CControlUI* control = Find(QString::fromLatin1(name));
      ASSERT_NE(control, nullptr) << c.name;
      EXPECT_TRUE(control->IsEnabled()) << c.name << ": " << name;
      EXPECT_TRUE(control->GetToolTip().isEmpty()) << c.name << ": " << name;
    }
    EXPECT_TRUE(notice->IsVisible()) << c.name;
    // The test only requires the reason's text to appear somewhere in the notice, not to be its
    // whole text.
    EXPECT_TRUE(notice->GetText().contains(En(c.reason)))
        << c.name << ": " << notice->GetText().toStdString();
    // An empty reason marks the group as served again: its controls are re-enabled, their tooltips
    // cleared and the notice hidden.
    voice_->SetAvailability(c.group, QString());
    for (const char* name : c.controls) {
      CControlUI* control = Find(QString::fromLatin1(name));
      EXPECT_TRUE(control->IsEnabled()) << c.name << " served again: " << name;
      EXPECT_TRUE(control->GetToolTip().isEmpty()) << c.name << " served again: " << name;
    }
    EXPECT_FALSE(notice->IsVisible()) << c.name << " served again";
  }
}

// The cases run in order. On and served enables the layout; off disables it; a reason disables it
// even while the switch is on; and clearing the reason restores it. In each case the availability
// is set before the switch.
TEST_F(SoundPanels, LayoutsFollowTheirSwitchOnlyWhileServed) {
  CControlUI* custom = Find(QStringLiteral("custom_eq_option_layout"));
  CControlUI* voices = Find(QStringLiteral("magic_option_layout"));
  CControlUI* enable = Find(QStringLiteral("magic_enable_option"));
  ASSERT_TRUE(custom && voices && enable);
  struct Case {
    const char* name;
    bool wanted;
    const char* reason;
    bool enabled;
  } cases[] = {{"on, served", true, "", true},
               {"off, served", false, "", false},
               {"on, not served", true, "voice_reason_not_supported", false},
               {"on, served again", true, "", true}};
  for (const Case& c : cases) {
    voice_->SetAvailability(SoundGroup::kEqualizer, QString::fromLatin1(c.reason));
    voice_->EnableCustomEqLayout(c.wanted);
    EXPECT_EQ(custom->IsEnabled(), c.enabled) << "equaliser " << c.name;
    magic_->SetAvailability(QString::fromLatin1(c.reason));
    magic_->SetVoiceEnabled(c.wanted);
    EXPECT_EQ(voices->IsEnabled(), c.enabled) << "voice changer " << c.name;
    // Even when not served, the switch keeps the wanted value, and only its enabled state follows
    // the reason.
    EXPECT_EQ(magic_->IsVoiceEnabled(), c.wanted)
        << "voice changer " << c.name << ": the switch still shows the setting";
    // *c.reason == 0 is true exactly for the served cases with an empty reason, so the switch is
    // disabled only while a reason is set.
    EXPECT_EQ(enable->IsEnabled(), *c.reason == 0) << "voice changer " << c.name;
  }
}

// The reasons are set while English is loaded and then checked after a switch to zh_CN. The
// tooltips and the notice must show the new language's text and differ from the English ones, so
// the panels have to keep the reason id and translate it again on ReloadText.
TEST_F(SoundPanels, TheReasonFollowsALanguageChange) {
  magic_->SetAvailability(QStringLiteral("voice_reason_not_supported"));
  voice_->SetAvailability(SoundGroup::kMicrophone, QStringLiteral("voice_reason_no_card"));
  const QString englishMagic = Find(QStringLiteral("magic_enable_option"))->GetToolTip();
  const QString englishMic = Find(QStringLiteral("6533_MicIn_slider"))->GetToolTip();
  ASSERT_EQ(englishMagic, En("voice_reason_not_supported"));
  ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/zh_CN.xml"));
  CResourceManager::GetInstance().ReloadText();
  EXPECT_EQ(Find(QStringLiteral("magic_enable_option"))->GetToolTip(), En("voice_reason_not_supported"));
  EXPECT_NE(Find(QStringLiteral("magic_enable_option"))->GetToolTip(), englishMagic);
  EXPECT_EQ(Find(QStringLiteral("6533_MicIn_slider"))->GetToolTip(), En("voice_reason_no_card"));
  EXPECT_NE(Find(QStringLiteral("6533_MicIn_slider"))->GetToolTip(), englishMic);
  EXPECT_EQ(Find(QStringLiteral("magic_notice_text"))->GetText(), En("voice_reason_not_supported"));
}

}  // namespace
}  // namespace korvath
