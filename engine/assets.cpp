#include "engine/assets.h"

#include <algorithm>

#include "config/settings.h"
#include "core/game_identity.h"
#include "core/log.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "scores/records.h"
#include "sound/effects.h"

namespace fw {

LoadedAssets Assets;

namespace {

struct FontEntry {
    int face;
    int base;
    char factor;  // 'A', 'B', or 0 for a fixed size
};

// Fonts entries 1-13; entry 0 is unused. Sizes are line heights, ascender to descender.
constexpr std::array<FontEntry, 14> FontTable{{
    {MainFace, 0, 0},
    {MainFace, 24, 'A'},
    {MainFace, 16, 'B'},
    {MainFace, 16, 'B'},
    {MainFace, 20, 'A'},
    {TitleFace, 96, 'A'},
    {TitleFace, 72, 'A'},
    {TitleFace, 32, 'A'},
    {MainFace, 32, 'A'},
    {MainFace, 14, 'A'},
    {DisplayFace, 112, 0},
    {DisplayFace, 96, 0},
    {DisplayFace, 32, 0},
    {DisplayFace, 20, 0},
}};

constexpr std::array<int, 9> GridBaseSizes{8, 12, 18, 24, 32, 40, 52, 64, 96};
constexpr int SoundEffectEntries = 200;
// No text is drawn smaller than this, in points of the picture as shown (pixels but on a HiDPI
// screen), from ascender to descender.
constexpr int MinTextPixels = 10;

// Factors are whole tenths, so a size is exact: 24 x 1.2 is 28, never 28.799 rounded some way.
int ScaledSize(int base, int tenths) {
    return base * tenths / 10;
}

Font LoadFontChoice(const FontChoice& font) {
    return LoadFontFile(FontFaceFile(font.face, Display.DisplayWidth), font.size);
}

// The height the floor is measured against: the picture as it shows now, in window points; before
// anything shows, the display's.
int ShownHeight() {
    const PictureSize shown = ShownSize();
    return shown.height > 0 ? shown.height : Display.DisplayHeight;
}

void LoadFonts() {
    const int legible = LegibleLine(ShownHeight(), Display.LogicalHeight);
    Assets.LegibleLine = legible;
    for (int entry = 1; entry <= 13; ++entry)
        Assets.Fonts[entry] = LoadFontChoice(FontEntryChoice(entry, Display.DisplayWidth, legible));
    Assets.FontGrid = {};
    for (int family = 1; family <= 3; ++family)
        for (int step = 0; step <= 8; ++step)
            Assets.FontGrid[(family - 1) * 10 + step] =
                LoadFontChoice(FontGridChoice(family, step, Display.DisplayWidth, legible));
}

std::string FrameworkLogoFile() {
    return Identity().TitleLine1.find("Reelbox 50") != std::string::npos ? "logo50.png" : "logo.png";
}

// The player sees the backdrop and hears the jingle while the rest loads.
void ShowFirstFrame() {
    BeginFrame(1);
    DrawBackdrop();
    Channel& jingle = Sfx.ChannelTable[JingleSlot];
    jingle = CueSoundOn(Assets.BadgeGetSound);
    if (jingle) {
        SetVolume(jingle, Settings[SoundVolume] * Settings[MasterVolume] / 100.0f / 100.0f);
        SetPaused(jingle, false);
    }
    Flip(-1);
    Display.DisplayShown = 1;
}

void LoadSoundEffects() {
    LogLine("");
    LogLine("Loading Sound effects");
    for (int n = 1; n <= SoundEffectEntries; ++n) {
        const std::string file = SoundEffectFile(n);
        Sfx.SoundEffects[n] = nullptr;
        if (FileTypeOf(file) != 1) continue;
        LogLine("\tSFX(" + std::to_string(n) + ")");
        Sfx.SoundEffects[n] = LoadSoundFile(file, 0);
    }
    LogLine("Sounds loaded");
    LogLine("");
}

}  // namespace

FontFactors FontFactorsFor(int displayWidth) {
    if (displayWidth < 600) return {15, 20};
    if (displayWidth < 900) return {12, 14};
    return {10, 10};
}

std::string FontFaceFile(int face, int displayWidth) {
    switch (face) {
        case TitleFace: return "Blue Highway.ttf";
        case DisplayFace: return "Acknowledge TT BRK.ttf";
        default: return displayWidth > 800 ? "November.ttf" : "SVBasicManual.ttf";
    }
}

int LegibleLine(int displayHeight, int logicalHeight) {
    if (displayHeight <= 0) return 0;
    return (MinTextPixels * logicalHeight + displayHeight - 1) / displayHeight;
}

FontChoice FontEntryChoice(int entry, int displayWidth, int legibleLine) {
    if (entry < 1 || entry > 13) return {};
    const FontEntry& font = FontTable[entry];
    const FontFactors factors = FontFactorsFor(displayWidth);
    int size = font.base;
    if (font.factor == 'A') size = ScaledSize(font.base, factors.A);
    if (font.factor == 'B') size = ScaledSize(font.base, factors.B);
    return {font.face, std::max(size, legibleLine)};
}

FontChoice FontGridChoice(int family, int step, int displayWidth, int legibleLine) {
    if (family < 1 || family > 3 || step < 0 || step > 8) return {};
    return {family, std::max(ScaledSize(GridBaseSizes[step], FontFactorsFor(displayWidth).A), legibleLine)};
}

std::string SoundEffectFile(int n) {
    const std::string digits = "000" + std::to_string(n);
    return digits.substr(digits.size() - 3) + ".wav";
}

void LoadCommonObjects() {
    SetAutoCentreHandles(true);
    // Coming back to where we started, rather than to "../" and the game folder by name, keeps a
    // missing folder from leaving us one level too high for every later file.
    const std::string gameDir = CurrentDir();

    LogLine("");
    LogLine("Loading : Common Objects");
    LogLine("");
    LogLine("Switching to Default Folder");
    LogLine("");
    std::string commonDir;
    if (ChangeDir("../") && ChangeDir("Common/")) commonDir = CurrentDir();

    LogLine("\tDefault Fonts");
    LoadFonts();

    LogLine("\tDefault Icons");
    Assets.IconStripSoft = LoadImageStrip("icons.png", 16, 16, 0, 64, MaskBlack | SmoothScaling);
    Assets.IconStrip = LoadImageStrip("icons.png", 16, 16, 0, 64, MaskBlack);

    LogLine("\tLogos");
    Assets.FrameworkLogo = LoadImageFile(FrameworkLogoFile(), MaskBlack | SmoothScaling);
    Assets.SiteLogo = LoadImageFile("Gridwell.png", MaskBlack | SmoothScaling);

    LogLine("\tBadgeGet");
    Assets.BadgeGetSound = LoadSoundFile("badgeget.wav", 0);

    if (Display.DisplayShown == 0) ShowFirstFrame();

    LogLine("");
    LogLine("Switching to Game Folder");
    if (!ChangeDir(gameDir)) {
        ChangeDir("../");
        ChangeDir(GameFolder());
    }
    // Installed, the player's folder got a Common/ only to read the install's through it.
    if (!commonDir.empty()) RemoveEmptyFolder(commonDir);

    Assets.BadgeStrip = LoadImageStrip("badges.png", 64, 64, 0, 16, MaskBlack | SmoothScaling);
    LoadSoundEffects();
    LoadHiscores();
    // A long read stops for a way out, and no frame's check is reached before the title.
    if (!Hiscores.LoadCutShort) return;
    LogLine("\tScores not read whole: the run is ending");
    TakeTheWayOutAsked();
}

void KeepTextLegible() {
    if (Display.DisplayShown == 0 || Assets.LegibleLine == 0) return;
    if (LegibleLine(ShownHeight(), Display.LogicalHeight) == Assets.LegibleLine) return;
    const std::string here = CurrentDir();
    if (ChangeDir("../") && ChangeDir("Common/")) LoadFonts();
    ChangeDir(here);
}

void LoadGameImages() {
    Assets.GameLogo = LoadImageFile("logo.png", MaskBlack | SmoothScaling);
    Assets.MenuStripSoft = LoadImageStrip("menu.png", 64, 64, 0, 4, MaskBlack | SmoothScaling);
    Assets.MenuStrip = LoadImageStrip("menu.png", 64, 64, 0, 4, MaskBlack);
}

}  // namespace fw
