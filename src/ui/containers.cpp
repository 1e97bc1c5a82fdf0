/*
 * Lays out the child controls of a container widget and keeps that layout current. Children are
 * the container's QObject children that are controls, counted in Qt's child order. Adding,
 * removing, showing, hiding, resizing, rescaling and its own attributes each end in NeedLayout,
 * which runs the virtual DoLayout at once unless a pass is already under way. A stack gives each
 * child the whole inset area, a line splits that area along one axis, and a tab layout hides every
 * page but the current one before the stack pass.
 */
#include "ui/containers.h"

#include <QChildEvent>
#include <QPainter>

namespace korvath {

// With no direction given, the container is a stack: every child gets the whole inset area.
CContainerUI::CContainerUI(QWidget* parent) : CContainerUI(Direction::Stack, parent) {}

CContainerUI::CContainerUI(Direction direction, QWidget* parent)
    : QWidget(parent), CControlUI(this), direction_(direction) {}

bool CContainerUI::Add(CControlUI* child) { return AddAt(child, GetCount()); }

bool CContainerUI::AddAt(CControlUI* child, int index) {
  if (!child || index < 0 || index > GetCount()) return false;
  QWidget* widget = child->GetWidget();
  // Children are kept in QObject child order: re-parenting appends, so the
  // later siblings are moved behind the new one to insert in the middle.
  std::vector<QWidget*> after;
  for (int i = index; i < GetCount(); ++i) after.push_back(GetItemAt(i)->GetWidget());
  // Re-parenting hides a widget; only an explicitly hidden one stays hidden.
  auto explicitlyHidden = [](QWidget* w) {
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
  };
  bool hidden = explicitlyHidden(widget);
  widget->setParent(this);
  for (QWidget* w : after) {
    bool wasHidden = explicitlyHidden(w);
    // Leaving and rejoining moves a widget to the end of the child list. With A,B,C and index 1,
    // the new widget N first joins as A,B,C,N, then B and C move behind it, giving A,N,B,C.
    w->setParent(nullptr);
    w->setParent(this);
    w->setHidden(wasHidden);
  }
  widget->setHidden(hidden);
  // Scaled only now, because as a child it can reach this container's window and its scale.
  child->ApplyScale();
  NeedLayout();
  return true;
}

bool CContainerUI::Remove(CControlUI* child) {
  // Only a direct child control is removed; deleting its widget deletes the control with it and
  // takes it out of children().
  if (GetItemIndex(child) < 0) return false;
  delete child->GetWidget();
  NeedLayout();
  return true;
}

void CContainerUI::RemoveAll() {
  while (GetCount() > 0) delete GetItemAt(0)->GetWidget();
  NeedLayout();
}

// Only children that are controls count; plain widgets and other objects among the children are
// skipped, so every index here is an index among controls. Each call walks all children.
int CContainerUI::GetCount() const {
  int count = 0;
  for (QObject* object : children())
    if (FromWidget(object)) ++count;
  return count;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0) return nullptr;
  for (QObject* object : children())
    if (CControlUI* control = FromWidget(object))
      if (index-- == 0) return control;
  return nullptr;
}

int CContainerUI::GetItemIndex(const CControlUI* child) const {
  int index = 0;
  for (QObject* object : children())
    if (CControlUI* control = FromWidget(object)) {
      if (control == child) return index;
      ++index;
    }
  return -1;
}

bool CContainerUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "inset") {
    inset_ = ui::ParseMargins(value);
  } else if (key == "childpadding") {
    childPadding_ = value.toInt();
  } else {
    // Unknown keys go to the base, whose setters ask for a layout themselves; its result, false
    // for a key nobody knows, is passed back.
    return CControlUI::SetAttribute(name, value);
  }
  NeedLayout();
  return true;
}

void CContainerUI::ApplyScale() {
  CControlUI::ApplyScale();
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->ApplyScale();
  NeedLayout();
}

void CContainerUI::NeedLayout() {
  // During a pass, the geometry and visibility changes the pass makes would ask again; they are
  // dropped. DoLayout is virtual, so a tab layout runs its own pass.
  if (!inLayout_) DoLayout();
}

bool CContainerUI::event(QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    auto* added = static_cast<QChildEvent*>(event)->child();
    // Every widget child gets this container as its event filter, so its show and hide events
    // reach eventFilter.
    if (added->isWidgetType()) added->installEventFilter(this);
  } else if (event->type() == QEvent::ChildRemoved) {
    if (!inLayout_) NeedLayout();
  }
  return QWidget::event(event);
}

// The filter stays on a widget moved to another parent, so only events of current children start a
// layout.
bool CContainerUI::eventFilter(QObject* watched, QEvent* event) {
  // A child shown or hidden changes what the others get.
  if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
      watched->parent() == this)
    NeedLayout();
  return QWidget::eventFilter(watched, event);
}

void CContainerUI::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  NeedLayout();
}

