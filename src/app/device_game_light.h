#pragma once
// The game-lighting view of a device object: what a game message does to the
// selected device goes through here (clear its synchronisation, read its
// light record, store and apply a changed one).
#include "app/game_lighting.h"

namespace korvath {

class CMorvanixUSBDevice;

class DeviceGameLight : public IGameLightingDevice {
 public:
  // Screen size handed to WriteSettings when the light is applied.
  DeviceGameLight(CMorvanixUSBDevice& device, int screenWidth, int screenHeight)
      : device_(device), screenWidth_(screenWidth), screenHeight_(screenHeight) {}

  // Lighting effects of the device's lighting panel: the mouse offers 10, the
  // keyboard 31, the pad and the headset their own lists.
  int EffectCount() const override;
  void ClearSyncFlag() override;
  void SelectPanelEffect(int mode) override;
  LightRecord ReadLightRecord() override;
  // SetLightParams with the record's four words, then SaveProfile,
  // LoadLightState and WriteSettings (0, 0, 1, screen width, screen height).
  void StoreAndApplyLight(const LightRecord& record) override;

  CMorvanixUSBDevice& Device() const { return device_; }

 private:
  CMorvanixUSBDevice& device_;
  int screenWidth_;
  int screenHeight_;
};

}  // namespace korvath
