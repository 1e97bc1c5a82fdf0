#include "devices/pages/headset_page.h"

#include "devices/accessory/headset_leds.h"

namespace korvath {

CMorvanixHS6533Device::CMorvanixHS6533Device(const DeviceCoreOptions& options)
    : CLitAccessoryDevice(options, HeadsetTraits(), kLightPanelKind) {
  headset::InstallLedStream(Core(), this);
}

CMorvanixHS6533Device::~CMorvanixHS6533Device() {
  headset::RemoveLedStream(Core(), this);
}

void CMorvanixHS6533Device::InitDevicePanel() {
  CLitAccessoryDevice::InitDevicePanel();
  StartAudio();
}

}  // namespace korvath
