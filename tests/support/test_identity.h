// The game the framework's own tests run as, without the game itself: Tippy Toppy Blasty's number,
// title and fixed values, so that files the game wrote (tests/fixtures/285/) load under its key.
#pragma once

#include "core/game_identity.h"

namespace fw {

GameIdentity TestGameIdentity();

}  // namespace fw
