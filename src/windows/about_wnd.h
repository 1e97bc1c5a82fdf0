#pragma once
// CAboutWnd: the about window (layout "AboutWnd.xml", 800 x 572 at 96 DPI),
// opened from the menus' "about_menu". "software_ver_label" shows the
// language's "software_rev_text" followed directly by the version of the
// update catalogue's last row ("V0.1.0.0"); "about_build_label" shows this
// program's own version in "about_build", and the licence line its text.
// Both follow language changes. "closebtn", Escape and the system's close
// end it with 0 and close only this window; "minbtn", "maxbtn",
// "restorebtn" act on the window; "homepage_btn" and "menubtn" do nothing.
#include <QPointer>
#include <QString>

#include "windows/secondary_wnd.h"

namespace korvath {

class CAboutWnd : public CSecondaryWnd {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 572;

  CAboutWnd();

  QString GetSkinFile() override { return QStringLiteral("AboutWnd.xml"); }
  QString GetWindowClassName() const override { return QStringLiteral("AboutWnd"); }
  void Notify(TNotifyUI& msg) override;

  // "software_rev_text" then `version`.
  void SetVersionText(const QString& version);
  // The program's own version, shown in "about_build".
  void SetProgramVersion(const QString& version);

  // Opens the window modal over `owner` at `dpi` unless one is open already
  // (then -1). `version` as SetVersionText; the program's version is the
  // application's. Returns 0 when it closed.
  static int Open(QWidget* owner, int dpi, const QString& version);
  static bool IsOpen();

 protected:
  void OnLanguageChanged() override;

 private:
  void ShowTexts();
  QString version_;
  QString programVersion_;
};

}  // namespace korvath
