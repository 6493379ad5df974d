// The music player: modules written byte by byte here, heard through the mixer core with no
// device open, through SDL's dummy driver and its output hook, and through OpenAL's null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_tables.h"
#include "core/log.h"
#include "platform/audio.h"
#include "platform/rig/audio_rig.h"
#include "platform/rig/rig.h"
#include "sound/music.h"
#include "tests/support/headless.h"

using namespace fw;
namespace fs = std::filesystem;

// OpenAL Soft reads its drivers once, at its first call: its wave writer stands in for a sound
// card, so what OpenAL played can be read back.
static const fs::path OpenALWave = fs::temp_directory_path() / ("music_test_openal_" + std::to_string(getpid()) + ".wav");
static const fs::path OpenALConf = fs::temp_directory_path() / ("music_test_alsoft_" + std::to_string(getpid()) + ".conf");
static const bool OpenALWritesAWave = [] {
    std::ofstream(OpenALConf) << "[general]\ndrivers = wave\n[wave]\nfile = " << OpenALWave.string() << "\n";
    setenv("ALSOFT_CONF", OpenALConf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    std::atexit([] {
        fs::remove(OpenALConf);
        fs::remove(OpenALWave);
    });
    return true;
}();

constexpr int RowsPerBar = 16;
constexpr int TickFrames = 960;
constexpr int BarFrames = RowsPerBar * TickFrames;
// A struck sample's first frame is silent: the player ramps its volume up from 0.
constexpr int RampFrames = 1;

static void PutBE16(std::string& bytes, int value) {
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(value & 0xFF));
}

// A four-channel module whose one sample is a loop holding `level`; each of its `bars` patterns
// strikes the sample at its first row, at one tick a row, and breaks to the next after 16 rows.
// At 125 beats a minute a tick is 960 frames at 48 kHz.
static std::string ModuleBytes(int8_t level, int bars) {
    constexpr int SampleBytes = 64;
    std::string mod(20, '\0');
    for (int s = 0; s < 31; ++s) {
        std::string header(22, '\0');
        PutBE16(header, s == 0 ? SampleBytes / 2 : 0);
        header.push_back(0);                         // finetune
        header.push_back(static_cast<char>(s == 0 ? 64 : 0));
        PutBE16(header, 0);                          // loop start
        PutBE16(header, s == 0 ? SampleBytes / 2 : 1);  // loop length
        mod += header;
    }
    mod.push_back(static_cast<char>(bars));
    mod.push_back(127);
    for (int i = 0; i < 128; ++i) mod.push_back(static_cast<char>(i < bars ? i : 0));
    mod += "M.K.";
    for (int bar = 0; bar < bars; ++bar) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < 4; ++channel) {
                unsigned char cell[4] = {};
                if (row == 0 && channel == 0) {
                    constexpr int Period = 428;
                    cell[0] = static_cast<unsigned char>((Period >> 8) & 0x0F);
                    cell[1] = static_cast<unsigned char>(Period & 0xFF);
                    cell[2] = 0x1F;  // sample 1, set speed
                    cell[3] = 0x01;
                }
                if (row == RowsPerBar - 1 && channel == 1) cell[2] = 0x0D;  // pattern break
                mod.append(reinterpret_cast<const char*>(cell), 4);
            }
        }
    }
    mod.append(SampleBytes, static_cast<char>(level));
    return mod;
}

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        RigResetAudio();
        RigUseVirtualClock(true, 1000);
        Config = {};
        Settings[MasterVolume] = 100;
        Settings[MusicVolume] = 100;
        Log = {};
        folder = fs::temp_directory_path() / ("music_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
        high = Write("high.mod", ModuleBytes(100, 2));
        low = Write("low.mod", ModuleBytes(-100, 1));
    }
    void TearDown() override {
        StopTune();
        RigSetAudioOutputHook(nullptr);
        RigResetAudio();
        unsetenv("SDL_AUDIODRIVER");
        fs::remove_all(folder);
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    static std::vector<int16_t> Mix(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 12345);
        MixSoundingChannels(out.data(), frames, 48000);
        return out;
    }

    // The loudest sample of a mix, either side.
    static int Loudest(const std::vector<int16_t>& mix) {
        int loudest = 0;
        for (int16_t s : mix) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        return loudest;
    }

    // The first frame at or after `from` whose left side has the sign asked for; -1 when none.
    static int FirstFrame(const std::vector<int16_t>& mix, bool positive, int from = 0) {
        for (size_t f = from; f < mix.size() / 2; ++f) {
            if (positive ? mix[2 * f] > 0 : mix[2 * f] < 0) return static_cast<int>(f);
        }
        return -1;
    }

    fs::path folder;
    std::string high, low;
};

