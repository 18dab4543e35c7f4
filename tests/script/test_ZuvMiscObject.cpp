// The `misc`, `ext` and `tcp` objects: identifiers and their mixing, the checksum, the hex code
// round trip, file-name parts (double-byte names included), disk files and special folders,
// data-pack slots, exporting a data file, the draw wait and action text of `ext`, and `tcp`
// taking anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "headless/ZuvTestGame.h"
#include "script/ZuvGeneralKinds.h"

namespace zuv {
namespace {

using test::Sjis;
using test::TTestGame;
using test::TTestThread;

// Each test starts with `misc` as the current object and a four-byte data file to export.
struct MiscObject : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        game.AddText("StartUp.s", "@@top\n");
        // The length is given because the third byte is zero; a plain C string would end after two
        // bytes.
        game.AddBytes("pic.bin", std::string("\x01\x02\x00\x03", 4));
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Run("\\scp,misc");
    }
    // Returns whatever ResultStr holds after the command, so a test that cares about failure has
    // to check Error() as well.
    std::string Answer(const std::string& command) {
        t->Command(command);
        return t->ResultStr();
    }
};

// The mixing: 31 rounds of XOR with the engine's mask and a rotation of the word right by 5.
uint32_t ReferenceMix(uint32_t w) {
    for (int i = 0; i < 31; ++i) {
        w ^= 0x5A3C96E1u;
        // Doubling the word into 64 bits lets the low five bits come in at the top: 1 becomes
        // 0x08000000. XOR and rotation can both be undone, so the whole mixing maps distinct words
        // to distinct words.
        w = static_cast<uint32_t>((uint64_t(w) | uint64_t(w) << 32) >> 5);
    }
    return w;
}

