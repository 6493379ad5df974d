// The settings file reader over any bytes.
#include "config/settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInputFile("Setup.ini", data, size);
    CreateSettingsTables();
    LoadSettingsWithBackends({"OpenAL Default", "FreeAudio Mixer"});
    LoadSettingsWithBackends({});
    return 0;
}
