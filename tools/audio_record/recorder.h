#pragma once
// CAudioRecorder: korvath-audio's side of the session bus. It owns the
// audio-recording program's bus name ("com.tarnwell.KorvathQ7.AudioRecord"
// unless told otherwise) and offers, at "/com/tarnwell/KorvathQ7", the peer
// interface "com.tarnwell.KorvathQ7.Peer":
//   AudioLightCommand(u command, i argument)
//   CopyData(u identifier, ay data)      identifier 10: the style colour (kept, traced)
//
// The commands (the program sends 0, 3, 1 when it finds us and 2, 4, 5 when
// it exits):
//   0  the caller becomes the receiver of frames (argument: its process id,
//      traced); we follow it on the bus and end when it leaves
//   1  start streaming: hear the sound and send frames
//   2  stop streaming: stop hearing; nothing is sent while stopped
//   3  send the parameter block now
//   4  forget the receiver (nothing is sent until a new 0)
//   5  end korvath-audio (exit status 0)
// Other commands are answered with "org.freedesktop.DBus.Error.InvalidArgs".
//
// Frames go to the receiver as CopyData(1, 2000 bytes) and the parameter
// block as CopyData(2, 24 bytes) (tools/audio_record/spectrum.h), calls on
// the program's interface "com.tarnwell.KorvathQ7" at the same path. The
// sound source runs only while streaming with a receiver: idle means not
// recording at all. While 8 frames are unanswered (a busy program) further
// frames are dropped rather than queued.
//
// Runs on the Qt thread that made it; the sound source's frames and failure
// come over from its worker by queued calls.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

#include "capture.h"
#include "spectrum.h"

class QDBusServiceWatcher;

namespace korvath::audio {

inline constexpr const char* kAudioRecordBusName = "com.tarnwell.KorvathQ7.AudioRecord";
inline constexpr const char* kObjectPath = "/com/tarnwell/KorvathQ7";
inline constexpr const char* kPeerInterface = "com.tarnwell.KorvathQ7.Peer";
inline constexpr const char* kProgramInterface = "com.tarnwell.KorvathQ7";
// The style colour the program sends (ten 32-bit values).
inline constexpr uint32_t kStyleColourId = 10;
inline constexpr int kMaxFramesInFlight = 8;

// Exit statuses of korvath-audio.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitNoSoundServer = 3;
inline constexpr int kExitBus = 4;

enum AudioCommand : uint32_t {
  kCommandHello = 0,
  kCommandStart = 1,
  kCommandStop = 2,
  kCommandParameters = 3,
  kCommandForget = 4,
  kCommandQuit = 5,
};

class CAudioRecorder : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString busName = kAudioRecordBusName;
    int gainPercent = kDefaultGainPercent;
  };
  CAudioRecorder(QDBusConnection connection, std::unique_ptr<ISoundSource> source, Options options);
  ~CAudioRecorder() override;

  // Offers the object and takes the bus name; false (with *error) when there
  // is no bus or the name belongs to someone else.
  bool Start(QString* error);

  // A command of the peer interface from `sender` (a unique bus name).
  // False for a command outside 0-5.
  bool Command(uint32_t command, int32_t argument, const QString& sender);

  bool Streaming() const { return streaming_; }
  bool Hearing() const { return source_->Running(); }
  QString Receiver() const { return receiver_; }
  long FramesSent() const { return framesSent_; }
  long FramesDropped() const { return framesDropped_; }

 signals:
  // korvath-audio should end with this status (and the message, when not 0).
  void finished(int status, const QString& message);

 private:
  void UpdateHearing();
  void OnFrame(const SoundFrame& frame, unsigned session);
  void OnSourceError(const QString& why, unsigned session);
  void SendCopy(uint32_t identifier, const std::vector<uint8_t>& bytes, bool counted);
  void FollowReceiver();
  void OnReceiverGone(const QString& name);

  QDBusConnection connection_;
  std::unique_ptr<ISoundSource> source_;
  Options options_;
  std::unique_ptr<QObject> object_;  // carries the adaptor
  std::unique_ptr<QDBusServiceWatcher> receiverWatch_;
  bool registered_ = false;
  bool streaming_ = false;
  QString receiver_;
  unsigned session_ = 0;  // frames of an earlier hearing are dropped
  int inFlight_ = 0;
  long framesSent_ = 0;
  long framesDropped_ = 0;
};

}  // namespace korvath::audio
