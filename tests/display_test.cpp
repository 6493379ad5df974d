#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/options.h"
#include "engine/selftest.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "sound/effects.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

const std::string FrameLine = "-=-=-=-=-=-=-=-=-=-=-=-=-=-";

std::vector<GraphicsMode> ModesOf(const std::vector<std::pair<int, int>>& sizes) {
    std::vector<GraphicsMode> modes;
    for (auto [w, h] : sizes) modes.push_back({w, h, 32, 60});
    return modes;
}

int CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

bool Logged(const std::string& line) {
    return CountOf(Log.LogLines, line) > 0;
}

// What body wrote on stderr.
std::string StderrOf(const std::function<void()>& body) {
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* capture = std::tmpfile();
    dup2(fileno(capture), 2);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(capture);
    std::string text;
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// A run folder of its own with the built common assets, and the game folder current, as start-up
// leaves it. Requests are small modes, so the frames cost little to draw, and every frame takes
// over 100 ms, so the self-test stops at its second step.
class DisplaySetup : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        CloseDisplay();
        root = fs::path(scratch.Path());
        fs::create_directories(root / "Files" / "285");
        std::error_code ignored;
        fs::copy(GameFilesDir() + "Common", root / "Files" / "Common", fs::copy_options::recursive, ignored);

        ResetFramework();
        RigSetModes(ModesOf({{320, 240}, {320, 180}, {320, 200}, {640, 480}, {800, 600}, {1024, 768},
                             {1280, 720}, {1366, 768}, {1280, 800}, {1680, 1050}, {1280, 1024},
                             {1920, 1080}}));
        Settings[ScreenWidth] = 320;
        Settings[ScreenHeight] = 240;
        RigSetSleepHook([] { RigAdvanceClock(100); });
        ASSERT_TRUE(ChangeDir("Files/"));
        OpenLog();
        ASSERT_TRUE(ChangeDir("285/"));
    }
    void TearDown() override {
        CloseLog();
        HeadlessTest::TearDown();
    }

    ScratchFolder scratch;
    fs::path root;
};

TEST(DisplayModes, UsableShapes) {
    struct Case {
        int w, h;
        bool usable;
    };
    const std::vector<Case> cases = {
        {800, 600, true},   {1024, 768, true},  {1280, 720, true},   {1366, 768, true},
        {1280, 800, true},  {1680, 1050, true}, {1920, 1080, true},  {1280, 1024, false},
        {1360, 768, false}, {1920, 1200, true}, {720, 480, false},
    };
    for (const Case& c : cases) EXPECT_EQ(UsableMode(c.w, c.h), c.usable) << c.w << "x" << c.h;
}

TEST(DisplayModes, LogicalSizes) {
    struct Case {
        int w, h;
        int lw, lh, widescreen;
    };
    const std::vector<Case> cases = {
        {800, 600, 1280, 960, 0},    {1024, 768, 1280, 960, 0},  {1366, 768, 1600, 900, 1},
        {1280, 720, 1600, 900, 1},   {1680, 1050, 1440, 900, 1}, {1280, 800, 1440, 900, 1},
        {1280, 1024, 1280, 960, 0},
    };
    for (const Case& c : cases) {
        const LogicalSize size = LogicalSizeFor(c.w, c.h);
        EXPECT_EQ(size.width, c.lw) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.lh) << c.w << "x" << c.h;
        EXPECT_EQ(size.widescreen, c.widescreen) << c.w << "x" << c.h;
    }
}

