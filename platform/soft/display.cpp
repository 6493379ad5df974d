// The software renderer behind the layer's renderer seam: a back buffer in memory, textures kept
// as texels, quads set up as they arrive and drawn band by band by every processor when the
// picture is needed (shown, read back, or before the program sleeps). The window shows the buffer
// through its surface, without OpenGL: where the surface has the buffer's size, each band is
// copied into it as soon as it is drawn, so that mostly only the window system's own copy is left
// for the moment the frame is shown. Where SDL gives the window no surface (on Wayland it offers
// one only through OpenGL), the buffer goes through a streaming texture instead. A band whose quads
// are those it was last drawn with over a clear keeps its pixels: a still screen costs little more
// than setting its quads up and showing them.
#include <algorithm>
#include <memory>

#include "platform/soft/soft.h"
#include "platform/soft/switches.h"
#include "platform/system/system.h"
#include "platform/video/video.h"

namespace fw {

namespace {

// Rows a band: a band of a wide display still fits a processor's cache, and there are enough
// bands for the threads to share out evenly.
constexpr int UsualBandRows = 32;
// Once this many quads wait, the other threads start drawing them while the program goes on.
constexpr size_t DrawAheadQuads = 2048;

// Quads set up and waiting to be drawn, by band.
struct SoftBatch {
    bool clear = false;  // the back buffer is cleared first
    SoftPieces pieces;
    std::vector<std::vector<uint32_t>> bandQuads;  // for each band, the quads that reach it
    std::vector<std::unique_ptr<SoftTexture>> released;  // let go while quads still read them
    SDL_Surface* copyTo = nullptr;  // where drawn bands go as well

