/*
 * Routes the mouse page's notifications to the selected mouse by notification type and control
 * name. Each branch reads the new value back through the mouse object, mirrors it into a copy of
 * the stage list or the system-settings record, writes that copy back whole, then ends in Save or
 * Commit. StageOf grows the copied list when a stage index lies past its end, so a short list
 * never stops a stage from being stored.
 */
#include "panels/mouse_settings.h"

#include <algorithm>
#include <vector>

#include "devices/pages/mouse_page.h"
#include "panels/panel_handlers.h"
#include "ui/controls.h"
#include "ui/text_fill.h"
#include "windows/color_select_wnd.h"

namespace korvath {
namespace {

// Stage `stage` of the mouse's list, which grows as needed.
DpiStage& StageOf(std::vector<DpiStage>& stages, int stage) {
  // Resizing to stage + 1 means that stage 3 of a two-entry list adds entries 2 and 3, both
  // value-initialised, before entry 3 is returned.
  if (stages.size() < static_cast<size_t>(stage) + 1) stages.resize(static_cast<size_t>(stage) + 1);
  return stages[static_cast<size_t>(stage)];
}

void StoreStageX(CMorvanixMouseDevice& mouse, int stage, int position) {
  std::vector<DpiStage> stages = mouse.GetStageList();
  // Clamped to uint16_t's range, so position 70000 is stored as 65535 and -5 as 0.
  StageOf(stages, stage).dpiX = static_cast<uint16_t>(std::clamp(position, 0, 0xFFFF));
  mouse.SetStageList(stages);
}

bool OnSelectChanged(CMorvanixMouseDevice& mouse, CControlUI* sender, const QString& name) {
  int n = 0;
  if (NumberAfter(name, "DPI_enable_check_", &n) && n < kStageCount) {
    // The state is read back from the mouse, then applied both through EnableStage and as the
    // stage's active flag (1 or 0).
    const bool enabled = mouse.IsStageEnabled(n);
    mouse.EnableStage(n, enabled);
    std::vector<DpiStage> stages = mouse.GetStageList();
    StageOf(stages, n).active = enabled ? 1 : 0;
    mouse.SetStageList(stages);
    CMouseSettingsHandler::Commit(mouse);
    return true;
  }
  if (NumberAfter(name, "DPI_select_check_", &n) && n < kStageCount) {
    // Deselection notifications are taken but ignored, so only the option that became selected
    // changes the stage.
    if (!IsSelectedOption(sender)) return true;
    mouse.SelectStage(n);
    std::vector<DpiStage> stages = mouse.GetStageList();
    // Every stage's slider position is reapplied and stored, not just the chosen stage's, so the
    // list that Commit sends matches all sliders.
    for (int i = 0; i < kStageCount; ++i) {
      const int position = mouse.StageSliderPosition(i);
      mouse.SetStageDpi(i, position);
      StageOf(stages, i).dpiX = static_cast<uint16_t>(std::clamp(position, 0, 0xFFFF));
    }
    mouse.SetStageList(stages);
    CMouseSettingsHandler::Commit(mouse);
    return true;
  }
  if (NumberAfter(name, "polling_rate_option_", &n)) {
    if (!IsSelectedOption(sender)) return true;
    // The option's number itself is the stored report rate, e.g. polling_rate_option_2 stores 2.
    mouse.SetPollingRate(n);
    MouseSystemSettings settings = mouse.GetSystemSettings();
    settings.reportRate = static_cast<uint16_t>(n);
    mouse.SetSystemSettings(settings);
    CMouseSettingsHandler::Commit(mouse);
    return true;
  }
  if (name == QLatin1String("pointer_precision_check")) {
    MouseSystemSettings settings = mouse.GetSystemSettings();
    settings.pointerPrecision = mouse.GetPointerPrecision() ? 1 : 0;
    mouse.SetSystemSettings(settings);
    // This branch only saves; nothing is written to the mouse.
    CMouseSettingsHandler::Save(mouse);
    return true;
  }
  if (name == QLatin1String("scrolls_page_check")) {
    // Line count and by-page flag are both read from the mouse and applied together, then copied
    // into the record.
    const int lines = mouse.GetScrollSpeed();
    const bool byPage = mouse.GetScrollByPage();
    mouse.SetScroll(byPage, lines);
    MouseSystemSettings settings = mouse.GetSystemSettings();
    settings.wheelScrollLines = static_cast<uint16_t>(lines);
    settings.scrollPage = byPage ? 1 : 0;
    mouse.SetSystemSettings(settings);
    CMouseSettingsHandler::Save(mouse);
    return true;
  }
  return false;
}

bool OnValueChanged(CMorvanixMouseDevice& mouse, CControlUI* sender, const QString& name) {
  int n = 0;
  if (NumberAfter(name, "DPI_slider_", &n) && n < kStageCount) {
    const int position = mouse.StageSliderPosition(n);
    mouse.SetStageDpi(n, position);
    StoreStageX(mouse, n, position);
    CMouseSettingsHandler::Commit(mouse);
    return true;
  }
  // A sender that is not a slider reads as 0.
  auto* slider = dynamic_cast<CSliderUI*>(sender);
  const int value = slider ? slider->GetValue() : 0;
  MouseSystemSettings settings = mouse.GetSystemSettings();
  if (name == QLatin1String("pointer_speed_slider")) {
    settings.mouseSpeed = static_cast<uint16_t>(value);
  } else if (name == QLatin1String("scroll_speed_slider")) {
    // Moving the scroll slider turns scrolling by page off.
    mouse.SetScroll(false, value);
    settings.wheelScrollLines = static_cast<uint16_t>(value);
    settings.scrollPage = 0;
  } else if (name == QLatin1String("double_click_slider")) {
    settings.doubleClickTime = static_cast<uint16_t>(value);
  } else {
    // Unknown names fall through to the next panel handler without the record being written.
    return false;
  }
  mouse.SetSystemSettings(settings);
  CMouseSettingsHandler::Save(mouse);
  return true;
}

}  // namespace

bool CMouseSettingsHandler::Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(selected);
  if (!mouse || !msg.pSender) return false;
  const QString name = msg.pSender->GetName();
  int n = 0;
  if (msg.sType == notify::kSelectChanged) return OnSelectChanged(*mouse, msg.pSender, name);
  if (msg.sType == notify::kValueChanged) return OnValueChanged(*mouse, msg.pSender, name);
  if (msg.sType == notify::kMoveValueChanged && NumberAfter(name, "DPI_slider_", &n) && n < kStageCount) {
    mouse->SetStageDpi(n, mouse->StageSliderPosition(n));
    return true;
  }
  // Leaving a DPI edit box turns its text into a position, then applies, stores and commits it
  // like a slider drop.
  if (msg.sType == notify::kKillFocus && NumberAfter(name, "DPI_edit_", &n) && n < kStageCount) {
    const int position = mouse->StageDpiFromText(n);
    mouse->SetStageDpi(n, position);
    StoreStageX(*mouse, n, position);
    Commit(*mouse);
    return true;
  }
  if (msg.sType == notify::kClick && NumberAfter(name, "DPI_color_option_", &n) && n < kStageCount) {
    // The palette dialog, with the stage's colour and without the
    // seven-colour cycle (a stage has one colour); a second click while it
    // is open does nothing.
    if (CColorSelectWnd::IsOpen()) return true;
    const CColorSelectWnd::Choice choice =
        CColorSelectWnd::Choose(msg.pSender->GetWindow(), 0xFF000000u | mouse->GetStageColour(n), false);
    // Any result but 1 leaves the stage's colour as it was.
    if (choice.result != 1) return true;
    const uint32_t colour = choice.colour & 0xFFFFFFu;
    mouse->SetStageColour(n, colour);
    std::vector<DpiStage> stages = mouse->GetStageList();
    DpiStage& stage = StageOf(stages, n);
    // A colour 0x12AB34 splits into red 0x12, green 0xAB and blue 0x34.
    stage.red = static_cast<uint8_t>(colour >> 16);
    stage.green = static_cast<uint8_t>(colour >> 8);
    stage.blue = static_cast<uint8_t>(colour);
    mouse->SetStageList(stages);
    Commit(*mouse);
    return true;
  }
  return false;
}

void CMouseSettingsHandler::Save(CMorvanixMouseDevice& mouse) {
  if (mouse.SaveProfile()) return;
  // The change did not reach the disk (the store has told the user why):
  // the page goes back to what is actually stored, so it never shows a
  // setting that the next start would not have.
  mouse.ReloadProfile();
  mouse.RefreshPanel();
}

void CMouseSettingsHandler::Commit(CMorvanixMouseDevice& mouse) {
  // Save runs first, so after a failed save the page has already been reloaded from the store
  // before the record is written.
  Save(mouse);
  const QSize screen = ScreenSize();
  mouse.WriteSettings(0, 0, 1, screen.width(), screen.height());
}

QSize CMouseSettingsHandler::ScreenSize() {
  return PrimaryScreenSize();
}

QString FormatUploadShortfall(const QString& text, int count) {
  return FillNumber(text, count);
}

}  // namespace korvath
