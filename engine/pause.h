// The pause menu: 1 continue, 99 quit.
#pragma once

int PauseMenu();
