// The WAV loader over any bytes.
#include "platform/audio.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fw;

// Each input then overwrites the same in.wav.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInputFile("in.wav", data, size);
    // The sound is discarded: only a crash fails the run.
    LoadSoundFile("in.wav", 0);
    return 0;
}
