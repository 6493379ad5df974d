// The headless rig: the same layer with the window system's inputs fed in by a script. Tests and
// the program's own switches (benchmarks, capped runs) use it; game code never does.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fw {

// Call before InitPlatform: SDL's offscreen video driver and the layer's software renderer, dummy
// audio.
void RigUseHeadless(bool on);
// Headless, the selected back-end's own renderer instead of the software one (OpenGL through the
// offscreen driver), so tests can reach the OpenGL paths with no display server.
void RigAllowHeadlessOpenGL(bool on);
// The OpenGL kind stays on OpenGL where a software rasteriser runs it, instead of giving way to
// the software renderer, so tests and benchmarks reach the OpenGL paths on any machine.
void RigKeepSoftwareOpenGL(bool on);
// The GL_RENDERER string of the display's OpenGL ("" when it draws without OpenGL).
std::string RigOpenGLRenderer();
// A millisecond clock that only Sleep and RigAdvanceClock move.
void RigUseVirtualClock(bool on, uint32_t start = 0);
void RigAdvanceClock(uint32_t ms);
// The virtual clock stands still as a system clock frozen from outside does: Sleep no longer
// moves it, only RigAdvanceClock (RigUseVirtualClock lets it run again).
void RigFreezeClock(bool on);
// Pins what CurrentDateText and CurrentTimeText report (a year of 0 restores the real clock).
void RigSetDate(int year, int month, int day, int hour, int minute, int second);
// The display modes GraphicsModes reports from now on (an empty list restores the real ones).
void RigSetModes(const std::vector<GraphicsMode>& modes);
// The OpenGL kind through SDL's own OpenGL renderer instead of the layer's batched OpenGL path:
// the baseline the sprite benchmark compares against.
void RigUseStockRenderer(bool on);
// Turns off Flip(-1)'s own 60 Hz wait (benchmarks and fast tests).
void RigSetVsync(bool on);
// The software renderer's SSE2 loops even where the processor has AVX2, so tests cover both.
void RigForceSse2(bool on);
// How the software renderer splits the frame of the next display opened: rows a band and drawing
// threads beside the program's own (0 for either: the usual, 32 rows and one a processor).
void RigSplitSoftwareFrame(int bandRows, int helpers);
// Whether the software renderer leaves out the pixels that read only fully transparent texels
// under the alpha and light blends (on unless a test turns it off): off, it draws every pixel a
// quad covers, the picture the leaving out must not change.
void RigSkipClearTexels(bool on);
// Whether the software renderer leaves out the pixels that a quad drawn later covers wholly (an
// opaque colour or opaque texels under the solid or the alpha blend; on unless a test turns it
// off): off, every quad draws all it covers, the picture the leaving out must not change.
void RigSkipCoveredPixels(bool on);
// Whether the software renderer keeps the pixels of a band drawn with the same quads as last time
// (on).
void RigReuseBands(bool on);
// Pixels the software renderer has handed to its per-pixel loops since its display opened, once
// what waits is drawn.
int64_t RigSoftwarePixels();
// A pixel of what the window itself holds, as 0xRRGGBB: the software renderer's window surface,
// where it shows through one; -1 where the window has no surface or the pixel lies outside it.
int64_t RigWindowPixel(int x, int y);

// Scripted input, taken in at the layer's next poll as if the window system had sent it.
void RigKeyDown(int key);
void RigKeyUp(int key);
// The system's auto-repeat of a held key: held, but no new press.
void RigKeyRepeat(int key);
void RigTypeText(const std::string& utf8);
// A key named as the window system names it ("Left Shift", "Keypad 5", "'"), pressed or released,
// so a test sees how real keys arrive as key codes.
void RigSystemKey(const std::string& name, bool down);
// Where the pointer is in display pixels: the rig finds the window point over it.
void RigMovePointer(int displayX, int displayY);
// The pointer at a point of the window, bars and all, as the window system reports it.
void RigMovePointerInWindow(int windowX, int windowY);
// The player drags the window to w x h points.
void RigResizeWindow(int w, int h);
// Drawable pixels a window point, as a HiDPI screen has (0 back to what the system says).
void RigSetPixelScale(float scale);
// Where the picture shows in the window's drawable pixels: x, y, width, height.
std::array<int, 4> RigShownArea();
void RigButtonDown(int button);
void RigButtonUp(int button);
void RigRequestClose();
// The display goes as when another client destroys the window: the display-lost handler runs and
// the process ends with exit code 0, so a test calls it in a child process.
[[noreturn]] void RigLoseDisplay();
// The display goes as a Wayland compositor goes: the connection reads as failed and a quit waits
// in the queue, to be found by whoever next looks.
void RigBreakDisplayConnection();
void RigReleaseAll();

