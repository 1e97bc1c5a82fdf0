#include "devices/pages/accessory_page.h"

#include "common/messages.h"
#include "ui/paint_manager.h"
#include "ui/window.h"

namespace korvath {

CLitAccessoryDevice::CLitAccessoryDevice(const DeviceCoreOptions& options, const AccessoryTraits& traits,
                                         int lightPanelKind)
    : CoreBackedDevice(options), lightPanelKind_(lightPanelKind), accessory_(Core(), traits) {
  // The power read runs on the power worker; the suspension is asked there again.
  SetPowerRead([this]() -> std::optional<PowerReport> {
    if (accessory_.PollPowerStatus(IsPowerPollingSuspended()) != kResultOk) return std::nullopt;
    return accessory_.Power();
  });
  FollowPreview(&accessory_.Preview());
}

CLitAccessoryDevice::~CLitAccessoryDevice() {
  FollowPreview(nullptr);  // the preview goes with accessory_, before the base's last events
  StopPowerReads();
  accessory_.Preview().Stop();
  accessory_.Session().StopListeners();
}

void CLitAccessoryDevice::StopWorkers() {
  accessory_.Preview().Stop();
  CMorvanixUSBDevice::StopWorkers();
  accessory_.Session().StopListeners();
}

void CLitAccessoryDevice::CompanionDetached() {
  UpdatePreviewSleep();
}

// ---- virtual operations

void CLitAccessoryDevice::InitDevicePanel() {
  CMorvanixUSBDevice::InitDevicePanel();
  if (IDeviceLightPanel* panel = GetLightPanel()) panel->SetLightDeviceKind(lightPanelKind_);
  LoadNameLists();
}

int CLitAccessoryDevice::LoadLightState() {
  accessory_.LoadLightState();
  ShowLightRecord();
  return 1;
}

int CLitAccessoryDevice::ReadDevice() {
  if (!Core().Channel().IsConnected()) return 0;
  const int result = accessory_.ReadDevice();
  RefreshPanel();
  // The preview starts afresh after each connect-time read.
  AccessoryPreview& preview = accessory_.Preview();
  preview.Stop();
  preview.Restart();
  UpdatePreviewSleep();
  preview.Start();
  return result == kResultOk ? 1 : 0;
}

int CLitAccessoryDevice::ReadOnboardState() {
  const int result = accessory_.ReadOnboardState();
  if (WindowImplBase* window = GetMainWindow())
    window->SendMessage(kMsgOnboardReadBack, accessory_.OnboardState()[accessory::kProfileByte], 0);
  return result == kResultOk ? 1 : 0;
}

int CLitAccessoryDevice::PollPowerStatus() {
  // The power poll is where a link that went away is noticed: the preview sleeps then.
  UpdatePreviewSleep();
  // The read runs on the power worker; its report comes back to ShowPowerReport.
  if (IsPowerPollingSuspended() || !GetCommandChannel().IsConnected()) return 0;
  return RequestPowerRead() ? 1 : 0;
}

int CLitAccessoryDevice::ReloadProfile() {
  TakeProfileFromPanel();
  accessory_.ReloadProfile();
  return 1;
}

int CLitAccessoryDevice::RefreshPanel() {
  LoadNameLists();  // also shows the light record
  return 1;
}

int CLitAccessoryDevice::LoadFactoryProfile() {
  accessory_.LoadFactoryProfile();
  RefreshPanel();
  return 1;
}

int CLitAccessoryDevice::WriteSettings(int profile, int, int, int, int) {
  return accessory_.WriteSettings(profile) == kResultOk ? 1 : 0;
}

QString CLitAccessoryDevice::GetDeviceInfoText() {
  return QString::fromStdString(accessory_.Profile().GetProfilePath().string());
}

void CLitAccessoryDevice::SetPanelKind(int32_t kind) {
  CMorvanixUSBDevice::SetPanelKind(kind);
  accessory_.Profile().SetDeviceSlot(0);
}

void CLitAccessoryDevice::SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  CMorvanixUSBDevice::SetLightParams(w0, w1, w2, w3);
  accessory_.SetLightRecord(Core().GetLightRecord());
}

}  // namespace korvath
