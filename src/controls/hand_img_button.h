#pragma once
// Buttons that carry a picture of the user's own (a "hand" image):
//
// CHandImgButtonUI ("HandImgButton"): a button with a picture drawn over its
// state images and, while the pointer is over it, a delete mark. The mark
// sits in a square 20 units wide whose left edge is 30 units left of the
// button's right edge and whose top edge is 29 units above its bottom edge
// (units scaled by the window's DPI):
//
//   +--------------------------+
//   |                          |
//   |        hand image        |
//   |                  +----+  |   <- 29 units above the bottom
//   |                  | X  |  |      20 x 20
//   |                  +----+  |
//   +--------------------------+
//                      ^ 30 units left of the right edge
//
// The mark shows "deletehotimage" while the pointer is inside the square,
// "deletenormalimage" otherwise. A release inside the square sends
// "click_handdelete"; anywhere else inside the button it is a click
// ("click"). Entering and leaving send "msenter" and "msleave".
//
// CHandImgSelectButtonUI ("HandImgSelectButton"): a button showing a
// button-sized part of a larger picture. Dragging with the left button held
// moves that part across the picture the way the pointer moves, never past
// the picture's edges. The "cursor" attribute names the pointer shape.
#include <QPoint>
#include <QRect>
#include <QSize>

#include "ui/controls.h"

namespace korvath {

inline const QString kNotifyClickHandDelete = QStringLiteral("click_handdelete");

class CHandImgButtonUI : public CButtonUI {
 public:
  // The delete mark's square, in 96-DPI units.
  static constexpr int kMarkSide = 20;
  static constexpr int kMarkFromRight = 30;
  static constexpr int kMarkAboveBottom = 29;

  explicit CHandImgButtonUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("HandImgButton"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  QString GetHandImage() const { return handImage_; }
  void SetHandImage(const QString& image);
  // The delete mark's square in the control's pixels at the window's DPI.
  QRect DeleteMarkRect() const;
  // Whether the pointer is over the button, and over the mark.
  bool IsHot() const { return hot_; }
  bool IsMarkHot() const { return markHot_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void TrackMark(QPoint at);
  QString handImage_, deleteNormalImage_, deleteHotImage_;
  bool markHot_ = false;
};

class CHandImgSelectButtonUI : public CButtonUI {
 public:
  explicit CHandImgSelectButtonUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("HandImgSelectButton"); }
  bool SetAttribute(const QString& name, const QString& value) override;
  // The picture: a skin-relative or absolute file, or "file='...'" text.
  void SetHandImage(const QString& image);
  QString GetHandImageFile() const { return file_; }
  // The part of the picture shown, in the picture's pixels (the whole
  // picture when it is not larger than the button).
  QRect SourceRect() const;
  // The image text drawn: "file='<file>' source='l,t,r,b'" when a part is
  // shown, else the file alone; empty without a picture.
  QString ShownImage() const;
  // The Qt shape for a "cursor" attribute value; false for an unknown name.
  static bool CursorShapeFor(const QString& name, Qt::CursorShape& shape);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSize ImageSize() const;
  void ClampOffset();
  QString file_;
  QPoint offset_;       // top left of the shown part in the picture
  QPoint pressAt_;      // where the drag began
  QPoint pressOffset_;  // the offset when it began
};

}  // namespace korvath
