#pragma once
// CLitAccessoryDevice: the page and device object of a lit accessory, the
// base of the mouse pad's (CMorvanixMousePadDevice) and the headset's
// (CMorvanixHS6533Device) pages. The device work lives in AccessoryCore;
// this class binds the page's 15 or 13 light buttons and its lighting panel
// to it, starts the lighting preview after each connect-time read (it
// sleeps while the page is hidden or the device is not connected) and hands
// the power report on. A "settings changed" code arms the read-back after
// 500 ms.
#include <cstdint>

#include "devices/accessory/accessory_core.h"
#include "devices/pages/core_page.h"

namespace korvath {

class CLitAccessoryDevice : public CoreBackedDevice<AccessoryCore> {
 public:
  // `lightPanelKind`: the lighting panel's device kind (3 pad, 7 headset).
  CLitAccessoryDevice(const DeviceCoreOptions& options, const AccessoryTraits& traits, int lightPanelKind);
  ~CLitAccessoryDevice() override;

  AccessoryCore& Accessory() { return accessory_; }
  const AccessoryCore& Accessory() const { return accessory_; }

  void StopWorkers() override;

  // ---- virtual operations
  void InitDevicePanel() override;
  int LoadLightState() override;
  int ReadDevice() override;
  // The read-back; the main window is told the active on-board profile
  // (0x0D00). 1 on success, else 0.
  int ReadOnboardState() override;
  // Asks the power worker for a read (0x1A; a report read goes to
  // ShowPowerReport: the power panel, then 0x0D01 with byte 4). 1 when
  // asked, 0 while suspended or not connected.
  int PollPowerStatus() override;
  int IsLinked() override { return 1; }
  int ReloadProfile() override;
  int RefreshPanel() override;
  int LoadFactoryProfile() override;
  // The lighting record of on-board profile `profile`; the other arguments
  // are the mouse's and are ignored. 1 when written, else 0.
  int WriteSettings(int profile, int byte0, int byte59, int screenWidth, int screenHeight) override;
  QString GetDeviceInfoText() override;
  void SetPanelKind(int32_t kind) override;
  void SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) override;

 protected:
  AccessoryCore& ClassCore() override { return accessory_; }
  void CompanionDetached() override;
  unsigned ReadBackDelayMs() const override { return 500; }

 private:
  const int lightPanelKind_;
  AccessoryCore accessory_;
};

}  // namespace korvath
