/*
 * Tests the platform's PNG saving and loading along with the pixel access on pixmaps. The global
 * operator new and delete are replaced so that the largest single allocation request is recorded,
 * which lets one test show that an oversized header is refused before any pixel buffer is asked
 * for. Crc32, BigEndian and Chunk build PNG chunks by hand, and PngHeaderOnly joins the signature
 * and a header chunk with no picture data after it. The tests cover round trips, pixels outside
 * the pixmap, saves that fail, damaged files and absurd sizes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/headless.h"

using namespace fw;

// The replacement pair below allocates with malloc and frees with free, which GCC cannot see
// through once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Records the largest single request, to show that an absurd picture is refused before its
// pixels are asked for.
namespace {
// Reset to 0 just before the loads under test. It is atomic because any thread may allocate
// through the replacement operator new.
std::atomic<size_t> LargestRequest{0};
}

// A compare-exchange loop raises the recorded maximum. On failure compare_exchange_weak reloads
// largest, so the loop ends once our size is stored or a larger one is already there. A zero-byte
// request asks malloc for 1 byte, and a failed malloc throws bad_alloc as operator new must.
void* operator new(size_t size) {
    size_t largest = LargestRequest.load();
    while (size > largest && !LargestRequest.compare_exchange_weak(largest, size)) {}
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// Blocks come from malloc in the replacement new, so both delete forms hand them back with free.
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

// Computes the checksum one bit at a time. The expression 0u - (crc & 1u) is all ones when the low
// bit is set and zero otherwise, so the constant is xored in only for odd values. The register
// starts at all ones and the result is inverted.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Converting each shift to char keeps only its low 8 bits, so 0x01020304 becomes the bytes 01 02
// 03 04, most significant first.
std::string BigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts only the data, while the checksum covers the type and the data. A 13-byte
// header chunk therefore comes to 4 + 4 + 13 + 4 = 25 bytes.
std::string Chunk(const std::string& type, const std::string& data) {
    return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// A well-formed signature and header claiming the given size, with no picture data after it.
std::string PngHeaderOnly(uint32_t w, uint32_t h) {
    // Width and height take 4 bytes each and are followed by five fixed bytes, giving 13 bytes of
    // header data.
    std::string ihdr = BigEndian(w) + BigEndian(h) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr);
}

// The pixels include partial alpha and zero alpha with colour still set, and every one must come
// back exactly. Pixel i sits at (i % 4, i / 4), so pixel 5 goes to (1, 1). The levels include
// out-of-range values, and each save is still expected to return 1.
TEST(Png, RoundTripKeepsEveryPixelAndItsAlpha) {
    ScratchFolder scratch;
    const std::vector<uint32_t> pixels = {0xFF000000, 0xFFFFFFFF, 0x80FF0000, 0x0000FF00,
                                          0xFF0000FF, 0x12345678, 0xFFABCDEF, 0x00000000};
    Pixmap pixmap = CreatePixmap(4, 2);
    for (int i = 0; i < 8; ++i) WritePixel(pixmap, i % 4, i / 4, pixels[static_cast<size_t>(i)]);
    for (int level : {9, 0, 42, -1}) {
        ASSERT_EQ(SavePNG(pixmap, "shot.png", level), 1) << level;
        Pixmap back = LoadPixmap("shot.png");
        ASSERT_TRUE(back);
        ASSERT_EQ(PixmapWidthOf(back), 4);
        ASSERT_EQ(PixmapHeightOf(back), 2);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(ReadPixel(back, i % 4, i / 4), pixels[static_cast<size_t>(i)]) << i;
    }
}

// Writes at the four points just outside a 2 x 2 pixmap must leave all four inside pixels at zero.
TEST(Png, PixelsOutsideThePixmapReadAsZeroAndIgnoreWrites) {
    Pixmap pixmap = CreatePixmap(2, 2);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
        WritePixel(pixmap, x, y, 0xFFFFFFFF);
        EXPECT_EQ(ReadPixel(pixmap, x, y), 0u);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadPixel(pixmap, i % 2, i / 2), 0u);
    EXPECT_EQ(ReadPixel(nullptr, 0, 0), 0u);
    WritePixel(nullptr, 0, 0, 1);
    EXPECT_FALSE(CreatePixmap(0, 5));
    EXPECT_FALSE(CreatePixmap(-1, 5));
}

TEST(Png, SaveFailsCleanlyWhereItCannotWrite) {
    ScratchFolder scratch;
    Pixmap pixmap = CreatePixmap(2, 2);
    // A missing folder, a null pixmap and an empty path each make the save return 0.
    EXPECT_EQ(SavePNG(pixmap, "no/such/folder/shot.png", 9), 0);
    EXPECT_EQ(SavePNG(nullptr, "empty.png", 9), 0);
    // A file type of 0 shows that the null save left no file behind.
    EXPECT_EQ(FileTypeOf("empty.png"), 0);
    EXPECT_EQ(SavePNG(pixmap, "", 9), 0);
}

TEST(Png, MissingOrDamagedFilesGiveEmptyHandles) {
    ScratchFolder scratch;
    Pixmap good = CreatePixmap(8, 8);
    ASSERT_EQ(SavePNG(good, "good.png", 9), 1);
    std::ifstream in("good.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string corrupt = bytes;
    // The file keeps its length, but one byte partway through has some of its bits flipped.
    corrupt[40] = static_cast<char>(corrupt[40] ^ 0x5A);
    const std::vector<Case> cases = {
        {"empty", ""},
        {"text", "this is not a picture"},
        {"signature only", bytes.substr(0, 8)},
        {"cut in the data", bytes.substr(0, bytes.size() / 2)},
        {"damaged data", corrupt},
        {"zero width", PngHeaderOnly(0, 16)},
    };
    // Each case overwrites the same file, and all three loaders must return an empty handle for
    // it.
    for (const auto& c : cases) {
        WriteBytes("bad.png", c.bytes);
        EXPECT_FALSE(LoadPixmap("bad.png")) << c.name;
        EXPECT_FALSE(LoadImageFile("bad.png", 3)) << c.name;
        EXPECT_FALSE(LoadImageStrip("bad.png", 4, 4, 0, 1, 1)) << c.name;
    }
    EXPECT_FALSE(LoadPixmap("missing.png"));
    EXPECT_FALSE(LoadImageFile("missing.png", 1));
    // The path "." names a directory, not a file.
    EXPECT_FALSE(LoadPixmap("."));
}

TEST(Png, AnAbsurdHeaderIsRefusedBeforeAnyAllocation) {
    ScratchFolder scratch;
    // A width of 16385 is refused even with a single row. 16384 x 16384 at 4 bytes a pixel would
    // need 1 GiB.
    for (auto [w, h] : {std::pair{100000u, 100000u}, {16385u, 1u}, {0x7FFFFFFFu, 0x7FFFFFFFu}, {16384u, 16384u}}) {
        WriteBytes("huge.png", PngHeaderOnly(w, h));
        int64_t before = MemoryInUse();
        // The reset comes after MemoryInUse, so only the two loads are measured.
        LargestRequest = 0;
        EXPECT_FALSE(LoadPixmap("huge.png")) << w << "x" << h;
        EXPECT_FALSE(LoadImageFile("huge.png", 3)) << w << "x" << h;
        EXPECT_LT(LargestRequest.load(), size_t{1} << 20) << w << "x" << h;
        // An unchanged figure shows that a refused load keeps no memory.
        EXPECT_EQ(MemoryInUse(), before);
    }
}

}  // namespace
