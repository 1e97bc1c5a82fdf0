#include "common/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#ifndef KORVATH_INSTALL_DATA_DIR
#define KORVATH_INSTALL_DATA_DIR "/usr/local/share/tarnwell-korvath-q7"
#endif

namespace korvath {
namespace {

std::filesystem::path EnvPath(const char* name) {
  const char* value = std::getenv(name);
  // XDG variables must be absolute; a relative one is ignored.
  if (value && value[0] == '/') return value;
  return {};
}

std::filesystem::path HomeDir() {
  if (auto home = EnvPath("HOME"); !home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return std::filesystem::temp_directory_path();
}

}  // namespace

std::filesystem::path ProgramDataDir() {
  if (const char* dir = std::getenv("KORVATH_DATA_DIR"); dir && *dir) return dir;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path folder = exe.parent_path();
    if (std::filesystem::exists(folder / "skin", ec) || std::filesystem::exists(folder / "DefaultData", ec))
      return folder;
    // An installed program finds its data beside its bin/ folder, so a tree
    // installed under another prefix than it was built for (a package
    // built for /usr, a copy moved elsewhere) still works.
    const std::filesystem::path shared =
        folder.parent_path() / "share" / std::filesystem::path(KORVATH_INSTALL_DATA_DIR).filename();
    if (std::filesystem::exists(shared / "skin", ec)) return shared;
  }
  return KORVATH_INSTALL_DATA_DIR;
}

std::filesystem::path UserDataRoot() {
  std::filesystem::path base = EnvPath("XDG_DATA_HOME");
  if (base.empty()) base = HomeDir() / ".local" / "share";
  return base / kProductName;
}

std::filesystem::path UserConfigDir() {
  std::filesystem::path base = EnvPath("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeDir() / ".config";
  return base / kProductName;
}

std::filesystem::path RuntimeDir() {
  if (auto dir = EnvPath("XDG_RUNTIME_DIR"); !dir.empty()) return dir;
  return std::filesystem::temp_directory_path();
}

}  // namespace korvath
