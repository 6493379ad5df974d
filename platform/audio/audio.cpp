// The audio layer's back-end list, its outputs, and channels. A channel's place in its sound is
// moved on by the software mixer while its device plays; otherwise (OpenAL, no device, a device
// lost) by the millisecond clock, so Playing turns false when the sound would have ended.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/audio/internal.h"
#include "platform/audio/output.h"
#include "platform/platform.h"
#include "platform/system/memory.h"

namespace fw {

// Never destroyed: the mixer's device thread may still be mixing when a program leaves through
// exit() with its output open, while statics go.
AudioState& Audio = *new AudioState();
// Guards the channels and the Sounding list, which are shared between the calling thread and the
// mixer's device thread; the device thread takes this lock too.
std::mutex AudioLock;

constexpr const char* MixerName = "FreeAudio";
constexpr const char* OpenALPrefix = "OpenAL ";
constexpr const char* OpenALDefaultName = "OpenAL Default";
// SetRate limits rates to this range: a rate of 200 plays at 64, and a rate of 0 plays at 1/64.
constexpr float SlowestRate = 1.0f / 64;
constexpr float FastestRate = 64.0f;

// ---- Back-ends -----------------------------------------------------------------------------

static std::string UpperCased(std::string text) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The match ignores case, so "openal default" finds position 1. The call also fills the cached
// back-end list on first use; the result is -1 when no name matches.
static int BackendPosition(const std::string& name) {
    const std::vector<std::string> names = ListAudioBackends();
    const std::string wanted = UpperCased(name);
    for (size_t i = 0; i < names.size(); ++i) {
        if (UpperCased(names[i]) == wanted) return static_cast<int>(i);
    }
    return -1;
}

static bool WantsOpenAL() {
    // Selected is -1 when the mixer is the choice. "OpenAL Default" shares the prefix, so it
    // counts as OpenAL too.
    return Audio.Selected >= 0 && Audio.Backends[Audio.Selected].starts_with(OpenALPrefix);
}

// "" asks OpenAL for its default device.
static std::string SelectedOpenALDevice() {
    const std::string& name = Audio.Backends[Audio.Selected];
    if (name == OpenALDefaultName) return "";
    return name.substr(std::string(OpenALPrefix).size());
}

std::vector<std::string> ListAudioBackends() {
    // The list is built once and then reused, so devices that appear later are not listed. A
    // device reported as "Default" would give "OpenAL Default", which is already present and is
    // skipped.
    if (!Audio.Backends.empty()) return Audio.Backends;
    Audio.Backends = {MixerName, OpenALDefaultName};
    for (const std::string& device : OpenALDeviceNames()) {
        const std::string name = OpenALPrefix + device;
        if (std::find(Audio.Backends.begin(), Audio.Backends.end(), name) == Audio.Backends.end()) {
            Audio.Backends.push_back(name);
        }
    }
    return Audio.Backends;
}

bool AudioBackendExists(const std::string& name) {
    return BackendPosition(name) >= 0;
}

bool OpenALInstalled() {
    // An output that is already open answers yes without probing for OpenAL again.
    if (Audio.Output == AudioOutput::OpenAL) return true;
    return OpenALCanOpen();
}

// ---- Outputs -------------------------------------------------------------------------------

// Expects AudioLock held.
static void PumpChannels() {
    const uint32_t now = Millis();
    // The unsigned subtraction still gives the right elapsed time when the millisecond counter
    // wraps.
    const uint32_t elapsed = now - Audio.LastPumpMillis;
    Audio.LastPumpMillis = now;
    // Under the mixer, the device thread moves positions itself. Otherwise, streams with a live
    // OpenAL source are fed, and all other channels are advanced by the clock.
    if (Audio.Output != AudioOutput::Mixer) {
        for (const Channel& channel : Audio.Sounding) {
            if (channel->Source && HasLiveSource(*channel)) {
                OpenALFeedStream(*channel);
            } else if (elapsed > 0) {
                AdvanceByClock(*channel, elapsed);
            }
        }
    }
    // Finished channels leave the list with Listed cleared, so a later SetPaused(false) after a
    // re-cue can add them again.
    std::erase_if(Audio.Sounding, [](const Channel& channel) {
        if (!channel->Finished) return false;
        channel->Listed = false;
        return true;
    });
}

// Pumping first counts the time so far under the old output. The new generation makes every OpenAL
// handle made before the switch stale (see OpenALLive).
void BeginOutput(AudioOutput kind) {
    std::lock_guard lock(AudioLock);
    PumpChannels();
    Audio.Output = kind;
    ++Audio.Generation;
}

static void CloseOutput() {
    {
        std::lock_guard lock(AudioLock);
        PumpChannels();
    }
    // Closing joins SDL's audio thread, which takes AudioLock: never close while holding it.
    if (Audio.Output == AudioOutput::Mixer) CloseMixerOutput();
    if (Audio.Output == AudioOutput::OpenAL) CloseOpenALOutput();
    // Resetting the pump clock keeps the time spent closing from being counted against the
    // channels.
    std::lock_guard lock(AudioLock);
    Audio.Output = AudioOutput::None;
    Audio.LastPumpMillis = Millis();
}

static void OpenSelectedOutput() {
    if (WantsOpenAL()) {
        if (OpenOpenALOutput(SelectedOpenALDevice())) return;
        // OpenAL was there when the settings chose it; sound from the mixer beats silence.
        Audio.Selected = -1;
    }
    OpenMixerOutput();
}

// Notices a lost device and brings a returned one back. Runs on the main thread before the
// calls that start or query sounds.
static void ServiceOutput() {
    if (!Audio.Initialised) return;
    // A lost mixer device is reopened only when the device reports it has returned. A lost OpenAL
    // connection is stamped so that retries wait ReopenIntervalMillis.
    if (Audio.Output == AudioOutput::Mixer && MixerDeviceLost()) CloseOutput();
    if (Audio.Output == AudioOutput::OpenAL && !OpenALConnected()) {
        CloseOutput();
        Audio.LastRetryMillis = Millis();
    }
    if (Audio.Output != AudioOutput::None) return;
    // When OpenAL is wanted, at most one open attempt is made per interval, and its failure is
    // only noticed as no output on the next call.
    if (WantsOpenAL()) {
        if (Millis() - Audio.LastRetryMillis < ReopenIntervalMillis) return;
        Audio.LastRetryMillis = Millis();
        OpenOpenALOutput(SelectedOpenALDevice());
        return;
    }
    if (MixerDeviceReturned()) OpenMixerOutput();
}

bool SelectAudioBackend(const std::string& name) {
    const int position = BackendPosition(name);
    if (position < 0) return false;
    Audio.Selected = position;
    // Before InitAudio, the choice is only recorded; afterwards, the current output closes and the
    // chosen one opens.
    if (Audio.Initialised) {
        CloseOutput();
        OpenSelectedOutput();
    }
    return true;
}

void InitAudio() {
    if (Audio.Initialised) return;
    // Filling the back-end list first makes the Selected index valid for WantsOpenAL and
    // SelectedOpenALDevice.
    ListAudioBackends();
    Audio.Initialised = true;
    {
        std::lock_guard lock(AudioLock);
        // This pump brings the pump clock up to now before any output opens.
        PumpChannels();
    }
    OpenSelectedOutput();
}

void ShutdownAudio() {
    if (!Audio.Initialised) return;
    CloseOutput();
    {
        std::lock_guard lock(AudioLock);
        // Every sounding channel is finished and then removed by the pump, so Playing reports
        // false for all of them until each is re-cued.
        for (const Channel& channel : Audio.Sounding) channel->Finished = true;
        PumpChannels();
    }
    QuitSdlAudio();
    Audio.Initialised = false;
}

std::string ActiveAudioOutput() {
    if (Audio.Output == AudioOutput::Mixer) return MixerName;
    // An OpenAL output is open only when its selection succeeded, so Selected is a valid index
    // here.
    if (Audio.Output == AudioOutput::OpenAL) return Audio.Backends[Audio.Selected];
    return "";
}

// The rate and buffer size are known only for the mixer's device; the other outputs answer 0.
int AudioOutputRate() {
    return Audio.Output == AudioOutput::Mixer ? Audio.DeviceRate : 0;
}

int AudioOutputBufferFrames() {
    return Audio.Output == AudioOutput::Mixer ? Audio.DeviceFrames : 0;
}

// ---- Sounds and channels -------------------------------------------------------------------

static bool OpenALLive(uint32_t generation) {
    // A buffer or source made under an earlier output has a lower generation and is left alone
    // rather than released into a different output.
    return Audio.Output == AudioOutput::OpenAL && generation == Audio.Generation;
}

bool HasLiveSource(const ChannelData& channel) {
    return channel.AlSource != 0 && OpenALLive(channel.AlGeneration);
}

SoundData::~SoundData() {
    // This gives back the memory counted for the samples, two bytes each.
    TrackMemory(-static_cast<int64_t>(Samples.size() * sizeof(int16_t)));
    if (AlBuffer != 0 && OpenALLive(AlGeneration)) OpenALReleaseBuffer(*this);
}

ChannelData::~ChannelData() {
    if (HasLiveSource(*this)) OpenALReleaseSource(*this);
}

static int SourceRate(const ChannelData& channel) {
    return channel.Source ? channel.StreamRate : channel.Cued->Rate;
}

// The step is in 32.32 fixed point, in source frames per output frame. A 22050 Hz sound at rate 1
// on a 44100 Hz output gives 0.5, which is 2147483648. The floor of 1 keeps every channel moving.
uint64_t StepOf(const ChannelData& channel, int outputRate) {
    const double step = static_cast<double>(SourceRate(channel)) * channel.Rate / outputRate;
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(step * 4294967296.0)));
}

