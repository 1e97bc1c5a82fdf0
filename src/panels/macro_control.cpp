/*
 * Implements the macro editor panel. The macro store's entries appear in the name list, and a
 * sliding window of the MacroEditor's rows appears in the action list. Row operations first call
 * TakeDelayEdits so typed delays reach the editor, then let the editor change its rows and call
 * ShowRows, which moves firstShown_ and refills reused row controls. Selecting a macro reads its
 * file through the store and loads the events into the editor. While recording, the editing areas
 * are disabled, and a single-shot timer delays re-showing the list so a burst of recorded events
 * redraws once.
 */
#include "panels/macro_control.h"

#include <json/writer.h>

#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "profiles/key_vocabulary.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/window.h"

namespace korvath {
namespace {

// Height of both the name entries and the action rows.
constexpr int kRowHeight = 30;
constexpr int kDelayEditHeight = 25;
constexpr int kDelayEditChars = 6;
constexpr int kWheelRows = 3;  // rows one wheel step moves the window

// The looks of the row labels (the skin's label styles).
const QColor kKeyboardColour(0x7f, 0xb2, 0xff);
const QColor kMouseColour(0xff, 0xc3, 0x6b);
// The down and up colours tint the action label of key and button events by IsDown.
const QColor kDownColour(0x6b, 0xe5, 0x8a);
const QColor kUpColour(0xff, 0x7a, 0x7a);
const QColor kTextColour(0xd0, 0xd4, 0xdc);

// The language text of an event's name; where the language has none, the
// id without its family prefix ("keyboard_key_A" shows "A").
void ShowTextId(CControlUI* label, const char* id) {
  // Row controls are reused, so a null id (no name found) must clear the label; otherwise it would
  // keep the text of the event shown there before.
  if (!id) {
    label->SetText(QString());
    return;
  }
  const QString textId = QString::fromLatin1(id);
  if (CResourceManager::GetInstance().HasText(textId)) {
    label->SetTextId(textId);
    return;
  }
  // An id with neither prefix is shown whole.
  QString shown = textId;
  for (const char* prefix : {"keyboard_key_", "mouse_key_"})
    if (shown.startsWith(QLatin1String(prefix))) shown = shown.mid(static_cast<int>(std::strlen(prefix)));
  label->SetText(shown);
}

// The name of an event as the editor shows it: keys by their KeyCodeTable
// row (type 10: a HID usage of rows 8 on; type 9: a modifier bit of rows
// 0-7), mouse events by MacroMouseTable.
const char* EventNameId(const MacroEvent& event) {
  const int64_t type = event.Type();
  const int64_t button = event.Button();
  // A button outside 0-255 matches no table row, so the name label is cleared.
  if (button < 0 || button > 0xFF) return nullptr;
  const auto& codes = KeyCodeTable();
  if (type == kMacroKey) {
    // Rows 0-7 hold the modifiers, so keys are searched from row 8. A key row matches when data1
    // is 0 and data2 equals the usage, and the first match wins.
    for (std::size_t i = 8; i < codes.size(); ++i)
      if (codes[i].type == kKeyFnKeyboard && codes[i].data1 == 0 && codes[i].data2 == button)
        return KeyNameTable()[i];
    return nullptr;
  }
  if (type == kMacroModifier) {
    // Modifier rows pair the other way round: data1 holds the bit and data2 is 0.
    for (std::size_t i = 0; i < 8; ++i)
      if (codes[i].type == kKeyFnKeyboard && codes[i].data2 == 0 && codes[i].data1 == button)
        return KeyNameTable()[i];
    return nullptr;
  }
  // Every other type, the mouse events among them, is named by MacroEventName.
  return MacroEventName(event);
}

// An entry of the name list: the name as its text, the Guid as its user data.
void AppendNameEntry(CListUI& names, const std::wstring& name, const std::string& guid) {
  // The name is set on both the entry and its label; RenameMacro later updates both, since the
  // label is what shows.
  auto* item = new CListContainerElementUI;
  item->SetFixedHeight(kRowHeight);
  item->SetUserData(QString::fromStdString(guid));
  auto* label = new CLabelUI;
  label->SetText(QString::fromStdWString(name));
  label->SetTextColor(kTextColour);
  item->Add(label);
  item->SetText(QString::fromStdWString(name));
  names.Add(item);
}

// Three-space indentation for the JSON stored in each action row's user data.
std::string Styled(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  return Json::writeString(builder, value);
}

}  // namespace

// The timer is single-shot. The first recorded event starts it and later ones within
// kScrollDelayMs leave it running, so one ShowRows(true) covers the whole burst.
CMacroControlUI::CMacroControlUI(MacroEditor::Clock clock) : editor_(std::move(clock)) {
  scroll_.setSingleShot(true);
  scroll_.setInterval(kScrollDelayMs);
  QObject::connect(&scroll_, &QTimer::timeout, this, [this] { ShowRows(true); });
}

CControlUI* CMacroControlUI::Child(const char* name) const {
  return CPaintManagerUI::FindSubControlByName(this, QString::fromLatin1(name));
}
// dynamic_cast gives null when the skin lacks the control or it has another class; every caller
// checks.
CListUI* CMacroControlUI::NameList() const {
  return dynamic_cast<CListUI*>(Child("macro_name_list"));
}
CListUI* CMacroControlUI::ActionList() const {
  return dynamic_cast<CListUI*>(Child("macro_action_list"));
}

void CMacroControlUI::SetUserFolder(const std::filesystem::path& folder) {
  store_.SetUserFolder(folder);
}

// The name list is rebuilt from scratch from the store, so entry i is macro i again.
void CMacroControlUI::LoadMacroList() {
  store_.LoadMacroList();
  // The rows' menu opens with the context-menu key too, which goes to the
  // widget with the focus: a click on a row gives it to the list.
  if (CListUI* rows = ActionList()) rows->setFocusPolicy(Qt::ClickFocus);
  CListUI* names = NameList();
  if (!names) return;
  names->RemoveAll();
  for (const MacroEntry& entry : store_.Entries()) AppendNameEntry(*names, entry.name, entry.guid);
  // The macro controls are enabled only when there are entries and one of them is selected.
  EnableMacroControls(!store_.Entries().empty() && GetSelectedMacro() >= 0);
}

// -1 without a list or with an empty list; otherwise the list's own selection, which may itself be
// -1.
int CMacroControlUI::GetSelectedMacro() const {
  CListUI* names = NameList();
  if (!names || names->GetCount() == 0) return -1;
  return names->GetCurSel();
}

void CMacroControlUI::EnableMacroControls(bool on) {
  for (const char* name : {"macro_action_layout", "mouse_move_layout", "macro_btn_export",
                           "macro_btn_name_sub", "macro_btn_name_edit"})
    if (CControlUI* control = Child(name)) control->SetEnabled(on);
}

std::wstring CMacroControlUI::AddMacro() {
  CListUI* names = NameList();
  // The list's entry count stands in for the store's count, since every name operation keeps the
  // two equal; at kMaxMacros entries, adding is refused.
  if (!names || static_cast<std::size_t>(names->GetCount()) >= kMaxMacros) return {};
  const std::wstring name = store_.AddMacro();
  if (name.empty()) return {};
  // The new macro is the store's last entry, so its Guid comes from back().
  AppendNameEntry(*names, name, store_.Entries().back().guid);
  SelectMacroAt(names->GetCount() - 1);
  return name;
}

// *index is set even when the rename is refused. The handler then tells "no macro selected" (-1)
// apart from "name refused" (empty result).
std::wstring CMacroControlUI::RenameMacro(int* index) {
  TakeDelayEdits();
  const int selected = GetSelectedMacro();
  if (index) *index = selected;
  auto* edit = dynamic_cast<CEditUI*>(Child("macro_edit_macroname"));
  if (selected < 0 || !edit) return {};
  // The name the store returns is the one shown, not the typed text.
  auto [at, name] = store_.RenameMacro(selected, edit->GetText().toStdWString());
  if (at < 0 || name.empty()) return {};
  if (CControlUI* item = NameList()->GetItemAt(selected)) {
    item->SetText(QString::fromStdWString(name));
    if (auto* container = dynamic_cast<CContainerUI*>(item); container && container->GetCount() > 0)
      container->GetItemAt(0)->SetText(QString::fromStdWString(name));
  }
  // The edit is cleared only after a successful rename.
  edit->setText(QString());
  return name;
}

int CMacroControlUI::DeleteMacro() {
  const int selected = GetSelectedMacro();
  if (selected < 0) return -1;
  const int removed = store_.DeleteMacro(selected);
  if (removed < 0) return -1;
  CListUI* names = NameList();
  // The entry removed is the one at the index the store reports, which is also returned for the
  // key panel.
  names->Remove(names->GetItemAt(removed));
  // The rows are cleared and the window reset before another macro is selected, so nothing of the
  // deleted macro stays shown.
  editor_.Clear();
  firstShown_ = 0;
  ShowRows(false);
  // After a delete, the first entry is selected; when none is left, the list's selection is
  // cleared and the macro controls are disabled.
  if (names->GetCount() > 0) {
    SelectMacroAt(0);
  } else {
    names->SelectItem(-1);
    EnableMacroControls(false);
  }
  return removed;
}

bool CMacroControlUI::SelectMacroAt(int index) {
  CListUI* names = NameList();
  // An index the list refuses (out of range) returns false and leaves the rows untouched.
  if (!names || !names->SelectItem(index)) return false;
  return SelectMacro();
}

bool CMacroControlUI::SelectMacro() {
  const int selected = GetSelectedMacro();
  // A newly selected macro always opens at its first row.
  firstShown_ = 0;
  if (selected < 0) {
    editor_.Clear();
    ShowRows(false);
    return true;
  }
  const MacroEntry& entry = store_.Entries()[static_cast<std::size_t>(selected)];
  // An entry without a Guid returns true without loading anything.
  if (entry.guid.empty()) return true;
  EnableMacroControls(true);
  // Existence is checked before reading. A missing file gives empty rows with no notice, while a
  // file that exists but yields no events raises the notice.
  const bool exists = std::filesystem::exists(store_.MacroFilePath(selected));
  std::optional<std::vector<MacroEvent>> events = store_.ReadMacroEvents(selected);
  // An unreadable file still leaves the editor with empty rows.
  editor_.Load(events ? *events : std::vector<MacroEvent>{});
  ShowRows(false);
  if (exists && !events) {
    // Too large or not a macro: the store kept the file aside.
    ShowNotice("macro_file_unreadable");
    return false;
  }
  // A successful load clears any earlier notice.
  ShowNotice(QString());
  return true;
}

bool CMacroControlUI::SaveSelectedMacro() {
  TakeDelayEdits();
  const int selected = GetSelectedMacro();
  if (selected < 0) return false;
  // The editor takes the rows back as saved only after the store wrote them; a failed save leaves
  // the editor's state as it was.
  std::vector<MacroRow> rows = editor_.StoreRows();
  if (!store_.SaveMacro(selected, rows)) return false;
  editor_.TakeSavedRows(rows);
  ShowRows(false);
  return true;
}

void CMacroControlUI::CancelEdits() {
  // Reloading from the file drops every unsaved edit.
  SelectMacro();
}

bool CMacroControlUI::ExportMacro(const std::filesystem::path& path) {
  const int selected = GetSelectedMacro();
  if (path.empty() || selected < 0) return false;
  return store_.ExportMacro(selected, path);
}

std::wstring CMacroControlUI::ImportMacro(const std::filesystem::path& path) {
  if (path.empty()) return {};
  CListUI* names = NameList();
  // Same limit as AddMacro.
  if (!names || static_cast<std::size_t>(names->GetCount()) >= kMaxMacros) return {};
  const std::wstring name = store_.ImportMacro(path);
  if (name.empty()) return {};
  AppendNameEntry(*names, name, store_.Entries().back().guid);
  SelectMacroAt(names->GetCount() - 1);
  return name;
}

void CMacroControlUI::MoveRowUp() {
  // Typed delays are taken first so the moved row carries its current delay. The list is redrawn
  // only when the editor reports a change.
  TakeDelayEdits();
  if (editor_.MoveUp()) RowsChanged();
}
void CMacroControlUI::MoveRowDown() {
  TakeDelayEdits();
  if (editor_.MoveDown()) RowsChanged();
}
void CMacroControlUI::MoveRowToTop() {
  TakeDelayEdits();
  if (editor_.MoveToTop()) RowsChanged();
}
void CMacroControlUI::MoveRowToBottom() {
  TakeDelayEdits();
  if (editor_.MoveToBottom()) RowsChanged();
}
void CMacroControlUI::DeleteRow() {
  TakeDelayEdits();
  if (editor_.DeleteRow()) RowsChanged();
}
void CMacroControlUI::DeleteAllRows() {
  TakeDelayEdits();
  // DeleteAll always redraws, with the window back at the first row.
  editor_.DeleteAll();
  firstShown_ = 0;
  RowsChanged();
}

void CMacroControlUI::InsertMouseEvent(uint16_t message, int subCode) {
  TakeDelayEdits();
  int64_t distance = 0;
  // Only moves read a distance, from one of four edits picked by subCode: 0 left, 1 right, 2 up, 3
  // down. Any other event is inserted with distance 0.
  if (message == kMsgMouseMove && subCode >= 0 && subCode <= 3) {
    static const char* const kEdits[] = {"mouse_x_left_edit", "mouse_x_right_edit", "mouse_y_up_edit",
                                         "mouse_y_down_edit"};
    if (CControlUI* edit = Child(kEdits[subCode]))
      distance = ReadLeadingDecimal(edit->GetText().toStdString());
  }
  if (editor_.InsertMouseEvent(message, subCode, distance)) RowsChanged();
}

void CMacroControlUI::OnRowPicked(int listIndex) {
  TakeDelayEdits();
  // listIndex counts within the window. With firstShown_ 12 and listIndex 3, row 15 is selected. A
  // negative index, or a row at or past RowCount, clears the selection with -1.
  const int row = firstShown_ + listIndex;
  editor_.Select(listIndex >= 0 && row < editor_.RowCount() ? row : -1);
}

int CMacroControlUI::ShownRowCount() const {
  // With 20 rows and firstShown_ 12, 8 are shown; with 30 rows and firstShown_ 0, kRowsShown (12)
  // are shown.
  return std::clamp(editor_.RowCount() - firstShown_, 0, kRowsShown);
}

void CMacroControlUI::TakeDelayEdits() {
  CListUI* list = ActionList();
  // A window of rows that no longer matches the editor (a recording added
  // rows since) holds nothing the user typed.
  if (!list || scroll_.isActive()) return;
  const int shown = ShownRowCount();
  for (int i = 0; i < shown && i < list->GetCount(); ++i) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
    // Child 2 of a row is the delay edit; rows without three children are skipped. The editor
    // receives the raw text.
    if (!row || row->GetCount() < 3) continue;
    editor_.SetDelayText(firstShown_ + i, row->GetItemAt(2)->GetText().toStdString());
  }
}

