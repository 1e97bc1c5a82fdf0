#pragma once
// CMorvanixMousePadDevice: the mouse pad's page and device object (kind 3,
// cable only): 15 LEDs, its lighting record and power report
// (accessory_page.h). Chunks stay 24 bytes even by cable: the pad's channel
// keeps the mode it was created with.
#include "devices/pages/accessory_page.h"

namespace korvath {

class CMorvanixMousePadDevice : public CLitAccessoryDevice {
 public:
  static constexpr int kLightPanelKind = 3;
  CMorvanixMousePadDevice() : CMorvanixMousePadDevice(DeviceCoreOptions{}) {}
  explicit CMorvanixMousePadDevice(const DeviceCoreOptions& options)
      : CLitAccessoryDevice(options, PadTraits(), kLightPanelKind) {}
};

}  // namespace korvath