TEST_F(MiscObject, IdentifierMixesTheGuidWords) {
    for (uint32_t w : {0u, 1u, 0x10u, 0xFFFFFFFFu, 0x12345678u}) EXPECT_EQ(MixIdentifierWord(w), ReferenceMix(w)) << w;
    // No bit is lost: distinct words stay distinct (a mixing through a dropped carry bit gave
    // two values per word).
    std::set<uint32_t> mixed;
    // The multiplier is odd, so the 4096 products are distinct modulo 2^32 while their bits spread
    // over the word. A smaller set would mean that the mixing had merged two of them.
    for (uint32_t w = 0; w < 4096; ++w) mixed.insert(MixIdentifierWord(w * 0x9E3779B9u));
    EXPECT_EQ(mixed.size(), 4096u);
    std::array<uint8_t, 16> g{};
    // The values run 1, 18, 35 up to 239, and the last wraps from 256 to 0. All sixteen differ, so
    // a byte taken from the wrong place changes the expected text.
    for (int i = 0; i < 16; ++i) g[size_t(i)] = uint8_t(i * 17 + 1);
    char expected[40];
    // The byte order is part of the format. The first word takes bytes 8, 11, 15 and 14 from high
    // to low, here 0x89BC00EF before mixing; the last is the first four bytes read as
    // little-endian.
    std::snprintf(expected, sizeof expected, "%08X%08X%08X%08X",
                  ReferenceMix(uint32_t(g[8]) << 24 | uint32_t(g[11]) << 16 | uint32_t(g[15]) << 8 | g[14]),
                  ReferenceMix(uint32_t(g[9]) << 24 | uint32_t(g[12]) << 16 | uint32_t(g[10]) << 8 | g[13]),
                  ReferenceMix((uint32_t(g[6]) | uint32_t(g[7]) << 8) << 16 | (uint32_t(g[4]) | uint32_t(g[5]) << 8)),
                  ReferenceMix(uint32_t(g[0]) | uint32_t(g[1]) << 8 | uint32_t(g[2]) << 16 | uint32_t(g[3]) << 24));
    EXPECT_EQ(IdentifierText(g), expected);

    std::set<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        const std::string id = Answer("\\id");
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(MiscObject, TextCommandsGiveTheirAnswers) {
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"\\crc,\"abc\"", "11ED"},
        {"\\cfe,\"bg\\sky.png\",\".jpg\"", "bg\\sky.jpg"},
        {"\\cfe,\"a.b\\name\",\".txt\"", "a.b\\name.txt"},  // a dot in a folder is no extension
        {"\\cfe,\"c:name\",\".s\"", "c:name.s"},
        {"\\efe,\"x\\y.tar.gz\"", ".gz"},
        {"\\efe,\"x.d\\y\"", ""},
        {"\\efn,\"a\\b\\c.txt\"", "c.txt"},
        {"\\efn,\"d:c.txt\"", "c.txt"},
        {"\\exp,\"a\\b\\c.txt\"", "a\\b\\"},
        {"\\exp,\"c.txt\"", ""},
    };
    // The extension is looked for only behind the last separator, and a colon counts as one. \exp
    // keeps its final backslash, so "a\b\" and "c.txt" join back into the full name.
    for (const auto& k : cases) EXPECT_EQ(Answer(k.command), k.answer) << k.command;
    // 表 is 95 5C: its trail byte is no folder separator.
    t->Script().ExecuteCommand(Sjis("\\efn,\"a\\表.txt\""));
    // A search by single bytes would stop inside the character and answer ".txt".
    EXPECT_EQ(t->ResultStr(), "表.txt");
    // Here the name ends in the 5C byte, so a search by bytes would leave an empty name.
    t->Script().ExecuteCommand(Sjis("\\efn,\"表\""));
    EXPECT_EQ(t->ResultStr(), "表");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(MiscObject, CodeRoundTripsThroughHex) {
    for (const char* text : {"abc", "", "a longer text, with punctuation!"}) {
        // The input goes into slot 1 because \code writes its answer to slot 0.
        t->Script().SetResult(ResultStr, 1, text);
        t->Command("\\code,ResultStr[1],0");
        const std::string hex = t->ResultStr();
        // Each byte becomes two hex digits, so "abc" gives six and the empty text gives none.
        EXPECT_EQ(hex.size(), 2 * std::strlen(text)) << text;
        // The hex moves from slot 0 to slot 1 before the decoding call overwrites slot 0.
        t->Script().SetResult(ResultStr, 1, t->Script().Evaluate("ResultStr[0]").text);
        t->Command("\\code,ResultStr[1],1");
        EXPECT_EQ(t->ResultStr(), text);
    }
}

TEST_F(MiscObject, DiskFilesFoldersAndPackSlots) {
    // A home folder outside the game root, so that only the user folders admit writes there.
    const std::filesystem::path home = game.Root().parent_path() / (game.Root().filename().string() + "-home");
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "Pics");
    // The pictures entry names a real subfolder, while the music entry comes out as the home
    // folder itself.
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pics\"\nXDG_MUSIC_DIR=\"$HOME/\"\n";
    const char* oldHome = std::getenv("HOME");
    // The text is copied because setenv may invalidate the pointer from getenv; `oldHome` serves
    // afterwards only to tell whether HOME was set.
    const std::string saved = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    // XDG_CONFIG_HOME would take precedence over `.config` under HOME and hide the file written
    // above.
    unsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(Answer("\\gsf,39"), (home / "Pics").string() + "\\");
    EXPECT_EQ(Answer("\\gsf,13"), "\\") << "a folder set to home itself is no folder";
    EXPECT_EQ(Answer("\\gsf,999"), "\\");
    // A wallpaper exported into the pictures folder that \gsf named, and one refused elsewhere.
    t->Command("\\ptof,\"pic.bin\",\"" + (home / "Pics").string() + "/wall.bin\"");
    std::ifstream in(home / "Pics" / "wall.bin", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), std::string("\x01\x02\x00\x03", 4));
    // The home folder is outside the game root and is not one of the user folders, so nothing may
    // appear there.
    t->Command("\\ptof,\"pic.bin\",\"" + home.string() + "/outside.bin\"");
    EXPECT_FALSE(std::filesystem::exists(home / "outside.bin"));
    t->Command("\\gfe,\"" + (home / "Pics").string() + "/wall.bin\"");
    EXPECT_EQ(t->ResultInt(), 1);
    if (oldHome) setenv("HOME", saved.c_str(), 1);
    std::filesystem::remove_all(home);

    t->Command("\\ptof,\"pic.bin\",\"exported.bin\"");
    t->Command("\\gfe,\"EXPORTED.BIN\"");
    EXPECT_EQ(t->ResultInt(), 1) << "relative names lie under the game root, matched without case";
    t->Command("\\gfe,\"missing.bin\"");
    EXPECT_EQ(t->ResultInt(), 0);
    t->Command("\\glpk,0");
    EXPECT_EQ(t->ResultInt(), 1);
    t->Command("\\glpk,7");
    EXPECT_EQ(t->ResultInt(), 0);
    // The refused export and the lookups that answered 0 leave the error flag clear. Only the
    // export of an absent data file, below, raises it.
    EXPECT_FALSE(t->Error()) << game.ErrorLog();

    t->Command("\\ptof,\"none.bin\",\"x.bin\"");
    EXPECT_TRUE(t->Error());
    EXPECT_NE(game.ErrorLog().find("\\fout:指定されたファイルが見つかりません"), std::string::npos) << game.ErrorLog();
}

