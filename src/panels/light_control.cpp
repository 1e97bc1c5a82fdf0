/*
 * Lays out and reads the lighting panel. Per-kind tables map each effect mode to groups that are
 * enabled, disabled or left alone, and to extra areas shown or hidden. LightLayoutFor turns a kind
 * and mode into a LightModeLayout, and ApplyModeLayout applies it to the controls; SelectMode,
 * ShowLightInfo and SetSameEffectAllowed call it with kind_. Control caches a guarded widget per
 * name. Colours appear in three forms: decimal text in the R, G and B edits, Argb values with red
 * in bits 16-23 for palettes and previews, and ReadLightColour's value with red in the low byte.
 * Audio lighting keeps its last record in audio_, and GetAudioLightInfo overlays the controls'
 * values on it.
 */
#include "panels/light_control.h"

#include <QColor>
#include <algorithm>
#include <array>
#include <cstring>

#include "common/trace.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace korvath {
namespace {

using S = LightGroupState;
// Short names for the two states the tables write; S::kKeep, the third, leaves a control as it is.
constexpr S On = S::kOn;
constexpr S Off = S::kOff;

// Height of an effect list entry.
constexpr int kModeEntryHeightPx = 30;

// One row of a device kind's table: the modes it covers, the groups they
// enable as a string over "7C colour palette brightness speed direction"
// ('1' enabled, '0' disabled, '-' untouched), and what else they do:
//   S  the same-effect button is offered
//   r  "deng_rgb_layout" disabled        c  "light_color_layout" disabled
//   h  the speed group hidden            C  the custom set's list shown
//   Z  the second selector shown         A  the music style list shown
//   T  the colour tab's page 1 (music colours)
// and the text ids of the direction options (null: the kind's own).
struct ModeRow {
  // The mode numbers this row stands for; RowOf returns the first row whose list contains the
  // mode.
  std::vector<int> modes;
  // Six characters, one per group in the order above, read through StateOf; kind 5 rows end in
  // '-', so direction is left alone.
  const char* groups;
  // Letters from the legend above; the empty default makes every Has() false.
  const char* extras = "";
  const char* leftText = nullptr;
  const char* rightText = nullptr;
  // A plain search of the string, so letter order does not matter: on "hZc", Has('Z') is true and
  // Has('S') false.
  bool Has(char flag) const { return std::strchr(extras, flag) != nullptr; }
};

// clang-format off
// The keyboard's effects (kind 1). Modes not listed (0, 19, ...) disable every group.
const std::vector<ModeRow>& KeyboardRows() {
  // Built on the first call and kept. For example, mode 17 enables brightness and speed and
  // disables the other groups. It also hides the speed group, shows the second selector and
  // disables "light_color_layout".
  static const std::vector<ModeRow> rows = {
      {{1},                              "000111", "r"},
      {{2},                              "111111"},
      {{3, 24},                          "111111", "", "light_set_clockwise_text", "light_set_anticlockwise_text"},
      {{4},                              "000110", "Sc"},
      {{5},                              "000110", "S"},
      {{6},                              "011110", "S"},
      {{7, 8, 27},                       "000110"},
      {{9, 10, 13, 14, 15, 16, 22, 25},  "111110"},
      {{11, 26},                         "000110", "c"},
      {{12, 21},                         "111111", "", "light_set_up_to_down_text", "light_set_down_to_up_text"},
      {{17},                             "000110", "hZc"},
      {{18},                             "000101", "c", "light_set_inside_to_outside_text",
                                                        "light_set_outside_to_inside_text"},
      {{20},                             "011100", "hC"},
      {{23},                             "111110", "S"},
      {{28},                             "000000", "S"},
      {{29},                             "111101", "hAT"},
      {{30},                             "000100", "c"},
  };
  return rows;
}

const std::vector<ModeRow>& MouseRows() {
  // For the mouse, LightLayoutFor reads only the groups and the 'S' letter.
  static const std::vector<ModeRow> rows = {
      {{0},       "111111"},
      {{1},       "000110", "S"},
      {{2, 4, 6}, "111110", "S"},
      {{3},       "011100", "S"},
      {{5},       "111111"},
      {{7, 8},    "000110"},
      {{9},       "000000", "S"},
  };
  return rows;
}

// The mouse pad's and the headset's.
const std::vector<ModeRow>& PadRows() {
  // Shared by the mouse pad and both headset kinds; modes 5 to 7 enable no group.
  static const std::vector<ModeRow> rows = {
      {{0},       "111111"},
      {{1},       "000110", "S"},
      {{2, 4},    "111110", "S"},
      {{3},       "011100", "S"},
      {{5, 6, 7}, "000000"},
      {{8},       "000000", "S"},
  };
  return rows;
}

// Kind 5: five groups; direction and the same-effect button untouched.
const std::vector<ModeRow>& FiveModeRows() {
  // A mode missing from these three rows disables the first five groups and keeps direction.
  static const std::vector<ModeRow> rows = {
      {{0, 2, 3}, "11111-"},
      {{1},       "01110-"},
      {{4},       "00011-"},
  };
  return rows;
}
// clang-format on

const ModeRow* RowOf(const std::vector<ModeRow>& rows, int mode) {
  // A linear search. A mode in no row gives null, including -1 for no selection.
  for (const ModeRow& row : rows)
    if (std::find(row.modes.begin(), row.modes.end(), mode) != row.modes.end()) return &row;
  return nullptr;
}

S StateOf(char c) {
  // '1' is On, '0' is Off, and anything else (the '-' of kind 5) is kKeep.
  return c == '1' ? On : c == '0' ? Off : S::kKeep;
}

// The groups of `row`; a mode without a row disables them (`unlisted` for direction).
void TakeGroups(const ModeRow* row, LightModeLayout& out, S unlisted) {
  // With no row, every group goes Off except direction, which takes `unlisted`: Off for most kinds
  // and kKeep for kind 5.
  const char* groups = row ? row->groups : nullptr;
  out.sevenColour = groups ? StateOf(groups[0]) : Off;
  out.colour = groups ? StateOf(groups[1]) : Off;
  out.palette = groups ? StateOf(groups[2]) : Off;
  out.brightness = groups ? StateOf(groups[3]) : Off;
  out.speed = groups ? StateOf(groups[4]) : Off;
  out.direction = groups ? StateOf(groups[5]) : unlisted;
}

S Flag(bool on) {
  return on ? On : Off;
}

// Same effect: per kind, the mode of each shared effect 0-4 (breathing,
// static, blinking, colour wheel, off).
const std::array<int, 5>* SharedModes(int kind) {
  // The index is the shared effect and the value is the kind's mode: keyboard mode 23 is shared
  // effect 2, and mouse shared effect 3 is mode 1.
  static constexpr std::array<int, 5> kKeyboard = {5, 6, 23, 4, 28};
  static constexpr std::array<int, 5> kMouse = {2, 3, 4, 1, 9};
  static constexpr std::array<int, 5> kPad = {2, 3, 4, 1, 8};
  // Kinds without a table, such as kFiveModes, get null, so both lookups below return -1.
  switch (kind) {
    case lightkind::kKeyboard:
      return &kKeyboard;
    case lightkind::kMouse:
      return &kMouse;
    case lightkind::kMousePad:
    case lightkind::kHeadsetAlt:
    case lightkind::kHeadset:
      return &kPad;
    default:
      return nullptr;
  }
}

uint32_t Argb(uint8_t red, uint8_t green, uint8_t blue) {
  // Red goes in bits 16-23, green in 8-15 and blue in 0-7, with the kOpaque bits added: Argb(255,
  // 128, 0) is kOpaque | 0xFF8000.
  return kOpaque | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

uint32_t ArgbOf(const QColor& colour) {
  // Discards the QColor's alpha and puts kOpaque in its place, so a colour read back matches one
  // built with Argb.
  return kOpaque | (colour.rgb() & 0xFFFFFFu);
}

QColor ColourOf(uint32_t argb) {
  // Only the low 24 bits of argb are taken.
  return QColor::fromRgb(kOpaque | (argb & 0xFFFFFFu));
}

void TraceMissing(const char* text) {
  Trace("light", text);
}

}  // namespace

LightModeLayout LightLayoutFor(int kind, int mode) {
  // Default-constructed; a kind outside the switch gets it unchanged.
  LightModeLayout out;
  switch (kind) {
    case lightkind::kKeyboard: {
      const ModeRow* row = RowOf(KeyboardRows(), mode);
      // An unlisted keyboard mode disables direction too.
      TakeGroups(row, out, Off);
      // Before the table: what every keyboard effect starts from.
      auto has = [row](char flag) { return row && row->Has(flag); };
      // A letter absent from the row, or no row at all, gives the defaults. Rgb and light colour
      // are enabled and speed is shown; custom, second and audio are hidden; same-effect is off;
      // colour tab page is 0.
      out.rgb = Flag(!has('r'));
      out.lightColour = Flag(!has('c'));
      out.speedShown = Flag(!has('h'));
      out.customShown = Flag(has('C'));
      out.secondShown = Flag(has('Z'));
      out.audioShown = Flag(has('A'));
      out.sameEffect = Flag(has('S'));
      out.colourTabPage = has('T') ? 1 : 0;
      // Rows without their own text ids use the horizontal pair; the left option's default is the
      // right-to-left text.
      out.leftText =
          QString::fromLatin1(row && row->leftText ? row->leftText : "light_set_right_to_left_text");
      out.rightText =
          QString::fromLatin1(row && row->rightText ? row->rightText : "light_set_left_to_right_text");
      return out;
    }
    case lightkind::kMouse:
    case lightkind::kMousePad:
    case lightkind::kHeadsetAlt:
    case lightkind::kHeadset: {
      // The mouse reads MouseRows, and the pad and headsets read PadRows. Only the groups and
      // same-effect are set, so the other fields keep their defaults.
      const ModeRow* row = RowOf(kind == lightkind::kMouse ? MouseRows() : PadRows(), mode);
      TakeGroups(row, out, Off);
      out.sameEffect = Flag(row && row->Has('S'));
      return out;
    }
    case lightkind::kFiveModes: {
      const ModeRow* row = RowOf(FiveModeRows(), mode);
      TakeGroups(row, out, S::kKeep);
      // Forced to kKeep even if a row named a direction state.
      out.direction = S::kKeep;
      return out;
    }
    default:
      return out;  // changes nothing
  }
}

int SharedEffectOf(int kind, int mode) {
  const std::array<int, 5>* modes = SharedModes(kind);
  if (!modes) return -1;
  auto it = std::find(modes->begin(), modes->end(), mode);
  // The result is the position in the table: SharedEffectOf(mouse, 4) is 2. A mode that is not
  // shared gives -1.
  return it == modes->end() ? -1 : static_cast<int>(it - modes->begin());
}

int ModeOfSharedEffect(int kind, int shared) {
  const std::array<int, 5>* modes = SharedModes(kind);
  // An index outside 0-4, or a kind without a table, gives -1.
  if (!modes || shared < 0 || shared >= static_cast<int>(modes->size())) return -1;
  return (*modes)[static_cast<size_t>(shared)];
}

int ColourComponentFromText(const QString& text) {
  // Maps edit text to 0-255: "" and "abc" give 0, " 42 " gives 42, "300" gives 255, and "-5" gives
  // 0.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return 0;
  bool ok = false;
  // Parsed as long long so that large numbers clamp to 255 rather than wrap. Text beyond long long
  // fails the parse and gives 0.
  const long long value = trimmed.toLongLong(&ok);
  if (!ok) return 0;
  return static_cast<int>(std::clamp<long long>(value, 0, 255));
}

// ---- the panel

CLightControlUI::CLightControlUI() {
  // The pages' dark look for what the skin cannot colour (sliders, edits,
  // the effect lists), dimmed where a group is disabled.
  setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal{height:4px;background:#2A303B;border-radius:2px}"
      "QSlider::sub-page:horizontal{background:#FF5A1F;border-radius:2px}"
      "QSlider::handle:horizontal{width:12px;margin:-5px 0;border-radius:6px;background:#FF5A1F}"
      "QSlider::sub-page:horizontal:disabled,QSlider::handle:horizontal:disabled{background:#3B4250}"
      "QLineEdit{background:#222731;color:#F1F3F7;border:none;padding:0 4px}"
      "QLineEdit:disabled{color:#6C7585}"
      "QComboBox{background:#222731;color:#F1F3F7;border:none;padding:0 6px}"
      "QComboBox:disabled{color:#6C7585}"
      "QComboBox QAbstractItemView{background:#222731;color:#F1F3F7;selection-background-color:#FF5A1F}"));
}

