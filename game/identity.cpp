#include "game/identity.h"

using namespace fw;

GameIdentity TippyToppyBlasty() {
    GameIdentity game;
    game.WeekNumber = 285;
    game.TitleLine1 = "Tippy Toppy";
    game.TitleLine2 = "Blasty";
    game.AppId = "net.fribbleworks.TippyToppyBlasty";
    // The font credits name the faces shipped under the loader's file names, in the order
    // SVBasicManual, November, Blue Highway, Acknowledge TT (tools/fonts.txt).
    game.AboutLines = {
        "A Game by Quillon",
        "gridwell.net | fribbleworks.net",
        "",
        "-=-=--=-=-=-=-=-=-=-=-",
        "Instructions",
        "",
        "A simple little game.",
        "Just aim and shoot..",
        "but.. not too much!",
        "-=-=--=-=-=-=-=-=-=-=-",
        "",
        "Credits",
        "",
        "Game",
        "Made with Corvexa",
        "using Quillon's Framework",
        "",
        "Graphics",
        "Font : Clear Sans by Daniel Ratighan",
        "Font : Open Sans by Steve Matteson",
        "Font : Roboto Condensed by Christian Robertson",
        "Font : Play by Jonas Hecksher",
        "All other graphics by Quillon",
        "",
        "Music/SFX by Quillon",
        "",
        "Additional Sound Effects",
        "created using",
        "Tippy Toppy Blasty's sound synthesiser",
        "which builds every sound in code",
    };
    // Played and started with the mouse; four players' controls; sixteen badges.
    game.MouseControl = 1;
    game.ControlPlayers = 4;
    game.BadgeSlots = 16;
    return game;
}
