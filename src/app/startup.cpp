#include "app/startup.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "app/control_classes.h"
#include "app/dbus_service.h"
#include "app/main_wnd.h"
#include "app/program_fonts.h"
#include "app/single_instance.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/trace.h"
#include "emulator/emulator.h"
#include "input/device_hook.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

constexpr const char* kTitle = "Tarnwell Korvath Q7 Interface";

// SIGTERM and SIGINT (logout, Ctrl+C) end the program the orderly way, as
// the tray menu's exit does. The handler frees a grabbed keyboard at once
// (the event loop may be busy) and writes a byte; the event loop does the
// rest.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  input::ReleaseKeyboardFromSignal();
  char byte = 1;
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
}

// --emulate: every product plugged into a built-in emulator, and the HID
// layer pointed at it, so the program can be tried without hardware.
std::unique_ptr<emu::Emulator> StartEmulator() {
  auto emulator = std::make_unique<emu::Emulator>();
  if (!emulator->Start()) {
    Trace("app", "emulator did not start: " + emulator->Error());
    return nullptr;
  }
  for (emu::Product product :
       {emu::Product::kMouse, emu::Product::kKeyboard, emu::Product::kMousePad, emu::Product::kHeadset})
    emulator->Plug(product);
  // Batteries that move while a person watches: the mouse loses a percent a
  // minute, and a phone lies on the pad's charger.
  emu::Battery mouse = emulator->BatteryOf(emu::Model::kMouse);
  mouse.step = std::chrono::minutes(1);
  emulator->SetBattery(emu::Model::kMouse, mouse);
  emu::Battery pad = emulator->BatteryOf(emu::Model::kMousePad);
  pad.phone = emu::PhoneKind::kIphone;
  emulator->SetBattery(emu::Model::kMousePad, pad);
  setenv("KORVATH_SYSFS_ROOT", emulator->SysfsRoot().c_str(), 1);
  setenv("KORVATH_DEV_ROOT", emulator->DevRoot().c_str(), 1);
  Trace("app", "emulated devices under " + emulator->Root().string());
  return emulator;
}

// Tells the user why the program cannot run, on stderr (the traces may be
// off), and gives the exit status that says it did not.
int StartFailure(const QString& why) {
  std::fprintf(stderr, "korvath: %s\n", why.toLocal8Bit().constData());
  return 1;
}

// The program's options, on `parser`.
struct Options {
  QCommandLineOption emulate{
      "emulate",
      "Plug an emulated mouse, keyboard, mouse pad and headset into the program instead "
      "of using the real devices."};
  QCommandLineOption hidden{"hidden", "Start in the system tray, without showing the window."};
  QCommandLineOption help;
  QCommandLineOption version;

  explicit Options(QCommandLineParser& parser)
      : help(parser.addHelpOption()), version(parser.addVersionOption()) {
    parser.setApplicationDescription(
        "Configures the Tarnwell Korvath Q7 mouse, keyboard, mouse pad and headset.");
    parser.addOption(emulate);
    parser.addOption(hidden);
  }
};

// --help and --version print and end the process with 0 before the window
// system is asked for anything, so they work without a display.
void AnswerHelpAndVersion(int argc, char** argv) {
  QCoreApplication core(argc, argv);
  QCommandLineParser parser;
  Options options(parser);
  parser.parse(core.arguments());  // other mistakes are told once the window system's options are gone
  if (parser.isSet(options.help)) parser.showHelp(0);
  if (parser.isSet(options.version)) parser.showVersion();
}

}  // namespace

int RunProgram(int argc, char** argv) {
  QCoreApplication::setApplicationName("korvath");
  QCoreApplication::setApplicationVersion(KORVATH_VERSION);
  AnswerHelpAndVersion(argc, argv);

  QApplication app(argc, argv);
  // The desktop file, the icon and the session-bus name share one id: the
  // window system links the window to its menu entry through it.
  QGuiApplication::setDesktopFileName(kDbusServiceName);
  app.setQuitOnLastWindowClosed(false);
  // What is left after Qt took its own options (-platform...): an unknown
  // option prints the reason and ends the process with 1.
  QCommandLineParser parser;
  Options options(parser);
  parser.process(app);
  const bool emulate = parser.isSet(options.emulate);
  const bool hidden = parser.isSet(options.hidden);

  ProgramFonts fonts;
  fonts.Load(QString::fromStdString((ProgramDataDir() / "Font").string()));

  MessageId gamingDevice = NamedMessage(msgname::kGamingDevice);
  Trace("app", "软件标示：" + std::to_string(gamingDevice));

  SingleInstance guard;
  if (!guard.TryAcquire()) {
    // Another instance runs: bring it to the front and end.
    if (!guard.NotifyRunning(0, 1)) Trace("app", "the running instance did not answer");
    return 0;
  }

  // A later start is heard from now on, not only once the window is built
  // (which takes a while): it would otherwise find no one to tell and end
  // without bringing this program up. Its message waits for the event loop,
  // when the window exists.
  std::unique_ptr<CMainWnd> window;
  guard.Listen([&window, gamingDevice](uintptr_t wParam, intptr_t lParam) {
    if (window) window->SendMessage(gamingDevice, wParam, lParam);
  });

  // Signals are caught from here on: a SIGTERM that comes while the window is
  // still being built waits in the pipe until the event loop runs, instead of
  // ending the program without its orderly shutdown.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&window] {
      char byte;
      [[maybe_unused]] ssize_t n = read(signalPipe[0], &byte, 1);
      QString exit = "exit";
      if (window) window->SendMessage(kMsgMenuItem, 0, reinterpret_cast<intptr_t>(&exit));
    });
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
  }

  // The emulator comes up before anything looks for devices.
  std::unique_ptr<emu::Emulator> emulator = emulate ? StartEmulator() : nullptr;

  // Without its skin the program has no window to show: say where it
  // looked and end with a failure status.
  CResourceManager& resources = CResourceManager::GetInstance();
  if (!resources.LoadResource("res.xml"))
    return StartFailure("cannot load the skin: " + resources.ResolvePath("res.xml") +
                        " is missing or malformed (is the program installed completely? KORVATH_DATA_DIR "
                        "names another data folder)");
  resources.LoadLanguage("language/en.xml");
  RegisterControlClasses();

  window = std::make_unique<CMainWnd>();
  window->SetStartHidden(hidden);
  if (!window->Create(nullptr, kTitle, QSize(800, 572)))
    return StartFailure("cannot build the main window from the skin " + resources.ResolvePath("XML_MAIN"));
  window->CenterWindow();

  app.exec();

  // Shutdown, in order: the window (its workers are already stopped), the
  // skin's resources, the guard, the fonts.
  window.reset();
  if (emulator) emulator->Stop();
  resources.Release();
  return 0;
}

}  // namespace korvath
