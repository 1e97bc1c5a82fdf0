// Whole-process CPU of the device watcher while nothing happens: the
// emulator with the mouse, keyboard, pad and headset attached, every one of
// their collections bound, and the watcher polling every 100 ms.
//   korvath_bench_watcher_idle [seconds] [--baseline]   (default 30 s)
// Prints the CPU time used over the period as a percentage of one core.
// --baseline stops the watcher before measuring: what the emulator alone costs.
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "device_link/device_watcher.h"
#include "devices/catalogue.h"
#include "emulator/emulator.h"

namespace {

using namespace std::chrono_literals;

class CountingTarget : public korvath::WatcherTarget {
 public:
  bool Send(korvath::MessageId, uintptr_t, intptr_t, std::stop_token) override {
    std::lock_guard<std::mutex> hold(lock);
    ++sent;
    changed.notify_all();
    return true;
  }
  void Post(korvath::MessageId, uintptr_t, intptr_t) override {}
  std::mutex lock;
  std::condition_variable changed;
  int sent = 0;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const bool baseline = argc > 2 && std::string(argv[2]) == "--baseline";
  korvath::emu::Emulator emulator;
  if (!emulator.Start()) return 1;
  using korvath::emu::Product;
  for (Product p : {Product::kMouse, Product::kKeyboard, Product::kMousePad, Product::kHeadset})
    if (!emulator.Plug(p)) return 1;

  CountingTarget target;
  korvath::WatcherOptions options;
  options.roots = {emulator.SysfsRoot().string(), emulator.DevRoot().string()};
  options.interfaces.assign(korvath::InterfaceTable().begin(), korvath::InterfaceTable().end());
  korvath::DeviceWatcher watcher(target, options);
  watcher.Start();
  {
    // Mouse, keyboard and pad have two bound collections each, the headset one.
    std::unique_lock<std::mutex> hold(target.lock);
    if (!target.changed.wait_for(hold, 10s, [&] { return target.sent >= 7; })) return 1;
  }
  std::this_thread::sleep_for(500ms);
  if (baseline) watcher.Stop();

  const double cpuBefore = CpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = CpuSeconds() - cpuBefore;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  watcher.Stop();
  std::printf("%s: %d bound collections, %.3f s CPU over %.1f s = %.4f%% of one core\n",
              baseline ? "emulator alone" : "watcher idle", target.sent, cpu, wall, 100.0 * cpu / wall);
  return 0;
}
