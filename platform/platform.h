// The drawing and input layer: window, display, 2D drawing, text, input, joysticks, time and
// files. Everything above platform/ reaches the machine through these operations only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// ---- Handles ------------------------------------------------------------------------------
// Every handle is shared by reference and freed when the last reference goes; an empty handle
// is the "nothing loaded" value, and every operation accepts it and does nothing.
struct ImageData;
struct FontData;
struct PixmapData;
struct TextFileData;
using Image = std::shared_ptr<ImageData>;
using Font = std::shared_ptr<FontData>;
using Pixmap = std::shared_ptr<PixmapData>;
using TextFile = std::shared_ptr<TextFileData>;

// ---- Layer -------------------------------------------------------------------------------
// Starts SDL's video, events and joystick subsystems. The headless rig (platform/rig.h) may be
// switched on before this call. Returns false, after one clear line on stderr, when no video
// driver at all can be started.
bool InitPlatform();
void ShutdownPlatform();

// ---- Window ------------------------------------------------------------------------------
void SetWindowTitle(const std::string& text);
// The windows' class (X11) and app_id (Wayland), by which a desktop matches them to the menu entry
// of that id; before InitPlatform. Empty, or never called: the executable's name.
void SetWindowClass(const std::string& name);
// A PNG file's picture as the icon of every window opened from now on; false when it cannot be read.
bool SetWindowIconFile(const std::string& path);

// ---- Display -----------------------------------------------------------------------------
enum class Backend { OpenGL = 0, Direct3D9 = 1, Direct3D7 = 2 };
struct GraphicsMode {
    int width = 0;
    int height = 0;
    int depth = 0;
    int hertz = 0;
};
void SelectBackend(Backend kind);
// The renderer actually in use after OpenDisplay ("opengl", "opengles2", "software").
std::string ActiveRendererName();
// Why OpenDisplay drew with another renderer than the selected kind's own (the OpenGL kind where
// OpenGL runs on a software rasteriser, or cannot be had); empty when it did not.
std::string RendererFallbackReason();
// Threads that draw the frames, the calling one included: more than one only where the software
// renderer draws and has more processors (a browser page gives it workers only when isolated).
int DrawingThreads();
// What the last OpenDisplay met on the way, a line each: every renderer that refused and why, and
// how the software renderer shows its frames where the window has no surface of its own.
std::vector<std::string> DisplaySteps();
std::vector<GraphicsMode> GraphicsModes();
bool DisplayModeExists(int w, int h, int depth, int hertz);
// The mode the desktop runs in (with scripted modes, the largest of them).
GraphicsMode DesktopMode();
// depth 0 opens a centred window; otherwise exclusive full screen in that mode. Falls back to a
// window, then to the software renderer (the OpenGL kind also where OpenGL runs on a software
// rasteriser); false only when no display could be opened at all.
bool OpenDisplay(int w, int h, int depth, int hertz);
void CloseDisplay();
// True from an OpenDisplay that succeeded to the next CloseDisplay.
bool DisplayOpen();
void SetLogicalResolution(int w, int h);
// The back buffer holds the picture at the screen's own pixels: the size it shows at, which is the
// display's size in a window of that size, and more on a HiDPI screen or in a larger window, less
// in a smaller one. Everything is drawn at that size; it follows the window from the next Cls.
// GrabPixmap and CopyScreenToImage read its pixels.
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize BackBufferSize();
// The size the picture shows at now in window points: the back buffer's pixels, fewer on a HiDPI
// screen. 0 x 0 without a display.
PictureSize ShownSize();
// No window is made, or resized by the player, smaller than w x h points (0 x 0: any size).
void SetMinimumWindowSize(int w, int h);
// Whether the window's mode, size and renderer and the sound output are the player's to choose:
// not in a browser, where the page lays the canvas out and the browser has one of each.
bool DisplayChoicesApply();
// -1 presents and holds 60 frames per second; 0 presents at once. The back buffer keeps its
// content across a flip.
void Flip(int sync);
void Cls();