void CLightControlUI::ShowAudioNotice(const QString& textId) {
  // A non-empty id sets the text and shows the notice; an empty id hides it.
  CControlUI* notice = Control(QStringLiteral("light_audio_notice"));
  if (!notice) return;
  notice->SetTextId(textId);
  notice->SetVisible(!textId.isEmpty());
}

QString CLightControlUI::GetAudioNotice() {
  CControlUI* notice = Control(QStringLiteral("light_audio_notice"));
  // A hidden notice reads as empty, whatever id it last held.
  return notice && notice->IsVisible() ? notice->GetTextId() : QString();
}

CControlUI* CLightControlUI::Control(const QString& name) {
  auto found = cache_.find(name);
  if (found != cache_.end()) {
    // The cache holds a guarded widget. A destroyed widget tests false, so its entry is dropped
    // and the search below runs again.
    if (found->second) return CControlUI::FromWidget(found->second.data());
    cache_.erase(found);  // the control went away
  }
  CControlUI* control = CPaintManagerUI::FindSubControlByName(this, name);
  // Only what exists is kept: a missing control is looked for again next time.
  if (control) cache_[name] = control->GetWidget();
  return control;
}

QString CLightControlUI::EditName(int component) {
  static const char* const kNames[] = {"deng_edit_R", "deng_edit_G", "deng_edit_B"};
  // Components 0-2 are R, G and B; any other index gives an empty name.
  return component >= 0 && component < 3 ? QString::fromLatin1(kNames[component]) : QString();
}

