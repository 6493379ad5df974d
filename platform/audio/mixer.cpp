// The software mixer: every started channel, resampled with linear interpolation, panned and
// scaled, summed in floating point and clipped into one stereo stream for SDL's audio device.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/audio/internal.h"
#include "platform/audio/output.h"

namespace fw {

// Set from SDL's event watch, which may run on any thread; read on the main thread.
static std::atomic<uint32_t> WatchedDevice{0};
static std::atomic<bool> DeviceLostFlag{false};
static std::atomic<bool> DeviceAddedFlag{false};

// Only playback devices count, and a removal only when it names the device the mixer opened;
// MixerDeviceLost and MixerDeviceReturned read and clear these flags on the main thread.
static int AudioEventWatch(void*, SDL_Event* event) {
    // The WatchedDevice != 0 test keeps a removal that carries 0 from matching while no mixer
    // device is open.
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 &&
        event->adevice.which == WatchedDevice && WatchedDevice != 0) {
        DeviceLostFlag = true;
    }
    // Set for any playback device added, not only the one that was lost.
    if (event->type == SDL_AUDIODEVICEADDED && event->adevice.iscapture == 0) DeviceAddedFlag = true;
    return 0;
}

bool InitSdlAudio() {
    // Repeated calls do nothing once started, so the subsystem is initialised and the watch added
    // only once.
    if (Audio.SdlStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "No audio driver could be started (%s); playing silently.\n", SDL_GetError());
        return false;
    }
    SDL_AddEventWatch(AudioEventWatch, nullptr);
    Audio.SdlStarted = true;
    return true;
}

void QuitSdlAudio() {
    if (!Audio.SdlStarted) return;
    SDL_DelEventWatch(AudioEventWatch, nullptr);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Audio.SdlStarted = false;
    // Cleared so an event from before the shutdown is not reported after a later start.
    DeviceLostFlag = false;
    DeviceAddedFlag = false;
}

bool MixerDeviceLost() {
    // exchange reads and clears in one step, so an event arriving between a read and a separate
    // clear is not lost, and each one is reported once.
    return DeviceLostFlag.exchange(false);
}

bool MixerDeviceReturned() {
    return DeviceAddedFlag.exchange(false);
}

void PushMixerDeviceEvent(bool added) {
    if (!Audio.SdlStarted) return;
    SDL_Event event{};
    event.type = added ? SDL_AUDIODEVICEADDED : SDL_AUDIODEVICEREMOVED;
    // A removal names the open device so AudioEventWatch matches it against WatchedDevice; an
    // addition carries 0, which the watch does not test.
    event.adevice.which = added ? 0 : Audio.Device;
    SDL_PushEvent(&event);
}

// ---- Mixing --------------------------------------------------------------------------------

static void MixMono(ChannelData& channel, float* mix, int frames, uint64_t step, float left, float right) {
    // Position is 32.32 fixed point: the high half is the frame, the low half the fraction.
    // Example: Position 0x180000000 reads frames 1 and 2 and takes a + (b - a) * 0.5. At the last
    // frame, index + 1 reads the copy kept after the end.
    const SoundData& sound = *channel.Cued;
    const int16_t* samples = sound.Samples.data();
    const uint64_t end = static_cast<uint64_t>(sound.Frames) << 32;
    uint64_t position = channel.Position;
    for (int f = 0; f < frames && position < end; ++f) {
        const size_t index = static_cast<size_t>(position >> 32);
        const float fraction = static_cast<float>(static_cast<uint32_t>(position)) * (1.0f / 4294967296.0f);
        const float a = samples[index];
        const float b = samples[index + 1];
        const float value = a + (b - a) * fraction;
        mix[2 * f] += value * left;
        mix[2 * f + 1] += value * right;
        position += step;
    }
    // The last step may pass the end; clamping leaves Position exactly at end, which MixChannel
    // tests to mark the channel finished.
    channel.Position = std::min(position, end);
}

static void MixStereo(ChannelData& channel, float* mix, int frames, uint64_t step, float left, float right) {
    const SoundData& sound = *channel.Cued;
    const int16_t* samples = sound.Samples.data();
    const uint64_t end = static_cast<uint64_t>(sound.Frames) << 32;
    uint64_t position = channel.Position;
    for (int f = 0; f < frames && position < end; ++f) {
        // Frame n starts at value 2n, so index + 2 and index + 3 are the next frame's left and
        // right.
        const size_t index = 2 * static_cast<size_t>(position >> 32);
        const float fraction = static_cast<float>(static_cast<uint32_t>(position)) * (1.0f / 4294967296.0f);
        const float al = samples[index];
        const float ar = samples[index + 1];
        const float bl = samples[index + 2];
        const float br = samples[index + 3];
        mix[2 * f] += (al + (bl - al) * fraction) * left;
        mix[2 * f + 1] += (ar + (br - ar) * fraction) * right;
        position += step;
    }
    channel.Position = std::min(position, end);
}

