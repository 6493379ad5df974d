// The layer's own OpenGL path is written for desktop OpenGL 3.3, which a browser does not have:
// in the browser build it never opens, so the renderer seam never hands anything else to it.
#include "platform/layer.h"

namespace fw {

bool OpenGlDisplay(int, int, bool, int) {
    SDL_SetError("the browser build draws with the software renderer");
    return false;
}
void CloseGlDisplay() {}
bool GlResizeBackBuffer(int, int) { return false; }
TextureRef GlMakeTexture(int, int, const uint32_t*, bool) { return {}; }
void GlUploadTexture(TextureRef, int, int, const uint32_t*) {}
void GlFreeTexture(TextureRef) {}
void GlSubmitQuads(TextureRef, int, const SDL_Vertex*, int) {}
void GlSubmitPoints(TextureRef, int, const SpritePoint*, int) {}
void GlClear() {}
bool GlReadPixels(const SDL_Rect&, uint32_t*) { return false; }
void GlPresent() {}
void GlFlush() {}

}  // namespace fw
