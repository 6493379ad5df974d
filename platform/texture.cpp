// Textures made from pixels kept in memory, so they outlive the renderer that drew them.
#include "platform/layer.h"
#include "platform/memory.h"

static void DropTexture(Atlas& atlas) {
    // A texture of an earlier renderer went with it; only a live one is ours to destroy.
    if (atlas.texture && atlas.generation == Video.generation && Video.renderer) {
        SDL_DestroyTexture(atlas.texture);
    }
    atlas.texture = nullptr;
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
    SDL_UpdateTexture(atlas.texture, nullptr, atlas.pixels.data(), atlas.width * 4);
}

SDL_Texture* AtlasTexture(Atlas& atlas) {
    if (!Video.renderer || atlas.width <= 0) return nullptr;
    if (atlas.texture && atlas.generation == Video.generation) return atlas.texture;
    atlas.texture = SDL_CreateTexture(Video.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                      atlas.width, atlas.height);
    atlas.generation = Video.generation;
    if (!atlas.texture) return nullptr;
    SDL_SetTextureScaleMode(atlas.texture, atlas.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_UpdateTexture(atlas.texture, nullptr, atlas.pixels.data(), atlas.width * 4);
    // The texture lives on the graphics side as well as in memory.
    Track(atlas, static_cast<int64_t>(atlas.pixels.size()) * 8);
    return atlas.texture;
}