QString CLightControlUI::AudioEditName(int component) {
  static const char* const kNames[] = {"deng_audioedit_R", "deng_audioedit_G", "deng_audioedit_B"};
  return component >= 0 && component < 3 ? QString::fromLatin1(kNames[component]) : QString();
}

void CLightControlUI::FillModes(const std::vector<QString>& names, const std::vector<int>& visible,
                                int brightnessMax, int speedMax) {
  if (auto* combo = Find<CComboUI>(QStringLiteral("light_combo_modeSelect"))) {
    // The list is rebuilt from scratch on each call.
    combo->RemoveAll();
    // The entry's user data is its name, which is also its language text id;
    // a hidden entry keeps its index.
    for (const QString& name : names) combo->AddItem(name, name, name);
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
      // Each entry gets a size hint 30 pixels high.
      combo->setItemData(i, QSize(0, kModeEntryHeightPx), Qt::SizeHintRole);
      // `visible` may be shorter than `names`: entries past its end are hidden, as is any entry
      // whose flag is zero.
      combo->SetItemVisible(i,
                            static_cast<size_t>(i) < visible.size() && visible[static_cast<size_t>(i)] != 0);
    }
  }
  if (auto* slider = Find<CSliderUI>(QStringLiteral("deng_light_slider"))) {
    slider->SetMinValue(0);
    slider->SetMaxValue(brightnessMax);
  }
  if (auto* slider = Find<CSliderUI>(QStringLiteral("deng_speed_slider"))) {
    slider->SetMinValue(0);
    slider->SetMaxValue(speedMax);
  }
}

