#include "app/device_game_light.h"

#include "devices/pages/device_page.h"

namespace korvath {

int DeviceGameLight::EffectCount() const {
  const KindTraits* traits = TraitsOfKind(device_.GetKindCode());
  return traits ? traits->effectCount : 5;
}

void DeviceGameLight::ClearSyncFlag() { device_.SetSynchronised(false); }

void DeviceGameLight::SelectPanelEffect(int) {
  // The lighting panel selects the effect once it is built; the device's own
  // record already carries the mode.
}

LightRecord DeviceGameLight::ReadLightRecord() { return device_.Core().GetLightRecord(); }

void DeviceGameLight::StoreAndApplyLight(const LightRecord& record) {
  // The record's 16-byte slot as four words, low byte first.
  const LightSlot slot = LightRecordToSlot(record);
  uint32_t words[4] = {};
  for (size_t i = 0; i < slot.size(); ++i) words[i / 4] |= uint32_t(slot[i]) << (8 * (i % 4));
  device_.SetLightParams(words[0], words[1], words[2], words[3]);
  device_.SaveProfile();
  device_.LoadLightState();
  device_.WriteSettings(0, 0, 1, screenWidth_, screenHeight_);
}

}  // namespace korvath
