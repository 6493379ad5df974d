// Sound effects: the ring of channel slots, the volume settings and the argument clamps, heard
// through the mixer core with no device open.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings_tables.h"
#include "platform/audio.h"
#include "platform/rig/audio_rig.h"
#include "platform/rig/rig.h"
#include "sound/effects.h"

using namespace fw;

namespace fs = std::filesystem;

// A mono 16-bit WAV at 48 kHz holding one value in every frame.
static std::string ConstantWav(int16_t value, int frames) {
    // Appends v little-endian, lowest byte first, in size bytes: put(out, 16, 2) appends 0x10 then
    // 0x00.
    auto put = [](std::string& out, uint32_t v, int size) {
        for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Each mono 16-bit frame takes two bytes, so 480 frames give 960 data bytes.
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * 2;
    std::string wav = "RIFF";
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data header make 36, plus the samples.
    put(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    // Format tag 1 (PCM), then one channel.
    put(wav, 1, 2);
    put(wav, 1, 2);
    put(wav, 48000, 4);
    // Byte rate is 48000 frames a second times 2 bytes a frame; block align 2 and 16 bits follow.
    put(wav, 96000, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    wav += "data";
    put(wav, dataBytes, 4);
    // The cast to uint16_t keeps a negative sample's two's-complement bits before put shifts them.
    for (int i = 0; i < frames; ++i) put(wav, static_cast<uint16_t>(value), 2);
    return wav;
}

class SoundTest : public ::testing::Test {
protected:
    static constexpr int16_t Level = 10000;
    // 480 frames at 48 kHz last 10 ms.
    static constexpr int Frames = 480;  // 10 ms

    void SetUp() override {
        RigResetAudio();
        RigUseVirtualClock(true, 1000);
        Sfx = {};
        Config = {};
        Settings[MasterVolume] = 100;
        Settings[SoundVolume] = 100;
        // The process id keeps concurrent runs apart; the file is removed straight after loading,
        // and only the loaded sound in entry 2 is kept.
        const fs::path path = fs::temp_directory_path() / ("sound_test_" + std::to_string(getpid()) + ".wav");
        std::ofstream(path, std::ios::binary) << ConstantWav(Level, Frames);
        // Entry 2 is the effect every test plays; entry 3 stays empty for the missing-effect case.
        Sfx.SoundEffects[2] = LoadSoundFile(path.string(), 0);
        fs::remove(path);
        ASSERT_TRUE(Sfx.SoundEffects[2]);
    }
    void TearDown() override {
        Sfx = {};
        RigResetAudio();
    }

    // Two samples per frame, interleaved: the tests read mix[0] as left and mix[1] as right.
    static std::vector<int16_t> Mix(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        MixSoundingChannels(out.data(), frames, 48000);
        return out;
    }

    // Counts the occupied slots of the ring, whether or not their effects still sound.
    static int FilledSlots() {
        int filled = 0;
        for (const Channel& channel : Sfx.ChannelTable) filled += channel ? 1 : 0;
        return filled;
    }
};

TEST_F(SoundTest, TheFirstEffectUsesSlot21) {
    PlaySoundEffect(2, 1, 1, 0);
    EXPECT_EQ(Sfx.RingCursor, 21);
    EXPECT_EQ(FilledSlots(), 1);
    EXPECT_TRUE(Playing(Sfx.ChannelTable[21]));
}

// The ring holds 236 slots: the first play lands on 21 and 235 more bring the cursor round to 20,
// so the 237th comes back to 21 and stops the first.
TEST_F(SoundTest, The237thEffectStealsSlot21FromAStillSoundingFirst) {
    PlaySoundEffect(2, 1, 1, 0);
    const Channel first = Sfx.ChannelTable[21];
    for (int i = 1; i < 236; ++i) PlaySoundEffect(2, 1, 1, 0);
    EXPECT_EQ(Sfx.RingCursor, 20);
    EXPECT_EQ(FilledSlots(), 236);
    EXPECT_TRUE(Playing(first));

    PlaySoundEffect(2, 1, 1, 0);
    EXPECT_EQ(Sfx.RingCursor, 21);
    EXPECT_FALSE(Playing(first));
    EXPECT_NE(Sfx.ChannelTable[21], first);
    EXPECT_TRUE(Playing(Sfx.ChannelTable[21]));
    EXPECT_EQ(FilledSlots(), 236);
}

TEST_F(SoundTest, AnEndedEffectsChannelIsReused) {
    PlaySoundEffect(2, 1, 1, 0);
    const Channel first = Sfx.ChannelTable[21];
    for (int i = 1; i < 236; ++i) PlaySoundEffect(2, 1, 1, 0);
    // 20 ms on the virtual clock outlasts the 10 ms effect, so its channel has ended and slot 21
    // takes it back.
    RigAdvanceClock(20);
    EXPECT_FALSE(Playing(first));
    PlaySoundEffect(2, 1, 1, 0);
    EXPECT_EQ(Sfx.ChannelTable[21], first);
    EXPECT_TRUE(Playing(first));
}

TEST_F(SoundTest, NothingHappensWithoutVolumeOrEffect) {
    const struct {
        const char* what;
        int soundVolume;
        int number;
    } cases[] = {
        {"sound volume 0", 0, 2},       {"sound volume below 0", -5, 2}, {"missing effect", 100, 3},
        {"entry 0", 100, 0},            {"number below 0", 100, -1},     {"number past the table", 100, 201},
        {"huge number", 100, INT_MAX},  {"lowest number", 100, INT_MIN},
    };
    for (const auto& c : cases) {
        Settings[SoundVolume] = c.soundVolume;
        // The cursor is set to 100 as a marker: any play would move it, so finding it unchanged
        // means nothing was played.
        Sfx.RingCursor = 100;
        PlaySoundEffect(c.number, 1, 1, 0);
        EXPECT_EQ(Sfx.RingCursor, 100) << c.what;
        EXPECT_EQ(FilledSlots(), 0) << c.what;
    }
}

// 50 master times 50 sound gives a quarter of 10000, 2500; master 500 is heard as full Level, and
// 0.5 from the caller halves it to 5000.
TEST_F(SoundTest, VolumeIsSoundTimesMasterTimesTheCallersFactor) {
    const struct {
        int master, sound;
        float volume;
        int16_t heard;
    } cases[] = {
        {50, 50, 1, 2500}, {100, 100, 0.5f, 5000}, {100, 40, 1, 4000}, {500, 100, 1, Level}, {0, 100, 1, 0},
    };
    for (const auto& c : cases) {
        Settings[MasterVolume] = c.master;
        Settings[SoundVolume] = c.sound;
        PlaySoundEffect(2, 1, c.volume, 0);
        const std::vector<int16_t> mix = Mix(Frames);
        EXPECT_EQ(mix[0], c.heard) << c.master << " " << c.sound << " " << c.volume;
        EXPECT_EQ(mix[1], c.heard) << c.master << " " << c.sound << " " << c.volume;
    }
}

// A sound of the game's own, from a WAV anywhere (here a folder of its own, by an absolute path),
// plays on the same ring at the same volumes as a numbered effect; an empty one does nothing.
TEST_F(SoundTest, ASoundFromAnyWavPathPlaysAsANumberedEffectDoes) {
    const fs::path folder = fs::temp_directory_path() / ("sound_test_own_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "whoosh.wav", std::ios::binary) << ConstantWav(Level / 2, Frames);
    const Sound own = LoadSoundFile((folder / "whoosh.wav").string(), 0);
    fs::remove_all(folder);
    ASSERT_TRUE(own);
    Settings[MasterVolume] = 50;
    PlaySoundEffect(own, 1, 1, 0);
    EXPECT_EQ(Sfx.RingCursor, 21);
    // Master 50 with sound 100 halves the 5000 sample to 2500, which is Level / 4.
    EXPECT_EQ(Mix(Frames)[0], Level / 4);
    // Neither an empty sound nor a sound volume of 0 moves the cursor or fills a slot, so one slot
    // stays filled at 21.
    PlaySoundEffect(Sound{}, 1, 1, 0);
    Settings[SoundVolume] = 0;
    PlaySoundEffect(own, 1, 1, 0);
    EXPECT_EQ(Sfx.RingCursor, 21);
    EXPECT_EQ(FilledSlots(), 1);
}

TEST_F(SoundTest, ArgumentsAreClampedAndNotANumberTakesTheBound) {
    const struct {
        const char* what;
        float rate, volume, pan;
        int frames;
        int16_t left, right;
    } cases[] = {
        {"plain", 1, 1, 0, Frames, Level, Level},
        {"rate 8 plays at 4", 8, 1, 0, Frames / 4, Level, Level},
        {"rate 0 plays at 0.25", 0, 1, 0, Frames * 4, Level, Level},
        {"rate NaN plays at 0.25", NAN, 1, 0, Frames * 4, Level, Level},
        {"pan -3 fully left", 1, 1, -3, Frames, Level, 0},
        {"pan 3 fully right", 1, 1, 3, Frames, 0, Level},
        {"pan NaN fully left", 1, 1, NAN, Frames, Level, 0},
        {"volume 2 plays at 1", 1, 2, 0, Frames, Level, Level},
        {"volume NaN is silent", 1, NAN, 0, 0, 0, 0},
        {"volume -1 is silent", 1, -1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PlaySoundEffect(2, c.rate, c.volume, c.pan);
        // Five effect lengths, 2400 frames, leave room for the 1920 frames of the slowest rate.
        const std::vector<int16_t> mix = Mix(Frames * 5);
        int sounding = 0;
        // A frame counts as sounding when either channel is nonzero, so a fully panned effect
        // still counts.
        for (size_t f = 0; f < mix.size() / 2; ++f) sounding += (mix[2 * f] != 0 || mix[2 * f + 1] != 0) ? 1 : 0;
        EXPECT_EQ(sounding, c.frames) << c.what;
        EXPECT_EQ(mix[0], c.left) << c.what;
        EXPECT_EQ(mix[1], c.right) << c.what;
    }
}
