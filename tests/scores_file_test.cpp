#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/messages.h"
#include "platform/platform.h"
#include "scores/datetime.h"
#include "scores/records.h"
#include "tests/support/headless.h"
#include "tests/support/test_identity.h"

using namespace fw;

namespace {

const std::string FileName = "nuscores.dat";

std::string BestText(const std::vector<int>& best) {
    std::string text;
    for (int i = 1; i <= 30; ++i) {
        if (i > 1) text += "|";
        text += std::to_string(i <= static_cast<int>(best.size()) ? best[i - 1] : 0);
    }
    return text;
}

bool IsUpperHex(const std::string& text) {
    return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(Scramble, KnownAnswerPinsKeySeparatorAndLayout) {
    Hiscores = {};
    BuildScrambleKey();
    EXPECT_EQ(Hiscores.ScrambleKey, "FaY9e9/X.W\"dI2V?aK+j*&X5B@CBa^#a46f8<ENWZd$)#HbK>ZKeWg!? ?M^7]");
    const std::string record = "1234|Ann|5|64700258707|0|1|0|0" + RecordSeparator + BestText({7});
    EXPECT_EQ(Scramble(record, ""),
              "49BC6508403E4D60066668704C7D55355F3179527C455C0715065D454008732C4F285E7F14794C4C7E7E416A3A5E380"
              "00B69764A636B69643374201C375E750C2A516B1856082C3B031F215A2B22471B330B55455A4F124A5D0B454C746048"
              "285E7F15794C4C7E21002174707B0E6A7E546E");
    EXPECT_EQ(Scramble("|", HeaderKey), "352F2F36063B44670760740B7A");
}

TEST(Scramble, SeparatorIsThirteenPrintableCharactersWithOneFromTheUpperHalf) {
    ASSERT_EQ(RecordSeparator.size(), 13u);
    int upper = 0;
    for (char c : RecordSeparator) {
        const int code = static_cast<unsigned char>(c);
        EXPECT_GE(code, 33);
        EXPECT_NE(c, '|');
        if (code >= 128) ++upper;
    }
    EXPECT_EQ(upper, 1);
}

TEST(Scramble, RandomTextsAndKeysRoundTrip) {
    Hiscores = {};
    BuildScrambleKey();
    std::mt19937 random(285);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 80);
    for (int round = 0; round < 400; ++round) {
        std::string text(static_cast<size_t>(length(random)), '\0');
        for (char& c : text) c = static_cast<char>(byte(random));
        std::string key;
        // Every fourth case uses the default key.
        if (round % 4 != 0) {
            key.resize(static_cast<size_t>(length(random)));
            for (char& c : key) c = static_cast<char>(byte(random));
        }
        const std::string hex = Scramble(text, key);
        ASSERT_EQ(hex.size(), 2 * (text.size() + 12)) << round;
        ASSERT_TRUE(IsUpperHex(hex)) << hex;
        ASSERT_EQ(Unscramble(hex, key), text) << round;
    }
}

TEST(Scramble, FailedChecksAndDamagedInputGiveXXX) {
    Hiscores = {};
    BuildScrambleKey();
    const std::string one = Scramble("Q", "");
    EXPECT_EQ(one.size(), 26u);
    EXPECT_EQ(Unscramble(one, ""), "Q");
    std::string lower = Scramble("Some record|1|2", "");
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string flipped = one;
    flipped[3] = flipped[3] == '0' ? '1' : '0';
    const std::string cases[] = {
        Scramble("Some record|1|2", "another key"),  // wrong key
        lower,
        flipped,
        "",
        "0",
        one.substr(0, 24),
        one.substr(0, 25),
        one.substr(0, 24) + "G0",
        one.substr(0, 24) + std::string(2, '\0'),
        Scramble("", ""),
        std::string(26, '0'),
        std::string(1 << 20, 'F'),
    };
    for (const std::string& c : cases) EXPECT_EQ(Unscramble(c, ""), "XXX") << c.substr(0, 60);
}

// A trailing odd character is ignored, and a character that is not a hexadecimal digit reads as
// HexValue reads it: a lower-case one or a letter past "F" as 0.
TEST(Scramble, UnscrambleReadsItsPairsAsHexValueDoes) {
    Hiscores = {};
    BuildScrambleKey();
    const std::string one = Scramble("Q", "");
    const size_t zero = one.find('0');
    ASSERT_NE(zero, std::string::npos) << one;
    std::string zeroAsG = one;
    zeroAsG[zero] = 'G';
    std::string zeroAsSpace = one;
    zeroAsSpace[zero] = ' ';
    for (const std::string& c : {one + "0", one + "Z", zeroAsG, zeroAsSpace}) EXPECT_EQ(Unscramble(c, ""), "Q") << c;
}

TEST(Scramble, HexValueAndBadges) {
    const struct {
        std::string text;
        int64_t value;
    } hex[] = {{"FF", 255}, {"0A", 10}, {"1A2", 418}, {"ff", 0}, {"G7", 7}, {"", 0}};
    for (const auto& c : hex) EXPECT_EQ(HexValue(c.text), c.value) << c.text;
    const struct {
        uint32_t bits;
        int n;
        int held;
    } badges[] = {{1, 1, 1}, {1, 2, 0}, {0x8000, 16, 1}, {0x8000, 15, 0}, {0xFFFFFFFF, 0, 0}, {0xFFFFFFFF, 33, 0}};
    for (const auto& c : badges) EXPECT_EQ(HasBadge(c.bits, c.n), c.held) << c.bits << " " << c.n;
}

TEST(Records, CompareAndSortPutTheNewestFirst) {
    Scores older;
    older.Timestamp = 100;
    Scores newer;
    newer.Timestamp = 250;
    EXPECT_EQ(newer.Compare(older), -150);
    EXPECT_EQ(older.Compare(newer), 150);
    Hiscores = {};
    // Stamps further apart than 32 bits reach must still sort by age.
    for (int64_t ts : {int64_t{5}, int64_t{1} << 40, int64_t{-7}, int64_t{3} << 33, int64_t{64700258707}}) {
        auto r = std::make_shared<Scores>();
        r->Timestamp = ts;
        Hiscores.LocalScores.push_back(r);
    }
    SortScores();
    std::vector<int64_t> order;
    for (const ScoresRef& r : Hiscores.LocalScores) order.push_back(r->Timestamp);
    EXPECT_EQ(order, (std::vector<int64_t>{int64_t{1} << 40, 64700258707, int64_t{3} << 33, 5, -7}));
}

class HiscoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        home = CurrentDir();
        folder = std::filesystem::temp_directory_path() /
                 ("scores-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(ChangeDir(folder.string()));
        Hiscores = {};
        Game = {};
        Messages = {};
        BuildScrambleKey();
    }
    void TearDown() override {
        ChangeDir(home);
        std::filesystem::remove_all(folder);
    }

