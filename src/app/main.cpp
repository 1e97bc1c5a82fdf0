/*
 * Entry point that passes the command-line arguments to RunProgram and returns its result as the
 * exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return korvath::RunProgram(argc, argv); }
