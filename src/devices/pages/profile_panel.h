#pragma once
// What a device page needs of its profile panel ("DeviceProfileItem", a
// CDeviceProfileUI of the feature panels): as the page is built it hands the
// panel the owner's kind and folders, lets it read (or make) the profile
// list and select the first feature tab, then takes the selected profile as
// the device's. The panel lives in the feature panels, which build on the
// pages, so the page knows it by this interface.
#include <cstdint>
#include <filesystem>
#include <string>

#include "ui/control.h"
#include "ui/paint_manager.h"

namespace korvath {

class IProfilePanel {
 public:
  virtual ~IProfilePanel() = default;
  // Owner kinds: 1 keyboard, 2 mouse, 3 mouse pad, 7 headset.
  virtual void SetOwnerKind(int kind) = 0;
  virtual void SetFolders(const std::filesystem::path& userFolder,
                          const std::filesystem::path& factoryDocument) = 0;
  // Reads the list (made with "profile1" on first use), fills the combo box,
  // selects the stored profile and shows the owner kind's feature tabs.
  virtual void InitProfiles() = 0;
  // Tabs 1 to 8 ("deng_Op_tab" ... "Virtual7.1_Op_tab"); any other number
  // clears all but "Virtual7.1_Op_tab".
  virtual void SelectFeatureTab(uint32_t number) = 0;
  // InitProfiles the first time; later reads the list again (another writer
  // may have changed it) and shows it, the shown profile staying selected
  // while the file lists it.
  virtual void ReloadProfiles() = 0;
  // The selected profile's identifier (empty without a usable list).
  virtual std::string GetSelectedUUID() const = 0;
};

inline IProfilePanel* FindProfilePanel(const CControlUI* page) {
  return page ? dynamic_cast<IProfilePanel*>(CPaintManagerUI::FindSubControlByName(page, "DeviceProfileItem"))
              : nullptr;
}

}  // namespace korvath
