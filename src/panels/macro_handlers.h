#pragma once
// The main window's handlers of the macro editor: its buttons ("macro_btn_"
// names, the cursor-move inserts), the name and action lists, the delay
// edits, the action-row menu's items, and recording through the main
// window's input hooks. They act on the editor of the selected device (a
// mouse or a keyboard), set up from the device's user folder the first time
// it is needed, and save the macro after every edit.
//
// Recording: the editor enters its recording state, then the hooks are
// installed in the place's hook mode (4 append, 8 before, 16 after, 32
// replace) and device selection is disabled; the hooks' messages reach the
// editor through OnRecordingMessage. Stopping (the stop button, or the
// window removing the hooks when it hides or exits) ends the recording,
// removes the hooks, enables device selection and saves. A keyboard that
// cannot be watched ends the recording at once with a notice, instead of
// recording nothing while the user types into other programs.
//
// Questions and messages go through the message window (windows/msg_wnd.h),
// files are chosen in the file dialog (windows/file_dialog.h); tests answer
// both through their seams.
//
// Deleting a macro: confirmed ("message_text_4", and "message_text_2" when
// a key uses it); the store renumbers the profiles' macro references (keys
// of the deleted macro get their default, later ones move down one); when
// a key's reference changed, the device's profile is read again and its
// macros and key table are written to the device.
#include <QString>
#include <cstdint>
#include <functional>

#include "common/messages.h"
#include "ui/notify.h"

namespace korvath {

class CMorvanixUSBDevice;
class CMacroControlUI;

// What the macro handlers need of the main window.
class IMacroRecordingHost {
 public:
  virtual ~IMacroRecordingHost() = default;
  // Installs the input hooks in `mode` for the window; 1 done, 0 when the
  // keyboard cannot be watched.
  virtual int InstallHooks(uint32_t mode) = 0;
  virtual void RemoveRecordingHooks() = 0;
  // False when keys are caught only while the program's window has the focus.
  virtual bool KeysCapturedOutsideTheProgram() = 0;
  virtual void SetDeviceSelectionEnabled(bool enabled) = 0;
};

class CMacroHandler {
 public:
  static bool Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected);
  // A menu item of the editor's menus ("left_down", "redio_later_record_time",
  // "macro_action_edit"...); true when it was one.
  static bool OnMenuItem(const QString& item, CMorvanixUSBDevice* selected);
  // The recording hooks' messages, with their two parameters.
  static void OnRecordingMessage(CMorvanixUSBDevice* selected, MessageId message, uintptr_t wParam,
                                 intptr_t lParam);
  // The window removed the hooks by itself: a recording ends and is saved.
  static void OnHooksEnded(CMorvanixUSBDevice* selected);

  // The device's macro editor, set up from its user folder at first use;
  // null for a device without one.
  static CMacroControlUI* EditorOf(CMorvanixUSBDevice* device);
};

}  // namespace korvath
