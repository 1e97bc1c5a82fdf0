/*
 * Shares sizing, centring, close handling, and language and DPI following among the small modal
 * windows. Each window adds itself to one static list of QPointers when constructed and removes
 * itself when destroyed, so the static helpers reach every window that exists, shown or not. The
 * helpers walk a pruned copy of that list. They either call Close(0) or send messages that
 * HandleMessage turns into SetWindowDpi, CenterOnOwner or OnLanguageChanged.
 */
#include "windows/secondary_wnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <array>
#include <vector>

#include "common/trace.h"
#include "ui/control.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

std::vector<QPointer<CSecondaryWnd>>& OpenWindows() {
  static std::vector<QPointer<CSecondaryWnd>> open;
  return open;
}

// A copy, so a window that closes or opens another while the list is walked
// does not disturb the walk.
std::vector<QPointer<CSecondaryWnd>> Snapshot() {
  auto& open = OpenWindows();
  // Cleared pointers are pruned from the list itself before the copy is taken, so OpenCount counts
  // only live windows.
  open.erase(std::remove_if(open.begin(), open.end(), [](const auto& w) { return w.isNull(); }), open.end());
  return open;
}

}  // namespace

CSecondaryWnd::CSecondaryWnd(QSize size96, const char* dpiTrace) : size96_(size96), dpiTrace_(dpiTrace) {
  OpenWindows().emplace_back(this);
}

CSecondaryWnd::~CSecondaryWnd() {
  auto& open = OpenWindows();
  open.erase(
      std::remove_if(open.begin(), open.end(), [this](const auto& w) { return w.isNull() || w == this; }),
      open.end());
}

bool CSecondaryWnd::CreateOver(QWidget* owner, const QString& title, int dpi) {
  // Create builds the layout; when it fails nothing else is set up.
  if (!Create(owner, title, size96_)) return false;
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(title);
  dpi_ = 0;  // so the first SetWindowDpi always sizes the window
  SetWindowDpi(dpi);
  // Centring comes after sizing because it uses the window's final width and height.
  CenterOnOwner(owner);
  NameCloseButton();
  return true;
}

void CSecondaryWnd::NameCloseButton() {
  // The main window's close button hides it to the tray and is read so;
  // this one closes only this window.
  if (CControlUI* close = FindControl("closebtn"))
    close->GetWidget()->setAccessibleName(
        CResourceManager::GetInstance().GetText(QStringLiteral("acc_window_close")));
}

intptr_t CSecondaryWnd::HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  switch (message) {
    case kMsgClose:
      // The system's close request closes this window as its close button
      // does; it never reaches the program.
      handled = true;
      Close(0);
      return 0;
    case kMsgDpiChanged:
      handled = true;
      // Only the low 16 bits of wParam carry the DPI, and FollowOwnerDpi puts it there.
      SetWindowDpi(static_cast<int>(wParam & 0xFFFF));
      CenterOnOwner(parentWidget());
      return 0;
    case kMsgLanguage:
      handled = true;
      OnLanguageChanged();
      return 0;
    default:
      return WindowImplBase::HandleMessage(message, wParam, lParam, handled);
  }
}

void CSecondaryWnd::OnLanguageChanged() {
  GetManager().ResetDPIAssets();
  // Every control with a text id shows its text again.
  for (QWidget* widget : findChildren<QWidget*>())
    if (CControlUI* control = CControlUI::FromWidget(widget)) control->ReloadText();
  NameCloseButton();
  update();
}

void CSecondaryWnd::keyPressEvent(QKeyEvent* event) {
  // Escape with any modifier held goes to the base handler.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    Close(0);
    event->accept();
    return;
  }
  WindowImplBase::keyPressEvent(event);
}

bool CSecondaryWnd::OnWindowButton(const QString& name) {
  if (name == QLatin1String("minbtn"))
    showMinimized();
  else if (name == QLatin1String("maxbtn"))
    showMaximized();
  else if (name == QLatin1String("restorebtn"))
    showNormal();
  else
    return false;
  return true;
}

void CSecondaryWnd::SetWindowDpi(int dpi) {
  static constexpr std::array<int, 7> kTaken = {48, 72, 96, 120, 144, 168, 192};
  // An unlisted value such as 100 is traced with this window's own line and replaced by 96.
  if (std::find(kTaken.begin(), kTaken.end(), dpi) == kTaken.end()) {
    Trace("ui", dpiTrace_);
    dpi = 96;
  }
  if (dpi == dpi_) return;
  dpi_ = dpi;
  GetManager().SetDPI(dpi);
  const double scale = GetManager().GetScale();
  // The size is rounded to the nearest pixel: with a scale of 1.5, a 369 x 276 window becomes 554
  // x 414.
  const QSize size(static_cast<int>(size96_.width() * scale + 0.5),
                   static_cast<int>(size96_.height() * scale + 0.5));
  setMinimumSize(size);
  resize(size);
}

void CSecondaryWnd::CenterOnOwner(const QWidget* owner) {
  QRect area;
  // A hidden or minimised owner gives no area, so the owner's screen, or the primary screen when
  // there is no owner, is used instead.
  if (owner && owner->isVisible() && !owner->isMinimized()) area = owner->frameGeometry();
  const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!area.isValid() && screen) area = screen->availableGeometry();
  if (!area.isValid()) return;
  QPoint topLeft = area.center() - QPoint(width() / 2, height() / 2);
  if (screen) {
    const QRect room = screen->availableGeometry();
    // The upper bound is kept at least as large as the lower one, as std::clamp requires, so a
    // window wider than the screen is pinned to its left edge. With room 0 to 1919 and a width of
    // 630, x stays within 0 to 1290.
    topLeft.setX(std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
    topLeft.setY(std::clamp(topLeft.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
  }
  move(topLeft);
}

void CSecondaryWnd::CloseAllOpen() {
  for (const QPointer<CSecondaryWnd>& window : Snapshot())
    if (window) window->Close(0);
}

void CSecondaryWnd::ReloadAllOpen() {
  for (const QPointer<CSecondaryWnd>& window : Snapshot())
    if (window) window->SendMessage(kMsgLanguage, 0, 0);
}

void CSecondaryWnd::FollowOwnerDpi(int dpi) {
  for (const QPointer<CSecondaryWnd>& window : Snapshot())
    if (window) window->SendMessage(kMsgDpiChanged, static_cast<uintptr_t>(dpi), 0);
}

int CSecondaryWnd::OpenCount() {
  // Counts every constructed, not yet destroyed secondary window, including one built but not yet
  // shown.
  return static_cast<int>(Snapshot().size());
}

}  // namespace korvath