static void MixStream(ChannelData& channel, float* mix, int frames, uint64_t step, float left, float right) {
    // StreamReady pulls more whenever Position nears the end of Pulled and marks the channel
    // finished when it cannot; the rest of the slice is then left silent. The pointer is taken
    // again each frame because a pull shifts Pulled and moves Position back.
    for (int f = 0; f < frames && StreamReady(channel); ++f) {
        const int16_t* samples = channel.Pulled.data() + 2 * static_cast<size_t>(channel.Position >> 32);
        const float fraction = static_cast<float>(static_cast<uint32_t>(channel.Position)) * (1.0f / 4294967296.0f);
        mix[2 * f] += (samples[0] + (samples[2] - samples[0]) * fraction) * left;
        mix[2 * f + 1] += (samples[1] + (samples[3] - samples[1]) * fraction) * right;
        channel.Position += step;
    }
}

// Centre keeps both sides at full volume; turning one way only fades the other side.
static void MixChannel(ChannelData& channel, float* mix, int frames, int rate) {
    // Example: Pan 0.5 gives left = Volume * 0.5 and right = Volume * min(1, 1.5) = Volume; Pan -1
    // silences the right side.
    const float left = channel.Volume * std::min(1.0f, 1.0f - channel.Pan);
    const float right = channel.Volume * std::min(1.0f, 1.0f + channel.Pan);
    const uint64_t step = StepOf(channel, rate);
    if (channel.Source) {
        MixStream(channel, mix, frames, step, left, right);
        return;
    }
    if (channel.Cued->Channels == 2) {
        MixStereo(channel, mix, frames, step, left, right);
    } else {
        MixMono(channel, mix, frames, step, left, right);
    }
    // Only sounds are marked finished here; a stream is marked finished inside StreamReady.
    if (channel.Position >= static_cast<uint64_t>(channel.Cued->Frames) << 32) channel.Finished = true;
}

// Expects AudioLock held. Mixes in slices of the buffer made at start, so the audio thread never allocates.
static void MixLocked(int16_t* out, int frames, int rate) {
    // OpenMixerOutput sizes the buffer; this covers a test calling MixSoundingChannels with no
    // device open.
    if (Audio.MixBuffer.empty()) Audio.MixBuffer.resize(2 * MixerBufferFrames);
    float* mix = Audio.MixBuffer.data();
    const int slice = static_cast<int>(Audio.MixBuffer.size() / 2);
    // Example: 1200 frames with a 512-frame buffer are mixed as 512, 512 and 176, each written at
    // out + 2 * done.
    for (int done = 0; done < frames; done += slice) {
        const int count = std::min(slice, frames - done);
        std::fill_n(mix, 2 * count, 0.0f);
        for (const Channel& channel : Audio.Sounding) {
            // Paused, finished and empty channels add nothing and are not moved on.
            if (channel->Paused || channel->Finished || (!channel->Cued && !channel->Source)) continue;
            MixChannel(*channel, mix, count, rate);
        }
        int16_t* slot = out + 2 * static_cast<size_t>(done);
        for (int i = 0; i < 2 * count; ++i) {
            // A sum can pass the 16-bit range; it is clamped before rounding, so loud overlaps
            // clip instead of wrapping.
            slot[i] = static_cast<int16_t>(std::lrint(std::clamp(mix[i], -32768.0f, 32767.0f)));
        }
    }
}

void MixSoundingChannels(int16_t* out, int frames, int rate) {
    // Bad arguments return at once, without taking the lock or touching out.
    if (out == nullptr || frames <= 0 || rate <= 0) return;
    std::lock_guard lock(AudioLock);
    MixLocked(out, frames, rate);
}

static void MixerCallback(void*, Uint8* stream, int bytes) {
    // The device was opened as stereo AUDIO_S16SYS, so a frame is 4 bytes: 2048 bytes are 512
    // frames.
    const int frames = bytes / static_cast<int>(2 * sizeof(int16_t));
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    std::lock_guard lock(AudioLock);
    // The rate the device granted, which may differ from MixerRate because a frequency change is
    // allowed.
    MixLocked(out, frames, Audio.DeviceRate);
    // The hook runs on the audio thread, still under AudioLock, and sees the finished stereo
    // frames.
    if (Audio.OutputHook) Audio.OutputHook(out, frames);
}

// ---- Device --------------------------------------------------------------------------------

bool OpenMixerOutput() {
    if (!InitSdlAudio()) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = MixerRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = MixerBufferFrames;
    wanted.callback = MixerCallback;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        std::fprintf(stderr, "No audio device could be opened (%s); playing silently.\n", SDL_GetError());
        return false;
    }
    {
        // Set under the lock because the callback reads DeviceRate and MixBuffer on the audio
        // thread.
        std::lock_guard lock(AudioLock);
        Audio.Device = device;
        Audio.DeviceRate = obtained.freq;
        Audio.DeviceFrames = obtained.samples;
        Audio.MixBuffer.resize(2 * MixerBufferFrames);
    }
    // From here the watch matches removals of this device; flags raised before are dropped.
    WatchedDevice = device;
    DeviceLostFlag = false;
    DeviceAddedFlag = false;
    // Before unpausing, so channels are brought up to now before the first callback mixes them.
    BeginOutput(AudioOutput::Mixer);
    // The device opens paused; 0 starts the callbacks.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void CloseMixerOutput() {
    if (Audio.Device == 0) return;
    // Cleared so no later removal event is taken for this device.
    WatchedDevice = 0;
    SDL_CloseAudioDevice(Audio.Device);
    Audio.Device = 0;
}

}  // namespace fw
