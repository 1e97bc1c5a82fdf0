#pragma once
// CRedioMacroButtonUI ("RedioMacroButton"): a button of the macro lists that
// keeps its "redioimage" attribute (the picture of its choice mark) for the
// code that shows it; otherwise the layer's button.
#include "ui/controls.h"

namespace korvath {

class CRedioMacroButtonUI : public CButtonUI {
 public:
  explicit CRedioMacroButtonUI(QWidget* parent = nullptr) : CButtonUI(parent) {}
  QString GetClass() const override { return QStringLiteral("RedioMacroButton"); }
  bool SetAttribute(const QString& name, const QString& value) override {
    if (name.compare(QLatin1String("redioimage"), Qt::CaseInsensitive) == 0) {
      redioImage_ = value;
      return true;
    }
    return CButtonUI::SetAttribute(name, value);
  }
  QString GetRedioImage() const { return redioImage_; }

 private:
  QString redioImage_;
};

}  // namespace korvath
