#pragma once
// The sound data the audio-recording program (korvath-audio) sends and what
// the first keyboard gets of it. Plain C++, no Qt.
//
// Sound frame, data copy identifier 1: up to 2000 bytes, 500 signed 32-bit
// values low byte first; a longer copy is cut to 2000 bytes, a shorter one
// overwrites only the start of the incoming frame. For each frame:
//   difference[i] := |incoming[i] - previous[i]| for i = 0..499, computed in
//                    64 bits (two 32-bit values can be 2^32 - 1 apart) and
//                    then taken as an unsigned 32-bit value, which it fits;
//   previous := incoming;
//   for the groups j = 0..24: s := difference[5j] + ... + difference[5j + 3]
//     (four of each five; only the first 125 differences take part) and
//     level[j] := (level[j] + s) / 4, both in unsigned 32-bit arithmetic
//     (wrapping), so repeated frames quarter each level;
//   every third frame the first keyboard gets its audio spectrum input: 500
//     values, the 25 levels then zeros (each level as the 32 bits it has).
//   With no keyboard nothing is passed on, but the count still restarts.
//
// Parameter block, identifier 2: up to 24 bytes (six signed 32-bit values)
// over the held block, which then goes to the first keyboard whole.
//
// Any other identifier, or no data, is ignored. UI thread only.
#include <array>
#include <cstddef>
#include <cstdint>

namespace korvath {

inline constexpr uint32_t kSoundFrameCopyId = 1;
inline constexpr uint32_t kParameterBlockCopyId = 2;
inline constexpr size_t kSoundFrameValueCount = 500;
inline constexpr size_t kSoundGroupCount = 25;
inline constexpr size_t kSoundGroupStride = 5;  // values per group, of which...
inline constexpr size_t kSoundGroupUsed = 4;    // ...the first four are summed
inline constexpr size_t kSoundParameterCount = 6;
inline constexpr uint32_t kFramesPerSpectrumInput = 3;

// What the first keyboard takes (its audio spectrum input and audio parameters).
class IAudioKeyboardInput {
 public:
  virtual ~IAudioKeyboardInput() = default;
  virtual void AudioSpectrumInput(const int32_t* values, size_t count) = 0;
  virtual void AudioParametersInput(const int32_t* values, size_t count) = 0;
};

class CSoundFrameLink {
 public:
  // A data copy of `size` bytes from the audio-recording program; the
  // keyboard (null: none) gets what the rules above say. True when the
  // identifier was one of the two and there was data.
  bool OnCopyData(uint32_t identifier, const uint8_t* data, size_t size, IAudioKeyboardInput* firstKeyboard);

  const std::array<uint32_t, kSoundGroupCount>& Levels() const { return levels_; }
  const std::array<int32_t, kSoundParameterCount>& Parameters() const { return parameters_; }
  uint32_t FrameCounter() const { return counter_; }
  // Sound frames taken since the start.
  uint64_t FramesTaken() const { return framesTaken_; }
  // Parameter blocks taken since the start.
  uint64_t BlocksTaken() const { return blocksTaken_; }

 private:
  void OnSoundFrame(IAudioKeyboardInput* keyboard);

  std::array<int32_t, kSoundFrameValueCount> incoming_{};
  std::array<int32_t, kSoundFrameValueCount> previous_{};
  std::array<uint32_t, kSoundGroupCount> levels_{};
  std::array<int32_t, kSoundParameterCount> parameters_{};
  uint32_t counter_ = 0;
  uint64_t framesTaken_ = 0;
  uint64_t blocksTaken_ = 0;
};

}  // namespace korvath