// ---- Drawing state and shapes ---------------------------------------------------------------
// The one blend numbering: solid draws the colour as it is, alpha mixes it by its alpha, light adds
// it times its alpha to what is there, shade multiplies what is there by it. A fixed underlying
// type makes any number an author casts a value SetBlend can look at and refuse.
enum BlendMode : int { SolidBlend = 2, AlphaBlend = 3, LightBlend = 4, ShadeBlend = 5 };
// Colour channels 0-255, alpha 0-1, for every call that takes a colour: the colour also tints
// images and text. Beyond those, clamped; a not-a-number alpha is ignored.
void SetColor(int r, int g, int b);
void SetAlpha(float a);
float GetAlpha();
// A mode outside BlendMode leaves the blend as it is.
void SetBlend(BlendMode mode);
BlendMode GetBlend();
// Rotation and scale turn and size each image and text about its handle, a rectangle about its
// top-left corner.
void SetDrawRotation(float degrees);
void SetDrawScale(float sx, float sy);
struct DrawScale {
    float x = 1;
    float y = 1;
};
DrawScale GetDrawScale();
// A w x h rectangle in the colour, its top-left corner at (x, y).
void DrawRect(float x, float y, float w, float h);
// A line from (x1, y1) to (x2, y2).
void DrawLine(float x1, float y1, float x2, float y2);

// ---- Images ------------------------------------------------------------------------------
enum ImageFlags { MaskBlack = 1, SmoothScaling = 2 };
// Any PNG file, by a path as the game gives it (relative to the current folder, or absolute);
// empty when missing or damaged.
Image LoadImageFile(const std::string& path, int flags);
// An image from pixels in memory: width x height of them, 0xAARRGGBB, rows top to bottom; empty
// when there are fewer than that or the size is one no image may have.
Image ImageFromPixels(int width, int height, std::span<const uint32_t> argb, int flags);
// The pixmap's pixels as an image, with no file in between.
Image ImageFromPixmap(const Pixmap& pixmap, int flags);
Image LoadImageStrip(const std::string& path, int cellW, int cellH, int first, int count, int flags);
void SetAutoCentreHandles(bool on);
int ImageWidthOf(const Image& image);
int ImageHeightOf(const Image& image);
// Puts the image's handle at (x, y), logical units: its top-left corner, or its centre when
// SetAutoCentreHandles was on as it was made (the framework's assets are made so).
void DrawImageAt(const Image& image, float x, float y, int frame);
Image CreateBlankImage(int w, int h);
// Copies the back buffer, from its pixel (x, y), into the image.
void CopyScreenToImage(const Image& image, int x, int y);

// ---- Pixmaps -----------------------------------------------------------------------------
Pixmap CreatePixmap(int w, int h);
// The back buffer's pixels from (x, y); those beyond it read as opaque black; empty while no
// display is open.
Pixmap GrabPixmap(int x, int y, int w, int h);
Pixmap LoadPixmap(const std::string& path);
int PixmapWidthOf(const Pixmap& pixmap);
int PixmapHeightOf(const Pixmap& pixmap);
uint32_t ReadPixel(const Pixmap& pixmap, int x, int y);  // 0xAARRGGBB
void WritePixel(const Pixmap& pixmap, int x, int y, uint32_t argb);
int SavePNG(const Pixmap& pixmap, const std::string& path, int level);  // 1 on success

// ---- Text --------------------------------------------------------------------------------
// A std::string is characters 32-255 as Latin-1 (the game's own texts); a std::u8string_view
// (u8"...") is UTF-8, any character the font's face has (an author's own strings): a character
// the face lacks draws as its missing-glyph box, and the built-in font draws "?" beyond Latin-1. A
// malformed UTF-8 byte reads as "?". An empty font draws with the layer's built-in font. A font's size
// is its line height in pixels: the face is scaled so that its ascender-to-descender span is
// exactly that, whatever share of it the face's em takes.
Font LoadFontFile(const std::string& path, int size);
void SetTextFont(const Font& font);
// The text's top-left at (x, y), or moved left by half (halign 1) or all (2) of its width and up
// by half (valign 1) or all (2) of its height; unscaled whole sizes, halves truncated. It turns
// and scales about the point of its box it is aligned by: centred text about its own centre.
enum TextAlign : int { AlignStart = 0, AlignCentre = 1, AlignEnd = 2 };
void DrawTextAt(const std::string& text, float x, float y, TextAlign halign = AlignStart, TextAlign valign = AlignStart);
void DrawTextAt(std::u8string_view text, float x, float y, TextAlign halign = AlignStart, TextAlign valign = AlignStart);
int TextWidthOf(const std::string& text);  // the sum of the advances
int TextWidthOf(std::u8string_view text);
int TextHeightOf();                        // the line height
// Where the text's ink lies, from its top-left at scale 1, in logical units: the box of the pixels
// the font's glyphs cover by an eighth or more at its own size (right and bottom exclusive). A text
// without ink gives an empty box, all 0. Lines whose boxes overlap may still stand clear of each
// other: this is what decides.
struct TextInkBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Empty() const { return right <= left; }
};
TextInkBox TextInkOf(const std::string& text);
TextInkBox TextInkOf(std::u8string_view text);

