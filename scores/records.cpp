#include "scores/records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>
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

// Summed unsigned: 4096 divides 2^64, so a sum that wraps still leaves the right remainder.
int Checksum(const std::string& text) {
    uint64_t c = 0;
    for (size_t i = 1; i <= text.size(); ++i) c += static_cast<uint64_t>(Code(text[i - 1])) * i * 3;
    return static_cast<int>(c % 4096);
}

// The text rotated left by check, then check as six digits.
std::string RotatedWithCheck(const std::string& text, int check) {
    const size_t r = text.empty() ? 0 : static_cast<size_t>(check) % text.size();
    std::string out;
    out.reserve(text.size() + CheckDigits);
    out.append(text, r).append(text, 0, r);
    return out + LastDigits(check, CheckDigits);
}

// The key character for position i (from 1) is key[(i mod K) + 1].
void XorWithKey(std::string& text, const std::string& key) {
    size_t k = 1 % key.size();
    for (char& c : text) {
        c = static_cast<char>(Code(c) ^ Code(key[k]));
        if (++k == key.size()) k = 0;
    }
}

// A digit as HexValue reads one: any other character reads as ReadInt reads it alone, its digit or 0.
constexpr int HexDigitOf(int code) {
    if (code >= 'A' && code <= 'F') return code - 'A' + 10;
    if (code >= '0' && code <= '9') return code - '0';
    return 0;
}

constexpr std::array<uint8_t, 256> HexDigits = [] {
    std::array<uint8_t, 256> digits{};
    for (int code = 0; code < 256; ++code) digits[static_cast<size_t>(code)] = static_cast<uint8_t>(HexDigitOf(code));
    return digits;
}();

int HexDigit(char c) { return HexDigits[static_cast<size_t>(Code(c))]; }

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

// Splits off the trailing six check digits and undoes the rotation they describe; false when the
// digits are not digits or the checksum disagrees.
bool OpenStage(const std::string& staged, std::string& plain) {
    if (staged.size() <= CheckDigits) return false;
    const size_t length = staged.size() - CheckDigits;
    int check = 0;
    for (size_t i = length; i < staged.size(); ++i) {
        if (staged[i] < '0' || staged[i] > '9') return false;
        check = check * 10 + (staged[i] - '0');
    }
    const size_t r = static_cast<size_t>(check) % length;
    plain.assign(staged, length - r, r).append(staged, 0, length - r);
    return Checksum(plain) == check;
}

int32_t AbsInt32(int32_t v) {
    if (v == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
    return v < 0 ? -v : v;
}

int32_t ReadAbs(std::string_view text) { return AbsInt32(ReadInt(text)); }

// A name is stored so that it reads back as one field: "|" becomes a broken bar and the record
// separator is broken apart wherever it occurs.
void AppendStoredName(std::string& text, const std::string& name) {
    if (name.find('|') == std::string::npos && name.find(RecordSeparator) == std::string::npos) {
        text += name;
        return;
    }
    std::string out = name;
    std::replace(out.begin(), out.end(), '|', BrokenBar);
    const size_t high = static_cast<size_t>(
        std::find_if(RecordSeparator.begin(), RecordSeparator.end(), [](char c) { return Code(c) >= 128; }) -
        RecordSeparator.begin());
    // Each pass removes one of the separator's upper-half characters, so no new match can form.
    for (size_t at = out.find(RecordSeparator); at != std::string::npos; at = out.find(RecordSeparator)) {
        out[at + high] = '?';
    }
    text += out;
}

template <typename Number>
void AppendNumber(std::string& text, Number value, const char* after) {
    std::array<char, 24> digits;
    text.append(digits.data(), std::to_chars(digits.begin(), digits.end(), value).ptr);
    text += after;
}

std::string RecordText(const Scores& r) {
    std::string text;
    text.reserve(256);
    AppendNumber(text, r.Score, "|");
    AppendStoredName(text, r.Name);
    text += "|";
    AppendNumber(text, r.Badges, "|");
    AppendNumber(text, r.Timestamp, "|");
    AppendNumber(text, r.Level, "|");
    AppendNumber(text, r.GameMode, "|");
    AppendNumber(text, r.GameFlags, "|");
    AppendNumber(text, r.Quit, "");
    text += RecordSeparator;
    for (size_t i = 1; i <= BestCount; ++i) AppendNumber(text, r.Best[i], i < BestCount ? "|" : "");
    return text;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && Code(text.front()) < 33) text.remove_prefix(1);
    while (!text.empty() && Code(text.back()) < 33) text.remove_suffix(1);
    return text;
}

