// Run by hand. Prints what the software mixer costs per second of output with 16, 64 and 237
// channels sounding, and the time from PlaySoundEffect to the first sound handed to the device.
//   audio                   the figures (SDL's dummy driver unless SDL_AUDIODRIVER says otherwise)
//   audio --play FILE.wav   plays the file through every back-end that opens, one after another
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_tables.h"
#include "platform/audio.h"
#include "platform/rig/audio_rig.h"
#include "sound/effects.h"

using namespace fw;

namespace fs = std::filesystem;
using BenchClock = std::chrono::steady_clock;

static double MillisSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// Two seconds of a 440 Hz tone at 22050 Hz, so every channel resamples.
static std::string ToneWav() {
    const int rate = 22050;
    const int frames = rate * 2;
    // Writes the low byte first, the little-endian order WAV fields take.
    auto put = [](std::string& out, uint32_t v, int size) {
        for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string wav = "RIFF";
    // The RIFF size is the 36 header bytes after it plus the data: 36 + 88200 = 88236 for 44100
    // frames.
    put(wav, 36 + frames * 2, 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    // Format 1 is PCM, followed by one channel, so the tone is mono.
    put(wav, 1, 2);
    put(wav, 1, 2);
    put(wav, rate, 4);
    // The byte rate and block align follow from mono 16-bit samples: 2 bytes a frame, 44100 bytes
    // a second.
    put(wav, rate * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    wav += "data";
    put(wav, frames * 2, 4);
    for (int i = 0; i < frames; ++i) {
        // An amplitude of 8000 is about a quarter of the 16-bit range, well clear of clipping.
        const double value = 8000 * std::sin(2 * std::numbers::pi * 440 * i / rate);
        // Going through int16_t keeps the two's-complement bits of negative samples when they are
        // widened for put.
        put(wav, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))), 2);
    }
    return wav;
}

static Sound LoadTone() {
    // The process id keeps two runs at once from sharing one file.
    const fs::path path = fs::temp_directory_path() / ("bench_audio_" + std::to_string(getpid()) + ".wav");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary) << ToneWav();
    Sound sound = LoadSoundFile(path.string(), 0);
    // The file goes whether or not the load worked; main checks the returned Sound.
    fs::remove(path);
    return sound;
}

// This thread's processor time, so other programs on a busy machine do not count.
static double ThreadCpuMillis() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Milliseconds of processor time to mix one second of 48 kHz output, best of five rounds.
static double MixingCost(const Sound& tone, int channels) {
    constexpr int Rate = 48000;
    constexpr int Buffer = 512;
    // Interleaved stereo: two samples a frame.
    std::vector<int16_t> out(Buffer * 2);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        // Each round starts with no channels left from the one before.
        RigResetAudio();
        std::vector<Channel> sounding;
        for (int i = 0; i < channels; ++i) {
            Channel channel = CueSoundOn(tone, AllocChannel());
            SetVolume(channel, 0.5f);
            // Pans spread from -1 up to just under 1. With 16 channels, i = 15 gives 0.875.
            SetPan(channel, -1 + 2.0f * i / channels);
            // Eight rates from 0.95 to 1.3875 in steps of 0.0625.
            SetRate(channel, 0.95f + 0.5f * (i % 8) / 8);
            SetPaused(channel, false);
            sounding.push_back(channel);
        }
        const double start = ThreadCpuMillis();
        // 94 calls of 512 frames mix 48128 frames, just over one second.
        for (int done = 0; done < Rate; done += Buffer) MixSoundingChannels(out.data(), Buffer, Rate);
        // The fastest of five rounds is kept, as the least disturbed.
        best = std::min(best, ThreadCpuMillis() - start);
        for (const Channel& channel : sounding) {
            // A channel that stopped mixed less than the full second.
            if (!Playing(channel)) std::printf("  (a channel ended early: the figure is too low)\n");
        }
    }
    RigResetAudio();
    return best;
}

