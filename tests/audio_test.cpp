// The audio layer: back-end names, WAV loading, the mixer core sample by sample, clock-timed
// channels without a device, and the outputs through SDL's dummy driver and OpenAL's null device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/rig/audio_rig.h"
#include "platform/rig/rig.h"

using namespace fw;

namespace fs = std::filesystem;

// OpenAL Soft reads its drivers once, at its first call: its null device stands in for a sound card.
static const bool OpenALUsesNullDevice = [] {
    // The final 1 replaces any value already set. This static initializer runs before main, so
    // before any test calls OpenAL.
    setenv("ALSOFT_DRIVERS", "null", 1);
    return true;
}();

// Values other than Float32 equal the sample width in bytes. Float32 is 3, matching the WAV tag
// for IEEE float, though its samples are 4 bytes wide.
enum SampleFormat { Unsigned8 = 1, Signed16 = 2, Signed32 = 4, Float32 = 3 };

// Appends the low `size` bytes of value, least significant first: 0x1234 with size 2 appends 0x34
// and then 0x12.
static void PutLE(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A WAV file of the given samples (interleaved, -1..1), written byte by byte.
static std::string WavBytes(int rate, int channels, SampleFormat format, const std::vector<float>& samples) {
    const int width = format == Unsigned8 ? 1 : format == Signed16 ? 2 : 4;
    std::string data;
    for (float s : samples) {
        // Maps -1..1 onto 1..255 around 128; 0.5 gives lround(191.5), which is 192.
        if (format == Unsigned8) PutLE(data, static_cast<uint32_t>(std::lround(128 + s * 127)), 1);
        // A negative sample goes through int16_t and then uint32_t, which sign-extends it, and
        // PutLE keeps its low two bytes, so -1 is written as 0x8001.
        if (format == Signed16) PutLE(data, static_cast<uint32_t>(static_cast<int16_t>(std::lround(s * 32767))), 2);
        // Computed in double, so 1.0 gives exactly 2147483647.
        if (format == Signed32) PutLE(data, static_cast<uint32_t>(static_cast<int32_t>(std::llround(s * 2147483647.0))), 4);
        if (format == Float32) {
            uint32_t bits;
            // The float's bits are written as they are, so the file holds the exact value the test
            // asked for.
            std::memcpy(&bits, &s, 4);
            PutLE(data, bits, 4);
        }
    }
    // The RIFF size of 36 plus the data counts the bytes after the size field: "WAVE", the 24-byte
    // fmt chunk and the 8-byte data header. That puts channels at offset 22, rate at 24, bits at
    // 34, the data size at 40 and samples at 44, the offsets the damaged-file test patches.
    std::string wav = "RIFF";
    PutLE(wav, static_cast<uint32_t>(36 + data.size()), 4);
    wav += "WAVEfmt ";
    PutLE(wav, 16, 4);
    PutLE(wav, format == Float32 ? 3 : 1, 2);
    PutLE(wav, static_cast<uint32_t>(channels), 2);
    PutLE(wav, static_cast<uint32_t>(rate), 4);
    // Byte rate and then block align: 48000 Hz stereo 16-bit gives 192000 and 4.
    PutLE(wav, static_cast<uint32_t>(rate * channels * width), 4);
    PutLE(wav, static_cast<uint32_t>(channels * width), 2);
    PutLE(wav, static_cast<uint32_t>(width * 8), 2);
    wav += "data";
    PutLE(wav, static_cast<uint32_t>(data.size()), 4);
    return wav + data;
}

class AudioTest : public ::testing::Test {
protected:
    // The folder name carries the process id, so test processes running at the same time never
    // share files.
    void SetUp() override {
        RigResetAudio();
        RigUseVirtualClock(true, 1000);
        folder = fs::temp_directory_path() / ("audio_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    // Each step undoes something a test may leave behind: an output hook, a removed device, or the
    // SDL driver chosen through the environment.
    void TearDown() override {
        RigSetAudioOutputHook(nullptr);
        RigAudioDeviceAdded();
        RigResetAudio();
        unsetenv("SDL_AUDIODRIVER");
        fs::remove_all(folder);
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned and loaded.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // A sound holding one value for every frame.
    Sound Constant(float value, int frames, int rate = 48000, int channels = 1) {
        std::vector<float> samples(static_cast<size_t>(frames) * channels, value);
        // Each call overwrites constant.wav, so every sound is loaded before the next call
        // rewrites the file.
        return LoadSoundFile(Write("constant.wav", WavBytes(rate, channels, Signed16, samples)), 0);
    }

    // Cued, set and started in the four steps every caller uses.
    static Channel Start(const Sound& sound, float volume = 1, float pan = 0, float rate = 1) {
        // Unpausing comes last, so volume, pan and rate already apply to the first sample mixed.
        Channel channel = CueSoundOn(sound, AllocChannel());
        SetVolume(channel, volume);
        SetPan(channel, pan);
        SetRate(channel, rate);
        SetPaused(channel, false);
        return channel;
    }

    static std::vector<int16_t> Mix(int frames) {
        // Filled with 12345 first, so any frame the mixer fails to write shows up as sounding. A
        // count of 0 therefore also proves silence was written.
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 12345);
        MixSoundingChannels(out.data(), frames, 48000);
        return out;
    }

    // Frames of a mix with a sound on either side.
    static int SoundingFrames(const std::vector<int16_t>& mix) {
        int count = 0;
        // A frame counts when either side is nonzero, so left 0 with right 8192 counts.
        for (size_t f = 0; f < mix.size() / 2; ++f) count += (mix[2 * f] != 0 || mix[2 * f + 1] != 0) ? 1 : 0;
        return count;
    }

    fs::path folder;
};

// ---- Back-ends -------------------------------------------------------------------------------

TEST_F(AudioTest, BackendListIsFixedWithTheMixerFirstAndNoDirectSound) {
    const std::vector<std::string> names = ListAudioBackends();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "FreeAudio");
    EXPECT_EQ(names[1], "OpenAL Default");
    for (const std::string& name : names) {
        EXPECT_TRUE(name.starts_with("FreeAudio") || name.starts_with("OpenAL ")) << name;
    }
    // A second call returns the same list, so the list does not change between calls.
    EXPECT_EQ(ListAudioBackends(), names);
}

TEST_F(AudioTest, BackendNamesMatchIgnoringCase) {
    // Names match case-insensitively but only as a whole: "OpenAL" and "Free" are prefixes of
    // listed names and still fail.
    const struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"FreeAudio", true}, {"FREEAUDIO", true}, {"freeaudio", true}, {"openal default", true},
        {"OpenAL", false},   {"Free", false},     {"", false},         {"DirectSound", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioBackendExists(c.name), c.listed) << c.name;
        EXPECT_EQ(SelectAudioBackend(c.name), c.listed) << c.name;
    }
}

