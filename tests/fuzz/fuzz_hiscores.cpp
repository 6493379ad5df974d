// The hiscore file loader over any bytes.
#include "core/game_identity.h"
#include "scores/records.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_identity.h"

using namespace fw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder();
    // The identity must be set before the key is built, or BuildScrambleKey stops the run.
    SetGameIdentity(TestGameIdentity());
    BuildScrambleKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInputFile("nuscores.dat", data, size);
    // Hiscores = {} would also clear the key built at start, so it is saved and restored; each
    // input then loads into an empty table.
    const std::string key = Hiscores.ScrambleKey;
    Hiscores = {};
    Hiscores.ScrambleKey = key;
    LoadHiscores();
    return 0;
}
