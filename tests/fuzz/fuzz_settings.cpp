// The settings file reader over any bytes.
#include "config/settings.h"
#include "core/log.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInputFile("Setup.ini", data, size);
    CreateSettingsTables();
    LoadSettingsWithBackends({"OpenAL Default", "FreeAudio Mixer"});
    LoadSettingsWithBackends({});
    // The log keeps every line of the run in memory: a million inputs' lines would fill it.
    Log.LogLines.clear();
    return 0;
}
