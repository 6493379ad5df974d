// The asset pack the build made: the shapes the loader cuts the pictures into, the icons the
// framework draws, transparency under the loader's black mask, and playable sounds and fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/platform.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

// The pixel is treated as 0xAARRGGBB, so the top byte is the alpha: 0x80FFFFFF gives 128.
uint32_t AlphaOf(uint32_t argb) {
    return argb >> 24;
}

// EXPECT_TRUE does not stop the test, so a missing file is reported here and the caller goes on
// with whatever pixmap came back.
Pixmap LoadPicture(const std::string& file) {
    Pixmap pixmap = LoadPixmap(GameFilesDir() + file);
    EXPECT_TRUE(pixmap) << file << " is missing or unreadable";
    return pixmap;
}

// The cell's pixels as one list, so cells can be compared and counted.
std::vector<uint32_t> CellPixels(const Pixmap& sheet, int size, int cell) {
    // Cells run left to right, then top to bottom. The 128-pixel icon strip at size 16 has 8
    // columns, so cell 63 starts at (112, 112). Pixels are pushed row by row, so index y * size +
    // x is pixel (x, y).
    int columns = PixmapWidthOf(sheet) / size;
    int ox = cell % columns * size;
    int oy = cell / columns * size;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) pixels.push_back(ReadPixel(sheet, ox + x, oy + y));
    }
    return pixels;
}

// A pixel counts as opaque from alpha 128 up; fainter edge pixels are left out.
int OpaqueCount(const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels) n += AlphaOf(p) >= 128 ? 1 : 0;
    return n;
}

TEST(AssetPack, PicturesHaveTheSizesTheLoaderAndScreensExpect) {
    struct Case {
        const char* file;
        int minW, maxW, minH, maxH;
    };
    // Strips are cut into exact cells. The framework and site logos are drawn at scale 1.5 centred
    // at 0.3 and 0.7 of a 1280-unit screen, so they stay inside it up to 512 pixels wide; the game's
    // logo sits above the middle line left of the hiscore panel (at most 415 of 1280 units).
    const std::vector<Case> cases = {
        {"Common/icons.png", 128, 128, 128, 128}, {"285/menu.png", 256, 256, 64, 64},
        {"285/badges.png", 256, 256, 256, 256},   {"Common/logo.png", 200, 512, 60, 200},
        {"Common/Gridwell.png", 200, 512, 60, 200}, {"285/logo.png", 500, 865, 150, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Pixmap p = LoadPicture(c.file);
        EXPECT_GE(PixmapWidthOf(p), c.minW);
        EXPECT_LE(PixmapWidthOf(p), c.maxW);
        EXPECT_GE(PixmapHeightOf(p), c.minH);
        EXPECT_LE(PixmapHeightOf(p), c.maxH);
    }
}

TEST(AssetPack, NothingDrawnIsPureBlackSoTheMaskKeepsEveryOutline) {
    for (const char* file : {"Common/icons.png", "Common/logo.png", "Common/Gridwell.png", "285/logo.png",
                             "285/menu.png", "285/badges.png"}) {
        SCOPED_TRACE(file);
        Pixmap p = LoadPicture(file);
        int lost = 0;
        for (int y = 0; y < PixmapHeightOf(p); ++y) {
            for (int x = 0; x < PixmapWidthOf(p); ++x) {
                uint32_t argb = ReadPixel(p, x, y);
                // A pixel is lost when it is visible at all but its red, green and blue are all
                // zero; fully transparent black is not counted.
                if (AlphaOf(argb) > 0 && (argb & 0x00FFFFFF) == 0) ++lost;
            }
        }
        EXPECT_EQ(lost, 0);
    }
}

TEST(AssetPack, EveryIconTheFrameworkDrawsIsThereAndChoicesDiffer) {
    Pixmap icons = LoadPicture("Common/icons.png");
    const int drawn[] = {3, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 63};
    // Each frame is a 16-pixel cell of the strip and needs at least 12 opaque pixels, so an empty
    // or near-empty cell fails.
    for (int frame : drawn) {
        SCOPED_TRACE(frame);
        EXPECT_GE(OpaqueCount(CellPixels(icons, 16, frame)), 12);
    }
    // The frames one settings button steps through must be told apart.
    const std::vector<std::vector<int>> rows = {{11, 12}, {13, 14}, {18, 19, 20}, {24, 25, 26, 27, 28, 29}};
    // Every pair in a row is compared once, j after i: the row of six frames makes 15 comparisons.
    for (const std::vector<int>& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            for (size_t j = i + 1; j < row.size(); ++j) {
                EXPECT_NE(CellPixels(icons, 16, row[i]), CellPixels(icons, 16, row[j]))
                    << "frames " << row[i] << " and " << row[j];
            }
        }
    }
    // The pointer is drawn with its cell's top-left corner on the pointer position.
    EXPECT_GE(AlphaOf(ReadPixel(icons, 7 * 16, 7 * 16)), 200u) << "the pointer's tip";
}

