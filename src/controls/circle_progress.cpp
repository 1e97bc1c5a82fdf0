/*
 * Works out a sweep from CProgressUI's value and range, then paints three layers. A background
 * disc comes first, then a fore-colour pie from six o'clock turning clockwise, then a white inset
 * disc that hollows the pie into a ring.
 */
#include "controls/circle_progress.h"

#include <QPainter>
#include <algorithm>

namespace korvath {
namespace {
// Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
constexpr int kQtUnitsPerDegree = 16;
}  // namespace

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : CProgressUI(parent) {}

int CCircleProgressUI::SweepDegrees() const {
  const long long range = static_cast<long long>(GetMaxValue()) - GetMinValue();
  if (range <= 0) return 0;
  // Example: min 0, max 200 and value 50 give 50 * 360 / 200 = 90 degrees. Min 100, max 200 and
  // value 150 give 540, which is clamped to 360.
  const long long sweep = static_cast<long long>(GetValue()) * kFullCircleDegrees / range;  // truncates
  return static_cast<int>(std::clamp<long long>(sweep, 0, kFullCircleDegrees));
}

void CCircleProgressUI::paintEvent(QPaintEvent*) {
  ui::PaintScope scope;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF area = rect();
  if (GetBkColor().isValid()) {
    painter.setBrush(GetBkColor());
    painter.drawEllipse(area);
  }
  if (const int sweep = SweepDegrees(); sweep > 0 && GetForeColor().isValid()) {
    painter.setBrush(GetForeColor());
    // Straight down is -90 degrees in Qt's counting; clockwise is negative.
    painter.drawPie(area, -kStartDegrees * kQtUnitsPerDegree, -sweep * kQtUnitsPerDegree);
  }
  const qreal inset = Scaled(kRingInset);
  const QRectF centre = area.adjusted(inset, inset, -inset, -inset);
  // A control smaller than twice the scaled inset gets an invalid centre rectangle, so no white
  // disc is drawn and the pie shows as a solid shape.
  if (centre.isValid()) {
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF, 0xFF));
    painter.drawEllipse(centre);
  }
}

}  // namespace korvath
