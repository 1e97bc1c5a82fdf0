/*
 * Routes the macro panel's notifications, menu items and hook messages to the CMacroControlUI on
 * the selected device's page. It also keeps the device's name lists and key assignment panel in
 * step with the macro names. Handle sets the editor up on first use, ignores controls outside it,
 * and dispatches clicks through OnClick; row edits are followed by SaveSelectedMacro. Recording
 * runs from StartRecording to StopRecording. The host window installs the hooks and device
 * selection is disabled. The recording editor is kept in a guarded static pointer, so hook
 * messages and the hooks' end reach it even after another device is selected.
 */
#include "panels/macro_handlers.h"

#include <QPointer>
#include <algorithm>
#include <string_view>

#include "devices/pages/device_page.h"
#include "input/device_hook.h"
#include "panels/key_set_control.h"
#include "panels/macro_control.h"
#include "ui/menu.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/window.h"
#include "windows/file_dialog.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

// The main window the editor is shown in, which owns the program's messages
// and dialogs, and its DPI.
WindowImplBase* OwnerOf(const CMacroControlUI& editor) {
  return editor.GetWindow();
}
int DpiOf(const CMacroControlUI& editor) {
  WindowImplBase* window = editor.GetWindow();
  // 96 when the panel is not in a window.
  return window ? window->GetManager().GetDPI() : 96;
}

// A question with two buttons; true when the user confirms.
bool AskUser(const CMacroControlUI& editor, const QString& textId) {
  return ShowMessageBox(OwnerOf(editor), QString(), textId, DpiOf(editor), true, 2) == 1;
}

QString AskFile(const CMacroControlUI& editor, bool save) {
  // `save` chooses a save dialog over an open dialog; only .mac files are offered.
  return ChooseFile(OwnerOf(editor), save, QStringLiteral("Macro Files(*.mac)"), QStringLiteral("*.mac;"));
}

// The editor that is recording: the hooks' messages and their end belong to
// it, whichever device is selected by then.
QPointer<CMacroControlUI>& RecordingEditor() {
  // A QPointer becomes null when the editor is destroyed, so a deleted panel is never used
  // afterwards.
  static QPointer<CMacroControlUI> editor;
  return editor;
}

IMacroRecordingHost* HostOf(CMacroControlUI* editor) {
  // Null when the editor has no window or its window does not implement IMacroRecordingHost;
  // recording then cannot start.
  return editor ? dynamic_cast<IMacroRecordingHost*>(editor->GetWindow()) : nullptr;
}

bool Inside(const CControlUI* control, const CControlUI* ancestor) {
  // The control itself counts as inside.
  for (const CControlUI* c = control; c; c = c->GetParent())
    if (c == ancestor) return true;
  return false;
}

// The key assignment panel of the device's page: its macro choice follows
// the names (entry i = macro i), as the editor's name list does.
CKeySetControlUI* KeyPanelOf(CMorvanixUSBDevice& device) {
  return dynamic_cast<CKeySetControlUI*>(FindKeySetPanel(&device));
}

void NamesAdded(CMorvanixUSBDevice& device, const std::wstring& name) {
  // The device's name lists are reloaded before the key panel gets the name. The name is appended
  // at the end, as the store appends the macro.
  device.LoadNameLists();
  if (CKeySetControlUI* keys = KeyPanelOf(device)) keys->AppendMacroName(QString::fromStdWString(name));
}

// The action row's menu, at `screenPoint`; not while recording (the list
// takes no input then) or with no macro selected.
void OpenRowMenu(CMacroControlUI& editor, QPoint screenPoint) {
  if (editor.IsRecording() || editor.GetSelectedMacro() < 0) return;
  WindowImplBase* window = editor.GetWindow();
  if (!window) return;
  CMenuWnd* menu = CMenuWnd::Init(window, QStringLiteral("XML/Menus/macro_action_menu.xml"), screenPoint,
                                  CMenuWnd::kAlignLeft | CMenuWnd::kAlignTop);
  if (menu) menu->setObjectName(QStringLiteral("macro_action_menu"));
}

