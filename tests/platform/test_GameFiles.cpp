/*
 * Exercises the file layer that maps game names, written in code page 932 with backslashes and any
 * ASCII case, to real files below a root folder, along with the text conversion it relies on. Most
 * tests use a fixture that makes a fresh root and hands it to SetGameRoot, place files directly on
 * disk, then ask for them by game name. Others cover atomic replacement, where data goes to a
 * temporary that takes the target's place on commit, and plain range reads and folder listings.
 * Simulated failures are armed just before the write they should break.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;
using namespace zuv::platform;

namespace {

// SetGameRoot changes state for the whole process, so SetUp sets it again for each test, after
// clearing anything an earlier run with the same process id left behind.
struct GameRootFixture : ::testing::Test {
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() / ("zuv-files-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "GameData" / "System");
        SetGameRoot(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // Writes straight to disk with the exact spelling given, bypassing the name matching under
    // test, and creates missing parent folders.
    void Put(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

TEST(TextCodec, RoundTripsJapaneseAndFlagsInvalidInput) {
    const std::string utf8 = reinterpret_cast<const char*>(u8"表ソ未定義の命令");
    std::string sjis = Utf8ToCp932(utf8);
    // The first two characters both end in byte 0x5C, the ASCII backslash, which makes them the
    // ones that break code splitting paths byte by byte.
    EXPECT_EQ(sjis.substr(0, 4), std::string("\x95\x5C\x83\x5C", 4));
    EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
    EXPECT_TRUE(IsValidCp932(sjis));
    EXPECT_FALSE(IsValidCp932("\x81"));       // a lead byte without its trail byte
    // The literal is split because a hex escape would otherwise take in the following b as another
    // digit. The four-byte character becomes a single question mark.
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b");  // no code page 932 form
    // 0x95 is a UTF-8 continuation byte and cannot start a character.
    EXPECT_FALSE(IsValidUtf8("\x95\x5C"));
}

TEST_F(GameRootFixture, FindsNamesInAnyAsciiCaseWithBackslashes) {
    Put(root / "GameData" / "System" / "Message.Dat", "OK=yes");
    std::string bytes;
    ASSERT_TRUE(ReadGameFile("gamedata\\SYSTEM\\message.dat", bytes));
    EXPECT_EQ(bytes, "OK=yes");
    EXPECT_TRUE(GameFileExists("GameData/System/MESSAGE.DAT"));
    EXPECT_FALSE(GameFileExists("GameData\\System\\Missing.dat"));
    // This would lead back to a file that exists, yet ".." is refused wherever it ends up.
    EXPECT_FALSE(GameFileExists("GameData\\..\\GameData\\System\\Message.Dat"));
}

TEST_F(GameRootFixture, MatchesUtf8AndRawCp932NamesOnDisk) {
    std::string sjisName = Utf8ToCp932(reinterpret_cast<const char*>(u8"表.txt"));
    Put(root / "GameData" / fs::path(reinterpret_cast<const char*>(u8"表.txt")), "utf8");
    Put(root / "GameData" / fs::path("\x83\x5CRAW.txt"), "raw");  // "ソRAW.txt" left as CP932 bytes
    std::string bytes;
    ASSERT_TRUE(ReadGameFile("GameData\\" + sjisName, bytes));
    EXPECT_EQ(bytes, "utf8");
    // The 0x5C here is the second byte of a character, not a separator; only the ASCII letters
    // around it are compared without case.
    ASSERT_TRUE(ReadGameFile("GameData\\\x83\x5Craw.TXT", bytes));
    EXPECT_EQ(bytes, "raw");
}

TEST_F(GameRootFixture, AtomicWriteKeepsOldFileOnFailure) {
    std::string err, bytes;
    EXPECT_FALSE(WriteGameFileAtomic("GameData\\..\\..\\a.txt", "x", &err));
    EXPECT_NE(err.find("leaves the game folder"), std::string::npos);
    ASSERT_TRUE(WriteGameFileAtomic("GameData\\a.txt", "first"));
    ASSERT_TRUE(ReadGameFile("GameData\\a.txt", bytes));
    EXPECT_EQ(bytes, "first");
    // Arms one failure, which the next write uses up, so the third write succeeds without a reset.
    SimulateWriteFailures(1);
    EXPECT_FALSE(WriteGameFileAtomic("GameData\\A.TXT", "second", &err));
    EXPECT_NE(err.find("simulated"), std::string::npos);
    ASSERT_TRUE(ReadGameFile("GameData\\a.txt", bytes));
    EXPECT_EQ(bytes, "first");
    EXPECT_TRUE(WriteGameFileAtomic("GameData\\A.TXT", "third"));
    ASSERT_TRUE(ReadGameFile("gamedata\\a.txt", bytes));
    EXPECT_EQ(bytes, "third");
    // Had A.TXT been created beside a.txt instead of replacing it, the count would be 3.
    EXPECT_EQ(ListGameFolder("GameData").size(), 2u);  // System and a.txt; no temporary left
}

// The strings are built with explicit lengths so that the NUL stays inside them. Lookup, listing,
// writing, folder creation and appending each have to refuse such names, since the C file calls
// would see just the part before the NUL.
TEST_F(GameRootFixture, NamesWithNulReachNothing) {
    // The system would stop at the NUL and see "..": the parent of the game root.
    const std::string up("..\0x", 4), inside(std::string("GameData\\System\0", 16) + "\\..\\..");
    EXPECT_FALSE(FindGamePath(up));
    EXPECT_TRUE(ListGameFolder(up).empty());
    EXPECT_FALSE(GameFolderExists(up));
    EXPECT_FALSE(FindGamePath(inside));
    std::string err;
    EXPECT_FALSE(WriteGameFileAtomic(std::string("GameData\\a\0.txt", 16), "x", &err));
    EXPECT_NE(err.find("NUL"), std::string::npos) << err;
    EXPECT_FALSE(MakeGameFolder(up));
    EXPECT_FALSE(AppendGameFile(up + "\\log.txt", "x", true));
}

TEST_F(GameRootFixture, DiskNamesCodePage932CannotShowMatchNothing) {
    Put(root / "GameData" / fs::path(reinterpret_cast<const char*>(u8"\U0001F600.txt")), "emoji");
    std::string bytes;
    // The emoji turns into "?" in code page 932, so comparing converted names would match this
    // file, and the delete below would remove something the caller never named.
    EXPECT_FALSE(ReadGameFile("GameData\\?.txt", bytes));
    EXPECT_FALSE(DeleteGameFile("GameData\\?.txt"));
    EXPECT_TRUE(fs::exists(root / "GameData" / fs::path(reinterpret_cast<const char*>(u8"\U0001F600.txt"))));
    // A name that really is "?" still matches.
    Put(root / "GameData" / "Q?.txt", "q");
    ASSERT_TRUE(ReadGameFile("GameData\\q?.TXT", bytes));
    EXPECT_EQ(bytes, "q");
}

TEST_F(GameRootFixture, NamesDifferingOnlyInCaseResolveTheSameWayEveryTime) {
    // Every case variant of "abcd.txt", each holding its own name.
    for (int v = 0; v < 16; ++v) {
        // Bit k of v puts letter k in upper case, so v = 5 gives "AbCd".
        std::string n = "abcd";
        for (int k = 0; k < 4; ++k)
            if (v & (1 << k)) n[size_t(k)] = char(n[size_t(k)] - 32);
        Put(root / "GameData" / (n + ".txt"), n);
    }
    struct Case {
        const char* asked;
        const char* read;
    } cases[] = {{"abcd.txt", "abcd"}, {"aBcD.txt", "aBcD"}, {"ABCD.TXT", "ABCD"}, {"abcd.TXT", "ABCD"}};
    // No file on disk ends in ".TXT", so the last two cases have no exact match. Upper case sorts
    // before lower case in ASCII, which makes ABCD.txt the first candidate.
    for (const Case& c : cases) {
        std::string bytes;
        ASSERT_TRUE(ReadGameFile(std::string("GameData\\") + c.asked, bytes)) << c.asked;
        EXPECT_EQ(bytes, c.read) << c.asked;  // the exact name, else the first in sorted order
    }
}

TEST_F(GameRootFixture, ALeadByteDoesNotHideTheSlashAfterIt) {
    // "\x81/" is no character: the "/" still separates, as it does on disk.
    Put(root / "GameData" / "System" / "m.dat", "m");
    // If 0x81 swallowed the slash as its second byte, the lookup would seek one odd name directly
    // in GameData and miss this file.
    Put(root / "GameData" / "\x81" / "m.dat", "lead");
    std::string bytes;
    ASSERT_TRUE(ReadGameFile("GameData\\\x81/m.dat", bytes));
    EXPECT_EQ(bytes, "lead");
}

TEST_F(GameRootFixture, PiecewiseAtomicWriteReplacesOnlyOnCommit) {
    const fs::path target = root / "GameData" / "data0.pack";
    Put(target, "old");
    std::string bytes, err;
    {
        TAtomicFileWriter out;  // abandoned half way: the old file stays, the temporary goes
        ASSERT_TRUE(out.Begin(target));
        ASSERT_TRUE(out.Write("new "));
        // The temporary's path follows from the target alone, which lets the test look for it
        // while the writer is still active.
        EXPECT_TRUE(fs::exists(AtomicWriteTemporary(target)));
    }
    EXPECT_FALSE(fs::exists(AtomicWriteTemporary(target)));
    ASSERT_TRUE(ReadFileBytes(target, bytes));
    EXPECT_EQ(bytes, "old");

    TAtomicFileWriter out;
    SimulateWriteFailures(1);
    // The armed failure does not touch Begin or Write; it strikes in Commit, the step that would
    // replace the old file.
    ASSERT_TRUE(out.Begin(target) && out.Write("new "));
    EXPECT_FALSE(out.Commit(&err));
    EXPECT_NE(err.find("simulated"), std::string::npos);
    EXPECT_FALSE(out.Write("x", &err));  // nothing in progress after a failure
    ASSERT_TRUE(ReadFileBytes(target, bytes));
    EXPECT_EQ(bytes, "old");
    // The same writer can be used again after a failure, starting from a new Begin.
    ASSERT_TRUE(out.Begin(target) && out.Write("new ") && out.Write("archive") && out.Commit(&err)) << err;
    ASSERT_TRUE(ReadFileBytes(target, bytes));
    EXPECT_EQ(bytes, "new archive");
    EXPECT_FALSE(fs::exists(AtomicWriteTemporary(target)));
    // Begin does not create missing parent folders, and its error names the target.
    EXPECT_FALSE(out.Begin(root / "missing" / "x.pack", &err));
    EXPECT_NE(err.find("x.pack"), std::string::npos);
}

TEST_F(GameRootFixture, AtomicWritesReachTheLongestNamesTheSystemAllows) {
    // Linux file systems commonly limit a name to 255 bytes, so a temporary made by just adding a
    // suffix would be too long for these targets.
    for (size_t length : {250u, 251u, 255u}) {
        const fs::path target = root / "GameData" / (std::string(length - 4, 'n') + ".txt");
        std::string err, bytes;
        ASSERT_TRUE(WriteFileAtomic(target, "long", &err)) << length << ": " << err;
        ASSERT_TRUE(ReadFileBytes(target, bytes));
        EXPECT_EQ(bytes, "long");
        EXPECT_FALSE(fs::exists(AtomicWriteTemporary(target)));
        // The temporary must share the target's folder, because a rename is atomic only within one
        // file system.
        EXPECT_EQ(AtomicWriteTemporary(target).parent_path(), target.parent_path());
    }
}

TEST_F(GameRootFixture, FileReaderReadsRangesWithinTheFile) {
    const fs::path file = root / "GameData" / "r.bin";
    Put(file, "0123456789");
    TFileReader in;
    EXPECT_FALSE(in.Open(root / "GameData"));  // a folder is not a file
    EXPECT_FALSE(in.Open(root / "none.bin"));
    ASSERT_TRUE(in.Open(file));
    EXPECT_EQ(in.Size(), 10u);
    char buf[4] = {};
    // 6 + 4 ends exactly at the size of 10 and is allowed. 7 + 4 = 11 fails outright instead of
    // returning a short read.
    ASSERT_TRUE(in.ReadAt(6, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_FALSE(in.ReadAt(7, buf, 4));  // past the end
    // A huge offset must fail as well, without wrapping round in the range check.
    EXPECT_FALSE(in.ReadAt(uint64_t(1) << 62, buf, 1));
    in.Close();
    EXPECT_FALSE(in.ReadAt(0, buf, 1));
}

TEST_F(GameRootFixture, ListsTheFilesOfAFolder) {
    const fs::path dir = root / "src";
    EXPECT_FALSE(IsFolder(dir));
    Put(dir / "top.s", "1");
    Put(dir / "a" / "b" / "deep.s", "2");
    std::vector<fs::path> files;
    std::string err;
    ASSERT_TRUE(ListFiles(dir, false, files, &err)) << err;
    EXPECT_EQ(files, std::vector<fs::path>{dir / "top.s"});  // folders are not files
    // The list is replaced, not added to: with top.s kept from the call before there would be
    // three entries.
    ASSERT_TRUE(ListFiles(dir, true, files, &err)) << err;
    // Sorted first, so the comparison does not depend on the order in which the folder is walked.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "a" / "b" / "deep.s", dir / "top.s"}));
    EXPECT_FALSE(ListFiles(root / "none", true, files, &err));
    EXPECT_NE(err.find("none"), std::string::npos);
    EXPECT_TRUE(IsFolder(dir / "a" / "b"));
}

}  // namespace