    static ScoresRef Record(int64_t score, const std::string& name, int64_t ts) {
        auto r = std::make_shared<Scores>();
        r->Score = score;
        r->Name = name;
        r->Timestamp = ts;
        return r;
    }

    static void WriteRaw(const std::string& bytes) {
        std::ofstream(FileName, std::ios::binary) << bytes;
    }

    static std::vector<std::string> MessagesShown() {
        std::vector<std::string> texts;
        for (const ment& line : Messages.MessageList) texts.push_back(line.txt);
        return texts;
    }

    static std::vector<std::string> FileLines() {
        std::vector<std::string> lines;
        TextFile file = OpenRead(FileName);
        while (!Eof(file)) lines.push_back(ReadLine(file));
        Close(file);
        return lines;
    }

    std::string home;
    std::filesystem::path folder;
};

// The file's bytes for one record, worked out by hand from the format's description (and a small
// separate script), not by this code: the header, then every field in its place and order, the
// record separator, thirty Best values, each line scrambled and ended by CR LF.
TEST_F(HiscoreFile, ARecordIsWrittenInTheFilesLayoutByteForByte) {
    Hiscores.OnlineUser = "u";
    Hiscores.OnlinePassword = "p";
    auto r = std::make_shared<Scores>();
    r->Score = 1234567890123;
    r->Name = "Ann Lee";
    r->Badges = 0x80000005u;
    r->Timestamp = 64700258707;
    r->Level = 2;
    r->GameMode = 1;
    r->GameFlags = 3;
    r->Quit = 1;
    r->Best[1] = 7;
    r->Best[2] = -4;
    r->Best[30] = 1;
    Hiscores.LocalScores = {r};
    Hiscores.FileState = HiscoreFileState::Read;
    ASSERT_TRUE(SaveHiscores());
    // Plain, the record line is:
    // 1234567890123|Ann Lee|2147483653|64700258707|2|1|3|1 #q7~Rk\xA7=3Zp!x 7|-4|0|...|0|1
    const std::string expected =
        "33136F004F275E50506172017E6806\r\n"
        "5F2906172441077F1F247E4172230D066D7F323379202B390229753475743C3B6A6844504127240D0D2D7F2F570C1D5F5A1E6D4A0C"
        "73296C35242004075B184367782B4F5E5A22525A1E58426E654F786A2153211E2A585617716A70097B5B530F0085525B202B480F23"
        "69091E1B53526C040F73587E6B785C1D525B1A0E63332F0B5D1E67135D780B\r\n";
    EXPECT_EQ(FileBytes(FileName), expected);
}

