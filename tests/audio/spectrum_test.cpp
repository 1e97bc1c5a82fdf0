// korvath-audio's analysis: a sine centred on a bin reads its amplitude in
// full-scale units there and half of it in the two neighbours (the Hann
// window's known shape), frames come every hop whatever the pieces the
// sound arrives in, and the wire forms are low byte first.
#include "spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace korvath::audio {
namespace {

// A sine of `amplitude` at `hz`, sampled at 48000 Hz from sample `from` on.
std::vector<float> Sine(double hz, double amplitude, size_t count, size_t from = 0) {
  std::vector<float> s(count);
  for (size_t n = 0; n < count; ++n)
    s[n] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * double(n + from) / 48000.0));
  return s;
}

TEST(Spectrum, ASineOnABinReadsItsAmplitudeThereAndHalfInTheNeighbours) {
  struct Case {
    int bin;
    double amplitude;
  } cases[] = {{21, 0.5}, {1, 1.0}, {100, 1.0}, {250, 0.25}, {498, 0.5}};
  CSpectrumAnalyser analyser;
  for (const Case& c : cases) {
    const double hz = c.bin * 48.0;  // 48000 Hz over 1000 samples: 48 Hz a bin
    const SoundFrame frame = analyser.Analyse(Sine(hz, c.amplitude, 1000).data());
    const std::string name = "bin " + std::to_string(c.bin) + " amplitude " + std::to_string(c.amplitude);
    const double full = 4096 * c.amplitude;
    EXPECT_NEAR(frame[size_t(c.bin)], full, full * 0.01 + 1) << name;
    if (c.bin > 1) {  // bin 0 is always 0
      EXPECT_NEAR(frame[size_t(c.bin - 1)], full / 2, full * 0.01 + 1) << name;
    }
    EXPECT_NEAR(frame[size_t(c.bin + 1)], full / 2, full * 0.01 + 1) << name;
    for (int k = 0; k < 500; ++k) {
      if (std::abs(k - c.bin) > 2 && k != 0) {
        EXPECT_LE(frame[size_t(k)], full * 0.01 + 1) << name << ", bin " << k;
      }
    }
    EXPECT_EQ(frame[0], 0) << name << ": bin 0 (DC) is always 0";
  }
}

// A constant offset is no sound: it must not leak into bin 1 through the window.
TEST(Spectrum, SilenceAndAConstantOffsetReadZero) {
  CSpectrumAnalyser analyser;
  for (float level : {0.0f, 0.5f, -1.0f}) {
    const std::vector<float> flat(1000, level);
    const SoundFrame frame = analyser.Analyse(flat.data());
    for (int k = 0; k < 500; ++k) EXPECT_LE(frame[size_t(k)], 1) << "level " << level << ", bin " << k;
  }
}

TEST(Spectrum, FramesComeEveryHopWhateverThePiecesTheSoundArrivesIn) {
  const std::vector<float> sound = Sine(1008, 0.7, 10000);
  // Expected: the first frame once 1000 samples are in, then one per 800:
  // 1 + (10000 - 1000) / 800 = 12 frames.
  std::vector<SoundFrame> whole;
  CFrameMaker wholeMaker([&](const SoundFrame& f) { whole.push_back(f); });
  wholeMaker.Push(sound.data(), sound.size());
  ASSERT_EQ(whole.size(), 12u);
  for (size_t piece : {1u, 7u, 480u, 800u, 1000u, 4096u}) {
    std::vector<SoundFrame> frames;
    CFrameMaker maker([&](const SoundFrame& f) { frames.push_back(f); });
    for (size_t at = 0; at < sound.size(); at += piece)
      maker.Push(sound.data() + at, std::min(piece, sound.size() - at));
    EXPECT_EQ(frames, whole) << "pieces of " << piece;
  }
  // Frame n covers samples 800n .. 800n + 999: analysed alone it is the same.
  CSpectrumAnalyser analyser;
  for (size_t n : {0u, 1u, 11u})
    EXPECT_EQ(whole[n], analyser.Analyse(sound.data() + 800 * n)) << "frame " << n;
  // After Reset the window fills again before the next frame.
  std::vector<SoundFrame> frames;
  CFrameMaker maker([&](const SoundFrame& f) { frames.push_back(f); });
  maker.Push(sound.data(), 1800);
  ASSERT_EQ(frames.size(), 2u);
  maker.Reset();
  maker.Push(sound.data(), 999);
  EXPECT_EQ(frames.size(), 2u);
  maker.Push(sound.data() + 999, 1);
  EXPECT_EQ(frames.size(), 3u);
}

TEST(Spectrum, WireFormsAreLowByteFirst) {
  const int32_t values[] = {1, -1, 0x01020304, INT32_MIN};
  EXPECT_EQ(EncodeLittleEndian(values, 4),
            (std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 0, 0, 0, 0x80}));
  struct Case {
    int gain, expected;
  } gains[] = {{100, 100}, {0, 1}, {-5, 1}, {1, 1}, {400, 400}, {401, 400}};
  for (const Case& c : gains) {
    const ParameterBlock block = MakeParameterBlock(c.gain);
    EXPECT_EQ(block, (ParameterBlock{c.expected, 48000, 1000, 60, 4096, 48000})) << "gain " << c.gain;
  }
}

}  // namespace
}  // namespace korvath::audio
