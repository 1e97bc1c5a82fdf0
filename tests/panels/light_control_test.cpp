// The lighting panel without a device: which groups each effect enables per
// device kind (the tables and their effect on the shipped skin's controls),
// the same-effect translation, the colour and level limits, the effect list,
// and what a panel missing controls does.
#include "panels/light_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/trace.h"
#include "devices/pages/device_page.h"
#include "profiles/json_store.h"
#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

using S = LightGroupState;

// One expected layout, written from the lighting panel's tables: the six
// groups as a string over "7C colour palette brightness speed direction"
// ('1' enabled, '0' disabled, '-' untouched), then what else the mode does.
struct LayoutCase {
  // Device kind handed to LightLayoutFor and, in the panel test, to SetLightDeviceKind; only rows
  // of kinds 1 and 2 are ever laid out on a real page.
  int kind;
  // Effect index; on a page it is selected through the mode list when it is below GetModeCount,
  // otherwise its layout is applied directly.
  int mode;
  // Must hold six characters, read by index 0 to 5 in the same order as the layout fields compared
  // in the table test and as kGroups in the panel test.
  const char* groups;
  char sameEffect;  // '1' offered, '0' not, '-' untouched
  // Keyboard only ("-" for the other kinds): "rgb lightColour" enabled,
  // "speedShown custom second audio" shown, the colour tab page, labels.
  const char* keyboardFlags = "------";
  // Kept at -1 for every non-keyboard row, and the table test expects colourTabPage to be -1 for
  // those kinds too; among the keyboard rows only mode 29 expects page 1.
  int tabPage = -1;
  // Empty for non-keyboard rows, where the table test expects leftText and rightText to come back
  // as empty strings.
  const char* left = "";
  const char* right = "";
};

// Any character other than '1' or '0' maps to kKeep, so a mistyped table character reads as
// "untouched" rather than failing.
S StateOf(char c) {
  return c == '1' ? S::kOn : c == '0' ? S::kOff : S::kKeep;
}

// Label added to failure messages, e.g. "kind 1 mode 24", so a failing row can be found in the
// table.
std::string Name(const LayoutCase& c) {
  return "kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode);
}

// Text ids that the keyboard's two direction options carry in most modes; modes 3 and 24, 21 and
// 18 expect other pairs instead.
const char* const kKbDefaultLeft = "light_set_right_to_left_text";
const char* const kKbDefaultRight = "light_set_left_to_right_text";

