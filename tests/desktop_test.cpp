// The real game on the desktops Linux runs: natively on Wayland with each renderer, under weston
// driven by tests/e2e/wayland.sh, and the way it ends where there is no display to run on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a sanitizer build, Mesa's drivers and the title-bar plugin keep memory to the end and are
// unloaded before the leak checker runs, so it can tell no one's leaks from the game's there:
// leaks are left out, as in the other runs of the real game; every other check stays on.
std::string LeakRules() {
    const char* set = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (set ? set : "detect_leaks=0") + " ";
}

// The game and its files staged in a scratch folder, as the build leaves them.
class StagedGame : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path staged = GameFilesDir() + "..";
        game = fs::path(scratch.Path()) / "game";
        fs::create_directories(game);
        fs::copy_file(staged / "tippy-toppy-blasty", game / "tippy-toppy-blasty");
        fs::copy(staged / "Files", game / "Files", fs::copy_options::recursive);
    }
    std::vector<std::string> Logged() const { return FileLines(game / "Files" / "Debug.txt"); }

    ScratchFolder scratch;
    fs::path game;
};

class NativeWayland : public StagedGame, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v weston >/dev/null && command -v Xvfb >/dev/null && "
                              "command -v xdotool >/dev/null && command -v import >/dev/null"), 0)
            << "weston, Xvfb, xdotool and ImageMagick are needed (make test installs them)";
        StagedGame::SetUp();
    }

    int Play(const std::string& round, int scale = 1) {
        const std::string command = LeakRules() + SourceDir() + "/tests/e2e/wayland.sh '" + game.string() + "' " +
                                    GetParam() + " " + round + " " + std::to_string(scale);
        const int status = std::system(command.c_str());
        std::ifstream log(game / "wayland.log");
        std::cerr << "---- " << GetParam() << ", " << round << ", scale " << scale << " ----\n" << log.rdbuf() << "\n";
        return ExitCodeOf(status);
    }
    // The one screenshot the run took with F11, and the compositor's screen (the first capture) after it.
    void Pictures(Pixmap& shot, Pixmap& screen, const std::string& screenFile = "root.png") const {
        // The newest shot, should a key pressed again have made a second one.
        fs::path newest;
        for (const auto& entry : fs::directory_iterator(game / "Files"))
            if (entry.path().extension() == ".png" &&
                (newest.empty() || entry.last_write_time() > fs::last_write_time(newest)))
                newest = entry.path();
        ASSERT_FALSE(newest.empty());
        shot = LoadPixmap(newest.string());
        screen = LoadPixmap((game / screenFile).string());
        ASSERT_TRUE(shot);
        ASSERT_TRUE(screen);
    }
};

// The mean difference, summed over the channels, between the picture and the place of the screen
// that shows it best, over a grid of the picture's pixels. A place is measured only where most of
// a few pixels spread over the picture agree already, which keeps the search short.
double BestMatch(const Pixmap& picture, const Pixmap& screen) {
    const int w = PixmapWidthOf(picture), h = PixmapHeightOf(picture);
    const auto difference = [&](int x, int y, int left, int top) {
        const uint32_t p = ReadPixel(picture, x, y), q = ReadPixel(screen, left + x, top + y);
        int total = 0;
        for (int shift : {0, 8, 16}) total += std::abs(int((p >> shift) & 255) - int((q >> shift) & 255));
        return total;
    };
    std::vector<std::pair<int, int>> anchors, grid;
    for (int y = h / 8; y < h; y += h / 4)
        for (int x = w / 8; x < w; x += w / 4) anchors.emplace_back(x, y);
    for (int y = 12; y < h; y += 25)
        for (int x = 12; x < w; x += 25) grid.emplace_back(x, y);
    double best = std::numeric_limits<double>::max();
    for (int top = 0; top + h <= PixmapHeightOf(screen); ++top)
        for (int left = 0; left + w <= PixmapWidthOf(screen); ++left) {
            int misses = 0;
            for (const auto& [x, y] : anchors)
                if (difference(x, y, left, top) > 48 && ++misses > 3) break;
            if (misses > 3) continue;
            double total = 0;
            for (const auto& [x, y] : grid) total += difference(x, y, left, top);
            best = std::min(best, total / grid.size());
        }
    return best;
}

// How far the picture's pixels lie from their mean, summed over the channels: a blank one is 0.
double Spread(const Pixmap& picture) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < PixmapHeightOf(picture); y += 10)
        for (int x = 0; x < PixmapWidthOf(picture); x += 10) pixels.push_back(ReadPixel(picture, x, y));
    double spread = 0;
    for (int shift : {0, 8, 16}) {
        double mean = 0;
        for (uint32_t p : pixels) mean += (p >> shift) & 255;
        mean /= pixels.size();
        for (uint32_t p : pixels) spread += std::abs(((p >> shift) & 255) - mean) / pixels.size();
    }
    return spread;
}