// Keys are compared exactly, so the "MEM,TOTAL" row shows that a key arrives in the case the
// script used, and that sizes are still recognised in capitals.
std::string FakeInformation(const std::string& key) {
    if (key == "MEM,TOTAL") return "3221225472";
    if (key == "drive,avail,c") return "1048575";
    if (key == "mem,avail") return "lots";
    if (key == "os,name") return "Linux";
    return "";
}

TEST_F(MiscObject, InformationSizesComeInMebibytes) {
    EXPECT_EQ(Answer("\\info,\"os,name\""), "") << "no library installed";
    // The callback is global, so it is removed again at the end of the test; otherwise later tests
    // would see it installed.
    SetSystemInformation(&FakeInformation);
    const struct {
        const char* key;
        const char* answer;
    } cases[] = {
        {"MEM,TOTAL", "3072"}, {"drive,avail,c", "0"}, {"mem,avail", "0"}, {"os,name", "Linux"}, {"none", ""},
    };
    // Sizes are divided by 1048576 and cut down: 3221225472 gives 3072 and 1048575 gives 0. A size
    // that is no number also gives 0, while other answers pass unchanged.
    for (const auto& k : cases) EXPECT_EQ(Answer(std::string("\\info,\"") + k.key + "\""), k.answer) << k.key;
    SetSystemInformation(nullptr);
}

TEST_F(MiscObject, ClockAndCurrentFolder) {
    t->Command("\\tgt");
    const int32_t a = t->ResultInt();
    t->Command("\\tgt");
    // Two calls may fall on the same tick, so equal readings are accepted.
    EXPECT_GE(t->ResultInt() - a, 0);
    EXPECT_EQ(Answer("\\gcd"), std::filesystem::current_path().string() + "\\");
}

TEST_F(MiscObject, ExtWaitsForADrawAndTcpTakesAnything) {
    t->Run("\\scp,ext\\i");
    EXPECT_EQ(t->Script().DrawWaitFrames(), 2);
    // Reset, so that the 2 checked after \s comes from \s and not from the \i before it.
    t->Script().SetDrawWaitFrames(0);
    t->Run("\\s,\"@@note\"");
    // \s only stores the text; no action request is raised with it.
    EXPECT_EQ(t->Script().ActionText(), "@@note");
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::None);
    EXPECT_EQ(t->Script().DrawWaitFrames(), 2);
    t->Run("\\zz");
    EXPECT_TRUE(t->Error()) << "ext takes only its own commands";
    game.ClearErrors();
    t->Run("\\scp,tcp\\connect,1,2\\x\\?anything");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

}  // namespace
}  // namespace zuv
