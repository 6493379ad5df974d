// An author's file that includes Xlib, SDL and the framework, in the order the build picks, and
// names the framework's things qualified: every name Xlib or SDL also declares stays apart.
#if defined(XLIB_FIRST)
#include <X11/Xlib.h>
#include <SDL.h>
#include <fribbleworks/framework.h>
#else
#include <fribbleworks/framework.h>
#include <SDL.h>
#include <X11/Xlib.h>
#endif

int main() {
    ::Display* x = nullptr;
    ::Font xfont = 0;
    ::KeyCode xkey = 0;
    fw::Font font = fw::LoadFontFile("none.ttf", 10);
    fw::KeyCode key = fw::KeyEscape;
    fw::TextFile file = fw::OpenRead("none.txt");
    bool done = !file || fw::Eof(file);
    if (file) fw::Close(file);
    fw::Sleep(0);
    return x == nullptr && xfont == 0 && xkey == 0 && !font && key != 0 && done && fw::Game.CurrentScore >= 0 &&
                   fw::Display.LogicalWidth >= 0
               ? 0
               : 1;
}
