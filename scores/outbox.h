// The outbox: finished games waiting to reach the score server, in the file "nuscores.out" of the
// game folder. Kept crash-safe and merged with other copies like the hiscore file; an entry goes
// only once the server has acknowledged it or refused it for good.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fw {

struct OutboxEntry {
    // The idempotency key: the same game posted twice is stored once.
    std::string Key;
    // Empty for a game started offline.
    std::string Ticket;
    int32_t Game = 0;
    int32_t Difficulty = 0;
    int64_t Score = 0;
    int64_t PlayedMs = 0;
    // Milliseconds since 1970, when the game ended; the name entry never changes it.
    int64_t At = 0;
    // Latin-1, as the local table keeps it.
    std::string Name;
    // False while its name is being typed; an entry a previous run left is always ready.
    bool Ready = true;
};

struct OutboxState {
    std::vector<OutboxEntry> Entries;
    // Made once per installation: the server's guest account for this game folder.
    std::string Installation;
    // Keys this run sent away for good, so a merge with the file never brings them back.
    std::set<std::string> Removed;
    std::string DamagedCopy;
};
extern OutboxState Outbox;

extern const std::string OutboxFile;

// Reads the file and merges it with the entries held: entries other copies added come in, those
// this run removed stay out. A damaged file is copied aside once a run before a save drops its
// damaged lines.
void LoadOutbox();
// Under the hiscore file's kind of lock, merges the file and writes the result crash-safely.
bool SaveOutbox();
void AddToOutbox(const OutboxEntry& entry);
void RemoveFromOutbox(const std::string& key);
// A fresh key of token characters, for an entry or an installation.
std::string MakeOutboxKey(int length);
// The entry as one line of text, and back; false for a line that holds no entry.
std::string OutboxLine(const OutboxEntry& entry);
bool ReadOutboxLine(const std::string& line, OutboxEntry& entry);

}  // namespace fw
