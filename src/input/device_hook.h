#pragma once
// CDeviceHook: the input hooks of macro recording and key capture. While
// installed it turns every key event into a named message to its target, with
// wParam the key message (0x0100 down, 0x0101 up, 0x0104/0x0105 the same with
// Alt held) and lParam a pointer to a KeyboardEventRecord, and keeps every key
// but Caps Lock, Num Lock and Scroll Lock from reaching any program. The
// companion mouse hooks report button events in the recording modes with a
// MouseEventRecord. The records live only while the target handles the
// message.
//
// Hook mode -> key message:
//   1 WM_HOOK_KEY_SINGLEKEY_MSG      2 WM_HOOK_KEY_HITKEY_MSG
//   4 WM_HOOK_KEY_KBMACRO_MSG        8 WM_HOOK_KEY_KBMACROPREVIOUS_MSG
//  16 WM_HOOK_KEY_KBMACROLATER_MSG  32 WM_HOOK_KEY_KBMACROSINGLE_MSG
// 256 WM_HOOK_MOU_SINGLEKEY_MSG    512 WM_HOOK_MOU_HITKEY_MSG
// 1024 WM_HOOK_MOU_KBMACRO_MSG      any other mode: none (keys still held back)
// Mouse messages exist in modes 4, 8, 16 and 32 only (WM_HOOK_KEY_MSMACRO_MSG,
// ..PREVIOUS.., ..LATER.., ..SINGLE..).
//
// UI thread only; the backend hands its events over to that thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "common/messages.h"
#include "input/input_backend.h"

namespace korvath::input {

inline constexpr uintptr_t kMsgKeyDown = 0x0100;
inline constexpr uintptr_t kMsgKeyUp = 0x0101;
inline constexpr uintptr_t kMsgSysKeyDown = 0x0104;
inline constexpr uintptr_t kMsgSysKeyUp = 0x0105;

inline constexpr uint32_t kKeyFlagExtended = 0x01;
inline constexpr uint32_t kKeyFlagUp = 0x80;

inline constexpr uint16_t kVkCapsLock = 0x14;
inline constexpr uint16_t kVkNumLock = 0x90;
inline constexpr uint16_t kVkScrollLock = 0x91;

// A low-level key event: virtual key, set-1 scan code (0 for a key the
// tables do not know), flags (bit 0 extended key, bit 7 key up), time in ms.
struct KeyboardEventRecord {
  uint32_t vkCode = 0;
  uint32_t scanCode = 0;
  uint32_t flags = 0;
  uint32_t time = 0;
  uintptr_t extraInfo = 0;
};

// A mouse button event: screen position, mouse data (high 16 bits: the extra
// button, 1 back or 2 forward).
struct MouseEventRecord {
  int32_t x = 0;
  int32_t y = 0;
  uintptr_t window = 0;
  uint32_t hitTest = 0;
  uintptr_t extraInfo = 0;
  uint32_t mouseData = 0;
};

// The key message of a hook mode; 0 when the mode has none.
MessageId KeyMessageOfMode(uint32_t mode);
// The mouse-button message of a hook mode; 0 when the mode has none.
MessageId MouseMessageOfMode(uint32_t mode);

class CDeviceHook {
 public:
  // Receives a message synchronously: the record pointer in lParam is valid
  // until it returns.
  using Target = std::function<intptr_t(MessageId message, uintptr_t wParam, intptr_t lParam)>;

  explicit CDeviceHook(std::unique_ptr<IInputBackend> backend);
  virtual ~CDeviceHook();
  CDeviceHook(const CDeviceHook&) = delete;
  CDeviceHook& operator=(const CDeviceHook&) = delete;

  // Replaces any installed hooks; 1 done, 0 when the keyboard cannot be
  // watched (then nothing is installed and the old target and mode stay).
  int SetHooks(uint32_t mode, Target target, bool keyboard, bool companion);
  // 1 when a keyboard hook was removed, 0 when none was installed; the
  // mouse hooks are removed in any case.
  int RemoveHooks();
  // One key event: sends the mode's message (code 0) and gives 1 for a key
  // held back, the backend's result for a lock key let through.
  intptr_t KeyboardHookProc(int code, uintptr_t wParam, const KeyboardEventRecord& record,
                            const RawInputEvent& raw);

  bool KeyboardInstalled() const { return keyboardInstalled_; }
  bool CompanionInstalled() const { return companionInstalled_; }
  uint32_t Mode() const { return mode_; }
  // False when keys are caught only while the program's window has the focus.
  bool CapturesOutsideTheProgram() const { return backend_->CapturesOutsideTheProgram(); }

 private:
  void OnRawEvent(const RawInputEvent& event);
  void OnKey(const RawInputEvent& event);
  void OnButton(const RawInputEvent& event);

  std::unique_ptr<IInputBackend> backend_;
  bool keyboardInstalled_ = false;
  bool companionInstalled_ = false;
  Target target_;
  uint32_t mode_ = 0;
  // Held modifiers, for the Alt (system key) messages.
  bool leftAlt_ = false, rightAlt_ = false, leftCtrl_ = false, rightCtrl_ = false;
};

// Frees the keyboard from a signal handler (async-signal-safe): the X11
// backend's running grab is released; the other backends hold nothing
// outside the program.
void ReleaseKeyboardFromSignal();

}  // namespace korvath::input
