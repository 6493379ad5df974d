/*
 * Reads the game list from a line-based file into Games, whose Find methods scan it in order. A
 * "game" line opens a game; "unverified" and "difficulty" lines apply to the game opened most
 * recently. Loading stops at the first bad line with an error naming path and line, and a file
 * with no game is refused.
 */
#include "server/games.h"

#include <fstream>
#include <sstream>

namespace fw::server {

const Game* Games::Find(int number) const {
    for (const auto& g : List)
        if (g.Number == number) return &g;
    return nullptr;
}

// Returns a pointer into the game's Difficulties, valid only while that vector does not grow.
const Difficulty* Games::Find(int game, int difficulty) const {
    const Game* g = Find(game);
    if (!g) return nullptr;
    for (const auto& d : g->Difficulties)
        if (d.Number == difficulty) return &d;
    return nullptr;
}

namespace {
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    // Example: "  game 1 Solo \r" becomes "game 1 Solo"; a trailing carriage return goes with the
    // spaces.
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}
}  // namespace

// Lines of "key value...":
//   game <number> <name...>
//   unverified yes|no
//   difficulty <number> <ceiling> <minimum play seconds> <name...>
std::optional<Games> LoadGames(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    Games games;
    std::string line;
    // lineNo also counts blank and comment lines, so errors point at the file's real line.
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        };
        if (key == "game") {
            Game g;
            if (!(fields >> g.Number)) return fail("game needs a number");
            // The name is the rest of the line, inner spaces included, trimmed at both ends.
            std::getline(fields, g.Name);
            g.Name = Trim(g.Name);
            if (g.Name.empty() || games.Find(g.Number)) return fail("game needs a name and a number of its own");
            games.List.push_back(g);
        } else if (key == "unverified" || key == "difficulty") {
            if (games.List.empty()) return fail(key + " before any game");
            Game& g = games.List.back();
            if (key == "unverified") {
                std::string v;
                fields >> v;
                if (v != "yes" && v != "no") return fail("unverified takes yes or no");
                g.AllowUnverified = v == "yes";
                continue;
            }
            Difficulty d;
            double minSeconds = 0;
            // A ceiling of zero or less, or a negative minimum play time, is refused.
            if (!(fields >> d.Number >> d.Ceiling >> minSeconds) || d.Ceiling <= 0 || minSeconds < 0)
                return fail("difficulty needs a number, a ceiling and a minimum play time");
            // Seconds may have a fraction: 2.5 becomes 2500 ms, and anything under a millisecond
            // is truncated.
            d.MinPlayMs = static_cast<int64_t>(minSeconds * 1000);
            std::getline(fields, d.Name);
            d.Name = Trim(d.Name);
            // Difficulty numbers need only be unique within their own game.
            if (d.Name.empty() || games.Find(g.Number, d.Number)) return fail("difficulty needs a name and a number of its own");
            g.Difficulties.push_back(d);
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    }
    if (games.List.empty()) {
        error = path + ": declares no game";
        return std::nullopt;
    }
    return games;
}

}  // namespace fw::server
