// A shared headless set-up for tests: the rig's offscreen display on the layer's own software
// renderer (the rig's choice, unless a test allows OpenGL), the virtual clock, and scratch folders
// that never touch the source tree or the shared build.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/rig/rig.h"

namespace fw {

// Starts the layer headless with the virtual clock at 0 and Flip(-1)'s own wait switched off, and
// opens an 800 x 600 window (logical size the same) on the software renderer. Everything the rig
// was told is undone again on destruction, so the next test starts clean.
class HeadlessDisplay {
public:
    explicit HeadlessDisplay(int width = 800, int height = 600);
    ~HeadlessDisplay();
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;
    bool Opened() const { return opened; }

private:
    bool opened = false;
};

// A HeadlessDisplay of w x h pixels under the 1280 x 960 logical screen, kept from a suite's
// SetUpTestSuite to its TearDownTestSuite; false when it did not open.
bool OpenSuiteDisplay(int width, int height);
void CloseSuiteDisplay();

// A gtest fixture owning a HeadlessDisplay for each test.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// An empty temporary folder made current for the life of the object; the previous current folder
// comes back and the folder is removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path; }

private:
    std::string path;
    std::string previous;
};

// The texts of what was drawn that read exactly so, in drawing order.
std::vector<DrawnText> TextsReading(const DrawnFrame& frame, const std::string& text);

// The staged game tree's shared files folder: "<TTB_GAME_DIR>/Files/", or else the one of the build
// the test was built in (its game/ beside the test's tests/).
std::string GameFilesDir();
// The source tree: "<TTB_SOURCE_DIR>", or else the one the test was built from.
std::string SourceDir();
// One pixel of the back buffer, 0xAARRGGBB, in display pixels.
uint32_t ScreenPixel(int x, int y);

// A file's bytes (empty when it cannot be read), and its lines without their CR LF.
std::string FileBytes(const std::filesystem::path& path);
std::vector<std::string> FileLines(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Each expected line is found in lines after the previous one.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected);

// Runs body in a child process and returns its exit code, or 100 + the signal that ended it, or
// -1 when it was still running after a minute, four in a sanitized build (it is then killed).
int InChild(const std::function<int()>& body);
// The exit code of a child that could not set up what it needs (InChild).
constexpr int ChildCannotSetUp = 77;
// As InChild, and what the child wrote into its report comes back to the parent.
struct ChildRun {
    int code = -1;
    std::string report;
};
ChildRun InChildReporting(const std::function<int(std::string& report)>& body);
// In a child process: mounts the folder read-only in a mount namespace of the child's own, so
// root is stopped too; false when this machine allows no such namespace. The current folder is
// entered again, so relative paths go through the new mount.
bool MountReadOnly(const std::string& folder);

}  // namespace fw