TEST_F(DisplaySetup, OneEntryPerSizeWhateverTheRatesAndDepths) {
    std::vector<GraphicsMode> modes;
    for (int depth : {16, 32})
        for (int hertz : {50, 60, 75}) modes.push_back({1920, 1080, depth, hertz});
    modes.push_back({800, 600, 32, 60});
    modes.push_back({1280, 1024, 32, 60});
    RigSetModes(modes);
    Settings[Fullscreen] = 1;
    Settings[ScreenWidth] = 1920;
    Settings[ScreenHeight] = 1080;
    BuildModeList();
    EXPECT_EQ(Display.ModeCount, 2);
    EXPECT_EQ(Display.ModeWidths[1], 1920);
    EXPECT_EQ(Display.ModeHeights[1], 1080);
    EXPECT_EQ(Display.ModeWidths[2], 800);
    EXPECT_EQ(Settings[ResolutionChoice], 1);
    EXPECT_EQ(Display.DisplayWidth, 1920);
    EXPECT_EQ(Display.DisplayHeight, 1080);
}

// In a window a request that is not listed keeps the mode used before.
TEST_F(DisplaySetup, UnusableOrUnlistedRequestKeepsThePreviousMode) {
    struct Case {
        const char* name;
        int reqW, reqH;
        int prevW, prevH;
        int choiceBefore;
        int w, h, choice;
    };
    const std::vector<Case> cases = {
        {"1280x1024 is not usable", 1280, 1024, 1024, 768, 6, 1024, 768, 6},
        {"first run falls back to 800x600", 1280, 1024, 800, 600, 0, 800, 600, 0},
        {"not listed", 2560, 1440, 1366, 768, 8, 1366, 768, 8},
        {"damaged request", -5, 0, 800, 600, 5, 800, 600, 5},
        {"listed and usable", 1680, 1050, 800, 600, 0, 1680, 1050, 10},
    };
    Settings[Fullscreen] = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display.DisplayWidth = c.prevW;
        Display.DisplayHeight = c.prevH;
        Settings[ResolutionChoice] = c.choiceBefore;
        Settings[ScreenWidth] = c.reqW;
        Settings[ScreenHeight] = c.reqH;
        BuildModeList();
        EXPECT_EQ(Display.ModeCount, 11 + 5);  // and the common sizes that fit the desktop
        EXPECT_EQ(Display.DisplayWidth, c.w);
        EXPECT_EQ(Display.DisplayHeight, c.h);
        EXPECT_EQ(Settings[ScreenWidth], c.w);
        EXPECT_EQ(Settings[ScreenHeight], c.h);
        EXPECT_EQ(Settings[ResolutionChoice], c.choice);
    }
}

// Where the platform lists only the desktop's own mode (Xvfb, some desktops), a window still
// opens at a common size that fits the desktop; full screen takes the desktop's.
TEST_F(DisplaySetup, InAWindowCommonSizesThatFitTheDesktopAreUsable) {
    const struct {
        int fullscreen;
        int reqW, reqH;
        int w, h;
    } cases[] = {
        {0, 1024, 768, 1024, 768},
        {0, 1280, 720, 1280, 720},
        {0, 1920, 1080, 1920, 1080},
        {0, 2560, 1440, 800, 600},  // larger than the desktop
        {0, 1000, 700, 800, 600},   // no common size
        {1, 1024, 768, 1920, 1080},
        {1, 1920, 1080, 1920, 1080},
    };
    RigSetModes({{1920, 1080, 24, 60}});
    for (const auto& c : cases) {
        Display = {};
        Settings[Fullscreen] = c.fullscreen;
        Settings[ScreenWidth] = c.reqW;
        Settings[ScreenHeight] = c.reqH;
        BuildModeList();
        const std::string what = std::to_string(c.reqW) + "x" + std::to_string(c.reqH) + " full screen " +
                                 std::to_string(c.fullscreen);
        EXPECT_EQ(Display.DisplayWidth, c.w) << what;
        EXPECT_EQ(Display.DisplayHeight, c.h) << what;
        EXPECT_EQ(Display.ModeWidths[1], 1920) << what;  // the platform's modes come first
        EXPECT_EQ(Display.ModeCount, c.fullscreen ? 1 : 13) << what;
    }
}

