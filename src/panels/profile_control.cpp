/*
 * Implements the profile bar above a device's feature tabs: a combo of profile names, a name edit,
 * a menu layout and the feature tab options. Child controls are found by name once and cached in
 * member pointers through Find. Every list operation goes to list_, which holds the profiles and
 * the selection, and is followed by ShowList, which rebuilds the combo and the name edit from
 * list_ without selection signals. Nothing happens without a combo, and the list is initialised on
 * the first reload, or on being shown once its file exists.
 */
#include "panels/profile_control.h"

#include <QSize>

#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace korvath {
namespace {

// Indexed by tab number: SelectFeatureTab's number n selects entry n - 1, and the constants below
// name these indices.
const char* const kTabNames[CDeviceProfileUI::kTabCount] = {
    "deng_Op_tab",   "key_Op_tab",        "macro_Op_tab", "system_Op_tab",
    "cursor_Op_tab", "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"};
constexpr int kTabKey = 1, kTabMacro = 2, kTabSystem = 3, kTabCursor = 4, kTabVoice = 5, kTabMagic = 6,
              kTabVirtual = 7;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

template <typename T>
T* CDeviceProfileUI::Find(T*& cache, const QString& name) const {
  // Only a found control is cached; a null result is looked up again on the next call.
  if (!cache) cache = dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(this, name));
  return cache;
}

CComboUI* CDeviceProfileUI::Combo() const {
  return Find(combo_, QStringLiteral("device_profile_combo"));
}

void CDeviceProfileUI::StyleFields() {
  // The combo box and the name edit in the skin's colours, which native
  // fields would not take.
  for (CControlUI* control :
       {static_cast<CControlUI*>(Combo()),
        static_cast<CControlUI*>(Find(nameEdit_, QStringLiteral("device_profile_name_edit")))}) {
    if (!control) continue;
    const QColor back = control->GetBkColor(), text = control->GetTextColor();
    // A control whose skin gives no background or text colour keeps its default look.
    if (!back.isValid() || !text.isValid()) continue;
    if (auto* edit = dynamic_cast<CEditUI*>(control))
      edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:none;padding:0 4px}")
                              .arg(back.name(), text.name()));
    else if (auto* combo = dynamic_cast<CComboUI*>(control))
      combo->setStyleSheet(QStringLiteral("QComboBox{background:%1;color:%2;border:none;padding:0 6px}"
                                          "QComboBox QAbstractItemView{background:%1;color:%2;"
                                          "selection-background-color:%3}")
                               .arg(back.name(), text.name(), back.lighter(160).name()));
  }
}

void CDeviceProfileUI::InitProfiles() {
  if (!Combo()) return;
  // Once set, ReloadProfiles reloads the list instead of initialising it again.
  initialised_ = true;
  StyleFields();
  // Reads (repairs, or makes with "profile1") the list and selects the
  // stored profile, without a selection event.
  list_.Init();
  ShowList();
  ApplyOwnerTabs();
}

void CDeviceProfileUI::ReloadProfiles() {
  if (!Combo()) return;
  if (!initialised_) {
    InitProfiles();
    return;
  }
  list_.Reload();
  ShowList();
}

void CDeviceProfileUI::showEvent(QShowEvent* event) {
  CHorizontalLayoutUI::showEvent(event);
  // Shown before its device loaded a profile: the list as it is, when there
  // is one (the device's first load makes it).
  std::error_code error;
  // The error_code overload keeps a filesystem failure from throwing; such a failure counts as no
  // list file, and the bar stays uninitialised.
  if (!initialised_ && !list_.UserFolder().empty() &&
      std::filesystem::is_regular_file(list_.UserFolder() / "ProfileList.ini", error))
    InitProfiles();
}

void CDeviceProfileUI::ShowList() {
  CComboUI* combo = Combo();
  if (!combo) return;
  // The combo's signals are blocked while it is emptied and refilled, so rebuilding never reaches
  // the handlers as a user's selection.
  const QSignalBlocker quiet(combo);
  combo->RemoveAll();
  for (const ProfileListEntry& entry : list_.Entries()) {
    const QString name = FromUtf8(entry.name);
    combo->AddItem(name, QString(), name);
    // Each row gets the height kEntryHeight through its size hint.
    combo->setItemData(combo->count() - 1, QSize(0, kEntryHeight), Qt::SizeHintRole);
  }
  combo->SelectItem(list_.SelectedIndex());
  const int selected = list_.SelectedIndex();
  // A negative selected index (nothing selected) clears the name edit.
  SetNameEditText(selected >= 0 ? FromUtf8(list_.Entries()[static_cast<size_t>(selected)].name) : QString());
}

