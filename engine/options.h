// The command line: options that change this run only. They live outside Settings, so nothing
// that saves the settings file (Tab, "Apply", the exit screen) ever writes them.
#pragma once

#include <cstdint>
#include <string>

namespace fw {

struct RunOptions {
    int32_t Fullscreen = -1;  // -1 as the settings say, 0 a window, 1 full screen
    int32_t Width = 0;        // 0 as the settings say
    int32_t Height = 0;
    int32_t GfxEngine = -1;   // -1 as the settings say, else a value of Settings[GfxEngine]
};
// What this run's command line asked for; display setup reads it for the first display.
extern RunOptions Options;
// The score server for this run (--score-server), over the game folder's "online.ini"; empty: as
// the file says.
extern std::string ScoreServerOption;

enum class CommandLineAction { Run, Help, Version, Refused };
struct CommandLine {
    CommandLineAction action = CommandLineAction::Run;
    RunOptions options;
    std::string scoreServer;
    std::string error;  // why it was refused
};
// GNU conventions: long options, "--size=WxH" or "--size WxH", short forms -h -V -w -f -s -r.
// Reads argv without keeping anything between calls.
CommandLine ParseCommandLine(int argc, char** argv);
std::string UsageText(const std::string& program);

}  // namespace fw
