// The headset's PC lighting through the whole program at the link's limit:
// the main window (offscreen) with its device watcher and strip timers, the
// emulated headset taking each LED output report in 1 ms as its link would.
// Every pass of the UI thread changes all 13 LED values, faster than the
// link carries them, so the device's frame sender always has a newer frame.
// Per run it prints the frames that reached the headset per second (twelve
// reports a frame) as a share of the limit of 1000 / 12 frames a second, and
// the longest stall of the UI thread's event loop meanwhile (and its 99th
// percentile); then the minimum, median and maximum over the runs, with the
// load average. Before the streaming runs, baseline runs of the same loop
// with the same page shown but no PC lighting measure the stalls the
// machine itself gives (a busy machine preempts the UI thread for
// milliseconds whatever it does), so the stream's own cost is the ratio.
// Beside every run a plain thread that only sleeps 1 ms at a time notes its
// own longest gap: what the machine (its scheduler, a virtual machine's
// host) does to any thread, with no program work in it at all.
//   korvath_bench_headset_stream [runs] [seconds a run]    (default 5 x 5 s)
// Needs KORVATH_DATA_DIR pointing at a folder with skin/ and DefaultData/
// (the build's bin/ folder is one).
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_wnd.h"
#include "devices/accessory/headset_leds.h"
#include "devices/pages/headset_page.h"
#include "emulator/emulator.h"
#include "support/event_loop_probe.h"
#include "support/program_window.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

using namespace korvath;
using namespace std::chrono_literals;

