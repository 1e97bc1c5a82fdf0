#pragma once
// CDeviceProfileUI: the profile panel of a device page ("DeviceProfileItem").
// It shows the device type's profile list (profiles/profile_list.h) in the
// combo box "device_profile_combo" (one list-label entry of height 30 per
// profile, text and user data its name), the selected name in
// "device_profile_name_edit", the command menu "profile_menu_layout" (add,
// copy, delete, import, export, reset) and the page's feature tabs:
//
//   number  tab                  number  tab
//   1       "deng_Op_tab"        5       "cursor_Op_tab"
//   2       "key_Op_tab"         6       "6533_voice_Op_tab"
//   3       "macro_Op_tab"       7       "magic_Op_tab"
//   4       "system_Op_tab"      8       "Virtual7.1_Op_tab"
//
// The list itself lives in the files; after every operation the combo box is
// filled again from what the file says. The panel does nothing to the
// device: the main window's handlers (panels/profile_handlers.h) decide what
// to reload, write and report. Controls are looked up by name once; an
// operation that needs the combo box does nothing without it.
#include <array>
#include <filesystem>
#include <string>

#include "devices/pages/profile_panel.h"
#include "profiles/profile_list.h"
#include "ui/containers.h"

namespace korvath {

class CComboUI;
class CEditUI;
class COptionUI;

class CDeviceProfileUI : public CHorizontalLayoutUI, public IProfilePanel {
 public:
  static constexpr int kEntryHeight = 30;
  static constexpr int kTabCount = 8;

  CDeviceProfileUI() = default;
  QString GetClass() const override { return QStringLiteral("DeviceProfile"); }

  // IProfilePanel
  void SetOwnerKind(int kind) override { list_.SetOwnerKind(kind); }
  void SetFolders(const std::filesystem::path& userFolder,
                  const std::filesystem::path& factoryDocument) override {
    list_.SetFolders(userFolder, factoryDocument);
  }
  void InitProfiles() override;
  void SelectFeatureTab(uint32_t number) override;
  void ReloadProfiles() override;
  std::string GetSelectedUUID() const override { return list_.SelectedId(); }

  int GetOwnerKind() const { return list_.OwnerKind(); }
  // Selects entry `index` (clamped into the list) in the combo box and the
  // list file; with `notify` the combo box sends "itemselect" as if the
  // user had chosen it.
  void SelectProfile(int index, bool notify);
  // The combo box's selected index; -1 without the combo box.
  int GetSelectedIndex() const;
  QString GetNameEditText() const;
  void SetNameEditText(const QString& text);
  void ShowProfileMenu(bool show);
  bool IsProfileMenuVisible() const;

  // The operations of the list (profile_list.h), then the combo box shown
  // again from the file. All do nothing (kRefused) without the combo box.
  ProfileOpResult AddProfile();
  ProfileOpResult CopyProfile();
  // 1 done, 0 name taken, 2 blank name (-1 no usable list).
  int RenameProfile(const QString& name);
  // The entry before the deleted one (the first when it was the first) is
  // selected; the caller loads it (GetSelectedUUID).
  ProfileOpResult DeleteProfile();
  ProfileOpResult ImportProfile(const std::filesystem::path& source);
  ProfileOpResult ExportProfile(const std::filesystem::path& target);
  ProfileOpResult ResetProfile();

  const ProfileListManager& List() const { return list_; }

 private:
  void showEvent(QShowEvent* event) override;
  template <typename T>
  T* Find(T*& cache, const QString& name) const;
  CComboUI* Combo() const;
  // The combo box's entries from the held list, the selection shown.
  void ShowList();
  void StyleFields();
  // Hides and shows feature tabs by owner kind.
  void ApplyOwnerTabs();

  ProfileListManager list_;
  bool initialised_ = false;
  mutable CComboUI* combo_ = nullptr;
  mutable CEditUI* nameEdit_ = nullptr;
  mutable CControlUI* menu_ = nullptr;
  mutable std::array<COptionUI*, kTabCount> tabs_{};
};

}  // namespace korvath