void CMacroControlUI::RowsChanged() {
  ShowRows(true);
}

void CMacroControlUI::ShowRows(bool followSelection) {
  // Any pending scroll is cancelled, since this redraw covers it.
  scroll_.stop();
  CListUI* list = ActionList();
  if (!list) return;
  const int count = editor_.RowCount();
  const int selected = editor_.Selected();
  // With kRowsShown 12, firstShown_ 0 and row 15 selected, firstShown_ becomes 4, so rows 4-15
  // show.
  if (followSelection && selected >= 0) {
    if (selected < firstShown_) firstShown_ = selected;
    if (selected >= firstShown_ + kRowsShown) firstShown_ = selected - kRowsShown + 1;
  }
  // The clamp keeps the window full. With 20 rows, firstShown_ can be at most 8, and a wheel
  // turned past the top gives 0.
  firstShown_ = std::clamp(firstShown_, 0, std::max(0, count - kRowsShown));
  const int shown = ShownRowCount();
  // The row controls are made once and reused; those past the rows hide.
  while (list->GetCount() < shown) {
    auto* row = new CListContainerElementUI;
    row->SetName("macro_action");
    row->SetFixedHeight(kRowHeight);
    // Centres the name, action and delay vertically in the row.
    row->SetAttribute("childvalign", "vcenter");
    auto* name = new CLabelUI;
    auto* action = new CLabelUI;
    auto* delay = new CEditUI;
    delay->SetName("macro_delay");
    delay->SetBkColor(QColor(0x44, 0x44, 0x44));
    delay->SetTextColor(kTextColour);
    delay->SetFixedHeight(kDelayEditHeight);
    // The delay edit takes at most six characters, digits only, in the range 0 to
    // kMacroDelayShownMax.
    delay->SetMaxChar(kDelayEditChars);
    delay->SetNumberOnly(true);
    delay->SetMinValue(0);
    delay->SetMaxValue(static_cast<int>(kMacroDelayShownMax));
    row->Add(name);
    row->Add(action);
    row->Add(delay);
    list->Add(row);
  }
  // Spare controls are hidden rather than removed, so a longer macro later reuses them.
  for (int i = 0; i < list->GetCount(); ++i) {
    CControlUI* row = list->GetItemAt(i);
    if (i < shown) {
      ShowRow(i, editor_.Rows()[static_cast<std::size_t>(firstShown_ + i)]);
      row->SetVisible(true);
    } else {
      row->SetVisible(false);
    }
  }
  // The list selection counts within the window. A selected row outside it, or no selection, gives
  // -1.
  const int listSelection =
      selected >= firstShown_ && selected < firstShown_ + shown ? selected - firstShown_ : -1;
  list->SelectItem(listSelection);
  if (CControlUI* info = Child("macro_rows_info")) {
    // The range is shown 1-based and only when the rows do not all fit. With 20 rows from
    // firstShown_ 4, it reads "5-16 / 20".
    info->SetText(count > kRowsShown
                      ? QString("%1-%2 / %3").arg(firstShown_ + 1).arg(firstShown_ + shown).arg(count)
                      : QString());
  }
}

