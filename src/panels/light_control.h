#pragma once
// CLightControlUI: the lighting panel of a device page (the "LightControl"
// element inside the page's "LightControlItem" card). It shows one device's
// light record and enables only the controls its effect (mode) uses; the
// main window's handlers (panels/light_handlers.h) turn the user's changes
// into the record, the profile and the device's lighting.
//
// Controls, looked up by name under the panel on first use and cached:
//   effect             "light_combo_modeSelect" (an entry per effect index,
//                      text = the effect's language text id, hidden entries
//                      keep their index)
//   keyboard           "light_combo_custommodeSelect" (custom colour group),
//                      "light_combo_ZZCCmodeSelect" (second selector),
//                      "light_combo_audiomodeSelect" (audio style)
//   levels             "deng_light_slider", "deng_speed_slider" (0..4)
//   colour             "deng_edit_R", "deng_edit_G", "deng_edit_B" (0..255),
//                      "deng_Color_Pallet", "deng_colordp_btn" (preview),
//                      presets "color_option_" n, "deng_7color_check"
//   direction          "deng_FXL_check" (Fx 1), "deng_FXR_check" (Fx 0)
//   same effect        "deng_same_mode"
//   audio (keyboard)   "deng_7audiocolor_check", "deng_audioedit_R"/"G"/"B",
//                      "audio_BkColor_check", "audio_FgColor_check",
//                      "deng_audioColor_Pallet", "deng_audiocolordp_btn",
//                      presets "audiocolor_option_" n
//
// Which groups each effect enables is a table per device kind
// (LightLayoutFor); a new device kind adds rows, not code. Colours are
// 0xAARRGGBB with an opaque alpha. A control missing from a hand-edited
// skin reads as the getter's default and ignores a set; the audio
// operations trace what is missing and return false.
//
// UI thread only.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devices/pages/device_page.h"
#include "ui/containers.h"

namespace korvath {

class CButtonUI;
class CColorPaletteUI;
class CComboUI;
class CEditUI;
class COptionUI;
class CSliderUI;
class CTabLayoutUI;

// The device kinds the panel lays out for.
namespace lightkind {
inline constexpr int kKeyboard = 1;
inline constexpr int kMouse = 2;
inline constexpr int kMousePad = 3;
inline constexpr int kHeadsetAlt = 4;
inline constexpr int kFiveModes = 5;
inline constexpr int kHeadset = 7;
}  // namespace lightkind

// The highest brightness and speed level.
inline constexpr int kHighestLightLevelIndex = 4;
inline constexpr uint32_t kOpaque = 0xFF000000u;

// What one effect of one device kind does to the panel. kKeep leaves a
// control as it is (a kind without that control).
enum class LightGroupState : int8_t { kKeep = -1, kOff = 0, kOn = 1 };

struct LightModeLayout {
  using S = LightGroupState;
  // The parameter groups, enabled or not.
  S sevenColour = S::kKeep;  // "deng_7color_check"
  S colour = S::kKeep;       // "deng_color_layout"
  S palette = S::kKeep;      // "colorpallet_layout"
  S brightness = S::kKeep;   // "deng_light_layout"
  S speed = S::kKeep;        // "deng_speed_layout"
  S direction = S::kKeep;    // "deng_fx_layout"
  // Shown or hidden.
  S speedShown = S::kKeep;   // "deng_speed_layout"
  S sameEffect = S::kKeep;   // "deng_same_mode" (also needs the same-effect flag)
  S customShown = S::kKeep;  // "lightcustom_layout"
  S secondShown = S::kKeep;  // "light_combo_ZZCCmodeSelectLayout"
  S audioShown = S::kKeep;   // "light_combo_AudiomodeSelectLayout"
  // Keyboard only, enabled or not.
  S rgb = S::kKeep;          // "deng_rgb_layout"
  S lightColour = S::kKeep;  // "light_color_layout"
  int colourTabPage = -1;    // "light_color_tablayout" page, -1 keep
  // Text ids of the direction options, empty: keep.
  QString leftText, rightText;
  friend bool operator==(const LightModeLayout&, const LightModeLayout&) = default;
};

// The layout of effect `mode` on device kind `kind`.
LightModeLayout LightLayoutFor(int kind, int mode);

// The shared effect 0-4 of a device kind's mode for "same effect" (-1 when
// the mode has none), and back (-1 for a shared effect outside 0-4).
int SharedEffectOf(int kind, int mode);
int ModeOfSharedEffect(int kind, int shared);

// 0..255 from an edit's text: empty or not a number is 0, above 255 is 255.
int ColourComponentFromText(const QString& text);

class CLightControlUI : public CHorizontalLayoutUI, public IDeviceLightPanel {
 public:
  CLightControlUI();
  QString GetClass() const override { return QStringLiteral("LightControl"); }