// Built once on first call and shared by the table test and the panel test. On a page the rows of
// one kind are applied one after another to the same panel, so each row also checks that its
// layout replaces whatever the previous mode left. Only kinds 1 and 2 are laid out there, and
// their rows contain no '-', so "untouched" is only checked against the tables.
const std::vector<LayoutCase>& LayoutCases() {
  static const std::vector<LayoutCase> cases = {
      // Keyboard: the flags are rgb, lightColour, speedShown, custom, second, audio.
      {1, 0, "000000", '0', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 1, "000111", '0', "011000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 2, "111111", '0', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 3, "111111", '0', "111000", 0, "light_set_clockwise_text", "light_set_anticlockwise_text"},
      {1, 24, "111111", '0', "111000", 0, "light_set_clockwise_text", "light_set_anticlockwise_text"},
      {1, 4, "000110", '1', "101000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 5, "000110", '1', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 6, "011110", '1', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 8, "000110", '0', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 27, "000110", '0', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 13, "111110", '0', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 25, "111110", '0', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 26, "000110", '0', "101000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 21, "111111", '0', "111000", 0, "light_set_up_to_down_text", "light_set_down_to_up_text"},
      {1, 17, "000110", '0', "100010", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 18, "000101", '0', "101000", 0, "light_set_inside_to_outside_text",
       "light_set_outside_to_inside_text"},
      {1, 19, "000000", '0', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 20, "011100", '0', "110100", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 23, "111110", '1', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 28, "000000", '1', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 29, "111101", '0', "110001", 1, kKbDefaultLeft, kKbDefaultRight},
      {1, 30, "000100", '0', "101000", 0, kKbDefaultLeft, kKbDefaultRight},
      {1, 31, "000000", '0', "111000", 0, kKbDefaultLeft, kKbDefaultRight},
      // Mouse.
      {2, 0, "111111", '0'},
      {2, 1, "000110", '1'},
      {2, 2, "111110", '1'},
      {2, 3, "011100", '1'},
      {2, 4, "111110", '1'},
      {2, 5, "111111", '0'},
      {2, 6, "111110", '1'},
      {2, 7, "000110", '0'},
      {2, 8, "000110", '0'},
      {2, 9, "000000", '1'},
      {2, 10, "000000", '0'},
      // Mouse pad and headset (kinds 3, 4, 7): one table.
      {3, 0, "111111", '0'},
      {3, 4, "111110", '1'},
      {4, 6, "000000", '0'},
      {7, 8, "000000", '1'},
      {7, 9, "000000", '0'},
      // Kind 5: five groups, direction and the button untouched.
      {5, 0, "11111-", '-'},
      {5, 1, "01110-", '-'},
      {5, 4, "00011-", '-'},
      {5, 7, "00000-", '-'},
      // Kind 6: nothing changes.
      {6, 2, "------", '-'},
  };
  return cases;
}

// For every row, all six group states, the same-effect state, the six keyboard flags, the tab page
// and both direction labels are compared with what the kind's table returns.
TEST(LightLayout, EachKindsTableGivesTheGroupsOfEveryMode) {
  for (const LayoutCase& c : LayoutCases()) {
    const LightModeLayout layout = LightLayoutFor(c.kind, c.mode);
    // The order here must match the character order of the groups column; swapping two entries
    // would compare each group against another group's expectation.
    const S groups[] = {layout.sevenColour, layout.colour, layout.palette,
                        layout.brightness,  layout.speed,  layout.direction};
    for (int g = 0; g < 6; ++g) EXPECT_EQ(groups[g], StateOf(c.groups[g])) << Name(c) << " group " << g;
    EXPECT_EQ(layout.sameEffect, StateOf(c.sameEffect)) << Name(c);
    // Non-keyboard rows default to "------", so all six of these fields are expected to be kKeep
    // for mice, pads, headsets and kinds 5 and 6.
    const S keyboard[] = {layout.rgb,         layout.lightColour, layout.speedShown,
                          layout.customShown, layout.secondShown, layout.audioShown};
    for (int f = 0; f < 6; ++f)
      EXPECT_EQ(keyboard[f], StateOf(c.keyboardFlags[f])) << Name(c) << " flag " << f;
    EXPECT_EQ(layout.colourTabPage, c.tabPage) << Name(c);
    EXPECT_EQ(layout.leftText, QString(c.left)) << Name(c);
    EXPECT_EQ(layout.rightText, QString(c.right)) << Name(c);
  }
}

// SharedEffectOf maps a kind's mode to the effect id shared across kinds, or -1;
// ModeOfSharedEffect maps back. For example, keyboard mode 4 gives shared id 3, and shared id 3 on
// the keyboard gives mode 4 again.
TEST(LightLayout, SameEffectTranslatesBothWaysAndOnlyForItsModes) {
  struct Case {
    int kind, mode, shared;
  } cases[] = {
      {1, 4, 3}, {1, 5, 0}, {1, 6, 1}, {1, 23, 2}, {1, 28, 4}, {1, 2, -1}, {1, 19, -1}, {2, 1, 3},
      {2, 2, 0}, {2, 3, 1}, {2, 4, 2}, {2, 9, 4},  {2, 6, -1}, {2, 0, -1}, {3, 1, 3},   {3, 2, 0},
      {3, 3, 1}, {3, 4, 2}, {3, 8, 4}, {7, 8, 4},  {4, 9, -1}, {6, 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SharedEffectOf(c.kind, c.mode), c.shared) << "kind " << c.kind << " mode " << c.mode;
    // The reverse mapping is checked only where a shared id exists, since -1 has no mode to map
    // back to.
    if (c.shared >= 0) {
      EXPECT_EQ(ModeOfSharedEffect(c.kind, c.shared), c.mode) << "back, kind " << c.kind;
    }
  }
  // Id 5 lies past the ids 0 to 4 used in the cases, and -1 is the "none" answer itself; both must
  // translate to no mode.
  EXPECT_EQ(ModeOfSharedEffect(2, 5), -1);
  EXPECT_EQ(ModeOfSharedEffect(2, -1), -1);
}

// A text above 255 clamps to 255, while empty, blank, negative and non-numeric texts give 0. A
// 20-digit number gives 0, not 255, so a number too long to convert is treated as unreadable
// rather than as large. Spaces around digits are accepted.
TEST(LightColour, EditTextsClampToAByte) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"300", 255}, {"", 0},    {"  ", 0},
               {"0", 0},     {"17", 17}, {"255", 255},
               {"-4", 0},    {"x1", 0},  {"99999999999999999999", 0},
               {" 42 ", 42}};
  for (const Case& c : cases) EXPECT_EQ(ColourComponentFromText(c.text), c.value) << '"' << c.text << '"';
}

