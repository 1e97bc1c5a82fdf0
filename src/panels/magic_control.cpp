/*
 * Shows the voice changer's controls from two remembered values: whether the voice layout is
 * wanted on (layoutWanted_), and the text id of why the feature is unavailable (reason_, empty
 * when it is available). The layout is enabled only when both allow it, so ApplyAvailability
 * reapplies the remembered wish whenever the reason or the language changes.
 */
#include "panels/magic_control.h"

#include "ui/controls.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

const QString kEnableOption = QStringLiteral("magic_enable_option");
const QString kVoiceLayout = QStringLiteral("magic_option_layout");
const QString kNotice = QStringLiteral("magic_notice_text");

QString VoiceName(int n) {
  return QStringLiteral("magic_option_%1").arg(n);
}

}  // namespace

void CMagicControlUI::EnableVoiceLayout(bool on) {
  layoutWanted_ = on;
  // With a reason set, the layout stays disabled, but the wish is kept for when the reason clears.
  if (CControlUI* layout = controls_.Find(kVoiceLayout)) layout->SetEnabled(on && reason_.isEmpty());
}

void CMagicControlUI::SetVoiceEnabled(bool on) {
  if (auto* option = controls_.As<COptionUI>(kEnableOption)) option->Selected(on);
  EnableVoiceLayout(on);
}

bool CMagicControlUI::IsVoiceEnabled() {
  auto* option = controls_.As<COptionUI>(kEnableOption);
  return option && option->IsSelected();
}

void CMagicControlUI::SelectVoice(int n) {
  // voice_ holds what SelectOnly returns, which is 0 for an n outside 0..kVoiceChoices.
  voice_ = controls_.SelectOnly(QStringLiteral("magic_option_"), kVoiceChoices, n);
}

void CMagicControlUI::SetAvailability(const QString& reasonTextId) {
  reason_ = reasonTextId;
  ApplyAvailability();
}

void CMagicControlUI::ApplyAvailability() {
  const QString tip = reason_.isEmpty() ? QString() : CResourceManager::GetInstance().GetText(reason_);
  if (CControlUI* option = controls_.Find(kEnableOption)) {
    option->SetEnabled(reason_.isEmpty());
    option->SetToolTip(tip);
  }
  for (int i = 1; i <= kVoiceChoices; ++i)
    if (CControlUI* option = controls_.Find(VoiceName(i))) option->SetToolTip(tip);
  EnableVoiceLayout(layoutWanted_);
  if (CControlUI* notice = controls_.Find(kNotice)) {
    notice->SetText(tip);
    notice->SetVisible(!tip.isEmpty());
  }
}

void CMagicControlUI::ReloadText() {
  CHorizontalLayoutUI::ReloadText();
  ApplyAvailability();
}

}  // namespace korvath