TEST(AssetPack, SceneryLayersLeaveTheSkyOpenAndTheGroundFillsTheBottom) {
    Pixmap menu = LoadPicture("285/menu.png");
    // The 256-pixel-wide menu strip holds four 64-pixel cells in one row; the first three are the
    // scenery layers.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        std::vector<uint32_t> cell = CellPixels(menu, 64, frame);
        int opaque = OpaqueCount(cell);
        EXPECT_GT(opaque, 200);
        // The layer needs between 200 and 64 * 64 - 200 = 3896 opaque pixels, so it is neither
        // nearly empty nor nearly solid.
        EXPECT_LT(opaque, 64 * 64 - 200) << "a layer must let the ones behind show through";
        for (int x = 0; x < 64; ++x) EXPECT_EQ(AlphaOf(cell[x]), 0u) << "top row, x " << x;
    }
    std::vector<uint32_t> ground = CellPixels(menu, 64, 2);
    // Cell 2 is the ground; index 63 * 64 + x is its bottom row, which must be fully opaque all
    // the way across.
    for (int x = 0; x < 64; ++x) EXPECT_EQ(AlphaOf(ground[63 * 64 + x]), 255u) << "bottom row, x " << x;
}

TEST(AssetPack, SixteenDistinctBadges) {
    Pixmap badges = LoadPicture("285/badges.png");
    std::vector<std::vector<uint32_t>> seen;
    for (int b = 0; b < 16; ++b) {
        SCOPED_TRACE(b);
        std::vector<uint32_t> cell = CellPixels(badges, 64, b);
        // The sheet holds 4 by 4 cells of 64. More than a third of each must be opaque: 4096 / 3
        // is 1365 in integer arithmetic, so at least 1366 pixels.
        EXPECT_GT(OpaqueCount(cell), 64 * 64 / 3);
        // Each badge is compared with all earlier ones, 120 pairs in all.
        for (const std::vector<uint32_t>& other : seen) EXPECT_NE(cell, other);
        seen.push_back(cell);
    }
}

// valid stays false unless ReadWave accepts the whole header; samples holds 16-bit values in file
// order, whatever bits says.
struct WaveFile {
    bool valid = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> samples;
};

// Reads a little-endian number of the given bytes, starting from the last byte and shifting each
// earlier one in below it: bytes 0x44, 0xAC give 0xAC44.
uint32_t Little(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

WaveFile ReadWave(const std::string& path) {
    WaveFile wave;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the plain 44-byte layout is accepted: RIFF, then WAVE with its fmt chunk at offset 12,
    // and the data chunk header at 36.
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 16) != "WAVEfmt ") {
        return wave;
    }
    // Format tag 1 is uncompressed PCM; any other tag, or any chunk between fmt and the data
    // header at 36, leaves the wave invalid.
    if (Little(&bytes[20], 2) != 1 || std::string(bytes.begin() + 36, bytes.begin() + 40) != "data") return wave;
    wave.channels = static_cast<int>(Little(&bytes[22], 2));
    wave.rate = static_cast<int>(Little(&bytes[24], 4));
    wave.bits = static_cast<int>(Little(&bytes[34], 2));
    uint32_t size = Little(&bytes[40], 4);
    // The data size plus the header must be the file's whole length, and the RIFF size must be its
    // length less 8, so no extra chunk or trailing byte is allowed.
    if (size + 44 != bytes.size() || Little(&bytes[4], 4) != bytes.size() - 8) return wave;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        wave.samples.push_back(static_cast<int16_t>(Little(&bytes[i], 2)));
    }
    wave.valid = true;
    return wave;
}

TEST(AssetPack, SoundsArePlayableShortAndNeitherSilentNorClipped) {
    struct Case {
        const char* file;
        double minSeconds, maxSeconds;
    };
    const std::vector<Case> cases = {
        {"Common/badgeget.wav", 0.5, 3.0},
        {"285/002.wav", 0.05, 0.6},
        {"285/003.wav", 0.05, 0.6},
        {"285/098.wav", 0.01, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WaveFile wave = ReadWave(GameFilesDir() + c.file);
        ASSERT_TRUE(wave.valid);
        EXPECT_EQ(wave.channels, 1);
        EXPECT_EQ(wave.bits, 16);
        EXPECT_EQ(wave.rate, 44100);
        // Dividing the sample count by the rate gives the length only because the file is mono:
        // 0.05 s at 44100 Hz is 2205 samples.
        double seconds = static_cast<double>(wave.samples.size()) / wave.rate;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        int peak = 0;
        for (int16_t s : wave.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        // The loudest sample must pass a quarter of full scale (32767 / 4 = 8191) and stay under
        // 32767, so no sample reaches full scale in either direction.
        EXPECT_GT(peak, 32767 / 4);
        EXPECT_LT(peak, 32767);
        // Starts and ends at rest, so no click is heard at either end.
        EXPECT_LT(std::abs(wave.samples.front()), 100);
        EXPECT_LT(std::abs(wave.samples.back()), 100);
        EXPECT_TRUE(LoadSoundFile(GameFilesDir() + c.file, 0));
    }
}

class AssetPackFonts : public HeadlessTest {};

TEST_F(AssetPackFonts, EveryFaceTheLoaderAsksForRendersText) {
    for (const char* file : {"SVBasicManual.ttf", "November.ttf", "Blue Highway.ttf", "Acknowledge TT BRK.ttf"}) {
        SCOPED_TRACE(file);
        Font font = LoadFontFile(GameFilesDir() + "Common/" + file, 24);
        ASSERT_TRUE(font);
        SetTextFont(font);
        // A face that loaded but drew nothing would give both strings the same width; the longer
        // text must measure wider.
        EXPECT_GT(TextWidthOf("Really Hard"), TextWidthOf("Easy"));
    }
    // Clears the text font so the last face loaded here does not stay set.
    SetTextFont(nullptr);
}

}  // namespace
