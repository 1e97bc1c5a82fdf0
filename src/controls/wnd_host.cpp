#include "controls/wnd_host.h"

namespace korvath {

CWndUI::CWndUI(QWidget* parent) : QWidget(parent), CControlUI(this) {}

void CWndUI::Attach(QWidget* widget) {
  hosted_ = widget;
  Follow();
}

QRect CWndUI::HostedRect() const {
  if (!hosted_) return {};
  const QPoint global = mapToGlobal(QPoint(0, 0));
  QWidget* parent = hosted_->isWindow() ? nullptr : hosted_->parentWidget();
  return QRect(parent ? parent->mapFromGlobal(global) : global, size());
}

void CWndUI::Follow() {
  if (!hosted_) return;
  hosted_->setGeometry(HostedRect());
  // Shown only while the control can be seen; a hosted window of its own
  // would otherwise stay on the screen after its page went.
  hosted_->setVisible(isVisible());
}

void CWndUI::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  Follow();
}

void CWndUI::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Follow();
}

void CWndUI::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Follow();
}

void CWndUI::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (hosted_) hosted_->hide();
}

}  // namespace korvath
