// From process start to the title loop, and the way out.
#pragma once

// Runs the whole program; returns the exit code.
int RunProgram(int argc, char** argv);
