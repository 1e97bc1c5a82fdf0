// skin_render <manifest> <skin folder>: writes every PNG the manifest lists.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "svg_render.h"

int main(int argc, char** argv) {
  // Rendering needs fonts but no screen.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // argc is checked after QGuiApplication is built, because it removes the Qt options it
  // recognises from argc and argv.
  if (argc != 3) {
    std::fprintf(stderr, "usage: skin_render <manifest> <skin folder>\n");
    return 2;
  }
  QStringList errors;
  const auto rows = korvath::skin_render::ReadManifest(QString::fromLocal8Bit(argv[1]), &errors);
  const QString skin = QString::fromLocal8Bit(argv[2]);
  int written = 0;
  // Manifest errors are already in the list. Render or save failures are added and the loop goes
  // on, so every problem is reported together.
  for (const auto& row : rows) {
    QImage image = korvath::skin_render::Render(row, skin);
    const QString output = skin + '/' + row.output;
    // Creates any subfolders the output path names before saving.
    QDir().mkpath(QFileInfo(output).path());
    if (image.isNull() || !image.save(output, "PNG")) {
      errors.append(QStringLiteral("line %1: %2 not rendered from %3").arg(row.line).arg(row.output, row.source));
      continue;
    }
    ++written;
  }
  for (const QString& error : errors) std::fprintf(stderr, "%s\n", qPrintable(error));
  std::printf("%d images written\n", written);
  // Exits 1 if any manifest line or image failed, even when others were written.
  return errors.isEmpty() ? 0 : 1;
}
