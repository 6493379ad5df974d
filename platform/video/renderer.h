// Platform-internal: the renderer seam. Each renderer (SDL's, the layer's own OpenGL path, the
// layer's own software renderer) fills one table of operations; the layer reaches the open one
// only through the calls below, which go through its table.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace fw {

struct SoftTexture;
struct TextureRef {
    SDL_Texture* sdl = nullptr;
    uint32_t gl = 0;
    SoftTexture* soft = nullptr;
    explicit operator bool() const { return sdl != nullptr || gl != 0 || soft != nullptr; }
    bool operator==(const TextureRef&) const = default;
};

// A sprite a few pixels across drawn as one point on the layer's own OpenGL path: the square of
// `size` pixels about the centre, keeping the pixels whose place maps into the cell.
struct SpritePoint {
    float x, y;            // centre, display pixels
    SDL_Color colour;
    float toCell[4];       // display offset from the centre to cell units: s = [0]dx + [1]dy, t = [2]dx + [3]dy
    float size;
    float u0, v0, u1, v1;  // the cell in the texture
};

// One renderer's operations. `open` makes the window (or takes the one open) and the back buffer,
// on the renderer of that name where the table drives several (SDL's); `close` undoes as much of
// it as was done, the window aside. `submitPoints` is null where the renderer draws no points.
struct Renderer {
    bool (*open)(const std::string& name, int w, int h, bool fullscreen, int hertz);
    void (*close)();
    TextureRef (*makeTexture)(int w, int h, const uint32_t* pixels, bool smooth);
    void (*uploadTexture)(TextureRef texture, int w, int h, const uint32_t* pixels);
    void (*freeTexture)(TextureRef texture);
    // Quads of four vertices each, corners clockwise, in one submission.
    void (*submitQuads)(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads);
    void (*submitPoints)(TextureRef texture, int blend, const SpritePoint* points, int count);
    void (*clear)();
    // A new back buffer of w x h pixels, cleared; what waits to be drawn is dropped.
    bool (*resize)(int w, int h);
    // Pixels of the back buffer, rows top to bottom; the area lies inside it.
    bool (*readBack)(const SDL_Rect& area, uint32_t* out);
    // Draws what waits, so it is drawn while the program sleeps.
    void (*flush)();
    void (*present)();
};
// SDL's renderers (video/sdl_renderer.cpp), the layer's OpenGL path (gl/gl.cpp, desktop only)
// and its software renderer (soft/display.cpp).
extern const Renderer SdlRenderer;
extern const Renderer GlRenderer;
extern const Renderer SoftRenderer;
// The layer's own renderer of that name in this build, SDL's for any other: "software"
// everywhere, "opengl" on the desktop (video/own_renderers.cpp, web/own_renderers.cpp).
const Renderer& RendererNamed(const std::string& name);

TextureRef MakeTexture(int w, int h, const uint32_t* pixels, bool smooth);
void UploadTexture(TextureRef texture, int w, int h, const uint32_t* pixels);
void FreeTexture(TextureRef texture);
void SubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads);
// Whether the open renderer draws small sprites as points.
bool RendererDrawsPoints();
void SubmitPoints(TextureRef texture, int blend, const SpritePoint* points, int count);
void ClearBackBuffer();
bool ResizeBackBuffer(int w, int h);
bool ReadBackBuffer(const SDL_Rect& area, uint32_t* out);
void PresentBackBuffer();
// Opens the window on one renderer by name; false leaves nothing open.
bool OpenRenderer(const std::string& name, int w, int h, bool fullscreen, int hertz);
// Lets go of the open renderer and draws with the software renderer in the same window; false
// leaves nothing open.
bool SwitchToSoftware(int w, int h, int hertz);
// The GL_RENDERER string of the OpenGL context just opened ("" without one).
std::string OpenGLRendererString();
void CloseRenderer();
SDL_Window* MakeWindow(int w, int h, bool fullscreen, int hertz, uint32_t flags);
// Destroys the windows CloseRenderer hid instead.
void DestroyRetiredWindows();

}  // namespace fw
