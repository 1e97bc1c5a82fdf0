#pragma once
// Where the keyboard's 170 logical keys sit, for the lighting preview's
// effects. Every table holds logical key indexes; kNoKey (170) marks a place
// without a key and is skipped before anything is indexed with it.
//
//   kKeyMatrix      23 columns x 6 rows: the physical grid (column 0 the
//                   M1-M5 keys, column 1 `/Tab/Caps/left Shift/left Ctrl,
//                   row 0 the Esc/F-key row).
//   kSweepOrder     170 entries: a spiral over columns 1-22 from the top
//                   right corner (F12's neighbours) leftwards along row 0,
//                   down column 1, right along row 5, up column 22, then the
//                   next ring inwards; then column 0 top-down; padded with
//                   kNoKey.
//   kTraceOrder     170 entries: the rows walked as a snake, row 0 left to
//                   right, row 1 right to left, ...; padded with kNoKey.
//   kKeyMatrix7     23 x 7: the key matrix with an empty row between the
//                   F-key row and the number row (the gap on the keyboard),
//                   so diagonals over it follow the keys' real height.
//   kRings          12 rings of up to 12 keys: bands of columns spreading
//                   from column 11 (ring i = columns 11 - i and 11 + i).
//   kPatternSteps52 52 steps of up to 12 keys: two diagonal fronts (column
//                   + row = s from the left, (22 - column) + row = s from the
//                   right) meeting in the middle over steps 0-25 and going
//                   back out over steps 26-51.
//   kRainKeys       104 keys: every key below the F-key row in columns 1-22
//                   except the six filler keys 126-131.
#include <array>
#include <cstdint>

namespace korvath::keyboard {

inline constexpr int kKeyCount = 170;   // logical keys 0..169
inline constexpr uint8_t kNoKey = 170;  // no key at this place
inline constexpr int kMatrixColumns = 23;
inline constexpr int kMatrixRows = 6;
inline constexpr int kMatrix7Rows = 7;
inline constexpr int kRingCount = 12;
inline constexpr int kRingKeys = 12;
inline constexpr int kPatternSteps = 52;
inline constexpr int kPatternStepKeys = 12;
inline constexpr int kRainKeyCount = 104;

using KeyColumn = std::array<uint8_t, kMatrixRows>;
extern const std::array<KeyColumn, kMatrixColumns> kKeyMatrix;
extern const std::array<uint8_t, kKeyCount> kSweepOrder;
extern const std::array<uint8_t, kKeyCount> kTraceOrder;
extern const std::array<std::array<uint8_t, kMatrix7Rows>, kMatrixColumns> kKeyMatrix7;
extern const std::array<std::array<uint8_t, kRingKeys>, kRingCount> kRings;
extern const std::array<std::array<uint8_t, kPatternStepKeys>, kPatternSteps> kPatternSteps52;
extern const std::array<uint8_t, kRainKeyCount> kRainKeys;

// A logical key a table may index with (kNoKey and anything beyond is not).
constexpr bool IsKey(int key) {
  return key >= 0 && key < kKeyCount;
}

// The place of a logical key in the key matrix; false when it has none.
struct MatrixPlace {
  int column = -1;
  int row = -1;
};
bool FindInMatrix(int key, MatrixPlace& place);

}  // namespace korvath::keyboard
