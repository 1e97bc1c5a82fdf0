#pragma once
// The main window's handlers of the key assignment panel (panels/key_set_control.h)
// on the selected mouse or keyboard:
//
//   control                               notification     what happens
//   "key_" n (a key of the picture)       click            in key-assignment mode (function
//                                                          mode 2) key n opens in the panel;
//                                                          on the mouse the last key with the
//                                                          left button is refused (the message
//                                                          "message_text_6")
//   "keyset_function_combo"               itemselect       its page shows (page 6 starts with
//                                                          no key and no modifier), then Apply
//   the page combos                       itemselect       Apply ("keyset_macro_over_combo"
//                                                          first shows or hides the count row)
//   the page edits                        killfocus        Apply
//   "key_ComBox_check_" n                 selectchanged    modifier n alone, then Apply
//   "keyset_keyboard_text_edit"           setfocus/killfocus  key capture on / off (message
//                                                          0x041E with 1 / 0 to the main window);
//                                                          a capture that cannot start is shown
//   "key_butt_keysave"                    click            Apply
//   "key_butt_keydefalut"                 click            the default item shows; changed
//   "key_butt_keycancel"                  click            the current item shows; unchanged
//   "key_butt_prosave"                    click            SaveToDevice
//
//   Apply:        the panel builds the item; the device takes it as the
//                 selected key's current item ("KeyList") and writes its key
//                 table; the edit state becomes "changed" (SetEditState(0, 0)),
//                 which enables the save buttons. A failed write is shown.
//   SaveToDevice: the used macros are uploaded (a failure shown: "message_text_7",
//                 or "message_text_16" with the number of events too many), the
//                 key table written, the profile saved; then "unchanged"
//                 (SetEditState(0, 1)).
#include "input/device_hook.h"
#include "ui/notify.h"

namespace korvath {

class CMorvanixUSBDevice;
class CKeySetControlUI;

// What the handlers need of the main window.
class IKeySetHost {
 public:
  virtual ~IKeySetHost() = default;
  // With `lockSelection`, the device strip and the selected device's profile
  // panel are enabled exactly when idle; always, the key panel's save
  // buttons are enabled exactly when not idle; the idle flag is stored.
  virtual void SetEditState(bool lockSelection, bool idle) = 0;
  virtual bool IsIdle() const = 0;
  // False when the key capture catches keys only while the program's
  // window has the focus (no global capture in this session).
  virtual bool CapturesKeysEverywhere() = 0;
  // Whether the key capture holds the keyboard now.
  virtual bool KeyCaptureRunning() const = 0;
};

class CKeySetHandler {
 public:
  // Handles `msg` when it comes from the key panel or a key of the picture
  // of `selected` (a mouse or keyboard); true when it did.
  static bool Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

  // A key the single-key hook captured (releases are ignored): its row of the key vocabulary gives
  // the key; a modifier selects its option and clears the key text, any
  // other key becomes the key with the selected modifier; then Apply. Keys
  // without a keyboard row (consumer and special keys, K42) change nothing.
  static void OnCapturedKey(const input::KeyboardEventRecord& record, CMorvanixUSBDevice* selected);

  // The steps above, for a device with a key panel.
  static void Apply(CMorvanixUSBDevice& device, CKeySetControlUI& panel);
  static void SaveToDevice(CMorvanixUSBDevice& device, CKeySetControlUI* panel);
  // The key panel of a mouse or keyboard, else null.
  static CKeySetControlUI* PanelOf(CMorvanixUSBDevice* device);
};

}  // namespace korvath
