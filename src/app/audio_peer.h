#pragma once
// The audio-recording program (korvath-audio) seen from the program: finding
// it on the session bus, greeting it, and starting it.
//
// CAudioRecordLink watches the program's bus name (QDBusServiceWatcher: no
// polling). Whenever the name appears, and once at start when it is already
// there, the program sends it the audio-light commands 0 (with this
// process's id), 3 and 1, in this order (for korvath-audio: frames go to us,
// send the parameter block, start streaming), then calls `afterGreeting`
// (the style colour is sent there).
//
// CAudioRecorderLauncher starts korvath-audio when the keyboard's
// sound-reactive effect is chosen and it is neither running (started by us)
// nor on the bus: never twice. The program is the "korvath-audio" beside
// our own executable, else the one on PATH; it is started with an argument
// vector (no shell) and the bus name to own. When it cannot be found or
// started, or it ends with a failure, `onProblem` gets a language text id
// and the detail (its last line on stderr): exit status 3 means no sound
// server. It runs as our child: when the window goes it is asked to end
// (SIGTERM) and waited for a bounded time.
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <functional>
#include <memory>

#include "app/audio_link.h"

class QDBusServiceWatcher;

namespace korvath {

class CDbusService;
class CMorvanixKeyboardDevice;

// Audio-light commands for korvath-audio: start and stop streaming.
inline constexpr uint32_t kAudioCommandStart = 1;
inline constexpr uint32_t kAudioCommandStop = 2;
// The language texts of the recorder's problems.
inline constexpr const char* kAudioNoServerText = "light_audio_no_server_text";
inline constexpr const char* kAudioNotInstalledText = "light_audio_not_installed_text";
inline constexpr const char* kAudioFailedText = "light_audio_failed_text";
// korvath-audio's exit status when no sound server answers.
inline constexpr int kAudioRecorderNoServerStatus = 3;
inline constexpr const char* kAudioRecorderProgram = "korvath-audio";

class CAudioRecordLink : public QObject {
  Q_OBJECT
 public:
  CAudioRecordLink(CDbusService& service, QDBusConnection connection, QString audioRecordName,
                   std::function<void()> afterGreeting);
  ~CAudioRecordLink() override;
  // Starts watching; greets the program when it is on the bus already.
  void Start();
  int Greetings() const { return greetings_; }

 private:
  void Greet();

  CDbusService& service_;
  QDBusConnection connection_;
  QString name_;
  std::function<void()> afterGreeting_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  int greetings_ = 0;
};

class CAudioRecorderLauncher : public QObject {
  Q_OBJECT
 public:
  enum class Outcome { kStarted, kAlreadyThere, kNotInstalled, kCannotStart };
  using ProblemSink = std::function<void(const QString& textId, const QString& detail)>;

  // `presentOnBus` says whether the recorder's name is on the bus.
  CAudioRecorderLauncher(QString busName, std::function<bool()> presentOnBus, ProblemSink onProblem);
  ~CAudioRecorderLauncher() override;

  Outcome EnsureRunning();
  // The program to start (tests); empty: FindProgram().
  void SetProgram(const QString& path) { program_ = path; }
  // Beside our own executable, else on PATH; empty when neither.
  static QString FindProgram();
  bool Running() const { return process_ && process_->state() != QProcess::NotRunning; }
  int Starts() const { return starts_; }

 private:
  void OnFinished(int status, QProcess::ExitStatus how);

  QString busName_;
  std::function<bool()> presentOnBus_;
  ProblemSink onProblem_;
  QString program_;
  std::unique_ptr<QProcess> process_;
  QByteArray errorTail_;  // the last bytes it wrote to stderr
  int starts_ = 0;
};

// The first keyboard's audio inputs: the spectrum input's first 25 values
// and the six parameters go to its lighting preview.
class CKeyboardAudioInput : public IAudioKeyboardInput {
 public:
  explicit CKeyboardAudioInput(CMorvanixKeyboardDevice& keyboard) : keyboard_(keyboard) {}
  void AudioSpectrumInput(const int32_t* values, size_t count) override;
  void AudioParametersInput(const int32_t* values, size_t count) override;

 private:
  CMorvanixKeyboardDevice& keyboard_;
};

}  // namespace korvath
