/*
 * Turns data copies from the audio-recording program into keyboard input. OnCopyData lays the
 * bytes over the held frame or parameter block. Each frame then goes through OnSoundFrame, which
 * differences it against the last frame, smooths 25 group levels and passes them on every third
 * frame. The frame, levels and counter persist between calls.
 */
#include "app/audio_link.h"

#include <algorithm>
#include <cstdlib>

namespace korvath {
namespace {

// Copies up to `size` bytes (cut to the buffer) over the start of `values`,
// low byte first.
template <size_t N>
void CopyOver(std::array<int32_t, N>& values, const uint8_t* data, size_t size) {
  // Example: a 6-byte copy replaces all of values[0] and the low two bytes of values[1]; bytes
  // beyond N*4 are dropped.
  const size_t bytes = std::min(size, N * 4);
  for (size_t at = 0; at < bytes; ++at) {
    auto word = static_cast<uint32_t>(values[at / 4]);
    const unsigned shift = 8 * (at % 4);
    // Only the byte at `shift` changes, so an unwritten part of the word keeps its earlier value.
    word = (word & ~(0xFFu << shift)) | (uint32_t(data[at]) << shift);
    values[at / 4] = static_cast<int32_t>(word);
  }
}

}  // namespace

bool CSoundFrameLink::OnCopyData(uint32_t identifier, const uint8_t* data, size_t size,
                                 IAudioKeyboardInput* firstKeyboard) {
  if (!data || size == 0) return false;
  if (identifier == kSoundFrameCopyId) {
    CopyOver(incoming_, data, size);
    ++framesTaken_;
    OnSoundFrame(firstKeyboard);
    return true;
  }
  if (identifier == kParameterBlockCopyId) {
    CopyOver(parameters_, data, size);
    ++blocksTaken_;
    if (firstKeyboard) firstKeyboard->AudioParametersInput(parameters_.data(), parameters_.size());
    return true;
  }
  return false;
}

void CSoundFrameLink::OnSoundFrame(IAudioKeyboardInput* keyboard) {
  ++counter_;
  std::array<uint32_t, kSoundFrameValueCount> difference{};
  for (size_t i = 0; i < kSoundFrameValueCount; ++i)
    difference[i] = static_cast<uint32_t>(std::llabs(int64_t(incoming_[i]) - int64_t(previous_[i])));
  previous_ = incoming_;
  for (size_t j = 0; j < kSoundGroupCount; ++j) {
    uint32_t sum = 0;
    for (size_t k = 0; k < kSoundGroupUsed; ++k) sum += difference[kSoundGroupStride * j + k];
    levels_[j] = (levels_[j] + sum) / 4;
  }
  // The counter restarts before the keyboard check, so the every-third-frame cadence holds whether
  // or not a keyboard exists.
  if (counter_ < kFramesPerSpectrumInput) return;
  counter_ = 0;
  if (!keyboard) return;
  std::array<int32_t, kSoundFrameValueCount> input{};
  for (size_t j = 0; j < kSoundGroupCount; ++j) input[j] = static_cast<int32_t>(levels_[j]);
  keyboard->AudioSpectrumInput(input.data(), input.size());
}

}  // namespace korvath
