// What the browser asks of the layer: keys of its own, a canvas that is always there, one
// renderer, and pictures offered to the player.
#include <string>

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

// The layer's own renderer draws into the canvas: WebGL there is often the processor's too, and
// the desktop's OpenGL path is not built.
bool SoftwareRendererOnly() {
    return true;
}

// A picture saved in the browser's own storage is out of the player's reach: the page offers it.
void PictureSaved(const std::string& path) {
    OfferDownload(path);
}

}  // namespace fw