void CMacroControlUI::ShowRow(int listIndex, const MacroEditorRow& data) {
  auto* row = dynamic_cast<CContainerUI*>(ActionList()->GetItemAt(listIndex));
  if (!row || row->GetCount() < 3) return;
  row->SetUserData(QString::fromStdString(Styled(data.event.json())));
  CControlUI* name = row->GetItemAt(0);
  CControlUI* action = row->GetItemAt(1);
  const int64_t type = data.event.Type();
  // Key and modifier events take the keyboard colour for their name; all others take the mouse
  // colour.
  const bool key = type == kMacroKey || type == kMacroModifier;
  const bool move = type == kMacroMoveX || type == kMacroMoveY;
  name->SetTextColor(key ? kKeyboardColour : kMouseColour);
  ShowTextId(name, EventNameId(data.event));
  // Move events show their distance, which is held in Button().
  if (move) {
    action->SetTextColor(kTextColour);
    action->SetText(QString::number(data.event.Button()));
  } else if (type == 2 || type == 3) {
    action->SetTextColor(kTextColour);
    action->SetText(QString());
  } else {
    action->SetTextColor(data.event.IsDown() ? kDownColour : kUpColour);
    action->SetTextId(data.event.IsDown() ? "macro_action_down" : "macro_action_up");
  }
  // The edit is written only when its text differs, so a redraw leaves an edit that already shows
  // the row's delay as it is.
  if (auto* delay = dynamic_cast<CEditUI*>(row->GetItemAt(2));
      delay && delay->GetText() != data.delayText.c_str())
    delay->setText(QString::fromStdString(data.delayText));
}

