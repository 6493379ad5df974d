// The OpenAL back-end: one source per channel, one buffer per sound and device. Buffers and
// sources are made again after the device was reopened, from the samples every sound keeps.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/internal.h"

namespace fw {

static ALCdevice* AlDevice() {
    return static_cast<ALCdevice*>(Audio.AlDevice);
}

// A name counts only while OpenAL is the output and it was made after the latest opening; names
// from an earlier device fail here and are made again.
static bool LiveGeneration(uint32_t generation) {
    return Audio.Output == AudioOutput::OpenAL && generation == Audio.Generation;
}

std::vector<std::string> OpenALDeviceNames() {
    const char* list = OpenALDeviceList();
    std::vector<std::string> names;
    // A list of NUL-ended names, ended by an empty one.
    while (list != nullptr && *list != '\0') {
        names.emplace_back(list);
        // Example: "A\0BB\0\0" yields A, steps 2 bytes to BB, then 3 to the empty name that stops
        // the loop.
        list += names.back().size() + 1;
    }
    return names;
}

bool OpenALCanOpen() {
    // A reported disconnection keeps OpenAL from being chosen even if a device would open.
    if (Audio.AlForcedDisconnect) return false;
    // The default device is opened and closed again only to learn whether one can be opened.
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) return false;
    alcCloseDevice(device);
    return true;
}

bool OpenOpenALOutput(const std::string& name) {
    if (Audio.AlForcedDisconnect) return false;
    // An empty name opens the default device.
    ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (device == nullptr) return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    // On failure everything made so far is undone, and Audio keeps its earlier device and context.
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    // Gains are the caller's alone: no fading with distance.
    alDistanceModel(AL_NONE);
    Audio.AlDevice = device;
    Audio.AlContext = context;
    BeginOutput(AudioOutput::OpenAL);
    return true;
}

void CloseOpenALOutput() {
    if (Audio.AlDevice == nullptr) return;
    // The context stops being current before it is destroyed, and only then is the device closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(Audio.AlContext));
    alcCloseDevice(AlDevice());
    Audio.AlDevice = nullptr;
    Audio.AlContext = nullptr;
}

bool OpenALConnected() {
    if (Audio.AlForcedDisconnect || AlDevice() == nullptr) return false;
    return OpenALDeviceConnected(Audio.AlDevice);
}

void OpenALUpload(SoundData& sound) {
    // Already uploaded to the open device: nothing to do. A buffer name from an older device is
    // dropped without deleting it.
    if (sound.AlBuffer != 0 && LiveGeneration(sound.AlGeneration)) return;
    sound.AlBuffer = 0;
    // Clears any earlier error, so the test after alGenBuffers sees only its own.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return;
    const ALenum format = sound.Channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // Only the real frames are uploaded, not the copy after the end. Example: 1000 stereo frames
    // are 4000 bytes.
    const size_t bytes = static_cast<size_t>(sound.Frames) * sound.Channels * sizeof(int16_t);
    alBufferData(buffer, format, sound.Samples.data(), static_cast<ALsizei>(bytes), sound.Rate);
    // A failed upload leaves AlBuffer 0, which OpenALCue attaches as no buffer.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return;
    }
    sound.AlBuffer = buffer;
    sound.AlGeneration = Audio.Generation;
}

// Out of sources: the channel goes on silently, timed by the clock.
static bool MakeSource(ChannelData& channel) {
    // A source on the open device is reused; one from an older device is forgotten together with
    // its stream buffers.
    if (channel.AlSource != 0 && LiveGeneration(channel.AlGeneration)) return true;
    channel.AlSource = 0;
    channel.AlStreamBuffers = {};
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return false;
    // Relative to the listener, so the position OpenALApply sets is a direction from the listener.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    channel.AlSource = source;
    channel.AlGeneration = Audio.Generation;
    return true;
}

void OpenALCue(ChannelData& channel) {
    if (!MakeSource(channel)) return;
    // Stopped first, because OpenAL refuses a new buffer on a playing source.
    alSourceStop(channel.AlSource);
    OpenALUpload(*channel.Cued);
    const bool uploaded = channel.Cued->AlBuffer != 0;
    alSourcei(channel.AlSource, AL_BUFFER, uploaded ? static_cast<ALint>(channel.Cued->AlBuffer) : 0);
    // Left in AL_INITIAL, which OpenALSetPaused starts when the channel is unpaused.
    alSourceRewind(channel.AlSource);
    OpenALApply(channel);
}

