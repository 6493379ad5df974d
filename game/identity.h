// Who this game is, as it hands itself over to the framework before start-up. Its number names
// the game folder and goes into the hiscore file's key.
#pragma once

#include <fribbleworks/framework.h>

fw::GameIdentity TippyToppyBlasty();
