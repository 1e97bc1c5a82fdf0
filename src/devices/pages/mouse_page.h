#pragma once
// CMorvanixMouseDevice: the mouse's page and device object (by cable, kind 2,
// or through its receiver, kind 6). The device work lives in MouseCore; this
// class binds the page's DPI, report-rate and pointer controls to it, offers
// the accessors the main window's handlers use, and carries the companion
// codes from the listener threads to the UI thread. The lighting preview
// (MouseCore's MousePreview) starts after each connect-time read, follows the
// light record and sleeps while the page is hidden or the mouse is not
// connected.
//
// The accessors look each control up by name once and do nothing when the
// page has no such control.
#include <array>
#include <cstdint>
#include <vector>

#include "devices/mouse/mouse_core.h"
#include "devices/pages/core_page.h"

namespace korvath {

class CButtonUI;
class CDeviceKeyButtonUI;
class CEditUI;
class COptionUI;
class CSliderUI;

class CMorvanixMouseDevice : public CoreBackedDevice<MouseCore> {
 public:
  CMorvanixMouseDevice();
  explicit CMorvanixMouseDevice(const DeviceCoreOptions& options);
  // Stops the listeners before the page goes.
  ~CMorvanixMouseDevice() override;

  MouseCore& Mouse() { return mouse_; }
  const MouseCore& Mouse() const { return mouse_; }

  // ---- companion and threads
  void StopWorkers() override;

  // ---- virtual operations
  void InitDevicePanel() override;
  int LoadLightState() override;
  int ReadDevice() override;
  int ReadOnboardState() override;
  int PollPowerStatus() override;
  int ReloadProfile() override;
  int RefreshPanel() override;
  int LoadFactoryProfile() override;
  int WriteSettings(int profile, int byte0, int byte59, int screenWidth, int screenHeight) override;
  void SetFunctionMode(int mode) override;
  QString GetDeviceInfoText() override;
  void SetPanelKind(int32_t kind) override;
  void SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) override;
  int UploadShootTables() { return mouse_.UploadShootTables(); }

  // ---- the picture's lights
  // The LED values on the page (ShowLedValues), then the base's push of the
  // frame to the mouse.
  void PushLedFrame() override;
  // The base's "light_" n buttons, then every visible "light_0_" n button
  // with LED n and the logo with its LED; a button repaints only when what
  // it shows changed.
  void ShowLedValues() override;
  // The LED the logo shows (kLogoLed after construction); -1: the logo is left alone.
  static constexpr int kLogoLed = 14;  // at the back, next to the logo on the picture
  void SetLogoLed(int led) { logoLed_ = led; }
  int GetLogoLed() const { return logoLed_; }

  // ---- accessors of the page's controls
  static constexpr int kStages = kStageCount;
  // The lighting panel's device kind for the mouse.
  static constexpr int kLightPanelKind = 2;
  // "DPI_select_check_" i selected, the others not; also the profile's active stage.
  void SelectStage(int stage);
  // "DPI_layout_" i and "DPI_enable_check_" i follow `on`; the last enabled
  // stage's check is disabled so that it cannot be switched off.
  void EnableStage(int stage, bool on);
  bool IsStageEnabled(int stage);
  // "DPI_slider_" i at `position`, "DPI_edit_" i showing its DPI; the active
  // stage gets the active thumb, its enable check disabled and its select
  // check selected.
  void SetStageDpi(int stage, int position);
  int StageSliderPosition(int stage);
  // "DPI_edit_" i as a DPI ("0" when empty) turned into a slider position.
  int StageDpiFromText(int stage);
  // Background of "DPI_color_option_" i, 0xRRGGBB.
  uint32_t GetStageColour(int stage);
  void SetStageColour(int stage, uint32_t rgb);
  // Selects "polling_rate_option_" k; k outside 0..4 selects 0.
  void SetPollingRate(int code);
  int GetPointerSpeed();
  void SetPointerSpeed(int value);
  bool GetPointerPrecision();
  void SetPointerPrecision(bool on);
  bool GetScrollByPage();
  int GetScrollSpeed();
  void SetScroll(bool byPage, int lines);
  int GetDoubleClickTime();
  int GetDoubleClickMaximum();
  void SetDoubleClickTime(int value);

  // ---- the lists (setters also write the profile)
  MouseSystemSettings GetSystemSettings() const { return mouse_.GetSystemSettings(); }
  void SetSystemSettings(const MouseSystemSettings& settings) { mouse_.SetSystemSettings(settings); }
  std::vector<DpiStage> GetStageList() const { return mouse_.GetStageList(); }
  void SetStageList(const std::vector<DpiStage>& stages) { mouse_.SetStageList(stages); }
  std::vector<KeyListEntry> GetKeyList() const { return mouse_.GetKeyList(); }
  void SetKeyList(const std::vector<KeyListEntry>& keys) { mouse_.SetKeyList(keys); }
  // The selected key's entry (the link value), also into the profile.
  void SetSelectedKeyEntry(const KeyListEntry& entry);

 protected:
  MouseCore& ClassCore() override { return mouse_; }
  void CompanionDetached() override;

 private:
  struct StageControls {
    CSliderUI* slider = nullptr;
    CEditUI* edit = nullptr;
    COptionUI* enable = nullptr;
    COptionUI* select = nullptr;
    CControlUI* colour = nullptr;
    CControlUI* layout = nullptr;
  };
  StageControls& Stage(int stage);
  // Finds a control of the page by name once; null when absent.
  template <typename T>
  T* Lookup(T*& cache, const QString& name);
  void ApplySliderRanges();
  void StyleThumb(CSliderUI* slider, bool active);
  void StyleControls();
  // "light_0_" n buttons and the logo, from the LED values.
  void ShowOwnLights();
  // The page's "light_0_" n buttons (n below the LED count), found again
  // when the page's picture panel changed.
  void FindSecondLights();

  MouseCore mouse_;
  std::array<StageControls, kStageCount> stages_{};
  std::array<bool, kStageCount> stagesLooked_{};
  std::array<COptionUI*, 5> pollingOptions_{};
  CSliderUI* pointerSpeed_ = nullptr;
  COptionUI* pointerPrecision_ = nullptr;
  COptionUI* scrollsPage_ = nullptr;
  CSliderUI* scrollSpeed_ = nullptr;
  CSliderUI* doubleClick_ = nullptr;
  CControlUI* infoLabel_ = nullptr;
  CControlUI* logo_ = nullptr;
  int logoLed_ = kLogoLed;
  std::vector<CDeviceKeyButtonUI*> secondLights_;  // "light_0_" n at n
  const CControlUI* secondLightsPanel_ = nullptr;  // the picture panel they were found under
};

}  // namespace korvath