// ---- the panel on the shipped skin's pages

class StandInPage : public CHorizontalLayoutUI {};

// Builder callback for the device page layouts: it turns the LightControl element into the real
// panel and each Morvanix-prefixed page class into an empty horizontal layout, so the shipped page
// XML builds without any device page classes.
class PanelClasses : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const QString& name) override {
    // Matched case-insensitively, so the element name's capitalisation in the skin does not
    // matter.
    if (name.compare("LightControl", Qt::CaseInsensitive) == 0) return new CLightControlUI;
    if (name.startsWith("Morvanix", Qt::CaseInsensitive)) return new StandInPage;
    return nullptr;  // pictures and buttons of the page do not matter here
  }
};

// Before each test, loads the skin's resources and the English texts from the folder named by
// KORVATH_DATA_DIR, which must contain skin/.
class LightPanelOnSkin : public testing::Test {
 protected:
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin/");
    // An ASSERT in SetUp ends the test before its body runs when the skin does not load.
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
  }
  // The panel of a device page layout; the page is kept for the test.
  CLightControlUI* PanelOf(const char* layout, int kind) {
    CControlUI* root = CDialogBuilder().Create(layout, &classes_, nullptr);
    if (!root) return nullptr;
    // The fixture takes ownership of the page's widget so the page, and with it the returned raw
    // panel pointer, stays alive until the fixture is destroyed.
    pages_.emplace_back(root->GetWidget());
    CControlUI* card = CPaintManagerUI::FindSubControlByName(root, "LightControlItem");
    CLightControlUI* panel = nullptr;
    // The predicate both records and tests the cast, so panel holds the control for which the
    // search answered true, the first CLightControlUI under the card.
    CPaintManagerUI::FindIf(card, [&](CControlUI* c) { return (panel = dynamic_cast<CLightControlUI*>(c)); });
    if (!panel) return nullptr;
    // The kind is set before the modes are filled and selected, so every later selection is laid
    // out from this kind's table.
    panel->SetLightDeviceKind(kind);
    std::vector<QString> names;
    std::vector<int> visible;
    // Builds 31 entries named light_mode_0 to light_mode_30, all visible except entry 19, for
    // either page kind.
    for (int i = 0; i < 31; ++i) {
      names.push_back(QString("light_mode_%1").arg(i));
      visible.push_back(i == 19 ? 0 : 1);
    }
    // The last two arguments become the brightness and speed slider maxima; the mode-list test
    // reads both as 4, and ShowLightInfo clamps levels to them.
    panel->FillModes(names, visible, 4, 4);
    return panel;
  }
  // The control's own state (a group inside a disabled group is disabled
  // with it, whatever its own state).
  bool Enabled(CLightControlUI* panel, const char* name) {
    // A missing control records a failure here and yields false, so a loop over many controls
    // reports every missing one instead of stopping.
    CControlUI* c = panel->Control(name);
    EXPECT_NE(c, nullptr) << name;
    return c && !c->GetWidget()->testAttribute(Qt::WA_ForceDisabled);
  }
  bool Shown(CLightControlUI* panel, const char* name) {
    CControlUI* c = panel->Control(name);
    EXPECT_NE(c, nullptr) << name;
    return c && c->IsVisible();
  }

  PanelClasses classes_;
  std::vector<std::unique_ptr<QWidget>> pages_;
};

