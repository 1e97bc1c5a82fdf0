/*
 * Registers the shipped font files with Qt's application font database, keeping each id it returns
 * so Remove can unregister them in reverse order. A file missing from the folder is skipped
 * silently, and one Qt rejects is skipped with a trace.
 */
#include "app/program_fonts.h"

#include <QFile>
#include <QFontDatabase>

#include "common/trace.h"

namespace korvath {

const std::vector<QString>& ProgramFonts::FileNames() {
  static const std::vector<QString> names = {
      "Simplified_Chinese.ttf",
      "Halvane-Regular.otf",
      "NotoSansThai-Regular.ttf",
      "NotoSansCJKtc-Regular.otf",
  };
  return names;
}

int ProgramFonts::Load(const QString& folder) {
  int loaded = 0;
  for (const QString& name : FileNames()) {
    // Joins folder and name with exactly one slash, whether or not the folder already ends in one.
    QString path = folder.endsWith('/') ? folder + name : folder + '/' + name;
    if (!QFile::exists(path)) continue;
    int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
      Trace("app", "font not loaded: " + path.toStdString());
      continue;
    }
    ids_.push_back(id);
    ++loaded;
  }
  return loaded;
}

void ProgramFonts::Remove() {
  for (auto it = ids_.rbegin(); it != ids_.rend(); ++it) QFontDatabase::removeApplicationFont(*it);
  ids_.clear();
}

}  // namespace korvath
