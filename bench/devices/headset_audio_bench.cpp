// What the headset's ALSA backend costs the UI thread, per call: it opens
// the card's mixer for every property call (so a value another program set
// is read fresh and a card that went away fails), and this measures that
// choice. Against the tests' sound card on the emulator's headset: the
// card is an ALSA control plugin that keeps its values in a file, so its own
// work is a file read (and a write and rename for a write) per control
// access; a kernel card answers from the driver's cache instead.
//   - one read of "VolumeScalarControl", one scalar write, one
//     "GetSupportFeature", one refused property ("EQ_Slider1"), one
//     CreateDeviceList: wall microseconds, min/median/max;
//   - the calls of one start of the headset page (features, defaults read,
//     the audio state read): wall milliseconds for the whole sequence.
//   korvath_bench_headset_audio [repetitions]   (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio_card/test_sound_card.h"
#include "devices/headset_audio/alsa_audio_library.h"
#include "emulator/emulator.h"
#include "support/scratch.h"

namespace {

using namespace korvath::audio;
using Clock = std::chrono::steady_clock;

struct Figures {
  double min, median, max;
};

Figures Measure(int repetitions, const std::function<void()>& call, double scale) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    call();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count() * scale);
  }
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2], times.back()};
}

// The property calls of one start of the page: the features of both
// records, every default read (a refused one is then written), the state.
void StartSequence(AlsaAudioLibrary& library, const AudioDeviceRecord& playback, const AudioDeviceRecord& mic) {
  char value[kAudioValueBufferBytes];
  int32_t parameter[3] = {-1, 0, 0};
  auto read = [&](const AudioDeviceRecord& r, const char* p) {
    return library.PropertyControl(r, p, value, parameter, 0);
  };
  auto readOrDefault = [&](const AudioDeviceRecord& r, const char* p) {
    if (read(r, p) != kAudioOk) {
      std::memset(value, 0, sizeof value);
      library.PropertyControl(r, p, value, parameter, 1);
    }
  };
  read(playback, "GetSupportFeature");
  read(mic, "GetSupportFeature");
  readOrDefault(playback, "VirtualSurroundEffectControl");
  readOrDefault(mic, "Enable_ENC_LFX");
  readOrDefault(mic, "VolumeControl");
  readOrDefault(playback, "Enable_EQ_GFX");
  for (int band = 1; band <= 10; ++band) readOrDefault(playback, ("EQ_Slider" + std::to_string(band)).c_str());
  for (const char* p : {"Enable_RFX_GFX", "RFX_ENVIRONMENT", "RFX_ROOMSIZE"}) readOrDefault(playback, p);
  for (const char* p : {"MuteControl", "VolumeScalarControl", "AAVolumeControl", "AAMuteControl",
                        "AAVolumeScalarControl", "Enable_MAGICVOICE", "MagicVoice_Selection"})
    readOrDefault(mic, p);
  for (const char* p : {"GetMaxVol", "GetMinVol", "GetVolStep", "VolumeControl", "MuteControl",
                        "VolumeScalarControl", "GetAAMaxVol", "GetAAMinVol", "GetAAVolStep", "AAVolumeControl",
                        "AAMuteControl", "AAVolumeScalarControl", "MagicVoice_Selection"})
    read(mic, p);
  for (int band = 1; band <= 10; ++band) read(playback, ("EQ_Slider" + std::to_string(band)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  korvath::test::ScratchDir scratch;
  korvath::test::TestSoundCard card(scratch.path());
  korvath::emu::Emulator emulator;
  if (!emulator.Start() || !emulator.Plug(korvath::emu::Product::kHeadset)) {
    std::fprintf(stderr, "the emulator did not start: %s\n", emulator.Error().c_str());
    return 1;
  }
  AlsaAudioLibrary library(emulator.SysfsRoot().string());
  AudioDeviceRecord playback, mic;
  if (library.ConfLibInit() != kAudioOk || library.CreateDeviceList() != kAudioOk ||
      library.GetDeviceById(kFlowPlayback, 0, &playback) != kAudioOk ||
      library.GetDeviceById(kFlowMicrophone, 0, &mic) != kAudioOk) {
    std::fprintf(stderr, "no headset sound card\n");
    return 1;
  }
  char value[kAudioValueBufferBytes];
  float half = 0.5f;
  struct Row {
    const char* name;
    std::function<void()> call;
  } rows[] = {
      {"read VolumeScalarControl", [&] { library.PropertyControl(mic, "VolumeScalarControl", value, nullptr, 0); }},
      {"write VolumeScalarControl",
       [&] {
         std::memcpy(value, &half, sizeof half);
         library.PropertyControl(mic, "VolumeScalarControl", value, nullptr, 1);
       }},
      {"read GetSupportFeature", [&] { library.PropertyControl(mic, "GetSupportFeature", value, nullptr, 0); }},
      {"refused EQ_Slider1", [&] { library.PropertyControl(playback, "EQ_Slider1", value, nullptr, 0); }},
      {"CreateDeviceList", [&] { library.CreateDeviceList(); }},
  };
  std::printf("headset audio, ALSA backend against the tests' card, %d repetitions\n", repetitions);
  std::printf("%-28s %10s %10s %10s  (microseconds)\n", "call", "min", "median", "max");
  for (const Row& row : rows) {
    const Figures f = Measure(repetitions, row.call, 1e6);
    std::printf("%-28s %10.1f %10.1f %10.1f\n", row.name, f.min, f.median, f.max);
  }
  const Figures start = Measure(std::max(1, repetitions / 10), [&] { StartSequence(library, playback, mic); }, 1e3);
  std::printf("%-28s %10.2f %10.2f %10.2f  (milliseconds)\n", "page start (all calls)", start.min, start.median,
              start.max);
  return 0;
}
