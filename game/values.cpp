/*
 * Defines the single shared GameValues instance declared in the header.
 */
#include "game/values.h"

GameValues Game;
