/*
 * Finds controls by name, optionally only under one root, and feeds them synthetic Qt events or
 * calls their user-action methods. Events go through QApplication::sendEvent, so the control's
 * handlers have run by the time an action returns. Usable gates every action on the control
 * existing, being enabled and its widget not being hidden. AnswerModal and ProcessEvents are
 * static helpers that work through the event loop.
 */
#include "ui/ui_driver.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/paint_manager.h"
#include "ui/window.h"

namespace korvath {
namespace {

void SendMouse(QWidget* widget, QEvent::Type type) {
  // The event lands at the widget's centre; a press or double-click carries the left button as
  // held, while a release carries no held buttons, as after a real release.
  QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void SendMouseButton(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint local) {
  QMouseEvent event(type, QPointF(local), widget->mapToGlobal(QPointF(local)), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace

// With a root, the lookup stays inside its subtree and never falls back to the whole window.
CControlUI* UiDriver::Find(const QString& name) const {
  if (root_) return CPaintManagerUI::FindSubControlByName(root_, name);
  return window_ ? window_->FindControl(name) : nullptr;
}

CControlUI* UiDriver::Usable(const QString& name) const {
  CControlUI* control = Find(name);
  // isHidden reflects only the widget's own hidden flag, so a control inside a hidden parent still
  // passes.
  if (!control || !control->IsEnabled() || control->GetWidget()->isHidden()) return nullptr;
  return control;
}

bool UiDriver::Click(const QString& name) {
  CControlUI* control = Usable(name);
  if (!control) return false;
  SendMouse(control->GetWidget(), QEvent::MouseButtonPress);
  SendMouse(control->GetWidget(), QEvent::MouseButtonRelease);
  return true;
}

bool UiDriver::DoubleClick(const QString& name) {
  CControlUI* control = Usable(name);
  if (!control) return false;
  SendMouse(control->GetWidget(), QEvent::MouseButtonDblClick);
  return true;
}

bool UiDriver::Hover(const QString& name, bool enter) {
  CControlUI* control = Usable(name);
  if (!control) return false;
  QWidget* widget = control->GetWidget();
  if (enter) {
    QPointF local(1, 1);
    QEnterEvent event(local, widget->mapTo(widget->window(), local), widget->mapToGlobal(local));
    QApplication::sendEvent(widget, &event);
  } else {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
  }
  return true;
}

bool UiDriver::Select(const QString& name, int index) {
  CControlUI* control = Usable(name);
  // A null control from Usable fails both casts and returns false. A combo selects through its
  // user-action method; a list row gets a lone left-button release at its centre, and an index out
  // of range gives no row and returns false.
  if (auto* combo = dynamic_cast<CComboUI*>(control)) return combo->UserSelect(index);
  if (auto* list = dynamic_cast<CListUI*>(control)) {
    auto* row = dynamic_cast<CListContainerElementUI*>(list->GetItemAt(index));
    if (!row) return false;
    SendMouse(row, QEvent::MouseButtonRelease);
    return true;
  }
  return false;
}

bool UiDriver::RightClickRow(const QString& name, int index) {
  auto* list = dynamic_cast<CListUI*>(Usable(name));
  if (!list) return false;
  CControlUI* row = list->GetItemAt(index);
  // Unlike Select, this also requires that the row's own widget is not hidden; the press and the
  // release both happen at the row's centre.
  if (!row || row->GetWidget()->isHidden()) return false;
  QWidget* widget = row->GetWidget();
  const QPoint local = widget->rect().center();
  SendMouseButton(widget, QEvent::MouseButtonPress, Qt::RightButton, local);
  SendMouseButton(widget, QEvent::MouseButtonRelease, Qt::RightButton, local);
  // Qt sends the row the context-menu event; the row passes it on to its list.
  QContextMenuEvent event(QContextMenuEvent::Mouse, local, widget->mapToGlobal(local));
  QApplication::sendEvent(widget, &event);
  return true;
}

bool UiDriver::ContextMenuKey(const QString& name) {
  CControlUI* control = Usable(name);
  if (!control) return false;
  QWidget* widget = control->GetWidget();
  const QPoint local = widget->rect().center();
  // The Keyboard reason marks the event as coming from the menu key, placed at the control's
  // centre rather than at a pointer position.
  QContextMenuEvent event(QContextMenuEvent::Keyboard, local, widget->mapToGlobal(local));
  QApplication::sendEvent(widget, &event);
  return true;
}

bool UiDriver::SetSliderValue(const QString& name, int value) {
  auto* slider = dynamic_cast<CSliderUI*>(Usable(name));
  if (!slider) return false;
  slider->UserSetValue(value);
  return true;
}

bool UiDriver::DragSlider(const QString& name, int value) {
  auto* slider = dynamic_cast<CSliderUI*>(Usable(name));
  if (!slider) return false;
  // What Qt does while the thumb is held: the position follows the pointer
  // and sliderMoved fires; releasing sends sliderReleased.
  slider->setSliderDown(true);
  slider->setSliderPosition(value);
  slider->setSliderDown(false);
  return true;
}

bool UiDriver::Focus(const QString& name) {
  CControlUI* control = Usable(name);
  if (!control) return false;
  QWidget* widget = control->GetWidget();
  // Activating the window first lets setFocus take effect at once when there is a real display.
  widget->activateWindow();
  widget->setFocus(Qt::MouseFocusReason);
  if (!widget->hasFocus()) {
    // Without an active window (offscreen) Qt keeps the focus request and
    // sends no event: give the control the event the click would have.
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(widget, &event);
  }
  return true;
}

bool UiDriver::Type(const QString& name, const QString& text) {
  auto* edit = dynamic_cast<CEditUI*>(Usable(name));
  if (!edit) return false;
  // Each character is sent as a press and a release with key code 0 and the character as text, so
  // the edit takes it as typed text at its cursor.
  if (!edit->hasFocus()) Focus(name);
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(edit, &release);
  }
  return true;
}

bool UiDriver::Leave(const QString& name) {
  CControlUI* control = Usable(name);
  if (!control) return false;
  QWidget* widget = control->GetWidget();
  // When the control holds the focus, clearFocus makes Qt send the FocusOut itself; otherwise the
  // event is sent directly, as moving away with Tab would.
  if (widget->hasFocus()) {
    widget->clearFocus();
  } else {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
  }
  return true;
}

bool UiDriver::PickColor(const QString& name, unsigned rgb) {
  auto* palette = dynamic_cast<CColorPaletteUI*>(Usable(name));
  if (!palette) return false;
  // QColor::fromRgb ignores the alpha byte, so 0xFF0000 and 0x00FF0000 both give opaque red.
  palette->UserSetColor(QColor::fromRgb(rgb));
  return true;
}

bool UiDriver::ChooseMenuItem(CMenuWnd& menu, const QString& item) { return menu.Choose(item); }

void UiDriver::AnswerModal(std::function<void(WindowImplBase&)> answer, int timeoutMs) {
  // The poll function holds a shared pointer to itself so that each scheduled retry can reach it;
  // clearing it on success or on timeout frees the closure.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [answer = std::move(answer), clock, timeoutMs, poll]() mutable {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = dynamic_cast<WindowImplBase*>(widget);
      if (window && window->IsModalRunning()) {
        answer(*window);
        *poll = nullptr;  // ends the self-reference
        return;
      }
    }
    // With the default of 5000, polling stops once more than 5000 ms have passed since AnswerModal
    // was called, and answer is then never run.
    if (clock->elapsed() > timeoutMs) {
      *poll = nullptr;
      return;
    }
    // Retries about once per millisecond, and only while an event loop is turning, such as the
    // modal window's own loop.exec.
    QTimer::singleShot(1, [poll] {
      if (*poll) (*poll)();
    });
  };
  // The first check is queued rather than run now, so it happens after the caller has gone on to
  // open the modal window and entered its loop.
  QTimer::singleShot(0, [poll] {
    if (*poll) (*poll)();
  });
}

void UiDriver::ProcessEvents(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  // The do-while makes at least one pass even at 0 ms; each pass processes events for at most 10
  // ms, so the total can exceed the requested time by up to one pass.
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (clock.elapsed() < milliseconds);
}

}  // namespace korvath
