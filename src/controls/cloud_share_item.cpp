/*
 * A list row that tracks hovering in hot_ through enter and leave events and paints a hover frame
 * over the base paint. It turns context clicks into a "menu" notification carrying its row and the
 * screen point, but only when the "menu" attribute is on.
 */
#include "controls/cloud_share_item.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "ui/notify.h"

namespace korvath {

CCloudShareListItemUI::CCloudShareListItemUI(QWidget* parent) : CListContainerElementUI(parent) {}

bool CCloudShareListItemUI::SetAttribute(const QString& name, const QString& value) {
  if (name.compare(QLatin1String("menu"), Qt::CaseInsensitive) == 0) {
    menu_ = ui::ParseBool(value);
    return true;
  }
  return CListContainerElementUI::SetAttribute(name, value);
}

void CCloudShareListItemUI::paintEvent(QPaintEvent* event) {
  CListContainerElementUI::paintEvent(event);
  if (!hot_) return;
  const CListUI* list = GetOwnerList();
  if (!list || !list->GetHotBorderColor().isValid()) return;
  ui::PaintScope scope;
  QPainter painter(this);
  painter.setPen(QPen(list->GetHotBorderColor(), 1));
  painter.setBrush(Qt::NoBrush);
  // Shrinking the rectangle by one pixel keeps the one-pixel pen's right and bottom lines inside
  // the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CCloudShareListItemUI::contextMenuEvent(QContextMenuEvent* event) {
  // Taken here either way: the list's own row menu is not this row's.
  event->accept();
  if (!menu_ || !isEnabled()) return;
  const CListUI* list = GetOwnerList();
  // Without an owner list, or when the index comes back negative, row 0 is sent.
  const int row = list ? list->GetItemIndex(this) : 0;
  SendNotify(notify::kMenu, static_cast<uintptr_t>(row < 0 ? 0 : row), PackScreenPoint(event->globalPos()));
}

void CCloudShareListItemUI::enterEvent(QEnterEvent* event) {
  CListContainerElementUI::enterEvent(event);
  hot_ = true;
  // update() schedules a repaint, so the hover frame appears and disappears at once.
  update();
}

void CCloudShareListItemUI::leaveEvent(QEvent* event) {
  CListContainerElementUI::leaveEvent(event);
  hot_ = false;
  update();
}

}  // namespace korvath
