// What the mouse's lighting preview costs:
//  - one frame of each effect 0-10 (effect 10: a sample custom sequence):
//    CPU microseconds of RenderFrame (the frame, the light list, the 15 LED
//    words), min/median/max over batches;
//  - the preview thread: the process's CPU while the thread previews an
//    effect at speed 4 (the fastest), as a share of one core (the main
//    thread only sleeps), with its wake-ups a second; and the same paused
//    and not connected, where the thread must not wake at all.
//   korvath_bench_mouse_preview [seconds per measurement]   (default 2)
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "devices/device_core.h"
#include "devices/mouse/mouse_preview.h"

namespace {

using korvath::MousePreview;
using Seconds = std::chrono::duration<double>;

double CpuOf(clockid_t which) {
  timespec t{};
  clock_gettime(which, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Speed 4, brightness 4, counting up; multicolour but for the reactive effect.
korvath::EngineLight Fastest(int effect) {
  return {.mode = effect,
          .brightness = 4,
          .speed = 4,
          .direction = 1,
          .multicolour = effect != 6 ? 1 : 0,
          .red = 220};
}

// A gradient, then a hue cycle, 400 ms each, at full speed and brightness.
std::vector<korvath::LightEffectStep> Sequence() {
  korvath::LightEffectStep fast;
  fast.speed = 4;
  fast.brightness = 4;
  fast.multicolour = 1;
  fast.time = 400;
  std::vector<korvath::LightEffectStep> steps(2, fast);
  steps[0].mode = 4;
  steps[1].mode = 5;
  return steps;
}

struct Share {
  double percent, wakesPerSecond;
};

Share ThreadShare(korvath::DeviceCore& core, int effect, double seconds, bool connected, bool paused) {
  MousePreview preview(core);
  preview.SetEffectSteps(Sequence());
  preview.SetLight(Fastest(effect));
  preview.SetConnected(connected);
  preview.SetPaused(paused);
  preview.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread is under way
  const uint64_t passesBefore = preview.Worker().Passes();
  const double cpuBefore = CpuOf(CLOCK_PROCESS_CPUTIME_ID);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(Seconds(seconds));
  const double wall = Seconds(std::chrono::steady_clock::now() - start).count();
  const Share share{100.0 * (CpuOf(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / wall,
                    static_cast<double>(preview.Worker().Passes() - passesBefore) / wall};
  preview.Stop();
  return share;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 2.0;
  korvath::DeviceCore core;
  core.SetLedCount(korvath::mouse::kLedCount);
  std::printf("effect  frame us min/median/max   thread %% of a core   wake-ups/s\n");
  for (int effect = 0; effect <= MousePreview::kFirstCustomEffect; ++effect) {
    std::vector<double> micros;
    {
      MousePreview preview(core);
      preview.SetEffectSteps(Sequence());
      preview.SetLight(Fastest(effect));
      if (effect == MousePreview::kReactiveEffect) preview.ButtonPressed();
      for (int batch = 0; batch < 15; ++batch) {
        const double before = CpuOf(CLOCK_THREAD_CPUTIME_ID);
        for (int n = 0; n < 500; ++n) preview.RenderFrame();
        micros.push_back((CpuOf(CLOCK_THREAD_CPUTIME_ID) - before) * 1e6 / 500);
      }
    }
    std::sort(micros.begin(), micros.end());
    const Share share = ThreadShare(core, effect, seconds, true, false);
    std::printf("%6d  %5.2f / %5.2f / %5.2f        %8.3f         %6.0f\n", effect, micros.front(),
                micros[micros.size() / 2], micros.back(), share.percent, share.wakesPerSecond);
  }
  const Share paused = ThreadShare(core, 0, seconds, true, true);
  const Share away = ThreadShare(core, 0, seconds, false, false);
  std::printf("wave, paused: %.3f %% (%.1f wake-ups/s); wave, not connected: %.3f %% (%.1f wake-ups/s)\n",
              paused.percent, paused.wakesPerSecond, away.percent, away.wakesPerSecond);
  return 0;
}
