// The software renderer behind the layer's renderer seam: a back buffer in memory, textures kept
// as texels, quads set up as they arrive and drawn band by band by every processor when the
// picture is needed (shown, read back, or before the program sleeps). The window shows the buffer
// through its surface, without OpenGL: where the surface has the buffer's size, each band is
// copied into it as soon as it is drawn, so that mostly only the window system's own copy is left
// for the moment the frame is shown.
#include <algorithm>
#include <memory>

#include "platform/layer.h"
#include "platform/soft.h"

namespace {

// Rows a band: a band of a wide display still fits a processor's cache, and there are enough
// bands for the threads to share out evenly.
constexpr int BandRows = 32;

struct SoftState {
    int width = 0;
    int height = 0;
    int pitch = 0;  // pixels from one row of the back buffer to the next
    std::vector<uint32_t> frame;  // the back buffer, rows top to bottom
    SDL_Surface* frameSurface = nullptr;
    bool clearWaiting = false;
    std::vector<SoftQuad> quads;  // set up, waiting to be drawn
    std::vector<std::vector<uint32_t>> bandQuads;  // for each band, the waiting quads that reach it
    std::vector<std::unique_ptr<SoftTexture>> textures;
    std::vector<std::unique_ptr<SoftTexture>> released;  // let go while waiting quads still read them
    std::vector<std::vector<uint32_t>> scratch;  // a texture row for each drawing thread
    // The window surface's pixels while they hold the back buffer as drawn so far; null when the
    // surface must be copied anew.
    void* shownPixels = nullptr;
    SDL_Surface* copyTo = nullptr;  // where the bands being drawn go as well
};
SoftState Soft;

void CopyBand(int top, int bottom) {
    const SDL_Surface* window = Soft.copyTo;
    for (int row = top; row < bottom; ++row) {
        const uint32_t* from = Soft.frame.data() + static_cast<size_t>(row) * Soft.pitch;
        auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(window->pixels) + static_cast<ptrdiff_t>(row) * window->pitch);
        std::copy(from, from + Soft.width, to);
    }
}

void DrawBand(void*, int band, int worker) {
    const int top = band * BandRows;
    const int bottom = std::min(top + BandRows, Soft.height);
    uint32_t* frame = Soft.frame.data();
    if (Soft.clearWaiting) {
        std::fill(frame + static_cast<size_t>(top) * Soft.pitch, frame + static_cast<size_t>(bottom) * Soft.pitch,
                  0xFF000000u);
    }
    const auto& order = Soft.bandQuads[static_cast<size_t>(band)];
    DrawSoftBand(Soft.quads.data(), order.data(), order.size(), frame, Soft.pitch, top, bottom,
                 Soft.scratch[static_cast<size_t>(worker)].data());
    if (Soft.copyTo && (Soft.clearWaiting || !order.empty())) CopyBand(top, bottom);
}

// The window surface, when it has the back buffer's size and way of storing pixels; else null.
SDL_Surface* SameSizedSurface() {
    SDL_Surface* window = SDL_GetWindowSurface(Video.window);
    if (!window || window->w != Soft.width || window->h != Soft.height) return nullptr;
    const uint32_t format = window->format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ? window : nullptr;
}

void ForgetWaiting() {
    Soft.quads.clear();
    for (auto& band : Soft.bandQuads) band.clear();
    Soft.released.clear();
}

// Draws everything waiting, every band at once, and copies what changed into the window surface
// while that holds the rest.
void DrawWaiting() {
    if (Soft.quads.empty() && !Soft.clearWaiting) return;
    SDL_Surface* window = SameSizedSurface();
    Soft.copyTo = window && window->pixels == Soft.shownPixels ? window : nullptr;
    RunBands(static_cast<int>(Soft.bandQuads.size()), DrawBand, nullptr);
    Soft.copyTo = nullptr;
    Soft.clearWaiting = false;
    ForgetWaiting();
}

// Every band copied into the window surface anew.
void CopyAllBands(SDL_Surface* window) {
    Soft.copyTo = window;
    RunBands(static_cast<int>(Soft.bandQuads.size()), [](void*, int band, int) {
        CopyBand(band * BandRows, std::min((band + 1) * BandRows, Soft.height));
    }, nullptr);
    Soft.copyTo = nullptr;
    Soft.shownPixels = window->pixels;
}

uint32_t ArgbOf(const SDL_Color& c) {
    return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 |
           c.b;
}

