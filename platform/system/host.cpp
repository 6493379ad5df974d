// What the desktop host asks of the layer: nothing beyond the layer's own ways.
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/system/system.h"

namespace fw {

int StandInFor(int key, bool) {
    return key;
}

std::string StandInName(int) {
    return "";
}

bool DisplayAlwaysThere() {
    return false;
}

std::vector<std::string> HostRenderers(std::string&) {
    return {};
}

void PictureSaved(const std::string&) {}

void WindowPixelSize(SDL_Window* window, int& w, int& h) {
    SDL_GetWindowSizeInPixels(window, &w, &h);
}

bool PageSizesWindow() {
    return false;
}

bool ShowFrameOnHost(const uint32_t*, int, int, int, const SDL_Rect&, int, int) {
    return false;
}

}  // namespace fw
