// Text on the real rasterised frame, on every renderer: a hiscore row named "Illillill Wilhelmina"
// shows each of its nine stems wherever the display is not a whole multiple of the logical screen,
// in a window the player resized, and on a HiDPI screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/game_identity.h"
#include "core/log.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/hiscore_panel.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

struct Renderer {
    Backend backend;
    const char* name;
    const char* label;
};

struct Screen {
    const char* name;
    int displayW, displayH;
    int windowW, windowH;  // 0: the display's size
    float pixelScale;      // 0: none
};

const std::vector<Screen> Screens = {
    {"a 1366x768 screen", 1366, 768, 0, 0, 0},
    {"an 800x600 display in a 1000x480 window", 800, 600, 1000, 480, 0},
    {"an 800x600 display on a 2x HiDPI screen", 800, 600, 0, 0, 2},
};

class CrispText : public ::testing::TestWithParam<Renderer> {
protected:
    // Opens the display as set, with the game's fonts loaded for it, and returns the table's rows
    // as drawn: "Illillill Wilhelmina" above "Wilhelmina".
    std::vector<DrawnText> DrawTable(const Screen& s) {
        display.reset();
        RigAllowHeadlessOpenGL(true);
        RigKeepSoftwareOpenGL(true);
        SelectBackend(GetParam().backend);
        display = std::make_unique<HeadlessDisplay>(s.displayW, s.displayH);
        EXPECT_TRUE(display->Opened());
        EXPECT_EQ(ActiveRendererName(), GetParam().name);
        ResetFramework();
        RigSetPixelScale(s.pixelScale);
        if (s.windowW > 0) RigResizeWindow(s.windowW, s.windowH);
        Display.DisplayWidth = s.displayW;
        Display.DisplayHeight = s.displayH;
        const LogicalSize logical = LogicalSizeFor(s.displayW, s.displayH);
        Display.LogicalWidth = logical.width;
        Display.LogicalHeight = logical.height;
        SetLogicalResolution(logical.width, logical.height);
        Display.DisplayShown = 1;
        CloseLog();
        EnterGameTree(scratch.Path());
        const fs::path common = fs::path(scratch.Path()) / "Files" / "Common";
        std::error_code ignored;
        fs::copy(GameFilesDir() + "Common", common, fs::copy_options::recursive, ignored);
        LoadCommonObjects();
        for (const char* name : {"Illillill Wilhelmina", "Wilhelmina"}) {
            auto record = std::make_shared<Scores>();
            record->Name = name;
            record->Score = name[0] == 'I' ? 2000 : 1000;
            Hiscores.LocalScores.push_back(record);
        }
        RigRecordDrawing(true);
        BeginFrame(1);
        const int panelW = HiscorePanelWidth();
        DrawHiscorePanel(Display.LogicalWidth - (panelW + 5), panelW, 0, 0, 0, 1);
        std::vector<DrawnText> rows;
        for (const char* name : {"Illillill Wilhelmina", "Wilhelmina"}) {
            const std::vector<DrawnText> found = TextsReading(RigDrawnSoFar(), name);
            if (!found.empty()) rows.push_back(found.front());
        }
        return rows;
    }

    void TearDown() override {
        CloseLog();
        display.reset();
    }

    std::unique_ptr<HeadlessDisplay> display;
    ScratchFolder scratch;
};

// Runs of lit pixels along a row of the back buffer: the stems a scan line crosses.
int InkRuns(int x, int y, int w) {
    const Pixmap row = GrabPixmap(x, y, w, 1);
    int runs = 0;
    bool inInk = false;
    for (int i = 0; i < w; ++i) {
        const bool lit = ((ReadPixel(row, i, 0) >> 8) & 0xFF) >= 96;
        if (lit && !inInk) runs += 1;
        inInk = lit;
    }
    return runs;
}

TEST_P(CrispText, EveryStemOfAHiscoreNameShows) {
    for (const Screen& s : Screens) {
        SCOPED_TRACE(s.name);
        const std::vector<DrawnText> rows = DrawTable(s);
        ASSERT_EQ(rows.size(), 2u);
        const PictureSize shown = BackBufferSize();
        const float scale = s.pixelScale > 0 ? s.pixelScale : 1;
        const int windowH = s.windowH > 0 ? s.windowH : s.displayH;
        EXPECT_EQ(shown.height, static_cast<int>(windowH * scale)) << "the picture is drawn at the pixels it shows at";
        // Line for line, the names differ by "Illillill " alone; across the lower half of the
        // letters, where every one of them is a stem, that is nine runs more.
        const DrawnText& named = rows[0];
        const DrawnText& plain = rows[1];
        const float px = named.paint.pixels.x;
        const float py = named.paint.pixels.y;
        const int left = static_cast<int>(named.box.left * px) - 2;
        // The line as measured, and room for glyphs the screen's hinting set a little wider.
        const int width = static_cast<int>((named.box.right - named.box.left) * px * 1.2f) + 8;
        const int middle = static_cast<int>((named.ink.top + named.ink.bottom) / 2 * py);
        const int bottom = static_cast<int>(named.ink.bottom * py) - 1;
        const int apart = static_cast<int>(std::lround(plain.box.top * py) - std::lround(named.box.top * py));
        ASSERT_GE(bottom - middle, 2);
        for (int y = middle; y < bottom; ++y) {
            EXPECT_EQ(InkRuns(left, y, width) - InkRuns(left, y + apart, width), 9) << "at pixel row " << y;
        }
    }
}

const Renderer Software{Backend::Direct3D7, "software", "Software"};

// As the drawing tests: a sanitizer build draws on the software renderer only.
#if defined(TTB_SANITIZED)
INSTANTIATE_TEST_SUITE_P(Renderers, CrispText, ::testing::Values(Software),
                         [](const auto& info) { return std::string(info.param.label); });
#else
INSTANTIATE_TEST_SUITE_P(Renderers, CrispText,
                         ::testing::Values(Software, Renderer{Backend::OpenGL, "opengl", "LayerOpenGL"},
                                           Renderer{Backend::Direct3D9, "opengles2", "SdlOpenGLES2"}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

}  // namespace