    bool Empty() const { return pieces.quads.empty() && !clear; }
    void Forget() {
        clear = false;
        pieces.Clear();
        for (auto& band : bandQuads) band.clear();
        released.clear();
        copyTo = nullptr;
    }
};

// How the next display's frame is split, and whether unchanged bands keep their pixels, which
// tests vary: the picture must not change with either.
struct DisplaySwitches {
    int bandRows = UsualBandRows;
    bool reuseBands = true;
};
DisplaySwitches Switches;

struct SoftState {
    int width = 0;
    int bandRows = UsualBandRows;
    int height = 0;
    int pitch = 0;  // pixels from one row of the back buffer to the next
    std::vector<uint32_t> frame;  // the back buffer, rows top to bottom
    SDL_Surface* frameSurface = nullptr;
    SoftBatch waiting;  // filled as quads arrive
    SoftBatch drawing;  // in the hands of the other threads while the program goes on
    // The quads of the last batch drawn over a clear, by band, and for each band whether it still
    // holds just what they drew there.
    SoftPieces keptPieces;
    std::vector<std::vector<uint32_t>> keptBandQuads;
    std::vector<uint8_t> kept;
    std::vector<std::unique_ptr<SoftTexture>> textures;
    std::vector<std::vector<uint32_t>> scratch;  // a texture row for each drawing thread
    std::vector<int64_t> pixels;  // handed to the span loops, by drawing thread
    // The window surface's pixels while it holds the back buffer, but for the bands marked stale;
    // null when it must be copied anew. The surface is marked too (InStep).
    void* shownPixels = nullptr;
    std::vector<uint8_t> stale;
    // Where the window has no surface: a renderer of SDL's on the window and the texture the
    // buffer is copied into; null while the surface is used.
    SDL_Renderer* presenter = nullptr;
    SDL_Texture* shownTexture = nullptr;
};
// Never destroyed: a program that leaves through exit() (the window system's connection lost)
// still frees its images, and may still be drawing on another thread, while statics go.
SoftState& Soft = *new SoftState();

int BandCount() {
    return static_cast<int>(Soft.stale.size());
}

void CopyBand(const SDL_Surface* window, int top, int bottom) {
    for (int row = top; row < bottom; ++row) {
        const uint32_t* from = Soft.frame.data() + static_cast<size_t>(row) * Soft.pitch;
        auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(window->pixels) +
                                               static_cast<ptrdiff_t>(row) * window->pitch);
        std::copy(from, from + Soft.width, to);
    }
}

// Whether drawing the batch would leave the band's pixels as they are.
bool BandUnchanged(const SoftBatch& batch, size_t band) {
    const auto& order = batch.bandQuads[band];
    if (!batch.clear) return order.empty();
    return Switches.reuseBands && Soft.kept[band] &&
           SameSoftQuads(batch.pieces, order, Soft.keptPieces, Soft.keptBandQuads[band]);
}

void DrawBand(void* context, int band, int worker) {
    const SoftBatch& batch = *static_cast<const SoftBatch*>(context);
    const auto b = static_cast<size_t>(band);
    const int top = band * Soft.bandRows;
    const int bottom = std::min(top + Soft.bandRows, Soft.height);
    const bool changed = !BandUnchanged(batch, b);
    if (changed) {
        const auto& order = batch.bandQuads[b];
        Soft.pixels[static_cast<size_t>(worker)] +=
            DrawSoftBand(batch.pieces, order.data(), order.size(), batch.clear, Soft.frame.data(), Soft.pitch, top,
                         bottom, Soft.scratch[static_cast<size_t>(worker)].data());
        Soft.kept[b] = batch.clear;
    }
    uint8_t& stale = Soft.stale[b];
    if (batch.copyTo && (changed || stale)) {
        CopyBand(batch.copyTo, top, bottom);
        stale = 0;
    } else if (changed) {
        stale = 1;
    }
}

// A batch drawn over a clear is what the next one is held against, band by band.
void FinishBatch(SoftBatch& batch) {
    if (batch.clear) {
        std::swap(batch.pieces, Soft.keptPieces);
        std::swap(batch.bandQuads, Soft.keptBandQuads);
    }
    batch.Forget();
}

// The window surface, when it has the back buffer's size and way of storing pixels; else null.
SDL_Surface* SameSizedSurface() {
    if (Soft.presenter) return nullptr;
    SDL_Surface* window = SDL_GetWindowSurface(Video.window);
    if (!window || window->w != Soft.width || window->h != Soft.height) return nullptr;
    const uint32_t format = window->format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ? window : nullptr;
}

void FinishDrawing() {
    FinishBands();
    FinishBatch(Soft.drawing);
}

// Sets the other threads to draw what waits while the program sets up more. The window surface is
// left to the program's own thread, which the window system may change it from.
void DrawAhead() {
    FinishDrawing();
    std::swap(Soft.waiting, Soft.drawing);
    StartBands(BandCount(), DrawBand, &Soft.drawing);
}

// Whether the window surface holds the back buffer but for the stale bands. The surface's address
// does not say: a window resized away and back with no frame shown between gets a new zeroed
// surface, mostly where the old one was. So the surface filled is marked through its user data,
// which a surface SDL makes anew starts without.
char FilledMark;

bool InStep(const SDL_Surface* window) {
    return window && window->pixels == Soft.shownPixels && window->userdata == &FilledMark;
}

// Draws everything waiting, every band at once. Where the window surface is in step with the back
// buffer, what it lacks is copied into it at the same time.
void DrawWaiting() {
    FinishDrawing();
    SDL_Surface* window = SameSizedSurface();
    const bool inStep = InStep(window);
    const bool staleShown = inStep && std::find(Soft.stale.begin(), Soft.stale.end(), 1) != Soft.stale.end();
    if (Soft.waiting.Empty() && !staleShown) return;
    std::swap(Soft.waiting, Soft.drawing);
    Soft.drawing.copyTo = inStep ? window : nullptr;
    RunBands(BandCount(), DrawBand, &Soft.drawing);
    FinishBatch(Soft.drawing);
}

// Every band copied into the window surface anew.
void CopyAllBands(SDL_Surface* window) {
    RunBands(BandCount(), [](void* surface, int band, int) {
        CopyBand(static_cast<SDL_Surface*>(surface), band * Soft.bandRows,
                 std::min((band + 1) * Soft.bandRows, Soft.height));
    }, window);
    std::fill(Soft.stale.begin(), Soft.stale.end(), 0);
    Soft.shownPixels = window->pixels;
    window->userdata = &FilledMark;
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
    SoftBatch& batch = Soft.waiting;
    const size_t first = batch.pieces.quads.size();
    SetUpSoftQuad(texture, blend, corners.data(), Soft.width, Soft.height, batch.pieces);
    for (size_t index = first; index < batch.pieces.quads.size(); ++index) {
        const SoftQuad& quad = batch.pieces.quads[index];
        for (int band = quad.top / Soft.bandRows; band <= (quad.bottom - 1) / Soft.bandRows; ++band) {
            batch.bandQuads[static_cast<size_t>(band)].push_back(static_cast<uint32_t>(index));
        }
    }
    if (batch.pieces.quads.size() >= DrawAheadQuads && BandWorkers() > 1) DrawAhead();
}

// The back buffer scaled into a rectangle of the window surface, nearest pixel; the rest of the
// window keeps what it had. The shown area is in the drawable's pixels; a window surface with
// fewer (a HiDPI window drawn through its surface) takes it scaled to its own.
void ShowFrame(SDL_Surface* window, SDL_Rect destination) {
    int pointsW, pointsH, pixelsW, pixelsH;
    WindowSizes(pointsW, pointsH, pixelsW, pixelsH);
    if (pixelsW > 0 && pixelsH > 0 && (window->w != pixelsW || window->h != pixelsH)) {
        destination = SDL_Rect{destination.x * window->w / pixelsW, destination.y * window->h / pixelsH,
                               destination.w * window->w / pixelsW, destination.h * window->h / pixelsH};
    }
    SDL_BlitScaled(Soft.frameSurface, nullptr, window, &destination);
}

// The window's own surface, without OpenGL, where SDL has one (X11, its offscreen driver); else a
// renderer of SDL's that opens on the window, for a streaming texture. Which one works is found by
// asking, not by the driver's name. SDL decides once whether window surfaces go through OpenGL, at
// the first surface asked for, so the surface is asked for without it from the start.
bool OpenPresenter() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_ClearError();
    if (SDL_GetWindowSurface(Video.window)) return true;
    const std::string why = SDL_GetError();
    // The layer holds its own frame rate.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    Soft.presenter = SDL_CreateRenderer(Video.window, -1, 0);
    if (!Soft.presenter) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(Soft.presenter, &info);
    NoteDisplayStep(std::string("The software renderer shows its frames through a streaming texture on SDL's ") +
                    info.name + " renderer: the window has no surface of its own here" +
                    (why.empty() ? "" : " (" + why + ")"));
    return true;
}

