/*
 * Turns logind's PrepareForSleep signal into the suspend and resume callbacks and keeps a delay
 * sleep inhibitor around them. Start subscribes through a SleepSignalReceiver, whose slot forwards
 * to OnPrepareForSleep, then asks for the inhibitor asynchronously. The reply is stored in
 * inhibitor_ only while sleeping_ is false. On each change of state OnPrepareForSleep flips
 * sleeping_, runs the matching callback, then drops the inhibitor on suspend or asks for a new one
 * on resume.
 */
#include "app/sleep_monitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

#include "common/trace.h"

namespace korvath {
namespace {

constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

}  // namespace

// Receives logind's signal (a slot is what the bus connection delivers to).
class SleepSignalReceiver : public QObject {
  Q_OBJECT
 public:
  explicit SleepSignalReceiver(CSleepMonitor& monitor) : monitor_(monitor) {}

 public slots:
  void PrepareForSleep(bool start) { monitor_.OnPrepareForSleep(start); }

 private:
  CSleepMonitor& monitor_;
};

CSleepMonitor::CSleepMonitor(std::function<void()> onSuspend, std::function<void()> onResume,
                             QDBusConnection connection, QString logindService)
    : onSuspend_(std::move(onSuspend)),
      onResume_(std::move(onResume)),
      connection_(std::move(connection)),
      service_(std::move(logindService)) {}

CSleepMonitor::~CSleepMonitor() {
  if (active_)
    connection_.disconnect(service_, kLogindPath, kLogindManager, "PrepareForSleep", receiver_.get(),
                           SLOT(PrepareForSleep(bool)));
  // Pending lock requests are children of the receiver and die with it.
}

bool CSleepMonitor::Start() {
  // A second Start adds no second subscription and no second inhibitor request.
  if (active_) return true;
  if (!connection_.isConnected()) {
    Trace("power", "no system bus: suspend and resume are not followed");
    return false;
  }
  // The receiver must exist before connect, since the slot lives on it. It is dropped again when
  // connect fails, leaving the monitor inert.
  receiver_ = std::make_unique<SleepSignalReceiver>(*this);
  if (!connection_.connect(service_, kLogindPath, kLogindManager, "PrepareForSleep", receiver_.get(),
                           SLOT(PrepareForSleep(bool)))) {
    Trace("power", "cannot follow PrepareForSleep: " + connection_.lastError().message().toStdString());
    receiver_.reset();
    return false;
  }
  active_ = true;
  TakeInhibitor();
  return true;
}

void CSleepMonitor::TakeInhibitor() {
  QDBusMessage call = QDBusMessage::createMethodCall(service_, kLogindPath, kLogindManager, "Inhibit");
  call << QStringLiteral("sleep") << QStringLiteral("Tarnwell Korvath Q7")
       << QStringLiteral("Handing the lighting back to the devices") << QStringLiteral("delay");
  // When no logind runs, the bus does not start one: the call fails and the reply handler only
  // traces it.
  call.setAutoStartService(false);
  // Both the watcher and the reply handler's context are the receiver, so a reply that arrives
  // after the receiver is gone never reaches this object.
  auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), receiver_.get());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver_.get(),
                   [this](QDBusPendingCallWatcher* finished) {
                     QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                     finished->deleteLater();
                     if (reply.isError()) {
                       Trace("power", "no sleep delay lock: " + reply.error().message().toStdString());
                       return;
                     }
                     // A lock that arrives while the machine goes to sleep is let go at once.
                     if (!sleeping_) inhibitor_ = reply.value();
                   });
}

void CSleepMonitor::OnPrepareForSleep(bool start) {
  // sleeping_ starts false, so a first "false" (resume without a suspend) is ignored too.
  if (start == sleeping_) return;  // repeated announcement
  sleeping_ = start;
  if (start) {
    Trace("power", "suspend");
    if (onSuspend_) onSuspend_();
    // The lock is closed only after the suspend callback has returned, which is what makes logind
    // wait for that callback.
    inhibitor_ = QDBusUnixFileDescriptor();  // closing the lock lets the machine sleep
  } else {
    Trace("power", "resume");
    if (onResume_) onResume_();
    TakeInhibitor();
  }
}

}  // namespace korvath

#include "sleep_monitor.moc"