void AdvanceByClock(ChannelData& channel, uint32_t elapsedMillis) {
    if (channel.Source) {
        // A stream skips at most StreamSkipLimitMillis of sound, however long the gap was.
        const uint32_t millis = std::min<uint32_t>(elapsedMillis, StreamSkipLimitMillis);
        SkipStream(channel, static_cast<uint64_t>(millis / 1000.0 * channel.StreamRate * channel.Rate));
        return;
    }
    if (channel.Paused || channel.Finished || !channel.Cued) return;
    // Position is 32.32 fixed point. For 1000 frames at 1000 Hz and rate 1, 500 ms moves to frame
    // 500. Another 600 ms would need 600 frames with only 500 left, so the sound finishes at its
    // end.
    const uint64_t end = static_cast<uint64_t>(channel.Cued->Frames) << 32;
    const double frames = elapsedMillis / 1000.0 * channel.Cued->Rate * channel.Rate;
    const double remaining = static_cast<double>(end - channel.Position) / 4294967296.0;
    if (frames >= remaining) {
        channel.Position = end;
        channel.Finished = true;
        return;
    }
    channel.Position += static_cast<uint64_t>(frames * 4294967296.0);
}

// NaN takes the fallback: a broken caller must not poison the mix.
static float Clamped(float value, float low, float high, float fallback) {
    // A NaN volume gives silence, a NaN pan gives centre, and a NaN rate gives 1.
    if (std::isnan(value)) return fallback;
    return std::clamp(value, low, high);
}

