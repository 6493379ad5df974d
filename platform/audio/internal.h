// Platform-internal: what the audio layer's files share. The channel list and every channel's
// play state are guarded by AudioLock, because the software mixer reads them on SDL's audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace fw {

enum class AudioOutput { None, Mixer, OpenAL };

struct SoundData {
    // Interleaved when stereo, with the last frame repeated once after the end, so interpolating
    // towards the next frame never needs a bounds test.
    std::vector<int16_t> Samples;
    int Channels = 1;
    int Rate = 0;
    int64_t Frames = 0;
    unsigned AlBuffer = 0;
    uint32_t AlGeneration = 0;  // the OpenAL device the buffer belongs to
    SoundData() = default;
    SoundData(const SoundData&) = delete;
    SoundData& operator=(const SoundData&) = delete;
    ~SoundData();
};

struct ChannelData {
    Sound Cued;
    // A stream's source, and the stereo frames it wrote that have not all sounded: Position is
    // the place in them. Empty for a sound.
    StreamSource Source;
    int StreamRate = 0;
    std::vector<int16_t> Pulled;
    int64_t PulledFrames = 0;
    bool SourceEnded = false;
    uint64_t Position = 0;  // source frames, 32.32 fixed point
    float Volume = 1;
    float Pan = 0;
    float Rate = 1;
    bool Paused = true;
    bool Finished = true;  // nothing cued, ended or stopped
    bool Listed = false;   // in Audio.Sounding
    unsigned AlSource = 0;
    uint32_t AlGeneration = 0;
    std::array<unsigned, 4> AlStreamBuffers{};  // a stream's, queued on AlSource in turn
    ChannelData() = default;
    ChannelData(const ChannelData&) = delete;
    ChannelData& operator=(const ChannelData&) = delete;
    ~ChannelData();
};

struct AudioState {
    std::vector<std::string> Backends;  // fixed once listed
    int Selected = -1;                  // position in Backends; -1 is the software mixer
    bool Initialised = false;
    AudioOutput Output = AudioOutput::None;
    // Bumped whenever an output opens: OpenAL names of an older device are never touched again.
    uint32_t Generation = 0;
    std::vector<Channel> Sounding;  // started and not yet pruned
    uint32_t LastPumpMillis = 0;
    uint32_t LastRetryMillis = 0;
    // The software mixer's device.
    uint32_t Device = 0;
    int DeviceRate = 0;
    int DeviceFrames = 0;
    std::vector<float> MixBuffer;
    std::function<void(const int16_t*, int)> OutputHook;
    // OpenAL's device.
    void* AlDevice = nullptr;
    void* AlContext = nullptr;
    bool AlForcedDisconnect = false;
    bool SdlStarted = false;
};
extern AudioState& Audio;
extern std::mutex AudioLock;

enum AudioLimits {
    MixerRate = 48000,
    MixerBufferFrames = 512,
    ReopenIntervalMillis = 3000,
    StreamPullFrames = 1024,
    OpenALStreamBufferFrames = 2048,
    // Without a device a stream is moved on by the clock; a longer gap is not caught up.
    StreamSkipLimitMillis = 10000,
};

// Outputs and channels (audio.cpp).
// Makes kind the sounding output; clock-driven channels are brought up to now first.
void BeginOutput(AudioOutput kind);
uint64_t StepOf(const ChannelData& channel, int outputRate);
void AdvanceByClock(ChannelData& channel, uint32_t elapsedMillis);
// The channel has an OpenAL source on the device open now.
bool HasLiveSource(const ChannelData& channel);

// Streams (stream.cpp). Expect AudioLock held.
// Makes the frame at Position and the one after it ready; false once the stream has ended.
bool StreamReady(ChannelData& channel);
// Moves a stream on by `frames` of its own, discarding them; ends the channel when it runs out.
void SkipStream(ChannelData& channel, uint64_t frames);

// The software mixer over SDL's audio device (mixer.cpp).
bool InitSdlAudio();
void QuitSdlAudio();
bool OpenMixerOutput();
void CloseMixerOutput();
bool MixerDeviceLost();
bool MixerDeviceReturned();
// Sends SDL's device-added event, or device-removed for the open device.
void PushMixerDeviceEvent(bool added);

// OpenAL Soft (openal.cpp). Every call below expects a live OpenAL output.
std::vector<std::string> OpenALDeviceNames();
bool OpenALCanOpen();
bool OpenOpenALOutput(const std::string& device);
void CloseOpenALOutput();
bool OpenALConnected();
void OpenALCue(ChannelData& channel);
void OpenALCueStream(ChannelData& channel);
// Refills the stream's spent buffers and restarts a source that ran dry; ends the channel when
// its stream has ended and sounded.
void OpenALFeedStream(ChannelData& channel);
void OpenALApply(ChannelData& channel);
void OpenALSetPaused(ChannelData& channel, bool paused);
void OpenALStop(ChannelData& channel);
bool OpenALSourcePlaying(const ChannelData& channel);
void OpenALUpload(SoundData& sound);
void OpenALReleaseSource(ChannelData& channel);
void OpenALReleaseBuffer(SoundData& sound);
// What OpenAL offers beyond its core, per backend (audio/openal_extensions.cpp on the desktop,
// web/openal_extensions.cpp in the browser): the devices' names, NUL-ended one after another and
// ended by an empty one; whether the device (an ALCdevice) is still connected; stereo channels
// turned to follow pan (-1 to 1) on the source, where the backend can.
const char* OpenALDeviceList();
bool OpenALDeviceConnected(void* device);
void OpenALTurnStereo(unsigned source, float pan);

}  // namespace fw
