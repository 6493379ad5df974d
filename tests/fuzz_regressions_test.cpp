// Every input the fuzzers ever broke a reader with stays here, under tests/fuzz/regressions/<harness>/,
// and is read again by the same reader on every test run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "config/settings.h"
#include "core/text.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "scores/records.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

// Each reader gets the input as the file it would find; the scratch folder is current.
const std::map<std::string, std::function<void(const fs::path&)>> Readers = {
    {"fuzz_wav", [](const fs::path& p) { LoadSoundFile(p.string(), 0); }},
    {"fuzz_png", [](const fs::path& p) { LoadPixmap(p.string()); }},
    {"fuzz_font", [](const fs::path& p) { SetTextFont(LoadFontFile(p.string(), 24)); TextWidthOf("Tippy"); SetTextFont(nullptr); }},
    {"fuzz_settings", [](const fs::path& p) { fs::copy_file(p, "Setup.ini", fs::copy_options::overwrite_existing); CreateSettingsTables(); LoadSettingsWithBackends({"FreeAudio"}); }},
    {"fuzz_hiscores", [](const fs::path& p) { fs::copy_file(p, "nuscores.dat", fs::copy_options::overwrite_existing); Hiscores = {}; BuildScrambleKey(); LoadHiscores(); }},
    {"fuzz_unscramble", [](const fs::path& p) { BuildScrambleKey(); Unscramble(FileBytes(p), ""); Unscramble(FileBytes(p), HeaderKey); }},
    {"fuzz_getfield", [](const fs::path& p) { const std::string t = FileBytes(p); GetField(t, "=", 2); ReadInt(t); ReadInt64(t); }},
};

TEST(FuzzRegressions, EveryKeptInputIsReadWithoutHarm) {
    const fs::path root = fs::path(SourceDir()) / "tests/fuzz/regressions";
    ASSERT_TRUE(fs::is_directory(root));
    ScratchFolder scratch;
    int inputs = 0;
    for (const auto& harness : fs::directory_iterator(root)) {
        const auto reader = Readers.find(harness.path().filename().string());
        ASSERT_NE(reader, Readers.end()) << "no reader for " << harness.path();
        for (const auto& input : fs::directory_iterator(harness.path())) {
            SCOPED_TRACE(input.path().string());
            reader->second(input.path());
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
}

// A data chunk that claims four gigabytes in a file of 200 bytes: what is there plays, and the
// claim is never allocated.
TEST(FuzzRegressions, WavChunkLongerThanTheFileLoadsWhatIsThere) {
    const fs::path input = fs::path(SourceDir()) / "tests/fuzz/regressions/fuzz_wav/data-chunk-claims-4gb.wav";
    const int64_t before = MemoryInUse();
    const Sound sound = LoadSoundFile(input.string(), 0);
    EXPECT_TRUE(sound);
    EXPECT_LT(MemoryInUse() - before, 64 * 1024);
}

}  // namespace