Channel AllocChannel() {
    ServiceOutput();
    return std::make_shared<ChannelData>();
}

// Expects AudioLock held.
static void Recue(ChannelData& channel) {
    channel.Cued = nullptr;
    channel.Source = nullptr;
    channel.StreamRate = 0;
    channel.Pulled.clear();
    channel.PulledFrames = 0;
    channel.SourceEnded = false;
    channel.Position = 0;
    channel.Volume = 1;
    channel.Pan = 0;
    channel.Rate = 1;
    channel.Paused = true;
    channel.Finished = false;
}

Channel CueSoundOn(const Sound& sound, Channel channel) {
    if (!sound) return channel;
    if (!channel) channel = AllocChannel();
    ServiceOutput();
    std::lock_guard lock(AudioLock);
    PumpChannels();
    // The old sound outlives the re-cue, so OpenAL frees its buffer only once no source holds it.
    const Sound previous = channel->Cued;
    ChannelData& cued = *channel;
    Recue(cued);
    cued.Cued = sound;
    if (Audio.Output == AudioOutput::OpenAL) OpenALCue(cued);
    return channel;
}

Channel CueStreamOn(int rate, StreamSource source, Channel channel) {
    if (!source || rate <= 0) return channel;
    if (!channel) channel = AllocChannel();
    ServiceOutput();
    std::lock_guard lock(AudioLock);
    PumpChannels();
    const Sound previous = channel->Cued;
    ChannelData& cued = *channel;
    Recue(cued);
    cued.Source = std::move(source);
    cued.StreamRate = rate;
    // The buffer is zero-filled with two 16-bit samples per frame, for one frame more than
    // StreamPullFrames.
    cued.Pulled.assign(2 * static_cast<size_t>(StreamPullFrames + 1), 0);
    if (Audio.Output == AudioOutput::OpenAL) OpenALCueStream(cued);
    return channel;
}

void SetVolume(const Channel& channel, float volume) {
    if (!channel) return;
    std::lock_guard lock(AudioLock);
    channel->Volume = Clamped(volume, 0, 1, 0);
    if (HasLiveSource(*channel)) OpenALApply(*channel);
}

void SetPan(const Channel& channel, float pan) {
    if (!channel) return;
    std::lock_guard lock(AudioLock);
    channel->Pan = Clamped(pan, -1, 1, 0);
    if (HasLiveSource(*channel)) OpenALApply(*channel);
}

void SetRate(const Channel& channel, float rate) {
    if (!channel) return;
    std::lock_guard lock(AudioLock);
    // Time so far counts at the old rate.
    PumpChannels();
    channel->Rate = Clamped(rate, SlowestRate, FastestRate, 1);
    if (HasLiveSource(*channel)) OpenALApply(*channel);
}

void SetPaused(const Channel& channel, bool paused) {
    if (!channel) return;
    ServiceOutput();
    std::lock_guard lock(AudioLock);
    PumpChannels();
    // A finished channel stays finished until it is cued again. Only unpausing adds a channel to
    // Sounding, and Listed keeps it from being added twice.
    if (channel->Finished) return;
    channel->Paused = paused;
    if (!paused && !channel->Listed) {
        Audio.Sounding.push_back(channel);
        channel->Listed = true;
    }
    if (HasLiveSource(*channel)) OpenALSetPaused(*channel, paused);
}

bool Playing(const Channel& channel) {
    if (!channel) return false;
    ServiceOutput();
    std::lock_guard lock(AudioLock);
    // Pumping first makes a sound whose time has run out report false. A cued channel that was
    // never started still counts as playing.
    PumpChannels();
    return !channel->Finished;
}

void Stop(const Channel& channel) {
    if (!channel) return;
    std::lock_guard lock(AudioLock);
    // Stop does not pump, so the channel leaves Sounding on the next pump.
    channel->Finished = true;
    channel->Paused = true;
    if (HasLiveSource(*channel)) OpenALStop(*channel);
}

}  // namespace fw