void StartRecording(CMacroControlUI& editor, int state, RecordPlace place) {
  if (editor.IsRecording() || editor.GetSelectedMacro() < 0) return;
  IMacroRecordingHost* host = HostOf(&editor);
  if (!host) return;
  // Clears an earlier notice, such as a previous failure to hook.
  editor.ShowNotice(QString());
  // The record state is set before the hooks are installed, so a failed install must undo it with
  // EndRecording.
  editor.SetRecordState(state);
  if (host->InstallHooks(static_cast<uint32_t>(place)) == 0) {
    // Another program holds the keyboard: nothing could be recorded, and
    // keys would go on reaching the other programs.
    editor.EndRecording();
    editor.ShowNotice("macro_record_no_keyboard");
    return;
  }
  // The editor is remembered only once the hooks are in.
  RecordingEditor() = &editor;
  host->SetDeviceSelectionEnabled(false);
  editor.ShowCaptureNotice(host->KeysCapturedOutsideTheProgram());
}

void StopRecording(CMacroControlUI& editor, bool removeHooks) {
  if (!editor.IsRecording()) return;
  IMacroRecordingHost* host = HostOf(&editor);
  // The pointer is cleared first, so later hook messages fall back to the selected page's editor,
  // which is no longer recording.
  RecordingEditor() = nullptr;
  editor.EndRecording();
  if (host) {
    // removeHooks is false when the hooks have already ended on their own (OnHooksEnded).
    if (removeHooks) host->RemoveRecordingHooks();
    host->SetDeviceSelectionEnabled(true);
  }
  // The recorded rows are saved as soon as recording stops.
  editor.SaveSelectedMacro();
}

void DeleteSelectedMacro(CMacroControlUI& editor, CMorvanixUSBDevice& device) {
  const int macro = editor.GetSelectedMacro();
  // Two questions: one to confirm the delete, and a second only when keys use the macro.
  if (macro < 0 || !AskUser(editor, "message_text_4")) return;
  const UsedMacroList used = device.CollectUsedMacros();
  const bool inUse = std::find(used.begin(), used.end(), macro) != used.end();
  if (inUse && !AskUser(editor, "message_text_2")) return;
  // Keys of this macro fall back to their default, keys of later ones move
  // down one: the store rewrites every profile of the folder.
  const bool keysChange = std::any_of(used.begin(), used.end(), [macro](int m) { return m >= macro; });
  const int removed = editor.DeleteMacro();
  if (removed < 0) return;
  // The names first: the device counts the macros that still exist.
  device.LoadNameLists();
  // The key panel drops the entry at the index the store removed.
  if (CKeySetControlUI* keys = KeyPanelOf(device)) keys->RemoveMacroAt(removed);
  if (keysChange) {
    // The profile is reloaded, the macros now in use are uploaded, and the keys are written again.
    device.ReloadProfile();
    device.UploadMacros(device.CollectUsedMacros());
    device.WriteProfileKeys(0);
  }
}

// Click handlers of the editor's controls; true when the name was one.
bool OnClick(CMacroControlUI& editor, CMorvanixUSBDevice& device, const QString& name) {
  // Runs a row operation and then saves, so every row edit reaches the file at once.
  auto saveAfter = [&editor](void (CMacroControlUI::*op)()) {
    (editor.*op)();
    editor.SaveSelectedMacro();
  };
  if (name == "macro_btn_starredio") {
    // State 2 (fixed) when the fixed-delay option is checked, otherwise 1 (measured); events are
    // appended.
    StartRecording(editor, editor.IsFixedDelayChecked() ? 2 : 1, RecordPlace::kAppend);
  } else if (name == "macro_btn_stopredio") {
    StopRecording(editor, true);
  } else if (name == "macro_btn_name_add") {
    if (const std::wstring added = editor.AddMacro(); !added.empty()) NamesAdded(device, added);
  } else if (name == "macro_btn_name_sub") {
    DeleteSelectedMacro(editor, device);
  } else if (name == "macro_btn_name_edit") {
    int index = -1;
    const std::wstring renamed = editor.RenameMacro(&index);
    // Nothing selected: nothing is done.
    if (index < 0) return true;
    if (renamed.empty()) {
      // A name another macro has: told in a message without an owner.
      ShowMessageBox(nullptr, QString(), QStringLiteral("message_text_5"), DpiOf(editor), true, 1);
    } else {
      device.LoadNameLists();
      if (CKeySetControlUI* keys = KeyPanelOf(device))
        keys->RenameMacroAt(index, QString::fromStdWString(renamed));
    }
  } else if (name == "macro_btn_save") {
    editor.SaveSelectedMacro();
  } else if (name == "macro_btn_cancel") {
    editor.CancelEdits();
  } else if (name == "macro_btn_export") {
    if (editor.GetSelectedMacro() < 0) return true;
    const QString path = AskFile(editor, true);
    // A cancelled dialog gives an empty path and does nothing; the notice appears only for a
    // chosen path that failed.
    if (!path.isEmpty() && !editor.ExportMacro(path.toStdString())) editor.ShowNotice("macro_export_failed");
  } else if (name == "macro_btn_import") {
    const QString path = AskFile(editor, false);
    if (path.isEmpty()) return true;
    if (const std::wstring imported = editor.ImportMacro(path.toStdString()); imported.empty())
      editor.ShowNotice("macro_import_refused");
    else
      NamesAdded(device, imported);
  } else if (name == "macro_btn_up") {
    saveAfter(&CMacroControlUI::MoveRowUp);
  } else if (name == "macro_btn_down") {
    saveAfter(&CMacroControlUI::MoveRowDown);
  } else if (name == "macro_btn_uptop") {
    saveAfter(&CMacroControlUI::MoveRowToTop);
  } else if (name == "macro_btn_downbottom") {
    saveAfter(&CMacroControlUI::MoveRowToBottom);
  } else if (name == "macro_btn_delete") {
    saveAfter(&CMacroControlUI::DeleteRow);
  } else if (name == "macro_btn_deleteall") {
    saveAfter(&CMacroControlUI::DeleteAllRows);
  } else if (name == "macro_inset_moveleftkey_btn" || name == "macro_inset_moverightkey_btn") {
    // True picks left (subCode 0), false picks right (subCode 1).
    editor.InsertHorizontalMove(name == "macro_inset_moveleftkey_btn");
    editor.SaveSelectedMacro();
  } else if (name == "macro_inset_moveupkey_btn" || name == "macro_inset_movedownkey_btn") {
    editor.InsertVerticalMove(name == "macro_inset_moveupkey_btn");
    editor.SaveSelectedMacro();
  } else {
    return false;
  }
  return true;
}

