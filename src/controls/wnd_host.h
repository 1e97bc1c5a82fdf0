#pragma once
// CWndUI ("Wnd"): a place in a layout for a widget that is not a control of
// the layer (a native child window, a top-level tool window). Whenever the
// control is placed, shown or hidden, the hosted widget follows: it is moved
// to the control's rectangle (in its parent's coordinates, or on the screen
// when it is a window of its own) and shown or hidden with the control.
// The control does not own what it hosts; whoever attaches it keeps it.
#include <QPointer>
#include <QWidget>

#include "ui/control.h"

namespace korvath {

class CWndUI : public QWidget, public CControlUI {
 public:
  explicit CWndUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("Wnd"); }
  // Hosts `widget` (null: none) and places it at once.
  void Attach(QWidget* widget);
  QWidget* GetHosted() const { return hosted_; }
  // Where the hosted widget belongs now (its parent's coordinates, or the
  // screen's for a window of its own).
  QRect HostedRect() const;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Follow();
  QPointer<QWidget> hosted_;
};

}  // namespace korvath
