/*
 * Tests for the platform file layer, run inside a ScratchFolder so that relative paths land in a
 * fresh folder. They cover CRLF line writing, line reading that tolerates any bytes, null and
 * failed handles, file types, removal and folder changes. They also check that SaveTextFileSafely
 * and CopyFileSafely leave either the whole new file or the untouched old one, and how
 * FileErrorText words each failure. The last test sets a player root over an asset root with
 * SetFileRoots and checks that reads fall through to the assets while writes stay in the player's
 * folder.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

// Reads a file to its end through the same OpenRead, Eof, ReadLine and Close calls a game would
// use, so each case below compares whole line lists.
std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    TextFile file = OpenRead(path);
    while (!Eof(file)) lines.push_back(ReadLine(file));
    Close(file);
    return lines;
}

TEST(Files, WriteLineEndsEveryLineWithCrLf) {
    ScratchFolder scratch;
    TextFile file = OpenWrite("out.txt");
    ASSERT_TRUE(file);
    WriteLine(file, "first");
    WriteLine(file, "");
    WriteLine(file, std::string("b\xE9te", 4));
    Close(file);
    // The expected string counts 7 bytes for "first\r\n", 2 for the empty line and 6 for the last
    // line, 15 in all, so every line, even an empty one, gets exactly one CR LF.
    EXPECT_EQ(FileBytes("out.txt"), std::string("first\r\n\r\nb\xE9te\r\n", 15));
}

TEST(Files, ReadLineStopsAtLfNulOrEndAndDropsCr) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Lines end at LF, at a NUL byte or at the end of the file, and every CR is dropped wherever
    // it falls, so "a\rb" reads as "ab". An empty file gives no lines, and high or control bytes
    // pass through unchanged.
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {std::string("a\0b\n", 4), {"a", "b"}},
        {"a\rb\r\n\r\n", {"ab", ""}},
        {"", {}},
        {"\n", {""}},
        {std::string("\xFF\xFE\x01\n", 4), {std::string("\xFF\xFE\x01", 3)}},
    };
    ScratchFolder scratch;
    for (const auto& c : cases) {
        WriteBytes("in.txt", c.bytes);
        EXPECT_EQ(LinesOf("in.txt"), c.lines) << "bytes: " << c.bytes;
    }
}

TEST(Files, ReadLineCopesWithAVeryLongLineAndBinaryGarbage) {
    ScratchFolder scratch;
    std::string garbage;
    // Byte value 10 is swapped for 'x', so only the zero byte at each multiple of 251 ends a line.
    // That gives about 11,952 lines of up to 250 bytes, well under the 100,000-line cap below.
    for (int i = 0; i < 3'000'000; ++i) garbage.push_back(static_cast<char>(i % 251 == 10 ? 'x' : i % 251));
    WriteBytes("big.bin", garbage);
    TextFile file = OpenRead("big.bin");
    size_t total = 0;
    int lines = 0;
    while (!Eof(file) && lines < 100000) {
        total += ReadLine(file).size();
        ++lines;
    }
    EXPECT_TRUE(Eof(file));
    // The total is about 3,000,000 bytes less one ended byte per line, roughly 2,988,000, so the
    // check shows that almost nothing is lost.
    EXPECT_GT(total, 2'000'000u);
}

TEST(Files, EmptyAndUnopenableHandlesGiveTheEmptyValue) {
    ScratchFolder scratch;
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_FALSE(OpenRead("missing.txt"));
    EXPECT_FALSE(OpenRead("folder"));
    EXPECT_FALSE(OpenRead(""));
    EXPECT_FALSE(OpenWrite("folder"));
    EXPECT_FALSE(OpenWrite("no/such/folder/file.txt"));
    // Each call on a null handle is a no-op that returns the empty value and does not crash.
    EXPECT_EQ(ReadLine(nullptr), "");
    EXPECT_TRUE(Eof(nullptr));
    WriteLine(nullptr, "nothing");
    Close(nullptr);

    // A handle stays usable as a value after Close: writing through it and closing it again change
    // nothing, and the file keeps the empty content it had when first closed.
    TextFile closed = OpenWrite("closed.txt");
    Close(closed);
    WriteLine(closed, "after close");
    Close(closed);
    EXPECT_EQ(FileBytes("closed.txt"), "");
}

TEST(Files, OpenWriteEmptiesAnExistingFile) {
    ScratchFolder scratch;
    WriteBytes("old.txt", "old content\r\n");
    Close(OpenWrite("old.txt"));
    EXPECT_EQ(FileBytes("old.txt"), "");
}

TEST(Files, TypesRemovalAndFolders) {
    ScratchFolder scratch;
    ASSERT_EQ(mkdir("sub", 0755), 0);
    WriteBytes("sub/file.txt", "x");
    // FileTypeOf reports 0 for a missing or empty path, 1 for a plain file and 2 for a folder, and
    // RemoveFile refuses folders.
    EXPECT_EQ(FileTypeOf("missing"), 0);
    EXPECT_EQ(FileTypeOf(""), 0);
    EXPECT_EQ(FileTypeOf("sub/file.txt"), 1);
    EXPECT_EQ(FileTypeOf("sub"), 2);
    EXPECT_FALSE(RemoveFile("sub"));
    EXPECT_EQ(FileTypeOf("sub"), 2);
    EXPECT_TRUE(RemoveFile("sub/file.txt"));
    EXPECT_FALSE(RemoveFile("sub/file.txt"));

    std::string start = CurrentDir();
    EXPECT_TRUE(ChangeDir("sub"));
    // CurrentDir gives the path with no trailing slash, so joining "/sub" matches exactly, and a
    // failed ChangeDir leaves the directory where it was.
    EXPECT_EQ(CurrentDir(), start + "/sub");
    EXPECT_TRUE(ChangeDir(".."));
    EXPECT_EQ(CurrentDir(), start);
    EXPECT_FALSE(ChangeDir("missing"));
    EXPECT_EQ(CurrentDir(), start);
}

TEST(Files, SaveTextFileSafelyReplacesTheFileWhole) {
    ScratchFolder scratch;
    WriteBytes("settings.ini", "old\r\n");
    // Each saved line ends in CR LF, and an empty list still creates an empty file.
    ASSERT_TRUE(SaveTextFileSafely("settings.ini", {"a=1", "b=2"}));
    EXPECT_EQ(FileBytes("settings.ini"), "a=1\r\nb=2\r\n");
    ASSERT_TRUE(SaveTextFileSafely("new.ini", {}));
    EXPECT_EQ(FileBytes("new.ini"), "");
    // Nothing but the target is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 2);
}

// Root writes anywhere, so as root the save runs as "nobody" for the moment.
TEST(Files, SaveTextFileSafelyKeepsTheOldFileWhenItCannotWrite) {
    ScratchFolder scratch;
    // Other users need search rights here so that the lowered user can reach locked/. Taking write
    // away from locked/ then leaves no room for any new file beside the target.
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(mkdir("locked", 0755), 0);
    WriteBytes("locked/settings.ini", "precious\r\n");
    ASSERT_EQ(chmod("locked", 0555), 0);
    bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    bool saved = SaveTextFileSafely("locked/settings.ini", {"new"});
    if (asRoot) {
        // The effective user is restored right after the save, before any failing check could end
        // the test early.
        ASSERT_EQ(seteuid(0), 0);
    }
    // Write permission is given back so the scratch folder can later be removed.
    chmod("locked", 0755);
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileErrorText(), "the folder is read-only");
    EXPECT_EQ(FileBytes("locked/settings.ini"), "precious\r\n");
    // Only the original file remains in locked/, so the failed save left nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("locked"), std::filesystem::directory_iterator()), 1);
}

// A file-size limit fails the write part-way, as a full disk does.
TEST(Files, SaveTextFileSafelyKeepsTheOldFileWhenTheDiskIsFull) {
    ScratchFolder scratch;
    WriteBytes("scores.dat", "precious\r\n");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding RLIMIT_FSIZE sends SIGXFSZ, which would end the process. Ignoring it makes the
    // write fail with an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // A hundred lines of 23 characters plus CR LF come to 2,500 bytes, far past the 64-byte limit,
    // so the write fails part-way.
    bool saved = SaveTextFileSafely("scores.dat", std::vector<std::string>(100, "a line of the new table"));
    // The limit and the handler are put back before the checks, so a failed expectation cannot
    // leave them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileErrorText(), "the disk is full");
    EXPECT_EQ(FileBytes("scores.dat"), "precious\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

TEST(Files, SaveTextFileSafelyRefusesAFolderOrAMissingFolder) {
    ScratchFolder scratch;
    ASSERT_EQ(mkdir("folder", 0755), 0);
    // A folder given as the target is refused and survives as a folder; a missing parent folder is
    // named as such, and an empty path is refused.
    EXPECT_FALSE(SaveTextFileSafely("folder", {"x"}));
    EXPECT_EQ(FileTypeOf("folder"), 2);
    EXPECT_FALSE(SaveTextFileSafely("missing/file.txt", {"x"}));
    EXPECT_EQ(FileErrorText(), "the folder is missing");
    EXPECT_FALSE(SaveTextFileSafely("", {"x"}));
}

// A link that cannot be written through says why in its own words, and nothing is written.
TEST(Files, ALinkThatCannotBeWrittenThroughSaysWhy) {
    ScratchFolder scratch;
    const struct {
        const char* name;
        const char* leadsTo;
        const char* said;
    } cases[] = {
        {"gone", "nowhere/file", "it is a link to no file"},
        {"loop", "loop", "it is a link that leads round in a loop"},
        {"proc", "/proc/self/comm", "it is a link into the system's own files"},
        {"version", "/proc/version", "it is a link into the system's own files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // create_symlink takes the target first, so "loop" points at itself and "gone" points at a
        // path that does not exist.
        std::filesystem::create_symlink(c.leadsTo, c.name);
        EXPECT_FALSE(SaveTextFileSafely(c.name, {"x"}));
        EXPECT_EQ(FileErrorText(), c.said);
        // After each refusal the link itself is still there, not replaced by a plain file.
        EXPECT_TRUE(std::filesystem::is_symlink(c.name));
    }
}

TEST(Files, CopyFileSafelyCopiesWholeAndNeverReplaces) {
    ScratchFolder scratch;
    // The explicit length of 8 keeps the NUL byte, and 100,000 trailing bytes make 100,008 in all,
    // so the copy must carry CR, NUL and high bytes intact.
    const std::string bytes = std::string("a\r\nb\0c\xFF", 8) + std::string(100000, 'x');
    WriteBytes("scores.dat", bytes);
    WriteBytes("taken", "earlier copy");
    ASSERT_TRUE(CopyFileSafely("scores.dat", "copy"));
    EXPECT_EQ(FileBytes("copy"), bytes);
    // An existing destination is refused and left as it was, and a missing source or a missing
    // destination folder also fails.
    EXPECT_FALSE(CopyFileSafely("scores.dat", "taken"));
    EXPECT_EQ(FileBytes("taken"), "earlier copy");
    EXPECT_FALSE(CopyFileSafely("absent", "other"));
    EXPECT_FALSE(CopyFileSafely("scores.dat", "missing/copy"));
    EXPECT_EQ(FileErrorText(), "the folder is missing");
    // Nothing but the files named is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 3);
}

TEST(Files, ExecutableDirIsTheFolderOfThisTest) {
    std::string dir = ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // The directory ends in a slash, so appending the test's own file name gives the path of this
    // very executable.
    EXPECT_EQ(FileTypeOf(dir + "platform_files_test"), 1);
}

}  // namespace

namespace {

// The installed game's two roots: the asset tree read-only, the player's folder over it.
TEST(Files, PlayerFolderIsReadFirstAndTheAssetTreeBehindIt) {
    ScratchFolder scratch;
    // The player root and the asset root both sit inside the scratch folder, and only the asset
    // tree holds files at first.
    const std::string player = scratch.Path() + "/player", assets = scratch.Path() + "/assets";
    std::filesystem::create_directories(assets + "/Common");
    std::filesystem::create_directories(assets + "/285");
    std::filesystem::create_directories(player);
    WriteBytes(assets + "/Setup.ini", "shipped\r\n");
    WriteBytes(assets + "/Common/icons.txt", "icon\r\n");
    WriteBytes(assets + "/285/nuscores.dat", "shipped scores\r\n");
    SetFileRoots(player, assets);
    ASSERT_TRUE(ChangeDir(player));

    EXPECT_EQ(LinesOf("Setup.ini"), std::vector<std::string>{"shipped"});
    EXPECT_EQ(FileTypeOf("Common"), 2);
    // A folder only the asset tree has is made on the player's side, and reads reach through it.
    ASSERT_TRUE(ChangeDir("285/"));
    // Comparing against the canonical path keeps the check valid where the scratch path runs
    // through a symbolic link.
    EXPECT_EQ(CurrentDir(), std::filesystem::canonical(player + "/285").string());
    EXPECT_EQ(LinesOf("../Common/icons.txt"), std::vector<std::string>{"icon"});
    // A folder that neither tree has still fails.
    EXPECT_FALSE(ChangeDir("missing/"));
    // Writes and removals touch the player's folder only, and what it holds is read first.
    TextFile file = OpenWrite("nuscores.dat");
    WriteLine(file, "mine");
    Close(file);
    // Saving "../Setup.ini" from inside 285 writes to the player's Setup.ini; the checks on the
    // asset files below show the shipped copies were never touched.
    EXPECT_TRUE(SaveTextFileSafely("../Setup.ini", {"saved"}));
    EXPECT_EQ(LinesOf("nuscores.dat"), std::vector<std::string>{"mine"});
    EXPECT_EQ(LinesOf("../Setup.ini"), std::vector<std::string>{"saved"});
    EXPECT_TRUE(RemoveFile("nuscores.dat"));
    // The second removal fails even though the asset copy still exists, because removal only ever
    // reaches the player's folder.
    EXPECT_FALSE(RemoveFile("nuscores.dat"));
    // Once the player's copy is gone, the shipped file shows through again.
    EXPECT_EQ(LinesOf("nuscores.dat"), std::vector<std::string>{"shipped scores"});
    EXPECT_EQ(FileBytes(assets + "/285/nuscores.dat"), "shipped scores\r\n");
    EXPECT_EQ(FileBytes(assets + "/Setup.ini"), "shipped\r\n");
    // Outside the player's folder nothing is redirected.
    ASSERT_TRUE(ChangeDir(scratch.Path()));
    // The scratch folder is outside the player root, so the asset file is not seen there.
    EXPECT_EQ(FileTypeOf("Setup.ini"), 0);
    // Empty roots turn the overlay off, and the player folder then shows only what it really
    // holds.
    SetFileRoots("", "");
    ASSERT_TRUE(ChangeDir(player));
    EXPECT_EQ(FileTypeOf("Common"), 0);
}

}  // namespace
