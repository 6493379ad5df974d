// What the program asks of the page it runs in (page.js): keeping the files, its own path, and
// handing a file to the player as a download.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/system/system.h"

namespace fw {

EM_ASYNC_JS(int, SyncFilesToIndexedDB, (), {
    return await Module.persistFiles();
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
}  // namespace

bool PersistFiles() {
    return SyncFilesToIndexedDB() != 0;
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

}  // namespace fw
