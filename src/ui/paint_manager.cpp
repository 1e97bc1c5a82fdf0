/*
 * Provides per-window services for a tree of controls whose widgets form a QWidget hierarchy.
 * FindIf walks that hierarchy in pre-order and underlies the name lookups and NeedUpdate. Timers
 * are QTimer children of a control's widget, tagged by id through a dynamic property, and they
 * notify through whatever manager the control has when they fire. Fonts are kept as unscaled specs
 * per window plus a process-wide table of shared fonts. Every font handed out is rebuilt at the
 * window's current DPI scale.
 */
#include "ui/paint_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include "common/paths.h"
#include "ui/control.h"
#include "ui/window.h"

namespace korvath {
namespace {

// The name of the dynamic property that marks a QTimer with the caller's timer id.
const char* kTimerId = "korvath_timer_id";

QTimer* FindTimer(const CControlUI* control, unsigned id) {
  // Looks only at direct children, which is where SetTimer puts timers, so a nested control's
  // timers are not mistaken for this one's.
  for (QTimer* timer : control->GetWidget()->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
    if (timer->property(kTimerId).toUInt() == id) return timer;
  return nullptr;
}

}  // namespace

CControlUI* CPaintManagerUI::GetRoot() const { return window_ ? window_->GetRoot() : nullptr; }

CControlUI* CPaintManagerUI::FindIf(const CControlUI* root, const std::function<bool(CControlUI*)>& visit) {
  if (!root) return nullptr;
  // Pre-order over the widget tree, in child order.
  std::vector<QObject*> stack{root->GetWidget()};
  while (!stack.empty()) {
    QObject* object = stack.back();
    stack.pop_back();
    // Widgets that are not controls are still descended into, so controls below plain widgets are
    // found.
    if (CControlUI* control = CControlUI::FromWidget(object))
      if (visit(control)) return control;
    const QObjectList& children = object->children();
    // Pushed in reverse so the first child pops first, which keeps child order. Non-widget
    // children such as timers are skipped.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->isWidgetType()) stack.push_back(*it);
  }
  return nullptr;
}

CControlUI* CPaintManagerUI::FindControl(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  // An empty name never matches, not even a control whose name is empty.
  return FindIf(GetRoot(), [&](CControlUI* control) { return control->GetName() == name; });
}

CControlUI* CPaintManagerUI::FindSubControlByName(const CControlUI* parent, const QString& name) {
  if (!parent || name.isEmpty()) return nullptr;
  // The parent itself is excluded, so a page named like one of its controls still finds the
  // control.
  return FindIf(parent, [&](CControlUI* control) { return control != parent && control->GetName() == name; });
}

bool CPaintManagerUI::SetTimer(CControlUI* control, unsigned id, unsigned milliseconds) {
  if (!control) return false;
  QTimer* timer = FindTimer(control, id);
  // An existing timer with the same id is reused, so setting it again only restarts it with the
  // new period instead of adding a second timer.
  if (!timer) {
    timer = new QTimer(control->GetWidget());
    timer->setProperty(kTimerId, id);
    QObject::connect(timer, &QTimer::timeout, control->GetWidget(), [control, id] {
      // Delivered to the window the control is in now.
      if (CPaintManagerUI* manager = control->GetManager()) manager->SendNotify(control, notify::kTimer, id);
    });
  }
  // The unsigned period is cast to int for QTimer::start.
  timer->start(static_cast<int>(milliseconds));
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, unsigned id) {
  if (!control) return false;
  QTimer* timer = FindTimer(control, id);
  if (!timer) return false;
  // Deleting the timer stops it and removes its connection.
  delete timer;
  return true;
}

bool CPaintManagerUI::HasTimer(CControlUI* control, unsigned id) const {
  return control && FindTimer(control, id) != nullptr;
}

// Fonts every window shares.
static QHash<int, QFont>& Shared() {
  // One table for the whole process, so RemoveAllFonts on any window empties it for all windows.
  static QHash<int, QFont> fonts;
  return fonts;
}

void CPaintManagerUI::AddFont(int id, const QString& face, int size, bool bold, bool underline, bool italic,
                              bool shared) {
  // The window's own table always gets the spec. A shared font is also stored as a QFont at its
  // unscaled size.
  FontSpec spec{face, size, bold, underline, italic};
  fonts_.insert(id, spec);
  if (shared) {
    QFont font(face);
    font.setPixelSize(size);
    font.setBold(bold);
    font.setUnderline(underline);
    font.setItalic(italic);
    Shared().insert(id, font);
  }
}

void CPaintManagerUI::SetDefaultFont(const QString& face, int size, bool bold, bool underline, bool italic,
                                     bool /*shared*/) {
  // The shared flag is ignored, and the default font stays with this window.
  defaultFont_ = FontSpec{face, size, bold, underline, italic};
  hasDefaultFont_ = true;
}

void CPaintManagerUI::RemoveAllFonts() {
  fonts_.clear();
  Shared().clear();
}

QFont CPaintManagerUI::Build(const FontSpec& spec) const {
  QFont font = spec.face.isEmpty() ? QFont() : QFont(spec.face);
  // Sizes are 96-DPI pixels, scaled and rounded to the nearest pixel with a floor of 1. For
  // example, size 14 at 144 DPI gives 14 × 1.5 = 21 pixels.
  font.setPixelSize(std::max(1, static_cast<int>(spec.size * GetScale() + 0.5)));
  font.setBold(spec.bold);
  font.setUnderline(spec.underline);
  font.setItalic(spec.italic);
  return font;
}

QFont CPaintManagerUI::GetFont(int id) const {
  auto own = fonts_.find(id);
  // The window's own font wins over a shared one with the same id.
  if (own != fonts_.end()) return Build(*own);
  auto shared = Shared().find(id);
  if (shared != Shared().end()) {
    // The shared QFont is turned back into a spec, so it is scaled to this window's DPI rather
    // than used at its stored size.
    FontSpec spec{shared->family(), shared->pixelSize(), shared->bold(), shared->underline(), shared->italic()};
    return Build(spec);
  }
  return GetDefaultFont();
}

QFont CPaintManagerUI::GetDefaultFont() const {
  if (hasDefaultFont_) return Build(defaultFont_);
  // With no default set, a default-constructed spec gives the application font at 14 pixels before
  // scaling.
  FontSpec spec;
  return Build(spec);
}

bool CPaintManagerUI::HasFont(int id) const { return fonts_.contains(id) || Shared().contains(id); }

void CPaintManagerUI::SetDPI(int dpi) {
  // Zero, negative and unchanged DPI values are ignored, so no rescale runs for them.
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  ResetDPIAssets();
}

void CPaintManagerUI::ResetDPIAssets() {
  if (CControlUI* root = GetRoot()) root->ApplyScale();
  NeedUpdate();
}

void CPaintManagerUI::NeedUpdate() {
  if (window_) window_->update();
  // The visitor always returns false, so the walk reaches every control.
  FindIf(GetRoot(), [](CControlUI* control) {
    control->GetWidget()->update();
    return false;
  });
}

QString CPaintManagerUI::GetInstancePath() {
  QString path = QString::fromStdString(ProgramDataDir().string());
  return path.endsWith('/') ? path : path + '/';
}

void CPaintManagerUI::SendNotify(CControlUI* sender, const QString& type, uintptr_t wParam, intptr_t lParam) {
  // Without a window, the notification is dropped.
  if (!window_) return;
  TNotifyUI msg{type, sender, wParam, lParam};
  window_->Notify(msg);
}

}  // namespace korvath
