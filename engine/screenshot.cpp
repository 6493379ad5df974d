#include "engine/screenshot.h"

#include <string_view>

#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/game_identity.h"
#include "engine/log.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view UnsafeFileCharacters = "#',`.\\/:|*?\"";
constexpr int PngLevel = 9;

void MakeOpaque(const Pixmap& picture) {
    const int w = PixmapWidthOf(picture);
    const int h = PixmapHeightOf(picture);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) WritePixel(picture, x, y, ReadPixel(picture, x, y) | 0xFF000000u);
}

// Drawn after the copy was taken, so the picture never holds it.
void ShowSavingNotice() {
    const int cx = Display.LogicalWidth / 2;
    const int cy = Display.LogicalHeight / 2;
    SetTextFont(Assets.Fonts[5]);
    ApplyColour(255, 255, 255);
    DrawAlignedText(cx, cy - 30, "Saving Screenshot", 1, 1);
    SetTextFont(Assets.Fonts[6]);
    DrawAlignedText(cx, cy + 30, "Sometimes, this takes a while!", 1, 1);
    Flip(-1);
}

}  // namespace

std::string CleanFileName(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text)
        if (UnsafeFileCharacters.find(c) == std::string_view::npos) clean += c;
    return clean;
}

std::string ScreenshotFileName(const std::string& date, const std::string& time) {
    const GameIdentity& game = Identity();
    return CleanFileName(game.TitleLine1 + " " + game.TitleLine2 + " (Screenshot_" + date + "_" + time + ")") + ".png";
}

void TakeScreenshot() {
    LogLine("");
    LogLine("\tScreenshot");
    const bool inSharedFolder = ChangeDir("..");
    LogLine("\tGrabbing Screenshot");
    const Pixmap picture = GrabPixmap(0, 0, Display.DisplayWidth, Display.DisplayHeight);
    ResetDrawState();
    MakeOpaque(picture);
    ShowSavingNotice();
    const std::string name = ScreenshotFileName(CurrentDateText(), CurrentTimeText());
    LogLine("\tSaving Screenshot : " + name);
    // Without the shared folder there is nowhere the shot belongs; it fails like a full disk.
    const int saved = inSharedFolder ? SavePNG(picture, name, PngLevel) : 0;
    LogLine("\tSaved Screenshot " + std::to_string(saved));
    LogLine("");
    if (inSharedFolder) ChangeDir(GameFolder());
    AddMessage("Saved Screenshot", 1);
}