void CDeviceProfileUI::ApplyOwnerTabs() {
  auto show = [this](int tab, bool visible) {
    if (COptionUI* option = Find(tabs_[static_cast<size_t>(tab)], QString::fromLatin1(kTabNames[tab])))
      option->SetVisible(visible);
  };
  // By owner kind: 1 hides the cursor tab; 3 and 4 hide cursor, macro and key; 5 also hides
  // system; 7 hides those four and shows voice, magic and Virtual 7.1. Tab 0 is never touched, and
  // any other kind leaves every tab as the skin has it.
  switch (list_.OwnerKind()) {
    case 1:
      show(kTabCursor, false);
      break;
    case 3:
    case 5:
      // The mouse pad keeps its system tab: on this program's pad page it
      // opens the wireless charging settings.
      for (int tab : {kTabCursor, kTabMacro, kTabKey}) show(tab, false);
      if (list_.OwnerKind() == 5) show(kTabSystem, false);
      break;
    case 4:
      for (int tab : {kTabCursor, kTabMacro, kTabKey}) show(tab, false);
      break;
    case 7:
      for (int tab : {kTabCursor, kTabMacro, kTabSystem, kTabKey}) show(tab, false);
      for (int tab : {kTabVoice, kTabMagic, kTabVirtual}) show(tab, true);
      break;
    default:
      break;
  }
}

void CDeviceProfileUI::SelectFeatureTab(uint32_t number) {
  for (int tab = 0; tab < kTabCount; ++tab) {
    COptionUI* option = Find(tabs_[static_cast<size_t>(tab)], QString::fromLatin1(kTabNames[tab]));
    if (!option) continue;
    // A number in 1..kTabCount selects just tab number - 1, e.g. 3 selects system_Op_tab; any
    // other number deselects every tab except Virtual 7.1, whose state is kept.
    if (number >= 1 && number <= static_cast<uint32_t>(kTabCount))
      option->Selected(tab == static_cast<int>(number) - 1);
    else if (tab != kTabVirtual)
      option->Selected(false);
  }
}

void CDeviceProfileUI::SelectProfile(int index, bool notify) {
  CComboUI* combo = Combo();
  if (!combo) return;
  // list_.Select returns the index actually selected, negative when none is.
  const int selected = list_.Select(index);
  ShowList();
  combo->setFocus(Qt::OtherFocusReason);
  // ShowList blocked the combo's signals, so a wanted selection event is raised separately through
  // UserSelect, and only for a real selection.
  if (notify && selected >= 0) combo->UserSelect(selected);
}

int CDeviceProfileUI::GetSelectedIndex() const {
  const CComboUI* combo = Combo();
  return combo ? combo->GetCurSel() : -1;
}

QString CDeviceProfileUI::GetNameEditText() const {
  const CEditUI* edit = Find(nameEdit_, QStringLiteral("device_profile_name_edit"));
  return edit ? edit->GetText() : QString();
}

void CDeviceProfileUI::SetNameEditText(const QString& text) {
  if (CEditUI* edit = Find(nameEdit_, QStringLiteral("device_profile_name_edit"))) edit->SetText(text);
}

void CDeviceProfileUI::ShowProfileMenu(bool show) {
  if (CControlUI* menu = Find(menu_, QStringLiteral("profile_menu_layout"))) menu->SetVisible(show);
}

bool CDeviceProfileUI::IsProfileMenuVisible() const {
  const CControlUI* menu = Find(menu_, QStringLiteral("profile_menu_layout"));
  return menu && menu->IsVisible();
}

ProfileOpResult CDeviceProfileUI::AddProfile() {
  // Without a combo, every list operation is refused and list_ is left untouched.
  if (!Combo()) return ProfileOpResult::kRefused;
  const ProfileOpResult result = list_.Add();
  // ShowList runs whatever the result, so the combo shows the list even after a refused or failed
  // operation.
  ShowList();
  return result;
}

ProfileOpResult CDeviceProfileUI::CopyProfile() {
  if (!Combo()) return ProfileOpResult::kRefused;
  const ProfileOpResult result = list_.Copy();
  ShowList();
  return result;
}

int CDeviceProfileUI::RenameProfile(const QString& name) {
  if (!Combo()) return kRenameFailed;
  const QByteArray utf8 = name.toUtf8();
  // The name goes to the list as UTF-8 bytes; the list's own result code is returned, and
  // kRenameFailed only when there is no combo.
  const int result = list_.Rename(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
  ShowList();
  return result;
}

ProfileOpResult CDeviceProfileUI::DeleteProfile() {
  if (!Combo()) return ProfileOpResult::kRefused;
  const ProfileOpResult result = list_.Delete();
  ShowList();
  return result;
}

ProfileOpResult CDeviceProfileUI::ImportProfile(const std::filesystem::path& source) {
  if (!Combo()) return ProfileOpResult::kRefused;
  const ProfileOpResult result = list_.Import(source);
  ShowList();
  return result;
}

ProfileOpResult CDeviceProfileUI::ExportProfile(const std::filesystem::path& target) {
  if (!Combo()) return ProfileOpResult::kRefused;
  const ProfileOpResult result = list_.Export(target);
  ShowList();
  return result;
}

ProfileOpResult CDeviceProfileUI::ResetProfile() {
  if (!Combo()) return ProfileOpResult::kRefused;
  const ProfileOpResult result = list_.Reset();
  ShowList();
  return result;
}

}  // namespace korvath