// ---- Loading ---------------------------------------------------------------------------------

TEST_F(AudioTest, EveryPcmAndFloatFormatLoadsToTheSameLevel) {
    const struct {
        SampleFormat format;
        int channels;
    } cases[] = {{Unsigned8, 1}, {Signed16, 1}, {Signed32, 1}, {Float32, 1}, {Signed16, 2}, {Float32, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " channels " << c.channels);
        RigResetAudio();
        const std::vector<float> samples(100 * static_cast<size_t>(c.channels), 0.5f);
        const Sound sound = LoadSoundFile(Write("level.wav", WavBytes(48000, c.channels, c.format, samples)), 0);
        ASSERT_TRUE(sound);
        Start(sound);
        // One frame more than the sound, which shows it ends after exactly 100 frames; 0.5 mixes
        // to about 0.5 * 32767, or 16384.
        const std::vector<int16_t> mix = Mix(101);
        // 8-bit samples hold 0.5 only to within one step of 1/127.
        EXPECT_NEAR(mix[0], 16384, 130);
        EXPECT_NEAR(mix[1], 16384, 130);
        EXPECT_EQ(SoundingFrames(mix), 100);
    }
}

TEST_F(AudioTest, MissingOrDamagedFilesGiveTheEmptySound) {
    const std::string good = WavBytes(48000, 1, Signed16, std::vector<float>(64, 0.25f));
    std::string zeroChannels = good;
    // Offset 22 is the low byte of the channel count, which is 1 here, so the file now claims 0
    // channels.
    zeroChannels[22] = 0;
    std::string zeroRate = good;
    // The four bytes at 24 are the sample rate.
    std::memset(&zeroRate[24], 0, 4);
    std::string hugeData = good;
    // The data size at 40 becomes 0xFFFFFFFF, far past the 128 bytes of samples.
    std::memset(&hugeData[40], 0xFF, 4);
    std::string badBits = good;
    // Offset 34 is bits per sample, and 13 is no whole byte width.
    badBits[34] = 13;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"riff only", "RIFF"},
        {"text", "this is no sound at all, just words in a file"},
        {"truncated header", good.substr(0, 30)},
        {"no samples", good.substr(0, 44)},
        {"zero channels", zeroChannels},
        {"zero rate", zeroRate},
        {"odd sample width", badBits},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(LoadSoundFile(Write("damaged.wav", c.bytes), 0)) << c.name;
    }
    // A data chunk claiming more than the file holds plays what is there.
    const Sound truncated = LoadSoundFile(Write("truncated.wav", hugeData), 0);
    ASSERT_TRUE(truncated);
    Start(truncated);
    EXPECT_EQ(SoundingFrames(Mix(100)), 64);
    EXPECT_FALSE(LoadSoundFile((folder / "absent.wav").string(), 0));
    // A folder path gives the empty sound just as a missing file does.
    EXPECT_FALSE(LoadSoundFile(folder.string(), 0));
}

