#pragma once
// The main window's handlers of the lighting panel (panels/light_control.h)
// on the selected device's page.
//
// A change of the light record (effect, levels, seven-colour, direction,
// colour, second selector, custom colour group) goes:
//   read the device's record -> change the field -> clear the device's
//   synchronised mark -> store it (SetLightParams) -> save the profile (a
//   failed save has been shown by the store; the page then goes back to what
//   is stored) -> load the light state (the panel shows the record) ->
//   write the settings record, which carries the lighting, to the device.
// A change that leaves the record as it was writes nothing; the panel still
// shows the record (an edit that read "300" shows "255").
//
// Sliders commit on "valuechanged" only (a drop or a click), never while the
// thumb moves. An effect index beyond the device's effect list is refused.
//
// Same effect ("deng_same_mode"): the selected device's effect becomes one
// of five shared effects; every connected keyboard, mouse, mouse pad and
// headset (in that order) whose strip entry is marked for synchronisation
// takes the matching effect of its own with the selected record's levels,
// direction, seven-colour flag and colour, and is marked synchronised.
//
// The keyboard's audio lighting: the panel's audio record is read back
// (GetAudioLightInfo), changed, stored in the profile, saved and written.
//
// The handlers keep no state of their own. A control missing from a
// hand-edited skin is traced and the handler returns.
#include <vector>

#include "profiles/basic_profile.h"
#include "ui/notify.h"

namespace korvath {

class CLightControlUI;
class CMorvanixUSBDevice;

class CLightHandler {
 public:
  // Handles `msg` when it comes from the lighting panel of `selected`; true
  // when it did.
  static bool Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

  // Stores, saves and writes `light` as the device's light record (the
  // steps above). False when the record did not change (nothing written).
  static bool Commit(CMorvanixUSBDevice& device, const LightRecord& light);
  // The same-effect synchronisation from `selected` over `devices`; the
  // number of devices that took the effect (0 when the selected effect has
  // no shared one).
  static int SyncSameEffect(CMorvanixUSBDevice& selected, const std::vector<CMorvanixUSBDevice*>& devices);
  // The device pages of `selected`'s window: keyboards, then mice, then
  // mouse pads and headsets.
  static std::vector<CMorvanixUSBDevice*> DevicesOfWindow(CMorvanixUSBDevice& selected);
  // Whether `device` takes part: connected and marked for synchronisation
  // on its strip entry.
  static bool IsMarkedForSync(CMorvanixUSBDevice& device);
};

}  // namespace korvath
