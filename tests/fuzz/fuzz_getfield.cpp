// GetField and the integer readers over any text and separator.
#include <string>

#include "core/text.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte, read as signed, gives a field index from -128 to 127, so negative indexes
    // are exercised too.
    const int n = static_cast<int8_t>(data[0]);
    // The separator takes 1 to 4 bytes; for example, 7 gives 1 + 7 % 4 = 4.
    const size_t sepLength = 1 + data[1] % 4;
    if (size < 2 + sepLength) return 0;
    const std::string separator(reinterpret_cast<const char*>(data + 2), sepLength);
    // Whatever follows the separator is the text, which may be empty.
    const std::string text(reinterpret_cast<const char*>(data + 2 + sepLength), size - 2 - sepLength);
    GetField(text, separator, n);
    ReadInt(text);
    ReadInt64(text);
    return 0;
}
