#include "spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace korvath::audio {
namespace {

// FFTW's planner is not thread-safe; plans are made and destroyed under this.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

ParameterBlock MakeParameterBlock(int gainPercent) {
  return {std::clamp(gainPercent, kMinGainPercent, kMaxGainPercent),
          kSampleRateHz,
          kTransformSize,
          kFramesPerSecond,
          kFullScale,
          kBinWidthMilliHz};
}

std::vector<uint8_t> EncodeLittleEndian(const int32_t* values, size_t count) {
  std::vector<uint8_t> bytes(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const auto v = static_cast<uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) bytes[i * 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
  }
  return bytes;
}

CSpectrumAnalyser::CSpectrumAnalyser() {
  // A periodic Hann window: its sum is exactly half the transform size, so a
  // sine of amplitude A centred on a bin gives |X| = A * sum / 2 there.
  double sum = 0;
  for (int n = 0; n < kTransformSize; ++n) {
    window_[static_cast<size_t>(n)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kTransformSize));
    sum += window_[static_cast<size_t>(n)];
  }
  scale_ = static_cast<float>(2.0 * kFullScale / sum);
  std::lock_guard<std::mutex> lock(PlannerLock());
  in_ = fftw_alloc_real(kTransformSize);
  auto* out = fftw_alloc_complex(kTransformSize / 2 + 1);
  out_ = out;
  plan_ = fftw_plan_dft_r2c_1d(kTransformSize, in_, out, FFTW_ESTIMATE);
}

CSpectrumAnalyser::~CSpectrumAnalyser() {
  std::lock_guard<std::mutex> lock(PlannerLock());
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(out_);
  fftw_free(in_);
}

SoundFrame CSpectrumAnalyser::Analyse(const float* samples) {
  // The block's mean (a DC offset) is no sound; through the window it would
  // leak into bin 1.
  double mean = 0;
  for (size_t n = 0; n < kTransformSize; ++n) mean += samples[n];
  mean /= kTransformSize;
  for (size_t n = 0; n < kTransformSize; ++n) in_[n] = (double(samples[n]) - mean) * window_[n];
  fftw_execute(static_cast<fftw_plan>(plan_));
  const auto* out = static_cast<const fftw_complex*>(out_);
  SoundFrame frame{};
  for (size_t k = 1; k < kBinCount; ++k) {
    const double magnitude = std::hypot(out[k][0], out[k][1]) * scale_;
    // Samples are within [-1, 1]; a bin cannot exceed about twice full
    // scale, but a misbehaving source must not overflow the value.
    frame[k] = static_cast<int32_t>(std::min(std::lround(magnitude), long(INT32_MAX)));
  }
  return frame;
}

void CFrameMaker::Push(const float* samples, size_t count) {
  while (count > 0) {
    size_t take = 0;
    bool frameDue = false;
    if (filled_ < kTransformSize) {
      // Filling the first window: the first frame comes when it is full.
      take = std::min(count, kTransformSize - filled_);
      std::copy(samples, samples + take, history_.begin() + static_cast<std::ptrdiff_t>(filled_));
      filled_ += take;
      frameDue = filled_ == kTransformSize;
    } else {
      // Then one frame every hop: the window slides by what came.
      take = std::min(count, kHopSamples - sinceFrame_);
      std::move(history_.begin() + static_cast<std::ptrdiff_t>(take), history_.end(), history_.begin());
      std::copy(samples, samples + take, history_.end() - static_cast<std::ptrdiff_t>(take));
      sinceFrame_ += take;
      frameDue = sinceFrame_ == kHopSamples;
    }
    samples += take;
    count -= take;
    if (frameDue) {
      sinceFrame_ = 0;
      sink_(analyser_.Analyse(history_.data()));
    }
  }
}

void CFrameMaker::Reset() {
  filled_ = 0;
  sinceFrame_ = 0;
}

}  // namespace korvath::audio
