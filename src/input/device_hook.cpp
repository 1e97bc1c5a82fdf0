/*
 * Turns the backend's raw events into hook messages for the current target. The backend handler
 * sends keys to OnKey and buttons to OnButton, which build the event records and message codes and
 * call the target synchronously. SetHooks sets the installed flags, target and mode; the event
 * handlers check those flags, so events arriving while nothing is installed are dropped. Held Alt
 * and Ctrl state carries across key events to choose system-key messages and is cleared on each
 * SetHooks.
 */
#include "input/device_hook.h"

#include <utility>

#include "input/key_scan_map.h"
#ifdef KORVATH_HAVE_X11_INPUT
#include "input/x11_input_backend.h"
#endif

namespace korvath::input {

// Only an X11 build has a grab to release; elsewhere this does nothing.
void ReleaseKeyboardFromSignal() {
#ifdef KORVATH_HAVE_X11_INPUT
  ReleaseKeyboardGrabFromSignal();
#endif
}

// The mode must match one value exactly, so a combination such as 5 gets no message.
MessageId KeyMessageOfMode(uint32_t mode) {
  using namespace msgname;
  switch (mode) {
    case 1:
      return NamedMessage(kHookKeySingleKey);
    case 2:
      return NamedMessage(kHookKeyHitKey);
    case 4:
      return NamedMessage(kHookKeyKbMacro);
    case 8:
      return NamedMessage(kHookKeyKbMacroPrevious);
    case 16:
      return NamedMessage(kHookKeyKbMacroLater);
    case 32:
      return NamedMessage(kHookKeyKbMacroSingle);
    case 256:
      return NamedMessage(kHookMouSingleKey);
    case 512:
      return NamedMessage(kHookMouHitKey);
    case 1024:
      return NamedMessage(kHookMouKbMacro);
    default:
      return 0;
  }
}

MessageId MouseMessageOfMode(uint32_t mode) {
  using namespace msgname;
  switch (mode) {
    case 4:
      return NamedMessage(kHookKeyMsMacro);
    case 8:
      return NamedMessage(kHookKeyMsMacroPrevious);
    case 16:
      return NamedMessage(kHookKeyMsMacroLater);
    case 32:
      return NamedMessage(kHookKeyMsMacroSingle);
    default:
      return 0;
  }
}

CDeviceHook::CDeviceHook(std::unique_ptr<IInputBackend> backend) : backend_(std::move(backend)) {
  // The handler captures this, which is why the destructor clears it.
  backend_->SetHandler([this](const RawInputEvent& event) { OnRawEvent(event); });
}

CDeviceHook::~CDeviceHook() {
  // Hooks are removed before the handler is cleared, so no event can call back into a hook being
  // destroyed.
  RemoveHooks();
  backend_->SetHandler(nullptr);
}

// Old hooks are removed first. If the keyboard install then fails, the call returns with nothing
// installed and the target and mode left unchanged.
int CDeviceHook::SetHooks(uint32_t mode, Target target, bool keyboard, bool companion) {
  if (keyboardInstalled_) {
    backend_->UninstallKeyboard();
    keyboardInstalled_ = false;
  }
  if (companionInstalled_) {
    backend_->UninstallMouse();
    companionInstalled_ = false;
  }
  if (keyboard) {
    if (!backend_->InstallKeyboard()) return 0;
    keyboardInstalled_ = true;
  }
  if (companion) {
    // InstallMouse reports no failure, so the flag is always set.
    backend_->InstallMouse();
    companionInstalled_ = true;
  }
  target_ = std::move(target);
  mode_ = mode;
  // Without this reset, an Alt still marked held from the last installation would turn the first
  // keys into system keys.
  leftAlt_ = rightAlt_ = leftCtrl_ = rightCtrl_ = false;
  return 1;
}

int CDeviceHook::RemoveHooks() {
  int result = 0;
  if (keyboardInstalled_) {
    result = backend_->UninstallKeyboard() ? 1 : 0;
    keyboardInstalled_ = false;
  }
  // Mouse hooks are removed without checking the flag, and the result reflects the keyboard only.
  backend_->UninstallMouse();
  companionInstalled_ = false;
  return result;
}

intptr_t CDeviceHook::KeyboardHookProc(int code, uintptr_t wParam, const KeyboardEventRecord& record,
                                       const RawInputEvent& raw) {
  // A non-zero code sends nothing, but the key is still held back.
  if (code == 0) {
    MessageId message = KeyMessageOfMode(mode_);
    // lParam is the address of the caller's record, valid only while the target runs.
    if (message != 0 && target_) target_(message, wParam, reinterpret_cast<intptr_t>(&record));
  }
  if (record.vkCode == kVkCapsLock || record.vkCode == kVkNumLock || record.vkCode == kVkScrollLock)
    return backend_->PassOn(raw);
  return 1;
}

void CDeviceHook::OnRawEvent(const RawInputEvent& event) {
  if (event.kind == RawInputEvent::Kind::kKey)
    OnKey(event);
  else
    OnButton(event);
}

void CDeviceHook::OnKey(const RawInputEvent& event) {
  // A late event of an installation that has ended reaches nobody.
  if (!keyboardInstalled_) return;
  KeyboardEventRecord record;
  // A code the scan map does not know leaves the virtual key and scan code at 0, and the event is
  // still sent.
  if (std::optional<ScanKey> key = ScanKeyFromEvdev(event.code)) {
    record.vkCode = key->virtualKey;
    record.scanCode = key->scanCode;
    if (key->extended) record.flags |= kKeyFlagExtended;
  }
  if (!event.down) record.flags |= kKeyFlagUp;
  record.time = event.timeMs;

  switch (record.vkCode) {
    case 0xA4:
      leftAlt_ = event.down;
      break;
    case 0xA5:
      rightAlt_ = event.down;
      break;
    case 0xA2:
      leftCtrl_ = event.down;
      break;
    case 0xA3:
      rightCtrl_ = event.down;
      break;
    default:
      break;
  }
  // As the system reports them: keys pressed or released while Alt is held
  // without Ctrl are system keys; so is the Alt going down.
  bool alt = leftAlt_ || rightAlt_;
  bool ctrl = leftCtrl_ || rightCtrl_;
  // For example, Alt then X sends 0x0104 twice. Ctrl+Alt+X sends plain 0x0100. Releasing the only
  // held Alt clears its flag first, so that release is 0x0101.
  bool system = alt && !ctrl;
  uintptr_t wParam =
      event.down ? (system ? kMsgSysKeyDown : kMsgKeyDown) : (system ? kMsgSysKeyUp : kMsgKeyUp);
  KeyboardHookProc(0, wParam, record, event);
}

void CDeviceHook::OnButton(const RawInputEvent& event) {
  if (!companionInstalled_) return;
  // Unknown buttons, and modes without a mouse message, are dropped.
  std::optional<ButtonMessage> button = ButtonMessageFromX(event.code, event.down);
  MessageId message = MouseMessageOfMode(mode_);
  if (!button || message == 0 || !target_) return;
  MouseEventRecord record;
  record.x = event.x;
  record.y = event.y;
  record.mouseData = button->mouseData;
  target_(message, button->message, reinterpret_cast<intptr_t>(&record));
}

}  // namespace korvath::input