TEST_F(AudioTest, EmptyHandlesAreAcceptedEverywhere) {
    // A default Channel is empty. A newly allocated channel with nothing cued is not playing
    // either.
    const Channel none;
    EXPECT_FALSE(CueSoundOn(nullptr, none));
    SetVolume(none, 1);
    SetPan(none, 1);
    SetRate(none, 1);
    SetPaused(none, false);
    Stop(none);
    EXPECT_FALSE(Playing(none));
    EXPECT_FALSE(Playing(AllocChannel()));
}

// ---- Mixer core ------------------------------------------------------------------------------

TEST_F(AudioTest, VolumeAndPanScaleEachSide) {
    const struct {
        float volume, pan;
        int left, right;
    } cases[] = {
        {1, 0, 16000, 16000},   {0.25f, 0, 4000, 4000}, {1, -1, 16000, 0},  {1, 1, 0, 16000},
        {1, -0.5f, 16000, 8000}, {0, 0, 0, 0},          {5, -7, 16000, 0}, {NAN, NAN, 0, 0},
    };
    // 16000/32767 written as 16-bit reads back as exactly 16000, so the expected values are exact.
    const Sound sound = Constant(16000 / 32767.0f, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        const Channel channel = Start(sound, c.volume, c.pan);
        const std::vector<int16_t> mix = Mix(50);
        for (size_t f = 0; f < 50; ++f) {
            ASSERT_EQ(mix[2 * f], c.left) << "frame " << f;
            ASSERT_EQ(mix[2 * f + 1], c.right) << "frame " << f;
        }
        // The sound is 50 frames long, so it has ended, and the next case mixes alone.
        EXPECT_FALSE(Playing(channel));
    }
}

TEST_F(AudioTest, RateAndTheSoundsOwnRateSetItsLength) {
    const struct {
        int soundRate;
        float rate;
        int frames;
    } cases[] = {
        {48000, 1, 100}, {48000, 2, 50}, {48000, 0.5f, 200}, {24000, 1, 200}, {96000, 1, 50}, {24000, 4, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound rate " << c.soundRate << " rate " << c.rate);
        const Channel channel = Start(Constant(0.5f, 100, c.soundRate), 1, 0, c.rate);
        EXPECT_EQ(SoundingFrames(Mix(1000)), c.frames);
        EXPECT_FALSE(Playing(channel));
    }
}

TEST_F(AudioTest, ResamplingInterpolatesBetweenSamples) {
    const Sound ramp = LoadSoundFile(
        Write("ramp.wav", WavBytes(48000, 1, Signed16, {0, 1000 / 32767.0f, 2000 / 32767.0f, 3000 / 32767.0f})), 0);
    Start(ramp, 1, 0, 0.5f);
    const std::vector<int16_t> mix = Mix(8);
    // At rate 0.5 each source sample spans two output frames, and odd frames fall halfway, as 500
    // between 0 and 1000. The last frame stays at 3000, with no later sample to move toward.
    const int expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000};
    for (int f = 0; f < 8; ++f) EXPECT_EQ(mix[2 * f], expected[f]) << "frame " << f;
}

TEST_F(AudioTest, StereoSoundsKeepTheirSides) {
    const Sound sound = LoadSoundFile(Write("stereo.wav", WavBytes(48000, 2, Signed16, {0.25f, -0.5f, 0.25f, -0.5f})), 0);
    // Pan 0.5 halves only the left side. Each source side stays on its own side, so the right
    // keeps the full -0.5.
    Start(sound, 1, 0.5f);
    const std::vector<int16_t> mix = Mix(2);
    EXPECT_EQ(mix[0], std::lround(0.25 * 32767 * 0.5));
    EXPECT_EQ(mix[1], std::lround(-0.5 * 32767));
}

