// Fonts, images and sounds that belong to the open display, from the common and game folders.
#pragma once

#include <array>
#include <string>

#include "platform/audio.h"
#include "platform/platform.h"

namespace fw {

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
    int LegibleLine = 0;  // the floor the fonts were loaded with (LegibleLine)
};
extern LoadedAssets Assets;

void LoadCommonObjects();
void LoadGameImages();
// Loads the fonts again when the picture now shows at a size (a resized window) whose legibility
// floor differs from the one they were loaded with; the game folder stays current.
void KeepTextLegible();

// Font sizes grow on narrow displays: factors A and B in tenths, and the face files.
enum FontFace : int { MainFace = 1, TitleFace = 2, DisplayFace = 3 };
struct FontFactors {
    int A = 10;
    int B = 10;
};
struct FontChoice {
    int face = MainFace;
    int size = 0;
};
FontFactors FontFactorsFor(int displayWidth);
std::string FontFaceFile(int face, int displayWidth);
// The smallest line height, in logical units, that a picture shown displayHeight points high shows
// 10 points high. A font is never smaller; where a layout's spacing is, the spacing grows.
int LegibleLine(int displayHeight, int logicalHeight);
// Sizes are line heights, ascender to descender, in logical units at scale 1.
FontChoice FontEntryChoice(int entry, int displayWidth, int legibleLine);  // entries 1-13
FontChoice FontGridChoice(int family, int step, int displayWidth, int legibleLine);  // families 1-3, steps 0-8
// The sound-effect file of entry n: "001.wav" to "200.wav".
std::string SoundEffectFile(int n);

}  // namespace fw
