// The drawing operations over any bytes: draw state and commands, among them quads handed to the
// renderer as they stand, into a small display on the software renderer. Each input is drawn with
// the SSE2 loops and with the AVX2 loops (where the processor has them), which must agree to the
// bit.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/fuzz/draw_script.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fw;

namespace {
constexpr int Width = 64;
constexpr int Height = 48;
DrawScriptAssets Assets;

std::vector<uint32_t> Drawn(const uint8_t* data, size_t size, bool sse2) {
    RigForceSse2(sse2);
    DrawScript(data, size).Run(Assets, Width, Height);
    const Pixmap shot = GrabPixmap(0, 0, Width, Height);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) pixels.push_back(ReadPixel(shot, x, y));
    }
    return pixels;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string fonts = ExecutableDir() + "../../game/Files/Common/";
    EnterScratchFolder();
    RigUseHeadless(true);
    RigUseVirtualClock(true);
    if (!InitPlatform() || !OpenDisplay(Width, Height, 0, 60)) abort();
    RigSetVsync(false);
    Assets = MakeDrawScriptAssets(fonts + "November.ttf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (Drawn(data, size, true) != Drawn(data, size, false)) abort();
    return 0;
}
