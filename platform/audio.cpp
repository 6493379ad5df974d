/*
 * Audio with no effect: only the mixer's name is listed, no back-end exists or can be chosen,
 * sounds load empty, a cued channel comes back unchanged, and nothing ever reports playing.
 */
#include "platform/audio.h"

struct SoundData {};
struct ChannelData {};

std::vector<std::string> ListAudioBackends() { return {"FreeAudio"}; }
bool AudioBackendExists(const std::string&) { return false; }
bool OpenALInstalled() { return false; }
bool SelectAudioBackend(const std::string&) { return false; }
void InitAudio() {}
void ShutdownAudio() {}
Sound LoadSoundFile(const std::string&, int) { return nullptr; }
Channel AllocChannel() { return std::make_shared<ChannelData>(); }
Channel CueSoundOn(const Sound&, Channel channel) { return channel; }
void SetVolume(const Channel&, float) {}
void SetPan(const Channel&, float) {}
void SetRate(const Channel&, float) {}
void SetPaused(const Channel&, bool) {}
bool Playing(const Channel&) { return false; }
void Stop(const Channel&) {}
