/*
 * Keeps unsent game records in a scrambled text file that several running copies may share.
 * SaveOutbox takes the file's lock, merges the file into memory through LoadOutbox, then rewrites
 * the whole file: one installation line and one line per entry. LoadOutbox adds only keys that are
 * neither listed nor removed in this run, and copies a file with damaged lines aside. AddToOutbox
 * and RemoveFromOutbox change memory first and then save, so a save that fails leaves the change
 * waiting for the next one.
 */
#include "scores/outbox.h"

#include <algorithm>
#include <random>

#include "core/locked_save.h"
#include "core/text.h"
#include "core/log.h"
#include "core/messages.h"
#include "platform/platform.h"
#include "scores/records.h"

namespace fw {

OutboxState Outbox;

const std::string OutboxFile = "nuscores.out";

namespace {

const std::string InstallationTag = "installation";
const std::string EntryTag = "game";
const std::string FailedCheck = "XXX";
// The tag and eight fields come before the name, and the name is everything after the ninth '|',
// so it may contain '|' itself: "game|k|t|1|2|300|4000|5|1|A|B" gives the name "A|B".
constexpr int FieldsBeforeName = 9;
constexpr int MaxDamagedCopies = 999;

bool Blank(const std::string& line) {
    // Spaces and control characters only; an empty line counts as blank too.
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 33; });
}

bool Listed(const std::vector<OutboxEntry>& entries, const std::string& key) {
    return std::any_of(entries.begin(), entries.end(), [&](const OutboxEntry& e) { return e.Key == key; });
}

// Each copy under a name of its own, so an earlier copy is never replaced.
void CopyDamagedOutboxAside(int damaged) {
    // A copy is made at most once per run, and a failed copy gives up without trying another name.
    if (!Outbox.DamagedCopy.empty()) return;
    for (int n = 1; n <= MaxDamagedCopies; ++n) {
        // Names run .damaged, .damaged.2 and so on up to .damaged.999, skipping any that exist;
        // with all of them taken, nothing is copied.
        const std::string name = OutboxFile + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
        if (FileTypeOf(name) != 0) continue;
        if (!CopyFileSafely(OutboxFile, name)) return;
        Outbox.DamagedCopy = name;
        const std::string told = std::to_string(damaged) + (damaged == 1 ? " damaged outbox line" : " damaged outbox lines") +
                                 " kept in " + name;
        LogLine("\t" + told);
        AddMessage(told, 1);
        return;
    }
}

}  // namespace

std::string MakeOutboxKey(int length) {
    static constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, Alphabet.size() - 1);
    std::string key;
    for (int i = 0; i < length; ++i) key += Alphabet[pick(device)];
    return key;
}

std::string OutboxLine(const OutboxEntry& e) {
    return EntryTag + "|" + e.Key + "|" + e.Ticket + "|" + std::to_string(e.Game) + "|" + std::to_string(e.Difficulty) +
           "|" + std::to_string(e.Score) + "|" + std::to_string(e.PlayedMs) + "|" + std::to_string(e.At) + "|" +
           (e.Ready ? "1" : "0") + "|" + e.Name;
}

bool ReadOutboxLine(const std::string& line, OutboxEntry& e) {
    // Lines with another tag, or with fewer than nine '|', are rejected before any field is read.
    if (GetField(line, "|", 1) != EntryTag) return false;
    size_t nameAt = 0;
    for (int i = 0; i < FieldsBeforeName; ++i) {
        nameAt = line.find('|', nameAt);
        if (nameAt == std::string::npos) return false;
        nameAt += 1;
    }
    e.Key = GetField(line, "|", 2);
    e.Ticket = GetField(line, "|", 3);
    e.Game = ReadInt(GetField(line, "|", 4));
    e.Difficulty = ReadInt(GetField(line, "|", 5));
    e.Score = ReadInt64(GetField(line, "|", 6));
    e.PlayedMs = ReadInt64(GetField(line, "|", 7));
    e.At = ReadInt64(GetField(line, "|", 8));
    e.Ready = GetField(line, "|", 9) == "1";
    e.Name = line.substr(nameAt);
    // The key is what merging and removal match on, so an entry without one counts as damaged.
    return !e.Key.empty();
}

void LoadOutbox() {
    if (FileTypeOf(OutboxFile) == 0) return;
    TextFile file = OpenRead(OutboxFile);
    if (!file) return;
    int damaged = 0;
    std::vector<OutboxEntry> fromFile;
    while (!Eof(file)) {
        const std::string line = ReadLine(file);
        if (Blank(line)) continue;
        const std::string text = Unscramble(line, HeaderKey);
        if (text == FailedCheck) {
            damaged += 1;
            continue;
        }
        if (GetField(text, "|", 1) == InstallationTag) {
            // The first installation written wins, so copies that started together agree.
            Outbox.Installation = GetField(text, "|", 2);
            continue;
        }
        OutboxEntry entry;
        if (!ReadOutboxLine(text, entry)) {
            damaged += 1;
            continue;
        }
        fromFile.push_back(entry);
    }
    Close(file);
    if (damaged > 0) CopyDamagedOutboxAside(damaged);
    for (OutboxEntry& entry : fromFile) {
        // A key removed in this run stays out even if the file, perhaps written by another copy,
        // still has it.
        if (Outbox.Removed.count(entry.Key) != 0 || Listed(Outbox.Entries, entry.Key)) continue;
        Outbox.Entries.push_back(entry);
    }
}

bool SaveOutbox() {
    FileLock lock;
    const LockOutcome locked = LockForSaving(OutboxFile, LockWaitMillis, lock);
    // Never over a file another copy holds: this run's entries stay in memory for the next save.
    if (locked == LockOutcome::HeldElsewhere) {
        LogLine("\t" + OutboxFile + " is being saved by another copy: this run's changes wait");
        return false;
    }
    // An unkept lock is only logged; the save goes ahead.
    if (locked == LockOutcome::NotKept) {
        LogLine("\t" + OutboxFile + " not locked against other copies: " + FileErrorText());
    }
    // Reloading under the lock keeps the entries other copies saved since this run last read the
    // file.
    LoadOutbox();
    // Made only when neither memory nor the file had one.
    if (Outbox.Installation.empty()) Outbox.Installation = MakeOutboxKey(32);
    std::vector<std::string> lines = {Scramble(InstallationTag + "|" + Outbox.Installation, HeaderKey)};
    for (const OutboxEntry& entry : Outbox.Entries) lines.push_back(Scramble(OutboxLine(entry), HeaderKey));
    if (SaveTextFileSafely(OutboxFile, lines)) return true;
    LogLine("\t" + OutboxFile + " could not be written: " + FileErrorText());
    return false;
}

void AddToOutbox(const OutboxEntry& entry) {
    Outbox.Entries.push_back(entry);
    // The result is not checked: an unsaved entry stays in Entries and is written by the next
    // successful save.
    SaveOutbox();
}

void RemoveFromOutbox(const std::string& key) {
    // The key goes into Removed before the save, so the reload inside SaveOutbox cannot bring it
    // back from the file.
    Outbox.Removed.insert(key);
    std::erase_if(Outbox.Entries, [&](const OutboxEntry& e) { return e.Key == key; });
    SaveOutbox();
}

}  // namespace fw