int CLightControlUI::GetModeCount() {
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_modeSelect"));
  return combo ? combo->GetCount() : 0;
}

void CLightControlUI::ShowLightInfo(const LightRecord& light) {
  // A mode the list does not have is not selected; the effect's parameters
  // still show, with nothing enabled.
  if (!SelectMode(light.mode)) {
    // Clears the selection and lays out for mode -1, which no table lists, so the groups are
    // disabled (kind 5 keeps direction).
    if (auto* combo = Find<CComboUI>(QStringLiteral("light_combo_modeSelect"))) combo->SelectItem(-1);
    ApplyModeLayout(kind_, -1);
  }
  // The values still show even when the mode was not found.
  SetBrightness(light.brightness);
  SetSpeed(light.speed);
  ShowColour(light.red, light.green, light.blue);
  SetSevenColour(light.multicolour != 0);
  // Any non-zero direction selects the left option, and 0 selects the right.
  SetDirection(light.direction != 0 ? 1 : 0);
  // Only the keyboard has the second and custom selectors.
  if (kind_ == lightkind::kKeyboard) {
    SelectSecondMode(light.zzccMode);
    SelectCustomMode(light.customGroup);
  }
}

bool CLightControlUI::SelectMode(int index) {
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_modeSelect"));
  // The combo index is the mode number the layout tables use.
  if (!combo || index < 0 || index >= combo->GetCount()) return false;
  combo->SelectItem(index);
  ApplyModeLayout(kind_, index);
  return true;
}

