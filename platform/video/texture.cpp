// Textures made from pixels kept in memory, so they outlive the renderer that drew them.
#include "platform/system/memory.h"
#include "platform/video/video.h"

namespace fw {

static void DropTexture(Atlas& atlas) {
    // A texture of an earlier renderer went with it; only a live one is ours to free.
    if (atlas.texture && atlas.generation == Video.generation) {
        ForgetTexture(atlas.texture);
        FreeTexture(atlas.texture);
    }
    atlas.texture = {};
}

static void Track(Atlas& atlas, int64_t bytes) {
    TrackMemory(bytes - atlas.trackedBytes);
    atlas.trackedBytes = bytes;
}

Atlas::~Atlas() {
    DropTexture(*this);
    Track(*this, 0);
}

void SetAtlasPixels(Atlas& atlas, int w, int h, std::vector<uint32_t> pixels, bool smooth) {
    DropTexture(atlas);
    atlas.width = w;
    atlas.height = h;
    atlas.smooth = smooth;
    atlas.pixels = std::move(pixels);
    Track(atlas, static_cast<int64_t>(atlas.pixels.size()) * 4);
}

void UpdateAtlasTexture(Atlas& atlas) {
    if (!atlas.texture || atlas.generation != Video.generation) return;
    UploadTexture(atlas.texture, atlas.width, atlas.height, atlas.pixels.data());
}

TextureRef AtlasTexture(Atlas& atlas) {
    if (atlas.width <= 0) return {};
    if (atlas.texture && atlas.generation == Video.generation) return atlas.texture;
    atlas.texture = MakeTexture(atlas.width, atlas.height, atlas.pixels.data(), atlas.smooth);
    atlas.generation = Video.generation;
    // While it exists the texture holds a second copy of the pixels.
    if (atlas.texture) Track(atlas, static_cast<int64_t>(atlas.pixels.size()) * 8);
    return atlas.texture;
}

}  // namespace fw
