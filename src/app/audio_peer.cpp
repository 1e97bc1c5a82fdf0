/*
 * Connects the program to the audio-recording program. CAudioRecordLink greets it over the bus,
 * CAudioRecorderLauncher starts it as a child and reports its failures, and CKeyboardAudioInput
 * hands decoded levels and parameters to the keyboard's preview. The link needs Start() once;
 * after that the watcher calls Greet on each registration. The launcher holds one QProcess and the
 * newest stderr bytes, which OnFinished turns into the detail for onProblem.
 */
#include "app/audio_peer.h"

#include <QCoreApplication>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <array>

#include "app/dbus_service.h"
#include "common/trace.h"
#include "devices/pages/keyboard_page.h"

namespace korvath {
namespace {

// The greeting: frames to us (with our process id), the parameter block, start.
constexpr uint32_t kCommandHello = 0;
// Sent between hello and start: Greet's order is 0, 3, 1, not the numeric order.
constexpr uint32_t kCommandParameters = 3;
constexpr uint32_t kCommandStart = 1;
// How much of the recorder's stderr is kept for the notice.
constexpr qsizetype kErrorTailBytes = 2048;
// How long the recorder gets to end when the window goes.
constexpr int kEndWaitMs = 2000;

void TraceAudio(const QString& line) {
  Trace("audio", line.toStdString());
}

}  // namespace

CAudioRecordLink::CAudioRecordLink(CDbusService& service, QDBusConnection connection, QString audioRecordName,
                                   std::function<void()> afterGreeting)
    : service_(service),
      connection_(std::move(connection)),
      name_(std::move(audioRecordName)),
      afterGreeting_(std::move(afterGreeting)) {}

CAudioRecordLink::~CAudioRecordLink() = default;

void CAudioRecordLink::Start() {
  // A second Start() is ignored because the watcher exists; without a bus connection nothing is
  // watched and nobody is greeted.
  if (watcher_ || !connection_.isConnected()) return;
  watcher_ =
      std::make_unique<QDBusServiceWatcher>(name_, connection_, QDBusServiceWatcher::WatchForRegistration);
  connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this](const QString& name) {
    if (name == name_) Greet();
  });
  // The watcher reports only registrations from now on, so a recorder already on the bus is
  // greeted here directly.
  if (service_.IsAudioRecordPresent()) Greet();
}

void CAudioRecordLink::Greet() {
  ++greetings_;
  TraceAudio(QStringLiteral("the audio-recording program is on the bus: ") + name_);
  service_.SendAudioLightCommand(kCommandHello, static_cast<int32_t>(QCoreApplication::applicationPid()));
  service_.SendAudioLightCommand(kCommandParameters);
  service_.SendAudioLightCommand(kCommandStart);
  // afterGreeting runs only after all three commands went out.
  if (afterGreeting_) afterGreeting_();
}

CAudioRecorderLauncher::CAudioRecorderLauncher(QString busName, std::function<bool()> presentOnBus,
                                               ProblemSink onProblem)
    : busName_(std::move(busName)),
      presentOnBus_(std::move(presentOnBus)),
      onProblem_(std::move(onProblem)) {}

CAudioRecorderLauncher::~CAudioRecorderLauncher() {
  if (!process_) return;
  // Disconnecting first keeps OnFinished, and so onProblem, from running while this object is
  // destroyed.
  process_->disconnect(this);
  if (process_->state() == QProcess::NotRunning) return;
  process_->terminate();
  // The child is asked to end; if it has not ended within kEndWaitMs it is killed and waited for
  // once more.
  if (!process_->waitForFinished(kEndWaitMs)) {
    process_->kill();
    process_->waitForFinished(kEndWaitMs);
  }
}

QString CAudioRecorderLauncher::FindProgram() {
  const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(kAudioRecorderProgram));
  if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
  return QStandardPaths::findExecutable(kAudioRecorderProgram);
}

CAudioRecorderLauncher::Outcome CAudioRecorderLauncher::EnsureRunning() {
  // A child of ours still running, or a recorder found on the bus, means nothing new is started.
  if (Running() || (presentOnBus_ && presentOnBus_())) return Outcome::kAlreadyThere;
  const QString program = program_.isEmpty() ? FindProgram() : program_;
  if (program.isEmpty()) {
    TraceAudio(QStringLiteral("korvath-audio is not installed"));
    if (onProblem_) onProblem_(kAudioNotInstalledText, QString());
    return Outcome::kNotInstalled;
  }
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program);
  process_->setArguments({QStringLiteral("--bus-name"), busName_});
  process_->setStandardOutputFile(QProcess::nullDevice());
  errorTail_.clear();
  connect(process_.get(), &QProcess::readyReadStandardError, this, [this] {
    errorTail_ += process_->readAllStandardError();
    // Keeps only the newest bytes: 3000 gathered bytes become the last 2048.
    if (errorTail_.size() > kErrorTailBytes) errorTail_ = errorTail_.right(kErrorTailBytes);
  });
  connect(process_.get(), &QProcess::finished, this, &CAudioRecorderLauncher::OnFinished);
  ++starts_;
  process_->start();
  if (!process_->waitForStarted(kEndWaitMs)) {
    const QString why = process_->errorString();
    TraceAudio(QStringLiteral("korvath-audio did not start: ") + why);
    // The failed process stays in process_ but sends this object nothing more; Running() is then
    // false, so a later call may try again.
    process_->disconnect(this);
    if (onProblem_) onProblem_(kAudioFailedText, why);
    return Outcome::kCannotStart;
  }
  TraceAudio(QStringLiteral("started ") + program);
  return Outcome::kStarted;
}

void CAudioRecorderLauncher::OnFinished(int status, QProcess::ExitStatus how) {
  errorTail_ += process_->readAllStandardError();
  // The last line it wrote says why.
  const QList<QByteArray> lines = errorTail_.trimmed().split('\n');
  const QString detail = lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.back().trimmed());
  TraceAudio(QStringLiteral("korvath-audio ended with status %1: %2").arg(status).arg(detail));
  // A normal exit with status 0 is no problem; a normal exit with status 3 gives the no-server
  // text, anything else the failed text.
  if (how == QProcess::NormalExit && status == 0) return;
  if (onProblem_)
    onProblem_(how == QProcess::NormalExit && status == kAudioRecorderNoServerStatus ? kAudioNoServerText
                                                                                     : kAudioFailedText,
               detail);
}

void CKeyboardAudioInput::AudioSpectrumInput(const int32_t* values, size_t count) {
  std::array<int32_t, kAudioBandCount> levels{};
  // At most kAudioBandCount values are copied; fewer leave the remaining bands at zero.
  std::copy_n(values, std::min(count, levels.size()), levels.begin());
  keyboard_.Preview().AudioSpectrum(levels);
}

void CKeyboardAudioInput::AudioParametersInput(const int32_t* values, size_t count) {
  std::array<int32_t, kAudioParameterCount> parameters{};
  std::copy_n(values, std::min(count, parameters.size()), parameters.begin());
  keyboard_.Preview().AudioParameters(parameters);
}

}  // namespace korvath