struct MouseMenuItem {
  const char* item;
  uint16_t message;
  int subCode;
  uint16_t upMessage;  // clicks: the up event after the down one; 0 for one event
};
// The click items insert two events, down then up, with the same subCode. Forward and back share
// messages and differ only in subCode 0 and 1.
constexpr MouseMenuItem kMouseMenuItems[] = {
    {"left_down", 0x0201, 0, 0},         {"left_up", 0x0202, 0, 0},
    {"right_down", 0x0204, 0, 0},        {"right_up", 0x0205, 0, 0},
    {"middle_down", 0x0207, 0, 0},       {"middle_up", 0x0208, 0, 0},
    {"forward_down", 0x020B, 0, 0},      {"forward_up", 0x020C, 0, 0},
    {"back_down", 0x020B, 1, 0},         {"back_up", 0x020C, 1, 0},
    {"left_click", 0x0201, 0, 0x0202},   {"right_click", 0x0204, 0, 0x0205},
    {"middle_click", 0x0207, 0, 0x0208}, {"forward_click", 0x020B, 0, 0x020C},
    {"back_click", 0x020B, 1, 0x020C},
};

struct RecordMenuItem {
  const char* item;
  int state;  // 0: measured, or fixed when the fixed-delay option is on
  RecordPlace place;
};
// macro_action_edit records with zero delays in place of the selected row.
constexpr RecordMenuItem kRecordMenuItems[] = {
    {"redio_previous_record_time", 0, RecordPlace::kBefore},
    {"redio_previous_constant_time", 2, RecordPlace::kBefore},
    {"redio_previous_ignore_time", 3, RecordPlace::kBefore},
    {"redio_later_record_time", 0, RecordPlace::kAfter},
    {"redio_later_constant_time", 2, RecordPlace::kAfter},
    {"redio_later_ignore_time", 3, RecordPlace::kAfter},
    {"macro_action_edit", 3, RecordPlace::kReplace},
};

}  // namespace

CMacroControlUI* CMacroHandler::EditorOf(CMorvanixUSBDevice* device) {
  if (!device) return nullptr;
  auto* editor = dynamic_cast<CMacroControlUI*>(
      CPaintManagerUI::FindSubControlByName(device, QStringLiteral("MacroControlItem")));
  // The store's folder, then the name list, are set up only once (IsSetUp) and only when the
  // device has a user folder.
  if (editor && !editor->IsSetUp() && !device->GetUserFolder().empty()) {
    editor->SetUserFolder(device->GetUserFolder());
    editor->LoadMacroList();
  }
  return editor;
}

