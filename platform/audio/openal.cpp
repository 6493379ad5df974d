// The OpenAL back-end: one source per channel, one buffer per sound and device. Buffers and
// sources are made again after the device was reopened, from the samples every sound keeps.
#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>

#include "platform/audio/internal.h"

namespace fw {

static ALCdevice* AlDevice() {
    return static_cast<ALCdevice*>(Audio.AlDevice);
}

static bool LiveGeneration(uint32_t generation) {
    return Audio.Output == AudioOutput::OpenAL && generation == Audio.Generation;
}

std::vector<std::string> OpenALDeviceNames() {
    const char* list = OpenALDeviceList();
    std::vector<std::string> names;
    // A list of NUL-ended names, ended by an empty one.
    while (list != nullptr && *list != '\0') {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

bool OpenALCanOpen() {
    if (Audio.AlForcedDisconnect) return false;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) return false;
    alcCloseDevice(device);
    return true;
}

bool OpenOpenALOutput(const std::string& name) {
    if (Audio.AlForcedDisconnect) return false;
    ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (device == nullptr) return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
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
    if (sound.AlBuffer != 0 && LiveGeneration(sound.AlGeneration)) return;
    sound.AlBuffer = 0;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return;
    const ALenum format = sound.Channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    const size_t bytes = static_cast<size_t>(sound.Frames) * sound.Channels * sizeof(int16_t);
    alBufferData(buffer, format, sound.Samples.data(), static_cast<ALsizei>(bytes), sound.Rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return;
    }
    sound.AlBuffer = buffer;
    sound.AlGeneration = Audio.Generation;
}

void OpenALCue(ChannelData& channel) {
    if (channel.AlSource == 0 || !LiveGeneration(channel.AlGeneration)) {
        channel.AlSource = 0;
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        // Out of sources: this channel goes on silently, timed by the clock.
        if (alGetError() != AL_NO_ERROR) return;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        channel.AlSource = source;
        channel.AlGeneration = Audio.Generation;
    }
    alSourceStop(channel.AlSource);
    OpenALUpload(*channel.Cued);
    const bool uploaded = channel.Cued->AlBuffer != 0;
    alSourcei(channel.AlSource, AL_BUFFER, uploaded ? static_cast<ALint>(channel.Cued->AlBuffer) : 0);
    alSourceRewind(channel.AlSource);
    OpenALApply(channel);
}

// Mono sounds sit on a half circle in front of the listener; stereo ones turn both their speakers.
void OpenALApply(ChannelData& channel) {
    const ALuint source = channel.AlSource;
    alSourcef(source, AL_GAIN, channel.Volume);
    alSourcef(source, AL_PITCH, channel.Rate);
    const float pan = channel.Pan;
    if (channel.Cued && channel.Cued->Channels == 2) OpenALTurnStereo(source, pan);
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

bool OpenALSourcePlaying(const ChannelData& channel) {
    ALint state = AL_STOPPED;
    alGetSourcei(channel.AlSource, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void OpenALReleaseSource(ChannelData& channel) {
    alDeleteSources(1, &channel.AlSource);
    channel.AlSource = 0;
}

void OpenALReleaseBuffer(SoundData& sound) {
    alDeleteBuffers(1, &sound.AlBuffer);
    sound.AlBuffer = 0;
}

}  // namespace fw