TEST_F(AudioTest, NothingSoundsBeforeTheUnpauseAndSettingsApplyFromTheFirstSample) {
    const Sound sound = Constant(0.5f, 100);
    const Channel channel = CueSoundOn(sound, AllocChannel());
    SetVolume(channel, 0.5f);
    SetPan(channel, 1);
    SetRate(channel, 2);
    // A cued but paused channel adds nothing yet still counts as playing.
    EXPECT_EQ(SoundingFrames(Mix(100)), 0);
    EXPECT_TRUE(Playing(channel));
    SetPaused(channel, false);
    const std::vector<int16_t> mix = Mix(100);
    EXPECT_EQ(mix[0], 0);
    // Pan 1 silences the left, volume 0.5 gives half of 16384 on the right, and rate 2 plays the
    // 100 frames in 50.
    EXPECT_EQ(mix[1], std::lround(16384 * 0.5));
    EXPECT_EQ(SoundingFrames(mix), 50);
}

TEST_F(AudioTest, StopSilencesAtOnceAndPauseHolds) {
    const Channel stopped = Start(Constant(0.5f, 1000));
    EXPECT_EQ(SoundingFrames(Mix(10)), 10);
    Stop(stopped);
    EXPECT_FALSE(Playing(stopped));
    EXPECT_EQ(SoundingFrames(Mix(10)), 0);

    const Channel paused = Start(Constant(0.5f, 100));
    EXPECT_EQ(SoundingFrames(Mix(40)), 40);
    SetPaused(paused, true);
    EXPECT_EQ(SoundingFrames(Mix(40)), 0);
    SetPaused(paused, false);
    // Pausing keeps the position: 40 of the 100 frames had played, so the remaining 60 play after
    // the pause ends.
    EXPECT_EQ(SoundingFrames(Mix(100)), 60);
}

TEST_F(AudioTest, OneSoundOnManyChannelsAndFullScaleClipsInsteadOfWrapping) {
    const struct {
        float value;
        int16_t expected;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32768}};
    for (const auto& c : cases) {
        const Sound sound = Constant(c.value, 10);
        std::vector<Channel> channels;
        // 237 full-scale channels sum far beyond the int16 range. Every sample must clip to the
        // limit, -32768 on the negative side, rather than wrap.
        for (int i = 0; i < 237; ++i) channels.push_back(Start(sound));
        const std::vector<int16_t> mix = Mix(10);
        for (int16_t s : mix) ASSERT_EQ(s, c.expected);
        for (const Channel& channel : channels) EXPECT_FALSE(Playing(channel));
    }
}

TEST_F(AudioTest, ARecuedChannelStartsOverWithItsNewSound) {
    const Channel channel = Start(Constant(0.5f, 100));
    Mix(60);
    // The channel had played 60 of its 100 frames. The new sound starts from its first frame, 0.25
    // mixes to 8192, and only its 30 frames sound.
    CueSoundOn(Constant(0.25f, 30), channel);
    SetPaused(channel, false);
    const std::vector<int16_t> mix = Mix(100);
    EXPECT_EQ(mix[0], 8192);
    EXPECT_EQ(SoundingFrames(mix), 30);
}

// ---- Without a device ------------------------------------------------------------------------

TEST_F(AudioTest, WithoutADeviceTheClockEndsSounds) {
    // 4800 frames at 48 kHz: 100 ms, or 50 ms at rate 2.
    const Sound sound = Constant(0.5f, 4800);
    const Channel normal = Start(sound);
    const Channel fast = Start(sound, 1, 0, 2);
    const Channel held = CueSoundOn(sound, AllocChannel());
    // The fast channel lasts 50 ms, so it still plays at 49 ms and has ended by 51 ms. The paused
    // channel never advances with the clock.
    RigAdvanceClock(49);
    EXPECT_TRUE(Playing(fast));
    RigAdvanceClock(2);
    EXPECT_FALSE(Playing(fast));
    EXPECT_TRUE(Playing(normal));
    RigAdvanceClock(50);
    EXPECT_FALSE(Playing(normal));
    EXPECT_TRUE(Playing(held));
}

