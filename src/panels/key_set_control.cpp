/*
 * Connects the key-settings panel's skin controls to typed pointers and moves one key assignment
 * between a KeyItem and those controls. BindControls looks each control up by name, and every
 * later helper checks its pointer, so a control the skin lacks is skipped. ShowKeyItems stores the
 * current and default items, and ShowKeyItem decodes them with DecodeKeyItem into control states.
 * BuildKeyItem goes the other way: it reads the controls into a KeySetForm and encodes that with
 * EncodeKeyItem into current_. The function combo's items carry page numbers in their user data;
 * these select the tab page and are hidden per device kind.
 */
#include "panels/key_set_control.h"

#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

template <typename T>
void Bind(const CControlUI* root, T*& slot, const char* name) {
  // dynamic_cast leaves the slot null when no control has the name or the control is of another
  // type.
  slot = dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(root, QString::fromLatin1(name)));
}

int Selection(const CComboUI* combo) {
  return combo ? combo->GetCurSel() : -1;
}
int Number(const CEditUI* edit) {
  // Takes the leading number of the field's text; a missing field counts as 0.
  return edit ? LeadingNumber(edit->GetText().toStdString()) : 0;
}

void Select(CComboUI* combo, int index) {
  // An index at or past the item count clears the selection; with 3 items, index 5 becomes -1.
  if (combo) combo->SelectItem(index < combo->GetCount() ? index : -1);
}
// A combo shown with a row of its table, or left as it is without one.
void SelectRow(CComboUI* combo, const std::optional<int>& row) {
  if (row) Select(combo, *row);
}
void SetNumber(CEditUI* edit, int value) {
  if (edit) edit->SetText(QString::asprintf("%d", value));
}

}  // namespace

void CKeySetControlUI::BindControls() {
  Bind(this, layout_, "keyset_layout");
  Bind(this, function_, "keyset_function_combo");
  Bind(this, pages_, "function_switch_tablayout");
  Bind(this, mouseKey_, "keyset_mousekey_combo");
  Bind(this, swingDirection_, "keyset_mouseswing_combo");
  Bind(this, swingCount_, "keyset_mouseswing_num_edit");
  Bind(this, swingDelay_, "keyset_mouseswing_delay_edit");
  Bind(this, swingSpeed_, "keyset_mouseswing_speed_edit");
  Bind(this, wheelDirection_, "keyset_mousewheel_combo");
  Bind(this, wheelCount_, "keyset_mousewheel_num_edit");
  Bind(this, wheelDelay_, "keyset_mousewheel_delay_edit");
  Bind(this, wheelSpeed_, "keyset_mousewheel_speed_edit");
  Bind(this, dpi_, "keyset_mousedpi_combo");
  Bind(this, fireInterval_, "keyset_mousefire_interval_edit");
  Bind(this, fireCount_, "keyset_mousefire_num_edit");
  Bind(this, keyText_, "keyset_keyboard_text_edit");
  Bind(this, media_, "keyset_media_combo");
  Bind(this, system_, "keyset_system_combo");
  Bind(this, macro_, "keyset_macro_combo");
  Bind(this, repeat_, "keyset_macro_over_combo");
  Bind(this, macroCycleLayout_, "keyset_macro_cycle_layout");
  Bind(this, macroCycles_, "keyset_macro_cycle_edit");
  Bind(this, gunKey_, "keyset_gunkey_combo");
  Bind(this, comboKey_, "keyset_combokey_combo");
  Bind(this, defaultButton_, "key_butt_keydefalut");
  Bind(this, saveButton_, "key_butt_keysave");
  Bind(this, cancelButton_, "key_butt_keycancel");
  Bind(this, deviceSave_, "key_butt_prosave");
  Bind(this, notice_, "keyset_notice_text");
  Bind(this, captureHint_, "keyset_capture_hint");
  // The captured key is typed by the capture, never by hand.
  if (keyText_) keyText_->setReadOnly(true);
  // Edits and lists in the skin's colours, which a native field would not take.
  CPaintManagerUI::FindIf(this, [](CControlUI* control) {
    // Only controls whose skin sets both a background and a text colour are restyled; the others
    // keep their native look.
    const QColor back = control->GetBkColor(), text = control->GetTextColor();
    if (!back.isValid() || !text.isValid()) return false;
    // Edits and combos get matching style sheets, and a combo's drop-down highlight is its
    // background made 60 percent lighter.
    if (auto* edit = dynamic_cast<CEditUI*>(control))
      edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:none;padding:0 4px}")
                              .arg(back.name(), text.name()));
    else if (auto* combo = dynamic_cast<CComboUI*>(control))
      combo->setStyleSheet(QStringLiteral("QComboBox{background:%1;color:%2;border:none;padding:0 6px}"
                                          "QComboBox QAbstractItemView{background:%1;color:%2;"
                                          "selection-background-color:%3}")
                               .arg(back.name(), text.name(), back.lighter(160).name()));
    return false;
  });
}

