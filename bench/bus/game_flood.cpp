// A flood of game events over the session bus, through the whole program: the
// main window (offscreen) with its bus service and an emulated mouse selected.
// A second thread, on a connection of its own, makes `calls` GameStart calls
// one after the other and waits for each answer, as a game would. Prints the
// UI thread's longest stall (the longest gap of a 1 ms probe timer while the
// flood runs, over the whole flood and after the first call was answered: the
// first call applies the effect, a profile save and a settings write to the
// mouse), the flood's total time, and the round trip of the calls
// (min / median / max), for two floods:
//   same effect: GameStart(1, 5) every time (the effect already shows: coalesced)
//   alternating: GameStart(1, 5), GameStart(1, 6), ... (every call changes what shows)
//   korvath_bench_game_flood [calls] [alternating calls]     (default 3000 and 300)
// Needs a session bus (run it in dbus-run-session) and KORVATH_DATA_DIR
// pointing at a folder with skin/ and DefaultData/ (the build's bin/ folder is one).
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/main_wnd.h"
#include "devices/pages/device_page.h"
#include "emulator/emulator.h"
#include "support/event_loop_probe.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

using namespace korvath;

namespace {

struct Flood {
  double totalMs = 0;
  double longestStallMs = 0;       // over the whole flood
  double longestStallAfterMs = 0;  // after the first call (which applies the effect) was answered
  std::vector<double> roundTripsMs;
  int errors = 0;
};

// Runs `calls` GameStart calls from another thread while the UI thread
// turns its event loop with a 1 ms probe timer.
Flood RunFlood(const QString& service, int calls, bool alternate) {
  Flood flood;
  std::atomic<bool> done{false};
  std::atomic<bool> firstAnswered{false};
  std::thread caller([&] {
    const QString name = QStringLiteral("flood-caller-") + (alternate ? "a" : "s");
    {
      QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
      QElapsedTimer total;
      total.start();
      for (int i = 0; i < calls; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, kDbusObjectPath, kDbusInterface,
                                                           QStringLiteral("GameStart"));
        call << 1u << (alternate && (i % 2) ? 6 : 5);
        QElapsedTimer one;
        one.start();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
        flood.roundTripsMs.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
        if (reply.type() != QDBusMessage::ReplyMessage) ++flood.errors;
        if (i == 0) firstAnswered = true;
      }
      flood.totalMs = static_cast<double>(total.nsecsElapsed()) / 1e6;
    }
    QDBusConnection::disconnectFromBus(name);
    done = true;
  });
  qint64 longestGapAfterNs = 0;
  bool counting = false;  // the first call's answer was seen before this gap began
  bench::EventLoopProbe probe([&](qint64 gapNs) {
    if (counting) longestGapAfterNs = std::max(longestGapAfterNs, gapNs);
    counting = firstAnswered;
  });
  probe.Start();
  while (!done) UiDriver::ProcessEvents(5);
  probe.Stop();
  caller.join();
  // The probe fires every millisecond: a gap beyond that is the stall.
  flood.longestStallMs = std::max(0.0, static_cast<double>(probe.LongestGapNs()) / 1e6 - 1.0);
  flood.longestStallAfterMs = std::max(0.0, static_cast<double>(longestGapAfterNs) / 1e6 - 1.0);
  return flood;
}

// The longest stall of the same probe while no call comes, over `ms`: the
// floor that the machine's load and the window's own timers set.
double IdleStallMs(int ms) {
  bench::EventLoopProbe probe;
  probe.Start();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) UiDriver::ProcessEvents(5);
  probe.Stop();
  return std::max(0.0, static_cast<double>(probe.LongestGapNs()) / 1e6 - 1.0);
}

void Print(const char* what, Flood flood) {
  std::sort(flood.roundTripsMs.begin(), flood.roundTripsMs.end());
  const auto& r = flood.roundTripsMs;
  std::printf(
      "%-12s %zu calls in %.0f ms (%d errors); UI thread longest stall %.2f ms (%.2f ms after the first call "
      "was answered); round trip min %.3f / median %.3f / max %.3f ms\n",
      what, r.size(), flood.totalMs, flood.errors, flood.longestStallMs, flood.longestStallAfterMs,
      r.empty() ? 0.0 : r.front(), r.empty() ? 0.0 : r[r.size() / 2], r.empty() ? 0.0 : r.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int alternatingCalls = argc > 2 ? std::atoi(argv[2]) : 300;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  emu::Emulator emulator;
  if (!emulator.Start() || !emulator.Plug(emu::Product::kMouse)) {
    std::fprintf(stderr, "emulator: %s\n", emulator.Error().c_str());
    return 1;
  }
  setenv("KORVATH_SYSFS_ROOT", emulator.SysfsRoot().c_str(), 1);
  setenv("KORVATH_DEV_ROOT", emulator.DevRoot().c_str(), 1);
  setenv("XDG_DATA_HOME", (emulator.Root() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (emulator.Root() / "config").c_str(), 1);

  CResourceManager& resources = CResourceManager::GetInstance();
  if (!resources.LoadResource("res.xml")) {
    std::fprintf(stderr, "no skin: set KORVATH_DATA_DIR\n");
    return 1;
  }
  resources.LoadLanguage("language/en.xml");
  auto window = std::make_unique<CMainWnd>();
  DbusNames names;
  names.service = QString(kDbusServiceName) + ".Bench" + QString::number(getpid());
  window->SetDbusNames(names);
  if (!window->Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572))) return 1;
  if (!window->GetDbusService() || !window->GetDbusService()->IsAvailable()) {
    std::fprintf(stderr, "no session bus: run in dbus-run-session\n");
    return 1;
  }

  // The mouse selected and read, so that each event has a device to light.
  QElapsedTimer clock;
  clock.start();
  DeviceStrip* strip = window->GetStrip();
  while (!(strip && strip->SelectedDevice() && strip->SelectedDevice()->Core().Channel().IsConnected())) {
    if (clock.elapsed() > 20000) {
      std::fprintf(stderr, "the mouse did not come up\n");
      return 1;
    }
    UiDriver::ProcessEvents(5);
  }
  UiDriver::ProcessEvents(500);

  std::printf("%-12s UI thread longest stall %.2f ms over 2 s without calls\n", "no calls",
              IdleStallMs(2000));
  Print("same effect", RunFlood(names.service, calls, false));
  Print("alternating", RunFlood(names.service, alternatingCalls, true));
  window.reset();
  emulator.Stop();
  return 0;
}
