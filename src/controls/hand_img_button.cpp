/*
 * Implements the two picture buttons. CHandImgButtonUI paints its picture over the button's state
 * images and, while hot, a delete mark; TrackMark keeps the mark's hot state in step with entry
 * and pointer moves, and the release handler chooses between the delete notification and a normal
 * activation. CHandImgSelectButtonUI shows a button-sized window into a larger picture.
 * SetHandImage resets the offset, a press records where the drag starts, each move shifts the
 * offset by the pointer's travel, and ClampOffset keeps it inside the picture after every change
 * and resize. ShownImage turns the offset into the image text that is painted.
 */
#include "controls/hand_img_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

#include "ui/resource_manager.h"

namespace korvath {

// ---- CHandImgButtonUI

CHandImgButtonUI::CHandImgButtonUI(QWidget* parent) : CButtonUI(parent) {
  // The mark follows the pointer without a button held.
  setMouseTracking(true);
}

// Names compare without regard to case. Unknown names go to the base button, and only the three
// handled here repaint.
bool CHandImgButtonUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "handimage")
    SetHandImage(value);
  else if (key == "deletenormalimage")
    deleteNormalImage_ = value;
  else if (key == "deletehotimage")
    deleteHotImage_ = value;
  else
    return CButtonUI::SetAttribute(name, value);
  Invalidate("SetAttribute");
  return true;
}

void CHandImgButtonUI::SetHandImage(const QString& image) {
  handImage_ = image;
  Invalidate("SetHandImage");
}

// Example at 96 DPI: a 100x80 button puts the square's left edge at 100-30=70 and its top at
// 80-29=51, spanning 20x20 pixels from there.
QRect CHandImgButtonUI::DeleteMarkRect() const {
  return QRect(width() - Scaled(kMarkFromRight), height() - Scaled(kMarkAboveBottom), Scaled(kMarkSide),
               Scaled(kMarkSide));
}

void CHandImgButtonUI::paintEvent(QPaintEvent* event) {
  CButtonUI::paintEvent(event);
  ui::PaintScope scope;
  QPainter painter(this);
  ui::DrawImage(painter, rect(), handImage_);
  // The mark is drawn only while the pointer is over the button.
  if (hot_) ui::DrawImage(painter, DeleteMarkRect(), markHot_ ? deleteHotImage_ : deleteNormalImage_);
}

// Outside the button the mark is never hot. Repainting happens only when the mark's state flips,
// so moves that stay inside or outside the square cost nothing.
void CHandImgButtonUI::TrackMark(QPoint at) {
  const bool inMark = hot_ && DeleteMarkRect().contains(at);
  if (inMark == markHot_) return;
  markHot_ = inMark;
  update();
}

void CHandImgButtonUI::mouseMoveEvent(QMouseEvent* event) {
  TrackMark(event->position().toPoint());
  CButtonUI::mouseMoveEvent(event);
}

void CHandImgButtonUI::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button is handled. The push state is cleared before the checks, so the button
  // redraws unpressed whatever the release leads to.
  if (event->button() != Qt::LeftButton) return;
  const bool wasPushed = pushed_;
  pushed_ = false;
  update();
  const QPoint at = event->position().toPoint();
  // A click needs the press to have begun on this button and the release to land inside it while
  // enabled; the mark's square then decides which notification follows.
  if (!wasPushed || !rect().contains(at) || !isEnabled()) return;
  if (DeleteMarkRect().contains(at))
    SendNotify(kNotifyClickHandDelete);
  else
    Activate();
}

void CHandImgButtonUI::enterEvent(QEnterEvent* event) {
  CButtonUI::enterEvent(event);
  // Entering straight over the square makes the mark hot at once, without waiting for a move.
  TrackMark(event->position().toPoint());
}

void CHandImgButtonUI::leaveEvent(QEvent* event) {
  CButtonUI::leaveEvent(event);
  // Resetting here makes the next TrackMark compare against a mark that is not hot.
  markHot_ = false;
}

// ---- CHandImgSelectButtonUI

CHandImgSelectButtonUI::CHandImgSelectButtonUI(QWidget* parent) : CButtonUI(parent) {}

// An unknown cursor name is still accepted as handled; it only leaves the cursor unchanged.
bool CHandImgSelectButtonUI::SetAttribute(const QString& name, const QString& value) {
  const QString key = name.toLower();
  if (key == "handimage") {
    SetHandImage(value);
  } else if (key == "cursor") {
    Qt::CursorShape shape{};
    if (CursorShapeFor(value, shape)) setCursor(shape);
  } else {
    return CButtonUI::SetAttribute(name, value);
  }
  return true;
}

