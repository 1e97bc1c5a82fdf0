#include "app/autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdlib>

#include "app/dbus_service.h"
#include "common/paths.h"

namespace korvath {
namespace {

// An autostart entry is a few hundred bytes; anything larger is not ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

// Quotes an Exec argument as the desktop entry format asks: inside double
// quotes, backslash before ", `, $ and \; the backslash itself doubled
// again because the value of a string key is unescaped first.
QString QuoteExecArgument(const QString& arg) {
  QString quoted;
  for (QChar c : arg) {
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '\\') quoted += "\\\\\\";
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    quoted += c;
  }
  return '"' + quoted + '"';
}

}  // namespace

std::filesystem::path AutostartFile() {
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
    config = xdg;
  else
    config = UserConfigDir().parent_path();  // the configuration base folder
  return config / "autostart" / (std::string(kDbusServiceName) + ".desktop");
}

QString AutostartEntryText(const QString& program) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Tarnwell Korvath Q7 Interface\n"
             "Comment=Starts the Tarnwell Korvath Q7 program in the system tray\n"
             "Exec=%1 --hidden\n"
             "Icon=%2\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(QuoteExecArgument(program), QString(kDbusServiceName));
}

bool IsAutostartOn(const std::filesystem::path& file) {
  QFile entry(QString::fromStdString(file.string()));
  if (!entry.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = entry.read(kMaxEntryBytes);
  for (const QByteArray& line : text.split('\n'))
    if (line.trimmed() == "Hidden=true") return false;
  return true;
}

bool SetAutostart(bool on, const QString& program, QString* error, const std::filesystem::path& file) {
  const QString path = QString::fromStdString(file.string());
  if (!on) {
    if (!QFile::exists(path) || QFile::remove(path)) return true;
    if (error) *error = "cannot remove " + path;
    return false;
  }
  if (!QDir().mkpath(QString::fromStdString(file.parent_path().string()))) {
    if (error) *error = "cannot create " + QString::fromStdString(file.parent_path().string());
    return false;
  }
  QSaveFile entry(path);
  if (!entry.open(QIODevice::WriteOnly) || entry.write(AutostartEntryText(program).toUtf8()) < 0 ||
      !entry.commit()) {
    if (error) *error = "cannot write " + path + ": " + entry.errorString();
    return false;
  }
  return true;
}

}  // namespace korvath
