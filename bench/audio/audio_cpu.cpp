// korvath-audio's CPU while music plays: a private PulseAudio server with a
// null sink, a tone (1008 Hz, its loudness swinging three times a second)
// played into it with paplay, and this program as the receiver of frames on
// the session bus. Each run starts korvath-audio, greets it (commands 0, 3,
// 1), lets it stream for a fixed wall time, ends it (command 5) and takes
// its CPU time from wait4's resource usage: user + system over the wall time
// from start to exit, in percent of one core. Prints each run with the load
// average seen at its start, then min/median/max.
//   korvath_bench_audio_cpu [SECONDS] [RUNS]      (defaults 20 s, 5 runs)
// Needs the session bus: without DBUS_SESSION_BUS_ADDRESS it runs itself
// under dbus-run-session. Build korvath-audio in the same tree (Release).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The program's CopyData: counts the frames.
class Receiver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.tarnwell.KorvathQ7")
 public slots:
  void CopyData(uint identifier, const QByteArray&) { frames += identifier == 1; }

 public:
  long frames = 0;
};

void RunEvents(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

bool RunEventsUntil(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < boundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

QString LoadAverage() {
  QFile f("/proc/loadavg");
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QString("?");
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "korvath_bench_audio_cpu: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("dbus-run-session", args.data());
    return Fail("no session bus and no dbus-run-session");
  }
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const QString program = QCoreApplication::applicationDirPath() + "/korvath-audio";
  if (!QFile::exists(program)) return Fail("build korvath-audio beside this program first");

  // The sound server and the tone.
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("home");
  QDir(dir.path()).mkpath("run");
  QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString socket = dir.filePath("native");
  QProcess server;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", dir.filePath("home"));
  env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
  // Off the session bus (and no bus of its own through the display): two
  // servers of parallel tests would both want the name org.PulseAudio1.
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  server.setProcessEnvironment(env);
  server.setStandardOutputFile(QProcess::nullDevice());
  server.setStandardErrorFile(QProcess::nullDevice());
  server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                              "module-null-sink sink_name=bench_null", "-L",
                              "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
  if (!server.waitForStarted(20000) || !RunEventsUntil([&] { return QFile::exists(socket); }, 20000))
    return Fail("pulseaudio did not start");
  setenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit().constData(), 1);
  const QString tone = dir.filePath("tone.wav");
  if (QProcess::execute("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth",
                                QString::number(seconds * runs + 60 * runs), "sine", "1008", "tremolo", "3",
                                "50", "vol", "0.5"}) != 0)
    return Fail("sox could not make the tone");
  QProcess player;
  player.start("paplay", {tone});
  if (!player.waitForStarted(20000)) return Fail("paplay did not start");

  QDBusConnection bus = QDBusConnection::sessionBus();
  Receiver receiver;
  if (!bus.registerObject("/com/tarnwell/KorvathQ7", &receiver, QDBusConnection::ExportAllSlots))
    return Fail("cannot offer the receiver on the bus");
  const QString name = "com.tarnwell.KorvathQ7.AudioRecord.Bench" + QString::number(getpid());
  auto command = [&](uint c, int argument) {
    QDBusMessage call = QDBusMessage::createMethodCall(name, "/com/tarnwell/KorvathQ7",
                                                       "com.tarnwell.KorvathQ7.Peer", "AudioLightCommand");
    call << c << argument;
    bus.call(call, QDBus::Block, 10000);
  };

  std::vector<double> percents;
  std::printf("korvath-audio CPU while a tone plays: %d runs of %d s\n", runs, seconds);
  for (int run = 0; run < runs; ++run) {
    const QString load = LoadAverage();
    const QByteArray path = program.toLocal8Bit(), nameBytes = name.toLocal8Bit();
    char* const args[] = {const_cast<char*>(path.constData()), const_cast<char*>("--bus-name"),
                          const_cast<char*>(nameBytes.constData()), nullptr};
    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, args, environ) != 0)
      return Fail("cannot start it");
    if (!RunEventsUntil([&] { return bus.interface()->isServiceRegistered(name).value(); }, 20000))
      return Fail("korvath-audio did not come onto the bus");
    receiver.frames = 0;
    command(0, static_cast<int>(getpid()));
    command(3, 0);
    command(1, 0);
    RunEvents(seconds * 1000);
    const long frames = receiver.frames;
    command(5, 0);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return Fail("wait4 failed");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double percent = 100.0 * cpu / wall;
    percents.push_back(percent);
    std::printf("run %d: %.2f%% of one core (%.2f s CPU in %.1f s), %.1f frames/s, exit %d, load %s\n",
                run + 1, percent, cpu, wall, double(frames) / seconds,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, load.toLatin1().constData());
  }
  std::sort(percents.begin(), percents.end());
  std::printf("korvath-audio CPU: min %.2f%%, median %.2f%%, max %.2f%% of one core\n", percents.front(),
              percents[percents.size() / 2], percents.back());
  player.kill();
  player.waitForFinished(5000);
  server.terminate();
  server.waitForFinished(10000);
  return 0;
}

#include "audio_cpu.moc"
