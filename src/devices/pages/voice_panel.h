#pragma once
// What the headset's page needs of its two sound panels, the equaliser and
// microphone panel ("Voice6533ControlItem", a CVoice6533ControlUI) and the
// voice changer panel ("MagicControlItem", a CMagicControlUI) of the
// feature panels. The panels only show and read their controls; the page
// owns the values (the headset's audio core) and drives the panels through
// these interfaces. The panels live in the feature panels, which build on
// the pages, so the page knows them by these interfaces.
//
// Availability: a group of controls that the sound driver cannot serve is
// disabled and says why (a language text id as its tooltip and in the
// card's notice); an empty reason makes the group usable again.
#include <QString>

#include "ui/control.h"
#include "ui/paint_manager.h"

namespace korvath {

// The groups of sound controls, each served or not as a whole.
enum class SoundGroup { kEqualizer, kMicrophone, kMonitor, kVoiceChanger };

// The panel's preset choices (13 is the user's own curve), its bands, and
// the voice changer's voices.
inline constexpr int kEqPresetChoices = 13;
inline constexpr int kEqBandSliders = 10;
inline constexpr int kVoiceChoices = 4;

class IVoicePanel {
 public:
  virtual ~IVoicePanel() = default;
  // Enables "custom_eq_option_layout" (only while the equaliser is served).
  virtual void EnableCustomEqLayout(bool on) = 0;
  // Selects option n of 1-13 (none for 0); anything else stores 0.
  virtual void SelectEqPreset(int n) = 0;
  virtual int GetEqPreset() const = 0;
  virtual void SetBand(int n, int value) = 0;
  // -1 when the slider is missing.
  virtual int GetBand(int n) = 0;
  // The microphone's and the monitoring's switches, without notification.
  virtual void SetMicIn(bool on) = 0;
  virtual void SetMicMonitor(bool on) = 0;
  virtual bool IsMicIn() = 0;
  virtual bool IsMicMonitor() = 0;
  virtual void SetMicInLevel(int percent) = 0;
  virtual int GetMicInLevel() = 0;  // -1 when missing
  virtual void SetMicMonitorLevel(int percent) = 0;
  virtual int GetMicMonitorLevel() = 0;  // -1 when missing
  virtual void SetEqName(const QString& name) = 0;
  virtual QString GetEqName() = 0;  // empty when missing
  // Appends a custom curve's entry: the name as plain text and user data.
  virtual void AddEqName(const QString& name) = 0;
  virtual int GetEqSelection() = 0;  // -1 for none or missing
  virtual int GetEqCount() = 0;      // 0 when missing
  // Selects without notification and empties the name edit.
  virtual void SelectEq(int index) = 0;
  virtual void RemoveEqAt(int index) = 0;
  virtual void RemoveAllEq() = 0;
  virtual QString GetEqNameAt(int index) = 0;
  // The sound driver's volume texts beside the microphone's (monitor false)
  // or the monitoring's slider: current, lowest, highest and step, as the
  // driver gives them ("%.2f"); an empty current text clears the label.
  virtual void ShowVolume(bool monitor, const QString& current, const QString& min, const QString& max,
                          const QString& step) = 0;
  // See the header's note; kVoiceChanger is not this panel's.
  virtual void SetAvailability(SoundGroup group, const QString& reasonTextId) = 0;
  virtual QString GetAvailability(SoundGroup group) const = 0;
};

class IMagicPanel {
 public:
  virtual ~IMagicPanel() = default;
  // Enables "magic_option_layout" (only while the voice changer is served).
  virtual void EnableVoiceLayout(bool on) = 0;
  // Sets "magic_enable_option" without notification, then EnableVoiceLayout.
  virtual void SetVoiceEnabled(bool on) = 0;
  virtual bool IsVoiceEnabled() = 0;
  // Selects voice n of 1-4 (none for 0); anything else stores 0.
  virtual void SelectVoice(int n) = 0;
  virtual int GetVoice() const = 0;
  // The voice changer's availability (see the header's note).
  virtual void SetAvailability(const QString& reasonTextId) = 0;
  virtual QString GetAvailability() const = 0;
};

inline IVoicePanel* FindVoicePanel(const CControlUI* page) {
  return page
             ? dynamic_cast<IVoicePanel*>(CPaintManagerUI::FindSubControlByName(page, "Voice6533ControlItem"))
             : nullptr;
}

inline IMagicPanel* FindMagicPanel(const CControlUI* page) {
  return page ? dynamic_cast<IMagicPanel*>(CPaintManagerUI::FindSubControlByName(page, "MagicControlItem"))
              : nullptr;
}

}  // namespace korvath
