// Tippy Toppy Blasty on the framework: the game hands over who it is, then the framework runs it
// from start-up through the title screen, where every game begins, to the exit screen.
#include <fribbleworks/framework.h>

#include "game/identity.h"
#include "game/title.h"

using namespace fw;

int main(int argc, char** argv) {
    SetGameIdentity(TippyToppyBlasty());
    return RunProgram(argc, argv, TitleFrame);
}
