// Hiscore records, the local table and its scrambled file "nuscores.dat".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Scores {
    int64_t Score = 0;
    int64_t Timestamp = 0;
    uint32_t Badges = 0;
    std::string Name;
    std::array<int32_t, 31> Best{};
    int32_t Level = 0;
    int32_t GameMode = 0;
    int32_t GameFlags = 0;
    int32_t Quit = 0;
    // Newest first when sorted ascending.
    int32_t Compare(const Scores& other) const;
};
using ScoresRef = std::shared_ptr<Scores>;

enum class HiscoreFileState { NotRead, Read, Unreadable };

struct HiscoreTable {
    std::vector<ScoresRef> LocalScores;
    std::string PlayerName = "Player";
    std::string OnlineUser;
    std::string OnlinePassword;
    std::string ScrambleKey;
    // Games added since start-up; a reload of the file keeps those still in the table.
    std::vector<ScoresRef> AddedThisRun;
    // Whether the table holds the file's games; saving over a file not read would lose them.
    HiscoreFileState FileState = HiscoreFileState::NotRead;
    // Lines of the file last read that held no record, blank lines aside: a save would drop them,
    // so the file is first copied aside, once a run, under this name.
    int DamagedLines = 0;
    std::string DamagedCopy;
    // A failed save was shown on a message line; the next save that succeeds clears it.
    bool SaveFailureShown = false;
};
extern HiscoreTable Hiscores;

extern const std::string HeaderKey;
extern const std::string RecordSeparator;

void BuildScrambleKey();
std::string Scramble(const std::string& text, const std::string& key);
std::string Unscramble(const std::string& text, const std::string& key);
int64_t HexValue(const std::string& text);
int HasBadge(uint32_t bits, int n);
void SortScores();
void LoadHiscores();
// Writes the table crash-safely; false, with the file on disk whole, when it cannot (logged, and
// shown once on a message line). A file with damaged lines is copied aside first.
bool SaveHiscores();
// Adds the game just played to the table and saves it at once, so a game is never lost.
void AddScore(bool quit);
