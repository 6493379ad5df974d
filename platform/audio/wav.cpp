// WAV loading: SDL reads any PCM or float WAV, which is converted once to signed 16-bit at the
// file's own rate, mono or stereo; the mixer and OpenAL resample as they play.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/audio/internal.h"
#include "platform/platform.h"
#include "platform/system/memory.h"
#include "platform/system/system.h"

namespace fw {

constexpr int HighestSoundRate = 768000;
// Far beyond any sound effect; a larger file is not read at all.
constexpr std::streamoff LargestSoundFile = std::streamoff{256} << 20;

static uint32_t LittleEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

static void PutLittleEndian32(char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((value >> (8 * i)) & 255);
}

// A chunk length is taken on trust by the decoder, which allocates it before reading; lengths
// that claim more than the file holds are cut to what is there, so a damaged header costs nothing.
static void ClampChunkLengths(std::string& bytes) {
    if (bytes.size() < 12) return;
    PutLittleEndian32(bytes.data() + 4, static_cast<uint32_t>(std::min<size_t>(LittleEndian32(bytes.data() + 4), bytes.size() - 8)));
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const size_t room = bytes.size() - at - 8;
        const uint32_t length = static_cast<uint32_t>(std::min<size_t>(LittleEndian32(bytes.data() + at + 4), room));
        PutLittleEndian32(bytes.data() + at + 4, length);
        at += 8 + length + (length & 1);
    }
}

static bool ReadSoundBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > LargestSoundFile) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes.data(), size));
}

static Sound ConvertedSound(const SDL_AudioSpec& wav, const Uint8* data, Uint32 bytes) {
    if (wav.channels == 0 || wav.freq <= 0 || wav.freq > HighestSoundRate) return nullptr;
    const int channels = wav.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, channels, wav.freq) < 0) {
        return nullptr;
    }
    const Uint32 frameBytes = SDL_AUDIO_BITSIZE(wav.format) / 8 * wav.channels;
    const Uint32 wholeBytes = bytes - bytes % frameBytes;
    if (wholeBytes == 0) return nullptr;
    std::vector<Uint8> buffer(static_cast<size_t>(wholeBytes) * std::max(cvt.len_mult, 1));
    std::memcpy(buffer.data(), data, wholeBytes);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(wholeBytes);
    cvt.len_cvt = cvt.len;
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return nullptr;

    auto sound = std::make_shared<SoundData>();
    sound->Channels = channels;
    sound->Rate = wav.freq;
    sound->Frames = cvt.len_cvt / static_cast<int>(channels * sizeof(int16_t));
    if (sound->Frames == 0) return nullptr;
    const size_t values = static_cast<size_t>(sound->Frames) * channels;
    sound->Samples.resize(values + channels);
    std::memcpy(sound->Samples.data(), buffer.data(), values * sizeof(int16_t));
    std::copy_n(sound->Samples.begin() + static_cast<ptrdiff_t>(values - channels), channels,
                sound->Samples.begin() + static_cast<ptrdiff_t>(values));
    TrackMemory(static_cast<int64_t>(sound->Samples.size() * sizeof(int16_t)));
    return sound;
}

Sound LoadSoundFile(const std::string& path, int) {
    std::string bytes;
    if (FileTypeOf(path) != 1 || !ReadSoundBytes(ReadablePath(path), bytes)) return nullptr;
    ClampChunkLengths(bytes);
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (file == nullptr) return nullptr;
    SDL_AudioSpec wav{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(file, 1, &wav, &data, &length) == nullptr) return nullptr;
    Sound sound = ConvertedSound(wav, data, length);
    SDL_FreeWAV(data);
    if (sound && Audio.Output == AudioOutput::OpenAL) OpenALUpload(*sound);
    return sound;
}

}  // namespace fw
