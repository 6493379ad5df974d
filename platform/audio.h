// The audio layer: WAV sounds on channels with volume, pan and rate, cued paused and then started,
// behind back-ends listed by name. Without a device every call still works, silently.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct SoundData;
struct ChannelData;
using Sound = std::shared_ptr<SoundData>;
using Channel = std::shared_ptr<ChannelData>;

// ---- Back-ends ---------------------------------------------------------------------------
std::vector<std::string> ListAudioBackends();
bool AudioBackendExists(const std::string& name);
bool OpenALInstalled();
bool SelectAudioBackend(const std::string& name);
// Opens the selected back-end's device (the software mixer when none was selected).
void InitAudio();
void ShutdownAudio();

// ---- Sounds ------------------------------------------------------------------------------
Sound LoadSoundFile(const std::string& path, int flags);

// ---- Channels ----------------------------------------------------------------------------
Channel AllocChannel();
Channel CueSoundOn(const Sound& sound, Channel channel = nullptr);
void SetVolume(const Channel& channel, float volume);
void SetPan(const Channel& channel, float pan);
void SetRate(const Channel& channel, float rate);
void SetPaused(const Channel& channel, bool paused);
bool Playing(const Channel& channel);
void Stop(const Channel& channel);
