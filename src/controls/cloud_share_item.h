#pragma once
// CCloudShareListItemUI ("CloudShareListItemUI"): a list row that sends
// "itemactivate" when activated (double click), and, while its context
// menu is enabled ("menu" attribute true), "menu" on a context click with
// wParam = its row in the list and lParam = the pointer's screen position
// (PackScreenPoint). While the pointer is over it, a one-pixel frame in the
// owner list's "hotbordercolor" is drawn around it.
#include "ui/controls.h"

namespace korvath {

class CCloudShareListItemUI : public CListContainerElementUI {
 public:
  explicit CCloudShareListItemUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("CloudShareListItemUI"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  bool IsContextMenuUsed() const { return menu_; }
  void SetContextMenuUsed(bool used) { menu_ = used; }
  bool IsHot() const { return hot_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool menu_ = false;
  bool hot_ = false;
};

}  // namespace korvath
