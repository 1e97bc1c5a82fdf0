#pragma once
// Where the program's own data and the user's data live.
#include <filesystem>

namespace korvath {

// The product name that names the user's folders.
inline constexpr const char* kProductName = "Tarnwell Korvath Q7";

// The folder that holds skin/, DefaultData/ and Font/: KORVATH_DATA_DIR when
// set, else the executable's folder when it has a skin/ or DefaultData/ beside
// it (the build tree), else <executable's folder>/../share/tarnwell-korvath-q7
// when it has a skin/ (an installed tree), else the share folder of the
// prefix the program was built for.
std::filesystem::path ProgramDataDir();

// $XDG_DATA_HOME/Tarnwell Korvath Q7 (fallback ~/.local/share/...). Not created here.
std::filesystem::path UserDataRoot();

// $XDG_CONFIG_HOME/Tarnwell Korvath Q7 (fallback ~/.config/...): settings that
// would live in the registry elsewhere. Not created here.
std::filesystem::path UserConfigDir();

// $XDG_RUNTIME_DIR, or the temp folder when it is not set.
std::filesystem::path RuntimeDir();

}  // namespace korvath
