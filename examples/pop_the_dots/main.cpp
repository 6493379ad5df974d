// A game on the framework needs no more than this: hand over who it is, then let the framework
// run it, with the game's start screen as the title loop's step.
#include <fribbleworks/framework.h>

#include "pop_the_dots.h"

using namespace fw;

int main(int argc, char** argv) {
    SetGameIdentity(PopTheDots());
    return RunProgram(argc, argv, DotsTitleFrame);
}