// The texture the back buffer is copied into, at its size.
bool MakeShownTexture(int w, int h) {
    if (Soft.shownTexture) SDL_DestroyTexture(Soft.shownTexture);
    Soft.shownTexture = SDL_CreateTexture(Soft.presenter, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!Soft.shownTexture) return false;
    SDL_SetTextureBlendMode(Soft.shownTexture, SDL_BLENDMODE_NONE);
    return true;
}

void ShowThroughTexture() {
    SDL_UpdateTexture(Soft.shownTexture, nullptr, Soft.frame.data(), Soft.pitch * 4);
    SDL_SetRenderDrawColor(Soft.presenter, 0, 0, 0, 255);
    SDL_RenderClear(Soft.presenter);
    const SDL_Rect area = ShownArea();
    SDL_RenderCopy(Soft.presenter, Soft.shownTexture, nullptr, &area);
    SDL_RenderPresent(Soft.presenter);
}

// The back buffer and its bands, for w x h pixels.
bool MakeBackBuffer(int w, int h) {
    if (Soft.frameSurface) SDL_FreeSurface(Soft.frameSurface);
    Soft.frameSurface = nullptr;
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
    Soft.bandRows = Switches.bandRows;
    const auto bands = static_cast<size_t>((h + Soft.bandRows - 1) / Soft.bandRows);
    Soft.waiting.bandQuads.resize(bands);
    Soft.drawing.bandQuads.resize(bands);
    Soft.keptBandQuads.resize(bands);
    Soft.kept.assign(bands, 0);
    // Shown nowhere yet.
    Soft.stale.assign(bands, 1);
    Soft.shownPixels = nullptr;
    return !Soft.presenter || MakeShownTexture(w, h);
}

}  // namespace

// On the window already open, if there is one.
bool OpenSoftDisplay(const std::string&, int w, int h, bool fullscreen, int hertz) {
    if (!Video.window) Video.window = MakeWindow(w, h, fullscreen, hertz, 0);
    if (!Video.window || !OpenPresenter()) return false;
    if (!MakeBackBuffer(w, h)) return false;
    StartBandThreads();
    Soft.scratch.assign(static_cast<size_t>(BandWorkers()), std::vector<uint32_t>(MaxPictureSide));
    Soft.pixels.assign(static_cast<size_t>(BandWorkers()), 0);
    return true;
}

