#pragma once
// The autostart entry: a desktop file in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, fallback ~/.config/autostart) that starts the
// program in the tray at log-in. The user turns it on and off from the tray
// menu. The file's name is the program's desktop id, so it is the program's
// own entry and no other program's.
#include <QString>
#include <filesystem>

namespace korvath {

// <autostart folder>/com.tarnwell.KorvathQ7.desktop
std::filesystem::path AutostartFile();

// The entry's text: it starts `program` with --hidden.
QString AutostartEntryText(const QString& program);

// Whether the entry exists (and is not turned off with Hidden=true).
bool IsAutostartOn(const std::filesystem::path& file = AutostartFile());

// Writes the entry for `program` (atomically) or removes it. False, with
// the reason in `error`, when the folder or the file could not be changed.
bool SetAutostart(bool on, const QString& program, QString* error,
                  const std::filesystem::path& file = AutostartFile());

}  // namespace korvath
