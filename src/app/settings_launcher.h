#pragma once
// Opens the desktop's own mouse settings (n 0) or sound settings (n 1) for
// "windowdeviceset_" + n. Each desktop has its own settings program; the
// first one found on PATH from the table below is started detached, the
// current desktop's (XDG_CURRENT_DESKTOP) first. It is started with an
// argument vector, never through a shell. When none is installed the user
// is told which ones would do.
//
//   what   desktop    program                 arguments
//   mouse  GNOME      gnome-control-center    mouse
//          KDE        systemsettings          kcm_mouse
//          KDE        systemsettings5         kcm_mouse
//          XFCE       xfce4-mouse-settings
//          X-Cinnamon cinnamon-settings       mouse
//          MATE       mate-mouse-properties
//          LXQt       lxqt-config-input
//   sound  GNOME      gnome-control-center    sound
//          KDE        systemsettings          kcm_pulseaudio
//          KDE        systemsettings5         kcm_pulseaudio
//          X-Cinnamon cinnamon-settings       sound
//          MATE       mate-volume-control
//          (any)      pavucontrol
//          (any)      pavucontrol-qt
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace korvath {

enum class SettingsKind { kMouse = 0, kSound = 1 };

struct SettingsProgram {
  QString program;  // the absolute path found
  QStringList arguments;
};

// Finds a program on PATH: the absolute path, or empty.
using ProgramFinder = std::function<QString(const QString& name)>;
QString FindOnPath(const QString& name);

// The program to start for `kind` on `currentDesktop` (XDG_CURRENT_DESKTOP's
// value, names separated by ':'), or none.
std::optional<SettingsProgram> FindSettingsProgram(SettingsKind kind, const QString& currentDesktop,
                                                   const ProgramFinder& find = FindOnPath);
// The table's program names for `kind`, each once, for the message that
// names what to install ("gnome-control-center, systemsettings, ...").
QString SettingsProgramNames(SettingsKind kind);

// Finds and starts the program. False when none is installed or it could
// not be started.
bool OpenSystemSettings(SettingsKind kind);

}  // namespace korvath
