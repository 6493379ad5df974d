// SDL's own renderers behind the renderer seam: the back buffer is a target texture, copied to the
// window when the frame is shown.
#include "platform/video/video.h"

namespace fw {

namespace {

// Index list shared by every quad submission; it grows to the largest batch yet seen, and nothing
// here shrinks it.
struct SdlState {
    std::vector<int> quadIndices;  // 0 1 2 0 2 3 for each quad, four vertices further on each time
};
SdlState Sdl;

// Maps the layer's blend values to SDL's; any value not listed gets ordinary alpha blending.
SDL_BlendMode SdlBlendOf(int blend) {
    switch (blend) {
        case SolidBlend: return SDL_BLENDMODE_NONE;
        case LightBlend: return SDL_BLENDMODE_ADD;
        case ShadeBlend: return SDL_BLENDMODE_MOD;
        default: return SDL_BLENDMODE_BLEND;
    }
}

// Destroys the back buffer before the renderer that owns it, then nulls both, so a second call
// does nothing. The window is left alone.
void CloseSdl() {
    if (Video.backBuffer) SDL_DestroyTexture(Video.backBuffer);
    if (Video.renderer) SDL_DestroyRenderer(Video.renderer);
    Video.backBuffer = nullptr;
    Video.renderer = nullptr;
}

// Static ARGB texture filled from `pixels` with a pitch of 4 bytes a pixel (16 wide gives 64).
// Returns an empty ref when SDL cannot make it.
TextureRef SdlMakeTexture(int w, int h, const uint32_t* pixels, bool smooth) {
    SDL_Texture* texture = SDL_CreateTexture(Video.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) return {};
    SDL_SetTextureScaleMode(texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_UpdateTexture(texture, nullptr, pixels, w * 4);
    return TextureRef{texture, 0};
}

// Replaces the whole texture; `pixels` must hold w times the texture's height.
void SdlUploadTexture(TextureRef texture, int w, int, const uint32_t* pixels) {
    if (texture.sdl) SDL_UpdateTexture(texture.sdl, nullptr, pixels, w * 4);
}

void SdlFreeTexture(TextureRef texture) {
    if (texture.sdl) SDL_DestroyTexture(texture.sdl);
}

// `vertices` holds four corners a quad, drawn as triangles 0-1-2 and 0-2-3. With 12 indices held
// and 3 quads asked, q starts at 2 and adds 8 9 10 8 10 11.
void SdlSubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads) {
    if (!texture.sdl || quads <= 0) return;
    size_t needed = static_cast<size_t>(quads) * 6;
    for (size_t q = Sdl.quadIndices.size() / 6; Sdl.quadIndices.size() < needed; ++q) {
        int base = static_cast<int>(q * 4);
        for (int corner : {0, 1, 2, 0, 2, 3}) Sdl.quadIndices.push_back(base + corner);
    }
    SDL_SetTextureBlendMode(texture.sdl, SdlBlendOf(blend));
    SDL_RenderGeometry(Video.renderer, texture.sdl, vertices, quads * 4, Sdl.quadIndices.data(),
                       static_cast<int>(needed));
}

// Clears the current target, normally the back buffer, to opaque black.
void SdlClear() {
    SDL_SetRenderDrawColor(Video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(Video.renderer);
}

// The new buffer is made and bound before the old one goes, so on failure the old buffer stays the
// target. Nothing drawn before is carried over.
bool SdlResize(int w, int h) {
    SDL_Texture* buffer = SDL_CreateTexture(Video.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!buffer) return false;
    // No blending, so presenting copies the buffer as it is and its alpha does not mix with the
    // window.
    SDL_SetTextureBlendMode(buffer, SDL_BLENDMODE_NONE);
    if (SDL_SetRenderTarget(Video.renderer, buffer) != 0) {
        SDL_DestroyTexture(buffer);
        SDL_SetRenderTarget(Video.renderer, Video.backBuffer);
        return false;
    }
    SDL_DestroyTexture(Video.backBuffer);
    Video.backBuffer = buffer;
    return true;
}

// Reads from the current target; `out` needs area.w times area.h pixels.
bool SdlReadBack(const SDL_Rect& area, uint32_t* out) {
    return SDL_RenderReadPixels(Video.renderer, &area, SDL_PIXELFORMAT_ARGB8888, out, area.w * 4) == 0;
}

void SdlFlush() {
    SDL_RenderFlush(Video.renderer);
}

// The window is cleared first so the margins around ShownArea are black. The back buffer is bound
// again afterwards so the next frame draws into it.
void SdlPresent() {
    SDL_SetRenderTarget(Video.renderer, nullptr);
    const SDL_Rect area = ShownArea();
    SDL_SetRenderDrawColor(Video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(Video.renderer);
    SDL_RenderCopy(Video.renderer, Video.backBuffer, nullptr, &area);
    SDL_RenderPresent(Video.renderer);
    SDL_SetRenderTarget(Video.renderer, Video.backBuffer);
}

// Position of the named render driver in SDL's list, or -1 when none has that name.
int RendererIndexOf(const std::string& name) {
    int count = SDL_GetNumRenderDrivers();
    for (int i = 0; i < count; ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && name == info.name) return i;
    }
    return -1;
}

// A failure part way leaves what was made so far in Video for CloseSdl.
bool OpenSdl(const std::string& name, int w, int h, bool fullscreen, int hertz) {
    int index = RendererIndexOf(name);
    if (index < 0) return false;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // The renderer needs the window, and the back buffer needs the renderer, so this order is
    // fixed.
    Video.window = MakeWindow(w, h, fullscreen, hertz, SDL_WINDOW_OPENGL);
    if (!Video.window) return false;
    Video.renderer = SDL_CreateRenderer(Video.window, index, SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_ACCELERATED);
    if (!Video.renderer) return false;
    Video.backBuffer = SDL_CreateTexture(Video.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!Video.backBuffer || SDL_SetRenderTarget(Video.renderer, Video.backBuffer) != 0) return false;
    SDL_SetTextureBlendMode(Video.backBuffer, SDL_BLENDMODE_NONE);
    return true;
}

}  // namespace

// This renderer leaves points unset.
const Renderer SdlRenderer = {
    .open = OpenSdl,
    .close = CloseSdl,
    .makeTexture = SdlMakeTexture,
    .uploadTexture = SdlUploadTexture,
    .freeTexture = SdlFreeTexture,
    .submitQuads = SdlSubmitQuads,
    .submitPoints = nullptr,
    .clear = SdlClear,
    .resize = SdlResize,
    .readBack = SdlReadBack,
    .flush = SdlFlush,
    .present = SdlPresent,
};

}  // namespace fw