void CKeySetControlUI::SetDeviceKind(int kind) {
  // The kind is stored even when the combo is missing.
  kind_ = kind;
  if (!function_) return;
  for (int i = 0; i < function_->GetCount(); ++i) {
    const int page = PageOfItem(i);
    // Items without a page number keep their visibility. The rest show only when PageOffered
    // allows their page for this kind.
    if (page >= 0) function_->SetItemVisible(i, PageOffered(page, kind));
  }
}

void CKeySetControlUI::FillMacroList(const std::vector<std::wstring>& names) {
  if (!macro_) return;
  // Names are appended to whatever the combo already holds, so combo positions match store indexes
  // only when it starts empty.
  for (const std::wstring& name : names) macro_->AddItem(QString::fromStdWString(name));
  // Afterwards no macro is selected.
  macro_->SelectItem(-1);
}

void CKeySetControlUI::AppendMacroName(const QString& name) {
  if (macro_) macro_->AddItem(name);
}

void CKeySetControlUI::RemoveMacroAt(int index) {
  // Indexes outside the combo are ignored; the index must be the store's, so items stay aligned
  // with assignments.
  if (macro_ && index >= 0 && index < macro_->GetCount()) macro_->removeItem(index);
}

void CKeySetControlUI::RenameMacroAt(int index, const QString& name) {
  // An empty name leaves the item unchanged, so a rename that MacroStore::RenameMacro refused (it
  // returns an empty name) changes nothing.
  if (macro_ && index >= 0 && index < macro_->GetCount() && !name.isEmpty()) macro_->setItemText(index, name);
}

void CKeySetControlUI::ShowKeyItems(const KeyItem& current, const KeyItem& defaults) {
  // Both items are kept because ShowKeyItem decodes against default_ and BuildKeyItem encodes from
  // both.
  current_ = current;
  default_ = defaults;
  ShowKeyItem(current_);
}

void CKeySetControlUI::ShowEditor(bool shown) {
  if (layout_) layout_->SetVisible(shown);
}

void CKeySetControlUI::SetKeyButtonsEnabled(bool enabled) {
  // The default button is left out and keeps its state.
  for (CControlUI* button : {saveButton_, cancelButton_, deviceSave_})
    if (button) button->SetEnabled(enabled);
}

COptionUI* CKeySetControlUI::ModifierOption(int n) const {
  // Looked up whenever used: the options are not among the bound controls.
  return dynamic_cast<COptionUI*>(
      CPaintManagerUI::FindSubControlByName(this, QStringLiteral("key_ComBox_check_") + QString::number(n)));
}

void CKeySetControlUI::SetModifierOption(int option) {
  // Option -1, or any value not below kModifierOptionCount, clears every box.
  for (int n = 0; n < kModifierOptionCount; ++n)
    if (COptionUI* check = ModifierOption(n)) check->Selected(n == option);
}

int CKeySetControlUI::GetModifierOption() const {
  // The first selected box wins; none selected gives -1.
  for (int n = 0; n < kModifierOptionCount; ++n)
    if (COptionUI* check = ModifierOption(n); check && check->IsSelected()) return n;
  return -1;
}

int CKeySetControlUI::PageOfItem(int index) const {
  if (!function_ || index < 0 || index >= function_->GetCount()) return -1;
  const QString data = function_->GetItemUserData(index);
  if (data.isEmpty()) return -1;
  bool ok = false;
  const int page = data.toInt(&ok);
  // User data that is not a number gives -1, the same as an item without a page.
  return ok ? page : -1;
}

int CKeySetControlUI::FindPageItem(int page) const {
  if (!function_ || page < 0) return -1;
  // A hidden item (a page the keyboard does not offer) is not found.
  for (int i = 0; i < function_->GetCount(); ++i)
    if (function_->IsItemVisible(i) && PageOfItem(i) == page) return i;
  return -1;
}

int CKeySetControlUI::SelectedPage() const {
  // No selection (-1) gives -1 through PageOfItem's range check.
  return PageOfItem(Selection(function_));
}

void CKeySetControlUI::SelectPage(int page) {
  // The tab index equals the page number.
  if (pages_ && page >= 0) pages_->SelectItem(page);
}

void CKeySetControlUI::ShowKeyName(const QString& id) {
  // An empty id clears the field; any other id is looked up as language text.
  if (keyText_) keyText_->SetText(id.isEmpty() ? QString() : CResourceManager::GetInstance().GetText(id));
}

