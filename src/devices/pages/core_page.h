#pragma once
// CoreBackedDevice<DeviceClassCore>: the page operations of a device class that only
// hand over to the class's window-free core (MouseCore, KeyboardCore), said
// once for every such class. What a class does beyond handing over (reading
// the device, refreshing its controls, its preview) stays in its own page.
//
// The core belongs to the page that derives from this; ClassCore() gives it.
// The companion (the device's own notifications) is attached here too: the
// listener thread hands each code to the UI thread queued on the page, where
// the core carries it out and the page shows what it was.
#include <QMetaObject>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "devices/catalogue.h"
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
  // The core's lists, then the lighting panel's effect list, which shows
  // the light record again (refilling the list drops its selection).
  int LoadNameLists() override {
    ClassCore().LoadNameLists();
    FillLightModes();
    ShowLightRecord();
    return 1;
  }
  int SetProfilePaths() override {
    ClassCore().SetProfilePaths();
    return 1;
  }
  int SaveProfile() override { return ClassCore().SaveProfile() ? 1 : 0; }

  // The cable's or the receiver's companion, each with its own listener.
  bool AttachCompanion(const InterfaceEntry& entry, int* error = nullptr) override {
    // The listener runs on its own thread: its codes come to the UI thread
    // queued on this page, and are dropped if the page is gone by then.
    const bool opened = ClassCore().Session().AttachCompanion(
        entry.devicePath, ViaReceiver(entry), [this](uint16_t code, bool cable) {
          QMetaObject::invokeMethod(
              this, [this, code, cable] { OnCompanionCode(code, cable); }, Qt::QueuedConnection);
        });
    if (error) *error = opened ? 0 : errno;
    return opened;
  }
  void DetachCompanion(const InterfaceEntry& entry) override {
    ClassCore().Session().DetachCompanion(ViaReceiver(entry));
    CompanionDetached();
  }
  // What a listener's code does, on the UI thread: the core carries it out,
  // the page shows it (ShowCompanionOutcome).
  void OnCompanionCode(uint16_t code, bool cable) {
    ShowCompanionOutcome(ClassCore().ApplyCompanionCode(code, cable).kind);
  }

 protected:
  virtual DeviceClassCore& ClassCore() = 0;
  // Told after a companion was detached.
  virtual void CompanionDetached() {}

 private:
  static bool ViaReceiver(const InterfaceEntry& entry) {
    const KindTraits* traits = TraitsOfKind(entry.kindCode);
    return traits && traits->viaReceiver;
  }
};

}  // namespace korvath
