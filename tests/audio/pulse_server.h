#pragma once
// A private PulseAudio server for the sound tests: a null sink (the default
// output, so its monitor is what korvath-audio hears) and a Unix socket in
// a temporary folder, with its own HOME and XDG_RUNTIME_DIR. PULSE_SERVER
// points this process, and every program it starts, at it while it runs.
// A tone is made with sox and played into the sink with paplay.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>

namespace korvath::test {

// Processes events until `done` holds or `boundMs` has passed.
inline bool WaitOn(const std::function<bool()>& done, int boundMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < boundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

inline bool HaveProgram(const char* name) {
  return !QStandardPaths::findExecutable(name).isEmpty();
}

class PulseServer {
 public:
  ~PulseServer() { Stop(); }

  // Starts the server and waits until it answers; false with Error().
  bool Start() {
    if (!dir_.isValid()) return Fail("no temporary folder");
    for (const char* sub : {"home", "run"}) QDir(dir_.path()).mkpath(sub);
    QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    socket_ = dir_.filePath("native");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir_.filePath("home"));
    env.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
    env.remove("PULSE_SERVER");
    // Off the session bus (and no bus of its own through the display): two
    // servers of parallel tests would both want the name org.PulseAudio1.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    server_ = std::make_unique<QProcess>();
    server_->setProcessEnvironment(env);
    server_->setProcessChannelMode(QProcess::MergedChannels);
    server_->setStandardOutputFile(dir_.filePath("server.log"));
    server_->start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                                  "module-null-sink sink_name=korvath_null", "-L",
                                  "module-native-protocol-unix auth-anonymous=1 socket=" + socket_});
    if (!server_->waitForStarted(20000)) return Fail("pulseaudio did not start: " + server_->errorString());
    if (!WaitOn([&] { return QFile::exists(socket_) || server_->state() == QProcess::NotRunning; }) ||
        !QFile::exists(socket_))
      return Fail("pulseaudio made no socket; its log: " + Log());
    setenv("PULSE_SERVER", ("unix:" + socket_).toLocal8Bit().constData(), 1);
    // The null sink is the default output (it is the only one; said anyway).
    QProcess pactl;
    pactl.start("pactl", {"set-default-sink", "korvath_null"});
    if (!pactl.waitForFinished(20000) || pactl.exitCode() != 0)
      return Fail("pactl set-default-sink failed: " + QString::fromLocal8Bit(pactl.readAllStandardError()));
    return true;
  }

  // Plays a tone of `hz` into the sink for `seconds`, its loudness swinging
  // between half and full `amplitude` three times a second (so that its
  // spectrum keeps changing from frame to frame).
  bool PlayTone(double hz, double amplitude, int seconds) {
    StopTone();
    const QString file = dir_.filePath("tone.wav");
    QProcess sox;
    sox.start("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", file, "synth", QString::number(seconds),
                      "sine", QString::number(hz), "tremolo", "3", "50", "vol", QString::number(amplitude)});
    if (!sox.waitForFinished(20000) || sox.exitCode() != 0)
      return Fail("sox could not make the tone: " + QString::fromLocal8Bit(sox.readAllStandardError()));
    player_ = std::make_unique<QProcess>();
    player_->start("paplay", {file});
    if (!player_->waitForStarted(20000)) return Fail("paplay did not start: " + player_->errorString());
    return true;
  }
  void StopTone() {
    if (!player_) return;
    player_->kill();
    player_->waitForFinished(10000);
    player_.reset();
  }

  void Stop() {
    StopTone();
    unsetenv("PULSE_SERVER");
    if (!server_) return;
    server_->terminate();
    if (!server_->waitForFinished(10000)) {
      server_->kill();
      server_->waitForFinished(10000);
    }
    server_.reset();
  }

  QString Error() const { return error_; }
  QString Log() const {
    QFile log(dir_.filePath("server.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000)) : QString();
  }

 private:
  bool Fail(const QString& why) {
    error_ = why;
    return false;
  }

  QTemporaryDir dir_;
  QString socket_;
  std::unique_ptr<QProcess> server_;
  std::unique_ptr<QProcess> player_;
  QString error_;
};

}  // namespace korvath::test
