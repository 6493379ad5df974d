#include "scores/records.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/locked_save.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/text.h"
#include "platform/platform.h"
#include "scores/datetime.h"

namespace fw {

HiscoreTable Hiscores;

const std::string HeaderKey = "W7QB2MZ6";
// One character from the upper half keeps the separator out of anything typed on a plain keyboard.
const std::string RecordSeparator = "#q7~Rk\xA7=3Zp!x";

namespace {

const std::string KeyPieceB = "mardufelkizop";
const std::string HiscoreFile = "nuscores.dat";
const std::string DamagedCopyName = HiscoreFile + ".damaged";
constexpr int MaxDamagedCopies = 999;
// Some 220 bytes a record: a valid file of 100,000 games is about 22 MB.
constexpr int64_t LargestHiscoreFile = int64_t{64} << 20;
const std::string WaitingPrefix = HiscoreFile + ".waiting-";
constexpr int LinesBetweenQuitChecks = 4096;
const std::string FailedCheck = "XXX";
constexpr size_t CheckDigits = 6;
constexpr size_t BestCount = 30;
// Two stages of six check digits around at least one character of text.
constexpr size_t ShortestScrambleBytes = 1 + 2 * CheckDigits;
constexpr char BrokenBar = '\xA6';

int Code(char c) { return static_cast<unsigned char>(c); }

int Checksum(const std::string& text) {
    int64_t c = 0;
    for (size_t i = 1; i <= text.size(); ++i) {
        c = (c + static_cast<int64_t>(Code(text[i - 1])) * static_cast<int64_t>(i) * 3) % 4096;
    }
    return static_cast<int>(c);
}

std::string RotateLeft(const std::string& text, size_t r) {
    if (text.empty()) return text;
    r %= text.size();
    return text.substr(r) + text.substr(0, r);
}

std::string RotateRight(const std::string& text, size_t r) {
    if (text.empty()) return text;
    r %= text.size();
    return RotateLeft(text, text.size() - r);
}

// The key character for position i (from 1) is key[(i mod K) + 1].
std::string XorWithKey(const std::string& text, const std::string& key) {
    std::string out = text;
    for (size_t i = 1; i <= out.size(); ++i) {
        out[i - 1] = static_cast<char>(Code(text[i - 1]) ^ Code(key[i % key.size()]));
    }
    return out;
}

std::string MakeScrambleKey() {
    const GameIdentity& game = Identity();
    const std::string a = game.TitleLine1 + " " + game.TitleLine2;
    const std::string& b = KeyPieceB;
    const int64_t n = game.WeekNumber;
    std::string key;
    for (int64_t i = 1; i <= static_cast<int64_t>(a.size() + b.size()); ++i) {
        int64_t ca = Code(a[i % a.size()]);
        ca = ((ca + n + 7 * i) % 76) + 32;
        ca = ((ca + n + 5 * i) % 75) + 31;
        key += static_cast<char>(ca);
        int64_t cb = Code(b[i % b.size()]);
        cb = ((cb + n + 3 * i) % 74) + 34;
        cb = ((cb + n + 11 * i) % 71) + 36;
        key += static_cast<char>(cb);
    }
    return key;
}

// Before BuildScrambleKey the default key is built from the identity all the same; without an
// identity, Identity() stops the program rather than build a key for no game.
const std::string& EffectiveKey(const std::string& key, std::string& fallback) {
    if (!key.empty()) return key;
    if (!Hiscores.ScrambleKey.empty()) return Hiscores.ScrambleKey;
    fallback = MakeScrambleKey();
    return fallback;
}

bool AllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits off the trailing six check digits and undoes the rotation they describe; false when the
// digits are not digits or the checksum disagrees.
bool OpenStage(const std::string& staged, std::string& plain) {
    if (staged.size() <= CheckDigits) return false;
    std::string digits = staged.substr(staged.size() - CheckDigits);
    if (!AllDigits(digits)) return false;
    int check = std::stoi(digits);
    std::string body = staged.substr(0, staged.size() - CheckDigits);
    plain = RotateRight(body, static_cast<size_t>(check) % body.size());
    return Checksum(plain) == check;
}

int32_t AbsInt32(int32_t v) {
    if (v == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
    return v < 0 ? -v : v;
}

int32_t ReadAbs(const std::string& text) { return AbsInt32(ReadInt(text)); }

// A name is stored so that it reads back as one field: "|" becomes a broken bar and the record
// separator is broken apart wherever it occurs.
std::string StoredName(const std::string& name) {
    std::string out = name;
    std::replace(out.begin(), out.end(), '|', BrokenBar);
    const size_t high = static_cast<size_t>(
        std::find_if(RecordSeparator.begin(), RecordSeparator.end(), [](char c) { return Code(c) >= 128; }) -
        RecordSeparator.begin());
    // Each pass removes one of the separator's upper-half characters, so no new match can form.
    for (size_t at = out.find(RecordSeparator); at != std::string::npos; at = out.find(RecordSeparator)) {
        out[at + high] = '?';
    }
    return out;
}

std::string RecordText(const Scores& r) {
    std::string text = std::to_string(r.Score) + "|" + StoredName(r.Name) + "|" + std::to_string(r.Badges) +
                       "|" + std::to_string(r.Timestamp) + "|" + std::to_string(r.Level) + "|" +
                       std::to_string(r.GameMode) + "|" + std::to_string(r.GameFlags) + "|" +
                       std::to_string(r.Quit) + RecordSeparator;
    for (size_t i = 1; i <= BestCount; ++i) {
        if (i > 1) text += "|";
        text += std::to_string(r.Best[i]);
    }
    return text;
}

// The fields GetField gives of text, split once: a record has 38 of them.
struct SplitText {
    std::string text;
    std::vector<std::string> fields;  // empty when the text holds no "|"
    std::string At(int n) const {
        return n >= 1 && n <= static_cast<int>(fields.size()) ? fields[static_cast<size_t>(n - 1)] : GetField(text, "|", n);
    }
};

SplitText SplitFields(const std::string& text) {
    SplitText split{Trim(text), {}};
    if (split.text.find('|') == std::string::npos) return split;
    for (size_t start = 0;;) {
        const size_t end = split.text.find('|', start);
        split.fields.push_back(split.text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return split;
        start = end + 1;
    }
}

// Null when the plain record text holds no record.
ScoresRef ParseRecord(const std::string& line) {
    const std::string part1 = GetField(line, RecordSeparator, 1);
    const std::string part2 = GetField(line, RecordSeparator, 2);
    if (part1.find('|') == std::string::npos) return nullptr;
    const SplitText first = SplitFields(part1);
    const SplitText best = SplitFields(part2);
    auto r = std::make_shared<Scores>();
    r->Score = ReadInt64(first.At(1));
    r->Name = Trim(first.At(2));
    // Read wide so that every one of the 32 badge bits comes back.
    const int64_t badges = ReadInt64(first.At(3));
    r->Badges = static_cast<uint32_t>(badges < 0 ? 0 - static_cast<uint64_t>(badges) : static_cast<uint64_t>(badges));
    r->Timestamp = ReadInt64(first.At(4));
    r->Level = ReadAbs(first.At(5));
    r->GameMode = ReadAbs(first.At(6));
    r->GameFlags = ReadAbs(first.At(7));
    r->Quit = ReadAbs(first.At(8));
    for (size_t i = 1; i <= BestCount; ++i) r->Best[i] = ReadAbs(best.At(static_cast<int>(i)));
    return r;
}

// A line of two characters or fewer is too short to be scrambled and is read as it stands.
ScoresRef RecordOfLine(const std::string& line) { return ParseRecord(line.size() > 2 ? Unscramble(line, "") : line); }

// The record as a save and a load would give it back, for recognising one already in the file.
std::string LoadedForm(const Scores& r) {
    ScoresRef back = ParseRecord(RecordText(r));
    return back ? RecordText(*back) : RecordText(r);
}

std::vector<std::string> LoadedForms(const std::vector<ScoresRef>& records) {
    std::vector<std::string> forms;
    forms.reserve(records.size());
    for (const ScoresRef& r : records) forms.push_back(LoadedForm(*r));
    return forms;
}

using FormCounts = std::unordered_map<std::string, int>;

FormCounts Tally(const std::vector<std::string>& forms) {
    FormCounts counts;
    counts.reserve(forms.size());
    for (const std::string& form : forms) counts[form] += 1;
    return counts;
}

int CountOf(const FormCounts& counts, const std::string& form) {
    const auto at = counts.find(form);
    return at == counts.end() ? 0 : at->second;
}

// Whole texts make a game's identity: a game renamed after its name entry is its old text gone
// and a new one come, on whichever side it happened. A file that is missing or lost lines removes
// nothing: what it lacks may be damage rather than another copy's pruning.
void MergeWithFile(const std::vector<ScoresRef>& fileRecords, const std::vector<std::string>& fileForms, bool wholeFile) {
    const std::vector<std::string> tableForms = LoadedForms(Hiscores.LocalScores);
    const FormCounts inTable = Tally(tableForms);
    const FormCounts inFile = Tally(fileForms);
    FormCounts seen = Tally(Hiscores.FileRecords);
    // Games this run left waiting that the file now holds went in from its waiting file: they are
    // this run's own, not equal games of another copy.
    for (const auto& [form, count] : Tally(Hiscores.WaitingRecords)) {
        seen[form] += std::clamp(CountOf(inFile, form) - CountOf(seen, form), 0, count);
    }
    FormCounts taken;
    std::vector<ScoresRef> merged;
    // The table's own records first, so that what the panel and the game flow hold stays in it.
    const auto take = [&](const ScoresRef& r, const std::string& form) {
        const int table = CountOf(inTable, form);
        const int sinceSeen = CountOf(inFile, form) - CountOf(seen, form);
        const int wanted = table + (wholeFile ? sinceSeen : std::max(0, sinceSeen));
        if (taken[form] >= wanted) return;
        taken[form] += 1;
        merged.push_back(r);
    };
    for (size_t i = 0; i < tableForms.size(); ++i) take(Hiscores.LocalScores[i], tableForms[i]);
    for (size_t i = 0; i < fileForms.size(); ++i) take(fileRecords[i], fileForms[i]);
    Hiscores.LocalScores = std::move(merged);
}

bool Blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return Code(c) < 33; });
}

std::string AccountField(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), '|', BrokenBar);
    return out;
}


