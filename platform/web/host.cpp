// What the browser asks of the layer: keys of its own, a canvas that is always there, one
// renderer, and pictures offered to the player.
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/system/system.h"

namespace fw {

int StandInFor(int key, bool altHeld) {
    return BrowserStandIn(key, altHeld);
}

std::string StandInName(int key) {
    return BrowserStandInName(key);
}

bool DisplayAlwaysThere() {
    return true;
}

// WebGL where the browser gives the page one, through SDL's OpenGL ES 2 renderer, the layer's own
// software renderer where it does not; the desktop's OpenGL path is not built.
std::vector<std::string> HostRenderers(std::string& why) {
    if (!PageHasWebGL()) {
        why = "the browser gives the page no WebGL";
        return {"software"};
    }
    why = "the browser gives the page WebGL";
    return {"opengles2", "software"};
}

// A picture saved in the browser's own storage is out of the player's reach: the page offers it.
void PictureSaved(const std::string& path) {
    OfferDownload(path);
}

// SDL's window in the browser counts in the page's pixels, and its surface has that many: the
// canvas has the screen's own.
void WindowPixelSize(SDL_Window*, int& w, int& h) {
    CanvasPixelSize(w, h);
}

bool PageSizesWindow() {
    return true;
}

bool ShowFrameOnHost(const uint32_t* pixels, int pitch, int w, int h, const SDL_Rect& area, int changedTop,
                     int changedBottom) {
    return ShowFrameOnCanvas(pixels, pitch, w, h, area, changedTop, changedBottom);
}

}  // namespace fw
