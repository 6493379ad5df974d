// The audio layer: WAV sounds and streams on channels with volume, pan and rate, cued paused and
// then started, behind back-ends listed by name. Without a device every call still works, silently.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fw {

struct SoundData;
struct ChannelData;
using Sound = std::shared_ptr<SoundData>;
using Channel = std::shared_ptr<ChannelData>;

// ---- Back-ends ---------------------------------------------------------------------------
// In this order: "FreeAudio" (the software mixer over SDL's audio device, and the default),
// "OpenAL Default", then "OpenAL " followed by each output device OpenAL reports.
std::vector<std::string> ListAudioBackends();
bool AudioBackendExists(const std::string& name);
bool OpenALInstalled();
bool SelectAudioBackend(const std::string& name);
// Opens the selected back-end's device (the software mixer when none was selected, or when the
// chosen OpenAL device cannot be opened). Without any device every call below still works.
void InitAudio();
void ShutdownAudio();

// ---- Sounds ------------------------------------------------------------------------------
// Any PCM or float WAV, mono or stereo, at any rate; empty when missing or damaged.
Sound LoadSoundFile(const std::string& path, int flags);

// ---- Streams -----------------------------------------------------------------------------
// Sound made while it plays: the source writes up to `count` interleaved stereo 16-bit frames at
// the stream's rate and returns how many it wrote; fewer ends the stream once they have sounded.
// It is called on the audio thread, or on the thread calling this layer when no device mixes,
// one call at a time and never while it could call this layer: it must not call it.
using StreamSource = std::function<int(int16_t* frames, int count)>;

// ---- Channels ----------------------------------------------------------------------------
Channel AllocChannel();
Channel CueSoundOn(const Sound& sound, Channel channel = nullptr);
// A stream cued as a sound is: volume, pan, rate, pause, Playing and Stop apply to it alike.
Channel CueStreamOn(int rate, StreamSource source, Channel channel = nullptr);
// Volume 0..1, pan -1 (left) .. 1 (right), rate 1 the recorded pitch; values beyond are limited.
void SetVolume(const Channel& channel, float volume);
void SetPan(const Channel& channel, float pan);
void SetRate(const Channel& channel, float rate);
void SetPaused(const Channel& channel, bool paused);
// True from the cue until the sound has ended or was stopped.
bool Playing(const Channel& channel);
void Stop(const Channel& channel);

}  // namespace fw
