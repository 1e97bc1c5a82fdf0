/*
 * Serves korvath-audio's D-Bus side. An adaptor on an exported object receives the program's
 * commands, and CAudioRecorder uses them to decide whether the sound source should run; frames go
 * back to the program as CopyData calls. Start registers the object and then the bus name. Command
 * updates receiver_ and streaming_, then calls UpdateHearing, which runs the source only while
 * both are set. Frames and errors arrive on the source's thread and are queued onto this object's
 * thread, each tagged with a session number so that anything from an earlier start is discarded.
 * finished carries the exit status and message.
 */
#include "recorder.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <QPointer>
#include <cstdio>

namespace korvath::audio {
namespace {

void Say(const QString& line) {
  std::fprintf(stderr, "korvath-audio: %s\n", line.toLocal8Bit().constData());
}

}  // namespace

// The object the program calls.
class AudioPeerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.tarnwell.KorvathQ7.Peer")

 public:
  AudioPeerAdaptor(QObject* parent, CAudioRecorder& recorder, QDBusConnection connection)
      : QDBusAbstractAdaptor(parent), recorder_(recorder), connection_(std::move(connection)) {}

 public slots:
  // An unknown command gets an InvalidArgs error. Marking the reply as delayed stops Qt from also
  // sending its own empty reply once the slot returns.
  void AudioLightCommand(uint command, int argument, const QDBusMessage& message) {
    if (!recorder_.Command(command, argument, message.service())) {
      message.setDelayedReply(true);
      connection_.send(
          message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("command must be 0 to 5")));
    }
  }
  void CopyData(uint identifier, const QByteArray& data) {
    // Only the style colour comes this way; korvath-audio shows no colour.
    if (identifier == kStyleColourId)
      Say(QStringLiteral("style colour received (%1 bytes)").arg(data.size()));
  }

 private:
  CAudioRecorder& recorder_;
  QDBusConnection connection_;
};

CAudioRecorder::CAudioRecorder(QDBusConnection connection, std::unique_ptr<ISoundSource> source,
                               Options options)
    : connection_(std::move(connection)), source_(std::move(source)), options_(std::move(options)) {}

// The source is stopped first. The name and object are released only if Start registered both.
CAudioRecorder::~CAudioRecorder() {
  source_->Stop();
  if (registered_) {
    connection_.unregisterService(options_.busName);
    connection_.unregisterObject(kObjectPath);
  }
}

bool CAudioRecorder::Start(QString* error) {
  if (!connection_.isConnected()) {
    if (error) *error = QStringLiteral("no session bus: ") + connection_.lastError().message();
    return false;
  }
  object_ = std::make_unique<QObject>();
  new AudioPeerAdaptor(object_.get(), *this, connection_);  // owned by object_
  // The object is registered before the name, so the name is never owned without something behind
  // it. If the name is taken, the object registration is undone.
  if (!connection_.registerObject(kObjectPath, object_.get(), QDBusConnection::ExportAdaptors)) {
    if (error) *error = QStringLiteral("the object path %1 is taken on this connection").arg(kObjectPath);
    return false;
  }
  if (!connection_.registerService(options_.busName)) {
    connection_.unregisterObject(kObjectPath);
    if (error)
      *error = QStringLiteral("the bus name %1 is taken (is korvath-audio running already?)")
                   .arg(options_.busName);
    return false;
  }
  registered_ = true;
  return true;
}

// Returns false only for an unknown command. Hello makes the caller the receiver and shows the
// argument as its process id. Parameters are sent only once a receiver is known. Quit emits
// finished directly, without the shared UpdateHearing call at the end.
bool CAudioRecorder::Command(uint32_t command, int32_t argument, const QString& sender) {
  switch (command) {
    case kCommandHello:
      receiver_ = sender;
      Say(QStringLiteral("frames go to %1 (process %2)").arg(sender).arg(argument));
      FollowReceiver();
      break;
    case kCommandStart:
      streaming_ = true;
      break;
    case kCommandStop:
      streaming_ = false;
      break;
    case kCommandParameters:
      if (!receiver_.isEmpty()) {
        const ParameterBlock block = MakeParameterBlock(options_.gainPercent);
        SendCopy(kParameterBlockId, EncodeLittleEndian(block.data(), block.size()), false);
      }
      break;
    case kCommandForget:
      receiver_.clear();
      FollowReceiver();
      break;
    case kCommandQuit:
      streaming_ = false;
      UpdateHearing();
      emit finished(kExitOk, QString());
      return true;
    default:
      return false;
  }
  UpdateHearing();
  return true;
}