void CMacroControlUI::wheelEvent(QWheelEvent* event) {
  // Qt's angleDelta counts eighths of a degree, 120 per standard notch. A partial delta below 120
  // gives 0 steps and is ignored. Positive y (away from the user) moves the window up, three rows
  // per notch.
  const int steps = event->angleDelta().y() / 120;
  // The window stays put while recording, as the list takes no input then.
  if (steps == 0 || recording_) return;
  TakeDelayEdits();
  firstShown_ -= steps * kWheelRows;
  ShowRows(false);
  event->accept();
}

bool CMacroControlUI::IsFixedDelayChecked() const {
  auto* check = dynamic_cast<COptionUI*>(Child("macro_check_time"));
  return check && check->IsSelected();
}

void CMacroControlUI::ReadFixedDelay() {
  auto* edit = dynamic_cast<CEditUI*>(Child("macro_fixed_time_edit"));
  if (!edit) return;
  // A negative value reads as 0. The editor's limited value is written back with the cursor at the
  // end, so "-5" becomes "0".
  const int64_t value = std::max<int64_t>(0, ReadLeadingDecimal(edit->GetText().toStdString()));
  editor_.SetFixedDelay(value);
  const QString shown = QString::number(editor_.FixedDelay());
  if (edit->GetText() != shown) {
    edit->setText(shown);
    edit->setCursorPosition(static_cast<int>(shown.size()));
  }
}