// The other renderers draw on the calling thread, and the band threads run only while this one is open.
int DrawingThreads() {
    return BandWorkers();
}

bool SoftResizeBackBuffer(int w, int h) {
    FinishDrawing();
    Soft.waiting.Forget();
    return MakeBackBuffer(w, h);
}

void SplitSoftFrame(int bandRows, int helpers) {
    Switches.bandRows = bandRows > 0 ? std::min(bandRows, MaxPictureSide) : UsualBandRows;
    SetBandHelpers(helpers);
}

void ReuseUnchangedBands(bool on) {
    Switches.reuseBands = on;
}

void CloseSoftDisplay() {
    StopBandThreads();
    if (Soft.frameSurface) SDL_FreeSurface(Soft.frameSurface);
    if (Soft.shownTexture) SDL_DestroyTexture(Soft.shownTexture);
    if (Soft.presenter) SDL_DestroyRenderer(Soft.presenter);
    Soft = {};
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
    // The waiting batch is drawn after the one being drawn, so it keeps the texture for both.
    if (!Soft.waiting.pieces.quads.empty() || !Soft.drawing.pieces.quads.empty()) Soft.waiting.released.push_back(std::move(*owned));
    Soft.textures.erase(owned);
}

void SoftSubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads) {
    if (!texture.soft) return;
    for (int q = 0; q < quads; ++q) AddQuad(*texture.soft, blend, vertices + static_cast<ptrdiff_t>(q) * 4);
}

void SoftClear() {
    FinishDrawing();
    Soft.waiting.Forget();
    Soft.waiting.clear = true;
}

bool SoftReadPixels(const SDL_Rect& area, uint32_t* out) {
    DrawWaiting();
    for (int row = 0; row < area.h; ++row) {
        const uint32_t* from = Soft.frame.data() + static_cast<size_t>(area.y + row) * Soft.pitch + area.x;
        std::copy(from, from + area.w, out + static_cast<size_t>(row) * area.w);
    }
    return true;
}

int64_t SoftPixelsDrawn() {
    FlushBatch();
    DrawWaiting();
    int64_t total = 0;
    for (int64_t pixels : Soft.pixels) total += pixels;
    return total;
}

void SoftFlush() {
    DrawWaiting();
}

// Where the host shows the frame, the bands drawn since it last did.
bool ShowOnHost() {
    int top = 0;
    int bottom = 0;
    const auto first = std::find(Soft.stale.begin(), Soft.stale.end(), 1);
    if (first != Soft.stale.end()) {
        const auto last = std::find(Soft.stale.rbegin(), Soft.stale.rend(), 1);
        top = static_cast<int>(first - Soft.stale.begin()) * Soft.bandRows;
        bottom = std::min(Soft.height, static_cast<int>(Soft.stale.rend() - last) * Soft.bandRows);
    }
    if (!ShowFrameOnHost(Soft.frame.data(), Soft.pitch, Soft.width, Soft.height, ShownArea(), top, bottom)) return false;
    std::fill(Soft.stale.begin(), Soft.stale.end(), 0);
    return true;
}

void SoftPresent() {
    DrawWaiting();
    if (ShowOnHost()) return;
    if (Soft.presenter) return ShowThroughTexture();
    if (SDL_Surface* window = SameSizedSurface()) {
        if (!InStep(window)) CopyAllBands(window);
    } else if ((window = SDL_GetWindowSurface(Video.window))) {
        Soft.shownPixels = nullptr;
        SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
        ShowFrame(window, ShownArea());
    } else {
        return;
    }
    SDL_UpdateWindowSurface(Video.window);
}

const Renderer SoftRenderer = {
    .open = OpenSoftDisplay,
    .close = CloseSoftDisplay,
    .makeTexture = SoftMakeTexture,
    .uploadTexture = SoftUploadTexture,
    .freeTexture = SoftFreeTexture,
    .submitQuads = SoftSubmitQuads,
    .submitPoints = nullptr,
    .clear = SoftClear,
    .resize = SoftResizeBackBuffer,
    .readBack = SoftReadPixels,
    .flush = SoftFlush,
    .present = SoftPresent,
};

}  // namespace fw
