// The ring progress control painted into an image: which colour lies on the
// ring at known angles (measured clockwise from straight down), the white
// centre and the untouched corners.
#include "controls/circle_progress.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <vector>

namespace korvath {
namespace {

constexpr int kSide = 600;
constexpr double kCentre = kSide / 2.0;
constexpr double kRingRadius = kSide / 2.0 - 5;  // the middle of the 10-unit ring
const QRgb kBack = qRgba(0, 0, 255, 255);
const QRgb kFore = qRgba(0, 255, 0, 255);
const QRgb kWhite = qRgba(255, 255, 255, 255);

// The pixel on the ring at `degrees` clockwise from straight down; on the
// screen y grows downwards, so clockwise from down goes to the left first.
QPoint RingPoint(double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  return {static_cast<int>(std::lround(kCentre - kRingRadius * std::sin(radians))),
          static_cast<int>(std::lround(kCentre + kRingRadius * std::cos(radians)))};
}

QImage Paint(int min, int max, int value) {
  CCircleProgressUI ring;
  ring.SetAttribute("bkcolor", "#FF0000FF");
  ring.SetAttribute("forecolor", "#FF00FF00");
  ring.SetAttribute("foreimage", "file='never_drawn.png'");
  ring.SetMinValue(min);
  ring.SetMaxValue(max);
  ring.SetValue(value);
  ring.resize(kSide, kSide);
  QImage image(kSide, kSide, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
  return image;
}

struct RingCase {
  const char* name;
  int min, max, value;
  std::vector<double> fore;  // angles on the fore colour
  std::vector<double> back;  // angles on the background colour
};

const RingCase kRings[] = {
    {"a quarter: down to the left", 0, 100, 25, {1, 45, 89}, {91, 135, 180, 270, 315, 359}},
    {"the value is not offset by the minimum", 50, 150, 50, {1, 90, 179}, {181, 270, 359}},
    {"truncated to whole degrees (50.76 draws 50)", 0, 1000, 141, {1, 25, 49.4}, {50.38, 90, 300}},
    {"three quarters", 0, 4, 3, {1, 180, 269}, {271, 315, 359}},
    {"empty", 0, 100, 0, {}, {0.5, 90, 180, 270, 359.5}},
    {"full", 0, 100, 100, {0.5, 90, 180, 270, 359.5}, {}},
    {"beyond the maximum is full", 0, 100, 250, {0.5, 180, 359.5}, {}},
    {"a negative value draws no pie", 0, 100, -10, {}, {0.5, 180, 359.5}},
    {"an empty range draws no pie", 50, 50, 50, {}, {0.5, 180, 359.5}},
};

TEST(CircleProgress, RingShowsTheValueClockwiseFromStraightDown) {
  for (const RingCase& c : kRings) {
    const QImage image = Paint(c.min, c.max, c.value);
    for (double angle : c.fore)
      EXPECT_EQ(image.pixel(RingPoint(angle)), kFore) << c.name << " at " << angle << " degrees";
    for (double angle : c.back)
      EXPECT_EQ(image.pixel(RingPoint(angle)), kBack) << c.name << " at " << angle << " degrees";
    // The white centre, just inside the ring and in the middle.
    EXPECT_EQ(image.pixel(kSide / 2, kSide / 2), kWhite) << c.name;
    EXPECT_EQ(image.pixel(kSide / 2, kSide - 13), kWhite) << c.name << " inside the ring";
    // Outside the circle nothing is painted.
    EXPECT_EQ(qAlpha(image.pixel(3, 3)), 0) << c.name << " corner";
  }
}

TEST(CircleProgress, ClassAndSweep) {
  CCircleProgressUI ring;
  EXPECT_EQ(ring.GetClass(), "CircleProgress");
  struct Case {
    int min, max, value, sweep;
  } const cases[] = {{0, 100, 25, 90},   {0, 1000, 141, 50}, {50, 150, 50, 180}, {0, 7, 1, 51},
                     {0, 100, 250, 360}, {0, 100, -1, 0},    {10, 5, 3, 0}};
  for (const Case& c : cases) {
    ring.SetMinValue(c.min);
    ring.SetMaxValue(c.max);
    ring.SetValue(c.value);
    EXPECT_EQ(ring.SweepDegrees(), c.sweep) << c.min << ".." << c.max << " value " << c.value;
  }
}

}  // namespace
}  // namespace korvath