bool CMacroHandler::Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  if (!msg.pSender) return false;
  CMacroControlUI* editor = EditorOf(selected);
  if (!editor) return false;
  const QString name = msg.pSender->GetName();
  // Returns false even after showing the notice, so other handlers of the tab still run.
  if (msg.sType == notify::kSelectChanged && name == "macro_Op_tab") {
    // The tab shows the editor: say how keys are caught. Others handle the tab too.
    if (IMacroRecordingHost* host = HostOf(editor))
      editor->ShowCaptureNotice(host->KeysCapturedOutsideTheProgram());
    return false;
  }
  // The check keeps same-named controls elsewhere on the page out of the editor.
  if (!Inside(msg.pSender, editor)) return false;
  if (msg.sType == notify::kClick) return OnClick(*editor, *selected, name);
  if (msg.sType == notify::kItemSelect && name == "macro_name_list") {
    editor->SelectMacro();
    return true;
  }
  if (msg.sType == notify::kItemSelect && name == "macro_action_list") {
    // wParam is the row's index within the shown window, which OnRowPicked turns into a row.
    editor->OnRowPicked(static_cast<int>(msg.wParam));
    return true;
  }
  if (msg.sType == notify::kMenu && name == "macro_action_list") {
    OpenRowMenu(*editor, UnpackScreenPoint(msg.lParam));
    return true;
  }
  // Leaving a delay edit saves; SaveSelectedMacro takes the typed delays first.
  if (msg.sType == notify::kKillFocus && name == "macro_delay") {
    editor->SaveSelectedMacro();
    return true;
  }
  return false;
}

bool CMacroHandler::OnMenuItem(const QString& item, CMorvanixUSBDevice* selected) {
  CMacroControlUI* editor = EditorOf(selected);
  if (!editor) return false;
  // The first matching item wins; mouse items are checked before record items.
  for (const MouseMenuItem& m : kMouseMenuItems) {
    if (item != QLatin1String(m.item)) continue;
    editor->InsertMouseEvent(m.message, m.subCode);
    if (m.upMessage) editor->InsertMouseEvent(m.upMessage, m.subCode);
    editor->SaveSelectedMacro();
    return true;
  }
  for (const RecordMenuItem& r : kRecordMenuItems) {
    if (item != QLatin1String(r.item)) continue;
    // State 0 is resolved now, from the fixed-delay option's current state.
    StartRecording(*editor, r.state != 0 ? r.state : (editor->IsFixedDelayChecked() ? 2 : 1), r.place);
    return true;
  }
  return false;
}

void CMacroHandler::OnRecordingMessage(CMorvanixUSBDevice* selected, MessageId message, uintptr_t wParam,
                                       intptr_t lParam) {
  // The recording editor is preferred over the selected page's editor.
  CMacroControlUI* editor = RecordingEditor() ? RecordingEditor().data() : EditorOf(selected);
  // Without a record in lParam there is nothing to read.
  if (!editor || !lParam) return;
  using namespace msgname;
  struct Route {
    std::string_view name;
    RecordPlace place;
    bool key;
  };
  static const Route kRoutes[] = {
      {kHookKeyKbMacro, RecordPlace::kAppend, true},
      {kHookKeyKbMacroPrevious, RecordPlace::kBefore, true},
      {kHookKeyKbMacroLater, RecordPlace::kAfter, true},
      {kHookKeyKbMacroSingle, RecordPlace::kReplace, true},
      {kHookKeyMsMacro, RecordPlace::kAppend, false},
      {kHookKeyMsMacroPrevious, RecordPlace::kBefore, false},
      {kHookKeyMsMacroLater, RecordPlace::kAfter, false},
      {kHookKeyMsMacroSingle, RecordPlace::kReplace, false},
  };
  for (const Route& route : kRoutes) {
    // Key routes read lParam as a keyboard record and the others as a mouse record. A message
    // matching no route is ignored.
    if (message != NamedMessage(route.name)) continue;
    if (route.key)
      editor->RecordKey(route.place, wParam, *reinterpret_cast<const input::KeyboardEventRecord*>(lParam));
    else
      editor->RecordMouse(route.place, wParam, *reinterpret_cast<const input::MouseEventRecord*>(lParam));
    return;
  }
}

void CMacroHandler::OnHooksEnded(CMorvanixUSBDevice* selected) {
  CMacroControlUI* editor = RecordingEditor() ? RecordingEditor().data() : EditorOf(selected);
  // The hooks are already gone, so StopRecording does not remove them.
  if (editor) StopRecording(*editor, false);
}

}  // namespace korvath
