/*
 * Picks a desktop settings program from a fixed table and starts it detached. FindSettingsProgram
 * makes two passes over the table: first the rows tagged with one of the current desktop's names,
 * then every other row, including the ones with no desktop. The first row whose program the finder
 * resolves wins. SettingsProgramNames lists a kind's programs, and OpenSystemSettings joins lookup
 * and launch using the real PATH and environment.
 */
#include "app/settings_launcher.h"

#include <QProcess>
#include <QStandardPaths>
#include <vector>

#include "common/trace.h"

namespace korvath {
namespace {

struct Row {
  SettingsKind kind;
  const char* desktop;  // null: any desktop
  const char* program;
  std::vector<const char*> arguments;
};

const std::vector<Row>& Table() {
  static const std::vector<Row> table = {
      {SettingsKind::kMouse, "GNOME", "gnome-control-center", {"mouse"}},
      {SettingsKind::kMouse, "KDE", "systemsettings", {"kcm_mouse"}},
      {SettingsKind::kMouse, "KDE", "systemsettings5", {"kcm_mouse"}},
      {SettingsKind::kMouse, "XFCE", "xfce4-mouse-settings", {}},
      {SettingsKind::kMouse, "X-Cinnamon", "cinnamon-settings", {"mouse"}},
      {SettingsKind::kMouse, "MATE", "mate-mouse-properties", {}},
      {SettingsKind::kMouse, "LXQt", "lxqt-config-input", {}},
      {SettingsKind::kSound, "GNOME", "gnome-control-center", {"sound"}},
      {SettingsKind::kSound, "KDE", "systemsettings", {"kcm_pulseaudio"}},
      {SettingsKind::kSound, "KDE", "systemsettings5", {"kcm_pulseaudio"}},
      {SettingsKind::kSound, "X-Cinnamon", "cinnamon-settings", {"sound"}},
      {SettingsKind::kSound, "MATE", "mate-volume-control", {}},
      {SettingsKind::kSound, nullptr, "pavucontrol", {}},
      {SettingsKind::kSound, nullptr, "pavucontrol-qt", {}},
  };
  return table;
}

// A row with a null desktop never counts as on the desktop, so it is tried only in the second
// pass; names compare case-insensitively.
bool OnDesktop(const Row& row, const QStringList& desktops) {
  return row.desktop && desktops.contains(QString::fromLatin1(row.desktop), Qt::CaseInsensitive);
}

}  // namespace

QString FindOnPath(const QString& name) {
  return QStandardPaths::findExecutable(name);
}

std::optional<SettingsProgram> FindSettingsProgram(SettingsKind kind, const QString& currentDesktop,
                                                   const ProgramFinder& find) {
  // Example: "ubuntu:GNOME" gives ["ubuntu", "GNOME"], so the GNOME rows come first; an empty
  // value gives no names and every row falls to the second pass.
  const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  // The current desktop's own programs first, then any other in table order.
  for (bool own : {true, false}) {
    for (const Row& row : Table()) {
      // On "KDE" for sound, pass one tries systemsettings and then systemsettings5; if neither is
      // found, pass two tries gnome-control-center, cinnamon-settings, mate-volume-control,
      // pavucontrol and pavucontrol-qt in that order.
      if (row.kind != kind || OnDesktop(row, desktops) != own) continue;
      const QString path = find(QString::fromLatin1(row.program));
      if (path.isEmpty()) continue;
      SettingsProgram found{path, {}};
      for (const char* argument : row.arguments) found.arguments << QString::fromLatin1(argument);
      return found;
    }
  }
  return std::nullopt;
}

QString SettingsProgramNames(SettingsKind kind) {
  QStringList names;
  for (const Row& row : Table())
    if (row.kind == kind && !names.contains(QString::fromLatin1(row.program)))
      names << QString::fromLatin1(row.program);
  return names.join(QStringLiteral(", "));
}

bool OpenSystemSettings(SettingsKind kind) {
  // An unset XDG_CURRENT_DESKTOP reads as empty, so only table order decides.
  const std::optional<SettingsProgram> program =
      FindSettingsProgram(kind, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
  if (!program) return false;
  // Detached: the settings program lives on its own, and nothing waits for it.
  if (!QProcess::startDetached(program->program, program->arguments)) {
    Trace("app", "settings program did not start: " + program->program.toStdString());
    return false;
  }
  return true;
}

}  // namespace korvath