TEST_F(AudioTest, WithNoAudioDriverEverythingWorksSilently) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    InitAudio();
    EXPECT_EQ(ActiveAudioOutput(), "");
    // 480 frames at 48 kHz take 10 ms, so after 11 ms the sound has ended with no device at all.
    // Calling ShutdownAudio twice is accepted.
    const Channel channel = Start(Constant(0.5f, 480));
    EXPECT_TRUE(Playing(channel));
    RigAdvanceClock(11);
    EXPECT_FALSE(Playing(channel));
    ShutdownAudio();
    ShutdownAudio();
}

// ---- Outputs ---------------------------------------------------------------------------------

// Waits for the device's thread; the limit only keeps a broken build from hanging.
template <typename Condition>
static bool Eventually(Condition condition) {
    // Checks every 10 ms for up to 1000 tries, about 10 s. The final check reports the latest
    // state.
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

TEST_F(AudioTest, TheMixerPlaysThroughSdlsDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitAudio();
    ASSERT_EQ(ActiveAudioOutput(), "FreeAudio");
    EXPECT_GT(AudioOutputRate(), 0);
    EXPECT_GT(AudioOutputBufferFrames(), 0);
    EXPECT_LE(AudioOutputBufferFrames(), 1024);
    // Atomic because the hook writes it on the device's thread while this thread reads it. The
    // hook gets count stereo frames, which is 2 * count samples.
    std::atomic<int> loudest{0};
    RigSetAudioOutputHook([&](const int16_t* frames, int count) {
        for (int i = 0; i < 2 * count; ++i) loudest = std::max<int>(loudest, frames[i]);
    });
    const Channel channel = Start(Constant(0.5f, 4800));
    EXPECT_TRUE(Eventually([&] { return loudest == 16384; }));
    EXPECT_TRUE(Eventually([&] { return !Playing(channel); }));
    ShutdownAudio();
    EXPECT_EQ(ActiveAudioOutput(), "");
}

TEST_F(AudioTest, ALostMixerDeviceGoesSilentOnTheClockAndComesBack) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitAudio();
    ASSERT_EQ(ActiveAudioOutput(), "FreeAudio");
    // With the device gone, the next Start leaves no active output, and the clock times the 100 ms
    // sound: still playing at 99 ms, ended at 101 ms.
    RigAudioDeviceRemoved();
    const Channel channel = Start(Constant(0.5f, 4800));
    EXPECT_EQ(ActiveAudioOutput(), "");
    RigAdvanceClock(99);
    EXPECT_TRUE(Playing(channel));
    RigAdvanceClock(2);
    EXPECT_FALSE(Playing(channel));
    // Once the device is back, the next Start finds the mixer output open again.
    RigAudioDeviceAdded();
    const Channel again = Start(Constant(0.5f, 4800));
    EXPECT_EQ(ActiveAudioOutput(), "FreeAudio");
    EXPECT_TRUE(Eventually([&] { return !Playing(again); }));
}

TEST_F(AudioTest, OpenALPlaysLosesItsDeviceAndReopensIt) {
    ASSERT_TRUE(OpenALInstalled());
    ASSERT_TRUE(SelectAudioBackend("openal default"));
    InitAudio();
    ASSERT_EQ(ActiveAudioOutput(), "OpenAL Default");
    const Sound sound = Constant(0.5f, 4800);
    // Rate 2 halves the 100 ms sound to 50 ms, so it has ended by 51 ms.
    const Channel first = Start(sound, 0.5f, -1, 2);
    EXPECT_TRUE(Playing(first));
    RigAdvanceClock(51);
    EXPECT_FALSE(Playing(first));

    RigAudioDeviceRemoved();
    const Channel silent = Start(sound);
    EXPECT_EQ(ActiveAudioOutput(), "");
    // Losing the device also makes OpenAL read as not installed.
    EXPECT_FALSE(OpenALInstalled());
    RigAdvanceClock(101);
    EXPECT_FALSE(Playing(silent));

    RigAudioDeviceAdded();
    RigAdvanceClock(5000);
    const Channel resumed = Start(sound);
    EXPECT_EQ(ActiveAudioOutput(), "OpenAL Default");
    EXPECT_TRUE(Playing(resumed));
    ShutdownAudio();
    // ShutdownAudio ends a channel that was still playing.
    EXPECT_FALSE(Playing(resumed));
}

TEST_F(AudioTest, AnOpenALChoiceThatCannotOpenFallsBackToTheMixer) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(SelectAudioBackend("OpenAL Default"));
    // The device is removed before InitAudio, so the OpenAL choice cannot open and the SDL mixer
    // output takes over.
    RigAudioDeviceRemoved();
    InitAudio();
    EXPECT_EQ(ActiveAudioOutput(), "FreeAudio");
}