int CLightControlUI::GetMode() {
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_modeSelect"));
  return combo ? combo->GetCurSel() : -1;
}

bool CLightControlUI::SelectCustomMode(int index) {
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_custommodeSelect"));
  // False when the combo is missing or SelectItem refuses the index.
  return combo && combo->SelectItem(index);
}

int CLightControlUI::GetCustomMode() {
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_custommodeSelect"));
  return combo ? combo->GetCurSel() : -1;
}

bool CLightControlUI::SelectSecondMode(int index) {
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_ZZCCmodeSelect"));
  return combo && combo->SelectItem(index);
}

int CLightControlUI::GetSecondMode() {
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_ZZCCmodeSelect"));
  return combo ? combo->GetCurSel() : -1;
}

void CLightControlUI::SetBrightness(int level) {
  if (auto* slider = Find<CSliderUI>(QStringLiteral("deng_light_slider")))
    slider->SetValue(std::clamp(level, 0, kHighestLightLevelIndex));
}

int CLightControlUI::GetBrightness() {
  auto* slider = Find<CSliderUI>(QStringLiteral("deng_light_slider"));
  return slider ? slider->GetValue() : 0;
}

void CLightControlUI::SetSpeed(int level) {
  if (auto* slider = Find<CSliderUI>(QStringLiteral("deng_speed_slider")))
    slider->SetValue(std::clamp(level, 0, kHighestLightLevelIndex));
}

int CLightControlUI::GetSpeed() {
  auto* slider = Find<CSliderUI>(QStringLiteral("deng_speed_slider"));
  return slider ? slider->GetValue() : 0;
}

void CLightControlUI::SetEditText(int component, const QString& text) {
  if (auto* edit = Find<CEditUI>(EditName(component))) edit->SetText(text);
}

QString CLightControlUI::GetEditText(int component) {
  auto* edit = Find<CEditUI>(EditName(component));
  return edit ? edit->GetText() : QString();
}

void CLightControlUI::SetPaletteColour(uint32_t argb) {
  if (auto* palette = Find<CColorPaletteUI>(QStringLiteral("deng_Color_Pallet")))
    palette->SetSelectColor(ColourOf(argb));
  if (CControlUI* preview = Control(QStringLiteral("deng_colordp_btn"))) preview->SetBkColor(ColourOf(argb));
}

