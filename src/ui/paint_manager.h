#pragma once
// CPaintManagerUI: one per window. Finds controls by name, runs control
// timers, keeps the window's fonts and DPI, and hands notifications to the
// window.
#include <QFont>
#include <QHash>
#include <QString>
#include <functional>

#include "ui/notify.h"

namespace korvath {

class CControlUI;
class WindowImplBase;

class CPaintManagerUI {
 public:
  explicit CPaintManagerUI(WindowImplBase* window) : window_(window) {}
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  WindowImplBase* GetWindow() const { return window_; }
  CControlUI* GetRoot() const;

  // The first control with this name in pre-order, or null.
  CControlUI* FindControl(const QString& name) const;
  // The first control with this name under `parent` (not `parent` itself), or null.
  // Names repeat across device pages, so pages look their controls up this way.
  static CControlUI* FindSubControlByName(const CControlUI* parent, const QString& name);
  // Visits `root` and every control under it in pre-order; stops when `visit` returns true.
  static CControlUI* FindIf(const CControlUI* root, const std::function<bool(CControlUI*)>& visit);

  // A repeating timer that sends "timer" notifications (wParam = id) for
  // `control` until it is killed; setting it again restarts it with the new
  // period. Timers die with their control.
  bool SetTimer(CControlUI* control, unsigned id, unsigned milliseconds);
  bool KillTimer(CControlUI* control, unsigned id);
  bool HasTimer(CControlUI* control, unsigned id) const;

  // Fonts by id. Sizes are in 96-DPI pixels; shared fonts are seen by every window.
  void AddFont(int id, const QString& face, int size, bool bold, bool underline, bool italic, bool shared);
  void SetDefaultFont(const QString& face, int size, bool bold, bool underline, bool italic, bool shared);
  void RemoveAllFonts();
  // The font of an id scaled to the window's DPI; the default font for an unknown id.
  QFont GetFont(int id) const;
  QFont GetDefaultFont() const;
  bool HasFont(int id) const;

  // The window's DPI: 96 is 100 %; sizes and font sizes of the skin follow it.
  void SetDPI(int dpi);
  int GetDPI() const { return dpi_; }
  double GetScale() const { return dpi_ / 96.0; }
  // Applies the current DPI and fonts to every control again.
  void ResetDPIAssets();
  // Repaints the window.
  void NeedUpdate();

  // The program folder, with a trailing '/'.
  static QString GetInstancePath();

  // Delivers a notification to the window (synchronously).
  void SendNotify(CControlUI* sender, const QString& type, uintptr_t wParam = 0, intptr_t lParam = 0);

 private:
  struct FontSpec {
    QString face;
    int size = 14;
    bool bold = false, underline = false, italic = false;
  };
  QFont Build(const FontSpec& spec) const;

  WindowImplBase* window_;
  int dpi_ = 96;
  QHash<int, FontSpec> fonts_;
  FontSpec defaultFont_;
  bool hasDefaultFont_ = false;
};

}  // namespace korvath
