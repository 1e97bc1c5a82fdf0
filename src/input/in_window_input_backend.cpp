/*
 * Implements the in-window backend as one application-wide Qt event filter, installed only while
 * keyboard or mouse watching is on. It turns key and button events on window objects into
 * RawInputEvents for the handler. It also picks between the X11 and in-window backends from the
 * session environment, falling back to in-window when the X11 backend cannot be created.
 */
#include "input/in_window_input_backend.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <cstdlib>
#include <string>

#ifdef KORVATH_HAVE_X11_INPUT
#include "input/x11_input_backend.h"
#endif

namespace korvath::input {
namespace {

// X keycodes are evdev codes plus 8.
constexpr quint32 kKeycodeToEvdev = 8;

bool IsLockKey(int key) {
  return key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock;
}

// Maps to the X button numbers that ButtonMessageFromX knows; any other button gives 0 and is
// ignored.
unsigned XButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::MiddleButton:
      return 2;
    case Qt::RightButton:
      return 3;
    case Qt::BackButton:
      return 8;
    case Qt::ForwardButton:
      return 9;
    default:
      return 0;
  }
}

}  // namespace

InWindowInputBackend::InWindowInputBackend() = default;

// Clearing both flags removes the filter from the application before the object goes away.
InWindowInputBackend::~InWindowInputBackend() {
  keyboard_ = mouse_ = false;
  UpdateFilter();
}

bool InWindowInputBackend::InstallKeyboard() {
  keyboard_ = true;
  UpdateFilter();
  return true;
}

bool InWindowInputBackend::UninstallKeyboard() {
  bool was = keyboard_;
  keyboard_ = false;
  UpdateFilter();
  // Reports whether the keyboard had been installed, as the interface asks.
  return was;
}

void InWindowInputBackend::InstallMouse() {
  mouse_ = true;
  UpdateFilter();
}

void InWindowInputBackend::UninstallMouse() {
  mouse_ = false;
  UpdateFilter();
}

void InWindowInputBackend::UpdateFilter() {
  bool want = keyboard_ || mouse_;
  // Unchanged wishes do nothing, so the filter is never added twice. Without an application
  // nothing is done and filtering_ stays false, so a later call tries again.
  if (want == filtering_ || !QCoreApplication::instance()) return;
  if (want)
    QCoreApplication::instance()->installEventFilter(this);
  else
    QCoreApplication::instance()->removeEventFilter(this);
  filtering_ = want;
}

bool InWindowInputBackend::eventFilter(QObject* watched, QEvent* event) {
  // Filtering window objects only means each event is seen once, before it reaches any widget.
  if (!watched->isWindowType()) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (!keyboard_) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      RawInputEvent raw;
      raw.kind = RawInputEvent::Kind::kKey;
      raw.down = event->type() == QEvent::KeyPress;
      quint32 native = key->nativeScanCode();
      // For example, native 38 gives code 30. A native code of 8 or less becomes 0, an unknown
      // key.
      raw.code = native > kKeycodeToEvdev ? native - kKeycodeToEvdev : 0;
      raw.timeMs = static_cast<uint32_t>(key->timestamp());
      bool lock = IsLockKey(key->key());
      // Qt reports a held key as release-press pairs marked auto-repeat; the
      // handlers expect repeated presses only, so the releases go unreported.
      bool repeatRelease = !raw.down && key->isAutoRepeat();
      if (handler_ && !repeatRelease) handler_(raw);
      // Returning true consumes the event, including unreported repeat releases. Lock keys alone
      // go on to the widgets.
      return !lock;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      if (!mouse_) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      unsigned button = XButtonOf(mouse->button());
      if (button == 0) return false;
      RawInputEvent raw;
      raw.kind = RawInputEvent::Kind::kButton;
      raw.down = event->type() == QEvent::MouseButtonPress;
      raw.code = button;
      raw.timeMs = static_cast<uint32_t>(mouse->timestamp());
      QPointF global = mouse->globalPosition();
      raw.x = static_cast<int32_t>(global.x());
      raw.y = static_cast<int32_t>(global.y());
      if (handler_) handler_(raw);
      // Buttons are reported but never consumed.
      return false;
    }
    default:
      return false;
  }
}

InputBackendKind ChooseInputBackend(std::string_view qtPlatform, std::string_view sessionType,
                                    std::string_view waylandDisplay) {
  // For example, platform xcb with session x11 and no WAYLAND_DISPLAY gives X11. Any sign of
  // Wayland gives in-window.
  if (qtPlatform != "xcb" || sessionType == "wayland" || !waylandDisplay.empty())
    return InputBackendKind::kInWindow;
  return InputBackendKind::kX11;
}

std::unique_ptr<IInputBackend> MakeInputBackend() {
#ifdef KORVATH_HAVE_X11_INPUT
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (ChooseInputBackend(QGuiApplication::platformName().toStdString(), session ? session : "",
                         wayland ? wayland : "") == InputBackendKind::kX11) {
    // The QPointer makes tasks posted after the application is destroyed do nothing.
    QPointer<QCoreApplication> app = QCoreApplication::instance();
    auto poster = [app](std::function<void()> task) {
      // Queued on the application object: run on the UI thread, in order.
      if (app) QMetaObject::invokeMethod(app.data(), std::move(task), Qt::QueuedConnection);
    };
    // A null from Create falls through to the in-window backend.
    if (auto x11 = X11InputBackend::Create(poster)) return x11;
  }
#endif
  return std::make_unique<InWindowInputBackend>();
}

}  // namespace korvath::input