// "nuscores.dat" as the game wrote it while its identity still lived in the game's own code
// (commit dec12d8): the key built from the identity handed over at start-up opens every line, and
// a save writes the file back byte for byte.
TEST_F(HiscoreFile, FileOfAnEarlierBuildLoadsAndSavesBackUnchanged) {
    const std::filesystem::path fixture = std::filesystem::path(SourceDir()) / "tests/fixtures/285/nuscores.dat";
    ASSERT_TRUE(std::filesystem::copy_file(fixture, FileName));
    LoadHiscores();
    EXPECT_EQ(Hiscores.OnlineUser, "ann");
    EXPECT_EQ(Hiscores.OnlinePassword, "s3cret");
    const struct {
        int64_t score;
        int64_t timestamp;
        uint32_t badges;
        std::string name;
        int32_t level, mode, flags, quit, best1, best30;
    } expected[] = {
        {5, 64700260000, 0, "", 0, 0, 0, 0, 0, 0},
        {987654321012, 64700259000, 0x8001, "Cy\xA6Pipe", 2, 2, 3, 0, 42, 1},
        {0, 64700258800, 0, "Bob Quit", 0, 1, 0, 1, 0, 0},
        {1234, 64700258707, 5, "Ann", 0, 0, 0, 0, 7, 0},
    };
    ASSERT_EQ(Hiscores.LocalScores.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Scores& r = *Hiscores.LocalScores[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(r.Score, e.score);
        EXPECT_EQ(r.Timestamp, e.timestamp);
        EXPECT_EQ(r.Badges, e.badges);
        EXPECT_EQ(r.Name, e.name);
        EXPECT_EQ(std::tie(r.Level, r.GameMode, r.GameFlags, r.Quit), std::tie(e.level, e.mode, e.flags, e.quit));
        EXPECT_EQ(r.Best[1], e.best1);
        EXPECT_EQ(r.Best[30], e.best30);
    }
    ASSERT_TRUE(SaveHiscores());
    EXPECT_EQ(FileBytes(FileName), FileBytes(fixture));
    EXPECT_EQ(Hiscores.DamagedLines, 0);
    EXPECT_FALSE(std::filesystem::exists(FileName + ".damaged"));
}

// The key is the game's own: another game's number or title builds another key, which reads this
// game's lines as damaged.
TEST_F(HiscoreFile, TheKeyIsBuiltFromTheHandedOverIdentity) {
    const std::string record = "1234|Ann|5|64700258707|0|1|0|0" + RecordSeparator + BestText({7});
    const std::string line = Scramble(record, "");
    GameIdentity other = TestGameIdentity();
    other.WeekNumber = 286;
    SetGameIdentity(other);
    BuildScrambleKey();
    const std::string otherNumber = Hiscores.ScrambleKey;
    other = TestGameIdentity();
    other.TitleLine2 = "Blasty 2";
    SetGameIdentity(other);
    BuildScrambleKey();
    const std::string otherTitle = Hiscores.ScrambleKey;
    SetGameIdentity(TestGameIdentity());
    BuildScrambleKey();
    for (const std::string& key : {otherNumber, otherTitle}) {
        EXPECT_NE(key, Hiscores.ScrambleKey);
        EXPECT_EQ(Unscramble(line, key), "XXX");
    }
    EXPECT_EQ(Unscramble(line, ""), record);
}

TEST_F(HiscoreFile, SaveThenLoadGivesTheSameTable) {
    auto full = Record(-5, "Full Record", 64700258707);
    full->Badges = 0x80008001u;
    full->Level = 4;
    full->GameMode = 2;
    full->GameFlags = 9;
    full->Quit = 1;
    full->Best[1] = 7;
    full->Best[17] = 123456;
    full->Best[30] = 1;
    Hiscores.LocalScores = {Record(0, "", 64700258000), full, Record(987654321012345, "Newest", 64700259999)};
    Hiscores.OnlineUser = "user";
    Hiscores.OnlinePassword = "secret";
    ASSERT_TRUE(SaveHiscores());

    const std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_TRUE(IsUpperHex(line)) << line;

    const std::vector<ScoresRef> saved = Hiscores.LocalScores;
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    EXPECT_EQ(Hiscores.OnlineUser, "user");
    EXPECT_EQ(Hiscores.OnlinePassword, "secret");
    EXPECT_EQ(Hiscores.PlayerName, "Newest");
    ASSERT_EQ(Hiscores.LocalScores.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        const Scores& a = *saved[i];
        const Scores& b = *Hiscores.LocalScores[i];
        EXPECT_EQ(b.Score, a.Score);
        EXPECT_EQ(b.Timestamp, a.Timestamp);
        EXPECT_EQ(b.Badges, a.Badges);
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.Best, a.Best);
        EXPECT_EQ(b.Level, a.Level);
        EXPECT_EQ(b.GameMode, a.GameMode);
        EXPECT_EQ(b.GameFlags, a.GameFlags);
        EXPECT_EQ(b.Quit, a.Quit);
    }
}

