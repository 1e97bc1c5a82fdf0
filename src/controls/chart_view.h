#pragma once
// CChartViewUI ("ChartView"): a small chart of named values, as a pie
// (default) or as bars ("view" = "histpgram").
//
// Pie: slices clockwise from twelve o'clock, each value's share of the sum,
// in the colours of kSliceColours in turn; with "showtext" each slice's name
// and share stand in a legend column at the right.
// Bars: one bar per value from the bottom, side by side with equal gaps,
// the tallest value filling the height left above the text row; a bar is
// "pillarimagewidth" units wide (or the width its share of the room allows),
// drawn with "pillarimage" when given (else in the slice colours); a
// "shadowimage" band "shadowimageheight" units high lies under the bars;
// with "showtext" each bar's name stands below it.
// "showhtml" is accepted and kept (texts are drawn as plain text);
// "font" picks the window's font id as for every control.
#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/control.h"

namespace korvath {

class CChartViewUI : public QWidget, public CControlUI {
 public:
  static constexpr int kTextRowUnits = 20;  // room below the bars for their names

  explicit CChartViewUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("ChartView"); }
  bool SetAttribute(const QString& name, const QString& value) override;

  // Adds a value (negative values count as 0).
  void Add(const QString& name, double value);
  void RemoveAll();
  int GetCount() const { return static_cast<int>(items_.size()); }
  bool IsBarView() const { return bars_; }
  bool ShowsText() const { return showText_; }
  bool ShowsHtml() const { return showHtml_; }
  // The colour of item `index` where no image is drawn.
  static QColor SliceColour(int index);
  // Bar `index`'s rectangle in the control (bar view), or empty.
  QRect BarRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Item {
    QString name;
    double value;
  };
  void PaintPie(QPainter& painter) const;
  void PaintBars(QPainter& painter) const;
  std::vector<Item> items_;
  bool bars_ = false;
  bool showText_ = false;
  bool showHtml_ = false;
  QString shadowImage_, pillarImage_;
  int shadowHeight_ = 0;  // 96-DPI units
  int pillarWidth_ = 0;   // 96-DPI units; 0: from the room
};

}  // namespace korvath