namespace {

struct Run {
  double ratio = 0;
  double stallMs = 0;
  double p99Ms = 0;
  double machineMs = 0;  // the sleeping thread's longest gap
  double fps = 0;
};

// A thread that sleeps 1 ms at a time and keeps its longest gap.
class MachineProbe {
 public:
  MachineProbe()
      : thread_([this] {
          auto last = std::chrono::steady_clock::now();
          while (!stop_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = std::chrono::steady_clock::now();
            longestNs_ = std::max<long long>(
                longestNs_, std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
            last = now;
          }
        }) {}
  // Ends the thread and gives its longest gap in milliseconds.
  double StopMs() {
    stop_ = true;
    thread_.join();
    return static_cast<double>(longestNs_) / 1e6;
  }

 private:
  std::atomic<bool> stop_{false};
  long long longestNs_ = 0;
  std::thread thread_;
};

// Collects the probe's gaps for a percentile.
struct Gaps {
  std::vector<qint64> ns;
  double PercentileMs(double p) {
    if (ns.empty()) return 0;
    std::sort(ns.begin(), ns.end());
    return static_cast<double>(ns[static_cast<size_t>(p * static_cast<double>(ns.size() - 1))]) / 1e6;
  }
};

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

template <typename T>
void Summary(const char* what, std::vector<Run> runs, T field, const char* unit) {
  std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return a.*field < b.*field; });
  std::printf("%s: min %.3f, median %.3f, max %.3f %s\n", what, runs.front().*field,
              runs[runs.size() / 2].*field, runs.back().*field, unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int runCount = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  emu::Emulator emulator;
  emu::Options options;
  options.outputReportLatency = 1ms;
  std::unique_ptr<CMainWnd> window = bench::OpenProgram(emulator, options, emu::Product::kHeadset);
  if (!window) return 1;

  // Wait for the headset to be attached and read.
  QElapsedTimer clock;
  clock.start();
  DeviceStrip* strip = window->GetStrip();
  CMorvanixHS6533Device* headset = nullptr;
  while (!headset || !headset->Accessory().HasReadBack()) {
    if (clock.elapsed() > 20000) {
      std::fprintf(stderr, "the headset did not come up\n");
      return 1;
    }
    UiDriver::ProcessEvents(5);
    if (strip && !strip->Headsets().empty())
      headset = dynamic_cast<CMorvanixHS6533Device*>(strip->Headsets()[0]);
  }
  // Only the values set here go out: the page's own preview is stopped.
  headset->Accessory().Preview().Stop();
  UiDriver::ProcessEvents(300);

  std::printf("load average before: %s\n", LoadAverage().c_str());
  // Baseline: the same loop and page, nothing streamed.
  std::vector<Run> baseline;
  for (int r = 0; r < runCount; ++r) {
    Gaps gaps;
    bench::EventLoopProbe probe([&gaps](qint64 gap) { gaps.ns.push_back(gap); });
    MachineProbe machine;
    probe.Start();
    clock.restart();
    while (clock.elapsed() < seconds * 1000) UiDriver::ProcessEvents(2);
    probe.Stop();
    Run run;
    run.machineMs = machine.StopMs();
    run.stallMs = static_cast<double>(probe.LongestGapNs()) / 1e6;
    run.p99Ms = gaps.PercentileMs(0.99);
    std::printf(
        "baseline run %d: UI thread longest gap %.2f ms, 99th percentile %.2f ms; sleeping thread's longest "
        "gap %.2f ms\n",
        r + 1, run.stallMs, run.p99Ms, run.machineMs);
    baseline.push_back(run);
  }
  headset->SetPcLighting(1);
  UiDriver::ProcessEvents(300);
  const double limit = 1000.0 / headset::kLedReportCount;  // 1 ms a report
  std::vector<Run> runs;
  for (int r = 0; r < runCount; ++r) {
    const int reportsBefore = emulator.Memory(emu::Model::kHeadset).ledReports;
    Gaps gaps;
    bench::EventLoopProbe probe([&gaps](qint64 gap) { gaps.ns.push_back(gap); });
    MachineProbe machine;
    probe.Start();
    clock.restart();
    uint32_t pass = 0;
    while (clock.elapsed() < seconds * 1000) {
      ++pass;
      for (int i = 0; i < headset->GetLedCount(); ++i)
        headset->SetLedValue(i, 0xFF000000u | ((pass + static_cast<uint32_t>(i)) * 2654435761u >> 8));
      UiDriver::ProcessEvents(2);
    }
    probe.Stop();
    const double elapsed = clock.elapsed() / 1000.0;
    const double machineMs = machine.StopMs();
    const int reports = emulator.Memory(emu::Model::kHeadset).ledReports - reportsBefore;
    Run run;
    run.fps = reports / 12.0 / elapsed;
    run.ratio = run.fps / limit;
    run.stallMs = static_cast<double>(probe.LongestGapNs()) / 1e6;
    run.p99Ms = gaps.PercentileMs(0.99);
    run.machineMs = machineMs;
    std::printf(
        "run %d: %.1f frames/s reached the headset (limit %.1f): ratio %.3f; UI thread longest gap %.2f ms, "
        "99th percentile %.2f ms; sleeping thread's longest gap %.2f ms\n",
        r + 1, run.fps, limit, run.ratio, run.stallMs, run.p99Ms, run.machineMs);
    runs.push_back(run);
  }
  Summary("frames/s", runs, &Run::fps, "");
  Summary("ratio to the link limit", runs, &Run::ratio, "");
  Summary("UI thread longest gap", runs, &Run::stallMs, "ms");
  Summary("UI thread gap, 99th percentile", runs, &Run::p99Ms, "ms");
  Summary("sleeping thread beside the streaming: longest gap", runs, &Run::machineMs, "ms");
  Summary("baseline (no PC lighting): UI thread longest gap", baseline, &Run::stallMs, "ms");
  Summary("baseline (no PC lighting): UI thread gap, 99th percentile", baseline, &Run::p99Ms, "ms");
  Summary("baseline (no PC lighting): sleeping thread's longest gap", baseline, &Run::machineMs, "ms");
  const auto stats = headset->Core().Sender().GetStats();
  std::printf("sender: %llu sent, %llu failed, %llu dropped for newer ones, %llu skipped\n",
              static_cast<unsigned long long>(stats.sent), static_cast<unsigned long long>(stats.failed),
              static_cast<unsigned long long>(stats.dropped), static_cast<unsigned long long>(stats.skipped));
  std::printf("load average after: %s\n", LoadAverage().c_str());
  window.reset();
  emulator.Stop();
  return 0;
}
