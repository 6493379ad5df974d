// The PNG reader over any bytes, as a pixmap and as a strip of cells.
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInputFile("in.png", data, size);
    LoadPixmap("in.png");
    LoadImageStrip("in.png", 16, 16, 0, 64, 3);
    return 0;
}
