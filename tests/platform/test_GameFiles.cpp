#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;
using namespace zuv::platform;

namespace {

struct GameRootFixture : ::testing::Test {
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() / ("zuv-files-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "GameData" / "System");
        SetGameRoot(root);
    }
    void TearDown() override { fs::remove_all(root); }
    void Put(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

TEST(TextCodec, RoundTripsJapaneseAndFlagsInvalidInput) {
    const std::string utf8 = reinterpret_cast<const char*>(u8"表ソ未定義の命令");
    std::string sjis = Utf8ToCp932(utf8);
    EXPECT_EQ(sjis.substr(0, 4), std::string("\x95\x5C\x83\x5C", 4));
    EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
    EXPECT_TRUE(IsValidCp932(sjis));
    EXPECT_FALSE(IsValidCp932("\x81"));       // a lead byte without its trail byte
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b");  // no code page 932 form
    EXPECT_FALSE(IsValidUtf8("\x95\x5C"));
}

TEST_F(GameRootFixture, FindsNamesInAnyAsciiCaseWithBackslashes) {
    Put(root / "GameData" / "System" / "Message.Dat", "OK=yes");
    std::string bytes;
    ASSERT_TRUE(ReadGameFile("gamedata\\SYSTEM\\message.dat", bytes));
    EXPECT_EQ(bytes, "OK=yes");
    EXPECT_TRUE(GameFileExists("GameData/System/MESSAGE.DAT"));
    EXPECT_FALSE(GameFileExists("GameData\\System\\Missing.dat"));
    EXPECT_FALSE(GameFileExists("GameData\\..\\GameData\\System\\Message.Dat"));
}

TEST_F(GameRootFixture, MatchesUtf8AndRawCp932NamesOnDisk) {
    std::string sjisName = Utf8ToCp932(reinterpret_cast<const char*>(u8"表.txt"));
    Put(root / "GameData" / fs::path(reinterpret_cast<const char*>(u8"表.txt")), "utf8");
    Put(root / "GameData" / fs::path("\x83\x5CRAW.txt"), "raw");  // "ソRAW.txt" left as CP932 bytes
    std::string bytes;
    ASSERT_TRUE(ReadGameFile("GameData\\" + sjisName, bytes));
    EXPECT_EQ(bytes, "utf8");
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
    SimulateWriteFailures(1);
    EXPECT_FALSE(WriteGameFileAtomic("GameData\\A.TXT", "second", &err));
    EXPECT_NE(err.find("simulated"), std::string::npos);
    ASSERT_TRUE(ReadGameFile("GameData\\a.txt", bytes));
    EXPECT_EQ(bytes, "first");
    EXPECT_TRUE(WriteGameFileAtomic("GameData\\A.TXT", "third"));
    ASSERT_TRUE(ReadGameFile("gamedata\\a.txt", bytes));
    EXPECT_EQ(bytes, "third");
    EXPECT_EQ(ListGameFolder("GameData").size(), 2u);  // System and a.txt; no temporary left
}

}  // namespace
