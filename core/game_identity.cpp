/*
 * Keeps the identity the game hands over and gives it out only once it is complete. WindowTitle
 * and GameFolder both go through Identity, so calling either before SetGameIdentity stops the
 * program.
 */
#include "core/game_identity.h"

#include <cstdio>
#include <cstdlib>

namespace fw {

namespace {

GameIdentity Handed;

bool Complete(const GameIdentity& game) {
    return game.WeekNumber >= 1 && game.WeekNumber <= 999 && !game.TitleLine1.empty();
}

}  // namespace

void SetGameIdentity(const GameIdentity& game) { Handed = game; }

const GameIdentity& Identity() {
    if (Complete(Handed)) return Handed;
    std::fprintf(stderr,
                 "No game identity: the game must hand over its number (1 to 999) and title with "
                 "SetGameIdentity before the framework needs them (number given: %d).\n",
                 static_cast<int>(Handed.WeekNumber));
    std::abort();
}

std::string WindowTitle() {
    const GameIdentity& game = Identity();
    return "#" + std::to_string(game.WeekNumber) + " : " + game.TitleLine1 + " " + game.TitleLine2;
}

std::string GameFolder() {
    // Pads with zeros and keeps the last three characters: 7 becomes "0007" and then "007/", and
    // 285 becomes "000285" and then "285/".
    const std::string digits = "000" + std::to_string(Identity().WeekNumber);
    return digits.substr(digits.size() - 3) + "/";
}

}  // namespace fw