TEST_F(HiscoreFile, NamesHoldingTheFieldMarksKeepTheirRecordWhole) {
    const std::string bar = "\xA6";
    const std::string brokenSeparator = RecordSeparator.substr(0, 6) + "?" + RecordSeparator.substr(7);
    const struct {
        std::string name;
        std::string loaded;
    } cases[] = {
        {"a|b", "a" + bar + "b"},
        {"||", bar + bar},
        {"x" + RecordSeparator + "y", "x" + brokenSeparator + "y"},
        {RecordSeparator + RecordSeparator, brokenSeparator + brokenSeparator},
        {"Zo\xEB \xFF", "Zo\xEB \xFF"},
    };
    int64_t ts = 64700258707;
    for (const auto& c : cases) {
        auto r = Record(42, c.name, ts--);
        r->Best[1] = 7;
        r->GameMode = 1;
        Hiscores.LocalScores.push_back(r);
    }
    ASSERT_TRUE(SaveHiscores());
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Scores& r = *Hiscores.LocalScores[i];
        EXPECT_EQ(r.Name, cases[i].loaded);
        EXPECT_EQ(r.Score, 42);
        EXPECT_EQ(r.GameMode, 1);
        EXPECT_EQ(r.Best[1], 7);
    }
}

TEST_F(HiscoreFile, StoredNegativesLoadByEachFieldsRule) {
    const std::string record = "-5|Neg|0|64700258707|-3|-1|0|0" + RecordSeparator + BestText({-7, 2});
    WriteRaw(Scramble("|", HeaderKey) + "\r\n" + Scramble(record, "") + "\r\n");
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
    const Scores& r = *Hiscores.LocalScores[0];
    EXPECT_EQ(r.Score, -5);
    EXPECT_EQ(r.Level, 3);
    EXPECT_EQ(r.GameMode, 1);
    EXPECT_EQ(r.Best[1], 7);
    EXPECT_EQ(r.Best[2], 2);
    EXPECT_EQ(Hiscores.OnlineUser, "");
    EXPECT_EQ(Hiscores.OnlinePassword, "");
}

// A line without the record separator gives the whole line as both parts: its record fields are
// read as usual and its Best values from the same fields.
TEST_F(HiscoreFile, ALineWithoutTheSeparatorReadsItsFieldsTwice) {
    WriteRaw(Scramble("|", HeaderKey) + "\r\n" + Scramble("7|Ann|0|100|3|1|0|1", "") + "\r\n");
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
    const Scores& r = *Hiscores.LocalScores[0];
    EXPECT_EQ(r.Score, 7);
    EXPECT_EQ(r.Name, "Ann");
    EXPECT_EQ(r.Timestamp, 100);
    EXPECT_EQ(std::tie(r.Level, r.GameMode, r.GameFlags, r.Quit), std::make_tuple(3, 1, 0, 1));
    const std::array<int32_t, 9> best = {0, 7, 0, 0, 100, 3, 1, 0, 1};
    for (size_t i = 1; i < best.size(); ++i) EXPECT_EQ(r.Best[i], best[i]) << i;
    EXPECT_EQ(r.Best[30], 0);
}

TEST_F(HiscoreFile, DamagedLinesAreDroppedAndTheRestLoad) {
    Hiscores.LocalScores = {Record(1, "One", 300), Record(2, "Two", 200), Record(3, "Three", 100)};
    ASSERT_TRUE(SaveHiscores());
    std::vector<std::string> lines = FileLines();
    lines[2][10] = lines[2][10] == 'A' ? 'B' : 'A';
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    // Garbage after the good lines: a short line, a NUL inside a line, a line of a megabyte; then
    // a line too short to be scrambled, read as it stands: it holds a field mark, so it is a
    // record of empty fields.
    bytes += "7\r\n" + lines[1].substr(0, 8) + std::string(1, '\0') + lines[1].substr(8) + "\r\n";
    bytes += std::string(1 << 20, 'A') + "\r\n5|\n";
    WriteRaw(bytes);
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    std::vector<std::string> names;
    for (const ScoresRef& r : Hiscores.LocalScores) names.push_back(r->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Three", ""}));
    EXPECT_EQ(Hiscores.LocalScores.back()->Score, 5);
    EXPECT_EQ(Hiscores.PlayerName, "One");
}

TEST_F(HiscoreFile, RandomBytesNeverCrashTheLoad) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(static_cast<size_t>(1000 + round * 997), '\0');
        for (char& c : bytes) c = static_cast<char>(byte(random));
        WriteRaw(bytes);
        Hiscores = {};
        BuildScrambleKey();
        LoadHiscores();
        EXPECT_TRUE(Hiscores.LocalScores.empty());
        EXPECT_EQ(Hiscores.OnlineUser, "XXX");
        EXPECT_EQ(Hiscores.PlayerName, "Player");
    }
}

TEST_F(HiscoreFile, NoFileLeavesTheTableAsItWas) {
    Hiscores.LocalScores = {Record(5, "Kept", 10)};
    Hiscores.PlayerName = "Typed";
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
    EXPECT_EQ(Hiscores.PlayerName, "Typed");
}

