// What the program asks of the page it runs in (page.js): keeping the files, sharing them with the
// page's other tabs, its own path, and handing a file to the player as a download.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/system/system.h"

namespace fw {

EM_ASYNC_JS(int, StoreFilesInPage, (), {
    return await Module.persistFiles();
});

EM_ASYNC_JS(int, HoldFolderLockInPage, (const char* folder, int waitMillis), {
    return await Module.holdFolderLock(UTF8ToString(folder), waitMillis);
});

EM_JS(void, LetGoOfFolderLockInPage, (int handle), {
    Module.letGoOfFolderLock(handle);
});

EM_JS(int, FilesChangedInOtherTab, (), {
    return Module.filesChangedElsewhere() ? 1 : 0;
});

EM_JS(int, WebGLInPage, (), {
    return document.createElement('canvas').getContext('webgl') ? 1 : 0;
});

EM_JS(int, CanvasWidth, (), {
    return Module.canvas.width;
});

EM_JS(int, CanvasHeight, (), {
    return Module.canvas.height;
});

EM_JS(int, ShowFrameInPage, (const uint32_t* pixels, int w, int h, int x, int y, int top, int bottom), {
    return Module.showFrame(pixels, w, h, x, y, top, bottom) ? 1 : 0;
});

EM_JS(char*, ProgramPathFromPage, (), {
    return allocateUTF8(Module.thisProgram);
});

EM_JS(void, DownloadFromPage, (const char* path), {
    Module.offerDownload(UTF8ToString(path));
});

namespace {
// Emscripten starts with a umask of 0777, under which every file the program makes would be kept
// with no permissions at all, and unreadable after the next reload: the desktop's usual one instead.
struct UsualUmask {
    UsualUmask() { umask(022); }
};
const UsualUmask Umask;

// The page's answers (page.js): kept, refused by the browser, its storage full.
constexpr int Stored = 0;
constexpr int StorageRefused = 1;
}  // namespace

int PersistFiles() {
    switch (StoreFilesInPage()) {
        case Stored: return 0;
        case StorageRefused: return StoreRefused;
        default: return StoreFull;
    }
}

LockOutcome HoldPageLock(const std::string& folder, int waitMillis, int& handle) {
    handle = HoldFolderLockInPage(folder.c_str(), waitMillis);
    if (handle > 0) return LockOutcome::Held;
    return handle == 0 ? LockOutcome::HeldElsewhere : LockOutcome::NotKept;
}

void LetGoOfPageLock(int handle) {
    LetGoOfFolderLockInPage(handle);
}

bool StoredFilesChangedElsewhere() {
    return FilesChangedInOtherTab() != 0;
}

std::string PageProgramPath() {
    char* path = ProgramPathFromPage();
    std::string text = path;
    std::free(path);
    return text;
}

void OfferDownload(const std::string& path) {
    DownloadFromPage(path.c_str());
}

bool PageHasWebGL() {
    return WebGLInPage() != 0;
}

void CanvasPixelSize(int& w, int& h) {
    w = CanvasWidth();
    h = CanvasHeight();
}

// The canvas takes its pixels as bytes R, G, B, A: the frame is kept in that order here, where the
// loop runs on WebAssembly's vectors, only its changed rows put in order again; the canvas takes
// those rows, or the whole frame where it lost what it showed, from here.
bool ShowFrameOnCanvas(const uint32_t* pixels, int pitch, int w, int h, const SDL_Rect& area, int changedTop,
                       int changedBottom) {
    if (area.w != w || area.h != h) return false;
    static std::vector<uint32_t> canvasOrder;
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (canvasOrder.size() != size) {
        canvasOrder.assign(size, 0xFF000000u);
        changedTop = 0;
        changedBottom = h;
    }
    uint32_t* to = canvasOrder.data() + static_cast<size_t>(changedTop) * w;
    pixels += static_cast<ptrdiff_t>(changedTop) * pitch;
    for (int row = changedTop; row < changedBottom; ++row, pixels += pitch, to += w) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[x];
            to[x] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
        }
    }
    return ShowFrameInPage(canvasOrder.data(), w, h, area.x, area.y, changedTop, changedBottom) != 0;
}

}  // namespace fw