// Each copy under a name of its own, so an earlier copy is never replaced: a copy of the whole
// file, or the file itself moved aside.
std::string FreeDamagedName() {
    for (int n = 1; n <= MaxDamagedCopies; ++n) {
        const std::string name = n == 1 ? DamagedCopyName : DamagedCopyName + "." + std::to_string(n);
        if (FileTypeOf(name) == 0) return name;
    }
    return "";
}

void TellDamage(const std::string& told) {
    LogLine("\t" + told);
    AddMessage(told, 1);
}

bool CopyDamagedFileAside() {
    const std::string name = FreeDamagedName();
    if (name.empty() || !CopyFileSafely(HiscoreFile, name)) return false;
    Hiscores.DamagedCopy = name;
    const int count = Hiscores.DamagedLines;
    TellDamage(std::to_string(count) + (count == 1 ? " damaged hiscore line" : " damaged hiscore lines") + " kept in " + name);
    return true;
}

// A file far larger than any table of games is no hiscore file: moved aside unread, by a rename,
// so even a huge one costs neither time nor disk.
bool MoveOversizedFileAside() {
    const std::string name = FreeDamagedName();
    if (name.empty() || !MoveFileAside(HiscoreFile, name)) return false;
    Hiscores.DamagedCopy = name;
    TellDamage(HiscoreFile + " is over " + std::to_string(LargestHiscoreFile >> 20) + " MB: moved aside to " + name);
    return true;
}