// Group container names in the same order as the groups column: seven colour, colour, palette,
// brightness, speed, direction.
const char* const kGroups[] = {"deng_7color_check", "deng_color_layout", "colorpallet_layout",
                               "deng_light_layout", "deng_speed_layout", "deng_fx_layout"};

TEST_F(LightPanelOnSkin, TheControlsFollowTheTablesOnBothPages) {
  for (const auto& [layout, kind] : {std::pair{"XML\\DeviceXml\\keyboarddevice.xml", 1},
                                     std::pair{"XML\\DeviceXml\\mousedevice.xml", 2}}) {
    CLightControlUI* panel = PanelOf(layout, kind);
    ASSERT_NE(panel, nullptr) << layout;
    // Same-effect is allowed up front, so the visibility of deng_same_mode reflects only each
    // mode's table entry.
    panel->SetSameEffectAllowed(true);
    for (const LayoutCase& c : LayoutCases()) {
      if (c.kind != kind) continue;
      // Every mouse row and most keyboard rows fall inside the 31-entry list; keyboard mode 31 is
      // the one row past it and is laid out directly.
      if (c.mode < panel->GetModeCount()) {
        ASSERT_TRUE(panel->SelectMode(c.mode)) << Name(c);
      } else {
        panel->ApplyModeLayout(kind, c.mode);
      }
      for (int g = 0; g < 6; ++g)
        EXPECT_EQ(Enabled(panel, kGroups[g]), c.groups[g] == '1') << Name(c) << " " << kGroups[g];
      // The effect area that holds the groups is expected to stay enabled in every mode, so a
      // group found disabled was disabled through its own state.
      EXPECT_TRUE(Enabled(panel, "lighteffect_layout")) << Name(c);
      EXPECT_EQ(Shown(panel, "deng_same_mode"), c.sameEffect == '1') << Name(c);
      if (kind != 1) continue;
      EXPECT_EQ(Enabled(panel, "deng_rgb_layout"), c.keyboardFlags[0] == '1') << Name(c);
      EXPECT_EQ(Enabled(panel, "light_color_layout"), c.keyboardFlags[1] == '1') << Name(c);
      // deng_speed_layout is checked twice: enabled through the speed group above, and shown
      // through this flag; mode 1, for example, expects it enabled but hidden.
      EXPECT_EQ(Shown(panel, "deng_speed_layout"), c.keyboardFlags[2] == '1') << Name(c);
      EXPECT_EQ(Shown(panel, "lightcustom_layout"), c.keyboardFlags[3] == '1') << Name(c);
      EXPECT_EQ(Shown(panel, "light_combo_ZZCCmodeSelectLayout"), c.keyboardFlags[4] == '1') << Name(c);
      EXPECT_EQ(Shown(panel, "light_combo_AudiomodeSelectLayout"), c.keyboardFlags[5] == '1') << Name(c);
      auto* tab = dynamic_cast<CTabLayoutUI*>(panel->Control("light_color_tablayout"));
      ASSERT_NE(tab, nullptr);
      EXPECT_EQ(tab->GetCurSel(), c.tabPage) << Name(c);
      // Text ids are compared rather than displayed texts, so the result does not depend on the
      // loaded language.
      EXPECT_EQ(panel->Control("deng_FXL_check")->GetTextId(), QString(c.left)) << Name(c);
      EXPECT_EQ(panel->Control("deng_FXR_check")->GetTextId(), QString(c.right)) << Name(c);
    }
  }
}

