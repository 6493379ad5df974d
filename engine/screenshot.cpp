#include "engine/screenshot.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/game_identity.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "platform/platform.h"

namespace fw {

namespace {

constexpr std::string_view UnsafeFileCharacters = "#',`.\\/:|*?\"";
constexpr int PngLevel = 9;
constexpr int NoticeMargin = 16;
constexpr float NoticeBackingAlpha = 0.6f;
constexpr std::string_view PngExtension = ".png";
constexpr int MaxSameNames = 9999;

void MakeOpaque(const Pixmap& picture) {
    const int w = PixmapWidthOf(picture);
    const int h = PixmapHeightOf(picture);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) WritePixel(picture, x, y, ReadPixel(picture, x, y) | 0xFF000000u);
}

// Drawn after the copy was taken, so the picture never holds it; on a dark backing, so it reads
// over any screen, its second line moved down where the first one's ink would reach it.
void ShowSavingNotice() {
    struct NoticeLine {
        int font;
        int centreY;
        const char* text;
    };
    const int cx = Display.LogicalWidth / 2;
    const int cy = Display.LogicalHeight / 2;
    const std::array<NoticeLine, 2> lines{{{5, cy - 30, "Saving Screenshot"}, {6, cy + 30, "Sometimes, this takes a while!"}}};
    std::array<int, lines.size()> tops{};
    TextFlow flow;
    int halfWidth = 0;
    for (size_t i = 0; i < tops.size(); ++i) {
        SetTextFont(Assets.Fonts[lines[i].font]);
        tops[i] = flow.PlaceLine(lines[i].centreY - TextHeightOf() / 2);
        halfWidth = std::max(halfWidth, TextWidthOf(lines[i].text) / 2);
    }
    ApplyColour(0, 0, 0, NoticeBackingAlpha);
    DrawRect(cx - halfWidth - NoticeMargin, tops[0] - NoticeMargin, 2 * (halfWidth + NoticeMargin),
             flow.bottom - tops[0] + 2 * NoticeMargin);
    ApplyColour(255, 255, 255, 1);
    for (size_t i = 0; i < tops.size(); ++i) {
        SetTextFont(Assets.Fonts[lines[i].font]);
        DrawAlignedText(cx, tops[i], lines[i].text, AlignCentre, AlignStart);
    }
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

std::string FreeFileName(const std::string& name) {
    if (FileTypeOf(name) == 0) return name;
    const std::string stem = name.ends_with(PngExtension) ? name.substr(0, name.size() - PngExtension.size()) : name;
    for (int n = 2; n <= MaxSameNames; ++n) {
        const std::string numbered = stem + " " + std::to_string(n) + std::string(PngExtension);
        if (FileTypeOf(numbered) == 0) return numbered;
    }
    return name;
}

void TakeScreenshot() {
    LogLine("");
    LogLine("\tScreenshot");
    const bool inSharedFolder = ChangeDir("..");
    LogLine("\tGrabbing Screenshot");
    // What the screen shows, pixel for pixel: on a HiDPI screen or in a resized window that is
    // the picture at the screen's own pixels, not the display mode's.
    const PictureSize shown = BackBufferSize();
    const Pixmap picture = GrabPixmap(0, 0, shown.width, shown.height);
    ResetDrawState();
    MakeOpaque(picture);
    ShowSavingNotice();
    // Shots within one second would share a name; each keeps a file of its own.
    const std::string name = FreeFileName(ScreenshotFileName(CurrentDateText(), CurrentTimeText()));
    LogLine("\tSaving Screenshot : " + name);
    // Without the shared folder there is nowhere the shot belongs.
    const int saved = inSharedFolder ? SavePNG(picture, name, PngLevel) : 0;
    const std::string reason = inSharedFolder ? FileErrorText() : "the folder is missing";
    LogLine("\tSaved Screenshot " + std::to_string(saved));
    if (saved == 0) LogLine("\tThe screenshot could not be saved: " + reason);
    LogLine("");
    if (inSharedFolder) ChangeDir(GameFolder());
    AddMessage(saved == 1 ? "Saved Screenshot" : "Screenshot could not be saved: " + reason, 1);
}

}  // namespace fw