TEST_F(HiscoreFile, AnUnreadableFileIsNeitherReadNorOverwritten) {
    std::filesystem::create_directory(FileName);
    Hiscores.LocalScores = {Record(5, "Kept", 10)};
    LoadHiscores();
    EXPECT_EQ(Hiscores.LocalScores.size(), 1u);
    EXPECT_FALSE(SaveHiscores());
    AddScore(false);
    EXPECT_EQ(Hiscores.LocalScores.size(), 2u);
    EXPECT_EQ(FileTypeOf(FileName), 2);
    EXPECT_EQ(MessagesShown(), (std::vector<std::string>{"Scores cannot be saved: nuscores.dat cannot be read"}));
}

// Lines that load as no record are the player's too: before the first save drops them, the file
// is copied aside whole, and the player is told once. Blank lines are no damage.
TEST_F(HiscoreFile, DamagedLinesAreCopiedAsideWholeBeforeTheFirstSaveDropsThem) {
    Hiscores.LocalScores = {Record(1, "One", 300), Record(2, "Two", 200)};
    ASSERT_TRUE(SaveHiscores());
    const std::string good = FileBytes(FileName);
    const std::vector<std::string> goodLines = FileLines();
    std::mt19937 random(13);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const struct {
        const char* name;
        std::string bytes;
        std::string told;  // empty: no copy and no message
        size_t loaded;
    } cases[] = {
        {"blank lines", good + "\r\n\r\n \t\r\n\n", "", 2},
        {"a line of other text", good + "0123456789ABCDEF\r\n", "1 damaged hiscore line kept in nuscores.dat.damaged", 2},
        // Too short to be scrambled, a line is read as it stands: damaged only if it holds no record.
        {"a short record", good + "5|\r\n", "", 3},
        {"a short line of other text", good + "7\r\n", "1 damaged hiscore line kept in nuscores.dat.damaged", 2},
        {"a record cut short and a changed digit",
         goodLines[0] + "\r\n" + goodLines[1].substr(0, 40) + "\r\n" + (goodLines[2][5] == '0' ? 'A' : '0') +
             goodLines[2].substr(1) + "\r\n",
         "2 damaged hiscore lines kept in nuscores.dat.damaged", 0},
        {"a damaged first line", "not the account\r\n" + goodLines[1] + "\r\n",
         "1 damaged hiscore line kept in nuscores.dat.damaged", 1},
        {"random bytes", noise, "kept in nuscores.dat.damaged", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(FileName + ".damaged");
        WriteRaw(c.bytes);
        Hiscores = {};
        BuildScrambleKey();
        Messages.MessageList.clear();
        LoadHiscores();
        EXPECT_EQ(Hiscores.LocalScores.size(), c.loaded);
        EXPECT_EQ(FileBytes(FileName), c.bytes) << "nothing is written before a save";
        AddScore(false);
        AddScore(false);
        const std::vector<std::string> told = MessagesShown();
        if (c.told.empty()) {
            EXPECT_TRUE(told.empty());
            EXPECT_FALSE(std::filesystem::exists(FileName + ".damaged"));
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_TRUE(told[0].ends_with(c.told)) << told[0];
            EXPECT_EQ(FileBytes(FileName + ".damaged"), c.bytes);
        }
        Hiscores = {};
        BuildScrambleKey();
        LoadHiscores();
        EXPECT_EQ(Hiscores.LocalScores.size(), c.loaded + 2);
        EXPECT_EQ(Hiscores.DamagedLines, 0);
    }
}

TEST_F(HiscoreFile, AnEarlierDamagedCopyIsNeverReplaced) {
    WriteBytes(FileName + ".damaged", "the first copy");
    WriteBytes(FileName + ".damaged.2", "the second copy");
    WriteRaw("damaged\r\n");
    LoadHiscores();
    AddScore(false);
    EXPECT_EQ(FileBytes(FileName + ".damaged"), "the first copy");
    EXPECT_EQ(FileBytes(FileName + ".damaged.2"), "the second copy");
    EXPECT_EQ(FileBytes(FileName + ".damaged.3"), "damaged\r\n");
    EXPECT_EQ(MessagesShown(), (std::vector<std::string>{"1 damaged hiscore line kept in nuscores.dat.damaged.3"}));
}

// Copies of the program started on the same file, all finishing games at once through the real
// save path: no game of any copy is lost or doubled, and the file's earlier game stays.
TEST_F(HiscoreFile, CopiesFinishingGamesAtOnceLoseNone) {
    constexpr int GamesEach = 4;
    for (int copies : {2, 5}) {
        SCOPED_TRACE(copies);
        std::filesystem::remove(FileName);
        Hiscores = {};
        BuildScrambleKey();
        Hiscores.LocalScores = {Record(1, "Old", 64700258707)};
        ASSERT_TRUE(SaveHiscores());
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int copy = 1; copy <= copies; ++copy) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child != 0) {
                children.push_back(child);
                continue;
            }
            close(go[1]);
            Hiscores = {};
            BuildScrambleKey();
            LoadHiscores();
            char byte = 0;
            (void)!read(go[0], &byte, 1);
            for (int game = 1; game <= GamesEach; ++game) {
                Hiscores.PlayerName = "Copy" + std::to_string(copy);
                Game.CurrentScore = 100 * copy + game;
                AddScore(false);
            }
            std::_Exit(SaveHiscores() ? 0 : 1);
        }
        // Every copy has read the file; closing the pipe lets them all go at once.
        close(go[0]);
        close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        Hiscores = {};
        BuildScrambleKey();
        LoadHiscores();
        std::multiset<int64_t> scores;
        for (const ScoresRef& r : Hiscores.LocalScores) scores.insert(r->Score);
        std::multiset<int64_t> expected{1};
        for (int copy = 1; copy <= copies; ++copy)
            for (int game = 1; game <= GamesEach; ++game) expected.insert(100 * copy + game);
        EXPECT_EQ(scores, expected);
    }
}

