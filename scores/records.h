// Hiscore records, the local table and its scrambled file "nuscores.dat".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/locked_save.h"

namespace fw {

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
    // A login this run made or ended outranks the file's header, as a setting changed this run
    // does, until it is saved: from then on the file's header is read again, so that a token
    // another copy refreshed since is never written over by this run's older one.
    bool HeaderChangedUnsaved = false;
    std::string ScrambleKey;
    // Once a game was added, the name typed for it outranks the newest name of the file.
    int GamesAddedThisRun = 0;
    // The file's records (as a save and a load give them back) when this run last read or wrote
    // it. Other copies of the program may change the file meanwhile: a load or a save keeps the
    // changes of both sides since then, a game in the result as often as it is in the table and
    // in the file, less as often as it was in the file then.
    std::vector<std::string> FileRecords;
    // Whether the table holds the file's games; saving over a file not read would lose them.
    HiscoreFileState FileState = HiscoreFileState::NotRead;
    // Lines of the file last read that held no record, blank lines aside: a save would drop them,
    // so the file is first copied aside, once a run, under this name.
    int DamagedLines = 0;
    std::string DamagedCopy;
    // A failed save was shown on a message line; the next save that succeeds clears it.
    bool SaveFailureShown = false;
    // The last load stopped for a way out (QuitAsked) and took nothing in.
    bool LoadCutShort = false;
    // Where this run's games wait while another copy holds the file ("" before the first wait),
    // and the games it holds as a load gives them back.
    std::string WaitingFile;
    std::vector<std::string> WaitingRecords;
    // The waiting files (this run's and other copies') the last load took in, each with its
    // version then; a save that writes their games removes them.
    std::vector<std::pair<std::string, std::string>> WaitingFilesRead;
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
// Reads the file and merges it into the table: the games other copies added or removed since this
// run last read or wrote it, with this run's own changes kept, and the games copies left waiting
// beside it. A file that is missing or has damaged lines removes nothing from the table. A file
// over 64 MB is moved aside unread (to "nuscores.dat.damaged", numbered after the first); a quit
// signal during a long read leaves the table as it was (LoadCutShort).
void LoadHiscores();
// Under a lock other copies honour, merges the file as it is now (LoadHiscores) and writes the
// result crash-safely; false, with the file on disk whole, when it cannot (logged, and shown once
// on a message line). A file with damaged lines is copied aside first. When another copy holds the
// lock past waitMillis (or a way out cuts the read short), nothing is written: this run's new
// games go to a waiting file of its own, "nuscores.dat.waiting-<process>", which every load takes
// in and the next save that writes them removes.
bool SaveHiscores(int waitMillis = LockWaitMillis);
// The file's header as it stands, read under the save lock: the login another copy may have
// refreshed. Touches nothing of Hiscores, so the score exchange's own thread may call it.
bool ReadFileLogin(std::string& user, std::string& credential);
// True while this run's games wait in a waiting file for a save.
bool HiscoresWaiting();
// Adds the game just played to the table and saves it at once, so a game is never lost; the
// record, with the name as it stands.
ScoresRef AddScore(bool quit);
// A record added before its name entry: it takes the name as confirmed and the time of now, as a
// record added after the entry would, and is saved again.
void ConfirmScore(const ScoresRef& record);

}  // namespace fw