bool CHandImgSelectButtonUI::CursorShapeFor(const QString& name, Qt::CursorShape& shape) {
  struct Row {
    const char* name;
    Qt::CursorShape shape;
  };
  // "size" and "icon" are shapes of old systems: the move shape and the arrow stand for them.
  static const Row kRows[] = {
      {"arrow", Qt::ArrowCursor},    {"ibeam", Qt::IBeamCursor},        {"wait", Qt::WaitCursor},
      {"cross", Qt::CrossCursor},    {"uparrow", Qt::UpArrowCursor},    {"size", Qt::SizeAllCursor},
      {"icon", Qt::ArrowCursor},     {"sizenwse", Qt::SizeFDiagCursor}, {"sizenesw", Qt::SizeBDiagCursor},
      {"sizewe", Qt::SizeHorCursor}, {"sizens", Qt::SizeVerCursor},     {"sizeall", Qt::SizeAllCursor},
      {"no", Qt::ForbiddenCursor},   {"hand", Qt::PointingHandCursor},
  };
  // Case and surrounding spaces are ignored, so " Hand " gives the pointing hand.
  const QString key = name.trimmed().toLower();
  for (const Row& row : kRows)
    if (key == QLatin1String(row.name)) {
      shape = row.shape;
      return true;
    }
  return false;
}

void CHandImgSelectButtonUI::SetHandImage(const QString& image) {
  QString file = image.trimmed();
  // Example: "file='hands/a.png' corner='2,2,2,2'" keeps only "hands/a.png"; text without
  // file='...' is used as the file name as it stands.
  static const QRegularExpression kFile(R"(file\s*=\s*'([^']*)')");
  if (const QRegularExpressionMatch m = kFile.match(file); m.hasMatch()) file = m.captured(1);
  file_ = file;
  // A new picture is shown from its top left corner.
  offset_ = QPoint();
  ClampOffset();
  Invalidate("SetHandImage");
}

QSize CHandImgSelectButtonUI::ImageSize() const {
  // Without a file the size is empty, so the clamp pins the offset at 0,0.
  if (file_.isEmpty()) return {};
  return CResourceManager::GetInstance().GetImage(file_).size();
}

void CHandImgSelectButtonUI::ClampOffset() {
  const QSize image = ImageSize();
  // Example: a 300-pixel-wide picture in a 100-pixel-wide button allows x from 0 to 200; an
  // 80-pixel-wide picture gives max(0,-20)=0, so x stays 0.
  offset_.setX(std::clamp(offset_.x(), 0, std::max(0, image.width() - width())));
  offset_.setY(std::clamp(offset_.y(), 0, std::max(0, image.height() - height())));
}

QRect CHandImgSelectButtonUI::SourceRect() const {
  const QSize image = ImageSize();
  if (image.isEmpty()) return {};
  return QRect(offset_, QSize(std::min(width(), image.width()), std::min(height(), image.height())));
}

QString CHandImgSelectButtonUI::ShownImage() const {
  if (file_.isEmpty()) return {};
  const QSize image = ImageSize();
  // A picture that fits in both directions is drawn whole. Otherwise right and bottom are
  // left+width and top+height. Example: offset (50,10), a 100x80 button and a 300x200 picture give
  // source='50,10,150,90'.
  if (image.width() <= width() && image.height() <= height()) return file_;
  const QRect source = SourceRect();
  return QStringLiteral("file='%1' source='%2,%3,%4,%5'")
      .arg(file_)
      .arg(source.left())
      .arg(source.top())
      .arg(source.left() + source.width())
      .arg(source.top() + source.height());
}

void CHandImgSelectButtonUI::paintEvent(QPaintEvent* event) {
  CButtonUI::paintEvent(event);
  ui::PaintScope scope;
  QPainter painter(this);
  ui::DrawImage(painter, rect(), ShownImage());
}

void CHandImgSelectButtonUI::mousePressEvent(QMouseEvent* event) {
  CButtonUI::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  pressAt_ = event->position().toPoint();
  pressOffset_ = offset_;
}

void CHandImgSelectButtonUI::mouseMoveEvent(QMouseEvent* event) {
  // A drag needs the left button held and a press the base button took as a push.
  if (!(event->buttons() & Qt::LeftButton) || !pushed_) return;
  const QPoint before = offset_;
  // The offset follows the pointer's travel since the press. Example: pressed at (10,10) with
  // offset (0,0), moved to (40,25), the offset becomes (30,15) before clamping.
  offset_ = pressOffset_ + (event->position().toPoint() - pressAt_);
  ClampOffset();
  if (offset_ != before) update();
}

void CHandImgSelectButtonUI::resizeEvent(QResizeEvent* event) {
  CButtonUI::resizeEvent(event);
  // A larger button narrows the allowed range, so the offset is clamped again.
  ClampOffset();
}

}  // namespace korvath