TEST_F(DisplaySetup, CrashMarkerSwitchesOnlyOpenGL) {
    struct Case {
        int engine;
        bool marker;
        int engineAfter;
        const char* driverLine;
    };
    const std::vector<Case> cases = {
        {0, false, 0, "\tUsing OpenGL Driver"},
        {0, true, 1, "\tUsing DirectX 9 Driver"},
        {1, true, 1, "\tUsing DirectX 9 Driver"},
        {2, true, 2, "\tUsing DirectX 7 Driver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "engine " << c.engine << " marker " << c.marker);
        Settings[GfxEngine] = c.engine;
        Settings[SlowSystem] = 0;
        if (c.marker) Close(OpenWrite("crash.dat"));
        Log.LogLines.clear();
        const std::string marker = (root / "Files" / "285" / "crash.dat").string();
        int flipsWithMarker = 0;
        RigSetFlipHook([&] { flipsWithMarker += FileTypeOf(marker) == 1; });
        const int flips = RigFlipCount();
        ApplyDisplaySettings();
        RigSetFlipHook(nullptr);
        EXPECT_EQ(Settings[GfxEngine], c.engineAfter);
        EXPECT_TRUE(Logged(c.driverLine));
        EXPECT_EQ(flipsWithMarker, RigFlipCount() - flips);
        EXPECT_EQ(FileTypeOf("crash.dat"), 0);
    }
}

// A marker held by another copy that is setting up its display now is no crash: the renderer
// stays, and the marker stays for that copy. Once that copy has died holding it, it is a crash's.
TEST_F(DisplaySetup, AMarkerHeldByALiveCopyIsNoCrash) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        FileLock marker = HoldMarkerFile("crash.dat");
        const char held = marker ? 1 : 0;
        (void)!write(ready[1], &held, 1);
        pause();
        std::_Exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    Settings[GfxEngine] = 0;
    ApplyDisplaySettings();
    EXPECT_EQ(Settings[GfxEngine], 0);
    EXPECT_TRUE(Logged("\tUsing OpenGL Driver"));
    EXPECT_EQ(FileTypeOf("crash.dat"), 1);

    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    Log.LogLines.clear();
    ApplyDisplaySettings();
    EXPECT_EQ(Settings[GfxEngine], 1);
    EXPECT_TRUE(Logged("\tUsing DirectX 9 Driver"));
    EXPECT_EQ(FileTypeOf("crash.dat"), 0);
}

TEST_F(DisplaySetup, FirstSetupLogsAFramedBlockAndSetsTheLogicalSize) {
    Settings[ScreenWidth] = 320;
    Settings[ScreenHeight] = 180;
    ApplyDisplaySettings();

    EXPECT_EQ(Display.LogicalWidth, 1600);
    EXPECT_EQ(Display.LogicalHeight, 900);
    EXPECT_EQ(Settings[Widescreen], 1);
    EXPECT_EQ(Display.DisplayShown, 1);
    const std::vector<std::string>& lines = Log.LogLines;
    const auto open = std::find(lines.begin(), lines.end(), FrameLine);
    ASSERT_NE(open, lines.end());
    const std::vector<std::string> head = {FrameLine, "Applying Graphical Settings",
                                           "\tUsing OpenGL Driver", "\tResolution : 320x180,0",
                                           "\tWidescreen mode!"};
    ASSERT_GE(lines.end() - open, static_cast<long>(head.size()));
    EXPECT_EQ(std::vector<std::string>(open, open + head.size()), head);
    EXPECT_EQ(lines.back(), FrameLine);
    EXPECT_EQ(CountOf(lines, FrameLine), 2);
    EXPECT_TRUE(Logged("Engine Test Results"));
    EXPECT_FALSE(Logged("\tChanged Graphics Mode ingame."));
    EXPECT_EQ(CurrentDir(), (root / "Files" / "285").string());
}

