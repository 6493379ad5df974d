// Fonts, images and sounds that belong to the open display, from the common and game folders.
#pragma once

#include <array>

#include "platform/audio.h"
#include "platform/platform.h"

struct LoadedAssets {
    std::array<Font, 14> Fonts{};     // entries 1-13
    std::array<Font, 30> FontGrid{};  // (family - 1) * 10 + step
    Image IconStrip;
    Image IconStripSoft;
    Image FrameworkLogo;
    Image SiteLogo;
    Image GameLogo;
    Image MenuStrip;
    Image MenuStripSoft;
    Image BadgeStrip;
    Sound BadgeGetSound;
};
extern LoadedAssets Assets;

void LoadCommonObjects();
void LoadGameImages();
