/*
 * Keeps 256 integer levels and repaints only when one of them changes. Each level is painted as a
 * one-pixel black column whose height comes from BarHeight.
 */
#include "controls/audio_record_bars.h"

#include <QPainter>
#include <algorithm>

namespace korvath {

CAudioRecordUI::CAudioRecordUI(QWidget* parent) : CLabelUI(parent) {
  for (int i = 0; i < kLevelCount; ++i) levels_[static_cast<size_t>(i)] = i;
}

void CAudioRecordUI::SetLevel(int index, int level) {
  if (index < 0 || index >= kLevelCount) return;
  level = std::max(0, level);
  // An unchanged level skips Invalidate, so repeated feeds of the same value cost no repaint.
  if (levels_[static_cast<size_t>(index)] == level) return;
  levels_[static_cast<size_t>(index)] = level;
  Invalidate("SetLevel");
}

int CAudioRecordUI::GetLevel(int index) const {
  return index >= 0 && index < kLevelCount ? levels_[static_cast<size_t>(index)] : 0;
}

int CAudioRecordUI::BarHeight(int level, int height) {
  if (level <= 0 || height <= 0) return 0;
  // In 64 bits: a large level times a tall control stays exact.
  const long long bar = static_cast<long long>(level) * height / kFullScaleLevel;
  return static_cast<int>(std::min<long long>(bar, height));
}

void CAudioRecordUI::paintEvent(QPaintEvent*) {
  ui::PaintScope scope;
  QPainter painter(this);
  if (GetBkColor().isValid()) painter.fillRect(rect(), GetBkColor());
  const int h = height();
  for (int i = 0; i < kLevelCount; ++i) {
    const int x = i * kBarStridePixels;
    // Bars past the right edge end the loop, so a 100-pixel-wide control shows only levels 0 to
    // 49.
    if (x >= width()) break;
    const int bar = BarHeight(levels_[static_cast<size_t>(i)], h);
    if (bar > 0) painter.fillRect(QRect(x, h - bar, 1, bar), Qt::black);
  }
}

}  // namespace korvath