TEST_F(DisplaySetup, ApplyInARunningProgramReopensAndRetests) {
    ApplyDisplaySettings();
    // The first test found a slow machine; this one counts every frame it presents.
    Settings[SlowSystem] = 0;
    const int flips = RigFlipCount();
    Settings[ScreenWidth] = 320;
    Settings[ScreenHeight] = 200;
    ApplyDisplaySettings();

    EXPECT_EQ(Display.LogicalWidth, 1440);
    EXPECT_EQ(Display.LogicalHeight, 900);
    EXPECT_TRUE(Logged("\tChanged Graphics Mode ingame."));
    EXPECT_TRUE(Logged("\tWidescreen mode B (10:16)!"));
    EXPECT_EQ(CountOf(Log.LogLines, FrameLine), 4);
    EXPECT_EQ(CountOf(Log.LogLines, "Engine Test Results"), 2);
    // The self-test's frames only: no first frame with the jingle this time.
    EXPECT_EQ(RigFlipCount() - flips, 1 + 30 + 20);
}

// A listed mode the screen has at no depth of 32, 24 or 16 bits opens a window, and says so.
TEST_F(DisplaySetup, FullScreenWithoutADepthOpensAWindowAndSaysSo) {
    RigSetModes({{1920, 1080, 32, 60}, {640, 480, 8, 60}});
    Settings[Fullscreen] = 1;
    Settings[ScreenWidth] = 640;
    Settings[ScreenHeight] = 480;
    const std::string said = StderrOf([] { ApplyDisplaySettings(); });
    EXPECT_TRUE(Logged("\tResolution : 640x480,0"));
    EXPECT_EQ(Settings[Fullscreen], 1);
    ASSERT_FALSE(Messages.MessageList.empty());
    EXPECT_EQ(Messages.MessageList.front().txt, "Can't set to fullscreen in this resolution.");
    EXPECT_TRUE(Logged("\tCan't set to fullscreen in this resolution."));
    EXPECT_NE(said.find("Can't set to fullscreen in this resolution."), std::string::npos) << said;
}

// Full screen at a size the screen cannot take goes to the nearest it can, saying so in the log
// and on stderr; a request from the settings file is settled there, one from the command line is
// not written back. --fullscreen alone asks for the desktop's own size.
TEST_F(DisplaySetup, FullScreenTakesTheNearestSizeTheScreenHasAndSaysSo) {
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> screen;  // the largest is the desktop
        RunOptions run;
        int savedW, savedH;
        int w, h;
        const char* note;  // "" for none
        int savedAfterW, savedAfterH;
    } cases[] = {
        {"--fullscreen alone on 1920x1080", {{1920, 1080}}, {1, 0, 0, -1}, 800, 600, 1920, 1080, "", 800, 600},
        {"--fullscreen alone on 1366x768", {{1366, 768}}, {1, 0, 0, -1}, 800, 600, 1366, 768, "", 800, 600},
        {"--fullscreen alone among many modes", {{800, 600}, {1024, 768}, {1920, 1080}}, {1, 0, 0, -1}, 800, 600, 1920,
         1080, "", 800, 600},
        {"--fullscreen --size a listed mode", {{800, 600}, {1024, 768}, {1920, 1080}}, {1, 1024, 768, -1}, 800, 600,
         1024, 768, "", 800, 600},
        {"--fullscreen --size not listed", {{1920, 1080}}, {1, 1024, 768, -1}, 800, 600, 1920, 1080,
         "Fullscreen at 1024x768 is not possible here; using 1920x1080", 800, 600},
        {"saved full screen, not listed", {{1280, 720}, {1920, 1080}}, {}, 800, 600, 1280, 720,
         "Fullscreen at 800x600 is not possible here; using 1280x720", 1280, 720},
        {"saved full screen, listed", {{800, 600}, {1920, 1080}}, {}, 800, 600, 800, 600, "", 800, 600},
    };
    // What is drawn does not matter here, and full-sized frames cost.
    RigDrawNothing(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFramework();
        Log.LogLines.clear();
        std::vector<std::pair<int, int>> screen = c.screen;
        RigSetModes(ModesOf(screen));
        Options = c.run;
        Settings[Fullscreen] = 1;
        Settings[ScreenWidth] = c.savedW;
        Settings[ScreenHeight] = c.savedH;
        const std::string said = StderrOf([] { ApplyDisplaySettings(); });
        Options = {};
        EXPECT_EQ(Display.DisplayWidth, c.w);
        EXPECT_EQ(Display.DisplayHeight, c.h);
        EXPECT_TRUE(Logged("\tResolution : " + std::to_string(c.w) + "x" + std::to_string(c.h) + ",32"));
        EXPECT_EQ(Display.FullscreenInUse, 1);
        EXPECT_TRUE(Messages.MessageList.empty());
        const std::string note = c.note;
        EXPECT_EQ(Logged("\t" + note), !note.empty());
        EXPECT_EQ(said.find(note.empty() ? "Fullscreen at" : note) != std::string::npos, !note.empty()) << said;
        EXPECT_EQ(Settings[ScreenWidth], c.savedAfterW);
        EXPECT_EQ(Settings[ScreenHeight], c.savedAfterH);
    }
}