// What each copy changed since it last read or wrote the file stays when the other saves: a game
// renamed after its name entry is not doubled, a game one copy's table pruned does not come back,
// a game both copies loaded is not doubled, and equal games of two copies are both kept.
TEST_F(HiscoreFile, ASaveKeepsWhatEachCopyChangedSinceItLastSawTheFile) {
    Hiscores.LocalScores = {Record(1, "Both", 64700200000), Record(2, "Pruned", 64700100000)};
    ASSERT_TRUE(SaveHiscores());
    const auto started = [] {
        Hiscores = {};
        BuildScrambleKey();
        LoadHiscores();
        return Hiscores;
    };
    HiscoreTable a = started();
    HiscoreTable b = started();
    const auto run = [](HiscoreTable& copy, const std::function<void()>& act) {
        Hiscores = copy;
        act();
        copy = Hiscores;
    };
    ScoresRef game;
    run(a, [&] {
        Hiscores.LocalScores.push_back(game = Record(10, "Player", 64700300000));
        ASSERT_TRUE(SaveHiscores());
    });
    run(b, [] {
        Hiscores.LocalScores.push_back(Record(10, "Player", 64700300000));
        ASSERT_TRUE(SaveHiscores());
    });
    run(a, [&] {
        std::erase_if(Hiscores.LocalScores, [](const ScoresRef& r) { return r->Name == "Pruned"; });
        Hiscores.PlayerName = "Ann";
        ConfirmScore(game);
    });
    run(b, [] { ASSERT_TRUE(SaveHiscores()); });
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    std::multiset<std::string> names;
    for (const ScoresRef& r : Hiscores.LocalScores) names.insert(r->Name + " " + std::to_string(r->Score));
    EXPECT_EQ(names, (std::multiset<std::string>{"Both 1", "Ann 10", "Player 10"}));
    EXPECT_EQ(b.LocalScores.size(), 3u);
}

// A file reached through a link is written where the link leads, and the link stays; a link that
// leads to no file is a failed save with a message, and nothing is made at either end.
TEST_F(HiscoreFile, ALinkedFileIsWrittenThroughAndALinkToNothingIsAFailure) {
    std::filesystem::create_directories("elsewhere");
    Hiscores.LocalScores = {Record(1, "Old", 64700258707)};
    ASSERT_TRUE(SaveHiscores());
    std::filesystem::rename(FileName, "elsewhere/real.dat");
    std::filesystem::create_symlink("elsewhere/real.dat", FileName);
    Game.CurrentScore = 2;
    AddScore(false);
    EXPECT_TRUE(std::filesystem::is_symlink(FileName));
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    EXPECT_EQ(Hiscores.LocalScores.size(), 2u);

    std::filesystem::remove(FileName);
    std::filesystem::create_symlink("elsewhere/gone.dat", FileName);
    EXPECT_FALSE(SaveHiscores());
    EXPECT_EQ(MessagesShown(), (std::vector<std::string>{"Scores cannot be saved: it is a link to no file"}));
    EXPECT_TRUE(std::filesystem::is_symlink(FileName));
    EXPECT_FALSE(std::filesystem::exists("elsewhere/gone.dat"));
}

