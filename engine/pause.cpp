#include "engine/pause.h"

int PauseMenu() { return 1; }