uint32_t CLightControlUI::GetPaletteColour() {
  auto* palette = Find<CColorPaletteUI>(QStringLiteral("deng_Color_Pallet"));
  // Without the palette, this returns kOpaque alone, with zero colour bits.
  return palette ? ArgbOf(palette->GetSelectColor()) : kOpaque;
}

uint32_t CLightControlUI::GetPresetColour(int n) {
  CControlUI* preset = Control(QStringLiteral("color_option_") + QString::number(n));
  // Presets are the background colours of "color_option_" n; a missing preset reads as 0.
  return preset ? ArgbOf(preset->GetBkColor()) : 0;
}

void CLightControlUI::SetSevenColour(bool on) {
  if (auto* check = Find<COptionUI>(QStringLiteral("deng_7color_check"))) check->Selected(on);
}

bool CLightControlUI::GetSevenColour() {
  auto* check = Find<COptionUI>(QStringLiteral("deng_7color_check"));
  return check && check->IsSelected();
}

void CLightControlUI::SetDirection(int fx) {
  // fx 1 selects the left option and any other value the right, so when both exist exactly one is
  // selected.
  if (auto* left = Find<COptionUI>(QStringLiteral("deng_FXL_check"))) left->Selected(fx == 1);
  if (auto* right = Find<COptionUI>(QStringLiteral("deng_FXR_check"))) right->Selected(fx != 1);
}

void CLightControlUI::ShowColour(uint8_t red, uint8_t green, uint8_t blue) {
  SetEditText(0, QString::number(red));
  SetEditText(1, QString::number(green));
  SetEditText(2, QString::number(blue));
  // The edits get decimal text, and the palette and preview get the same colour in Argb form.
  SetPaletteColour(Argb(red, green, blue));
}

void CLightControlUI::ShowLightColour(uint8_t red, uint8_t green, uint8_t blue) {
  ShowColour(red, green, blue);
}

