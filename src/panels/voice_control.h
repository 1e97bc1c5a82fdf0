#pragma once
// CVoice6533ControlUI: the headset page's equaliser and microphone panel
// ("Voice6533ControlItem", tab "Sound"). It only shows and reads its
// controls; the headset's page owns the values and drives it (IVoicePanel,
// devices/pages/voice_panel.h), the main window's handlers
// (panels/voice_handlers.h) route the user's changes to the page.
//
// Controls, looked up by name under the panel on first use and cached:
//   presets         "6533_eq_option_" 1-13 (13: the user's own curve)
//   bands           "6533_eq_hz_slider_" 0-9 (gain in dB)
//   custom curves   "custom_eq_option_layout" holding "custom_eq_name_combo"
//                   (an entry of height 30 per curve, the name as plain
//                   text and user data), "custom_eq_name_edit",
//                   "hs_EQ_btn_save", "hs_EQ_btn_delete"
//   microphone      "6533_MicIn_option", "6533_MicIn_slider" (percent),
//                   "6533_MicIn_value" (the driver's volume text)
//   monitoring      "6533_MicMoniter_option", "6533_MicMoniter_slider",
//                   "6533_MicMoniter_value"
//   notice          "voice_notice_text": what the system cannot do
// A control missing from a hand-edited skin reads as the getter's default
// and ignores a set.
//
// UI thread only.
#include <QString>
#include <array>

#include "devices/pages/voice_panel.h"
#include "panels/named_controls.h"
#include "ui/containers.h"

namespace korvath {

class CVoice6533ControlUI : public CHorizontalLayoutUI, public IVoicePanel {
 public:
  static constexpr int kEqEntryHeightPx = 30;

  CVoice6533ControlUI() : controls_(this) {}
  QString GetClass() const override { return QStringLiteral("Voice6533Control"); }

  // IVoicePanel
  void EnableCustomEqLayout(bool on) override;
  void SelectEqPreset(int n) override;
  int GetEqPreset() const override { return preset_; }
  void SetBand(int n, int value) override;
  int GetBand(int n) override;
  void SetMicIn(bool on) override;
  void SetMicMonitor(bool on) override;
  bool IsMicIn() override;
  bool IsMicMonitor() override;
  void SetMicInLevel(int percent) override;
  int GetMicInLevel() override;
  void SetMicMonitorLevel(int percent) override;
  int GetMicMonitorLevel() override;
  void SetEqName(const QString& name) override;
  QString GetEqName() override;
  void AddEqName(const QString& name) override;
  int GetEqSelection() override;
  int GetEqCount() override;
  void SelectEq(int index) override;
  void RemoveEqAt(int index) override;
  void RemoveAllEq() override;
  QString GetEqNameAt(int index) override;
  void ShowVolume(bool monitor, const QString& current, const QString& min, const QString& max,
                  const QString& step) override;
  void SetAvailability(SoundGroup group, const QString& reasonTextId) override;
  QString GetAvailability(SoundGroup group) const override;

  // The tooltips and the notice follow a language change.
  void ReloadText() override;

 private:
  // The controls of each group (the equaliser's custom layout follows the
  // preset as well, see EnableCustomEqLayout).
  void ApplyAvailability();
  void ApplyNotice();
  static int GroupIndex(SoundGroup group);

  NamedControls controls_;
  int preset_ = 0;
  bool customLayoutWanted_ = false;
  // Reason text ids of the equaliser, microphone and monitoring (empty: served).
  std::array<QString, 3> reasons_;
};

}  // namespace korvath
