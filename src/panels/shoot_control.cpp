/*
 * Edits a mouse's shooting tables, one JSON file per gun under the user folder. Each gun's file
 * holds an "Events" array with a fixed block of kShootEventsPerBullet events per bullet.
 * BindShootControls finds the controls by name and sets bound_. When a user folder is set, it also
 * checks each gun's file and restores bad or missing files from the factory folder. SelectGun and
 * SelectBullet set gun_ and bullet_. ShowBullet reads the block for that gun and bullet into the
 * fields on every call, and SaveBullet writes the fields back. Import, export and reset replace or
 * copy whole files and report failures in the notice label.
 */
#include "panels/shoot_control.h"

#include <algorithm>
#include <system_error>

#include "profiles/file_notice.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

// Upper bound for every number read from the fields or the file.
constexpr int kMaxShootNumber = 0xFFFF;

QString Text(const char* id) {
  return CResourceManager::GetInstance().GetText(QString::fromLatin1(id));
}

const char* ActionOf(bool down) {
  return down ? "down" : "up";
}

Json::Value Event(const char* action, int button, int delay, int type) {
  Json::Value event(Json::objectValue);
  event["Action"] = action;
  event["Button"] = button;
  event["Delay"] = delay;
  event["Type"] = type;
  return event;
}

int NumberOf(const Json::Value& event, std::string_view member) {
  return static_cast<int>(json::AsClamped(json::Member(event, member), 0, kMaxShootNumber));
}

}  // namespace

// Reads only the ASCII digits and skips every other character, so "12a3" gives 123 and empty text
// gives 0. Once the value passes 65535 it returns 65535, so "70000" stops at 70000 and yields
// 65535.
int ShootNumberFromText(const QString& text) {
  int64_t value = 0;
  for (QChar c : text) {
    if (!c.isDigit() || c.unicode() > '9') continue;
    value = value * 10 + (c.unicode() - '0');
    if (value > kMaxShootNumber) return kMaxShootNumber;
  }
  return static_cast<int>(value);
}

template <typename T>
T* CShootControlUI::Find(const QString& name) const {
  return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(this, name));
}

COptionUI* CShootControlUI::GunOption(int gun) const {
  return Find<COptionUI>(QStringLiteral("shoot_gun_op_%1").arg(gun));
}

COptionUI* CShootControlUI::BulletOption(int bullet) const {
  return Find<COptionUI>(QStringLiteral("bullet_op_%1").arg(bullet));
}

void CShootControlUI::SetShootFolders(const std::filesystem::path& user,
                                      const std::filesystem::path& defaults) {
  userFolder_ = user;
  defaultFolder_ = defaults;
}

// An empty path means no user folder is set; every file operation below then gives up.
std::filesystem::path CShootControlUI::GunFile(int gun) const {
  if (userFolder_.empty()) return {};
  return userFolder_ / ("ShootData_" + std::to_string(gun) + ".Shoot");
}

void CShootControlUI::BindShootControls() {
  gunPages_ = Find<CTabLayoutUI>(QStringLiteral("shoot_image_display_switch"));
  editLayout_ = Find(QStringLiteral("bullet_edit_layout"));
  index_ = Find(QStringLiteral("bullet_select_index"));
  xCheck_ = Find<COptionUI>(QStringLiteral("bullet_x_check"));
  yCheck_ = Find<COptionUI>(QStringLiteral("bullet_y_check"));
  xEdit_ = Find<CEditUI>(QStringLiteral("bullet_x_eidt"));
  yEdit_ = Find<CEditUI>(QStringLiteral("bullet_y_eidt"));
  delayEdit_ = Find<CEditUI>(QStringLiteral("bullet_delay_eidt"));
  notice_ = Find(QStringLiteral("shoot_notice_text"));
  // bound_ is true only if gun 0 and bullet 0 exist, the edit controls exist, and the six buttons
  // in the loop below exist. The notice label is not required.
  bound_ = GunOption(0) && BulletOption(0) && gunPages_ && editLayout_ && index_ && xCheck_ && yCheck_ &&
           xEdit_ && yEdit_ && delayEdit_;
  for (const char* name : {"shootdate_import_btn", "shootdate_export_btn", "shootdate_save_btn",
                           "shootdate_reset_btn", "bullet_selected_prev", "bullet_selected_next"})
    bound_ = bound_ && Find(QString::fromLatin1(name));
  // Without a user folder there are no gun files to check or restore.
  if (userFolder_.empty()) return;
  for (int gun = 0; gun < kShootGunCount; ++gun) CheckGunFile(gun);
}

