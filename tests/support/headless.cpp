#include "tests/support/headless.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "config/controls.h"
#include "config/settings.h"
#include "config/settings_menu.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/game_identity.h"
#include "engine/game_values.h"
#include "engine/log.h"
#include "engine/pause.h"
#include "engine/selftest.h"
#include "engine/startup.h"
#include "scores/panel.h"
#include "scores/records.h"
#include "sound/effects.h"

#include <unistd.h>

namespace fs = std::filesystem;

HeadlessDisplay::HeadlessDisplay(int width, int height) {
    RigUseHeadless(true);
    RigUseVirtualClock(true, 0);
    RigSetVsync(false);
    if (!InitPlatform()) return;
    opened = OpenDisplay(width, height, 0, 60);
}

HeadlessDisplay::~HeadlessDisplay() {
    ShutdownPlatform();
    RigAllowHeadlessOpenGL(false);
    RigKeepSoftwareOpenGL(false);
    RigForceSse2(false);
    RigUseStockRenderer(false);
    SelectBackend(Backend::OpenGL);
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigSetModes({});
    RigRecordDrawing(false);
    RigDrawNothing(false);
    RigSetVsync(true);
    RigSetDate(0, 0, 0, 0, 0, 0);
    RigUseVirtualClock(false);
}

namespace {
std::unique_ptr<HeadlessDisplay> Current;
}

void HeadlessTest::SetUp() {
    Current = std::make_unique<HeadlessDisplay>();
    ASSERT_TRUE(Current->Opened()) << "the headless display did not open";
}

void HeadlessTest::TearDown() {
    Current.reset();
}

bool OpenSuiteDisplay(int width, int height) {
    Current = std::make_unique<HeadlessDisplay>(width, height);
    if (Current->Opened()) SetLogicalResolution(1280, 960);
    return Current->Opened();
}

void CloseSuiteDisplay() {
    Current.reset();
}

ScratchFolder::ScratchFolder() {
    previous = CurrentDir();
    std::string pattern = (fs::temp_directory_path() / "ttb-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
    if (!path.empty()) ChangeDir(path);
}

ScratchFolder::~ScratchFolder() {
    if (!previous.empty()) ChangeDir(previous);
    if (path.empty()) return;
    // A test may have made a folder read-only; open everything up again so it can go.
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
}

std::string GameFilesDir() {
    const char* game = std::getenv("TTB_GAME_DIR");
    return std::string(game && *game ? game : "/work/main/build/game") + "/Files/";
}

std::string SourceDir() {
    const char* source = std::getenv("TTB_SOURCE_DIR");
    return source && *source ? source : "/work/main";
}

uint32_t ScreenPixel(int x, int y) {
    return ReadPixel(GrabPixmap(x, y, 1, 1), 0, 0);
}

void ResetFramework() {
    Frame = {};
    Draw = {};
    Display = {};
    Config = {};
    CreateSettingsTables();
    Joysticks = {};
    Panel = {};
    Assets = {};
    Sfx = {};
    SelfTest = {};
    Pause = {};
    Hiscores = {};
    BuildScrambleKey();
    HiscorePanel = {};
    Game = {};
    Startup = {};
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::istringstream text(FileBytes(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void EnterGameTree(const std::filesystem::path& root) {
    const std::filesystem::path files = root / "Files";
    std::filesystem::create_directories(files / GameFolder());
    std::filesystem::current_path(files);
    OpenLog();
    std::filesystem::current_path(files / GameFolder());
}
