#pragma once
// CMagicControlUI: the headset page's voice changer panel
// ("MagicControlItem", tab "Voice"). It only shows and reads its controls;
// the headset's page owns the values and drives it (IMagicPanel,
// devices/pages/voice_panel.h), the main window's handlers
// (panels/voice_handlers.h) route the user's changes to the page.
//
// Controls, looked up by name under the panel on first use and cached:
// "magic_enable_option" (the voice changer on or off), "magic_option_layout"
// holding the voices "magic_option_" 1-4, and "magic_notice_text" (what the
// system cannot do). A control missing from a hand-edited skin reads as
// off and ignores a set.
//
// UI thread only.
#include <QString>

#include "devices/pages/voice_panel.h"
#include "panels/named_controls.h"
#include "ui/containers.h"

namespace korvath {

class CMagicControlUI : public CHorizontalLayoutUI, public IMagicPanel {
 public:
  CMagicControlUI() : controls_(this) {}
  QString GetClass() const override { return QStringLiteral("MagicControl"); }

  // IMagicPanel
  void EnableVoiceLayout(bool on) override;
  void SetVoiceEnabled(bool on) override;
  bool IsVoiceEnabled() override;
  void SelectVoice(int n) override;
  int GetVoice() const override { return voice_; }
  void SetAvailability(const QString& reasonTextId) override;
  QString GetAvailability() const override { return reason_; }

  // The tooltips and the notice follow a language change.
  void ReloadText() override;

 private:
  void ApplyAvailability();

  NamedControls controls_;
  int voice_ = 0;
  bool layoutWanted_ = false;
  QString reason_;  // empty: served
};

}  // namespace korvath
