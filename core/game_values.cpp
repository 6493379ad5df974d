#include "core/game_values.h"

GameValues Game;