  // ---- IDeviceLightPanel
  void SetLightDeviceKind(int kind) override { kind_ = kind; }
  int GetLightDeviceKind() const override { return kind_; }
  void FillModes(const std::vector<QString>& names, const std::vector<int>& visible, int brightnessMax,
                 int speedMax) override;
  void ShowLightInfo(const LightRecord& light) override;
  bool SetAudioLightInfo(const AudioLightRecord& audio) override;
  bool GetAudioLightInfo(bool takeColour, AudioLightRecord* audio) override;
  void SetSameEffectAllowed(bool allowed) override;
  void ShowLightColour(uint8_t red, uint8_t green, uint8_t blue) override;
  uint32_t ReadLightColour() const override;

  bool IsSameEffectAllowed() const { return sameEffectAllowed_; }
  // Number of entries of the effect list.
  int GetModeCount();

  // ---- the controls
  // Selects effect `index` without a notification and lays out for it.
  // False (nothing changes) for an index outside the effect list.
  bool SelectMode(int index);
  int GetMode();  // -1 when the combo is missing
  bool SelectCustomMode(int index);
  int GetCustomMode();
  bool SelectSecondMode(int index);
  int GetSecondMode();
  void SetBrightness(int level);
  int GetBrightness();  // 0 when the slider is missing
  void SetSpeed(int level);
  int GetSpeed();
  // Colour component 0-2 (R, G, B) edit.
  void SetEditText(int component, const QString& text);
  QString GetEditText(int component);  // empty when missing
  void SetPaletteColour(uint32_t argb);
  uint32_t GetPaletteColour();      // kOpaque when the palette is missing
  uint32_t GetPresetColour(int n);  // 0 when missing
  void SetSevenColour(bool on);
  bool GetSevenColour();
  void SetDirection(int fx);
  // Shows a colour in the edits, the palette and the preview button.
  void ShowColour(uint8_t red, uint8_t green, uint8_t blue);
  // Enables, shows and labels the parameter groups for effect `mode` of
  // device kind `kind`.
  void ApplyModeLayout(int kind, int mode);

  // ---- audio lighting (keyboard)
  uint32_t GetAudioPresetColour(int n);  // 0 when missing
  uint32_t GetAudioPaletteColour();      // kOpaque when missing
  // Text of the audio edit of component 0-2; empty (traced) otherwise.
  QString GetAudioEditText(int component);
  void SetAudioEditText(int component, const QString& text);
  // The colour being edited: true for the foreground (the record's type 1).
  bool IsEditingForeground() const { return audio_.colourType == 1; }
  const AudioLightRecord& AudioRecord() const { return audio_; }
  // What keeps the sound-reactive lighting from working (a language text
  // id in "light_audio_notice", under the audio style); empty hides it.
  void ShowAudioNotice(const QString& textId);
  // The text id shown; empty while hidden.
  QString GetAudioNotice();

  // A control of the panel by name (cached); null when absent.
  CControlUI* Control(const QString& name);

 private:
  template <typename T>
  T* Find(const QString& name) {
    return dynamic_cast<T*>(Control(name));
  }
  void Enable(const char* name, LightGroupState state);
  void Show(const char* name, LightGroupState state);
  static QString EditName(int component);
  static QString AudioEditName(int component);

  int kind_ = 0;
  bool sameEffectAllowed_ = false;
  AudioLightRecord audio_{};
  // Found controls; a control removed since reads as missing.
  std::map<QString, QPointer<QWidget>> cache_;
};

}  // namespace korvath
