#pragma once
// Rasterising the skin's SVG sources into the PNG files the program names
// by fixed paths (strip icons, power pictures, light images). One manifest
// lists every PNG with its source, size and text replacements, so one
// source can give several looks (normal, selected, synchronised).
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace korvath::skin_render {

struct RenderRow {
  QString output;  // PNG path relative to the skin folder
  QString source;  // SVG path relative to the skin folder
  QSize size;
  std::vector<std::pair<QString, QString>> replacements;  // literal text, applied in order
  int line = 0;
};

// Reads a manifest: one row per line, "output source WxH [from=>to ...]";
// blank lines and lines starting with '#' are skipped. Malformed lines are
// described in `errors` (with their line numbers) and left out.
std::vector<RenderRow> ReadManifest(const QString& path, QStringList* errors);

// Renders a row's source, after its replacements, into a transparent image
// of the row's size. A null image when the source cannot be read or parsed.
QImage Render(const RenderRow& row, const QString& skinDir);

}  // namespace korvath::skin_render