TEST_F(LightPanelOnSkin, SameEffectIsOfferedOnlyWhenAllowed) {
  CLightControlUI* panel = PanelOf("XML\\DeviceXml\\keyboarddevice.xml", 1);
  ASSERT_NE(panel, nullptr);
  // Mode 4 has shared effect 3, yet the option stays hidden until same-effect is allowed.
  ASSERT_TRUE(panel->SelectMode(4));
  EXPECT_FALSE(Shown(panel, "deng_same_mode")) << "one device shown";
  panel->SetSameEffectAllowed(true);
  // Allowing it re-applies the current mode's layout at once, with no new selection needed.
  EXPECT_TRUE(Shown(panel, "deng_same_mode")) << "allowed: laid out again at once";
  ASSERT_TRUE(panel->SelectMode(2));
  // Mode 2 maps to no shared effect, so the option stays hidden even while allowed.
  EXPECT_FALSE(Shown(panel, "deng_same_mode")) << "mode 2 has no shared effect";
  ASSERT_TRUE(panel->SelectMode(4));
  // Withdrawing permission hides the option again while mode 4, which offers it, is still
  // selected.
  panel->SetSameEffectAllowed(false);
  EXPECT_FALSE(Shown(panel, "deng_same_mode"));
}

TEST_F(LightPanelOnSkin, ShowLightInfoClampsLevelsAndRefusesModesBeyondTheList) {
  CLightControlUI* panel = PanelOf("XML\\DeviceXml\\mousedevice.xml", 2);
  ASSERT_NE(panel, nullptr);
  LightRecord light;
  light.mode = 3;
  // Brightness 9 and speed 200 both exceed the slider maximum of 4 set by FillModes, so both are
  // expected to show as 4.
  light.brightness = 9;
  light.speed = 200;
  light.direction = 1;
  light.multicolour = 1;
  // 0x12, 0xAB and 0x34 are 18, 171 and 52, the texts expected in edit boxes 0 to 2; the palette
  // and preview colour hold them as opaque 0xFF12AB34, while the device form reverses the byte
  // order.
  light.red = 0x12, light.green = 0xAB, light.blue = 0x34;
  panel->ShowLightInfo(light);
  EXPECT_EQ(panel->GetMode(), 3);
  EXPECT_EQ(panel->GetBrightness(), 4) << "levels above 4 show as 4";
  EXPECT_EQ(panel->GetSpeed(), 4);
  EXPECT_EQ(panel->GetEditText(0), "18");
  EXPECT_EQ(panel->GetEditText(1), "171");
  EXPECT_EQ(panel->GetEditText(2), "52");
  EXPECT_EQ(panel->GetPaletteColour(), 0xFF12AB34u);
  EXPECT_EQ(panel->Control("deng_colordp_btn")->GetBkColor().rgba(), 0xFF12AB34u);
  // multicolour 1 turns seven colour on, and direction 1 selects the left option, leaving the
  // right one cleared.
  EXPECT_TRUE(panel->GetSevenColour());
  EXPECT_TRUE(dynamic_cast<COptionUI*>(panel->Control("deng_FXL_check"))->IsSelected());
  EXPECT_FALSE(dynamic_cast<COptionUI*>(panel->Control("deng_FXR_check"))->IsSelected());
  EXPECT_EQ(panel->ReadLightColour(), 0x0034AB12u) << "red in the low byte for the device";

  // Valid indices are 0 to 30, so 31 and -1 are both refused.
  EXPECT_FALSE(panel->SelectMode(31)) << "the list has 31 entries";
  EXPECT_FALSE(panel->SelectMode(-1));
  EXPECT_EQ(panel->GetMode(), 3) << "a refused index changes nothing";
  // A mode of 40 from a record is not refused: it clears the selection, and every group is then
  // expected to be disabled.
  light.mode = 40;
  panel->ShowLightInfo(light);
  EXPECT_EQ(panel->GetMode(), -1) << "a record's mode beyond the list selects nothing";
  for (const char* group : kGroups) EXPECT_FALSE(Enabled(panel, group)) << group;
}

