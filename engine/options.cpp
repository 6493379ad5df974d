/*
 * Turns the command line into a CommandLine. It holds run options such as display mode, size and
 * renderer, a score server address, and an action: Help, Version, or Refused with a message.
 * ParseCommandLine walks the arguments with getopt_long, helpers read a size or renderer value
 * into the options, and parsing stops at the first argument it cannot use. UsageText builds the
 * help text.
 */
#include "engine/options.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace fw {

RunOptions Options;
std::string ScoreServerOption;

namespace {

// Each side given to --size must lie from 1 to this.
constexpr int LargestSide = 16384;

struct RendererName {
    const char* name;
    int32_t gfxEngine;
};
// The short names of the settings file's renderers.
constexpr std::array<RendererName, 3> Renderers{{{"opengl", 0}, {"dx9", 1}, {"dx7", 2}}};

// The whole text must be one number in range: "1024" passes; "1024 ", "+1024", "0" and "-5" fail,
// and too large a number fails through from_chars' error.
bool ReadSide(std::string_view text, int32_t& side) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, side);
    return error == std::errc() && stop == end && side > 0 && side <= LargestSide;
}

bool ReadSize(const std::string& text, RunOptions& options) {
    // Splits at the first x or X: "1024x768" gives 1024 and 768, while "1024x768x2" fails because
    // "768x2" is not a whole number.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    const std::string_view view(text);
    return ReadSide(view.substr(0, x), options.Width) && ReadSide(view.substr(x + 1), options.Height);
}

bool ReadRenderer(const std::string& text, RunOptions& options) {
    for (const RendererName& renderer : Renderers) {
        // Names match exactly, case included.
        if (text != renderer.name) continue;
        options.GfxEngine = renderer.gfxEngine;
        return true;
    }
    return false;
}

// The unknown option as the player typed it: a short one may sit inside a cluster such as "-wx".
std::string UnknownOption(char** args) {
    // optind - 1 is the last word getopt looked at; optopt 0 marks an unknown long option, which
    // is reported whole.
    const std::string word = args[optind - 1];
    if (word.starts_with("--") || optopt == 0) return word;
    return std::string("-") + static_cast<char>(optopt);
}

// All other fields keep their defaults.
CommandLine Refuse(const std::string& why) {
    CommandLine line;
    line.action = CommandLineAction::Refused;
    line.error = why;
    return line;
}

}  // namespace

// A long option with no short form.
constexpr int ScoreServerKey = 1000;

CommandLine ParseCommandLine(int argc, char** argv) {
    // Each long option returns its short letter, so both spellings share one case.
    static constexpr option Long[] = {
        {"help", no_argument, nullptr, 'h'},      {"version", no_argument, nullptr, 'V'},
        {"windowed", no_argument, nullptr, 'w'},  {"fullscreen", no_argument, nullptr, 'f'},
        {"size", required_argument, nullptr, 's'}, {"renderer", required_argument, nullptr, 'r'},
        {"score-server", required_argument, nullptr, ScoreServerKey}, {nullptr, 0, nullptr, 0},
    };
    // getopt_long reorders its array and keeps its place in globals: it gets a copy, and a fresh
    // start (optind 0) on every call, so the program's entry may run again in one process.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    optind = 0;
    // opterr 0 stops getopt printing its own messages; the refusals carry the message instead.
    opterr = 0;
    CommandLine line;
    bool help = false;
    bool version = false;
    bool windowed = false;
    bool fullscreen = false;
    for (;;) {
        // The leading ':' makes a missing value come back as ':' rather than '?', so it gets its
        // own message.
        const int c = getopt_long(argc, args.data(), ":hVwfs:r:", Long, nullptr);
        if (c == -1) break;
        const std::string value = optarg ? optarg : "";
        switch (c) {
            case 'h': help = true; break;
            case 'V': version = true; break;
            case 'w':
                windowed = true;
                // Both flags are recorded so that naming both can be refused after the loop;
                // meanwhile the one given last sets Fullscreen.
                line.options.Fullscreen = 0;
                break;
            case 'f':
                fullscreen = true;
                line.options.Fullscreen = 1;
                break;
            case 's':
                // A later --size or --renderer overwrites an earlier one; any unreadable value
                // refuses the whole line at once.
                if (!ReadSize(value, line.options)) return Refuse("--size wants WIDTHxHEIGHT, as in 1024x768, not '" + value + "'");
                break;
            case 'r':
                if (!ReadRenderer(value, line.options)) return Refuse("--renderer is opengl, dx9 or dx7, not '" + value + "'");
                break;
            case ScoreServerKey: line.scoreServer = value; break;
            case ':': return Refuse("option '" + std::string(args[optind - 1]) + "' needs a value");
            default: return Refuse("unknown option '" + UnknownOption(args.data()) + "'");
        }
    }
    // Any word getopt_long did not take as an option or value is refused, naming the first such
    // word.
    if (optind < argc) return Refuse("unexpected argument '" + std::string(args[optind]) + "'");
    if (windowed && fullscreen) return Refuse("--windowed and --fullscreen cannot both be given");
    if (version) line.action = CommandLineAction::Version;
    // Set after Version, so Help wins when both are given; with neither, the action keeps its
    // default.
    if (help) line.action = CommandLineAction::Help;
    return line;
}

std::string UsageText(const std::string& program) {
    // program fills the usage line as given; the text ends in a newline.
    return "Usage: " + program + " [OPTION]...\n"
           "Starts the game. The options change this run only; the settings panel (Tab) keeps\n"
           "choices for good.\n"
           "\n"
           "  -w, --windowed         play in a window\n"
           "  -f, --fullscreen       play full screen, at the desktop's own size unless --size\n"
           "                         names another\n"
           "  -s, --size WxH         open the display at WIDTH x HEIGHT, as in 1024x768\n"
           "  -r, --renderer NAME    draw with opengl, dx9 (OpenGL ES 2) or dx7 (software)\n"
           "      --score-server URL post finished games to the score server at URL and show\n"
           "                         its table\n"
           "  -h, --help             show this help and leave\n"
           "  -V, --version          show the version and leave\n"
           "\n"
           "Exit status: 0 after a normal way out (the exit screen, a quit signal, a lost\n"
           "display); 2 when there is no display to run on (none named, the one named cannot\n"
           "be reached, or no window opens on it) and for a wrong option; 3 after a run whose\n"
           "game folder was missing or could not be used, when nothing was saved.\n";
}

}  // namespace fw
