#pragma once
// CAudioRecordUI ("AudioRecord"): a label that shows sound levels as bars.
// It paints its background colour, then one bar per level from the left
// edge, every 2 pixels while inside the control: a black bar 1 pixel wide
// from the bottom up to level x control height / 8192 pixels (integer
// division; never taller than the control). It holds 256 levels, 0, 1 ...
// 255 as built, so an unfed control shows a shallow ramp.
#include <array>

#include "ui/controls.h"

namespace korvath {

class CAudioRecordUI : public CLabelUI {
 public:
  static constexpr int kLevelCount = 256;
  static constexpr int kBarStridePixels = 2;
  static constexpr int kFullScaleLevel = 8192;  // a level that fills the height

  explicit CAudioRecordUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("AudioRecord"); }
  // Level `index` (ignored outside 0..255; negative levels count as 0).
  void SetLevel(int index, int level);
  int GetLevel(int index) const;
  // The height in pixels of a bar for `level` in a control `height` pixels high.
  static int BarHeight(int level, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<int, kLevelCount> levels_{};
};

}  // namespace korvath