// Fills one buffer from the stream and queues it; false once the stream gave nothing.
static bool QueueStreamBuffer(ChannelData& channel, ALuint buffer) {
    // Once the source has written a short slice, it is never asked again.
    if (channel.SourceEnded) return false;
    std::vector<int16_t> frames(2 * static_cast<size_t>(OpenALStreamBufferFrames));
    // Clamped to 0..2048, so a negative or too large count cannot read past frames.
    const int written = std::clamp(channel.Source(frames.data(), OpenALStreamBufferFrames), 0,
                                   static_cast<int>(OpenALStreamBufferFrames));
    // A short slice marks the end, but its frames are still queued.
    if (written < OpenALStreamBufferFrames) channel.SourceEnded = true;
    if (written == 0) return false;
    const auto bytes = static_cast<ALsizei>(written * 2 * sizeof(int16_t));
    alBufferData(buffer, AL_FORMAT_STEREO16, frames.data(), bytes, channel.StreamRate);
    alSourceQueueBuffers(channel.AlSource, 1, &buffer);
    return true;
}

void OpenALCueStream(ChannelData& channel) {
    if (!MakeSource(channel)) return;
    alSourceStop(channel.AlSource);
    // Detaches a sound's buffer, so the stream's buffers can be queued instead.
    alSourcei(channel.AlSource, AL_BUFFER, 0);
    // The four buffers are made once per source and kept; MakeSource clears them along with an
    // older source.
    if (channel.AlStreamBuffers[0] == 0) {
        alGetError();
        ALuint buffers[4] = {};
        alGenBuffers(4, buffers);
        if (alGetError() != AL_NO_ERROR) return;
        std::copy(std::begin(buffers), std::end(buffers), channel.AlStreamBuffers.begin());
    }
    // A buffer the stream cannot fill stays unqueued; OpenALFeedStream only refills buffers the
    // source reports as processed.
    for (const ALuint buffer : channel.AlStreamBuffers) QueueStreamBuffer(channel, buffer);
    OpenALApply(channel);
}

void OpenALFeedStream(ChannelData& channel) {
    if (channel.Finished || channel.AlStreamBuffers[0] == 0) return;
    ALint spent = 0;
    alGetSourcei(channel.AlSource, AL_BUFFERS_PROCESSED, &spent);
    // Each processed buffer is unqueued, then filled and queued again while the stream lasts, so
    // the order of play is kept.
    for (ALint i = 0; i < spent; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(channel.AlSource, 1, &buffer);
        QueueStreamBuffer(channel, buffer);
    }
    ALint queued = 0;
    alGetSourcei(channel.AlSource, AL_BUFFERS_QUEUED, &queued);
    ALint state = AL_STOPPED;
    alGetSourcei(channel.AlSource, AL_SOURCE_STATE, &state);
    // Nothing queued and the source not playing: every frame has sounded, so the channel ends.
    if (queued == 0 && state != AL_PLAYING) {
        channel.Finished = true;
        return;
    }
    // Ran dry between two feeds: what was queued since plays on.
    if (!channel.Paused && state == AL_STOPPED) alSourcePlay(channel.AlSource);
}

// Mono sounds sit on a half circle in front of the listener; stereo ones turn both their speakers.
void OpenALApply(ChannelData& channel) {
    const ALuint source = channel.AlSource;
    alSourcef(source, AL_GAIN, channel.Volume);
    alSourcef(source, AL_PITCH, channel.Rate);
    const float pan = channel.Pan;
    // Example: pan 0.6 puts the source at (0.6, 0, -0.8), one unit away in front; with AL_NONE the
    // distance leaves the gain alone.
    alSource3f(source, AL_POSITION, pan, 0.0f, -std::sqrt(1.0f - pan * pan));
    // A stream is stereo as the tune player renders it.
    if (channel.Source || (channel.Cued && channel.Cued->Channels == 2)) OpenALTurnStereo(source, pan);
}

void OpenALSetPaused(ChannelData& channel, bool paused) {
    ALint state = AL_STOPPED;
    alGetSourcei(channel.AlSource, AL_SOURCE_STATE, &state);
    if (paused && state == AL_PLAYING) alSourcePause(channel.AlSource);
    // A stopped source would start over from the beginning.
    if (!paused && (state == AL_INITIAL || state == AL_PAUSED)) alSourcePlay(channel.AlSource);
}

void OpenALStop(ChannelData& channel) {
    alSourceStop(channel.AlSource);
}

// Paused, stopped and initial sources all read as not playing.
bool OpenALSourcePlaying(const ChannelData& channel) {
    ALint state = AL_STOPPED;
    alGetSourcei(channel.AlSource, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void OpenALReleaseSource(ChannelData& channel) {
    alDeleteSources(1, &channel.AlSource);
    channel.AlSource = 0;
    // The four stream buffers are deleted together, as they were made.
    if (channel.AlStreamBuffers[0] != 0) alDeleteBuffers(4, channel.AlStreamBuffers.data());
    channel.AlStreamBuffers = {};
}

void OpenALReleaseBuffer(SoundData& sound) {
    alDeleteBuffers(1, &sound.AlBuffer);
    sound.AlBuffer = 0;
}

}  // namespace fw
