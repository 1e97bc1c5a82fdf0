#pragma once
// CMorvanixHS6533Device: the headset's page and device object (kind 7):
// lighting and power as the mouse pad (accessory_page.h) over 13 LEDs, and
// its own LED frames, twelve 17-byte output reports a frame streamed by the
// device's frame sender (headset_leds.h). It registers for no device
// changes. Its audio settings are started from StartAudio.
#include "devices/pages/accessory_page.h"

namespace korvath {

class CMorvanixHS6533Device : public CLitAccessoryDevice {
 public:
  static constexpr int kLightPanelKind = 7;
  CMorvanixHS6533Device() : CMorvanixHS6533Device(DeviceCoreOptions{}) {}
  explicit CMorvanixHS6533Device(const DeviceCoreOptions& options);
  // Takes the LED stream off the core before the page goes.
  ~CMorvanixHS6533Device() override;

  // Binds the page, then starts the audio side.
  void InitDevicePanel() override;

 protected:
  // The headset's audio library and its settings: nothing yet, the page
  // shows lighting and power only.
  virtual void StartAudio() {}
};

}  // namespace korvath