TEST_F(MusicTest, NothingSoundsBeforeATuneAndItsLevelFollowsTheMusicAndMasterVolumes) {
    EXPECT_FALSE(TunePlaying());
    EXPECT_EQ(Loudest(Mix(4800)), 0);

    ASSERT_TRUE(PlayTune(high));
    EXPECT_TRUE(TunePlaying());
    const int full = Loudest(Mix(4800));
    EXPECT_GT(full, 1000);

    const struct {
        int master, music;
        double share;
    } cases[] = {{100, 50, 0.5}, {50, 100, 0.5}, {50, 50, 0.25}, {100, 0, 0}, {0, 100, 0}, {100, -20, 0}, {300, 100, 1}};
    for (const auto& c : cases) {
        Settings[MasterVolume] = c.master;
        Settings[MusicVolume] = c.music;
        UpdateTune();
        const int heard = Loudest(Mix(4800));
        EXPECT_NEAR(heard, full * c.share, 2) << c.master << " " << c.music;
        EXPECT_TRUE(TunePlaying()) << c.master << " " << c.music;
    }
}

TEST_F(MusicTest, AChangedTuneStartsWhereTheBarEnds) {
    const struct {
        const char* what;
        int askedAt, startsAt;
    } cases[] = {
        {"early in the first bar", TickFrames, BarFrames},
        {"mid-way through the second bar", BarFrames + BarFrames / 2, 2 * BarFrames},
        // The mixer has taken the frames of the next bar's first tick already.
        {"in a bar's last tick", 3 * BarFrames - TickFrames / 2, 4 * BarFrames},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PlayTune(high));
        std::vector<int16_t> mix = Mix(c.askedAt);
        ASSERT_EQ(FirstFrame(mix, false), -1) << c.what;
        ASSERT_TRUE(ChangeTune(low));
        EXPECT_TRUE(TunePlaying());
        const std::vector<int16_t> after = Mix(2 * BarFrames);
        mix.insert(mix.end(), after.begin(), after.end());
        const int changed = FirstFrame(mix, false);
        EXPECT_EQ(changed, c.startsAt + RampFrames) << c.what;
        EXPECT_EQ(FirstFrame(mix, true, changed), -1) << c.what;
    }
}

TEST_F(MusicTest, TheLastAskedChangeWinsAndPlayTuneChangesAtOnce) {
    ASSERT_TRUE(PlayTune(low));
    Mix(TickFrames);
    ASSERT_TRUE(ChangeTune(high));
    ASSERT_TRUE(ChangeTune(low));
    std::vector<int16_t> mix = Mix(2 * BarFrames);
    EXPECT_EQ(FirstFrame(mix, true), -1);

    ASSERT_TRUE(PlayTune(high));
    mix = Mix(TickFrames);
    EXPECT_EQ(FirstFrame(mix, false), -1);
    EXPECT_EQ(FirstFrame(mix, true), RampFrames);
}

TEST_F(MusicTest, ChangeTuneWithNothingPlayingStartsAtOnce) {
    ASSERT_TRUE(ChangeTune(low));
    EXPECT_EQ(FirstFrame(Mix(TickFrames), false), RampFrames);
}

TEST_F(MusicTest, ATuneLoopsPastItsEnd) {
    ASSERT_TRUE(PlayTune(high));
    const std::vector<int16_t> mix = Mix(5 * BarFrames);
    EXPECT_TRUE(TunePlaying());
    int silent = 0;
    for (size_t f = 0; f < mix.size() / 2; ++f) silent += mix[2 * f] == 0 ? 1 : 0;
    // The volume ramps up each time the sample is struck again.
    EXPECT_LT(silent, 5 * 64);
}

TEST_F(MusicTest, AFadeReachesSilenceThenStops) {
    ASSERT_TRUE(PlayTune(high));
    const int full = Loudest(Mix(4800));
    FadeTune(1000);
    RigAdvanceClock(500);
    UpdateTune();
    EXPECT_NEAR(Loudest(Mix(4800)), full / 2, 2);
    EXPECT_TRUE(TunePlaying());
    RigAdvanceClock(500);
    UpdateTune();
    EXPECT_FALSE(TunePlaying());
    EXPECT_EQ(Loudest(Mix(4800)), 0);
    // A new tune is heard at the full volume again.
    ASSERT_TRUE(PlayTune(high));
    EXPECT_EQ(Loudest(Mix(4800)), full);
}

TEST_F(MusicTest, StopSilencesAtOnce) {
    ASSERT_TRUE(PlayTune(high));
    Mix(100);
    StopTune();
    EXPECT_FALSE(TunePlaying());
    EXPECT_EQ(Loudest(Mix(4800)), 0);
    FadeTune(100);
    UpdateTune();
    EXPECT_FALSE(TunePlaying());
}

