// Unscramble over any text, with the default key, the header key and a key taken from the input.
#include <string>

#include "core/game_identity.h"
#include "scores/records.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_identity.h"

using namespace fw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetGameIdentity(TestGameIdentity());
    BuildScrambleKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Unscramble(text, "");
    Unscramble(text, HeaderKey);
    const size_t cut = size ? data[0] % (size + 1) : 0;
    const std::string key = text.substr(0, cut);
    if (!key.empty()) {
        const std::string plain = text.substr(cut);
        Unscramble(plain, key);
        if (!plain.empty() && Unscramble(Scramble(plain, key), key) != plain) abort();
    }
    HexValue(text);
    return 0;
}