// ---- Input -------------------------------------------------------------------------------
// Keys are Windows virtual-key codes 1-255, named in platform/keys.h. PollInput takes in the
// window system's pending events; every query below, joysticks too, answers from what the last
// poll took in, so all readers between two polls see the same input. A key or button pressed and
// released between two polls is held for the one poll after, and counted once as a hit.
void PollInput();
int KeyHits(int key);
bool KeyHeld(int key);
int ButtonHits(int button);  // 1 left, 2 right
bool ButtonHeld(int button);
int PointerX();  // display pixels
int PointerY();
float LogicalPointerX();
float LogicalPointerY();
void MoveMouse(int x, int y);  // logical units
void SetMouseVisible(bool on);
int NextChar();  // 0 when the queue is empty
void ClearInput();  // takes in what is pending, then drops presses, counts and typed text
bool CloseRequested();  // the window asked to close (by the desktop or Alt+F4); reports and resets
// What a player presses for a hot key (F4, F11, F12) here, to name it on screen: "F12", or its
// stand-in where a browser keeps the key for itself.
std::string HotKeyName(int key);

// ---- Joysticks ---------------------------------------------------------------------------
// Ports 0-3. An unplugged or missing port reads as centred, with no buttons held.
enum JoyAxisIndex { AxisX = 0, AxisY, AxisZ, AxisR, AxisU, AxisV };
int JoyCount();
std::string JoyName(int port);
uint32_t JoyButtonMask(int port);
float JoyAxis(int port, int axis);  // -1 .. 1
float JoyHat(int port);            // -1 centred, else fraction of a turn clockwise from up
bool JoyButtonHeld(int port, int button);
// Changes whenever a pad takes or frees the port (plugged in or pulled out during play); 0 for a
// port no pad has used.
uint32_t JoyPortSerial(int port);

// ---- Time, randomness and memory ---------------------------------------------------------------
uint32_t Millis();
// A wait first draws what the frame holds so far, so that showing it after costs little.
void Sleep(int ms);
// Whether waits draw the frame first (on): off while waiting out a frame that will not be shown,
// which the next Cls then drops undrawn.
void DrawWhileWaiting(bool on);
int RandInt(int a, int b);
void SeedRandom(uint32_t seed);
std::string CurrentDateText();  // "09 Dec 2012"
std::string CurrentTimeText();  // "16:05:07"
// Bytes handed back to the system since the last call. Where enough heap has been freed, it
// starts handing it back on a thread of its own and returns at once.
int64_t ReclaimMemory();
int64_t MemoryInUse();
// Closes the display and the audio and unwinds to main, which ends with the exit code (0 unless
// told otherwise).
[[noreturn]] void EndProgram(int code = 0);
struct ProgramEnd {
    int code = 0;
};

// ---- Ending from outside ---------------------------------------------------------------------
// The signal (SIGTERM, SIGINT or SIGHUP) by which the desktop asked the program to end, or 0. The
// signal only sets this; the program ends at its next safe point.
int QuitSignal();
// A quit signal came, the window was asked to close or the display went away: for work too long
// to wait for the next frame's checks (a long file read). Takes nothing from the input queue, so
// the frame or the way out still sees what it was.
bool QuitAsked();
// Runs when the display is gone for good (the window destroyed by another client, the connection
// to the display server broken): it saves what must not be lost and returns, and the layer then
// ends the process at once with exit code 0. It must not draw or ask for input.
void SetDisplayLostHandler(void (*handler)());

