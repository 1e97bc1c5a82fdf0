#pragma once
// CMacroControlUI ("MacroControlItem"): the macro editor panel of the mouse's
// and the keyboard's page. It shows the device type's macro store as the
// name list "macro_name_list" (entry i = macro i; text the name, user data
// the Guid) and the selected macro's events as action rows in
// "macro_action_list". The rows themselves live in a MacroEditor; the list
// shows a window of at most kRowsShown of them (the wheel over the list
// moves it, the selection is kept in view), so a macro of thousands of
// events opens as fast as a short one. Each shown row ("macro_action": a
// name label, an action label and the delay edit "macro_delay") carries its
// event object as styled JSON in its user data.
//
// The panel does not react to its own controls: the macro handlers call the
// operations below for the selected device's page and save after each edit.
// Delays the user typed are taken into the rows before every operation.
// Recording: SetRecordState disables the editing areas and shows the stop
// button; the Record* operations take the hooks' events; EndRecording
// enables editing again.
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "input/device_hook.h"
#include "macros/macro_editor.h"
#include "macros/macro_store.h"
#include "ui/containers.h"

namespace korvath {

class CEditUI;
class CLabelUI;
class CListUI;
class COptionUI;

class CMacroControlUI : public CHorizontalLayoutUI {
 public:
  // Rows the action list shows at a time.
  static constexpr int kRowsShown = 12;
  // Ms after a recorded event before the list brings the new row into view.
  static constexpr int kScrollDelayMs = 50;
  // Timer id of that scroll, as the editor's timer.
  static constexpr unsigned kTimerScroll = 4101;

  explicit CMacroControlUI(MacroEditor::Clock clock = {});
  QString GetClass() const override { return QStringLiteral("MacroControl"); }

  // Set up by the device's page (or the handlers, the first time they need
  // the panel): the store's folder, then the name list.
  void SetUserFolder(const std::filesystem::path& folder);
  bool IsSetUp() const { return !store_.UserFolder().empty(); }
  void LoadMacroList();
  std::vector<std::wstring> GetMacroNames() const { return store_.GetMacroNames(); }
  const MacroStore& Store() const { return store_; }
  MacroEditor& Editor() { return editor_; }

  // Names. Each keeps "macro_name_list" equal to the store.
  int GetSelectedMacro() const;
  std::wstring AddMacro();
  // The name in "macro_edit_macroname" for the selected macro; *index is
  // the selected entry (-1 none). Empty when refused.
  std::wstring RenameMacro(int* index);
  int DeleteMacro();
  // Shows the selected macro's rows. False when its file could not be read
  // (the store keeps it aside and says so); the list is then empty.
  bool SelectMacro();
  // Selects entry `index` of the name list (from code) and shows it.
  bool SelectMacroAt(int index);
  // Writes the rows to the selected macro's file; false when nothing was written.
  bool SaveSelectedMacro();
  void CancelEdits();
  bool ExportMacro(const std::filesystem::path& path);
  std::wstring ImportMacro(const std::filesystem::path& path);

  // Rows.
  void MoveRowUp();
  void MoveRowDown();
  void MoveRowToTop();
  void MoveRowToBottom();
  void DeleteRow();
  void DeleteAllRows();
  void InsertMouseEvent(uint16_t message, int subCode);
  void InsertHorizontalMove(bool left) { InsertMouseEvent(kMsgMouseMove, left ? 0 : 1); }
  void InsertVerticalMove(bool up) { InsertMouseEvent(kMsgMouseMove, up ? 2 : 3); }
  // The user picked row `listIndex` of the shown window.
  void OnRowPicked(int listIndex);
  // Copies the shown delay edits into the rows.
  void TakeDelayEdits();
  // Shows the rows again with the selected one in view (what the scroll
  // after recorded events does).
  void ScrollToSelection() { ShowRows(true); }
  // The first row the list shows, and how many it shows.
  int FirstShownRow() const { return firstShown_; }
  int ShownRowCount() const;

  // Recording.
  bool IsFixedDelayChecked() const;
  // Reads "macro_fixed_time_edit" (limited to 0-65535, written back).
  void ReadFixedDelay();
  void SetRecordState(int state);
  void EndRecording();
  bool IsRecording() const { return recording_; }
  void RecordKey(RecordPlace place, uintptr_t message, const input::KeyboardEventRecord& key);
  void RecordMouse(RecordPlace place, uintptr_t message, const input::MouseEventRecord& mouse);
  // Tells the user that keys are caught only while the window has the focus.
  void ShowCaptureNotice(bool capturesOutside);
  // Shows a message of the editor ("macro_notice"), a language text id.
  void ShowNotice(const QString& textId);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  CControlUI* Child(const char* name) const;
  CListUI* NameList() const;
  CListUI* ActionList() const;
  // Shows the rows from firstShown_; with `followSelection`, moves the window
  // first so the selected row is in it.
  void ShowRows(bool followSelection);
  void ShowRow(int listIndex, const MacroEditorRow& row);
  void EnableMacroControls(bool on);
  // After an edit: the rows shown again, the selection in view.
  void RowsChanged();

  MacroStore store_;
  MacroEditor editor_;
  int firstShown_ = 0;
  bool recording_ = false;
  QTimer scroll_;
};

}  // namespace korvath
