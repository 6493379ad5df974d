// The TrueType loader over any bytes, then measuring every Latin-1 character with it.
#include <string>

#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInputFile("in.ttf", data, size);
    const Font font = LoadFontFile("in.ttf", 24);
    SetTextFont(font);
    std::string all;
    for (int c = 32; c < 256; ++c) all += static_cast<char>(c);
    TextWidthOf(all);
    TextHeightOf();
    SetTextFont(nullptr);
    return 0;
}
