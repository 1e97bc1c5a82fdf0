#pragma once
// The program from start to end: fonts, single instance, skin, control
// classes, the main window, the event loop, and the orderly shutdown.

namespace korvath {

// Returns the process exit status: 0, or 1 when the program cannot start
// (bad command line, skin missing); the reason is on stderr.
int RunProgram(int argc, char** argv);

}  // namespace korvath