static void PrintLatency(const Sound& tone) {
    // The dummy driver is used only when SDL_AUDIODRIVER is unset.
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
    RigResetAudio();
    InitAudio();
    // An empty output name means no device opened.
    if (ActiveAudioOutput().empty()) {
        std::printf("latency: no audio device opened\n");
        return;
    }
    const int rate = AudioOutputRate();
    const int frames = AudioOutputBufferFrames();
    std::printf("device: %s, %d Hz, buffer %d frames (%.2f ms)\n", std::getenv("SDL_AUDIODRIVER"), rate, frames,
                1000.0 * frames / rate);

    // These are atomics because they are shared with the hook, which may run on another thread
    // than this loop.
    std::atomic<int64_t> heardAt{0};
    std::atomic<int> buffers{0};
    std::atomic<int> heardInBuffer{0};
    RigSetAudioOutputHook([&](const int16_t* samples, int count) {
        ++buffers;
        // Only the first buffer with a non-zero sample after each reset of heardAt is recorded.
        if (heardAt != 0) return;
        for (int i = 0; i < 2 * count; ++i) {
            if (samples[i] != 0) {
                heardAt = BenchClock::now().time_since_epoch().count();
                heardInBuffer = buffers.load();
                return;
            }
        }
    });
    // Full master and effect volume, and effect slot 2 holding the tone, so that the first mixed
    // buffer after the call is not silent.
    Config = {};
    Settings[MasterVolume] = 100;
    Settings[SoundVolume] = 100;
    Sfx = {};
    Sfx.SoundEffects[2] = tone;
    std::vector<double> latencies;
    int inFirstBuffer = 0;
    for (int trial = 0; trial < 50; ++trial) {
        // Starts land at every phase of the device's period.
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + 1237 * (trial % 7)));
        heardAt = 0;
        const int buffersBefore = buffers;
        const auto start = BenchClock::now();
        PlaySoundEffect(2, 1, 1, 0);
        while (heardAt == 0 && MillisSince(start) < 1000) std::this_thread::yield();
        // A start not heard within one second is left out of the figures.
        if (heardAt == 0) continue;
        const BenchClock::time_point heard{BenchClock::duration{heardAt.load()}};
        latencies.push_back(std::chrono::duration<double, std::milli>(heard - start).count());
        // A buffer being mixed during the call may finish first; the one after must carry the sound.
        inFirstBuffer += heardInBuffer - buffersBefore <= 2 ? 1 : 0;
        // Stops the channel that RingCursor points at in the effect ring.
        Stop(Sfx.ChannelTable[Sfx.RingCursor]);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // The hook holds references to locals of this function, so it is removed before they go out of
    // scope.
    RigSetAudioOutputHook(nullptr);
    Sfx = {};
    RigResetAudio();
    if (latencies.empty()) {
        std::printf("latency: the device never received the sound\n");
        return;
    }
    // For 50 starts, the median printed is element 25, the upper of the two middle values.
    std::sort(latencies.begin(), latencies.end());
    std::printf("PlaySoundEffect to first sound handed to the device, %zu starts: min %.2f ms, median %.2f ms, "
                "max %.2f ms (one buffer is %.2f ms)\n",
                latencies.size(), latencies.front(), latencies[latencies.size() / 2], latencies.back(),
                1000.0 * frames / rate);
    std::printf("the sound was in the first buffer mixed after the call in %d of %zu starts\n", inFirstBuffer,
                latencies.size());
}

static int PlayThroughEveryBackend(const std::string& file) {
    for (const std::string& name : ListAudioBackends()) {
        RigResetAudio();
        SelectAudioBackend(name);
        InitAudio();
        const std::string output = ActiveAudioOutput();
        // A name other than the one asked for means a fallback output or none opened.
        if (output != name) {
            std::printf("%-28s did not open (%s)\n", name.c_str(), output.empty() ? "silent" : output.c_str());
            continue;
        }
        const Sound sound = LoadSoundFile(file, 0);
        if (!sound) {
            std::printf("%s: not a readable WAV file\n", file.c_str());
            // An unreadable file ends the whole run at the first back-end that opened.
            return 1;
        }
        std::atomic<int> peak{0};
        RigSetAudioOutputHook([&](const int16_t* samples, int count) {
            for (int i = 0; i < 2 * count; ++i) peak = std::max<int>(peak, std::abs(samples[i]));
        });
        const Channel channel = CueSoundOn(sound, AllocChannel());
        SetPaused(channel, false);
        const auto start = BenchClock::now();
        bool outputPlayed = false;
        // Waits until the sound ends, capped at 30 seconds.
        while (Playing(channel) && MillisSince(start) < 30000) {
            // Once the output has been seen playing, the flag stays set.
            outputPlayed = outputPlayed || RigOutputPlaying(channel);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("%-28s played %s for %.0f ms: the back-end %s it", name.c_str(), file.c_str(), MillisSince(start),
                    outputPlayed ? "was playing" : "never played");
        if (output.starts_with("FreeAudio")) std::printf(", peak sample handed to the device %d", peak.load());
        std::printf("\n");
        // Removed before peak, which the hook refers to, goes out of scope.
        RigSetAudioOutputHook(nullptr);
    }
    RigResetAudio();
    return 0;
}

int main(int argc, char** argv) {
    // Only "--play" with exactly one file switches modes; any other arguments give the figures.
    if (argc == 3 && std::string(argv[1]) == "--play") return PlayThroughEveryBackend(argv[2]);
    const Sound tone = LoadTone();
    if (!tone) {
        std::printf("could not make the test tone\n");
        return 1;
    }
    for (int channels : {16, 64, 237}) {
        const double cost = MixingCost(tone, channels);
        std::printf("mixing %3d channels: %6.2f ms per second of 48 kHz stereo output (%.2f %% of one core)\n",
                    channels, cost, cost / 10);
    }
    PrintLatency(tone);
    return 0;
}