// Field n (from 1) of text cut at separator, as GetField gives it, without a copy; past the last
// field it is empty, which reads as the number 0 as GetField's past-the-end text does.
std::string_view FieldView(std::string_view text, std::string_view separator, int n) {
    text = Trimmed(text);
    if (text.find(separator) == std::string_view::npos) return n <= 2 ? text : std::string_view{};
    for (int field = 1;; ++field) {
        const size_t end = text.find(separator);
        if (field >= n) return text.substr(0, end);
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + separator.size());
    }
}

// The fields of a record's part, split once: a record has 8 and 30 of them.
struct SplitText {
    std::array<std::string_view, BestCount> fields;
    int count = 0;
    std::string_view At(int n) const {
        if (n >= 1 && n <= count) return fields[static_cast<size_t>(n - 1)];
        // Text with no "|" is its own first and second field.
        return count == 1 && n == 2 ? fields[0] : std::string_view{};
    }
};

SplitText SplitFields(std::string_view text) {
    SplitText split;
    text = Trimmed(text);
    for (size_t start = 0; split.count < static_cast<int>(BestCount);) {
        const size_t end = text.find('|', start);
        split.fields[static_cast<size_t>(split.count++)] = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return split;
}

// Null when the plain record text holds no record.
ScoresRef ParseRecord(const std::string& line) {
    const std::string_view part1 = FieldView(line, RecordSeparator, 1);
    const std::string_view part2 = FieldView(line, RecordSeparator, 2);
    if (part1.find('|') == std::string_view::npos) return nullptr;
    const SplitText first = SplitFields(part1);
    const SplitText best = SplitFields(part2);
    auto r = std::make_shared<Scores>();
    r->Score = ReadInt64(first.At(1));
    r->Name = std::string(Trimmed(first.At(2)));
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

// Whether a save and a load give the record back as it is: no negative number (read back as its
// absolute value), and a name with no blank at either end, no "|" and no record separator.
bool KeptAsItIs(const Scores& r) {
    if (r.Level < 0 || r.GameMode < 0 || r.GameFlags < 0 || r.Quit < 0) return false;
    if (std::any_of(r.Best.begin() + 1, r.Best.end(), [](int32_t v) { return v < 0; })) return false;
    const std::string& name = r.Name;
    if (!name.empty() && (Code(name.front()) < 33 || Code(name.back()) < 33)) return false;
    return name.find('|') == std::string::npos && name.find(RecordSeparator) == std::string::npos;
}

// The record as a save and a load would give it back, for recognising one already in the file.
std::string LoadedForm(const Scores& r) {
    if (KeptAsItIs(r)) return RecordText(r);
    ScoresRef back = ParseRecord(RecordText(r));
    return back ? RecordText(*back) : RecordText(r);
}

std::vector<std::string> LoadedForms(const std::vector<ScoresRef>& records) {
    std::vector<std::string> forms;
    forms.reserve(records.size());
    for (const ScoresRef& r : records) forms.push_back(LoadedForm(*r));
    return forms;
}

// Counts of record texts, keyed by views of texts that outlive the count.
using FormCounts = std::unordered_map<std::string_view, int>;

FormCounts Tally(const std::vector<std::string>& forms) {
    FormCounts counts;
    counts.reserve(forms.size());
    for (const std::string& form : forms) counts[form] += 1;
    return counts;
}

int CountOf(const FormCounts& counts, std::string_view form) {
    const auto at = counts.find(form);
    return at == counts.end() ? 0 : at->second;
}

// How often a text is in the table, in the file, in the file as this run last saw it, and in the
// merge so far.
struct FormCount {
    int table = 0;
    int file = 0;
    int seen = 0;
    int taken = 0;
};

// Whole texts make a game's identity: a game renamed after its name entry is its old text gone
// and a new one come, on whichever side it happened. A file that is missing or lost lines removes
// nothing: what it lacks may be damage rather than another copy's pruning.
void MergeWithFile(const std::vector<ScoresRef>& fileRecords, const std::vector<std::string>& fileForms, bool wholeFile) {
    const std::vector<std::string> tableForms = LoadedForms(Hiscores.LocalScores);
    // One look-up a text: a count's place holds still while the table grows.
    std::unordered_map<std::string_view, FormCount> counts;
    counts.reserve(tableForms.size() + fileForms.size());
    std::vector<FormCount*> tableCounts;
    tableCounts.reserve(tableForms.size());
    for (const std::string& form : tableForms) {
        FormCount& count = counts[form];
        count.table += 1;
        tableCounts.push_back(&count);
    }
    std::vector<FormCount*> fileCounts;
    fileCounts.reserve(fileForms.size());
    for (const std::string& form : fileForms) {
        FormCount& count = counts[form];
        count.file += 1;
        fileCounts.push_back(&count);
    }
    // A text in neither the table nor the file takes no part.
    for (const std::string& form : Hiscores.FileRecords) {
        if (const auto at = counts.find(form); at != counts.end()) at->second.seen += 1;
    }
    // Games this run left waiting that the file now holds went in from its waiting file: they are
    // this run's own, not equal games of another copy.
    for (const auto& [form, waiting] : Tally(Hiscores.WaitingRecords)) {
        const auto at = counts.find(form);
        if (at == counts.end()) continue;
        FormCount& count = at->second;
        count.seen += std::clamp(count.file - count.seen, 0, waiting);
    }
    std::vector<ScoresRef> merged;
    merged.reserve(std::max(tableForms.size(), fileForms.size()));
    // The table's own records first, so that what the panel and the game flow hold stays in it.
    const auto take = [&](const ScoresRef& r, FormCount& count) {
        const int sinceSeen = count.file - count.seen;
        const int wanted = count.table + (wholeFile ? sinceSeen : std::max(0, sinceSeen));
        if (count.taken >= wanted) return;
        count.taken += 1;
        merged.push_back(r);
    };
    for (size_t i = 0; i < tableCounts.size(); ++i) take(Hiscores.LocalScores[i], *tableCounts[i]);
    for (size_t i = 0; i < fileCounts.size(); ++i) take(fileRecords[i], *fileCounts[i]);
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
        const std::vector<std::string> tableForms = LoadedForms(Hiscores.LocalScores);
        FormCounts held = Tally(tableForms);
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
        const auto at = filed.find(LoadedForm(*r));
        if (at != filed.end() && at->second > 0) {
            at->second -= 1;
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
    std::string u = RotatedWithCheck(text, Checksum(text));
    XorWithKey(u, k);
    std::string w = RotatedWithCheck(u, Checksum(u));
    XorWithKey(w, k);
    static const char Hex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(w.size() * 2);
    for (char c : w) {
        hex += Hex[Code(c) >> 4];
        hex += Hex[Code(c) & 15];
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
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
    }
    XorWithKey(bytes, k);
    std::string v;
    if (!OpenStage(bytes, v)) return FailedCheck;
    XorWithKey(v, k);
    std::string s;
    if (!OpenStage(v, s)) return FailedCheck;
    return s;
}

int64_t HexValue(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) value = value * 16 + static_cast<uint64_t>(HexDigit(c));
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