uint32_t CLightControlUI::ReadLightColour() const {
  // The edits hold the colour the panel shows (0x00BBGGRR for the device).
  auto* self = const_cast<CLightControlUI*>(this);
  // Each edit goes through ColourComponentFromText, so "300" counts as 255 and empty text as 0.
  const int red = ColourComponentFromText(self->GetEditText(0));
  const int green = ColourComponentFromText(self->GetEditText(1));
  const int blue = ColourComponentFromText(self->GetEditText(2));
  // Red sits in the low byte: edits 255, 128, 0 give 0x000080FF, the reverse of Argb's order.
  return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

void CLightControlUI::SetSameEffectAllowed(bool allowed) {
  // Lays out again for the current mode, so the same-effect button appears or disappears at once.
  // With no selection, GetMode is -1 and the groups are disabled.
  sameEffectAllowed_ = allowed;
  ApplyModeLayout(kind_, GetMode());
}

void CLightControlUI::Enable(const char* name, LightGroupState state) {
  // kKeep leaves the control untouched, and a missing control is skipped.
  if (state == S::kKeep) return;
  if (CControlUI* control = Control(QString::fromLatin1(name))) control->SetEnabled(state == On);
}

void CLightControlUI::Show(const char* name, LightGroupState state) {
  if (state == S::kKeep) return;
  if (CControlUI* control = Control(QString::fromLatin1(name))) control->SetVisible(state == On);
}

void CLightControlUI::ApplyModeLayout(int kind, int mode) {
  const LightModeLayout layout = LightLayoutFor(kind, mode);
  // For any other kind nothing changes, not even the effect area.
  if (kind != lightkind::kKeyboard && kind != lightkind::kMouse && kind != lightkind::kMousePad &&
      kind != lightkind::kHeadsetAlt && kind != lightkind::kHeadset && kind != lightkind::kFiveModes)
    return;
  // The effect area is enabled for every handled kind before its groups are set.
  Enable("lighteffect_layout", On);
  Enable("deng_rgb_layout", layout.rgb);
  Enable("light_color_layout", layout.lightColour);
  Enable("deng_7color_check", layout.sevenColour);
  Enable("deng_color_layout", layout.colour);
  Enable("colorpallet_layout", layout.palette);
  Enable("deng_light_layout", layout.brightness);
  Enable("deng_speed_layout", layout.speed);
  Enable("deng_fx_layout", layout.direction);
  Show("deng_speed_layout", layout.speedShown);
  Show("lightcustom_layout", layout.customShown);
  Show("light_combo_ZZCCmodeSelectLayout", layout.secondShown);
  Show("light_combo_AudiomodeSelectLayout", layout.audioShown);
  // Shown only when the mode offers it and SetSameEffectAllowed has allowed it; kKeep leaves the
  // button as it is.
  if (layout.sameEffect != S::kKeep)
    Show("deng_same_mode", Flag(layout.sameEffect == On && sameEffectAllowed_));
  if (layout.colourTabPage >= 0)
    if (auto* tab = Find<CTabLayoutUI>(QStringLiteral("light_color_tablayout")))
      tab->SelectItem(layout.colourTabPage);
  // Only the keyboard branch of LightLayoutFor assigns direction text ids; an empty id leaves the
  // option's text unchanged.
  if (!layout.leftText.isEmpty())
    if (CControlUI* left = Control(QStringLiteral("deng_FXL_check"))) left->SetTextId(layout.leftText);
  if (!layout.rightText.isEmpty())
    if (CControlUI* right = Control(QStringLiteral("deng_FXR_check"))) right->SetTextId(layout.rightText);
}

// ---- audio lighting

bool CLightControlUI::SetAudioLightInfo(const AudioLightRecord& audio) {
  // Stored first, so audio_ changes even when a control is missing and false is returned.
  audio_ = audio;
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_audiomodeSelect"));
  if (!combo) {
    TraceMissing(" SetAudioLightInfo control is NULL");
    return false;
  }
  // A mode past the end of the list clears the selection.
  combo->SelectItem(audio.audioMode < combo->GetCount() ? audio.audioMode : -1);
  auto* background = Find<COptionUI>(QStringLiteral("audio_BkColor_check"));
  auto* foreground = Find<COptionUI>(QStringLiteral("audio_FgColor_check"));
  auto* seven = Find<COptionUI>(QStringLiteral("deng_7audiocolor_check"));
  auto* palette = Find<CColorPaletteUI>(QStringLiteral("deng_audioColor_Pallet"));
  CControlUI* preview = Control(QStringLiteral("deng_audiocolordp_btn"));
  std::array<CEditUI*, 3> edits{};
  for (int c = 0; c < 3; ++c) edits[static_cast<size_t>(c)] = Find<CEditUI>(AudioEditName(c));
  if (!background || !foreground || !seven || !palette || !preview || !edits[0] || !edits[1] || !edits[2]) {
    TraceMissing("GetAudioLightInfo control is NULL");
    return false;
  }
  // colourType 1 shows the foreground colour and any other value the background. The seven-colour
  // option is set only for the foreground.
  const bool fg = audio.colourType == 1;
  const uint8_t red = fg ? audio.fgRed : audio.bkRed;
  const uint8_t green = fg ? audio.fgGreen : audio.bkGreen;
  const uint8_t blue = fg ? audio.fgBlue : audio.bkBlue;
  background->Selected(!fg);
  foreground->Selected(fg);
  if (fg) seven->Selected(audio.sevenColour != 0);
  edits[0]->SetText(QString::number(red));
  edits[1]->SetText(QString::number(green));
  edits[2]->SetText(QString::number(blue));
  palette->SetSelectColor(ColourOf(Argb(red, green, blue)));
  preview->SetBkColor(ColourOf(Argb(red, green, blue)));
  // Mode 3 disables both colour areas; every other mode enables them.
  const S areas = Flag(audio.audioMode != 3);
  Enable("light_audiocolor_layout", areas);
  Enable("audiocolorpallet_layout", areas);
  return true;
}

bool CLightControlUI::GetAudioLightInfo(bool takeColour, AudioLightRecord* audio) {
  auto* combo = Find<CComboUI>(QStringLiteral("light_combo_audiomodeSelect"));
  auto* background = Find<COptionUI>(QStringLiteral("audio_BkColor_check"));
  auto* foreground = Find<COptionUI>(QStringLiteral("audio_FgColor_check"));
  auto* seven = Find<COptionUI>(QStringLiteral("deng_7audiocolor_check"));
  CControlUI* preview = Control(QStringLiteral("deng_audiocolordp_btn"));
  // Every audio control, also those read later by the handlers: a change
  // is read, shown and stored whole or not at all.
  bool complete = combo && background && foreground && seven && preview &&
                  Find<CColorPaletteUI>(QStringLiteral("deng_audioColor_Pallet"));
  // The audio edits must exist as well, or nothing is read.
  for (int c = 0; c < 3; ++c) complete = complete && Find<CEditUI>(AudioEditName(c));
  if (!complete) {
    TraceMissing("GetAudioLightInfo control is NULL");
    return false;
  }
  // Starts from the stored record, so fields no control holds keep their stored values. With
  // takeColour false, the colours do too.
  AudioLightRecord out = audio_;
  // No selection (-1) is stored as mode 0.
  out.audioMode = static_cast<uint8_t>(std::max(combo->GetCurSel(), 0));
  out.sevenColour = seven->IsSelected() ? 1 : 0;
  const uint8_t oldType = audio_.colourType;
  // If only background is selected, the result is 0; if neither is, 1. If both read selected, the
  // option that differs from the stored type wins: stored 1 gives 0, and stored 0 gives 1.
  out.colourType = background->IsSelected() && (oldType == 1 || !foreground->IsSelected()) ? 0 : 1;
  if (takeColour) {
    // The colour is the preview button's background, split by Argb's order (red in bits 16-23)
    // into the fields of the chosen type.
    const uint32_t colour = ArgbOf(preview->GetBkColor());
    const auto red = static_cast<uint8_t>(colour >> 16);
    const auto green = static_cast<uint8_t>(colour >> 8);
    const auto blue = static_cast<uint8_t>(colour);
    if (out.colourType == 1) {
      out.fgRed = red, out.fgGreen = green, out.fgBlue = blue;
    } else {
      out.bkRed = red, out.bkGreen = green, out.bkBlue = blue;
    }
  }
  // The record just read becomes the stored one for the next call.
  audio_ = out;
  if (audio) *audio = out;
  return true;
}

uint32_t CLightControlUI::GetAudioPresetColour(int n) {
  const QString name = QStringLiteral("audiocolor_option_") + QString::number(n);
  CControlUI* preset = Control(name);
  if (!preset) {
    // A missing preset is traced with its name and reads as 0.
    Trace("light", (name + QStringLiteral(" GetLightAudioColor")).toStdString());
    return 0;
  }
  return ArgbOf(preset->GetBkColor());
}

uint32_t CLightControlUI::GetAudioPaletteColour() {
  auto* palette = Find<CColorPaletteUI>(QStringLiteral("deng_audioColor_Pallet"));
  // Returns kOpaque alone when the palette is missing.
  return palette ? ArgbOf(palette->GetSelectColor()) : kOpaque;
}

QString CLightControlUI::GetAudioEditText(int component) {
  auto* edit = Find<CEditUI>(AudioEditName(component));
  if (!edit) {
    // Only a valid component is traced; other indexes have no control name.
    if (component >= 0 && component < 3) TraceMissing("GetLightAudioColor control is NULL");
    return {};
  }
  return edit->GetText();
}

void CLightControlUI::SetAudioEditText(int component, const QString& text) {
  if (auto* edit = Find<CEditUI>(AudioEditName(component))) edit->SetText(text);
}

}  // namespace korvath
