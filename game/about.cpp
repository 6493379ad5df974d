/*
 * Fills the global About with the title screen's fixed instruction and credit lines, in the order
 * they are shown, counting them in AboutCount.
 */
#include "game/title.h"

#include <initializer_list>

AboutText About;

void FillAboutLines() {
    // Clearing About first makes each call refill from slot zero instead of appending after the
    // lines of an earlier call.
    About = {};
    // The font credits name the faces shipped under the loader's file names, in the order
    // SVBasicManual, November, Blue Highway, Acknowledge TT (tools/fonts.txt).
    const std::initializer_list<const char*> lines = {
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
        "tools/sounds.cpp",
    };
    // AboutCount is the next free slot while filling and the line count once the loop ends.
    for (const char* line : lines) {
        About.AboutLines[About.AboutCount] = line;
        About.AboutCount += 1;
    }
}