void CMacroControlUI::SetRecordState(int state) {
  TakeDelayEdits();
  // State 2 is fixed, 3 is zero, and any other value is measured.
  const RecordState recordState = state == 2   ? RecordState::kFixed
                                  : state == 3 ? RecordState::kZero
                                               : RecordState::kMeasured;
  // The fixed delay is read before recording starts, so the edit's current value applies.
  if (recordState == RecordState::kFixed) ReadFixedDelay();
  editor_.StartRecording(recordState);
  recording_ = true;
  // The start button is among the disabled controls; it is then hidden and the stop button shown.
  for (const char* name : {"macro_name_tab", "macro_action_list", "macro_tab_macroaction_edit",
                           "macro_tab_macrodelay_edit", "macro_btn_starredio"})
    if (CControlUI* control = Child(name)) control->SetEnabled(false);
  if (CControlUI* start = Child("macro_btn_starredio")) start->SetVisible(false);
  if (CControlUI* stop = Child("macro_btn_stopredio")) {
    stop->SetVisible(true);
    stop->SetEnabled(true);
  }
}

void CMacroControlUI::EndRecording() {
  recording_ = false;
  for (const char* name : {"macro_name_tab", "macro_action_list", "macro_tab_macroaction_edit",
                           "macro_tab_macrodelay_edit", "macro_btn_starredio"})
    if (CControlUI* control = Child(name)) control->SetEnabled(true);
  if (CControlUI* start = Child("macro_btn_starredio")) start->SetVisible(true);
  if (CControlUI* stop = Child("macro_btn_stopredio")) stop->SetVisible(false);
  // Shows the recorded rows with the selection in view; this also stops a pending scroll.
  ShowRows(true);
}

