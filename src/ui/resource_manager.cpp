/*
 * Holds skin resources for the whole process: it maps resource names to files, resolves them under
 * the skin folder, loads language texts, and caches pixmaps, SVG renderers and images rendered at
 * given sizes. Every loader goes through ResolvePath, so the index from LoadResource affects
 * layouts, languages and images alike. Caches are keyed by the caller's name and are emptied when
 * the skin folder changes and on Release.
 */
#include "ui/resource_manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include "common/paths.h"
#include "common/trace.h"
#include "ui/control.h"

namespace korvath {

CResourceManager& CResourceManager::GetInstance() {
  static CResourceManager instance;
  return instance;
}

CResourceManager::CResourceManager() {
  // The default skin folder is the skin subfolder of the program data folder.
  SetSkinPath(QString::fromStdString((ProgramDataDir() / "skin").string()));
}

void CResourceManager::SetSkinPath(const QString& path) {
  skinPath_ = path;
  if (!skinPath_.endsWith('/')) skinPath_ += '/';
  // Cached entries are keyed by names relative to the old folder, so they are dropped. The index
  // is kept.
  images_.clear();
  svgs_.clear();
  sized_.clear();
}

bool CResourceManager::LoadResource(const QString& indexFile) {
  QFile file(ResolvePath(indexFile));
  if (!file.open(QIODevice::ReadOnly)) {
    Trace("ui", "resource index missing: " + file.fileName().toStdString());
    return false;
  }
  QHash<QString, QString> index;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Resource")) {
      QString name = xml.attributes().value("name").toString();
      QString path = xml.attributes().value("file").toString();
      // Entries lacking a name or a file are dropped, and a repeated name keeps its last file.
      if (!name.isEmpty() && !path.isEmpty()) index.insert(name, path);
    }
  }
  if (xml.hasError()) {
    Trace("ui", "resource index malformed: " + xml.errorString().toStdString());
    return false;
  }
  // Swapped in only after a clean parse, so a missing or malformed index leaves the previous one
  // in place.
  index_ = std::move(index);
  return true;
}

QString CResourceManager::ResolvePath(const QString& nameOrFile) const {
  // A name absent from the index is taken as a path itself. For example, a relative
  // "img\\close.png" becomes the skin folder followed by "img/close.png", while an absolute path
  // is returned unchanged.
  QString file = index_.value(nameOrFile, nameOrFile);
  file.replace('\\', '/');
  if (QDir::isAbsolutePath(file)) return file;
  return skinPath_ + file;
}

bool CResourceManager::LoadLanguage(const QString& name) {
  QFile file(ResolvePath(name));
  if (!file.open(QIODevice::ReadOnly)) {
    Trace("ui", "language file missing: " + file.fileName().toStdString());
    return false;
  }
  QHash<QString, QString> texts;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Text")) {
      QString id = xml.attributes().value("id").toString();
      // Text inside child elements is included, so markup within a Text element is flattened to
      // its characters. Entries without an id are dropped, and a repeated id keeps its last text.
      QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      if (!id.isEmpty()) texts.insert(id, text);
    }
  }
  if (xml.hasError()) {
    Trace("ui", "language file malformed: " + file.fileName().toStdString() + ": " +
                    xml.errorString().toStdString());
    return false;
  }
  // As with the index, a failed load keeps the previous texts.
  texts_ = std::move(texts);
  return true;
}

// An id with no text is returned as is, so a missing translation shows its id.
QString CResourceManager::GetText(const QString& id) const { return texts_.value(id, id); }

void CResourceManager::ReloadText() {
  // Walks every widget of the application, not just one window.
  for (QWidget* widget : QApplication::allWidgets())
    if (CControlUI* control = CControlUI::FromWidget(widget)) control->ReloadText();
}

QPixmap CResourceManager::GetImage(const QString& file) {
  auto found = images_.find(file);
  if (found != images_.end()) return *found;
  QPixmap pixmap(ResolvePath(file));
  if (pixmap.isNull()) Trace("ui", "image not loaded: " + file.toStdString());
  // A failed load is cached too, so a missing image is traced once and not retried.
  images_.insert(file, pixmap);
  return pixmap;
}

QSvgRenderer* CResourceManager::GetSvg(const QString& file) {
  auto found = svgs_.find(file);
  // Invalid files are cached as null and keep returning null. Valid renderers are owned by the
  // cache and released when it is cleared.
  if (found != svgs_.end()) return found->get();
  auto svg = std::make_shared<QSvgRenderer>(ResolvePath(file));
  if (!svg->isValid()) {
    Trace("ui", "image not loaded: " + file.toStdString());
    svg.reset();
  }
  svgs_.insert(file, svg);
  return svg.get();
}

QPixmap CResourceManager::GetImageAtSize(const QString& file, const QSize& pixels) {
  // An empty target size returns a null pixmap without touching the cache.
  if (pixels.isEmpty()) return {};
  // One cache entry per file and pixel size, for example "close.svg@30x30".
  const QString key = file + '@' + QString::number(pixels.width()) + 'x' + QString::number(pixels.height());
  auto found = sized_.find(key);
  if (found != sized_.end()) return *found;
  QPixmap made;
  // SVGs are drawn fresh at the target size on a transparent background, filling it fully. Other
  // images are scaled from the cached original, ignoring aspect ratio, unless they already have
  // that size.
  if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
    if (QSvgRenderer* svg = GetSvg(file)) {
      QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
      painter.end();
      made = QPixmap::fromImage(std::move(image));
    }
  } else {
    const QPixmap original = GetImage(file);
    if (!original.isNull())
      made = original.size() == pixels
                 ? original
                 : original.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Sizes come from the layouts and the window's scale: a handful per image.
  // The bound only keeps a window resized without end from growing the cache.
  constexpr int kMaxSizedImages = 2048;
  // When the cache is full, all sized entries are dropped at once rather than one by one.
  if (sized_.size() >= kMaxSizedImages) sized_.clear();
  // A failed build is cached as a null pixmap as well.
  sized_.insert(key, made);
  return made;
}

void CResourceManager::Release() {
  // The skin folder stays as set, so resources resolve against it again after reloading.
  index_.clear();
  texts_.clear();
  images_.clear();
  svgs_.clear();
  sized_.clear();
}

}  // namespace korvath
