#include "engine/exit_screen.h"

#include "platform/platform.h"

void ExitScreen() { EndProgram(); }