TEST_F(LightPanelOnSkin, FillModesKeepsIndicesAndHidesWhatTheListHides) {
  CLightControlUI* panel = PanelOf("XML\\DeviceXml\\keyboarddevice.xml", 1);
  ASSERT_NE(panel, nullptr);
  auto* combo = dynamic_cast<CComboUI*>(panel->Control("light_combo_modeSelect"));
  ASSERT_NE(combo, nullptr);
  // The 31 names and visibility flags come from PanelOf.
  ASSERT_EQ(combo->GetCount(), 31);
  for (int i = 0; i < 31; ++i) {
    EXPECT_EQ(combo->IsItemVisible(i), i != 19) << i;
    EXPECT_EQ(combo->GetItemUserData(i), QString("light_mode_%1").arg(i)) << "the entry's data is its name";
  }
  EXPECT_EQ(dynamic_cast<CSliderUI*>(panel->Control("deng_light_slider"))->GetMaxValue(), 4);
  EXPECT_EQ(dynamic_cast<CSliderUI*>(panel->Control("deng_speed_slider"))->GetMaxValue(), 4);
  // Filled again (a shorter list): nothing of the old list stays.
  panel->FillModes({"a", "b"}, {1}, 4, 4);
  EXPECT_EQ(combo->GetCount(), 2);
  EXPECT_FALSE(combo->IsItemVisible(1)) << "a missing flag hides";
}

TEST_F(LightPanelOnSkin, AudioRecordShowsTheEditedColourAndModeThreeDisablesTheColourAreas) {
  CLightControlUI* panel = PanelOf("XML\\DeviceXml\\keyboarddevice.xml", 1);
  ASSERT_NE(panel, nullptr);
  AudioLightRecord audio;
  audio.audioMode = 2;
  // With colourType 1 the foreground components are edited, so the edit boxes and palette show
  // 200, 100 and 50 (0xC8, 0x64, 0x32) and not the background's 1, 2 and 3.
  audio.bkRed = 1, audio.bkGreen = 2, audio.bkBlue = 3;
  audio.fgRed = 200, audio.fgGreen = 100, audio.fgBlue = 50;
  audio.sevenColour = 1;
  audio.colourType = 1;
  ASSERT_TRUE(panel->SetAudioLightInfo(audio));
  EXPECT_EQ(dynamic_cast<CComboUI*>(panel->Control("light_combo_audiomodeSelect"))->GetCurSel(), 2);
  EXPECT_EQ(panel->GetAudioEditText(0), "200") << "the foreground is edited";
  EXPECT_EQ(panel->GetAudioEditText(2), "50");
  EXPECT_EQ(panel->GetAudioPaletteColour(), 0xFFC86432u);
  EXPECT_TRUE(dynamic_cast<COptionUI*>(panel->Control("audio_FgColor_check"))->IsSelected());
  EXPECT_FALSE(dynamic_cast<COptionUI*>(panel->Control("audio_BkColor_check"))->IsSelected());
  EXPECT_TRUE(dynamic_cast<COptionUI*>(panel->Control("deng_7audiocolor_check"))->IsSelected());
  EXPECT_TRUE(Enabled(panel, "light_audiocolor_layout"));
  EXPECT_TRUE(Enabled(panel, "audiocolorpallet_layout"));

  // Switched to the background: read without taking the colour, then shown.
  dynamic_cast<COptionUI*>(panel->Control("audio_FgColor_check"))->Selected(false);
  dynamic_cast<COptionUI*>(panel->Control("audio_BkColor_check"))->Selected(true);
  AudioLightRecord read;
  ASSERT_TRUE(panel->GetAudioLightInfo(false, &read));
  EXPECT_EQ(read.colourType, 0);
  EXPECT_EQ(read.fgRed, 200) << "nothing taken";
  ASSERT_TRUE(panel->SetAudioLightInfo(read));
  EXPECT_EQ(panel->GetAudioEditText(0), "1");

  // Taking the colour: the preview button's colour becomes the background.
  panel->Control("deng_audiocolordp_btn")->SetBkColor(QColor(9, 8, 7));
  ASSERT_TRUE(panel->GetAudioLightInfo(true, &read));
  EXPECT_EQ(read.bkRed, 9);
  EXPECT_EQ(read.bkBlue, 7);
  EXPECT_EQ(read.fgGreen, 100);

  // Audio mode 3 disables both audio colour areas, and the next record with mode 4 enables them
  // again.
  audio.audioMode = 3;
  ASSERT_TRUE(panel->SetAudioLightInfo(audio));
  EXPECT_FALSE(Enabled(panel, "light_audiocolor_layout")) << "audio mode 3";
  EXPECT_FALSE(Enabled(panel, "audiocolorpallet_layout"));
  audio.audioMode = 4;
  ASSERT_TRUE(panel->SetAudioLightInfo(audio));
  EXPECT_TRUE(Enabled(panel, "light_audiocolor_layout"));
}

