#pragma once
// WindowImplBase: a top-level window built from a skin layout. It receives
// window messages (HandleMessage) and its controls' notifications (Notify),
// and answers the builder for element names it does not know (CreateControl).
#include <QWidget>
#include <atomic>
#include <functional>

#include "common/messages.h"
#include "ui/dialog_builder.h"
#include "ui/notify.h"
#include "ui/paint_manager.h"

class QEventLoop;

namespace korvath {

class WindowImplBase : public QWidget, public INotifyUI, public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // The layout the window is built from (a resource name or a skin-relative file).
  virtual QString GetSkinFile() = 0;
  virtual QString GetWindowClassName() const = 0;
  // Called once the layout is built, before "windowinit" is sent.
  virtual void InitWindow() {}
  // Window messages; set `handled` when the message needs no default handling.
  virtual intptr_t HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled);
  // Notifications of the window's controls. The default hands them to the
  // virtual window their sender belongs to, if one is registered.
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(const QString& className) override;

  // Builds the layout, sizes the window from it (or from `size` when given),
  // calls InitWindow and sends "windowinit". Returns false when the layout
  // cannot be built.
  bool Create(QWidget* parent, const QString& title, QSize size = QSize());
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window modal and returns the value given to Close.
  int ShowModal();
  void CenterWindow();
  // Ends a modal run with `result`; a modeless window is hidden.
  void Close(int result = 1);
  void SetIcon(const QString& file);
  bool IsModalRunning() const { return modalLoop_ != nullptr; }

  CPaintManagerUI& GetManager() { return manager_; }
  CControlUI* GetRoot() const { return root_; }
  CControlUI* FindControl(const QString& name) const { return manager_.FindControl(name); }

  // A virtual window: notifications of controls under a container whose
  // "virtualwnd" attribute is `name` go to `pump`.
  void AddVirtualWnd(const QString& name, INotifyUI* pump);

  // Handles a message now. UI thread only.
  intptr_t SendMessage(MessageId message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // Queues a message for the UI thread; safe from any thread. A message for a
  // window that is gone by then is dropped.
  void PostMessage(MessageId message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // Handles a message on the UI thread and waits for it, from a worker thread.
  // Gives up (returns false) as soon as `stopRequested` returns true, so a
  // worker that the UI thread is stopping never deadlocks against it; a
  // message given up before it ran is dropped. Called on the UI thread it
  // handles the message directly.
  bool SendMessageFromWorker(MessageId message, uintptr_t wParam, intptr_t lParam,
                             const std::function<bool()>& stopRequested, intptr_t* result = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CPaintManagerUI manager_;
  CControlUI* root_ = nullptr;
  QEventLoop* modalLoop_ = nullptr;
  int captionHeight_ = 0;
  QHash<QString, INotifyUI*> virtualWnds_;
};

}  // namespace korvath