struct RecordsRead {
    std::string header;
    std::vector<ScoresRef> records;
    // Each as a load gives it back: a record just read is in that form already.
    std::vector<std::string> forms;
    int damagedLines = 0;  // the header aside
    bool cutShort = false;
};

// A file in the hiscore layout; false when it cannot be opened. A quit signal, a window close or
// a lost display stops the read: the frame's own checks do not run while a long file is read.
bool ReadRecordsFile(const std::string& name, RecordsRead& read) {
    TextFile file = OpenRead(name);
    if (!file) return false;
    read.header = ReadLine(file);
    for (int lines = 1; !Eof(file); ++lines) {
        if (lines % LinesBetweenQuitChecks == 0 && QuitAsked()) {
            read.cutShort = true;
            break;
        }
        const std::string line = ReadLine(file);
        // A line counts as damaged exactly when it gives no record: the same reading decides both.
        ScoresRef r = RecordOfLine(line);
        if (r) {
            read.forms.push_back(RecordText(*r));
            read.records.push_back(r);
        } else if (!Blank(line)) {
            read.damagedLines += 1;
        }
    }
    Close(file);
    return true;
}

bool WaitingFileName(const std::string& name) {
    return name.starts_with(WaitingPrefix) && name.find(".tmp-") == std::string::npos;
}