// A desktop whose shape is none of 16:9, 16:10 and 4:3 is taken as it is, without a mode switch;
// the display is the largest of those shapes inside it, and the picture shows between bars.
TEST_F(DisplaySetup, FullScreenOnADesktopOfAnotherShapeLetterboxesTheLargestShapeThatFits) {
    const struct {
        int desktopW, desktopH;
        int w, h, logicalW, logicalH;
    } cases[] = {
        {1280, 1024, 1280, 960, 1280, 960},
        {1360, 768, 1360, 765, 1600, 900},
        {2560, 1080, 1920, 1080, 1600, 900},
        {1920, 1200, 1920, 1200, 1440, 900},
    };
    RigDrawNothing(true);
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.desktopW) + "x" + std::to_string(c.desktopH);
        SCOPED_TRACE(what);
        ResetFramework();
        RigSetModes(ModesOf({{c.desktopW, c.desktopH}}));
        const GraphicsMode fit = DesktopFit();
        EXPECT_EQ(fit.width, c.w);
        EXPECT_EQ(fit.height, c.h);
        Options = {1, 0, 0, -1};
        Settings[ScreenWidth] = 800;
        Settings[ScreenHeight] = 600;
        const std::string said = StderrOf([] { ApplyDisplaySettings(); });
        Options = {};
        EXPECT_EQ(Display.DisplayWidth, c.w);
        EXPECT_EQ(Display.DisplayHeight, c.h);
        EXPECT_EQ(Display.LogicalWidth, c.logicalW);
        EXPECT_EQ(Display.LogicalHeight, c.logicalH);
        EXPECT_EQ(Display.FullscreenInUse, 1);
        EXPECT_TRUE(Messages.MessageList.empty());
        EXPECT_EQ(said.find("Fullscreen at"), std::string::npos) << said;
    }
}

// The player can drag a window smaller, but not so small that the picture shows at less than half
// the logical screen each way: there text raised to 10 points is 20 logical units high.
TEST_F(DisplaySetup, AWindowNeverShowsThePictureSmallerThanHalfTheLogicalScreen) {
    const struct {
        int w, h;
        std::array<int, 4> smallest;  // the shown area in the smallest window
    } cases[] = {
        {800, 600, {0, 0, 640, 480}},
        {1920, 1080, {0, 0, 800, 450}},
        {1280, 800, {0, 0, 720, 450}},
    };
    RigDrawNothing(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        Settings[ScreenWidth] = c.w;
        Settings[ScreenHeight] = c.h;
        ApplyDisplaySettings();
        RigResizeWindow(200, 100);
        EXPECT_EQ(RigShownArea(), c.smallest);
        RigResizeWindow(c.w + 100, c.h);
        EXPECT_EQ(RigShownArea()[2], c.w);
    }
}

TEST_F(DisplaySetup, FullScreenPicksTheDeepestListedDepth) {
    RigSetModes({{320, 240, 16, 60}, {320, 240, 24, 60}});
    Settings[Fullscreen] = 1;
    ApplyDisplaySettings();
    EXPECT_TRUE(Logged("\tResolution : 320x240,24"));
    EXPECT_TRUE(Messages.MessageList.empty());
}