// A panel of a hand-edited skin without its controls: the getters give
// their defaults, the audio operations trace what is missing.
TEST(LightPanelWithoutControls, GettersGiveDefaultsAndAudioOperationsTrace) {
  std::vector<std::string> traces;
  // Collects only the second argument of each trace; the first is ignored.
  SetTraceSink([&](std::string_view, std::string_view line) { traces.emplace_back(line); });
  // A default-constructed panel has no skin and no child controls, so every lookup inside it finds
  // nothing.
  CLightControlUI panel;
  EXPECT_EQ(panel.GetMode(), -1);
  EXPECT_EQ(panel.GetCustomMode(), -1);
  EXPECT_EQ(panel.GetSecondMode(), -1);
  EXPECT_EQ(panel.GetBrightness(), 0);
  EXPECT_EQ(panel.GetSpeed(), 0);
  EXPECT_EQ(panel.GetEditText(1), "");
  EXPECT_EQ(panel.GetPaletteColour(), 0xFF000000u);
  EXPECT_EQ(panel.GetPresetColour(3), 0u);
  EXPECT_FALSE(panel.GetSevenColour());
  EXPECT_FALSE(panel.SelectMode(0));
  EXPECT_EQ(panel.GetAudioPaletteColour(), 0xFF000000u);
  panel.ShowLightInfo(LightRecord{});  // nothing to show on, nothing happens
  // None of the light getters, SelectMode or ShowLightInfo may trace; only the audio operations
  // below are expected to.
  EXPECT_TRUE(traces.empty());

  EXPECT_FALSE(panel.SetAudioLightInfo(AudioLightRecord{}));
  AudioLightRecord audio;
  EXPECT_FALSE(panel.GetAudioLightInfo(true, &audio));
  EXPECT_EQ(panel.GetAudioEditText(0), "");
  EXPECT_EQ(panel.GetAudioEditText(7), "") << "no such component";
  EXPECT_EQ(panel.GetAudioPresetColour(2), 0u);
  // The whole vector is compared, so the count, the order and the exact text of each line matter,
  // including the leading space of the first.
  const std::vector<std::string> expected = {
      " SetAudioLightInfo control is NULL", "GetAudioLightInfo control is NULL",
      "GetLightAudioColor control is NULL", "audiocolor_option_2 GetLightAudioColor"};
  EXPECT_EQ(traces, expected);
  // The sink captures the local traces vector by reference, so it must be cleared before that
  // vector goes out of scope at the end of the test.
  SetTraceSink({});
}

// The shipped effect lists: every name is a text of both languages, and the
// lists are as long as the devices' effects.
TEST(EffectNames, EveryShippedNameHasItsTexts) {
  // Rows 0 to 3 of the shipped effect file are expected to hold 31, 10, 9 and 9 names; row 0's 31
  // matches the keyboard list used on the pages.
  const std::filesystem::path file = DefaultDataDir() / "default_light.json";
  const int counts[] = {31, 10, 9, 9};
  auto& resources = CResourceManager::GetInstance();
  resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin/");
  for (const char* language : {"language/en.xml", "language/zh_CN.xml"}) {
    // Each language is loaded in turn into the shared resource singleton, and every name is looked
    // up as a text id in it.
    ASSERT_TRUE(resources.LoadLanguage(language));
    for (int row = 0; row < 4; ++row) {
      const EffectNameList list = ReadEffectNames(file, row);
      ASSERT_EQ(static_cast<int>(list.names.size()), counts[row]) << "row " << row;
      ASSERT_EQ(list.visible.size(), list.names.size());
      for (const QString& name : list.names)
        EXPECT_TRUE(resources.HasText(name)) << language << " lacks " << name.toStdString();
    }
  }
  // English is reloaded so that later tests using the singleton see the language the other
  // fixtures load.
  resources.LoadLanguage("language/en.xml");
  // A row past the last and a file that does not exist both give an empty list rather than an
  // error.
  EXPECT_TRUE(ReadEffectNames(file, 4).names.empty()) << "no such row";
  EXPECT_TRUE(ReadEffectNames(file.parent_path() / "missing.json", 0).names.empty());
}