// The games other copies left waiting (and this run's own), each taken in as often as the file
// that waits holds it: taken in twice, a waiting file adds nothing the second time.
void MergeWaitingGames() {
    Hiscores.WaitingFilesRead.clear();
    for (const std::string& name : FilesBeginningWith(WaitingPrefix)) {
        if (!WaitingFileName(name)) continue;
        const std::string version = FileVersion(name);
        RecordsRead read;
        if (!ReadRecordsFile(name, read)) continue;
        if (read.cutShort) {
            Hiscores.LoadCutShort = true;
            return;
        }
        FormCounts held = Tally(LoadedForms(Hiscores.LocalScores));
        FormCounts waiting;
        for (size_t i = 0; i < read.records.size(); ++i) {
            const std::string& form = read.forms[i];
            if (++waiting[form] <= CountOf(held, form)) continue;
            held[form] += 1;
            Hiscores.LocalScores.push_back(read.records[i]);
        }
        Hiscores.WaitingFilesRead.push_back({name, version});
    }
}

// The games this run has that the file did not have when it last read or wrote it.
std::vector<ScoresRef> GamesNotFiled() {
    FormCounts filed = Tally(Hiscores.FileRecords);
    std::vector<ScoresRef> games;
    for (const ScoresRef& r : Hiscores.LocalScores) {
        const std::string form = LoadedForm(*r);
        if (filed[form] > 0) {
            filed[form] -= 1;
            continue;
        }
        games.push_back(r);
    }
    return games;
}

std::string HeaderLine() {
    return Scramble(AccountField(Hiscores.OnlineUser) + "|" + AccountField(Hiscores.OnlinePassword), HeaderKey);
}

// A name of this run's own, never one a dead copy left: its games would go unread.
std::string OwnWaitingName() {
    const std::string base = WaitingPrefix + std::to_string(ProcessId());
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (FileTypeOf(name) == 0) return name;
    }
}

// This run's new games where the next copy to start or to save takes them in, and this run
// itself at its next save.
void LeaveGamesWaiting() {
    const std::vector<ScoresRef> games = GamesNotFiled();
    if (games.empty()) return;
    if (Hiscores.WaitingFile.empty()) Hiscores.WaitingFile = OwnWaitingName();
    std::vector<std::string> lines{HeaderLine()};
    for (const ScoresRef& r : games) lines.push_back(Scramble(RecordText(*r), ""));
    if (!SaveTextFileSafely(Hiscores.WaitingFile, lines)) {
        LogLine("\t" + Hiscores.WaitingFile + " could not be written: " + FileErrorText());
        return;
    }
    Hiscores.WaitingRecords = LoadedForms(games);
    LogLine("\t" + std::to_string(games.size()) + (games.size() == 1 ? " game waits in " : " games wait in ") +
            Hiscores.WaitingFile);
}

