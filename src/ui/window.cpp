/*
 * Builds a top-level window from a skin layout and turns Qt's resize, close, activation and
 * caption-drag events into notifications and window messages. It also routes control notifications
 * to registered virtual windows. Create must run before the window is used, since it sets root_,
 * the size and the caption height. Every message ends in HandleMessage: SendMessage calls it
 * directly, PostMessage from the event queue, and SendMessageFromWorker from another thread while
 * waiting for the UI thread. ShowModal and Close share modalLoop_: while it is set, Close ends the
 * nested loop instead of hiding the window.
 */
#include "ui/window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QWindow>
#include <QScreen>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "common/trace.h"
#include "ui/control.h"
#include "ui/resource_manager.h"

namespace korvath {

WindowImplBase::WindowImplBase() : QWidget(nullptr), manager_(this) {}

WindowImplBase::~WindowImplBase() {
  // A modal run still in progress is ended with result 0.
  if (modalLoop_) modalLoop_->exit(0);
}

intptr_t WindowImplBase::HandleMessage(MessageId, uintptr_t, intptr_t, bool& handled) {
  // The default claims nothing, so closeEvent accepts the close and the window closes the way Qt
  // normally closes it.
  handled = false;
  return 0;
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (virtualWnds_.isEmpty() || !msg.pSender) return;
  // The nearest ancestor with a non-empty virtualwnd property decides: if that name has no
  // registered pump, the notification is dropped and outer containers are not asked.
  for (QWidget* w = msg.pSender->GetWidget(); w && w != this; w = w->parentWidget()) {
    QString name = w->property("virtualwnd").toString();
    if (name.isEmpty()) continue;
    if (INotifyUI* pump = virtualWnds_.value(name)) pump->Notify(msg);
    return;
  }
}

// Returning null means the window adds no element kinds of its own.
CControlUI* WindowImplBase::CreateControl(const QString&) { return nullptr; }

// insert replaces the pump of a name that is already registered.
void WindowImplBase::AddVirtualWnd(const QString& name, INotifyUI* pump) { virtualWnds_.insert(name, pump); }

bool WindowImplBase::Create(QWidget* parent, const QString& title, QSize size) {
  if (parent) setParent(parent, Qt::Window);
  setWindowTitle(title);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(GetSkinFile(), this, &manager_);
  if (!root) {
    Trace("ui", "window layout could not be built: " + GetSkinFile().toStdString());
    return false;
  }
  root_ = root;
  root->GetWidget()->setParent(this);
  // The size comes from the argument, else from the layout's window attributes, else 640x480 when
  // neither is valid and non-empty.
  if (!size.isValid()) size = builder.GetWindowAttributes().size;
  if (!size.isValid() || size.isEmpty()) size = QSize(640, 480);
  resize(size);
  captionHeight_ = builder.GetWindowAttributes().captionHeight;
  if (builder.GetWindowAttributes().minSize.isValid())
    setMinimumSize(builder.GetWindowAttributes().minSize);
  // The scale is applied before the root is fitted to the window, and InitWindow runs before the
  // windowinit notification, so handlers of that notification see an initialised window.
  root->ApplyScale();
  root->GetWidget()->setGeometry(rect());
  InitWindow();
  manager_.SendNotify(root, notify::kWindowInit);
  return true;
}

void WindowImplBase::ShowWindow(bool show, bool takeFocus) {
  if (!show) {
    hide();
    return;
  }
  // Without focus, the attribute keeps the window from being activated as it shows; it is set
  // again on every show, so a later call with focus activates the window.
  setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
  showNormal();
  if (takeFocus) {
    raise();
    activateWindow();
  }
}

int WindowImplBase::ShowModal() {
  // A second ShowModal while one is running returns -1 at once.
  if (modalLoop_) return -1;
  setWindowModality(Qt::ApplicationModal);
  ShowWindow(true);
  QEventLoop loop;
  modalLoop_ = &loop;
  // Blocks in a nested event loop until Close or the destructor calls exit; the value passed there
  // becomes the result.
  int result = loop.exec();
  modalLoop_ = nullptr;
  hide();
  return result;
}

void WindowImplBase::CenterWindow() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  // Centres on the available area of the window's screen, or of the primary screen when it has
  // none: an 800x600 window on a 1920x1040 area at the origin moves to 559,219.
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void WindowImplBase::Close(int result) {
  if (modalLoop_) {
    modalLoop_->exit(result);
    return;
  }
  // A modeless window is only hidden, not destroyed.
  hide();
}

void WindowImplBase::SetIcon(const QString& file) {
  QIcon icon(CResourceManager::GetInstance().ResolvePath(file));
  if (!icon.isNull()) setWindowIcon(icon);
}

intptr_t WindowImplBase::SendMessage(MessageId message, uintptr_t wParam, intptr_t lParam) {
  bool handled = false;
  // The handled flag is discarded; the caller gets only the return value.
  return HandleMessage(message, wParam, lParam, handled);
}

void WindowImplBase::PostMessage(MessageId message, uintptr_t wParam, intptr_t lParam) {
  // With the window as context, a call still queued when it is destroyed is dropped.
  QMetaObject::invokeMethod(
      this, [this, message, wParam, lParam] { SendMessage(message, wParam, lParam); }, Qt::QueuedConnection);
}

bool WindowImplBase::SendMessageFromWorker(MessageId message, uintptr_t wParam, intptr_t lParam,
                                           const std::function<bool()>& stopRequested, intptr_t* result) {
  // On the UI thread the message is handled directly, which also avoids waiting on a queued call
  // that could only run after this call returns.
  if (QThread::currentThread() == thread()) {
    intptr_t r = SendMessage(message, wParam, lParam);
    if (result) *result = r;
    return true;
  }
  struct Call {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    intptr_t result = 0;
  };
  // The shared state outlives whichever side finishes last, so a call the worker gave up on can
  // still run and write into it.
  auto call = std::make_shared<Call>();
  QMetaObject::invokeMethod(
      this,
      [this, call, message, wParam, lParam] {
        {
          std::lock_guard<std::mutex> hold(call->lock);
          // Checked under the lock, so a message whose worker set abandoned before this point is
          // never handled; once past this check, the message runs even if the worker stops
          // waiting.
          if (call->abandoned) return;
        }
        intptr_t r = SendMessage(message, wParam, lParam);
        std::lock_guard<std::mutex> hold(call->lock);
        call->result = r;
        call->finished = true;
        call->done.notify_all();
      },
      Qt::QueuedConnection);
  // Wait in short slices so the stop request is seen even though nothing
  // wakes this thread for it.
  std::unique_lock<std::mutex> hold(call->lock);
  while (!call->finished) {
    if (stopRequested && stopRequested()) {
      call->abandoned = true;
      return false;
    }
    // With a 5 ms slice, a stop request is noticed within about 5 ms.
    call->done.wait_for(hold, std::chrono::milliseconds(5));
  }
  if (result) *result = call->result;
  return true;
}

void WindowImplBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (root_) root_->GetWidget()->setGeometry(rect());
  // The width goes in wParam and the height in lParam of the windowsize notification.
  if (root_) manager_.SendNotify(root_, notify::kWindowSize, static_cast<uintptr_t>(width()), height());
}

void WindowImplBase::closeEvent(QCloseEvent* event) {
  // The system's close request becomes the close message; a window that
  // handles it decides what closing means.
  bool handled = false;
  // When no handler claims it, the close is accepted; a handler that sets handled keeps the window
  // open.
  HandleMessage(kMsgClose, 0, 0, handled);
  if (handled)
    event->ignore();
  else
    event->accept();
}

void WindowImplBase::mousePressEvent(QMouseEvent* event) {
  // Presses on the caption band that no control took move the window.
  if (event->button() == Qt::LeftButton && event->position().y() < captionHeight_ * manager_.GetScale() &&
      windowHandle()) {
    // The caption height is in layout units scaled like the controls, so 30 at scale 1.5 covers
    // presses above y 45; the platform then moves the window.
    windowHandle()->startSystemMove();
    return;
  }
  QWidget::mousePressEvent(event);
}

void WindowImplBase::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // wParam is 1 when the window became active and 0 when it lost activation.
  if (event->type() == QEvent::ActivationChange) SendMessage(kMsgActivate, isActiveWindow() ? 1 : 0, 0);
}

}  // namespace korvath
