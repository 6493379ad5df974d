/*
 * Defines the single shared GameValues object, Game, read across the framework.
 */
#include "engine/game_values.h"

GameValues Game;