// Once the file holds them. A waiting file its copy wrote anew since it was read holds games the
// file may not: it stays for the next save.
void RemoveWaitingFilesTakenIn() {
    for (const auto& [name, version] : Hiscores.WaitingFilesRead) {
        if (FileVersion(name) == version) RemoveFile(name);
    }
    Hiscores.WaitingFilesRead.clear();
    Hiscores.WaitingRecords.clear();
}

MergeOutcome MergeForSaving() {
    LoadHiscores();
    if (Hiscores.LoadCutShort) return {true, ""};
    // A file that cannot be read is left alone rather than replaced.
    if (Hiscores.FileState != HiscoreFileState::Read) return {false, HiscoreFile + " cannot be read"};
    // The damaged lines are the player's too: they go aside whole before a save drops them.
    if (Hiscores.DamagedLines > 0 && Hiscores.DamagedCopy.empty() && !CopyDamagedFileAside()) {
        return {false, FileErrorText()};
    }
    return {};
}

std::vector<std::string> SavedLines() {
    SortScores();
    std::vector<std::string> lines;
    lines.reserve(Hiscores.LocalScores.size() + 1);
    lines.push_back(HeaderLine());
    for (const ScoresRef& r : Hiscores.LocalScores) lines.push_back(Scramble(RecordText(*r), ""));
    return lines;
}
}  // namespace

int32_t Scores::Compare(const Scores& other) const {
    const uint64_t diff = static_cast<uint64_t>(other.Timestamp) - static_cast<uint64_t>(Timestamp);
    return static_cast<int32_t>(static_cast<uint32_t>(diff));
}

void BuildScrambleKey() { Hiscores.ScrambleKey = MakeScrambleKey(); }

std::string Scramble(const std::string& text, const std::string& key) {
    std::string fallback;
    const std::string& k = EffectiveKey(key, fallback);
    const int c1 = Checksum(text);
    const std::string s2 = RotateLeft(text, static_cast<size_t>(c1)) + LastDigits(c1, CheckDigits);
    const std::string u = XorWithKey(s2, k);
    const int c2 = Checksum(u);
    const std::string w = XorWithKey(RotateLeft(u, static_cast<size_t>(c2)) + LastDigits(c2, CheckDigits), k);
    static const char HexDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(w.size() * 2);
    for (char c : w) {
        hex += HexDigits[Code(c) >> 4];
        hex += HexDigits[Code(c) & 15];
    }
    return hex;
}

// A trailing odd character is ignored, and a pair that is not two hexadecimal digits reads by
// HexValue's rule; either way the checks decide whether the line holds text.
std::string Unscramble(const std::string& text, const std::string& key) {
    std::string bytes(text.size() / 2, '\0');
    if (bytes.size() < ShortestScrambleBytes) return FailedCheck;
    std::string fallback;
    const std::string& k = EffectiveKey(key, fallback);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(HexValue(text.substr(2 * i, 2)));
    std::string v;
    if (!OpenStage(XorWithKey(bytes, k), v)) return FailedCheck;
    std::string s;
    if (!OpenStage(XorWithKey(v, k), s)) return FailedCheck;
    return s;
}

int64_t HexValue(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
        int digit = 0;
        // Any other character reads as ReadInt reads it alone: its digit, or 0.
        if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= '0' && c <= '9') {
            digit = c - '0';
        }
        value = value * 16 + static_cast<uint64_t>(static_cast<int64_t>(digit));
    }
    return static_cast<int64_t>(value);
}

int HasBadge(uint32_t bits, int n) {
    if (n < 1 || n > 32) return 0;
    return static_cast<int>((bits >> (n - 1)) & 1u);
}

// A full 64-bit ordering: Compare's 32-bit difference wraps for stamps far apart, which a sort
// must never see.
void SortScores() {
    std::stable_sort(Hiscores.LocalScores.begin(), Hiscores.LocalScores.end(),
                     [](const ScoresRef& a, const ScoresRef& b) { return a->Timestamp > b->Timestamp; });
}