#if !defined(TTB_SANITIZED)
// Mesa made to run OpenGL on the processor, as on a machine with no GPU: the OpenGL kind draws with
// the software renderer, the log says so beside the driver line, the setting stays the player's
// choice, and the settings panel names what really draws. Kept on OpenGL, it draws with OpenGL.
TEST_F(DisplaySetup, OpenGLOnASoftwareRasteriserDrawsWithTheSoftwareRendererAndSaysSo) {
    struct Case {
        bool keepOpenGL;
        const char* renderer;
        const char* label;
    };
    for (const Case& c : {Case{false, "software", "OpenGL|Software in use"}, Case{true, "opengl", "OpenGL|Optimum"}}) {
        SCOPED_TRACE(c.renderer);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        RigAllowHeadlessOpenGL(true);
        RigKeepSoftwareOpenGL(c.keepOpenGL);
        Settings[GfxEngine] = 0;
        Log.LogLines.clear();
        ApplyDisplaySettings();
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
        EXPECT_EQ(ActiveRendererName(), c.renderer);
        EXPECT_EQ(Settings[GfxEngine], 0);
        const auto driver = std::find(Log.LogLines.begin(), Log.LogLines.end(), "\tUsing OpenGL Driver");
        ASSERT_NE(driver, Log.LogLines.end());
        const auto drawing = std::find_if(Log.LogLines.begin(), Log.LogLines.end(), [](const std::string& line) {
            return line.rfind("\tDrawing with ", 0) == 0;
        });
        if (c.keepOpenGL) {
            EXPECT_EQ(drawing, Log.LogLines.end());
        } else {
            ASSERT_NE(drawing, Log.LogLines.end());
            EXPECT_EQ(drawing - driver, 2) << "beside the driver and resolution lines";
            EXPECT_EQ(drawing->rfind("\tDrawing with the software renderer: OpenGL here is ", 0), 0u) << *drawing;
            EXPECT_NE(drawing->find("a software rasteriser"), std::string::npos) << *drawing;
        }
        EXPECT_EQ(EngineLabel(0, "OpenGL|Optimum"), c.label);
        EXPECT_EQ(EngineLabel(1, "DirectX 9|Alternative"), "DirectX 9|Alternative");
    }
    RigKeepSoftwareOpenGL(false);
}
#endif

// Without EGL there is no OpenGL of any kind: each renderer that refused, and why, is a detail line
// after the driver line, which still names the player's choice; then the one that draws.
TEST_F(DisplaySetup, EachRendererThatRefusesIsLoggedAfterTheDriverLine) {
    setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
    RigAllowHeadlessOpenGL(true);
    Settings[GfxEngine] = 0;
    Log.LogLines.clear();
    ApplyDisplaySettings();
    unsetenv("SDL_VIDEO_EGL_DRIVER");
    EXPECT_EQ(ActiveRendererName(), "software");
    const auto driver = std::find(Log.LogLines.begin(), Log.LogLines.end(), "\tUsing OpenGL Driver");
    ASSERT_GE(Log.LogLines.end() - driver, 5);
    const std::vector<std::string> starts = {"\tResolution : 320x240,0", "\tOpenGL 3.3 refused: ",
                                             "\tOpenGL ES 2 refused: ",
                                             "\tDrawing with the software renderer: no OpenGL 3.3 context"};
    for (size_t i = 0; i < starts.size(); ++i) {
        const std::string& line = driver[static_cast<ptrdiff_t>(i) + 1];
        EXPECT_EQ(line.rfind(starts[i], 0), 0u) << line;
    }
}

TEST_F(DisplaySetup, LeavingDuringTheSelfTestRemovesTheMarker) {
    int flips = 0;
    RigSetFlipHook([&] {
        if (++flips == 10) throw ProgramEnd{};
    });
    EXPECT_THROW(ApplyDisplaySettings(), ProgramEnd);
    EXPECT_EQ(FileTypeOf("crash.dat"), 0);
}

}  // namespace