// ---- Files -------------------------------------------------------------------------------
// Paths are relative to the current folder, with "/" separators. Text is one byte a character.
int FileTypeOf(const std::string& path);  // 0 none, 1 file, 2 folder
TextFile OpenRead(const std::string& path);
// A whole file as it is, read where OpenRead reads; false when it is no file or cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
TextFile OpenWrite(const std::string& path);  // creates or empties
std::string ReadLine(const TextFile& file);   // up to LF, NUL or the end; CR dropped
void WriteLine(const TextFile& file, const std::string& text);  // then CR LF
bool Eof(const TextFile& file);
void Close(const TextFile& file);
bool RemoveFile(const std::string& path);
bool ChangeDir(const std::string& path);
std::string CurrentDir();  // absolute, without a closing "/"
// Writes the lines (each ended by CR LF) to a temporary file beside path, flushes it to disk and
// renames it over path, so a crash or a full disk leaves either the old or the new file whole.
// A link is followed: the file it names is replaced and the link stays; a link to no file is a
// failure. False, with the old file untouched, when anything fails.
bool SaveTextFileSafely(const std::string& path, const std::vector<std::string>& lines);
// This process's number, which no other running process has.
int ProcessId();
// The file's size in bytes, or -1 when path names no file.
int64_t FileSize(const std::string& path);
// Gives the file at from the name to, which must be free (a file there is never replaced): a
// rename, so no bytes are copied. False when to is taken or anything fails.
bool MoveFileAside(const std::string& from, const std::string& to);
// The files whose paths begin with prefix (a folder's path, then the start of a name), sorted.
std::vector<std::string> FilesBeginningWith(const std::string& prefix);
// What tells one version of a file from the next (a crash-safe save makes a new one); "" when
// path names no file.
std::string FileVersion(const std::string& path);
// Copies a file whole to a new name, flushed to disk; false when that name is taken (a file there
// is never replaced) or anything fails.
bool CopyFileSafely(const std::string& from, const std::string& to);
// Why the last file operation that failed, failed, in words for a message line: "the folder is
// read-only", "the disk is full", "the folder is missing", "it is a link to no file", "it is a
// link that leads round in a loop", "it is a link into the system's own files", or the system's
// own words.
std::string FileErrorText();
// The folder holding the running executable, ending in "/".
std::string ExecutableDir();
// The running executable's file name.
std::string ExecutableName();
// Two roots for one current folder: a relative path that names nothing under the player's folder
// is read from the same place under the asset folder, and a folder only the asset tree has is
// made in the player's folder on ChangeDir; every write goes to the player's folder. Empty
// strings: one root, as when the game runs from its own tree.
void SetFileRoots(const std::string& playerFolder, const std::string& assetFolder);
// mkdir -p; true when the folder is there afterwards.
bool MakeFolders(const std::string& path);
// Removes the folder only when it holds nothing; true when it was removed.
bool RemoveEmptyFolder(const std::string& path);
bool FolderWritable(const std::string& path);
// Where the player's files live: $XDG_DATA_HOME, else ~/.local/share, ending in "/"; "" when
// neither is known.
std::string UserDataDir();
// From now on every write of this layer fails and FileErrorText() gives reason: the folder the
// program would write into is unusable, and nothing may go anywhere else. "" allows writes again.
void RefuseWrites(const std::string& reason);

// ---- Files shared with other running copies ----------------------------------------------------
// Advisory locks that every copy of the program honours; the system lets go of them when the
// process ends, however it ends.
struct FileLockData;
using FileLock = std::shared_ptr<FileLockData>;
enum class LockOutcome {
    Held,           // lock holds the lock
    HeldElsewhere,  // another running copy held it all the while: nothing may be written
    NotKept,        // the file system keeps no locks (or the folder is unusable): FileErrorText() says
};
// One copy at a time reads, merges and replaces the file at path (a link followed to its file):
// held until the handle goes. Waits up to waitMillis for another copy. Once held, the temporary
// files a dead copy's crash-safe save of the same file left beside it are removed.
LockOutcome LockForSaving(const std::string& path, int waitMillis, FileLock& lock);
// True once after another holder of the files changed them: in the browser, another tab of the
// page saved. Never on the desktop, where other copies' changes are merged at the next save.
bool StoredFilesChangedElsewhere();
// A marker file kept while a process does what may kill it: made if missing, and held, shared
// with any other copy doing the same, while the handle lives.
FileLock HoldMarkerFile(const std::string& path);
// Lets go of a marker; the last copy holding it removes the file. True when it was removed.
bool LetGoOfMarkerFile(FileLock& marker);
// True when a marker file is at path and no running process holds it: its holder died.
bool MarkerFileAbandoned(const std::string& path);
// Creates or empties path for this process alone, held until closed. Empty when it cannot be
// opened, or when another running process holds it so (heldElsewhere, and the file untouched).
TextFile OpenWriteAlone(const std::string& path, bool& heldElsewhere);

}  // namespace fw
