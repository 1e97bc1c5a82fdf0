#pragma once
// CShootControlUI: the mouse page's shooting panel ("ShootControlItem").
// Four guns of thirty bullets; each gun's table is the JSON document
// "ShootData_<n>.Shoot" in the mouse's user folder (factory copies in the
// default-data folder), whose "Events" array holds six events per bullet:
//
//   element  Action                Button               Delay            Type
//   6b       "down"                1                    10               1   left button pressed
//   6b+1     "up"                  1                    0                1   left button released
//   6b+2     horizontal direction  horizontal distance  5                4
//   6b+3     vertical direction    vertical distance    the bullet's delay 5
//   6b+4     horizontal direction  0                    0                4   horizontal reset
//   6b+5     vertical direction    0                    0                5   vertical reset
//
// A direction is "down" when its check box is selected, "up" otherwise.
// Saving a bullet rewrites exactly its six elements; every other member and
// element of the document stays as read. Files are read bounded (the JSON
// store's limits) and written atomically; a gun file that cannot be used
// is kept as "<name>.bad-<time>" before the factory copy replaces it.
//
// Its controls, found by name inside the panel (a missing one is skipped):
//   "shoot_gun_op_" 0-3, "shoot_image_display_switch" (a page per gun),
//   "bullet_edit_layout", "bullet_select_index", "bullet_selected_prev",
//   "bullet_selected_next", "bullet_op_" 0-29, "bullet_x_check",
//   "bullet_y_check", "bullet_x_eidt", "bullet_y_eidt", "bullet_delay_eidt",
//   "shootdate_import_btn", "shootdate_export_btn", "shootdate_save_btn",
//   "shootdate_reset_btn", "shoot_notice_text" (what the user must know).
#include <cstdint>
#include <filesystem>

#include "devices/pages/shoot_panel.h"
#include "ui/containers.h"

namespace korvath {

class CEditUI;
class COptionUI;
class CTabLayoutUI;

inline constexpr int kShootGunCount = 4;
inline constexpr int kShootBulletCount = 30;
inline constexpr int kShootEventsPerBullet = 6;
// Imported files above this are refused (the store reads no larger document).
inline constexpr std::uintmax_t kMaxShootImportBytes = 16u * 1024u * 1024u;

// What a bullet's controls say.
struct ShootBullet {
  bool xDown = false;
  int x = 0;
  bool yDown = false;
  int y = 0;
  int delay = 0;
  friend bool operator==(const ShootBullet&, const ShootBullet&) = default;
};

// Digits of `text` as a decimal number (no digits: 0), limited to 0-65535.
int ShootNumberFromText(const QString& text);

class CShootControlUI : public CVerticalLayoutUI, public IShootPanel {
 public:
  CShootControlUI() = default;
  QString GetClass() const override { return QStringLiteral("ShootControl"); }

  // IShootPanel
  void SetShootFolders(const std::filesystem::path& user, const std::filesystem::path& defaults) override;
  // Finds the controls; a gun file that is missing or not a JSON object is
  // restored from the factory copy (an unusable one first kept aside).
  void BindShootControls() override;

  void SelectGun(int gun);
  void SelectBullet(int bullet);
  void PreviousBullet() { SelectBullet(bullet_ - 1); }
  void NextBullet() { SelectBullet(bullet_ + 1); }
  // The current bullet of the current gun's file into the controls (a file
  // that cannot be read shows zeros and "up").
  void ShowBullet();
  // The controls into the current bullet's six elements; the file written.
  // False when nothing could be written (no bullet selected, no folder, a
  // write that failed: shown).
  bool SaveBullet();
  // Copies the factory table of `gun` over the user's; false (and shown)
  // when the factory copy is missing or the write failed.
  bool ResetGun(int gun);
  // Copies `source` over the current gun's file. Refused (shown, the gun
  // file unchanged) when larger than kMaxShootImportBytes or unreadable.
  // Nothing checks that it is a shooting table: a file that is not JSON
  // replaces the gun file and shows as zeros. Empty path: nothing.
  bool ImportGun(const std::filesystem::path& source);
  // Copies the current gun's file to `target`. Empty path: nothing.
  bool ExportGun(const std::filesystem::path& target);
  void RelabelX();
  void RelabelY();

  int CurrentGun() const { return gun_; }
  int CurrentBullet() const { return bullet_; }
  bool AllControlsFound() const { return bound_; }
  std::filesystem::path GunFile(int gun) const;
  ShootBullet ReadControls() const;
  // A language text in "shoot_notice_text" (empty hides it).
  void ShowNotice(const QString& text);
  QString GetNotice() const;

 private:
  template <typename T = CControlUI>
  T* Find(const QString& name) const;
  COptionUI* GunOption(int gun) const;
  COptionUI* BulletOption(int bullet) const;
  void SetNumber(CEditUI* edit, int value);
  // Restores one gun at start: true when the file was usable already.
  bool CheckGunFile(int gun);

  std::filesystem::path userFolder_;
  std::filesystem::path defaultFolder_;
  int gun_ = 0;
  int bullet_ = -1;
  bool bound_ = false;
  CTabLayoutUI* gunPages_ = nullptr;
  CControlUI *index_ = nullptr, *editLayout_ = nullptr, *notice_ = nullptr;
  COptionUI *xCheck_ = nullptr, *yCheck_ = nullptr;
  CEditUI *xEdit_ = nullptr, *yEdit_ = nullptr, *delayEdit_ = nullptr;
};

}  // namespace korvath
