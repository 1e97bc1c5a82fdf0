/*
 * Reads the render manifest into rows, then rasterises one row at a time. ReadManifest checks each
 * line's shape, and Render loads that row's SVG from the skin folder, rewrites its text and paints
 * it. The two share no state, so a caller reads the manifest once and renders each row it gets
 * back.
 */
#include "svg_render.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

namespace korvath::skin_render {

std::vector<RenderRow> ReadManifest(const QString& path, QStringList* errors) {
  std::vector<RenderRow> rows;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    if (errors) errors->append(path + ": cannot be read");
    return rows;
  }
  static const QRegularExpression blanks("\\s+");
  static const QRegularExpression sizePattern("^(\\d+)x(\\d+)$");
  QTextStream in(&file);
  // The number counts every physical line, skipped ones included, so error messages and row.line
  // point at real file lines.
  for (int number = 1; !in.atEnd(); ++number) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
    auto fail = [&](const QString& why) {
      if (errors) errors->append(QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(why));
    };
    if (words.size() < 3) {
      fail("expected: output source WxH [from=>to ...]");
      continue;
    }
    auto size = sizePattern.match(words[2]);
    // The pattern allows only digits around the "x", and each side must be positive: "64x0" is
    // refused here. A count too large for int gives 0 from toInt, so it is refused too.
    if (!size.hasMatch() || size.captured(1).toInt() <= 0 || size.captured(2).toInt() <= 0) {
      fail("bad size " + words[2]);
      continue;
    }
    RenderRow row{words[0], words[1], QSize(size.captured(1).toInt(), size.captured(2).toInt()), {}, number};
    bool good = true;
    for (int i = 3; i < words.size(); ++i) {
      const qsizetype arrow = words[i].indexOf("=>");
      // A value of -1 (no "=>") and a value of 0 ("=>red", empty search text) are both refused. An
      // empty replacement is allowed, so "fill=>" deletes the text.
      if (arrow <= 0) {
        fail("bad replacement " + words[i]);
        good = false;
        break;
      }
      row.replacements.emplace_back(words[i].left(arrow), words[i].mid(arrow + 2));
    }
    // One bad replacement drops the whole row, not just that word.
    if (good) rows.push_back(std::move(row));
  }
  return rows;
}

QImage Render(const RenderRow& row, const QString& skinDir) {
  QFile file(skinDir + '/' + row.source);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  // Replacements run in manifest order over the whole text, so each one sees the result of the
  // ones before it.
  for (const auto& [from, to] : row.replacements) text.replace(from, to);
  QSvgRenderer svg(text.toUtf8());
  if (!svg.isValid()) return {};
  QImage image(row.size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The SVG is scaled to fill the row's size, whatever its own dimensions.
  svg.render(&painter, QRectF(QPointF(0, 0), row.size));
  painter.end();
  return image;
}

}  // namespace korvath::skin_render
