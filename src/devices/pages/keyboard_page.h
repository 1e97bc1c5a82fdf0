#pragma once
// CMorvanixKeyboardDevice: the keyboard's page and device object (by cable,
// kind 1, or through its receiver, kind 9). The page binds the keyboard's
// settings controls to the keyboard's profile and offers the accessors the
// main window's handlers use (panels/keyboard_settings.h):
//
//   report rate     "polling_rate_option_" 0-3; a code outside 0-3 shows
//                   option 0 (the code itself is kept and sent unchanged)
//   flags           "winlockflag_option" (Windows-key lock), "wflag_option"
//                   (W-key flag), "6flag_option" (six-key mode)
//   key repeat      "repeat_rate_slider"; "repeat_delay_check_" 0-3 with the
//                   label "repeat_delay_time_label1", which reads the text
//                   "Repeat_Delay_Time" followed by 250 x (k + 1) and "ms";
//                   the box "repeat_input_richedit" to try them in
//
// Each accessor looks its control up by name once and does nothing when the
// page has no such control.
#include <array>
#include <cstdint>

#include "devices/device_session.h"
#include "devices/keyboard/keyboard_preview.h"
#include "devices/pages/device_page.h"
#include "devices/profile_binding.h"
#include "profiles/keyboard_profile.h"

namespace korvath {

class CEditUI;
class COptionUI;
class CSliderUI;

class CMorvanixKeyboardDevice : public CMorvanixUSBDevice {
 public:
  // The four report-rate and repeat-delay options.
  static constexpr int kOptionCount = 4;
  // Option k of the repeat delay stands for 250 x (k + 1) ms.
  static constexpr int kRepeatDelayStepMs = 250;

  CMorvanixKeyboardDevice();
  explicit CMorvanixKeyboardDevice(const DeviceCoreOptions& options);
  // Stops the preview before the page goes.
  ~CMorvanixKeyboardDevice() override;

  DeviceSession& Session() { return session_; }
  CKeyboardProfiledata& Profile() { return profile_; }
  KeyboardPreview& Preview() { return preview_; }

  // The preview's thread and the companion listeners, each with a bounded wait.
  void StopWorkers() override;

  // The picture previews the keyboard's own lighting: the light buttons show
  // the LED values whether or not the PC drives the keys (only the buttons
  // whose value changed repaint).
  void ShowLedValues() override;

  // ---- virtual operations
  void InitDevicePanel() override;
  int LoadLightState() override;
  // As the mouse: 1 only when connected, in receiver mode and linked.
  int IsLinked() override;
  int ReadDevice() override;
  int ReloadProfile() override;
  int RefreshPanel() override;
  int LoadFactoryProfile() override;
  int LoadNameLists() override;
  int SetProfilePaths() override;
  int SaveProfile() override;

  // ---- accessors of the page's controls
  // Selects "polling_rate_option_" code, the others not; a code outside
  // 0-3 selects option 0.
  void SetPollingRate(int code);
  bool GetWinLock();
  void SetWinLock(bool on);
  bool GetWFlag();
  void SetWFlag(bool on);
  bool GetKey6Flag();
  void SetKey6Flag(bool on);
  int GetRepeatRate();
  void SetRepeatRate(int value);
  // Selects "repeat_delay_check_" option (outside 0-3: 0) and spells the
  // delay out in "repeat_delay_time_label1".
  void SetRepeatDelay(int option);
  // Clears "repeat_input_richedit" and fills it with "Repeat_input_text".
  void ResetRepeatInput();

  // ---- the system settings (the setter also writes "SystemStages")
  KeyboardSystemSettings GetSystemSettings() const { return settings_; }
  void SetSystemSettings(const KeyboardSystemSettings& settings);

 private:
  // Finds a control of the page by name once; null when absent.
  template <typename T>
  T* Lookup(T*& cache, const QString& name);
  COptionUI* Flag(COptionUI*& cache, const char* name);
  // Hands the light record (effect, levels, colour, second selector), the
  // audio style, the custom steps and, in effect 20, the custom group's
  // per-key colours to the preview; a new effect restarts it.
  void SyncPreview();
  // The preview renders while the picture can be seen or while its frames
  // stream to the keyboard (the PC-driven effects), else it sleeps.
  void UpdatePreviewPause();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  DeviceSession session_;
  CKeyboardProfiledata profile_;
  ProfileBinding binding_{Core(), profile_};
  KeyboardSystemSettings settings_;
  int previewEffect_ = -1;  // the effect the preview was last started with
  bool pageShown_ = false;
  KeyboardPreview preview_{Core()};  // after what its passes read; stopped first

  std::array<COptionUI*, kOptionCount> pollingOptions_{};
  std::array<COptionUI*, kOptionCount> delayOptions_{};
  COptionUI* winLock_ = nullptr;
  COptionUI* wFlag_ = nullptr;
  COptionUI* key6Flag_ = nullptr;
  CSliderUI* repeatRate_ = nullptr;
  CControlUI* delayLabel_ = nullptr;
  CEditUI* repeatInput_ = nullptr;
};

}  // namespace korvath
