#pragma once
// CResourceManager: the skin folder, its index "res.xml", images and the
// language texts. One per process; used on the UI thread only.
#include <QHash>
#include <QPixmap>
#include <QString>
#include <memory>

class QSvgRenderer;

namespace korvath {

class CResourceManager {
 public:
  static CResourceManager& GetInstance();

  // The skin folder (with a trailing '/'); by default <program data dir>/skin/.
  QString GetSkinPath() const { return skinPath_; }
  void SetSkinPath(const QString& path);

  // Loads the resource index: <Resources><Resource name="XML_MAIN" file="XML/main.xml"/></Resources>.
  // Returns false when the file is missing or malformed (names then resolve as file paths).
  bool LoadResource(const QString& indexFile = QStringLiteral("res.xml"));
  // The absolute path of a layout or image given by resource name or by a path
  // relative to the skin folder (backslashes are taken as separators).
  QString ResolvePath(const QString& nameOrFile) const;

  // Loads a language file: <Language><Text id="...">text</Text>...</Language>.
  // The texts replace those of the previous file. Returns false when the file
  // cannot be read or parsed (the previous texts stay).
  bool LoadLanguage(const QString& file);
  void SetLanguage(const QString& name) { language_ = name; }
  QString GetLanguage() const { return language_; }
  // The text of an id in the current language; the id itself when there is none.
  QString GetText(const QString& id) const;
  bool HasText(const QString& id) const { return texts_.contains(id); }
  // Every control of every window shows its text id's text again.
  void ReloadText();

  // An image of the skin, cached; a null pixmap when it cannot be loaded.
  QPixmap GetImage(const QString& file);
  // A vector image of the skin (an .svg file), cached; null when it cannot be
  // loaded. Drawn at the size it is given, it stays sharp at every DPI.
  QSvgRenderer* GetSvg(const QString& file);
  // A whole image of the skin at `pixels` (device pixels), made once per
  // size and kept: an .svg file rendered at that size, any other image
  // scaled smoothly to it. Paints draw it as it is instead of rendering or
  // scaling on every paint. Null when the file cannot be loaded.
  QPixmap GetImageAtSize(const QString& file, const QSize& pixels);

  // Forgets cached images, texts and the index.
  void Release();

 private:
  CResourceManager();
  QString skinPath_;
  QString language_;
  QHash<QString, QString> index_;
  QHash<QString, QString> texts_;
  QHash<QString, QPixmap> images_;
  QHash<QString, std::shared_ptr<QSvgRenderer>> svgs_;
  QHash<QString, QPixmap> sized_;  // "<file>@<width>x<height>"
};

}  // namespace korvath
