// korvath-audio: the audio-recording program of the sound-reactive keyboard
// lighting. It hears what the computer plays (the monitor of the default
// output, through the sound server), turns it into spectrum frames and sends
// them to the program over the session bus while the program asks for them.
// The program starts it when the keyboard's sound-reactive effect is chosen.
//
//   korvath-audio [--bus-name NAME] [--source NAME] [--gain PERCENT]
//
// Exit status: 0 asked to end (command 5, the program left the bus, SIGTERM
// or SIGINT); 1 bad arguments; 3 no sound server (or it went away, or the
// source cannot be recorded); 4 no session bus, or the bus name is taken.
// Every failure is one line on stderr beginning "korvath-audio: ".
// Frames, parameters and commands: tools/audio_record/spectrum.h, recorder.h.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture.h"
#include "recorder.h"

using namespace korvath::audio;

namespace {

constexpr const char* kUsage =
    "usage: korvath-audio [--bus-name NAME] [--source NAME] [--gain PERCENT] [--help] [--version]\n"
    "Hears what the computer plays and sends its spectrum to the Tarnwell Korvath Q7\n"
    "program over the session bus, for the keyboard's sound-reactive lighting.\n"
    "  --bus-name NAME   the bus name to own (com.tarnwell.KorvathQ7.AudioRecord)\n"
    "  --source NAME     the sound server's source to record (@DEFAULT_MONITOR@,\n"
    "                    the monitor of the default output)\n"
    "  --gain PERCENT    how strongly the keyboard's bars follow the sound, 1-400 (100)\n"
    "Exit status: 0 asked to end, 1 bad arguments, 3 no sound server,\n"
    "4 no session bus or the bus name is taken.\n"
    "PULSE_SERVER names the sound server (PulseAudio, or PipeWire's pulse server).\n";

// How long the sound server may take to answer at start.
constexpr std::chrono::milliseconds kServerCheckTimeout{5000};

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "korvath-audio: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CAudioRecorder::Options options;
  std::string source = "@DEFAULT_MONITOR@";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return !out->empty();
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("korvath-audio %s\n", KORVATH_VERSION);
      return kExitOk;
    } else if (arg == "--bus-name" && value(&text)) {
      options.busName = QString::fromStdString(text);
    } else if (arg == "--source" && value(&text)) {
      source = text;
    } else if (arg == "--gain" && value(&text)) {
      char* end = nullptr;
      const long gain = std::strtol(text.c_str(), &end, 10);
      if (*end != '\0' || gain < kMinGainPercent || gain > kMaxGainPercent)
        return Fail(kExitUsage, "--gain takes a percentage from 1 to 400, not " + text + "\n" + kUsage);
      options.gainPercent = static_cast<int>(gain);
    } else {
      return Fail(kExitUsage, "unknown or incomplete argument " + arg + "\n" + kUsage);
    }
  }

  std::string why;
  if (!CheckSoundServer(&why, kServerCheckTimeout))
    return Fail(kExitNoSoundServer, "no sound server (PulseAudio or PipeWire): " + why);

  QCoreApplication app(argc, argv);
  // SIGTERM and SIGINT end the loop in order (the recording stops first).
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(kExitUsage, "cannot make a pipe");
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] { app.exit(kExitOk); });

  CAudioRecorder recorder(QDBusConnection::sessionBus(), std::make_unique<CPulseCapture>(source), options);
  QString error;
  if (!recorder.Start(&error)) return Fail(kExitBus, error.toStdString());
  int status = kExitOk;
  QObject::connect(&recorder, &CAudioRecorder::finished, &app, [&](int code, const QString& message) {
    status = code;
    if (!message.isEmpty()) std::fprintf(stderr, "korvath-audio: %s\n", message.toLocal8Bit().constData());
    app.exit(code);
  });
  std::fprintf(stderr, "korvath-audio: on the bus as %s\n", options.busName.toLocal8Bit().constData());
  const int loop = app.exec();
  return status != kExitOk ? status : loop;
}
