#include "panels/key_set_handlers.h"

#include <vector>

#include "common/messages.h"
#include "devices/pages/keyboard_page.h"
#include "devices/pages/mouse_page.h"
#include "panels/key_set_control.h"
#include "panels/panel_handlers.h"
#include "profiles/key_assign_codec.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/text_fill.h"
#include "ui/window.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

// The function mode of the "Keys" tab: picture clicks pick keys only then.
constexpr int kKeyAssignmentMode = 2;

const QString kKeyText = QStringLiteral("keyset_keyboard_text_edit");

// Apply follows a choice in these combos, and a change of these edits.
const char* const kApplyCombos[] = {
    "keyset_mousekey_combo", "keyset_mouseswing_combo", "keyset_mousewheel_combo",
    "keyset_mousedpi_combo", "keyset_media_combo",      "keyset_system_combo",
    "keyset_macro_combo",    "keyset_gunkey_combo",     "keyset_combokey_combo"};
const char* const kApplyEdits[] = {
    "keyset_mouseswing_num_edit",     "keyset_mouseswing_delay_edit", "keyset_mouseswing_speed_edit",
    "keyset_mousewheel_num_edit",     "keyset_mousewheel_delay_edit", "keyset_mousewheel_speed_edit",
    "keyset_mousefire_interval_edit", "keyset_mousefire_num_edit",    "keyset_macro_cycle_edit"};

template <size_t N>
bool Among(const QString& name, const char* const (&names)[N]) {
  for (const char* candidate : names)
    if (name == QLatin1String(candidate)) return true;
  return false;
}

QString Text(const char* id) {
  return CResourceManager::GetInstance().GetText(QString::fromLatin1(id));
}

IKeySetHost* HostOf(CMorvanixUSBDevice& device) {
  return dynamic_cast<IKeySetHost*>(device.GetMainWindow());
}

void SetEditState(CMorvanixUSBDevice& device, CKeySetControlUI* panel, bool lockSelection, bool idle) {
  if (IKeySetHost* host = HostOf(device))
    host->SetEditState(lockSelection, idle);
  else if (panel)
    panel->SetKeyButtonsEnabled(!idle);
}

std::vector<KeyListEntry> KeyListOf(CMorvanixUSBDevice& device) {
  if (auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(&device)) return mouse->GetKeyList();
  if (auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(&device))
    return keyboard->Keyboard().Binding().GetKeyList();
  return {};
}

// The selected key's entry, into the device's key list and its profile.
bool StoreSelectedKey(CMorvanixUSBDevice& device, const KeyListEntry& entry) {
  std::vector<KeyListEntry> keys = KeyListOf(device);
  const int selected = device.GetLinkValue();
  if (selected < 0 || static_cast<size_t>(selected) >= keys.size()) return false;
  keys[static_cast<size_t>(selected)] = entry;
  if (auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(&device)) mouse->SetKeyList(keys);
  if (auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(&device)) keyboard->Keyboard().SetKeyList(keys);
  return true;
}

// The user picked key n on the picture.
void OpenKey(CMorvanixUSBDevice& device, CKeySetControlUI& panel, int n) {
  if (device.GetFunctionMode() != kKeyAssignmentMode) return;
  const std::vector<KeyListEntry> keys = KeyListOf(device);
  if (dynamic_cast<CMorvanixMouseDevice*>(&device)) {
    std::vector<KeyItem> current;
    for (const KeyListEntry& key : keys) current.push_back(key.current);
    // The last left button cannot be given away: the mouse would have none.
    if (IsLastLeftButton(current, static_cast<size_t>(n))) {
      WindowImplBase* window = device.GetMainWindow();
      ShowMessageBox(window, QString(), QStringLiteral("message_text_6"),
                     window ? window->GetManager().GetDPI() : 96, true, 1);
      return;
    }
  }
  panel.ShowNotice(QString());
  device.SetLinkValue(n);
  if (static_cast<size_t>(n) >= keys.size()) return;
  panel.ShowEditor(true);
  panel.ShowKeyItems(keys[static_cast<size_t>(n)].current, keys[static_cast<size_t>(n)].defaults);
}

void OnFunctionChosen(CMorvanixUSBDevice& device, CKeySetControlUI& panel) {
  const int page = panel.SelectedPage();
  panel.SelectPage(page);
  if (page == kPageKeyboard) {
    // A new keyboard assignment starts without a key and without a modifier.
    panel.ShowKeyName(QString());
    panel.SetModifierOption(-1);
  }
  if (page == kPageMacro) panel.FollowRepeatMode();
  CKeySetHandler::Apply(device, panel);
}

void SwitchCapture(CMorvanixUSBDevice& device, CKeySetControlUI& panel, bool on) {
  IKeySetHost* host = HostOf(device);
  if (on && host) panel.SetCapturesEverywhere(host->CapturesKeysEverywhere());
  if (WindowImplBase* window = device.GetMainWindow()) window->SendMessage(kMsgHookSwitch, on ? 1 : 0, 0);
  // A keyboard another program holds cannot be captured: the user hears why
  // the keys do nothing.
  if (on && host && !host->KeyCaptureRunning()) panel.ShowNotice(Text("keyset_capture_failed"));
}

// What the macro upload said: 0 nothing to tell, -1 it failed, n > 0 the
// number of events too many for the device's memory.
QString UploadMessage(int result) {
  if (result == 0) return QString();
  if (result < 0) return Text("message_text_7");
  // The number is put in the language's text, never used as a format.
  return TextWithNumber(QStringLiteral("message_text_16"), result);
}