// In a window, the title shows on the compositor's screen as the game drew it, and SIGTERM saves
// and ends with 0. Full screen, the display set up again from the settings panel opens again, and
// a game started and the compositor killed saves and ends with 0 at once, with no exit screen
// left waiting for a key.
TEST_P(NativeWayland, ShowsTheTitleAndSavesOnEveryWayOut) {
    ASSERT_EQ(Play("shown"), 0);
    ExpectInOrder(Logged(), {"\tResolution : 800x600,0", "Finished Loading", "\tSaved Screenshot 1",
                             "Ending on signal SIGTERM", "\tSetup.ini saved", "\tnuscores.dat saved"});
    Pixmap shot, screen;
    ASSERT_NO_FATAL_FAILURE(Pictures(shot, screen));
    EXPECT_EQ(PixmapWidthOf(shot), 800);
    EXPECT_GT(Spread(shot), 40.0) << "the title is not drawn";
    EXPECT_LT(BestMatch(shot, screen), 15.0) << "weston does not show what the game drew";

    ASSERT_EQ(Play("lost"), 0);
    // "Apply" with the panel's display rows untouched keeps the display the command line chose.
    ExpectInOrder(Logged(), {"\tResolution : 1024x768,32", "Finished Loading", "\tChanged Graphics Mode ingame.",
                             "\tResolution : 1024x768,32", "Display lost", "\tSetup.ini saved", "\tnuscores.dat saved"});
    for (const std::string& line : Logged()) EXPECT_NE(line, "Closing Up");
}

// Full screen, then a window chosen in the settings panel and applied: the compositor shows the
// new window as the game drew it, at weston's scales 1 and 2 (where a window's pixels are 2 x 2
// of the screen's, and so is the shot).
TEST_P(NativeWayland, FullScreenToAWindowShowsTheWindow) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        for (const auto& entry : fs::directory_iterator(game / "Files"))
            if (entry.path().extension() == ".png") fs::remove(entry.path());
        ASSERT_EQ(Play("windowed", scale), 0);
        ExpectInOrder(Logged(), {"\tResolution : 1024x768,32", "Finished Loading", "\tChanged Graphics Mode ingame.",
                                 "\tResolution : 800x600,0", "\tSaved Screenshot 1", "Ending on signal SIGTERM"});
        Pixmap shot, screen;
        ASSERT_NO_FATAL_FAILURE(Pictures(shot, screen, "root-1.png"));
        EXPECT_GT(Spread(shot), 40.0) << "the title is not drawn";
        double best = BestMatch(shot, screen);
        for (const char* later : {"root-2.png", "root-3.png", "root-4.png"}) {
            const Pixmap again = LoadPixmap((game / later).string());
            if (again) best = std::min(best, BestMatch(shot, again));
        }
        // A black output matches nowhere (no place passes the anchors); the title's drift between
        // the shot and a capture on a loaded machine has measured up to 29.
        EXPECT_LT(best, 40.0) << "weston does not show what the game drew";
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, NativeWayland, ::testing::Values("dx7", "opengl", "dx9"),
                         [](const auto& renderer) { return std::string(renderer.param); });

// An X display number nobody serves.
std::string UnservedXDisplay() {
    int number = 900;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    return ":" + std::to_string(number);
}

using DisplayExits = StagedGame;

// Without a display to run on the game says why on stderr and ends with exit code 2, whatever the
// reason: none named, the one named not answering, or no window opening on it. SDL would otherwise
// go on to a driver that shows nothing; asked for by name, that one runs.
TEST_F(DisplayExits, NoDisplayEndsWithCodeTwoAndSaysWhy) {
    const std::string dead = (fs::path(scratch.Path()) / "no-compositor").string();
    const std::string bare = "exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
    const std::string unserved = UnservedXDisplay();
    const struct {
        const char* name;
        std::string script;
        int code;
        std::string said;  // the start of a line of stderr
    } cases[] = {
        {"neither display named", bare + "./tippy-toppy-blasty", 2,
         "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"an X display nobody serves", bare + "DISPLAY=" + unserved + " ./tippy-toppy-blasty", 2,
         "no display: DISPLAY=" + unserved + " cannot be reached"},
        {"a Wayland socket nobody serves", bare + "WAYLAND_DISPLAY=" + dead + " ./tippy-toppy-blasty", 2,
         "no display: WAYLAND_DISPLAY=" + dead + " cannot be reached"},
        // An X server on a display number of its own choosing, as tests run side by side.
        {"an X display that opens no window",
         "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display 2>/dev/null & server=$!\n"
         "for _ in $(seq 1 100); do [ -s display ] && break; sleep 0.1; done\n"
         "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:$(cat display) SDL_VIDEO_X11_WINDOW_VISUALID=0x7fff "
         "./tippy-toppy-blasty\ncode=$?\nkill $server\nexit $code\n", 2,
         "no display: no window of 800x600 could be opened"},
        {"the offscreen driver asked for by name",
         "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen ./tippy-toppy-blasty & game=$!\n"
         "for _ in $(seq 1 600); do grep -q 'Finished Loading' Files/Debug.txt && break; sleep 0.1; done\n"
         "kill -TERM $game; wait $game\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(game / "Files" / "Debug.txt");
        WriteBytes(game / "run.sh", c.script + "\n");
        // A game that runs where it should not would run unseen for ever.
        const std::string command = "cd '" + game.string() + "' && " + LeakRules() +
                                    "timeout -k 5 120 bash run.sh 2>stderr.txt >/dev/null";
        EXPECT_EQ(ExitCodeOf(std::system(command.c_str())), c.code);
        const std::vector<std::string> said = FileLines(game / "stderr.txt");
        if (c.code == 0) {
            ExpectInOrder(Logged(), {"Finished Loading", "Ending on signal SIGTERM", "\tSetup.ini saved"});
            continue;
        }
        bool found = false;
        for (const std::string& line : said) found = found || line.rfind(c.said, 0) == 0;
        EXPECT_TRUE(found) << "stderr: " << FileBytes(game / "stderr.txt");
    }
}

}  // namespace