// Returns true only for a readable JSON object. A missing file, or a file that is present but
// unreadable or not an object, is replaced with the factory copy.
bool CShootControlUI::CheckGunFile(int gun) {
  const std::filesystem::path file = GunFile(gun);
  Json::Value document;
  const ReadStatus status = JsonFileStore().ReadJsonFile(file, document);
  if (status == ReadStatus::kOk && document.isObject()) return true;
  // The path is not a regular file, so it is left in place and no reset is tried.
  if (status == ReadStatus::kNotAFile) return false;      // never replaced; the store says so on write
  if (status != ReadStatus::kMissing) KeepBadFile(file);  // the user is told through the file notices
  ResetGun(gun);
  return false;
}

// SelectGun does not refresh the bullet fields; a caller that needs them shown calls SelectBullet
// afterwards.
void CShootControlUI::SelectGun(int gun) {
  for (int n = 0; n < kShootGunCount; ++n)
    if (COptionUI* option = GunOption(n)) option->Selected(false);
  gun_ = std::clamp(gun, 0, kShootGunCount - 1);
  if (COptionUI* option = GunOption(gun_)) option->Selected(true);
  if (gunPages_) gunPages_->SelectItem(gun_);
}

void CShootControlUI::SelectBullet(int bullet) {
  for (int n = 0; n < kShootBulletCount; ++n)
    if (COptionUI* option = BulletOption(n)) option->Selected(false);
  bullet_ = std::clamp(bullet, 0, kShootBulletCount - 1);
  if (COptionUI* option = BulletOption(bullet_)) option->Selected(true);
  // The label counts bullets from 1: bullet_ 0 shows "1".
  if (index_) index_->SetText(QString::number(bullet_ + 1));
  ShowBullet();
}

void CShootControlUI::SetNumber(CEditUI* edit, int value) {
  if (edit) edit->SetText(QString::number(value));
}

// The block is read from disk each time, so the fields show the file's contents, not unsaved
// edits. When there is no file or an event is absent, the lookups below read from an empty
// document.
void CShootControlUI::ShowBullet() {
  const int bullet = std::max(bullet_, 0);
  Json::Value document;
  if (const std::filesystem::path file = GunFile(gun_); !file.empty())
    JsonFileStore().ReadJsonFile(file, document);
  const Json::Value& events = json::Member(document, "Events");
  // The move events sit at offsets 2 and 3 of the bullet's block. For example, with
  // kShootEventsPerBullet at 6, bullet 2 reads events 14 and 15.
  const Json::Value& horizontal = json::Element(events, kShootEventsPerBullet * bullet + 2);
  const Json::Value& vertical = json::Element(events, kShootEventsPerBullet * bullet + 3);
  if (xCheck_) xCheck_->Selected(json::AsString(json::Member(horizontal, "Action")) == "down");
  if (yCheck_) yCheck_->Selected(json::AsString(json::Member(vertical, "Action")) == "down");
  RelabelX();
  RelabelY();
  SetNumber(xEdit_, NumberOf(horizontal, "Button"));
  SetNumber(yEdit_, NumberOf(vertical, "Button"));
  // The delay field comes from the vertical move event, matching where SaveBullet stores it.
  SetNumber(delayEdit_, NumberOf(vertical, "Delay"));
}

ShootBullet CShootControlUI::ReadControls() const {
  ShootBullet b;
  b.xDown = xCheck_ && xCheck_->IsSelected();
  b.yDown = yCheck_ && yCheck_->IsSelected();
  b.x = xEdit_ ? ShootNumberFromText(xEdit_->GetText()) : 0;
  b.y = yEdit_ ? ShootNumberFromText(yEdit_->GetText()) : 0;
  b.delay = delayEdit_ ? ShootNumberFromText(delayEdit_->GetText()) : 0;
  return b;
}

