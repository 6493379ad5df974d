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
bool SaveHiscores();
void AddScore(bool quit);
