/*
 * Builds the identity the framework's tests run under: number 285, mouse control, four control
 * players and 16 badge slots.
 */
#include "tests/support/test_identity.h"

namespace fw {

GameIdentity TestGameIdentity() {
    GameIdentity game;
    game.WeekNumber = 285;
    game.TitleLine1 = "Tippy Toppy";
    game.TitleLine2 = "Blasty";
    game.AboutLines = {"A game the framework's tests run as"};
    game.MouseControl = 1;
    game.ControlPlayers = 4;
    game.BadgeSlots = 16;
    return game;
}

}  // namespace fw