void LoadHiscores() {
    Hiscores.DamagedLines = 0;
    Hiscores.LoadCutShort = false;
    if (FileSize(HiscoreFile) > LargestHiscoreFile && !MoveOversizedFileAside()) {
        Hiscores.FileState = HiscoreFileState::Unreadable;
        return;
    }
    // A missing file changes nothing, and leaves what this run last saw of it as it was: a copy
    // that writes it anew writes the games it had.
    if (FileTypeOf(HiscoreFile) == 0) {
        Hiscores.FileState = HiscoreFileState::Read;
        MergeWaitingGames();
        return;
    }
    RecordsRead read;
    if (!ReadRecordsFile(HiscoreFile, read)) {
        Hiscores.FileState = HiscoreFileState::Unreadable;
        return;
    }
    // Nothing half-read goes into the table.
    if (read.cutShort) {
        Hiscores.LoadCutShort = true;
        return;
    }
    const std::string header = Unscramble(read.header, HeaderKey);
    if (!Hiscores.HeaderChangedUnsaved) {
        Hiscores.OnlineUser = GetField(header, "|", 1);
        Hiscores.OnlinePassword = GetField(header, "|", 2);
    }
    Hiscores.DamagedLines = read.damagedLines + (header == FailedCheck && !Blank(read.header) ? 1 : 0);
    // The name typed this run outranks the file's newest name.
    if (!read.records.empty() && Hiscores.GamesAddedThisRun == 0) Hiscores.PlayerName = read.records.front()->Name;
    Hiscores.FileState = HiscoreFileState::Read;
    MergeWithFile(read.records, read.forms, Hiscores.DamagedLines == 0);
    Hiscores.FileRecords = std::move(read.forms);
    MergeWaitingGames();
    SortScores();
}

bool SaveHiscores(int waitMillis) {
    LockedSave save{HiscoreFile, HiscoreFile, "Scores", waitMillis, MergeForSaving, SavedLines};
    switch (SaveUnderLock(save, Hiscores.SaveFailureShown)) {
        case SaveOutcome::Saved:
            Hiscores.HeaderChangedUnsaved = false;
            Hiscores.FileRecords = LoadedForms(Hiscores.LocalScores);
            RemoveWaitingFilesTakenIn();
            return true;
        case SaveOutcome::Waiting: LeaveGamesWaiting(); return false;
        case SaveOutcome::Failed: return false;
    }
    return false;
}

bool ReadFileLogin(std::string& user, std::string& credential) {
    FileLock lock;
    if (LockForSaving(HiscoreFile, LockWaitMillis, lock) == LockOutcome::HeldElsewhere) return false;
    TextFile file = FileTypeOf(HiscoreFile) == 1 ? OpenRead(HiscoreFile) : nullptr;
    if (!file) return false;
    const std::string header = Unscramble(ReadLine(file), HeaderKey);
    Close(file);
    if (header == FailedCheck) return false;
    user = GetField(header, "|", 1);
    credential = GetField(header, "|", 2);
    return true;
}

bool HiscoresWaiting() { return !Hiscores.WaitingFile.empty() && FileTypeOf(Hiscores.WaitingFile) == 1; }

ScoresRef AddScore(bool quit) {
    auto r = std::make_shared<Scores>();
    r->Score = Game.CurrentScore;
    r->Timestamp = MakeTimestamp();
    r->Badges = static_cast<uint32_t>(Game.CurrentBadges);
    r->Name = Hiscores.PlayerName;
    for (size_t i = 1; i <= BestCount; ++i) r->Best[i] = Game.CurrentBest[i];
    r->Level = Game.CurrentLevel;
    r->GameMode = Game.CurrentGameMode;
    r->GameFlags = Game.CurrentGameFlags;
    r->Quit = quit ? 1 : 0;
    // In front, so that it also precedes a game stamped in the same second.
    Hiscores.LocalScores.insert(Hiscores.LocalScores.begin(), r);
    Hiscores.GamesAddedThisRun += 1;
    SortScores();
    SaveHiscores();
    return r;
}

void ConfirmScore(const ScoresRef& record) {
    record->Name = Hiscores.PlayerName;
    record->Timestamp = MakeTimestamp();
    SortScores();
    SaveHiscores();
}

}  // namespace fw
