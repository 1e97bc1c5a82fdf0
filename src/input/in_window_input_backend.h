#pragma once
// The in-window input backend, for Wayland sessions and wherever the X11
// backend cannot start: a Qt event filter on the program's own windows. Keys
// are seen (and held back from the program's widgets) only while one of the
// program's windows has the keyboard focus; other programs get them as usual,
// and the panels tell the user so (CapturesOutsideTheProgram() is false).
// Caps Lock, Num Lock and Scroll Lock go on to the widgets. Mouse buttons are
// reported over the program's windows and never held back.
//
// Events are taken where they first reach the program, at its top-level
// window (QWindow), so each one is seen once, in order, on the UI thread. The
// key's evdev code comes from the platform's native scan code (the X keycode
// on xcb and on Wayland, minus 8); a platform without one gives code 0, an
// unknown key.
#include <QObject>
#include <memory>
#include <string_view>

#include "input/input_backend.h"

namespace korvath::input {

class InWindowInputBackend : public QObject, public IInputBackend {
 public:
  InWindowInputBackend();
  ~InWindowInputBackend() override;

  void SetHandler(Handler handler) override { handler_ = std::move(handler); }
  bool InstallKeyboard() override;
  bool UninstallKeyboard() override;
  void InstallMouse() override;
  void UninstallMouse() override;
  intptr_t PassOn(const RawInputEvent&) override { return 0; }
  bool CapturesOutsideTheProgram() const override { return false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateFilter();

  Handler handler_;
  bool keyboard_ = false;
  bool mouse_ = false;
  bool filtering_ = false;
};

// Which backend a session gets: X11 when Qt runs on X (xcb) in an X11
// session; in-window on Wayland, also for a program on XWayland, whose grab
// would hold back keys from X programs only.
enum class InputBackendKind { kX11, kInWindow };
InputBackendKind ChooseInputBackend(std::string_view qtPlatform, std::string_view sessionType,
                                    std::string_view waylandDisplay);

// The backend for this session (from the Qt platform, XDG_SESSION_TYPE and
// WAYLAND_DISPLAY); in-window also when the X11 one cannot start. Needs the
// QGuiApplication; events are handed over through its event loop.
std::unique_ptr<IInputBackend> MakeInputBackend();

}  // namespace korvath::input