void CKeySetControlUI::FollowRepeatMode() {
  // The cycle count is shown only in the counted repeat mode.
  if (macroCycleLayout_) macroCycleLayout_->SetVisible(Selection(repeat_) == kRepeatCounted);
}

void CKeySetControlUI::ShowNotice(const QString& text) {
  if (!notice_) return;
  notice_->SetText(text);
  // Empty text hides the notice, and GetNotice then returns empty text too.
  notice_->SetVisible(!text.isEmpty());
}

QString CKeySetControlUI::GetNotice() const {
  return notice_ && notice_->IsVisible() ? notice_->GetText() : QString();
}

void CKeySetControlUI::SetCapturesEverywhere(bool everywhere) {
  if (captureHint_) captureHint_->SetVisible(!everywhere);
}

KeySetForm CKeySetControlUI::ReadForm() const {
  KeySetForm form;
  form.page = SelectedPage();
  form.mouseKey = Selection(mouseKey_);
  form.swingDirection = Selection(swingDirection_);
  form.swingCount = Number(swingCount_);
  form.swingDelay = Number(swingDelay_);
  form.swingSpeed = Number(swingSpeed_);
  form.wheelDirection = Selection(wheelDirection_);
  form.wheelCount = Number(wheelCount_);
  form.wheelDelay = Number(wheelDelay_);
  form.wheelSpeed = Number(wheelSpeed_);
  form.dpi = Selection(dpi_);
  form.fireInterval = Number(fireInterval_);
  form.fireCount = Number(fireCount_);
  form.modifierOption = GetModifierOption();
  // A missing field counts as empty.
  form.keyTextEmpty = !keyText_ || keyText_->GetText().isEmpty();
  form.media = Selection(media_);
  form.system = Selection(system_);
  form.macro = Selection(macro_);
  // The macro item count goes with the selection to EncodeKeyItem.
  form.macroEntries = macro_ ? macro_->GetCount() : 0;
  form.repeatMode = Selection(repeat_);
  form.macroCycles = Number(macroCycles_);
  form.gunKey = Selection(gunKey_);
  form.comboKey = Selection(comboKey_);
  return form;
}

std::pair<KeyItem, KeyItem> CKeySetControlUI::BuildKeyItem() {
  // current_ takes the result, so a later ShowKeyItem or BuildKeyItem starts from what was built.
  current_ = EncodeKeyItem(ReadForm(), current_, default_);
  return {current_, default_};
}

void CKeySetControlUI::ShowKeyItem(const KeyItem& item) {
  // Each part of the view is applied only when the decoder filled it, so controls of other pages
  // keep their last values.
  const KeySetView view = DecodeKeyItem(item, default_, macro_ ? macro_->GetCount() : 0);
  SelectRow(mouseKey_, view.mouseKey);
  SelectRow(dpi_, view.dpi);
  SelectRow(media_, view.media);
  SelectRow(system_, view.system);
  SelectRow(comboKey_, view.comboKey);
  SelectRow(gunKey_, view.gunKey);
  if (view.swing) {
    SetNumber(swingDelay_, view.swing->delay);
    SetNumber(swingSpeed_, view.swing->speed);
    SetNumber(swingCount_, view.swing->count);
    Select(swingDirection_, view.swing->direction);
  }
  if (view.wheel) {
    SetNumber(wheelDelay_, view.wheel->delay);
    SetNumber(wheelSpeed_, view.wheel->speed);
    SetNumber(wheelCount_, view.wheel->count);
    Select(wheelDirection_, view.wheel->direction);
  }
  if (view.fire) {
    SetNumber(fireInterval_, view.fire->interval);
    SetNumber(fireCount_, view.fire->count);
  }
  if (view.modifierOption) SetModifierOption(*view.modifierOption);
  if (view.keyName) ShowKeyName(QString::fromStdString(*view.keyName));
  // The decoder may hand back a different item; current_ follows it so that BuildKeyItem encodes
  // from that item.
  if (view.replaceCurrent) current_ = *view.replaceCurrent;
  if (view.macro) {
    Select(macro_, view.macro->entry);
    Select(repeat_, view.macro->repeatMode);
    // Cycle visibility comes from the decoded view here, not from FollowRepeatMode.
    if (macroCycleLayout_) macroCycleLayout_->SetVisible(view.macro->cyclesShown);
    if (view.macro->cycles) SetNumber(macroCycles_, *view.macro->cycles);
  }
  const int index = FindPageItem(view.page);
  if (index < 0) {
    // No page shows the item here (or the device does not offer its page).
    ShowEditor(false);
    return;
  }
  // The editor is shown before the combo and the tab are set to the item's page.
  ShowEditor(true);
  Select(function_, index);
  SelectPage(view.page);
}

}  // namespace korvath