void CAudioRecorder::FollowReceiver() {
  // Any earlier watch is dropped first, so a forgotten receiver's departure is no longer reported.
  receiverWatch_.reset();
  if (receiver_.isEmpty()) return;
  receiverWatch_ = std::make_unique<QDBusServiceWatcher>(receiver_, connection_,
                                                         QDBusServiceWatcher::WatchForUnregistration);
  connect(receiverWatch_.get(), &QDBusServiceWatcher::serviceUnregistered, this,
          &CAudioRecorder::OnReceiverGone);
  // It may have gone before the watch began.
  if (connection_.interface() && !connection_.interface()->isServiceRegistered(receiver_).value())
    QMetaObject::invokeMethod(
        this, [this, name = receiver_] { OnReceiverGone(name); }, Qt::QueuedConnection);
}

void CAudioRecorder::OnReceiverGone(const QString& name) {
  if (name != receiver_) return;
  Say(QStringLiteral("the program left the bus; ending"));
  streaming_ = false;
  receiver_.clear();
  UpdateHearing();
  emit finished(kExitOk, QString());
}

// The source is started only when streaming is on and a receiver exists. For example, Start
// without Hello changes nothing until Hello arrives.
void CAudioRecorder::UpdateHearing() {
  const bool wanted = streaming_ && !receiver_.isEmpty();
  if (wanted == source_->Running()) return;
  if (!wanted) {
    source_->Stop();
    return;
  }
  // Each start gets a new session number, so queued frames and errors from the previous start fail
  // the session check.
  const unsigned session = ++session_;
  // QPointer turns a callback queued after this recorder is destroyed into a no-op.
  QPointer<CAudioRecorder> self(this);
  std::string error;
  const bool started = source_->Start(
      [self, session](const SoundFrame& frame) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, frame, session] {
              if (self) self->OnFrame(frame, session);
            },
            Qt::QueuedConnection);
      },
      [self, session](const std::string& why) {
        const QString text = QString::fromStdString(why);
        QMetaObject::invokeMethod(
            self.data(),
            [self, text, session] {
              if (self) self->OnSourceError(text, session);
            },
            Qt::QueuedConnection);
      },
      &error);
  // A failed start is handled like a later error for the current session, so it ends with
  // kExitNoSoundServer.
  if (!started) OnSourceError(QString::fromStdString(error), session);
}

void CAudioRecorder::OnFrame(const SoundFrame& frame, unsigned session) {
  // A frame heard before a stop, or for a receiver since forgotten, is not sent.
  if (session != session_ || !streaming_ || receiver_.isEmpty() || !source_->Running()) return;
  // At most kMaxFramesInFlight frame calls may wait for a reply at once. Further frames are
  // counted as dropped instead of piling up on the bus.
  if (inFlight_ >= kMaxFramesInFlight) {
    ++framesDropped_;
    return;
  }
  SendCopy(kSoundFrameId, EncodeLittleEndian(frame.data(), frame.size()), true);
}

void CAudioRecorder::OnSourceError(const QString& why, unsigned session) {
  if (session != session_) return;
  source_->Stop();
  streaming_ = false;
  emit finished(kExitNoSoundServer, why);
}

void CAudioRecorder::SendCopy(uint32_t identifier, const std::vector<uint8_t>& bytes, bool counted) {
  QDBusMessage call = QDBusMessage::createMethodCall(receiver_, kObjectPath, kProgramInterface, "CopyData");
  // Auto-start is off, so a call never launches the receiver by its bus name.
  call.setAutoStartService(false);
  call << QVariant::fromValue<uint>(identifier)
       << QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  // The parameter block is sent without waiting for a reply and does not count toward inFlight_.
  if (!counted) {
    connection_.send(call);
    return;
  }
  ++inFlight_;
  ++framesSent_;
  auto* watch = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
  // inFlight_ drops when the call ends, whether it returned normally or with an error, so a slow
  // receiver only holds back frames while it is busy.
  connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    --inFlight_;
    w->deleteLater();
  });
}

}  // namespace korvath::audio

#include "recorder.moc"