// Virtual joysticks through SDL's virtual joystick API: the real joystick path reads them.
// Returns the port, or -1.
int RigAttachJoystick(const std::string& name, int buttons, bool hasHat);
void RigDetachJoystick(int port);
void RigSetJoyAxis(int port, int axis, float value);
void RigSetJoyHat(int port, float turn);  // -1 centred, else as JoyHat reports it
void RigSetJoyButton(int port, int button, bool held);

// Called on every Flip, after the frame was presented: a test script acts on frame numbers.
void RigSetFlipHook(std::function<void()> hook);
// Called on every Sleep, after the clock advanced.
void RigSetSleepHook(std::function<void()> hook);
// Flips since InitPlatform.
int RigFlipCount();
// Windows the layer has made since InitPlatform.
int RigWindowsMade();
// Trims of the heap ReclaimMemory has started, and a wait for the one under way to finish.
int RigMemoryTrims();
void RigWaitForMemoryTrim();

// The flags an image was loaded with (MaskBlack, SmoothScaling); 0 for a made one.
int RigImageFlags(const Image& image);

// Draws the image as DrawImageAt does, but with a renderer call of its own instead of through the
// batch: the one-call-per-sprite baseline the sprite benchmark compares against.
void RigDrawImageAlone(const Image& image, float x, float y, int frame);

// A corner of a quad handed to the renderer as it stands: back-buffer pixels, and 0-1 across the
// image's first cell.
struct RigCorner {
    float x, y;
    float u, v;
};
// Hands quads of four corners each, in order round each quad, to the open renderer as the drawing
// operations hand theirs over, with the current colour, alpha and blend: any corners at all,
// where the drawing operations make only parallelograms. An empty image draws plain colour.
void RigDrawQuads(const Image& image, const std::vector<RigCorner>& corners);

// ---- Draw recorder ------------------------------------------------------------------------------
// Every text, image, rectangle and line the drawing operations are asked for, whichever renderer
// draws them, kept from one Cls to the next, so a test can check what a screen shows. Positions
// and boxes are in logical units; a box bounds the item as drawn, scaled and turned. Beside them,
// the back buffer's pixels a logical unit the item was drawn at.
struct DrawnBox {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};
// The drawing state an item was drawn with, and where it stands among the items since the Cls.
struct DrawnPaint {
    int red = 255;
    int green = 255;
    int blue = 255;
    float alpha = 1;
    BlendMode blend = AlphaBlend;
    float rotation = 0;
    DrawScale scale;
    int order = 0;  // counted across the kinds of item
    int flips = 0;  // flips since the Cls: an item stamped over a presented frame has more
    DrawScale pixels;  // back-buffer pixels a logical unit
};
struct DrawnText {
    DrawnPaint paint;
    std::string text;
    Font font;          // empty for the built-in font
    std::string face;   // the font's file name
    int size = 0;       // the font's line height, ascender to descender
    float x = 0;        // the point given, before alignment
    float y = 0;
    TextAlign halign = AlignStart;
    TextAlign valign = AlignStart;
    DrawnBox box;  // the sum of the advances by the line height
    DrawnBox ink;  // where its glyphs cover pixels (TextInkOf); all at its top-left when none do
};
struct DrawnImage {
    DrawnPaint paint;
    Image image;
    int frame = 0;
    float x = 0;  // where the handle went
    float y = 0;
    DrawnBox box;
};
struct DrawnRect {
    DrawnPaint paint;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    DrawnBox box;
};
struct DrawnLine {
    DrawnPaint paint;
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    DrawnBox box;
};
struct DrawnFrame {
    std::vector<DrawnText> texts;
    std::vector<DrawnImage> images;
    std::vector<DrawnRect> rects;
    std::vector<DrawnLine> lines;
};
// Switching on starts from nothing; switching off forgets everything.
void RigRecordDrawing(bool on);
// What the last Flip presented: everything drawn from the Cls before it up to it.
const DrawnFrame& RigPresentedFrame();
// Everything drawn since the last Cls, presented or not yet.
const DrawnFrame& RigDrawnSoFar();
// Drawing operations are recorded but nothing reaches the renderer: for tests that look only at
// what screens ask for, at display sizes where drawing would cost a large share of a second a frame.
void RigDrawNothing(bool on);

}  // namespace fw