void CContainerUI::paintEvent(QPaintEvent*) {
  // The scope marks the paint, so a setter called from it that schedules a repaint is reported.
  // Only the background is painted; children paint themselves.
  ui::PaintScope scope;
  QPainter painter(this);
  PaintBackground(painter);
}

void CContainerUI::DoLayout() {
  inLayout_ = true;
  QRect area = rect().marginsRemoved(QMargins(Scaled(inset_.left()), Scaled(inset_.top()),
                                              Scaled(inset_.right()), Scaled(inset_.bottom())));
  std::vector<CControlUI*> flow;
  // One walk over the children: a page with hundreds of key buttons is laid
  // out again for every attribute the builder sets on one of them.
  for (QObject* object : children()) {
    CControlUI* child = FromWidget(object);
    if (!child) continue;
    // Floating children are placed whether shown or not and take no room from the others; their
    // size comes from "pos", else the fixed size, else 0.
    if (child->IsFloat()) {
      QRect pos = child->GetPos();
      int w = pos.width() > 0 ? pos.width() : std::max(child->GetFixedWidth(), 0);
      int h = pos.height() > 0 ? pos.height() : std::max(child->GetFixedHeight(), 0);
      child->GetWidget()->setGeometry(Scaled(pos.left()), Scaled(pos.top()), Scaled(w), Scaled(h));
    } else if (child->IsVisible()) {
      flow.push_back(child);
    }
  }

  auto place = [&](CControlUI* child, QRect slot) {
    QMargins p = child->GetPadding();
    slot = slot.marginsRemoved(QMargins(Scaled(p.left()), Scaled(p.top()), Scaled(p.right()), Scaled(p.bottom())));
    // A fixed size shrinks the slot from its right or bottom edge, so the child keeps the slot's
    // top-left corner. Along a line's own axis the slot already has that size.
    if (direction_ != Direction::Horizontal && child->GetFixedWidth() >= 0)
      slot.setWidth(Scaled(child->GetFixedWidth()));
    if (direction_ != Direction::Vertical && child->GetFixedHeight() >= 0)
      slot.setHeight(Scaled(child->GetFixedHeight()));
    child->GetWidget()->setGeometry(slot);
  };

  if (direction_ == Direction::Stack) {
    for (CControlUI* child : flow) place(child, area);
  } else {
    const bool vertical = direction_ == Direction::Vertical;
    int fixedTotal = 0, autoCount = 0;
    for (CControlUI* child : flow) {
      QMargins p = child->GetPadding();
      int fixed = vertical ? child->GetFixedHeight() : child->GetFixedWidth();
      fixedTotal += Scaled(vertical ? p.top() + p.bottom() : p.left() + p.right());
      if (fixed >= 0)
        fixedTotal += Scaled(fixed);
      else
        ++autoCount;
    }
    int gaps = flow.empty() ? 0 : Scaled(childPadding_) * static_cast<int>(flow.size() - 1);
    int length = vertical ? area.height() : area.width();
    // Worked case, vertical, scale 1: height 300, one child fixed at 40 and two without a fixed
    // size, child padding 5. Gaps are 10, share is (300-40-10)/2 = 125, and the slots are 0-40,
    // 45-170 and 175-300. The remainder of the division stays empty at the end, and a negative
    // share becomes 0.
    int share = autoCount ? std::max(0, (length - fixedTotal - gaps) / autoCount) : 0;
    int at = vertical ? area.top() : area.left();
    for (CControlUI* child : flow) {
      QMargins p = child->GetPadding();
      int fixed = vertical ? child->GetFixedHeight() : child->GetFixedWidth();
      int size = (fixed >= 0 ? Scaled(fixed) : share) +
                 Scaled(vertical ? p.top() + p.bottom() : p.left() + p.right());
      QRect slot = vertical ? QRect(area.left(), at, area.width(), size) : QRect(at, area.top(), size, area.height());
      place(child, slot);
      at += size + Scaled(childPadding_);
    }
  }
  inLayout_ = false;
}

bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  current_ = index;
  DoLayout();
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* page) { return SelectItem(GetItemIndex(page)); }

bool CTabLayoutUI::SetAttribute(const QString& name, const QString& value) {
  if (name.toLower() == "selectedid") {
    // Unlike SelectItem, the value is kept without a range check; each later pass shows the page
    // with that index, if there is one.
    current_ = value.toInt();
    DoLayout();
    return true;
  }
  return CContainerUI::SetAttribute(name, value);
}

void CTabLayoutUI::DoLayout() {
  // Only the current page is shown; showing and hiding pages must not
  // start another layout pass on the way.
  if (inLayout_) return;
  inLayout_ = true;
  int index = 0;
  for (QObject* object : children())
    if (CControlUI* page = FromWidget(object)) page->GetWidget()->setVisible(index++ == current_);
  inLayout_ = false;
  CContainerUI::DoLayout();
}

}  // namespace korvath

