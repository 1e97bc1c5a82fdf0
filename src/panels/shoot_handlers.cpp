/*
 * Routes notifications from the selected mouse's shooting panel to CShootControlUI and to the
 * mouse itself. Handle finds the panel with PanelOf and accepts only senders found by walking up
 * the parent chain to it. It then dispatches by notification type: clicks go to OnClick, selection
 * changes pick a gun or bullet or flip a direction, and focus loss on the three edits saves the
 * bullet. A true result means the message was consumed, even when the panel did nothing with it.
 */
#include "panels/shoot_handlers.h"

#include "devices/pages/mouse_page.h"
#include "panels/panel_handlers.h"
#include "panels/shoot_control.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/text_fill.h"
#include "windows/file_dialog.h"

namespace korvath {
namespace {

QString Text(const char* id) {
  return CResourceManager::GetInstance().GetText(QString::fromLatin1(id));
}

// `save` chooses between the save-file and open-file dialog, and both are limited to "*.shoot"
// files.
QString AskForFile(bool save, QWidget* parent) {
  return ChooseFile(parent, save, QStringLiteral("Shoot Files(*.shoot)"), QStringLiteral("*.shoot;"));
}

// A cancelled dialog returns empty text, which becomes an empty path; ImportGun and ExportGun do
// nothing on an empty path.
std::filesystem::path PathOf(const QString& text) {
  return text.isEmpty() ? std::filesystem::path() : std::filesystem::path(text.toStdString());
}

bool OnClick(CMorvanixMouseDevice& mouse, CShootControlUI& panel, const QString& name) {
  if (name == QLatin1String("bullet_selected_prev")) {
    panel.PreviousBullet();
  } else if (name == QLatin1String("bullet_selected_next")) {
    panel.NextBullet();
  } else if (name == QLatin1String("shootdate_save_btn")) {
    // This does not call SaveBullet: it asks the mouse to upload all its tables and shows the text
    // UploadMessage picks for the result code.
    panel.ShowNotice(CShootHandler::UploadMessage(mouse.UploadShootTables()));
  } else if (name == QLatin1String("shootdate_reset_btn")) {
    panel.ResetGun(panel.CurrentGun());
  } else if (name == QLatin1String("shootdate_import_btn")) {
    panel.ImportGun(PathOf(AskForFile(false, panel.GetWidget()->window())));
  } else if (name == QLatin1String("shootdate_export_btn")) {
    QString target = AskForFile(true, panel.GetWidget()->window());
    // Adds the extension only when it is missing, ignoring case: "recoil" becomes "recoil.shoot",
    // "A.SHOOT" stays as it is, and an empty name stays empty.
    if (!target.isEmpty() && !target.endsWith(QLatin1String(".shoot"), Qt::CaseInsensitive))
      target += QLatin1String(".shoot");
    panel.ExportGun(PathOf(target));
  } else {
    return false;
  }
  return true;
}

}  // namespace

QString CShootHandler::UploadMessage(int result) {
  if (result == kResultOk) return Text("shoot_upload_done");
  if (result == kResultBadRequest) return Text("shoot_upload_too_big");
  // Any other code is filled into the failure text as a number.
  return TextWithNumber(QStringLiteral("shoot_upload_failed"), result);
}

CShootControlUI* CShootHandler::PanelOf(CMorvanixUSBDevice* device) {
  // Only a mouse has this panel, so any other device kind gives null before the panel is searched
  // for.
  if (!dynamic_cast<CMorvanixMouseDevice*>(device)) return nullptr;
  return dynamic_cast<CShootControlUI*>(FindShootPanel(device));
}

bool CShootHandler::Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  CShootControlUI* panel = PanelOf(selected);
  if (!panel || !msg.pSender) return false;
  // Only the selected mouse's own panel.
  bool onPanel = false;
  // The walk starts at the sender's parent, so a notification sent by the panel itself is not
  // taken.
  for (CControlUI* c = msg.pSender->GetParent(); c && !onPanel; c = c->GetParent()) onPanel = c == panel;
  if (!onPanel) return false;
  // PanelOf has already confirmed that the device is a mouse, so this reference cast succeeds.
  auto& mouse = dynamic_cast<CMorvanixMouseDevice&>(*selected);
  const QString name = msg.pSender->GetName();
  if (msg.sType == notify::kClick) return OnClick(mouse, *panel, name);
  if (msg.sType == notify::kSelectChanged) {
    int n = 0;
    if (name == QLatin1String("bullet_x_check") || name == QLatin1String("bullet_y_check")) {
      if (name == QLatin1String("bullet_x_check"))
        panel->RelabelX();
      else
        panel->RelabelY();
      // Saving right after relabelling keeps the stored direction the same as the one now shown.
      panel->SaveBullet();
      return true;
    }
    if (NumberAfter(name, "shoot_gun_op_", &n)) {
      if (!IsSelectedOption(msg.pSender)) return true;  // the option left behind tells nothing
      panel->SelectGun(n);
      // Loads the current bullet from the newly selected gun's file into the controls.
      panel->ShowBullet();
      return true;
    }
    if (NumberAfter(name, "bullet_op_", &n)) {
      if (!IsSelectedOption(msg.pSender)) return true;
      panel->SelectBullet(n);
      return true;
    }
    return false;
  }
  if (msg.sType == notify::kKillFocus &&
      (name == QLatin1String("bullet_x_eidt") || name == QLatin1String("bullet_y_eidt") ||
       name == QLatin1String("bullet_delay_eidt"))) {
    // Saves whenever an edit loses focus, whether or not its text changed.
    panel->SaveBullet();
    return true;
  }
  return false;
}

}  // namespace korvath
