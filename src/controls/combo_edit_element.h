#pragma once
// CComboEditContainerElementUI ("ComboEditContainerElement"): a list row of
// two labels and a number edit, built from the layout
// "XML/CustomControlXML/ComboEditElementItem.xml": the labels "text1" and
// "text2" and the edit "delay_edit" (a delay in milliseconds). The row finds
// them by name under itself, so several rows live in one list.
#include "ui/controls.h"

namespace korvath {

class CComboEditContainerElementUI : public CListContainerElementUI {
 public:
  static constexpr const char* kLayout = "XML/CustomControlXML/ComboEditElementItem.xml";

  explicit CComboEditContainerElementUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("ComboEditContainerElement"); }
  // Whether the row's layout was built (false when the skin lacks it).
  bool IsBuilt() const { return edit_ != nullptr; }
  void SetTexts(const QString& text1, const QString& text2);
  QString GetText1() const;
  QString GetText2() const;
  // The edit's number, or -1 while it holds none.
  int GetDelay() const;
  void SetDelay(int milliseconds);
  CEditUI* GetDelayEdit() const { return edit_; }

 private:
  CControlUI* text1_ = nullptr;
  CControlUI* text2_ = nullptr;
  CEditUI* edit_ = nullptr;
};

}  // namespace korvath