void AddQuad(const SoftTexture& texture, int blend, const SDL_Vertex* vertices) {
    std::array<SoftVertex, 4> corners;
    for (int k = 0; k < 4; ++k) {
        const SDL_Vertex& vertex = vertices[k];
        corners[k] = SoftVertex{vertex.position.x, vertex.position.y, ArgbOf(vertex.color), vertex.tex_coord.x,
                                vertex.tex_coord.y};
    }
    const size_t first = Soft.quads.size();
    SetUpSoftQuad(texture, blend, corners.data(), Soft.width, Soft.height, Soft.quads);
    for (size_t index = first; index < Soft.quads.size(); ++index) {
        const SoftQuad& quad = Soft.quads[index];
        for (int band = quad.top / BandRows; band <= (quad.bottom - 1) / BandRows; ++band) {
            Soft.bandQuads[static_cast<size_t>(band)].push_back(static_cast<uint32_t>(index));
        }
    }
}

// The back buffer scaled into a rectangle of the window surface, nearest pixel; the rest of the
// window keeps what it had.
void ShowFrame(SDL_Surface* window, const SDL_Rect& destination) {
    SDL_BlitScaled(Soft.frameSurface, nullptr, window, const_cast<SDL_Rect*>(&destination));
}

}  // namespace

bool OpenSoftDisplay(int w, int h, bool fullscreen, int hertz) {
    Video.soft = true;
    // Without this SDL would show the window's surface through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Video.window = MakeWindow(w, h, fullscreen, hertz, 0);
    if (!Video.window || !SDL_GetWindowSurface(Video.window)) return false;
    Soft.width = w;
    Soft.height = h;
    // Each row has room past its end for a whole vector of the span loops, which run over whole
    // vectors and put back what they read beyond the span.
    Soft.pitch = w + SpanOverrun;
    Soft.frame.assign(static_cast<size_t>(Soft.pitch) * h, 0xFF000000u);
    // The alpha byte of the buffer means nothing: it is shown as the window's usual format.
    Soft.frameSurface =
        SDL_CreateRGBSurfaceWithFormatFrom(Soft.frame.data(), w, h, 32, Soft.pitch * 4, SDL_PIXELFORMAT_RGB888);
    if (!Soft.frameSurface) return false;
    SDL_SetSurfaceBlendMode(Soft.frameSurface, SDL_BLENDMODE_NONE);
    Soft.bandQuads.resize(static_cast<size_t>((h + BandRows - 1) / BandRows));
    StartBandThreads();
    Soft.scratch.assign(static_cast<size_t>(BandWorkers()), std::vector<uint32_t>(MaxPictureSide));
    return true;
}

void CloseSoftDisplay() {
    StopBandThreads();
    if (Soft.frameSurface) SDL_FreeSurface(Soft.frameSurface);
    Soft = {};
    Video.soft = false;
}

TextureRef SoftMakeTexture(int w, int h, const uint32_t* pixels, bool smooth) {
    auto texture = std::make_unique<SoftTexture>();
    texture->smooth = smooth;
    SetSoftTexels(*texture, w, h, pixels);
    Soft.textures.push_back(std::move(texture));
    return TextureRef{nullptr, 0, Soft.textures.back().get()};
}

void SoftUploadTexture(TextureRef texture, int w, int h, const uint32_t* pixels) {
    if (!texture.soft) return;
    // Quads drawn before the change show the old texels.
    DrawWaiting();
    SetSoftTexels(*texture.soft, w, h, pixels);
}

void SoftFreeTexture(TextureRef texture) {
    auto owned = std::find_if(Soft.textures.begin(), Soft.textures.end(),
                              [&](const auto& t) { return t.get() == texture.soft; });
    if (owned == Soft.textures.end()) return;
    if (!Soft.quads.empty()) Soft.released.push_back(std::move(*owned));
    Soft.textures.erase(owned);
}

void SoftSubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads) {
    if (!texture.soft) return;
    for (int q = 0; q < quads; ++q) AddQuad(*texture.soft, blend, vertices + static_cast<ptrdiff_t>(q) * 4);
}

void SoftClear() {
    ForgetWaiting();
    Soft.clearWaiting = true;
}

bool SoftReadPixels(const SDL_Rect& area, uint32_t* out) {
    DrawWaiting();
    for (int row = 0; row < area.h; ++row) {
        const uint32_t* from = Soft.frame.data() + static_cast<size_t>(area.y + row) * Soft.pitch + area.x;
        std::copy(from, from + area.w, out + static_cast<size_t>(row) * area.w);
    }
    return true;
}

void SoftFlush() {
    DrawWaiting();
}

void SoftPresent() {
    DrawWaiting();
    if (SDL_Surface* window = SameSizedSurface()) {
        if (window->pixels != Soft.shownPixels) CopyAllBands(window);
    } else if ((window = SDL_GetWindowSurface(Video.window))) {
        Soft.shownPixels = nullptr;
        ShowFrame(window, SDL_Rect{0, 0, window->w, window->h});
    } else {
        return;
    }
    SDL_UpdateWindowSurface(Video.window);
}
