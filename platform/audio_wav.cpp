// WAV loading: SDL reads any PCM or float WAV, which is converted once to signed 16-bit at the
// file's own rate, mono or stereo; the mixer and OpenAL resample as they play.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/audio_internal.h"
#include "platform/memory.h"

constexpr int HighestSoundRate = 768000;

static Sound ConvertedSound(const SDL_AudioSpec& spec, const Uint8* data, Uint32 bytes) {
    // A rate of zero, or above 768000 Hz, is refused before any conversion.
    if (spec.channels == 0 || spec.freq <= 0 || spec.freq > HighestSoundRate) return nullptr;
    const int channels = spec.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, channels, spec.freq) < 0) {
        return nullptr;
    }
    const Uint32 frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    // A trailing partial frame is dropped. Example: 16-bit stereo has 4-byte frames, so 1003 bytes
    // become 1000.
    const Uint32 wholeBytes = bytes - bytes % frameBytes;
    if (wholeBytes == 0) return nullptr;
    // SDL converts in place and may need len_mult times the input's size.
    std::vector<Uint8> buffer(static_cast<size_t>(wholeBytes) * std::max(cvt.len_mult, 1));
    std::memcpy(buffer.data(), data, wholeBytes);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(wholeBytes);
    cvt.len_cvt = cvt.len;
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return nullptr;

    auto sound = std::make_shared<SoundData>();
    sound->Channels = channels;
    sound->Rate = spec.freq;
    sound->Frames = cvt.len_cvt / static_cast<int>(channels * sizeof(int16_t));
    // A conversion that yields no whole frame gives no sound.
    if (sound->Frames == 0) return nullptr;
    const size_t values = static_cast<size_t>(sound->Frames) * channels;
    sound->Samples.resize(values + channels);
    std::memcpy(sound->Samples.data(), buffer.data(), values * sizeof(int16_t));
    // Example: 3 stereo frames are 6 values; values 6 and 7 are copies of values 4 and 5.
    std::copy_n(sound->Samples.begin() + static_cast<ptrdiff_t>(values - channels), channels,
                sound->Samples.begin() + static_cast<ptrdiff_t>(values));
    // Counts the bytes of every kept sample, the extra frame included.
    TrackMemory(static_cast<int64_t>(sound->Samples.size() * sizeof(int16_t)));
    return sound;
}

Sound LoadSoundFile(const std::string& path, int) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (SDL_LoadWAV_RW(file, 1, &spec, &data, &bytes) == nullptr) return nullptr;
    Sound sound = ConvertedSound(spec, data, bytes);
    SDL_FreeWAV(data);
    // With OpenAL sounding the buffer is made now; otherwise OpenALCue makes it when the sound is
    // first cued.
    if (sound && Audio.Output == AudioOutput::OpenAL) OpenALUpload(*sound);
    return sound;
}