// A process killed after five games (SIGKILL, a power cut) leaves all five in the file.
TEST_F(HiscoreFile, EveryGameIsOnDiskTheMomentItIsAdded) {
    const int code = InChild([] {
        for (int game = 1; game <= 5; ++game) {
            Game.CurrentScore = 100 * game;
            AddScore(false);
        }
        raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(code, 100 + SIGKILL);
    LoadHiscores();
    std::vector<int64_t> scores;
    for (const ScoresRef& r : Hiscores.LocalScores) scores.push_back(r->Score);
    EXPECT_EQ(scores, (std::vector<int64_t>{500, 400, 300, 200, 100}));
}

TEST_F(HiscoreFile, ASaveBeforeAnyLoadKeepsTheFilesGames) {
    Hiscores.LocalScores = {Record(1, "First", 64700258707), Record(2, "Second", 64700250000)};
    ASSERT_TRUE(SaveHiscores());
    Hiscores = {};
    BuildScrambleKey();
    Game.CurrentScore = 3;
    AddScore(false);
    ASSERT_TRUE(SaveHiscores());
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    std::vector<int64_t> scores;
    for (const ScoresRef& r : Hiscores.LocalScores) scores.push_back(r->Score);
    EXPECT_EQ(scores, (std::vector<int64_t>{3, 1, 2}));
}

TEST_F(HiscoreFile, AddScoreTakesTheGameAndGoesFirst) {
    Hiscores.LocalScores = {Record(10, "Old", 64700258707)};
    Hiscores.PlayerName = "Me";
    Game.CurrentScore = 321;
    Game.CurrentBadges = 6;
    Game.CurrentGameMode = 2;
    Game.CurrentBest[1] = 4;
    Game.CurrentBest[30] = 1;
    const int64_t before = MakeTimestamp();
    AddScore(true);
    ASSERT_EQ(Hiscores.LocalScores.size(), 2u);
    const Scores& r = *Hiscores.LocalScores[0];
    EXPECT_EQ(r.Score, 321);
    EXPECT_EQ(r.Name, "Me");
    EXPECT_EQ(r.Badges, 6u);
    EXPECT_EQ(r.GameMode, 2);
    EXPECT_EQ(r.Best[1], 4);
    EXPECT_EQ(r.Best[30], 1);
    EXPECT_EQ(r.Quit, 1);
    EXPECT_GE(r.Timestamp, before);
    AddScore(false);
    EXPECT_EQ(Hiscores.LocalScores[0]->Quit, 0);
}

// Applying new display settings reloads the file; the games of this run have not reached it yet.
TEST_F(HiscoreFile, ReloadKeepsTheGamesOfThisRunOnce) {
    Hiscores.LocalScores = {Record(1, "FileNewest", 64700258707), Record(2, "FileOlder", 64700250000)};
    ASSERT_TRUE(SaveHiscores());
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    Hiscores.PlayerName = "Typed|Name";
    Game.CurrentScore = 77;
    AddScore(false);
    for (int reload = 0; reload < 2; ++reload) {
        LoadHiscores();
        ASSERT_EQ(Hiscores.LocalScores.size(), 3u) << reload;
        EXPECT_EQ(Hiscores.LocalScores[0]->Name, "Typed|Name");
        EXPECT_EQ(Hiscores.PlayerName, "Typed|Name");
    }
    // Once saved, the game is in the file and must not come back twice.
    ASSERT_TRUE(SaveHiscores());
    LoadHiscores();
    EXPECT_EQ(Hiscores.LocalScores.size(), 3u);
}

// A game that could not be saved (a full disk) lives in the table alone; once pruned it stays away.
TEST_F(HiscoreFile, ReloadDoesNotBringBackAPrunedGame) {
    Hiscores.LocalScores = {Record(1, "InFile", 64700258707)};
    ASSERT_TRUE(SaveHiscores());
    const int loaded = InChild([] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return ChildCannotSetUp;
        AddScore(false);
        if (Hiscores.LocalScores.size() != 2) return 90;
        Hiscores.LocalScores.erase(Hiscores.LocalScores.begin());
        LoadHiscores();
        return Hiscores.LocalScores.size() == 1 && Hiscores.LocalScores[0]->Name == "InFile" ? 1 : 91;
    });
    EXPECT_EQ(loaded, 1);
}


// A copy that stops inside its save while it holds the lock (a debugger, a slow disk, a suspended
// laptop) and then replaces the file with what it read before: this copy's game, finished
// meanwhile, is neither written under it nor lost, and is in the file once both have saved.
TEST_F(HiscoreFile, AStalledCopyHoldingTheLockLosesNoGameOfAnother) {
    Hiscores.LocalScores = {Record(1, "Old", 64700258707)};
    ASSERT_TRUE(SaveHiscores());
    const std::string before = FileBytes(FileName);
    int held[2];
    int go[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(held[0]);
        close(go[1]);
        Hiscores = {};
        BuildScrambleKey();
        LoadHiscores();
        const int folder = open(".", O_RDONLY | O_DIRECTORY);
        if (flock(folder, LOCK_EX) != 0) std::_Exit(2);
        (void)!write(held[1], "h", 1);
        char byte = 0;
        (void)!read(go[0], &byte, 1);
        // Its rename at last, of the file as it read it, then its own game saved the ordinary way.
        WriteBytes(FileName, before);
        close(folder);
        Hiscores.PlayerName = "Holder";
        Game.CurrentScore = 2;
        AddScore(false);
        std::_Exit(HiscoresWaiting() ? 3 : 0);
    }
    close(held[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    Hiscores.PlayerName = "Waiter";
    Game.CurrentScore = 3;
    AddScore(false);
    EXPECT_TRUE(HiscoresWaiting());
    EXPECT_EQ(FileBytes(FileName), before);
    (void)!write(go[1], "g", 1);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(held[0]);
    close(go[1]);
    // The holder's save took this copy's waiting game in; this copy's next save doubles nothing.
    ASSERT_TRUE(SaveHiscores());
    EXPECT_FALSE(HiscoresWaiting());
    EXPECT_TRUE(FilesBeginningWith(FileName + ".waiting-").empty());
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    std::multiset<std::string> games;
    for (const ScoresRef& r : Hiscores.LocalScores) games.insert(r->Name + " " + std::to_string(r->Score));
    EXPECT_EQ(games, (std::multiset<std::string>{"Old 1", "Holder 2", "Waiter 3"}));
}

// A copy that ended while another held the lock leaves its games waiting: the next copy to start
// shows them, and its first save writes them and removes the waiting file.
TEST_F(HiscoreFile, GamesLeftWaitingAreTakenInByTheNextCopy) {
    Hiscores.LocalScores = {Record(1, "Old", 64700258707)};
    ASSERT_TRUE(SaveHiscores());
    const int code = InChild([] {
        Hiscores = {};
        BuildScrambleKey();
        LoadHiscores();
        int held[2];
        if (pipe(held) != 0) return ChildCannotSetUp;
        const pid_t holder = fork();
        if (holder == 0) {
            flock(open(".", O_RDONLY | O_DIRECTORY), LOCK_EX);
            (void)!write(held[1], "h", 1);
            pause();
        }
        char byte = 0;
        if (read(held[0], &byte, 1) != 1) return ChildCannotSetUp;
        Game.CurrentScore = 5;
        AddScore(false);
        const bool waiting = HiscoresWaiting();
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        return waiting ? 0 : 1;
    });
    ASSERT_EQ(code, 0);
    ASSERT_EQ(FilesBeginningWith(FileName + ".waiting-").size(), 1u);
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    EXPECT_EQ(Hiscores.LocalScores.size(), 2u);
    ASSERT_TRUE(SaveHiscores());
    EXPECT_TRUE(FilesBeginningWith(FileName + ".waiting-").empty());
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), 2u);
    EXPECT_EQ(Hiscores.LocalScores[0]->Score, 5);
}

// A copy killed between writing its temporary file and the rename leaves it behind; the next save
// removes it, and spares every other file's, the crash marker's (made outside the lock) among them.
TEST_F(HiscoreFile, ADeadCopysTemporaryFileIsRemovedByTheNextSave) {
    for (const char* name : {"nuscores.dat.tmp-Ab3xQ9", "crash.dat.tmp-Zz81kq", "nuscores.dat.damaged.tmp-k2J9aa",
                             "nuscores.dat.tmp-short"}) {
        WriteRaw("");
        WriteBytes(name, "left behind");
    }
    Game.CurrentScore = 7;
    AddScore(false);
    EXPECT_FALSE(std::filesystem::exists("nuscores.dat.tmp-Ab3xQ9"));
    for (const char* kept : {"crash.dat.tmp-Zz81kq", "nuscores.dat.damaged.tmp-k2J9aa", "nuscores.dat.tmp-short"}) {
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    }
}

// 100,000 games load whole, every one kept; a file over the limit (sparse: 2 GB cost no disk) is
// moved aside unread by a rename, the table keeps what it had, and the player is told.
TEST_F(HiscoreFile, ALargeFileLoadsWholeAndAnOversizedOneIsMovedAsideUnread) {
    constexpr int Games = 100000;
    for (int i = 0; i < Games; ++i) Hiscores.LocalScores.push_back(Record(i, "P", 64700000000 + i));
    ASSERT_TRUE(SaveHiscores());
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    EXPECT_EQ(Hiscores.LocalScores.size(), static_cast<size_t>(Games));
    EXPECT_EQ(Hiscores.DamagedLines, 0);
    EXPECT_LT(FileSize(FileName), int64_t{64} << 20);

    for (const int64_t size : {(int64_t{64} << 20) + 1, int64_t{2} << 30}) {
        SCOPED_TRACE(size);
        std::filesystem::remove_all("nuscores.dat.damaged");
        Hiscores = {};
        Messages = {};
        BuildScrambleKey();
        Hiscores.LocalScores = {Record(9, "Kept", 64700258707)};
        WriteRaw("");
        ASSERT_EQ(truncate(FileName.c_str(), size), 0);
        LoadHiscores();
        EXPECT_EQ(Hiscores.FileState, HiscoreFileState::Read);
        EXPECT_FALSE(std::filesystem::exists(FileName));
        EXPECT_EQ(FileSize("nuscores.dat.damaged"), size);
        ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
        EXPECT_EQ(MessagesShown(), (std::vector<std::string>{"nuscores.dat is over 64 MB: moved aside to nuscores.dat.damaged"}));
        ASSERT_TRUE(SaveHiscores());
        EXPECT_EQ(FileSize("nuscores.dat.damaged"), size);
    }
}

}  // namespace
