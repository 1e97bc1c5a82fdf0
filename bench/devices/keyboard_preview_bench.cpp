// What the keyboard's lighting preview costs, per effect:
//  - one frame: CPU time of RenderFrame (effect frame, light list, the 170
//    LED words), min/median/max over batches, and what that cost at the
//    effect's frame rate (speed 4, the fastest) is as a share of one core;
//  - the preview thread over a period: the process's CPU time while the
//    thread runs the effect at speed 4, as a share of one core (the main
//    thread only sleeps), and the same with the preview paused and with the
//    device not connected (the thread must not wake at all).
//   korvath_bench_keyboard_preview [seconds per effect] [effect ...]
// Defaults: 2 s, every effect 0-31.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "devices/device_core.h"
#include "devices/keyboard/keyboard_preview.h"

namespace {

using namespace std::chrono_literals;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

korvath::KeyboardPreviewSetting Setting(int effect) {
  korvath::KeyboardPreviewSetting s;
  s.effect = effect;
  s.speed = 4;
  s.brightness = 4;
  s.direction = 1;
  s.multicolour = 1;
  s.red = 200;
  s.green = 40;
  s.blue = 90;
  s.secondSelector = 3;
  s.audioMode = 0;
  return s;
}

std::vector<korvath::LightEffectStep> SampleSteps() {
  std::vector<korvath::LightEffectStep> steps(3);
  steps[0].mode = 0;  // breathing
  steps[1].mode = 4;  // gradient
  steps[1].multicolour = 1;
  steps[2].mode = 5;  // hue cycle
  for (auto& s : steps) {
    s.speed = 4;
    s.brightness = 4;
    s.red = 255;
    s.time = 500;
  }
  return steps;
}

void Prepare(korvath::KeyboardPreview& preview, int effect) {
  preview.SetEffectSteps(SampleSteps());
  preview.SetSetting(Setting(effect));
  preview.StartEffect(effect);
  std::array<int32_t, korvath::kAudioBandCount> levels;
  for (int i = 0; i < korvath::kAudioBandCount; ++i) levels[i] = 40 + 8 * i;
  preview.AudioSpectrum(levels);
}

double WorkerShare(korvath::DeviceCore& core, int effect, double seconds, bool connected, bool paused,
                   double* passesPerSecond = nullptr) {
  korvath::KeyboardPreview preview(core);
  Prepare(preview, effect);
  preview.SetConnected(connected);
  preview.SetPaused(paused);
  preview.Start();
  std::this_thread::sleep_for(100ms);  // settle: the thread has started
  const uint64_t passes0 = preview.Worker().Passes();
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (passesPerSecond) *passesPerSecond = (preview.Worker().Passes() - passes0) / wall;
  preview.Stop();
  return 100.0 * cpu / wall;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  std::vector<int> effects;
  for (int i = 2; i < argc; ++i) effects.push_back(std::atoi(argv[i]));
  if (effects.empty())
    for (int e = 0; e <= 31; ++e) effects.push_back(e);

  korvath::DeviceCore core;
  core.SetLedCount(170);

  std::printf("effect  frame us min/median/max  frames/s  frame share %%  thread share %%  wake-ups/s\n");
  std::vector<double> threadShares;
  for (int effect : effects) {
    korvath::KeyboardPreview preview(core);
    Prepare(preview, effect);
    constexpr int kBatches = 15, kFramesPerBatch = 200;
    std::vector<double> perFrameUs;
    for (int b = 0; b < kBatches; ++b) {
      const double t0 = ThreadCpuSeconds();
      for (int f = 0; f < kFramesPerBatch; ++f) preview.RenderFrame();
      perFrameUs.push_back((ThreadCpuSeconds() - t0) * 1e6 / kFramesPerBatch);
    }
    std::sort(perFrameUs.begin(), perFrameUs.end());
    const uint32_t ticks = korvath::KeyboardPreview::FrameIntervalTicks(effect, 4);
    // The custom sequence renders at its steps' pace: the sample's fastest step (mode 5, speed 4) is 2 ticks.
    const double fps = 1000.0 / (korvath::kPreviewTickMs * (ticks ? ticks : 2));
    const double frameShare = perFrameUs[kBatches / 2] * fps / 1e4;
    double wakes = 0;
    const double threadShare = WorkerShare(core, effect, seconds, true, false, &wakes);
    threadShares.push_back(threadShare);
    std::printf("%6d  %6.2f / %6.2f / %6.2f    %6.0f    %8.3f      %8.3f    %6.0f\n", effect,
                perFrameUs.front(), perFrameUs[kBatches / 2], perFrameUs.back(), fps, frameShare, threadShare,
                wakes);
  }
  std::sort(threadShares.begin(), threadShares.end());
  std::printf("thread share over all effects: min %.3f %%, median %.3f %%, max %.3f %%\n",
              threadShares.front(), threadShares[threadShares.size() / 2], threadShares.back());
  std::printf("paused (effect 1): %.3f %%; not connected (effect 1): %.3f %%\n",
              WorkerShare(core, 1, seconds, true, true), WorkerShare(core, 1, seconds, false, false));
  return 0;
}
