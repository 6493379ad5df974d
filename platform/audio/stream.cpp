// Streams: the source's frames are pulled as the mixer or the clock reaches them, a slice at a
// time into the channel's own buffer, so the audio thread never allocates.
#include <algorithm>
#include <cstring>

#include "platform/audio/internal.h"

namespace fw {

// Keeps the frames from Position on, then asks the source to fill the rest.
static bool PullStream(ChannelData& channel) {
    if (channel.SourceEnded) return false;
    const int64_t index = static_cast<int64_t>(channel.Position >> 32);
    const int64_t dropped = std::min(index, channel.PulledFrames);
    const int64_t kept = channel.PulledFrames - dropped;
    int16_t* pulled = channel.Pulled.data();
    std::memmove(pulled, pulled + 2 * dropped, static_cast<size_t>(kept) * 2 * sizeof(int16_t));
    channel.Position -= static_cast<uint64_t>(dropped) << 32;
    const int room = static_cast<int>(channel.Pulled.size() / 2 - kept);
    const int written = std::clamp(channel.Source(pulled + 2 * kept, room), 0, room);
    channel.PulledFrames = kept + written;
    if (written < room) channel.SourceEnded = true;
    return written > 0 || dropped > 0;
}

bool StreamReady(ChannelData& channel) {
    while (static_cast<int64_t>(channel.Position >> 32) + 1 >= channel.PulledFrames) {
        if (!PullStream(channel)) {
            channel.Finished = true;
            return false;
        }
    }
    return true;
}

void SkipStream(ChannelData& channel, uint64_t frames) {
    if (channel.Paused || channel.Finished || !channel.Source) return;
    channel.Position += frames << 32;
    StreamReady(channel);
}

}  // namespace fw
