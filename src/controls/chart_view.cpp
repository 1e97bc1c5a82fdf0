/*
 * Stores named, non-negative values and paints them as a pie or as bars, depending on bars_, which
 * the "view" attribute sets. Recognised attributes, Add and RemoveAll all invalidate. paintEvent
 * fills the background, then hands off to PaintPie or PaintBars. BarRect recomputes the layout
 * from the current size and items on every call, so PaintBars and outside callers share one
 * geometry.
 */
#include "controls/chart_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace korvath {
namespace {
// Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
constexpr int kQtUnitsPerDegree = 16;
constexpr int kTwelveOClockDegrees = 90;
constexpr double kFullCircleDegrees = 360.0;
}  // namespace

CChartViewUI::CChartViewUI(QWidget* parent) : QWidget(parent), CControlUI(this) {}

bool CChartViewUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  // Only "histpgram", in any letter case and trimmed, picks bars; any other value picks the pie.
  if (key == "view")
    bars_ = value.trimmed().compare(QLatin1String("histpgram"), Qt::CaseInsensitive) == 0;
  else if (key == "shadowimage")
    shadowImage_ = value;
  else if (key == "shadowimageheight")
    shadowHeight_ = std::max(0, value.toInt());
  else if (key == "pillarimage")
    pillarImage_ = value;
  else if (key == "pillarimagewidth")
    pillarWidth_ = std::max(0, value.toInt());
  else if (key == "showhtml")
    showHtml_ = ui::ParseBool(value);
  else if (key == "showtext")
    showText_ = ui::ParseBool(value);
  else
    return CControlUI::SetAttribute(name, value);
  // Every recognised attribute repaints. Unknown names go to the base class, which handles any
  // invalidation itself.
  Invalidate("SetAttribute");
  return true;
}

void CChartViewUI::Add(const QString& name, double value) {
  // NaN and infinities become 0, so the sum and the tallest value stay finite.
  items_.push_back({name, std::isfinite(value) ? std::max(0.0, value) : 0.0});
  Invalidate("Add");
}

void CChartViewUI::RemoveAll() {
  items_.clear();
  Invalidate("RemoveAll");
}

QColor CChartViewUI::SliceColour(int index) {
  static const QRgb kSliceColours[] = {0xFFFF5A1F, 0xFF3D8BFD, 0xFF2FBF71, 0xFFF2C744,
                                       0xFFB05CE6, 0xFF23C4D8, 0xFFE8506E, 0xFFA3ABBA};
  constexpr int kCount = static_cast<int>(sizeof kSliceColours / sizeof kSliceColours[0]);
  // The double modulo keeps negative indexes in range: index -1 gives ((-1 % 8) + 8) % 8 = 7, and
  // index 9 gives 1.
  return QColor::fromRgba(kSliceColours[((index % kCount) + kCount) % kCount]);
}

QRect CChartViewUI::BarRect(int index) const {
  const int count = GetCount();
  if (!bars_ || index < 0 || index >= count) return {};
  double top = 0;
  // The tallest value sets the scale. When every value is 0, all bars have zero height.
  for (const Item& item : items_) top = std::max(top, item.value);
  const int textRow = showText_ ? Scaled(kTextRowUnits) : 0;
  const int room = std::max(0, height() - textRow);
  // Example: width 200 and 3 items give slot 66 and a default bar width of max(1, 44) = 44. Bar 1
  // then starts at 66 + 11 = 77, and the 2 pixels left over sit at the right edge.
  const int slot = width() / count;
  const int barWidth = pillarWidth_ > 0 ? std::min(Scaled(pillarWidth_), slot) : std::max(1, slot * 2 / 3);
  // Example: values 2 and 8 with room 100 make bar 0 lround(2 / 8 * 100) = 25 pixels high, rising
  // from y 100 to y 75.
  const int bar =
      top > 0 ? static_cast<int>(std::lround(items_[static_cast<size_t>(index)].value / top * room)) : 0;
  return QRect(index * slot + (slot - barWidth) / 2, room - bar, barWidth, bar);
}

void CChartViewUI::PaintPie(QPainter& painter) const {
  double sum = 0;
  for (const Item& item : items_) sum += item.value;
  const int legend = showText_ ? width() / 3 : 0;
  // The legend takes a third of the width. The pie is a square of the smaller remaining side,
  // centred vertically; the half-pixel offset and side - 1 keep its anti-aliased edge inside the
  // control.
  const int side = std::min(width() - legend, height());
  if (side <= 0) return;
  const QRectF pie(0.5, (height() - side) / 2.0 + 0.5, side - 1, side - 1);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  double start = kTwelveOClockDegrees;
  // The sum > 0 test avoids dividing by zero. With all values at 0, no slices are drawn, yet the
  // legend still lists each item as "0%".
  for (int i = 0; i < GetCount() && sum > 0; ++i) {
    const double sweep = items_[static_cast<size_t>(i)].value / sum * kFullCircleDegrees;
    painter.setBrush(SliceColour(i));
    // Clockwise: negative spans in Qt's counting.
    painter.drawPie(pie, static_cast<int>(std::lround(start * kQtUnitsPerDegree)),
                    -static_cast<int>(std::lround(sweep * kQtUnitsPerDegree)));
    // Example: for values 1 and 3, slice 0 sweeps 90 degrees from 90 down to 0, and slice 1 sweeps
    // 270 degrees from 0 down to -270.
    start -= sweep;
  }
  if (!showText_) return;
  const int row = Scaled(kTextRowUnits);
  for (int i = 0; i < GetCount(); ++i) {
    const Item& item = items_[static_cast<size_t>(i)];
    // Legend rows stack from the top, one per item; rows below the control's height are cut off by
    // Qt's clipping.
    const QRect line(width() - legend, i * row, legend, row);
    painter.fillRect(QRect(line.left(), line.top() + row / 4, row / 2, row / 2), SliceColour(i));
    const QString share =
        sum > 0 ? QString::number(std::lround(item.value / sum * 100)) + '%' : QStringLiteral("0%");
    PaintText(painter, line.adjusted(row, 0, 0, 0), item.name + ' ' + share);
  }
}

void CChartViewUI::PaintBars(QPainter& painter) const {
  const int textRow = showText_ ? Scaled(kTextRowUnits) : 0;
  const int room = std::max(0, height() - textRow);
  // The shadow band's bottom edge sits on the bars' baseline, at the top of the text row.
  if (!shadowImage_.isEmpty() && shadowHeight_ > 0) {
    const int band = Scaled(shadowHeight_);
    ui::DrawImage(painter, QRect(0, room - band, width(), band), shadowImage_);
  }
  for (int i = 0; i < GetCount(); ++i) {
    const QRect bar = BarRect(i);
    if (!bar.isEmpty()) {
      if (!pillarImage_.isEmpty())
        ui::DrawImage(painter, bar, pillarImage_);
      else
        painter.fillRect(bar, SliceColour(i));
    }
    // Each name is centred under its bar in a slot-wide cell, even when the bar is empty.
    if (showText_)
      PaintText(painter,
                QRect(bar.center().x() - width() / GetCount() / 2, room, width() / GetCount(), textRow),
                items_[static_cast<size_t>(i)].name);
  }
}

void CChartViewUI::paintEvent(QPaintEvent*) {
  ui::PaintScope scope;
  QPainter painter(this);
  PaintBackground(painter);
  // An empty chart shows only its background, which also keeps PaintBars from dividing by a zero
  // count.
  if (items_.empty()) return;
  if (bars_)
    PaintBars(painter);
  else
    PaintPie(painter);
}

}  // namespace korvath
