#pragma once
// CMorvanixKeyboardDevice: the keyboard's page and device object (by cable,
// kind 1, or through its receiver, kind 9). The device work lives in
// KeyboardCore and the lighting preview in KeyboardPreview; the page owns
// both, carries the companion codes from the listener threads to the UI
// thread, shows the preview on the keyboard picture, and binds the page's
// settings controls to the keyboard's profile with the accessors the main
// window's handlers use (panels/keyboard_settings.h):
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
//
// The preview: started after the connect-time read; restarted with the new
// effect when a read-back finds another effect (effect 20 also takes the
// custom group's colours, which are written to the keyboard); its setting
// follows the light record. It sleeps while the page cannot be seen, unless
// its frames stream to the keyboard (the PC-driven effects 29 and 30).
#include <array>
#include <cstdint>
#include <functional>

#include "devices/keyboard/keyboard_core.h"
#include "devices/keyboard/keyboard_preview.h"
#include "devices/pages/core_page.h"

namespace korvath {

class CEditUI;
class COptionUI;
class CSliderUI;

class CMorvanixKeyboardDevice : public CoreBackedDevice<KeyboardCore> {
 public:
  // The four report-rate and repeat-delay options.
  static constexpr int kOptionCount = 4;
  // Option k of the repeat delay stands for 250 x (k + 1) ms.
  static constexpr int kRepeatDelayStepMs = 250;
  // The FN key's logical key: usable in function mode 1, not in mode 2.
  static constexpr int kFnKey = 110;
  // The lighting panel's device kind for the keyboard.
  static constexpr int kLightPanelKind = 1;

  CMorvanixKeyboardDevice();
  explicit CMorvanixKeyboardDevice(const DeviceCoreOptions& options);
  // Stops the preview and the listeners before the page goes.
  ~CMorvanixKeyboardDevice() override;

  KeyboardCore& Keyboard() { return keyboard_; }
  const KeyboardCore& Keyboard() const { return keyboard_; }
  CKeyboardProfiledata& Profile() { return keyboard_.Profile(); }
  KeyboardPreview& Preview() { return preview_; }

  // ---- companion and threads
  // The preview's thread and the companion listeners, each with a bounded wait.
  void StopWorkers() override;
  // Also wakes or lets sleep the preview: with the flag its frames may be
  // the keyboard's (effects 29 and 30) even while the page is hidden.
  int SetPcLighting(int32_t flag) override;

  // The picture previews the keyboard's own lighting: the light buttons show
  // the LED values whether or not the PC drives the keys (only the buttons
  // whose value changed repaint).
  void ShowLedValues() override;

  // ---- virtual operations
  void InitDevicePanel() override;
  int LoadLightState() override;
  // Shows the LED values and hands the frame to the sender, which streams it
  // only by cable in the PC-driven effects (the keyboard core's gate).
  void PushLedFrame() override;
  int ReadDevice() override;
  int ReadOnboardState() override;
  int ReloadProfile() override;
  int RefreshPanel() override;
  int LoadFactoryProfile() override;
  // The keyboard's 26-byte record of on-board profile `profile`; the last
  // three arguments are the mouse's.
  int WriteSettings(int profile, int byte0, int byte59, int screenWidth, int screenHeight) override;
  // Base, then the FN key's button: enabled in mode 1, disabled in mode 2.
  void SetFunctionMode(int mode) override;
  // The link query, which the strip's link watch asks after a switch to the
  // receiver: whether the preview must run while hidden (frames streamed by
  // cable) is decided again.
  int IsLinked() override;
  // The record becomes the keyboard's light record and the preview's setting.
  void SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) override;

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

  // ---- the audio light record ("AudioLightInfo"; the setter writes the
  // profile, not the file) and the custom colour group
  AudioLightRecord GetAudioLight();
  void SetAudioLight(const AudioLightRecord& audio);
  // In the per-key colour effect: the record's custom colour group's
  // colours are written to the keyboard and shown by the preview.
  void WriteCustomGroupColours();
  // In the per-key colour effect: the keys selected on the picture (dragged
  // over) take the light record's colour (`on`) or go dark in the record's
  // colour set; the set is kept in the profile, the profile saved and the
  // set's page written. The number of keys changed: 0 outside the effect or
  // with no key selected (then nothing is saved or written).
  int ColourSelectedKeys(bool on);

  // Told (true) when the light record enters the sound-reactive effect 29
  // and (false) when it leaves it, on the UI thread.
  void SetSoundReactiveObserver(std::function<void(bool)> observer) {
    soundReactiveObserver_ = std::move(observer);
  }

  // ---- the system settings (the setter also writes "SystemStages")
  KeyboardSystemSettings GetSystemSettings() const { return keyboard_.GetSystemSettings(); }
  void SetSystemSettings(const KeyboardSystemSettings& settings) { keyboard_.SetSystemSettings(settings); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  KeyboardCore& ClassCore() override { return keyboard_; }
  // A companion went (the cable's, when the keyboard moves to its receiver):
  // the preview's sleep is decided again.
  void CompanionDetached() override;

 private:
  // Finds a control of the page by name once; null when absent.
  template <typename T>
  T* Lookup(T*& cache, const QString& name);
  // Hands the light record (effect, levels, colour, second selector), the
  // audio style, the custom steps and, in effect 20, the custom group's
  // per-key colours to the preview; a new effect restarts it.
  void SyncPreview();
  // A read-back found another effect: effect 20 writes the custom group's
  // colours to the keyboard; the preview restarts with the effect.
  void OnEffectChanged(int effect);
  // The preview renders while the picture can be seen or while its frames
  // stream to the keyboard (by cable only), else it sleeps. Only a change is
  // handed over: each one wakes the thread.
  void UpdatePreviewPause();

  KeyboardCore keyboard_{Core()};
  int previewEffect_ = -1;  // the effect the preview was last started with
  bool soundReactive_ = false;  // in effect 29, as last told
  std::function<void(bool)> soundReactiveObserver_;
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
