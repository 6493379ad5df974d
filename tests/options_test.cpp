/*
 * Checks the command-line parser, then checks that the usage text, the manual page and the README
 * agree. Parse puts a program name before the given words and passes ParseCommandLine an argv of
 * pointers into its own copy of those words. The table cases compare the action and four option
 * fields, where -1 for fullscreen and renderer and 0 for the size mean that none was given.
 * Refusals are matched by a substring of the error. The documentation checks read files under
 * SourceDir and compare the option names and the exit-status wording.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/options.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

// words is taken by value, so the char pointers taken from it are writable and stay valid for the
// whole ParseCommandLine call.
CommandLine Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "tippy-toppy-blasty");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Short options may repeat and bundle, so -wrdx7 means -w -r dx7 and r takes the rest of the word
// as its value. The size accepts x or X. --win is taken as --windowed. With --version and --help
// together, Help wins. The renderers map to opengl 0, dx9 1 and dx7 2.
TEST(CommandLine, OptionsParseIntoThisRunsValues) {
    const struct {
        std::vector<std::string> words;
        CommandLineAction action;
        int32_t fullscreen, width, height, gfxEngine;
    } cases[] = {
        {{}, CommandLineAction::Run, -1, 0, 0, -1},
        {{"--windowed"}, CommandLineAction::Run, 0, 0, 0, -1},
        {{"--fullscreen", "--size", "1024x768"}, CommandLineAction::Run, 1, 1024, 768, -1},
        {{"--size=1280X720", "--renderer=dx9"}, CommandLineAction::Run, -1, 1280, 720, 1},
        {{"-w", "-w", "-r", "dx7"}, CommandLineAction::Run, 0, 0, 0, 2},
        {{"-wrdx7"}, CommandLineAction::Run, 0, 0, 0, 2},
        {{"--fullscreen"}, CommandLineAction::Run, 1, 0, 0, -1},
        {{"--renderer", "opengl", "--size", "800x600"}, CommandLineAction::Run, -1, 800, 600, 0},
        {{"--win"}, CommandLineAction::Run, 0, 0, 0, -1},
        {{"--version"}, CommandLineAction::Version, -1, 0, 0, -1},
        {{"--version", "--help"}, CommandLineAction::Help, -1, 0, 0, -1},
        {{"-h"}, CommandLineAction::Help, -1, 0, 0, -1},
    };
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.words);
        const std::string what = ::testing::PrintToString(c.words);
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.options.Fullscreen, c.fullscreen) << what;
        EXPECT_EQ(line.options.Width, c.width) << what;
        EXPECT_EQ(line.options.Height, c.height) << what;
        EXPECT_EQ(line.options.GfxEngine, c.gfxEngine) << what;
    }
}

// A size must be two positive numbers with nothing after them, and 99999 is refused as too large.
// --windowed takes no value, and a bare word is unexpected. Windowed and fullscreen together are
// refused however they are spelled, even after other valid options.
TEST(CommandLine, WrongOptionsAreRefusedWithTheReason) {
    const struct {
        std::vector<std::string> words;
        std::string reason;
    } cases[] = {
        {{"--bogus"}, "'--bogus'"},
        {{"-wq"}, "'-q'"},
        {{"--size"}, "'--size' needs a value"},
        {{"--size", "1024"}, "'1024'"},
        {{"--size", "1024x"}, "'1024x'"},
        {{"--size", "0x768"}, "'0x768'"},
        {{"--size", "-5x768"}, "'-5x768'"},
        {{"--size", "1024x768junk"}, "'1024x768junk'"},
        {{"--size", "99999x768"}, "'99999x768'"},
        {{"--renderer", "vulkan"}, "'vulkan'"},
        {{"--windowed=yes"}, "'--windowed=yes'"},
        {{"level2"}, "unexpected argument 'level2'"},
        {{"--windowed", "--fullscreen"}, "--windowed and --fullscreen"},
        {{"-f", "-w", "-r", "dx7"}, "--windowed and --fullscreen"},
        {{"-fw"}, "--windowed and --fullscreen"},
    };
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.words);
        const std::string what = ::testing::PrintToString(c.words);
        EXPECT_EQ(line.action, CommandLineAction::Refused) << what;
        EXPECT_NE(line.error.find(c.reason), std::string::npos) << what << ": " << line.error;
    }
    // Nothing of one refused line carries into the next parse.
    EXPECT_EQ(Parse({"--windowed"}).action, CommandLineAction::Run);
}

// The score server is named for one run, with its value in either form; without one, none.
TEST(CommandLine, AScoreServerIsNamedForThisRunOnly) {
    // Both the separate-word form and the '=' form give the same value. Without a value, the
    // option is refused.
    EXPECT_EQ(Parse({"--score-server", "http://127.0.0.1:8080"}).scoreServer, "http://127.0.0.1:8080");
    EXPECT_EQ(Parse({"--score-server=https://scores.example.org"}).scoreServer, "https://scores.example.org");
    EXPECT_EQ(Parse({"--windowed"}).scoreServer, "");
    EXPECT_EQ(Parse({"--score-server"}).action, CommandLineAction::Refused);
}

// What --help lists, the manual page and the README name too, each as it is typed.
TEST(CommandLine, HelpTheManualPageAndTheReadmeNameTheSameOptions) {
    const std::filesystem::path source = SourceDir();
    const std::string usage = UsageText("tippy-toppy-blasty");
    const std::string manual = FileBytes(source / "packaging" / "tippy-toppy-blasty.6");
    const std::string readme = FileBytes(source / "README.md");
    // The pattern stops at the first character outside a to z, so --score-server is matched as
    // --score. The manual page is then searched for that stem with each hyphen escaped as \- in
    // the page's source.
    const std::regex option("--[a-z]+");
    std::vector<std::string> options;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it)
        options.push_back(it->str());
    ASSERT_FALSE(options.empty());
    for (const std::string& name : options) {
        EXPECT_NE(manual.find("\\-\\-" + name.substr(2)), std::string::npos) << name << " is not in the manual page";
        EXPECT_NE(readme.find(name), std::string::npos) << name << " is not in the README";
    }
}

// The man page and the README say what --help says of the exit status, word for word (the man page
// once gave 1 for no display where the program returns 2).
TEST(CommandLine, HelpManPageAndReadmeGiveTheSameExitStatus) {
    // Collapses every run of whitespace to one space, so line breaks and indentation in the three
    // texts do not affect the comparison.
    const auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::string word, joined;
        while (in >> word) joined += (joined.empty() ? "" : " ") + word;
        return joined;
    };
    const std::string help = words(UsageText("tippy-toppy-blasty"));
    const size_t start = help.find("Exit status: ");
    ASSERT_NE(start, std::string::npos) << help;
    // 13 is the length of "Exit status: ", so status starts at the first word after the label.
    const std::string status = help.substr(start + 13);
    const std::string manPage = FileBytes(SourceDir() + "/packaging/tippy-toppy-blasty.6");
    const size_t section = manPage.find(".SH EXIT STATUS\n");
    ASSERT_NE(section, std::string::npos);
    // 16 is the length of ".SH EXIT STATUS\n". The section runs to the next .SH, or to the end of
    // the page when there is none, because substr clamps the over-long count.
    EXPECT_EQ(words(manPage.substr(section + 16, manPage.find(".SH", section + 1) - section - 16)), status);
    // The README must hold the label followed by exactly the words --help gives.
    EXPECT_NE(words(FileBytes(SourceDir() + "/README.md")).find("Exit status: " + status), std::string::npos);
}

}  // namespace
