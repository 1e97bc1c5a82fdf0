#include "app/startup.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "app/control_classes.h"
#include "app/main_wnd.h"
#include "app/program_fonts.h"
#include "app/single_instance.h"
#include "emulator/emulator.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/trace.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

constexpr const char* kTitle = "Tarnwell Korvath Q7 Interface";

// SIGTERM and SIGINT (logout, Ctrl+C) end the program the orderly way, as
// the tray menu's exit does. The handler only writes a byte; the event loop
// does the rest.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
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
  for (emu::Product product : {emu::Product::kMouse, emu::Product::kKeyboard, emu::Product::kMousePad,
                               emu::Product::kHeadset})
    emulator->Plug(product);
  setenv("KORVATH_SYSFS_ROOT", emulator->SysfsRoot().c_str(), 1);
  setenv("KORVATH_DEV_ROOT", emulator->DevRoot().c_str(), 1);
  Trace("app", "emulated devices under " + emulator->Root().string());
  return emulator;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("korvath");
  app.setQuitOnLastWindowClosed(false);
  const bool emulate = QApplication::arguments().contains("--emulate");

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

  // Signals are caught from here on: a SIGTERM that comes while the window is
  // still being built waits in the pipe until the event loop runs, instead of
  // ending the program without its orderly shutdown.
  std::unique_ptr<CMainWnd> window;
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

  CResourceManager& resources = CResourceManager::GetInstance();
  resources.LoadResource("res.xml");
  resources.LoadLanguage("language/en.xml");
  RegisterControlClasses();

  window = std::make_unique<CMainWnd>();
  if (!window->Create(nullptr, kTitle, QSize(800, 572))) return 0;
  window->CenterWindow();
  guard.Listen([&window, gamingDevice](uintptr_t wParam, intptr_t lParam) {
    if (window) window->SendMessage(gamingDevice, wParam, lParam);
  });

  app.exec();

  // Shutdown, in order: the window (its workers are already stopped), the
  // skin's resources, the guard, the fonts.
  window.reset();
  if (emulator) emulator->Stop();
  resources.Release();
  return 0;
}

}  // namespace korvath
