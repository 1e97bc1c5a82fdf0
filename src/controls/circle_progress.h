#pragma once
// CCircleProgressUI: a progress bar drawn as a ring. Layouts name it
// "CCircleProgressUI" (the control factory); its class name is "CircleProgress".
//
// Painting, anti-aliased, in the control's rectangle:
//   1. the background colour fills the whole circle;
//   2. the fore colour fills a pie that starts straight down and grows
//      clockwise by value / (max - min) x 360 degrees, truncated to whole
//      degrees (the value is not offset by the minimum; the sweep is kept
//      within 0..360, and an empty range draws no pie);
//   3. a white circle inset by 10 units on every side covers the centre,
//      leaving the ring.
// No fore image and no text are drawn.
#include "ui/controls.h"

namespace korvath {

class CCircleProgressUI : public CProgressUI {
 public:
  static constexpr int kRingInset = 10;     // 96-DPI units
  static constexpr int kStartDegrees = 90;  // straight down, angles growing clockwise
  static constexpr int kFullCircleDegrees = 360;

  explicit CCircleProgressUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("CircleProgress"); }
  // The pie's sweep in whole degrees for the current value and range.
  int SweepDegrees() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvath
