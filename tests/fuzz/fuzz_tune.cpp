// The music player over any bytes: loaded as a tune, then a second of it mixed.
#include <vector>

#include "config/settings.h"
#include "platform/audio/output.h"
#include "sound/music.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder();
    CreateSettingsTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInputFile("in.mod", data, size);
    if (PlayTune("in.mod")) {
        std::vector<int16_t> out(2 * 48000);
        MixSoundingChannels(out.data(), 48000, 48000);
    }
    StopTune();
    return 0;
}