bool OnClick(CMorvanixUSBDevice& device, CKeySetControlUI& panel, const QString& name) {
  int n = 0;
  if (NumberAfter(name, "key_", &n)) {
    OpenKey(device, panel, n);
    return true;
  }
  if (name == QLatin1String("key_butt_keysave")) {
    CKeySetHandler::Apply(device, panel);
    return true;
  }
  if (name == QLatin1String("key_butt_keydefalut")) {
    // Shown only: nothing is written until the next apply.
    panel.ShowDefaultItem();
    SetEditState(device, &panel, false, false);
    return true;
  }
  if (name == QLatin1String("key_butt_keycancel")) {
    panel.ShowCurrentItem();
    SetEditState(device, &panel, false, true);
    return true;
  }
  if (name == QLatin1String("key_butt_prosave")) {
    CKeySetHandler::SaveToDevice(device, &panel);
    return true;
  }
  return false;
}

}  // namespace

CKeySetControlUI* CKeySetHandler::PanelOf(CMorvanixUSBDevice* device) {
  if (!dynamic_cast<CMorvanixMouseDevice*>(device) && !dynamic_cast<CMorvanixKeyboardDevice*>(device))
    return nullptr;
  return dynamic_cast<CKeySetControlUI*>(FindKeySetPanel(device));
}

bool CKeySetHandler::Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  // The captured-key edit losing the focus always ends the capture, even
  // when its page is no longer the selected one (the page was hidden).
  if (msg.sType == notify::kKillFocus && msg.pSender && msg.pSender->GetName() == kKeyText &&
      !dynamic_cast<CKeySetControlUI*>(FindKeySetPanel(selected)))
    if (WindowImplBase* window = msg.pSender->GetWindow()) window->SendMessage(kMsgHookSwitch, 0, 0);
  CKeySetControlUI* panel = PanelOf(selected);
  if (!panel || !msg.pSender) return false;
  // Pages of other devices carry controls of the same names.
  bool onPage = false;
  for (CControlUI* c = msg.pSender->GetParent(); c && !onPage; c = c->GetParent()) onPage = c == selected;
  if (!onPage) return false;
  const QString name = msg.pSender->GetName();
  CMorvanixUSBDevice& device = *selected;
  if (msg.sType == notify::kClick) return OnClick(device, *panel, name);
  if (msg.sType == notify::kItemSelect) {
    if (name == QLatin1String("keyset_function_combo")) {
      OnFunctionChosen(device, *panel);
      return true;
    }
    if (name == QLatin1String("keyset_macro_over_combo")) {
      panel->FollowRepeatMode();
      Apply(device, *panel);
      return true;
    }
    if (Among(name, kApplyCombos)) {
      Apply(device, *panel);
      return true;
    }
    return false;
  }
  if (msg.sType == notify::kSelectChanged) {
    int n = 0;
    if (!NumberAfter(name, "key_ComBox_check_", &n)) return false;
    if (!IsSelectedOption(msg.pSender)) return true;  // the option left behind tells nothing
    panel->SetModifierOption(n);
    Apply(device, *panel);
    return true;
  }
  if (msg.sType == notify::kSetFocus && name == kKeyText) {
    SwitchCapture(device, *panel, true);
    return true;
  }
  if (msg.sType == notify::kKillFocus) {
    if (name == kKeyText) {
      SwitchCapture(device, *panel, false);
      return true;
    }
    if (Among(name, kApplyEdits)) {
      Apply(device, *panel);
      return true;
    }
  }
  return false;
}

void CKeySetHandler::OnCapturedKey(const input::KeyboardEventRecord& record, CMorvanixUSBDevice* selected) {
  // A key counts when it goes down: its release would write the same table again.
  if (record.flags & input::kKeyFlagUp) return;
  const std::optional<CapturedKey> key =
      CaptureKey(record.scanCode, (record.flags & input::kKeyFlagExtended) != 0);
  if (!key) return;
  CKeySetControlUI* panel = PanelOf(selected);
  if (!panel) return;
  KeyItem item = key->item;
  if (key->modifierOption > 0) {
    // A modifier alone: its option, and no key yet.
    panel->SetModifierOption(key->modifierOption);
    panel->BuildKeyItem();
    panel->ShowKeyName(QString());
  } else {
    if (panel->GetModifierOption() == -1)
      panel->SetModifierOption(0);
    else
      item.data1 = panel->BuildKeyItem().first.data1;
    panel->ShowKeyName(QString::fromLatin1(key->name));
  }
  item.id = panel->CurrentItem().id;
  panel->SetCurrentItem(item);
  Apply(*selected, *panel);
}

void CKeySetHandler::Apply(CMorvanixUSBDevice& device, CKeySetControlUI& panel) {
  const auto [current, defaults] = panel.BuildKeyItem();
  // No key picked: nothing to give the device, nothing changed.
  if (!StoreSelectedKey(device, KeyListEntry{current, defaults})) return;
  const int result = device.WriteProfileKeys(0);
  panel.ShowNotice(result == kResultOk ? QString()
                                       : TextWithNumber(QStringLiteral("keyset_write_failed"), result));
  SetEditState(device, &panel, false, false);
}

void CKeySetHandler::SaveToDevice(CMorvanixUSBDevice& device, CKeySetControlUI* panel) {
  const int uploaded = device.UploadMacros(device.CollectUsedMacros());
  QString notice = UploadMessage(uploaded);
  const int written = device.WriteProfileKeys(0);
  if (notice.isEmpty() && written != kResultOk)
    notice = TextWithNumber(QStringLiteral("keyset_write_failed"), written);
  // A profile that cannot be saved is told by the store (a file notice).
  device.SaveProfile();
  if (panel) panel->ShowNotice(notice);
  SetEditState(device, panel, false, true);
}

}  // namespace korvath
