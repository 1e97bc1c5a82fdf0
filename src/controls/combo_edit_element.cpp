/*
 * Builds its child controls from a layout file in the constructor and keeps pointers to three of
 * them, found by name under this row. Every accessor copes with those pointers being null, as they
 * are when the build fails or the layout lacks a name.
 */
#include "controls/combo_edit_element.h"

#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"

namespace korvath {

CComboEditContainerElementUI::CComboEditContainerElementUI(QWidget* parent)
    : CListContainerElementUI(parent) {
  CDialogBuilder builder;
  // On a failed build all three pointers stay null, and IsBuilt reports false.
  if (!builder.Create(QString::fromLatin1(kLayout), nullptr, nullptr, this)) return;
  text1_ = CPaintManagerUI::FindSubControlByName(this, QStringLiteral("text1"));
  text2_ = CPaintManagerUI::FindSubControlByName(this, QStringLiteral("text2"));
  // dynamic_cast gives null when "delay_edit" names a control that is not a CEditUI.
  edit_ = dynamic_cast<CEditUI*>(CPaintManagerUI::FindSubControlByName(this, QStringLiteral("delay_edit")));
}

void CComboEditContainerElementUI::SetTexts(const QString& text1, const QString& text2) {
  if (text1_) text1_->SetText(text1);
  if (text2_) text2_->SetText(text2);
}

QString CComboEditContainerElementUI::GetText1() const {
  return text1_ ? text1_->GetText() : QString();
}
QString CComboEditContainerElementUI::GetText2() const {
  return text2_ ? text2_->GetText() : QString();
}

int CComboEditContainerElementUI::GetDelay() const {
  if (!edit_) return -1;
  bool ok = false;
  const int value = edit_->GetText().toInt(&ok);
  // Example: "250" gives 250, while "", "abc" or "-5" give -1.
  return ok && value >= 0 ? value : -1;
}

void CComboEditContainerElementUI::SetDelay(int milliseconds) {
  if (edit_) edit_->SetText(QString::number(milliseconds));
}

}  // namespace korvath