// The user's custom effects extend the built-in list at their own indexes:
// entry i of the light configuration is effect i, so only the entries past the
// built-in effects add a name, and a nameless one is added hidden.
TEST(EffectNames, CustomEffectsExtendTheListAtTheirIndexes) {
  struct Case {
    const char* name;
    const char* config;  // null: no file
    std::vector<QString> names;
    std::vector<int> visible;
  };
  // Three built-in names with the middle one hidden; a custom entry at index 3 or later is
  // appended after them.
  const std::vector<QString> builtIn = {"a", "b", "c"};
  const std::vector<int> builtInVisible = {1, 0, 1};
  // Builds an expected result: the built-in list followed by the given extra names and flags.
  auto with = [&](std::vector<QString> extra, std::vector<int> shown) {
    Case c{};
    c.names = builtIn;
    c.visible = builtInVisible;
    c.names.insert(c.names.end(), extra.begin(), extra.end());
    c.visible.insert(c.visible.end(), shown.begin(), shown.end());
    return c;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, const char* config, Case c) {
    c.name = name;
    c.config = config;
    cases.push_back(c);
  };
  add("no file", nullptr, with({}, {}));
  add("not JSON", "{ nope", with({}, {}));
  // Entries 0 to 2 share their indexes with the built-in effects, so their names are ignored and
  // nothing is added.
  add("no entries past the built-in ones",
      R"({"LightInfo":[[{"LightName":"x"},{"LightName":"y"},{"LightName":"z"}]]})", with({}, {}));
  add("two custom effects",
      R"({"LightInfo":[[{},{},{},{"LightName":"Aurora","Guid":"g1"},{"LightName":"Pulse 2","Guid":"g2"}]]})",
      with({"Aurora", "Pulse 2"}, {1, 1}));
  // The nameless entry at index 3 is appended as an empty, hidden name, so "Last" stays at index
  // 4, matching its entry.
  add("a nameless entry keeps its index, hidden",
      R"({"LightInfo":[[{},{},{},{"Guid":"g1"},{"LightName":"Last"}]]})", with({"", "Last"}, {0, 1}));
  // Only the first array of LightInfo is read; entries in its second array add nothing.
  add("only slot 0 counts", R"({"LightInfo":[[], [{},{},{},{"LightName":"Other"}]]})", with({}, {}));
  add("LightInfo not an array", R"({"LightInfo":{"0":[{},{},{},{"LightName":"x"}]}})", with({}, {}));

  test::ScratchDir dir;
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the built-in list.
    EffectNameList list{builtIn, builtInVisible};
    std::filesystem::path config = dir.path() / "pelin_light.config";
    // The file left by the previous case is removed so the "no file" case really finds none; cases
    // with a configuration write it anew.
    std::filesystem::remove(config);
    if (c.config) config = dir.Write("pelin_light.config", c.config);
    AppendCustomEffectNames(list, config);
    EXPECT_EQ(list.names, c.names) << c.name;
    EXPECT_EQ(list.visible, c.visible) << c.name;
  }

  // A configuration longer than the list can hold adds up to the limit only.
  std::string many = R"({"LightInfo":[[)";
  for (uint32_t i = 0; i < kMaxEffectNames + 20; ++i)
    many += std::string(i ? "," : "") + R"({"LightName":"n"})";
  many += "]]}";
  EffectNameList list{builtIn, builtInVisible};
  AppendCustomEffectNames(list, dir.Write("pelin_light.config", many));
  EXPECT_EQ(list.names.size(), kMaxEffectNames);
  EXPECT_EQ(list.visible.size(), kMaxEffectNames);
}

}  // namespace
}  // namespace korvath
