#pragma once
// The sound analysis of korvath-audio: what it hears becomes sound frames and
// a parameter block for the program. Plain C++ (FFTW), no Qt.
//
// Samples: mono 32-bit float at 48000 Hz (the sound server mixes the
// channels down and resamples). Every 800 new samples (60 frames a second)
// the last 1000 samples, shaped by a Hann window, go through a real FFT of
// size 1000; bin k (0..499) stands for k x 48 Hz.
//
// Sound frame (data copy identifier 1), 2000 bytes: 500 signed 32-bit values,
// low byte first; value k is the magnitude of bin k scaled so that a sine of
// full amplitude centred on bin k reads 4096 (kFullScale), a sine of half
// amplitude 2048. Bin 0 is always 0: the mean of each block (a DC offset)
// is taken away before the window.
//
// Parameter block (identifier 2), 24 bytes: six signed 32-bit values, low byte
// first:
//   [0] gain in percent the keyboard applies to its bars (1-400, 100 plain)
//   [1] sample rate in Hz (48000)
//   [2] transform size in samples (1000)
//   [3] frames per second (60)
//   [4] full scale: the value of a full-amplitude sine at its bin (4096)
//   [5] width of one bin in millihertz (48000)
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvath::audio {

inline constexpr int kSampleRateHz = 48000;
inline constexpr int kTransformSize = 1000;
inline constexpr int kBinCount = 500;
inline constexpr int kHopSamples = 800;
inline constexpr int kFramesPerSecond = kSampleRateHz / kHopSamples;
inline constexpr int kFullScale = 4096;
inline constexpr int kBinWidthMilliHz = kSampleRateHz * 1000 / kTransformSize;
inline constexpr int kParameterCount = 6;
inline constexpr int kDefaultGainPercent = 100;
inline constexpr int kMinGainPercent = 1;
inline constexpr int kMaxGainPercent = 400;

// The data-copy identifiers of what korvath-audio sends.
inline constexpr uint32_t kSoundFrameId = 1;
inline constexpr uint32_t kParameterBlockId = 2;

using SoundFrame = std::array<int32_t, kBinCount>;
using ParameterBlock = std::array<int32_t, kParameterCount>;

// The block above with `gainPercent` as [0].
ParameterBlock MakeParameterBlock(int gainPercent);

// Values as bytes, low byte first (the wire form of frames and blocks).
std::vector<uint8_t> EncodeLittleEndian(const int32_t* values, size_t count);

// One FFT plan and its buffers. Not thread-safe: one analyser per thread
// (FFTW's planner itself is guarded here, so analysers may be made on any
// thread).
class CSpectrumAnalyser {
 public:
  CSpectrumAnalyser();
  ~CSpectrumAnalyser();
  CSpectrumAnalyser(const CSpectrumAnalyser&) = delete;
  CSpectrumAnalyser& operator=(const CSpectrumAnalyser&) = delete;

  // The frame of kTransformSize samples (oldest first).
  SoundFrame Analyse(const float* samples);

 private:
  std::array<float, kTransformSize> window_{};
  float scale_ = 0;  // magnitude -> frame value
  double* in_ = nullptr;
  void* out_ = nullptr;  // fftw_complex[kTransformSize / 2 + 1]
  void* plan_ = nullptr;
};

// Collects samples as they come and hands a frame over every kHopSamples
// once kTransformSize samples have been heard.
class CFrameMaker {
 public:
  using FrameSink = std::function<void(const SoundFrame&)>;
  explicit CFrameMaker(FrameSink sink) : sink_(std::move(sink)) {}
  void Push(const float* samples, size_t count);
  // Forgets what was heard (a new stream starts).
  void Reset();

 private:
  FrameSink sink_;
  CSpectrumAnalyser analyser_;
  std::array<float, kTransformSize> history_{};  // the last samples, oldest first
  size_t filled_ = 0;                            // samples in history_ (up to kTransformSize)
  size_t sinceFrame_ = 0;                        // new samples since the last frame
};

}  // namespace korvath::audio
