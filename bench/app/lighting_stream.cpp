// The PC lighting stream of a keyboard by cable, through the whole program:
// the main window (offscreen) with its device watcher and strip timers, the
// emulator answering each report after 1 ms like the real link. Prints the
// LED frames per second that reach the keyboard (which takes the PC's frames
// only in effects 29 and 30; the run uses 30), how near that is to what the
// link can carry, and the longest stall of the UI thread's event loop while
// streaming.
//   korvath_bench_lighting_stream [seconds]     (default 10 s)
// Needs KORVATH_DATA_DIR pointing at a folder with skin/ and DefaultData/
// (the build's bin/ folder is one).
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/device_option.h"
#include "app/main_wnd.h"
#include "devices/pages/device_page.h"
#include "devices/pages/keyboard_page.h"
#include "emulator/emulator.h"
#include "support/event_loop_probe.h"
#include "support/program_window.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

using namespace korvath;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  emu::Emulator emulator;
  emu::Options options;
  options.replyLatency = 1ms;
  std::unique_ptr<CMainWnd> window = bench::OpenProgram(emulator, options, emu::Product::kKeyboard);
  if (!window) return 1;

  // Wait for the keyboard to be attached and its strip timers to run.
  QElapsedTimer clock;
  clock.start();
  DeviceStrip* strip = window->GetStrip();
  while (!(strip && strip->Keyboards().size() == 1 && strip->EntryAt(1) && strip->EntryAt(1)->IsShown())) {
    if (clock.elapsed() > 10000) {
      std::fprintf(stderr, "the keyboard did not come up\n");
      return 1;
    }
    UiDriver::ProcessEvents(5);
  }
  CMorvanixUSBDevice* keyboard = strip->Keyboards()[0];
  keyboard->SetPcLighting(1);
  // The keyboard takes the PC's frames only in its PC-driven effects: effect
  // 30, and its own preview stopped so that only these values go out.
  auto* keys = dynamic_cast<CMorvanixKeyboardDevice*>(keyboard);
  if (!keys) return 1;
  keys->Preview().Stop();
  LightRecord record = keys->Core().GetLightRecord();
  record.mode = 30;
  keys->Keyboard().SetLightRecord(record);
  if (keys->WriteSettings(0, 0, 1, 0, 0) != kResultOk || !keys->Keyboard().StreamsFrames()) {
    std::fprintf(stderr, "the keyboard did not take effect 30\n");
    return 1;
  }
  for (int i = 0; i < keyboard->GetLedCount(); ++i)
    keyboard->SetLedValue(i, 0xFF00FF80u + static_cast<uint32_t>(i));
  UiDriver::ProcessEvents(500);

  // Measure: frames the sender got through, and the event loop's longest gap.
  const auto before = keyboard->Core().Sender().GetStats();
  bench::EventLoopProbe probe;
  probe.Start();
  clock.restart();
  while (clock.elapsed() < seconds * 1000) {
    // A changing frame each pass, as an effect would produce.
    const uint32_t shift = static_cast<uint32_t>(clock.elapsed());
    for (int i = 0; i < keyboard->GetLedCount(); ++i)
      keyboard->SetLedValue(i, 0xFF000000u | (shift + i) * 2654435761u >> 8);
    UiDriver::ProcessEvents(10);
  }
  probe.Stop();
  const double elapsed = clock.elapsed() / 1000.0;
  const auto after = keyboard->Core().Sender().GetStats();
  const double fps = static_cast<double>(after.sent - before.sent) / elapsed;
  std::printf("lighting stream: %.1f frames/s sent (%llu failed, %llu dropped for newer ones) over %.1f s\n",
              fps, static_cast<unsigned long long>(after.failed - before.failed),
              static_cast<unsigned long long>(after.dropped - before.dropped), elapsed);
  // The link's limit: every report of a frame waits for its reply (1 ms).
  const int frameBytes = 3 * std::min(keys->Keyboard().Info().KeySlotCount(), 170);
  const int reports = (frameBytes + 55) / 56;
  const double limit = reports > 0 ? 1000.0 / reports : 0.0;
  std::printf("link limit: %d bytes a frame in %d reports at 1 ms each = %.1f frames/s; ratio %.2f\n",
              frameBytes, reports, limit, limit > 0 ? fps / limit : 0.0);
  std::printf("UI thread: longest event-loop gap %.2f ms (1 ms probe timer)\n",
              static_cast<double>(probe.LongestGapNs() / 1000) / 1000.0);
  window.reset();
  emulator.Stop();
  return 0;
}
