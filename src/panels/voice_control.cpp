/*
 * Provides the display side of the headset's sound panel. Each setter and getter looks up its
 * control by name through controls_; when the control is missing, a setter does nothing and a
 * getter returns -1, false, 0 or empty text. Combo box changes run under a QSignalBlocker, so
 * changes made by code send no signals back. Per-group reason text ids are kept in reasons_, and
 * ApplyAvailability turns them into enabled states, tooltips and the notice. ReloadText reapplies
 * them so the translated texts follow a language change.
 */
#include "panels/voice_control.h"

#include <QSignalBlocker>
#include <QSize>

#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/text_fill.h"

namespace korvath {
namespace {

QString Text(const QString& id) {
  return CResourceManager::GetInstance().GetText(id);
}

// Preset options are numbered from 1 (ApplyAvailability loops 1 to kEqPresetChoices), while band
// sliders are numbered from 0.
QString PresetName(int n) {
  return QStringLiteral("6533_eq_option_%1").arg(n);
}

QString BandName(int n) {
  return QStringLiteral("6533_eq_hz_slider_%1").arg(n);
}

const QString kCustomLayout = QStringLiteral("custom_eq_option_layout");
const QString kNameCombo = QStringLiteral("custom_eq_name_combo");
const QString kNameEdit = QStringLiteral("custom_eq_name_edit");
const QString kMicOption = QStringLiteral("6533_MicIn_option");
const QString kMicSlider = QStringLiteral("6533_MicIn_slider");
const QString kMicValue = QStringLiteral("6533_MicIn_value");
const QString kMonitorOption = QStringLiteral("6533_MicMoniter_option");
const QString kMonitorSlider = QStringLiteral("6533_MicMoniter_slider");
const QString kMonitorValue = QStringLiteral("6533_MicMoniter_value");
const QString kNotice = QStringLiteral("voice_notice_text");

// The language text ids naming each group in the notice, in GroupIndex order.
const char* const kGroupTextIds[] = {"voice_group_eq", "voice_group_mic", "voice_group_monitor"};

}  // namespace

// Each group maps to its slot in reasons_ and kGroupTextIds. The voice changer has no slot and
// gives -1, so SetAvailability ignores it and GetAvailability returns empty text for it.
int CVoice6533ControlUI::GroupIndex(SoundGroup group) {
  switch (group) {
    case SoundGroup::kEqualizer:
      return 0;
    case SoundGroup::kMicrophone:
      return 1;
    case SoundGroup::kMonitor:
      return 2;
    case SoundGroup::kVoiceChanger:
      break;
  }
  return -1;
}

void CVoice6533ControlUI::EnableCustomEqLayout(bool on) {
  // The wanted state is remembered so ApplyAvailability can reapply it later. The layout is
  // enabled only when it is wanted and the equaliser has no reason set.
  customLayoutWanted_ = on;
  if (CControlUI* layout = controls_.Find(kCustomLayout)) layout->SetEnabled(on && reasons_[0].isEmpty());
}

void CVoice6533ControlUI::SelectEqPreset(int n) {
  // preset_ keeps whatever SelectOnly returns, and GetEqPreset reports that value.
  preset_ = controls_.SelectOnly(QStringLiteral("6533_eq_option_"), kEqPresetChoices, n);
}

void CVoice6533ControlUI::SetBand(int n, int value) {
  if (auto* slider = controls_.As<CSliderUI>(BandName(n))) slider->SetValue(value);
}

int CVoice6533ControlUI::GetBand(int n) {
  auto* slider = controls_.As<CSliderUI>(BandName(n));
  return slider ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::SetMicIn(bool on) {
  if (auto* option = controls_.As<COptionUI>(kMicOption)) option->Selected(on);
}

void CVoice6533ControlUI::SetMicMonitor(bool on) {
  if (auto* option = controls_.As<COptionUI>(kMonitorOption)) option->Selected(on);
}

bool CVoice6533ControlUI::IsMicIn() {
  auto* option = controls_.As<COptionUI>(kMicOption);
  return option && option->IsSelected();
}

bool CVoice6533ControlUI::IsMicMonitor() {
  auto* option = controls_.As<COptionUI>(kMonitorOption);
  return option && option->IsSelected();
}

void CVoice6533ControlUI::SetMicInLevel(int percent) {
  if (auto* slider = controls_.As<CSliderUI>(kMicSlider)) slider->SetValue(percent);
}

int CVoice6533ControlUI::GetMicInLevel() {
  auto* slider = controls_.As<CSliderUI>(kMicSlider);
  return slider ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::SetMicMonitorLevel(int percent) {
  if (auto* slider = controls_.As<CSliderUI>(kMonitorSlider)) slider->SetValue(percent);
}

int CVoice6533ControlUI::GetMicMonitorLevel() {
  auto* slider = controls_.As<CSliderUI>(kMonitorSlider);
  return slider ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::SetEqName(const QString& name) {
  if (auto* edit = controls_.As<CEditUI>(kNameEdit)) edit->setText(name);
}

QString CVoice6533ControlUI::GetEqName() {
  auto* edit = controls_.As<CEditUI>(kNameEdit);
  return edit ? edit->GetText() : QString();
}

void CVoice6533ControlUI::AddEqName(const QString& name) {
  auto* combo = controls_.As<CComboUI>(kNameCombo);
  if (!combo) return;
  // Blocks the combo's signals until the end of this scope, so adding an entry does not look like
  // a user selection.
  const QSignalBlocker quiet(combo);
  // A user's name is shown as it is, never looked up as a language text.
  combo->AddItem(name, QString(), name);
  // Gives the entry just appended (the last index) a size hint of height kEqEntryHeightPx (30),
  // with the width left at 0.
  combo->setItemData(combo->count() - 1, QSize(0, kEqEntryHeightPx), Qt::SizeHintRole);
}

int CVoice6533ControlUI::GetEqSelection() {
  auto* combo = controls_.As<CComboUI>(kNameCombo);
  return combo ? combo->GetCurSel() : -1;
}

int CVoice6533ControlUI::GetEqCount() {
  auto* combo = controls_.As<CComboUI>(kNameCombo);
  return combo ? combo->GetCount() : 0;
}

void CVoice6533ControlUI::SelectEq(int index) {
  if (auto* combo = controls_.As<CComboUI>(kNameCombo)) {
    const QSignalBlocker quiet(combo);
    // An index out of range clears the selection: with three entries, index 5 selects -1.
    combo->SelectItem(index >= 0 && index < combo->GetCount() ? index : -1);
  }
  // The name edit is cleared even when the combo is missing.
  SetEqName(QString());
}

void CVoice6533ControlUI::RemoveEqAt(int index) {
  auto* combo = controls_.As<CComboUI>(kNameCombo);
  // An index out of range is ignored, so nothing is removed.
  if (!combo || index < 0 || index >= combo->GetCount()) return;
  const QSignalBlocker quiet(combo);
  combo->removeItem(index);
}

void CVoice6533ControlUI::RemoveAllEq() {
  if (auto* combo = controls_.As<CComboUI>(kNameCombo)) {
    const QSignalBlocker quiet(combo);
    combo->RemoveAll();
  }
}

QString CVoice6533ControlUI::GetEqNameAt(int index) {
  auto* combo = controls_.As<CComboUI>(kNameCombo);
  return combo && index >= 0 && index < combo->GetCount() ? combo->itemText(index) : QString();
}

void CVoice6533ControlUI::ShowVolume(bool monitor, const QString& current, const QString& min,
                                     const QString& max, const QString& step) {
  // `monitor` chooses between the monitoring value label and the microphone value label.
  CControlUI* label = controls_.Find(monitor ? kMonitorValue : kMicValue);
  if (!label) return;
  // Empty `current` clears both the text and the tooltip.
  if (current.isEmpty()) {
    label->SetText(QString());
    label->SetToolTip(QString());
    return;
  }
  label->SetText(FillNumber(Text(QStringLiteral("voice_volume_text")), current));
  // The range tooltip appears only when both min and max are given; for example, min "0", max
  // "100" and step "1" fill "0 … 100 (1)" into the range text.
  label->SetToolTip(min.isEmpty() || max.isEmpty()
                        ? QString()
                        : FillNumber(Text(QStringLiteral("voice_volume_range_text")),
                                     QStringLiteral("%1 … %2 (%3)").arg(min, max, step)));
}

void CVoice6533ControlUI::SetAvailability(SoundGroup group, const QString& reasonTextId) {
  const int index = GroupIndex(group);
  if (index < 0) return;
  // Stores the text id rather than the translated text, so ReloadText can translate it again
  // later.
  reasons_[static_cast<size_t>(index)] = reasonTextId;
  ApplyAvailability();
}

QString CVoice6533ControlUI::GetAvailability(SoundGroup group) const {
  const int index = GroupIndex(group);
  return index < 0 ? QString() : reasons_[static_cast<size_t>(index)];
}

void CVoice6533ControlUI::ApplyAvailability() {
  // A control is enabled only while its group's reason is empty, and its tooltip shows the
  // translated reason.
  auto apply = [this](const QString& name, const QString& reason) {
    CControlUI* control = controls_.Find(name);
    if (!control) return;
    control->SetEnabled(reason.isEmpty());
    control->SetToolTip(reason.isEmpty() ? QString() : Text(reason));
  };
  for (int n = 1; n <= kEqPresetChoices; ++n) apply(PresetName(n), reasons_[0]);
  for (int n = 0; n < kEqBandSliders; ++n) apply(BandName(n), reasons_[0]);
  // For these four controls only the tooltip follows the equaliser's reason; their enabled state
  // is not changed here.
  for (const QString& name :
       {kNameCombo, kNameEdit, QStringLiteral("hs_EQ_btn_save"), QStringLiteral("hs_EQ_btn_delete")})
    if (CControlUI* control = controls_.Find(name))
      control->SetToolTip(reasons_[0].isEmpty() ? QString() : Text(reasons_[0]));
  // Reapplies the remembered layout state, so a new equaliser reason disables the custom layout
  // and clearing the reason restores it.
  EnableCustomEqLayout(customLayoutWanted_);
  apply(kMicOption, reasons_[1]);
  apply(kMicSlider, reasons_[1]);
  apply(kMonitorOption, reasons_[2]);
  apply(kMonitorSlider, reasons_[2]);
  ApplyNotice();
}

void CVoice6533ControlUI::ApplyNotice() {
  CControlUI* notice = controls_.Find(kNotice);
  if (!notice) return;
  // One sentence per reason, naming the groups it holds back.
  QStringList lines;
  // For example, reasons {"r", "r", ""} give one sentence naming the equaliser and microphone
  // groups followed by the text of "r".
  for (size_t i = 0; i < reasons_.size(); ++i) {
    if (reasons_[i].isEmpty()) continue;
    bool said = false;
    // Skips a reason that an earlier group already has, since that group's sentence already named
    // every group sharing it.
    for (size_t j = 0; j < i && !said; ++j) said = reasons_[j] == reasons_[i];
    if (said) continue;
    QStringList groups;
    // Collects the names of every group from i onward that has this same reason.
    for (size_t j = i; j < reasons_.size(); ++j)
      if (reasons_[j] == reasons_[i]) groups << Text(QString::fromLatin1(kGroupTextIds[j]));
    lines << groups.join(QStringLiteral(", ")) + QStringLiteral(": ") + Text(reasons_[i]);
  }
  notice->SetText(lines.join(QLatin1Char(' ')));
  // The notice is hidden when no group has a reason.
  notice->SetVisible(!lines.isEmpty());
}

void CVoice6533ControlUI::ReloadText() {
  // The base class reloads its texts first, then the tooltips and notice are rebuilt in the new
  // language.
  CHorizontalLayoutUI::ReloadText();
  ApplyAvailability();
}

}  // namespace korvath