TEST_F(MusicTest, AMissingOrDamagedModuleIsLoggedAndTheTunePlaysOn) {
    const std::string whole = ModuleBytes(-100, 1);
    const struct {
        const char* what;
        std::string path;
        const char* logged;
    } cases[] = {
        {"missing", (folder / "missing.mod").string(), "is missing"},
        {"empty", Write("empty.mod", ""), "is empty"},
        {"text", Write("text.mod", "This is not music at all, only a few words of text."), "is not a module"},
        {"cut short", Write("short.mod", whole.substr(0, 1100)), "is damaged"},
        {"a folder", folder.string(), "is a folder"},
    };
    ASSERT_TRUE(PlayTune(high));
    for (const auto& c : cases) {
        Log = {};
        EXPECT_FALSE(PlayTune(c.path)) << c.what;
        EXPECT_FALSE(ChangeTune(c.path)) << c.what;
        ASSERT_EQ(Log.LogLines.size(), 2u) << c.what;
        EXPECT_NE(Log.LogLines[0].find("The tune " + c.path + " "), std::string::npos) << Log.LogLines[0];
        EXPECT_NE(Log.LogLines[0].find(c.logged), std::string::npos) << Log.LogLines[0];
        EXPECT_TRUE(TunePlaying()) << c.what;
        EXPECT_EQ(FirstFrame(Mix(2 * BarFrames), false), -1) << c.what;
    }
}

TEST_F(MusicTest, TheAssetToolsTuneIsHeardInEveryBarUnclippedAndLoops) {
    ASSERT_TRUE(PlayTune(GameFilesDir() + "042/title.mod"));
    // Four bars of 16 rows, 6 ticks a row at 125 beats a minute: 1.92 s a bar.
    constexpr int ToolBarFrames = 16 * 6 * TickFrames;
    for (int bar = 0; bar < 5; ++bar) {
        const int loudest = Loudest(Mix(ToolBarFrames));
        EXPECT_GT(loudest, 8000) << bar;
        EXPECT_LT(loudest, 32000) << bar;
    }
    EXPECT_TRUE(TunePlaying());
}

static bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

TEST_F(MusicTest, TheTuneIsHeardOnTheMixersDeviceAtTheMusicVolume) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitAudio();
    ASSERT_EQ(ActiveAudioOutput(), "FreeAudio");
    std::atomic<int> loudest{0};
    std::atomic<int> quietest{0};
    RigSetAudioOutputHook([&](const int16_t* frames, int count) {
        for (int i = 0; i < 2 * count; ++i) {
            loudest = std::max<int>(loudest, frames[i]);
            quietest = std::min<int>(quietest, frames[i]);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(loudest, 0);
    Settings[MusicVolume] = 50;
    ASSERT_TRUE(PlayTune(high));
    EXPECT_TRUE(Eventually([&] { return loudest > 1000; }));
    ASSERT_TRUE(ChangeTune(low));
    EXPECT_TRUE(Eventually([&] { return quietest < -1000; }));
    const int half = loudest;
    StopTune();
    loudest = 0;
    Settings[MusicVolume] = 100;
    ASSERT_TRUE(PlayTune(high));
    EXPECT_TRUE(Eventually([&] { return loudest > 1000; }));
    EXPECT_TRUE(Eventually([&] { return loudest >= 2 * half - 2; }));
    EXPECT_LE(loudest, 2 * half + 2);
}

// The left side of each frame of the 32-bit float WAV OpenAL Soft's writer made.
static std::vector<float> OpenALLeftSide() {
    std::ifstream in(OpenALWave, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t data = bytes.find("data");
    std::vector<float> left;
    if (data == std::string::npos) return left;
    for (size_t at = data + 8; at + 8 <= bytes.size(); at += 8) {
        float value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        left.push_back(value);
    }
    return left;
}

TEST_F(MusicTest, OpenALPlaysTheTuneOnAndOnAndChangesIt) {
    ASSERT_TRUE(SelectAudioBackend("OpenAL Default"));
    InitAudio();
    ASSERT_EQ(ActiveAudioOutput(), "OpenAL Default");
    ASSERT_TRUE(PlayTune(high));
    // Its buffers hold under a fifth of a second: a second's play needs them refilled.
    for (int frame = 0; frame < 60; ++frame) {
        if (frame == 20) {
            ASSERT_TRUE(ChangeTune(low));
        }
        UpdateTune();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const Channel channel = Music.TuneChannel;
    EXPECT_TRUE(TunePlaying());
    EXPECT_TRUE(RigOutputPlaying(channel));
    // A game that stalled longer than the buffers last: the tune goes on once frames come again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    UpdateTune();
    EXPECT_TRUE(TunePlaying());
    EXPECT_TRUE(RigOutputPlaying(channel));
    ShutdownAudio();

    const std::vector<float> left = OpenALLeftSide();
    const auto firstLow = std::find_if(left.begin(), left.end(), [](float v) { return v < -0.1f; });
    const auto high = std::count_if(left.begin(), firstLow, [](float v) { return v > 0.1f; });
    const auto low = std::count_if(firstLow, left.end(), [](float v) { return v < -0.1f; });
    const auto highAfterLow = std::count_if(firstLow, left.end(), [](float v) { return v > 0; });
    // At 44.1 kHz, a bar at least of each, then nothing of the first.
    EXPECT_GT(high, 14000);
    EXPECT_GT(low, 5000);
    EXPECT_EQ(highAfterLow, 0);
}
