#pragma once
// CSecondaryWnd: what the program's small modal windows (message, about,
// audio light) share. Each is built at the main window's DPI (48, 72, 96,
// 120, 144, 168 or 192; any other value becomes 96 with a trace), sized from
// its 96-DPI size, centred on its owner and run modal. Its close button,
// Escape and the system's close request all end the run with 0: they close
// this window only, never the program. An open window follows the owner's
// DPI (kMsgDpiChanged) and the language (kMsgLanguage).
//
// Every open secondary window is known here, so the main window can make
// them reload their texts, follow its DPI, or close them all (when the
// selected device goes away).
#include <QSize>

#include "ui/window.h"

namespace korvath {

class CSecondaryWnd : public WindowImplBase {
 public:
  // `size96` is the window's size at 96 DPI; `dpiTrace` the trace line of
  // an unusable DPI.
  CSecondaryWnd(QSize size96, const char* dpiTrace);
  ~CSecondaryWnd() override;

  intptr_t HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) override;

  // 48, 72, 96, 120, 144, 168 or 192; anything else becomes 96 (traced).
  // The window's size and its controls follow.
  void SetWindowDpi(int dpi);
  int GetWindowDpi() const { return dpi_; }
  QSize GetSize96() const { return size96_; }
  // Centres the window on `owner` (on its screen when the owner is not shown),
  // never off that screen.
  void CenterOnOwner(const QWidget* owner);

  // Builds the window over `owner` (null: none) as a frameless modal dialog at
  // `dpi`, centred. False when the layout cannot be built.
  bool CreateOver(QWidget* owner, const QString& title, int dpi);

  // All open secondary windows end their run with 0.
  static void CloseAllOpen();
  // All open secondary windows show their texts in the current language.
  static void ReloadAllOpen();
  // All open secondary windows take `dpi` and centre on their owners again.
  static void FollowOwnerDpi(int dpi);
  static int OpenCount();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A click on one of the title bar's window buttons: "minbtn", "maxbtn" and
  // "restorebtn" act on the window. False for any other control.
  bool OnWindowButton(const QString& name);
  // The language changed: texts are shown again. Windows that compose texts
  // themselves add theirs.
  virtual void OnLanguageChanged();

 private:
  // The close button's accessible name: "acc_window_close".
  void NameCloseButton();
  QSize size96_;
  const char* dpiTrace_;
  int dpi_ = 96;
};

}  // namespace korvath
