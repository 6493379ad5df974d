#pragma once
// The games the server takes scores for, read from games.conf at start.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fw::server {

struct Difficulty {
    int Number = 0;
    std::string Name;
    int64_t Ceiling = 0;
    int64_t MinPlayMs = 0;
};

struct Game {
    int Number = 0;
    std::string Name;
    bool AllowUnverified = false;
    std::vector<Difficulty> Difficulties;
};

struct Games {
    std::vector<Game> List;
    const Game* Find(int number) const;
    const Difficulty* Find(int game, int difficulty) const;
};

// Reads the file; on failure the error names the line.
std::optional<Games> LoadGames(const std::string& path, std::string& error);

}  // namespace fw::server
