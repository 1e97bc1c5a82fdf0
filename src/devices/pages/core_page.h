#pragma once
// CoreBackedDevice<DeviceClassCore>: the page operations of a device class that only
// hand over to the class's window-free core (MouseCore, KeyboardCore), said
// once for every such class. What a class does beyond handing over (reading
// the device, refreshing its controls, its preview) stays in its own page.
//
// The core belongs to the page that derives from this; ClassCore() gives it.
#include <vector>

#include "devices/pages/device_page.h"

namespace korvath {

template <typename DeviceClassCore>
class CoreBackedDevice : public CMorvanixUSBDevice {
 public:
  using CMorvanixUSBDevice::CMorvanixUSBDevice;

  int IsLinked() override { return ClassCore().IsLinked(); }
  int RepairMacroKeys() override { return ClassCore().RepairMacroKeys() ? 1 : 0; }
  UsedMacroList CollectUsedMacros() override { return ClassCore().CollectUsedMacros(); }
  int WriteKeyTable(int page, std::vector<KeyListEntry> keys) override {
    return ClassCore().WriteKeyTable(page, keys);
  }
  int WriteProfileKeys(int page) override { return ClassCore().WriteProfileKeys(page); }
  int UploadMacros(UsedMacroList macros) override { return ClassCore().UploadMacros(macros); }
  int LoadNameLists() override {
    ClassCore().LoadNameLists();
    return 1;
  }
  int SetProfilePaths() override {
    ClassCore().SetProfilePaths();
    return 1;
  }
  int SaveProfile() override { return ClassCore().SaveProfile() ? 1 : 0; }

 protected:
  virtual DeviceClassCore& ClassCore() = 0;
};

}  // namespace korvath
