#include "panels/profile_handlers.h"

#include "devices/pages/key_set_panel.h"
#include "devices/pages/keyboard_page.h"
#include "devices/pages/mouse_page.h"
#include "panels/key_set_handlers.h"
#include "panels/panel_handlers.h"
#include "panels/profile_control.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/window.h"
#include "windows/file_dialog.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

const QString kFilterDescription = QStringLiteral("Profile Files(*.json)");
const QString kFilterPattern = QStringLiteral("*.json;");

QString Text(const QString& id) {
  return CResourceManager::GetInstance().GetText(id);
}

int DpiOf(CMorvanixUSBDevice& device) {
  WindowImplBase* window = device.GetMainWindow();
  return window ? window->GetManager().GetDPI() : 96;
}

// The one modal message window: 1 when the user confirms. `confirm` offers
// OK and Cancel, else OK only. Without an owner the message stands alone.
int Message(CMorvanixUSBDevice& device, QWidget* owner, const QString& textId, bool confirm) {
  return ShowMessageBox(owner, QString(), textId, DpiOf(device), true, confirm ? 2 : 1);
}

// A profile file to open, or to write (`save`); empty when cancelled.
QString ChooseProfileFile(QWidget* owner, bool save) {
  return ChooseFile(owner, save, kFilterDescription, kFilterPattern);
}

std::filesystem::path PathOf(const QString& text) {
  return std::filesystem::path(text.toStdString());
}

QWidget* OwnerOf(CMorvanixUSBDevice& device) {
  return device.GetMainWindow();
}

void SetIdle(CMorvanixUSBDevice& device) {
  if (auto* host = dynamic_cast<IKeySetHost*>(device.GetMainWindow())) host->SetEditState(false, true);
}

void WriteSettingsOf(CMorvanixUSBDevice& device) {
  const QSize screen = PrimaryScreenSize();
  device.WriteSettings(0, 0, 1, screen.width(), screen.height());
}

bool IsKeyDevice(CMorvanixUSBDevice& device) {
  return dynamic_cast<CMorvanixMouseDevice*>(&device) || dynamic_cast<CMorvanixKeyboardDevice*>(&device);
}

// The device's page holding `control`, or null.
CMorvanixUSBDevice* PageOf(CControlUI* control) {
  for (CControlUI* c = control; c; c = c->GetParent())
    if (auto* device = dynamic_cast<CMorvanixUSBDevice*>(c)) return device;
  return nullptr;
}

// The chosen profile becomes the device's and goes to it.
void TakeSelectedProfile(CMorvanixUSBDevice& device, CDeviceProfileUI& panel) {
  const std::string id = panel.GetSelectedUUID();
  if (id.empty()) return;
  device.SetProfileId(id);
  CProfileHandler::ApplyProfile(device);
}

void OnReset(CMorvanixUSBDevice& device, CDeviceProfileUI& panel) {
  if (Message(device, OwnerOf(device), QStringLiteral("message_text_22"), true) != 1) return;
  const ProfileOpResult result = panel.ResetProfile();
  if (result == ProfileOpResult::kNoDocument) {
    Message(device, OwnerOf(device), QStringLiteral("profile_no_factory_text"), false);
    return;
  }
  if (result != ProfileOpResult::kDone) return;  // the store has told why
  device.ReloadProfile();
  device.RefreshPanel();
  WriteSettingsOf(device);
  if (auto* host = dynamic_cast<IProfileResetHost*>(device.GetMainWindow())) host->ResetAudioStyle();
  if (IsKeyDevice(device)) {
    if (IKeySetPanel* keys = FindKeySetPanel(&device)) keys->ShowEditor(false);
    CProfileHandler::ShowUploadResult(device, device.UploadMacros(device.CollectUsedMacros()));
    device.WriteProfileKeys(0);
  }
  SetIdle(device);
}

void OnFactoryDefaults(CMorvanixUSBDevice& device) {
  if (Message(device, OwnerOf(device), QStringLiteral("message_text_22"), true) != 1) return;
  device.LoadFactoryProfile();
  device.WriteProfileKeys(0);
  WriteSettingsOf(device);
}