void CMacroControlUI::RecordKey(RecordPlace place, uintptr_t message, const input::KeyboardEventRecord& key) {
  if (!recording_) return;
  // Key-down and system-key-down count as down; every other message counts as up.
  const bool down = message == input::kMsgKeyDown || message == input::kMsgSysKeyDown;
  // When the editor refuses the event, nothing is redrawn.
  if (!editor_.RecordKey(place, down, key.scanCode, (key.flags & input::kKeyFlagExtended) != 0)) return;
  // A replaced row is shown at once; events placed elsewhere wait for the scroll timer.
  if (place == RecordPlace::kReplace)
    ShowRows(false);
  else if (!scroll_.isActive())
    scroll_.start();
}

void CMacroControlUI::RecordMouse(RecordPlace place, uintptr_t message,
                                  const input::MouseEventRecord& mouse) {
  // A message above 0xFFFF cannot fit the editor's 16-bit message, so it is dropped.
  if (!recording_ || message > 0xFFFF) return;
  bool onStop = false;
  // The editor is told whether the event's screen point lies in the visible stop button's
  // rectangle: its widget's top-left mapped to global coordinates, plus its size.
  if (CControlUI* stop = Child("macro_btn_stopredio"); stop && stop->IsVisible()) {
    QWidget* widget = stop->GetWidget();
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    onStop = global.contains(mouse.x, mouse.y);
  }
  if (!editor_.RecordMouse(place, static_cast<uint16_t>(message), mouse.mouseData, onStop)) return;
  if (place == RecordPlace::kReplace)
    ShowRows(false);
  else if (!scroll_.isActive())
    scroll_.start();
}

void CMacroControlUI::ShowCaptureNotice(bool capturesOutside) {
  if (CControlUI* notice = Child("macro_capture_notice")) {
    notice->SetTextId("macro_capture_in_window");
    // The notice shows only when keys are not caught outside the program.
    notice->SetVisible(!capturesOutside);
  }
}

void CMacroControlUI::ShowNotice(const QString& textId) {
  if (CControlUI* notice = Child("macro_notice")) {
    // An empty id hides the notice and clears its text.
    if (textId.isEmpty())
      notice->SetText(QString());
    else
      notice->SetTextId(textId);
    notice->SetVisible(!textId.isEmpty());
  }
}

}  // namespace korvath
