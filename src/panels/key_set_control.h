#pragma once
// CKeySetControlUI: the key assignment panel of the mouse's and keyboard's
// pages ("KeySetControlItem"). The user picks a key on the picture; the
// device hands the panel that key's current and default item; the panel
// shows the item on one of twelve function pages and builds a new item from
// its controls whenever the user changes one (the main window's handlers,
// panels/key_set_handlers.h, then give it to the device).
//
// Its controls, found by name inside the panel (a missing one is skipped):
//   "keyset_layout"              the editing area, hidden until a key is picked
//   "keyset_function_combo"      the function; each item's user data is its page
//   "function_switch_tablayout"  the twelve pages
//   page 1  "keyset_mousekey_combo"                            MouseButtonTable rows
//   page 2  "keyset_mouseswing_combo" (direction), "keyset_mouseswing_num_edit",
//           "keyset_mouseswing_delay_edit", "keyset_mouseswing_speed_edit"
//   page 3  the same with "mousewheel"
//   page 4  "keyset_mousedpi_combo"                            DpiFunctionTable rows
//   page 5  "keyset_mousefire_interval_edit", "keyset_mousefire_num_edit"
//   page 6  "keyset_keyboard_text_edit" (the captured key), "key_ComBox_check_" 0-4
//           (no modifier, Ctrl, Shift, Alt, Win), "keyset_capture_hint"
//   page 7  "keyset_media_combo"                               MediaKeyTable rows
//   page 8  "keyset_system_combo"                              SystemKeyTable rows
//   page 9  "keyset_macro_combo", "keyset_macro_over_combo" (repeat mode),
//           "keyset_macro_cycle_layout" with "keyset_macro_cycle_edit"
//   page 10 "keyset_gunkey_combo"
//   page 11 "keyset_combokey_combo"                            ComboKeyTable rows
//   "key_butt_keydefalut", "key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"
//   "keyset_notice_text"         what the user must know (a refused key, a failed save)
//
// Selections made here never notify: showing an item does not apply it.
#include <utility>

#include "devices/pages/key_set_panel.h"
#include "profiles/key_assign_codec.h"
#include "ui/containers.h"

namespace korvath {

class CComboUI;
class CEditUI;
class CTabLayoutUI;
class COptionUI;

class CKeySetControlUI : public CHorizontalLayoutUI, public IKeySetPanel {
 public:
  CKeySetControlUI() = default;
  QString GetClass() const override { return QStringLiteral("KeySetControl"); }

  // IKeySetPanel
  void BindControls() override;
  void SetDeviceKind(int kind) override;
  void FillMacroList(const std::vector<std::wstring>& names) override;
  void ShowKeyItems(const KeyItem& current, const KeyItem& defaults) override;
  void ShowEditor(bool shown) override;
  void SetKeyButtonsEnabled(bool enabled) override;

  int GetDeviceKind() const { return kind_; }
  void AppendMacroName(const QString& name);
  void RemoveMacroAt(int index);
  void RenameMacroAt(int index, const QString& name);
  void ShowDefaultItem() { ShowKeyItem(default_); }
  void ShowCurrentItem() { ShowKeyItem(current_); }
  void SetCurrentItem(const KeyItem& item) { current_ = item; }
  const KeyItem& CurrentItem() const { return current_; }
  const KeyItem& DefaultItem() const { return default_; }
  // Encodes the controls into a new current item; returns (current, default).
  std::pair<KeyItem, KeyItem> BuildKeyItem();
  // Decodes an item into the controls.
  void ShowKeyItem(const KeyItem& item);
  // Selects "key_ComBox_check_" n alone (-1: none).
  void SetModifierOption(int option);
  // The first selected modifier option, or -1.
  int GetModifierOption() const;
  // The first shown function item whose user data is `page`, or -1.
  int FindPageItem(int page) const;
  // The user data of function item `index` as a page, -1 when it has none.
  int PageOfItem(int index) const;
  // The page of the selected function item.
  int SelectedPage() const;
  void SelectPage(int page);
  // The text of language text `id` (empty: no text) in the captured-key edit.
  void ShowKeyName(const QString& id);
  // "keyset_macro_cycle_layout" shows exactly for the counted repeat mode.
  void FollowRepeatMode();
  // A language text in "keyset_notice_text" (empty hides it).
  void ShowNotice(const QString& text);
  QString GetNotice() const;
  // Whether keys are captured from the whole desktop; when not, the hint
  // next to the captured-key edit says they are caught only while this
  // window has the focus.
  void SetCapturesEverywhere(bool everywhere);
  // What the controls say, as the encoder reads them.
  KeySetForm ReadForm() const;

 private:
  COptionUI* ModifierOption(int n) const;
  CControlUI* layout_ = nullptr;
  CComboUI* function_ = nullptr;
  CTabLayoutUI* pages_ = nullptr;
  CComboUI *mouseKey_ = nullptr, *swingDirection_ = nullptr, *wheelDirection_ = nullptr, *dpi_ = nullptr;
  CEditUI *swingCount_ = nullptr, *swingDelay_ = nullptr, *swingSpeed_ = nullptr;
  CEditUI *wheelCount_ = nullptr, *wheelDelay_ = nullptr, *wheelSpeed_ = nullptr;
  CEditUI *fireInterval_ = nullptr, *fireCount_ = nullptr, *keyText_ = nullptr, *macroCycles_ = nullptr;
  CComboUI *media_ = nullptr, *system_ = nullptr, *macro_ = nullptr, *repeat_ = nullptr, *gunKey_ = nullptr,
           *comboKey_ = nullptr;
  CControlUI* macroCycleLayout_ = nullptr;
  CControlUI *defaultButton_ = nullptr, *saveButton_ = nullptr, *cancelButton_ = nullptr,
             *deviceSave_ = nullptr;
  CControlUI* notice_ = nullptr;
  CControlUI* captureHint_ = nullptr;
  KeyItem current_{};
  KeyItem default_{};
  int kind_ = 0;
};

}  // namespace korvath