// Overwrites the whole block for the current bullet. An array that is too short is extended up to
// it, and events outside the block are kept as they were.
bool CShootControlUI::SaveBullet() {
  const std::filesystem::path file = GunFile(gun_);
  if (file.empty() || bullet_ < 0) return false;
  const ShootBullet b = ReadControls();
  // Unusable documents are kept aside first; other members stay as read.
  Json::Value document = ReadDocumentForUpdate(file, "Events");
  Json::Value& events = json::MutableMember(document, "Events");
  if (!events.isArray()) events = Json::Value(Json::arrayValue);
  const Json::ArrayIndex first = static_cast<Json::ArrayIndex>(kShootEventsPerBullet * bullet_);
  // Each block is a button press and release, then the horizontal and vertical moves from the
  // fields, then two moves with value 0 in the same directions.
  const Json::Value six[kShootEventsPerBullet] = {Event("down", 1, 10, 1),
                                                  Event("up", 1, 0, 1),
                                                  Event(ActionOf(b.xDown), b.x, 5, 4),
                                                  Event(ActionOf(b.yDown), b.y, b.delay, 5),
                                                  Event(ActionOf(b.xDown), 0, 0, 4),
                                                  Event(ActionOf(b.yDown), 0, 0, 5)};
  for (Json::ArrayIndex i = 0; i < kShootEventsPerBullet; ++i) events[first + i] = six[i];
  if (JsonFileStore().WriteJsonFile(file, document) != 0) {
    ShowNotice(Text("shoot_save_failed"));
    return false;
  }
  // An empty notice hides the label, which clears any earlier failure message.
  ShowNotice(QString());
  return true;
}

// An out-of-range gun is clamped first. Afterwards the current bullet's fields are shown again
// from disk, even when the gun reset is not the one shown.
bool CShootControlUI::ResetGun(int gun) {
  gun = std::clamp(gun, 0, kShootGunCount - 1);
  const std::filesystem::path file = GunFile(gun);
  if (file.empty()) return false;
  const std::filesystem::path factory = defaultFolder_ / ("ShootData_" + std::to_string(gun) + ".Shoot");
  const bool copied = !defaultFolder_.empty() && CopyWholeFile(factory, file);
  if (!copied) ShowNotice(Text("shoot_reset_failed"));
  if (bullet_ >= 0) SelectBullet(bullet_);
  return copied;
}

bool CShootControlUI::ImportGun(const std::filesystem::path& source) {
  if (source.empty()) return false;
  const std::filesystem::path file = GunFile(gun_);
  if (file.empty()) return false;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(source, error);
  // Files over kMaxShootImportBytes are refused before copying. If the size cannot be read, the
  // import fails as well.
  if (!error && size > kMaxShootImportBytes) {
    ShowNotice(Text("shoot_import_too_big"));
    return false;
  }
  // The file is copied as it is, with no check that it holds a shooting table.
  if (error || !CopyWholeFile(source, file)) {
    ShowNotice(Text("shoot_import_failed"));
    return false;
  }
  ShowNotice(QString());
  // This reloads the fields from the new file; a bullet_ of -1 is clamped to 0 here.
  SelectBullet(bullet_);
  return true;
}

bool CShootControlUI::ExportGun(const std::filesystem::path& target) {
  if (target.empty()) return false;
  const std::filesystem::path file = GunFile(gun_);
  if (file.empty() || !CopyWholeFile(file, target)) {
    ShowNotice(Text("shoot_export_failed"));
    return false;
  }
  ShowNotice(QString());
  return true;
}

// A checked box reads as a move left and an unchecked one as a move right; the vertical box reads
// up and down the same way.
void CShootControlUI::RelabelX() {
  if (xCheck_)
    xCheck_->SetTextId(xCheck_->IsSelected() ? "mouse_move_to_left_text" : "mouse_move_to_right_text");
}

void CShootControlUI::RelabelY() {
  if (yCheck_)
    yCheck_->SetTextId(yCheck_->IsSelected() ? "mouse_move_to_up_text" : "mouse_move_to_down_text");
}

void CShootControlUI::ShowNotice(const QString& text) {
  if (!notice_) return;
  notice_->SetText(text);
  notice_->SetVisible(!text.isEmpty());
}

QString CShootControlUI::GetNotice() const {
  return notice_ ? notice_->GetText() : QString();
}

}  // namespace korvath