bool OnClick(CMorvanixUSBDevice& device, CDeviceProfileUI& panel, const QString& name) {
  QWidget* owner = OwnerOf(device);
  if (name == QLatin1String("profile_fun_spread_btn")) {
    panel.ShowProfileMenu(!panel.IsProfileMenuVisible());
    return true;
  }
  if (name == QLatin1String("device_profile_edit_save_btn")) {
    const QString newName = panel.GetNameEditText();
    if (newName.isEmpty()) return true;
    // Both messages stand alone (no owner), as the rename's always have.
    const int result = panel.RenameProfile(newName);
    if (result == kRenameTaken) Message(device, nullptr, QStringLiteral("message_text_5"), false);
    if (result == kRenameBlank) Message(device, nullptr, QStringLiteral("message_text_25"), false);
    return true;
  }
  if (name == QLatin1String("default_btn")) {
    OnFactoryDefaults(device);
    return true;
  }
  const bool command =
      name == QLatin1String("device_add_btn") || name == QLatin1String("device_copy_btn") ||
      name == QLatin1String("device_sub_btn") || name == QLatin1String("device_import_btn") ||
      name == QLatin1String("device_export_btn") || name == QLatin1String("device_reset_btn");
  if (!command) return false;
  // A command chosen closes the menu it came from.
  panel.ShowProfileMenu(false);
  if (name == QLatin1String("device_add_btn")) {
    if (panel.AddProfile() == ProfileOpResult::kRefused &&
        panel.List().Entries().size() >= ProfileListManager::kAddLimit)
      Message(device, owner, QStringLiteral("profile_limit_text"), false);
  } else if (name == QLatin1String("device_copy_btn")) {
    if (panel.CopyProfile() == ProfileOpResult::kNoDocument)
      Message(device, owner, QStringLiteral("profile_no_document_text"), false);
  } else if (name == QLatin1String("device_sub_btn")) {
    // The profile before the deleted one is loaded and written at once, so
    // nothing saves into the removed document again.
    if (panel.DeleteProfile() == ProfileOpResult::kDone) TakeSelectedProfile(device, panel);
  } else if (name == QLatin1String("device_import_btn")) {
    if (panel.GetSelectedIndex() == -1) return true;
    const QString source = ChooseProfileFile(owner, false);
    if (source.isEmpty()) return true;
    panel.ImportProfile(PathOf(source));  // a file that is no profile is ignored
  } else if (name == QLatin1String("device_export_btn")) {
    if (panel.GetSelectedIndex() == -1) return true;
    const QString target = ChooseProfileFile(owner, true);
    if (target.isEmpty()) return true;
    if (panel.ExportProfile(PathOf(target)) == ProfileOpResult::kNoDocument)
      Message(device, owner, QStringLiteral("profile_export_missing"), false);
  } else {
    OnReset(device, panel);
  }
  return true;
}

}  // namespace

CDeviceProfileUI* CProfileHandler::PanelOf(CMorvanixUSBDevice* device) {
  return device ? dynamic_cast<CDeviceProfileUI*>(FindProfilePanel(device)) : nullptr;
}

QString CProfileHandler::UploadResultText(int result) {
  if (result == 0) return QString();
  if (result == -1) return Text(QStringLiteral("message_text_7"));
  // The language's text carries the number as a placeholder; the number is
  // put in by replacement, the text is never used as a format.
  QString text = Text(QStringLiteral("message_text_16"));
  const qsizetype at = text.indexOf(QLatin1String("%d"));
  return at < 0 ? text + QLatin1Char(' ') + QString::number(result)
                : text.replace(at, 2, QString::number(result));
}

void CProfileHandler::ShowUploadResult(CMorvanixUSBDevice& device, int result) {
  const QString text = UploadResultText(result);
  if (text.isEmpty()) return;
  // The text is the language's already, with the number in it.
  ShowMessageBox(OwnerOf(device), QString(), text, DpiOf(device), false, 1);
}

int CProfileHandler::ApplyProfile(CMorvanixUSBDevice& device) {
  device.ReloadProfile();
  device.RepairMacroKeys();
  device.RefreshPanel();
  // What the key panel showed belongs to the previous profile.
  if (IKeySetPanel* keys = FindKeySetPanel(&device)) keys->ShowEditor(false);
  WriteSettingsOf(device);
  const int uploaded = device.UploadMacros(device.CollectUsedMacros());
  ShowUploadResult(device, uploaded);
  device.WriteProfileKeys(0);
  if (auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(&device)) mouse->UploadShootTables();
  if (auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(&device)) keyboard->WriteCustomGroupColours();
  return uploaded;
}

bool CProfileHandler::Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  if (!msg.pSender) return false;
  // Timer 1055 on a profile panel: the last choice of its combo box applies.
  if (msg.sType == notify::kTimer && msg.wParam == kTimerSelect) {
    auto* panel = dynamic_cast<CDeviceProfileUI*>(msg.pSender);
    if (!panel) return false;
    if (CPaintManagerUI* manager = panel->GetManager()) manager->KillTimer(panel, kTimerSelect);
    CMorvanixUSBDevice* device = PageOf(panel);
    if (!device) return true;
    panel->SelectProfile(panel->GetSelectedIndex(), false);
    TakeSelectedProfile(*device, *panel);
    return true;
  }
  CDeviceProfileUI* panel = PanelOf(selected);
  if (!panel) return false;
  // Only the selected device's own panel (pages of other devices carry
  // controls of the same names).
  bool onPanel = false;
  for (CControlUI* c = msg.pSender->GetParent(); c && !onPanel; c = c->GetParent()) onPanel = c == panel;
  if (!onPanel) return false;
  const QString name = msg.pSender->GetName();
  if (msg.sType == notify::kItemSelect && name == QLatin1String("device_profile_combo")) {
    // Started again by every choice: quick choices end in one application.
    if (CPaintManagerUI* manager = panel->GetManager())
      manager->SetTimer(panel, kTimerSelect, kSelectDelayMs);
    return true;
  }
  if (msg.sType == notify::kClick) return OnClick(*selected, *panel, name);
  return false;
}

}  // namespace korvath
