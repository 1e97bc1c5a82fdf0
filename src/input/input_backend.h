#pragma once
// The platform side of the input hooks: what watches the keyboard and the
// mouse for CDeviceHook. A backend delivers raw events to its handler on the
// UI thread, in the order they happened, and only between an install and the
// matching uninstall.
//
// Keyboard: while installed, key events reach no other program (the X11
// backend holds a keyboard grab); the lock keys keep working. Mouse: button
// events are watched only, never held back.
#include <cstdint>
#include <functional>

namespace korvath::input {

struct RawInputEvent {
  enum class Kind { kKey, kButton };
  Kind kind = Kind::kKey;
  bool down = false;
  unsigned code = 0;  // keys: evdev code (X keycode - 8); buttons: X button number
  uint32_t timeMs = 0;
  int32_t x = 0;  // buttons: pointer position on the screen
  int32_t y = 0;
};

class IInputBackend {
 public:
  using Handler = std::function<void(const RawInputEvent&)>;

  virtual ~IInputBackend() = default;
  // Where events go; called on the UI thread only.
  virtual void SetHandler(Handler handler) = 0;
  // Starts holding back and reporting keys; false when that is impossible
  // (no display, another program holds the keyboard).
  virtual bool InstallKeyboard() = 0;
  // Stops; true when a keyboard watch was installed and is now removed.
  virtual bool UninstallKeyboard() = 0;
  virtual void InstallMouse() = 0;
  // Safe to call when nothing is installed.
  virtual void UninstallMouse() = 0;
  // A lock key the hook lets through: the backend makes sure it still takes
  // effect. The result is the hook's result for the key.
  virtual intptr_t PassOn(const RawInputEvent& event) = 0;
  // Keys are caught whichever program has the focus (false: only while the
  // program's own window has it, which the user is told).
  virtual bool CapturesOutsideTheProgram() const = 0;
};

}  // namespace korvath::input
