// The music player over libxmp, which turns a module into frames one tick at a time; the tune
// sounds as a stream on a channel of its own, so the audio layer's every back-end plays it.
#include "sound/music.h"

#include <xmp.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "core/settings_tables.h"
#include "core/log.h"
#include "platform/platform.h"

namespace fw {

MusicState Music;
static std::mutex MusicLock;

enum MusicLimits { TuneRate = 48000 };

// A loaded module and where its player is: the frames of the tick rendered last that have not
// been written yet, and whether it has played a tick (its first bar's start ends no bar).
struct TunePlayer {
    xmp_context Context = nullptr;
    const int16_t* Left = nullptr;
    int LeftFrames = 0;
    bool Started = false;
};

static void FreePlayer(TunePlayer* player) {
    if (player == nullptr) return;
    xmp_end_player(player->Context);
    xmp_release_module(player->Context);
    xmp_free_context(player->Context);
    delete player;
}

static std::string LoadFailure(const std::string& path, const std::string& bytes, int code) {
    if (code == -XMP_ERROR_FORMAT) return "is not a module";
    if (code != -XMP_ERROR_SYSTEM && bytes.empty()) return "is empty";
    if (code != -XMP_ERROR_SYSTEM) return "is damaged";
    const int type = FileTypeOf(path);
    return type == 0 ? "is missing" : type == 2 ? "is a folder" : "cannot be read";
}

// The module is read through the files layer, so an installed game's tunes come from its asset
// folder as its pictures do.
static TunePlayer* LoadTune(const std::string& path) {
    std::string bytes;
    const bool read = ReadFileBytes(path, bytes);
    const xmp_context context = xmp_create_context();
    if (context == nullptr) return nullptr;
    const int loaded = read ? xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size()))
                            : -XMP_ERROR_SYSTEM;
    if (loaded == 0 && xmp_start_player(context, TuneRate, 0) == 0) return new TunePlayer{context};
    LogLine("\tThe tune " + path + " " + LoadFailure(path, bytes, loaded) + "; no music plays from it");
    if (loaded == 0) xmp_release_module(context);
    xmp_free_context(context);
    return nullptr;
}

// Expects MusicLock held. Renders the current tune's next tick; when it begins a new bar, a
// pending tune takes over from its first tick instead.
static bool RenderTick() {
    TunePlayer* player = Music.Current;
    if (player == nullptr || xmp_play_frame(player->Context) != 0) return false;
    xmp_frame_info info;
    xmp_get_frame_info(player->Context, &info);
    const bool barBegins = info.row == 0 && info.frame == 0;
    if (barBegins && player->Started && Music.Pending != nullptr) {
        Music.Retired = player;
        Music.Current = Music.Pending;
        Music.Pending = nullptr;
        return RenderTick();
    }
    player->Started = true;
    player->Left = static_cast<const int16_t*>(info.buffer);
    player->LeftFrames = info.buffer_size / static_cast<int>(2 * sizeof(int16_t));
    return true;
}

// The tune's stream source, on the audio thread.
static int WriteTune(int16_t* frames, int count) {
    std::lock_guard lock(MusicLock);
    int written = 0;
    while (written < count) {
        if ((Music.Current == nullptr || Music.Current->LeftFrames == 0) && !RenderTick()) break;
        TunePlayer& player = *Music.Current;
        const int taken = std::min(count - written, player.LeftFrames);
        std::memcpy(frames + 2 * written, player.Left, static_cast<size_t>(taken) * 2 * sizeof(int16_t));
        player.Left += 2 * taken;
        player.LeftFrames -= taken;
        written += taken;
    }
    return written;
}

// The tune players let go are freed here, on the main thread, outside the lock.
static void FreePlayers(std::initializer_list<TunePlayer*> players) {
    for (TunePlayer* player : players) FreePlayer(player);
}

static void ReplaceCurrent(TunePlayer* current) {
    std::unique_lock lock(MusicLock);
    TunePlayer* retired = std::exchange(Music.Retired, nullptr);
    TunePlayer* previous = std::exchange(Music.Current, current);
    TunePlayer* pending = std::exchange(Music.Pending, nullptr);
    lock.unlock();
    FreePlayers({retired, previous, pending});
}

static void ReplacePending(TunePlayer* pending) {
    std::unique_lock lock(MusicLock);
    TunePlayer* retired = std::exchange(Music.Retired, nullptr);
    TunePlayer* previous = std::exchange(Music.Pending, pending);
    lock.unlock();
    FreePlayers({retired, previous});
}

static void FreeRetired() {
    std::unique_lock lock(MusicLock);
    TunePlayer* retired = std::exchange(Music.Retired, nullptr);
    lock.unlock();
    FreePlayer(retired);
}

static float TuneLevel() {
    double level = static_cast<double>(Settings[MusicVolume]) * Settings[MasterVolume] / 100 / 100;
    if (Music.FadeMillis > 0) {
        const uint32_t elapsed = Millis() - Music.FadeStart;
        level *= 1.0 - std::min(1.0, static_cast<double>(elapsed) / Music.FadeMillis);
    }
    return static_cast<float>(level);
}

bool PlayTune(const std::string& path) {
    TunePlayer* player = LoadTune(path);
    if (player == nullptr) return false;
    // Stopped first, so the audio thread renders nothing of the new tune into the old stream.
    Stop(Music.TuneChannel);
    ReplaceCurrent(player);
    Music.FadeMillis = 0;
    Music.TuneChannel = CueStreamOn(TuneRate, WriteTune, Music.TuneChannel);
    SetVolume(Music.TuneChannel, TuneLevel());
    SetPaused(Music.TuneChannel, false);
    return true;
}

bool ChangeTune(const std::string& path) {
    if (!TunePlaying()) return PlayTune(path);
    TunePlayer* player = LoadTune(path);
    if (player == nullptr) return false;
    ReplacePending(player);
    return true;
}

void StopTune() {
    Stop(Music.TuneChannel);
    Music.TuneChannel = nullptr;
    ReplaceCurrent(nullptr);
    Music.FadeMillis = 0;
}

void FadeTune(int millis) {
    if (!TunePlaying()) return;
    if (millis <= 0) {
        StopTune();
        return;
    }
    Music.FadeStart = Millis();
    Music.FadeMillis = millis;
}

bool TunePlaying() {
    return Playing(Music.TuneChannel);
}

void UpdateTune() {
    const bool faded = Music.FadeMillis > 0 && Millis() - Music.FadeStart >= static_cast<uint32_t>(Music.FadeMillis);
    if (!TunePlaying() || faded) {
        StopTune();
        return;
    }
    FreeRetired();
    SetVolume(Music.TuneChannel, TuneLevel());
}

}  // namespace fw
