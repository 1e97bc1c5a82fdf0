#pragma once
// The program from start to end: fonts, single instance, skin, control
// classes, the main window, the event loop, and the orderly shutdown.

namespace korvath {

// Returns the process exit code (0).
int RunProgram(int argc, char** argv);

}  // namespace korvath
