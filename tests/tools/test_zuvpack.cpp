// The pack tool's commands, run in-process, with the archives read back through the engine's own
// data lookup.
#include "../../tools/zuvpack/PackCommands.cpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

#include "foundation/uDataLookup.h"
#include "foundation/uFilePack.h"
#include "foundation/uFilePackWriter.h"
#include "foundation/uHashTable.h"
#include "foundation/uMiscCodec.h"
#include "ZuvFormatConstants.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

using namespace zuv;
namespace fs = std::filesystem;

namespace {

struct TRun {
    int code;
    std::string out, err;
};

// Commands report through the returned code and the two streams only, so a failed check can print
// err to show what the tool said.
TRun Tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = pack::RunZuvPack(args, out, err);
    return {code, out.str(), err.str()};
}

class ZuvPack : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zuv_tool_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    // The open packs are state shared by the whole process, so they are closed here or the next
    // test's lookups could be answered from this one's archives. They also go before the folder
    // that holds them. The error_code overload keeps a failed removal from throwing out of the
    // teardown.
    void TearDown() override {
        CloseDataPacks();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Makes the parent folders first, since ofstream creates none, and replaces a file that is
    // already there. The stream is a temporary, so it is flushed and closed when the statement
    // ends and the tool run next sees every byte. Binary mode keeps line ends as given.
    void File(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }
    // Uses EXPECT because ASSERT needs a function that returns void; after a failed read the test
    // goes on with whatever s holds.
    std::string Slurp(const fs::path& relative) {
        std::string s;
        EXPECT_TRUE(platform::ReadFileBytes(dir_ / relative, s)) << relative;
        return s;
    }
    // Opens the packs of dir_/NAME/GameData as the engine does.
    void OpenGame(const std::string& name) {
        // The root must be set first, because the packs are then opened by the relative folder
        // GameData. A failed ASSERT leaves only this helper, not the test that called it.
        platform::SetGameRoot(dir_ / name);
        ASSERT_TRUE(OpenDataPacks("GameData\\")) << DataPackError();
    }
    // Gives a missing entry its own text, so that it can't be mistaken for an entry that exists
    // but is empty, which gives "".
    static std::string Data(const std::string& name) {
        auto s = OpenData(name);
        return s ? s->Bytes() : std::string("<null>");
    }
    fs::path dir_;
};

// A small game: a UTF-8 script, a settings file, names whose second byte in code page 932 is "\"
// (表, ソ) or "[" (ー), and a binary file.
std::string Noise() {
    // The fixed seed makes each call return the same 30000 bytes, so a test can call it once to
    // write the file and again to compare. Random bytes leave compression nothing to gain.
    std::mt19937 rng(11);
    std::string s(30000, '\0');
    for (auto& c : s) c = char(rng());
    return s;
}
// The text itself holds ソ and ー, which are 0x83 0x5C and 0x81 0x5B in code page 932, so their
// second bytes look like "\" and "[" to code that scans byte by byte.
const std::string kScript = "@@top\r\n\\msg,\"こんにちは、ソース\"\r\n";

}  // namespace

// Packs one source folder six ways, three versions each with and without the external index, and
// expects the same answers from the engine, from verify and list, and from extract for all six.
TEST_F(ZuvPack, RoundTripThroughTheEngineForEveryVersion) {
    File("src/StartUp.s", kScript);
    File("src/System/etc/Game.dat", "ScreenWidth=800\r\n");
    File("src/表/ソ.txt", "本文");
    File("src/ソース/ー[1].png", Noise());
    File("src/Empty.dat", "");

    for (const char* version : {"1.0", "2.0", "3.0"}) {
        for (bool hash : {false, true}) {
            SCOPED_TRACE(std::string(version) + (hash ? " with index" : " without index"));
            // Each combination gets its own folder, such as game2.0h, so that an index file made
            // by one can't be picked up by another.
            const std::string game = std::string("game") + version + (hash ? "h" : "");
            std::vector<std::string> args = {"build",   "--version", version,  "--compress",
                                             "--scramble", "--text", "--quiet", (dir_ / "src").string(),
                                             (dir_ / game / "GameData" / "data0.pack").string()};
            // Goes right after the command word, to stay among the options and ahead of the two
            // paths.
            if (hash) args.insert(args.begin() + 1, "--hash");
            TRun b = Tool(args);
            ASSERT_EQ(b.code, 0) << b.err;
            EXPECT_EQ(fs::exists(dir_ / game / "GameData" / "data0.hash"), hash);

            OpenGame(game);
            EXPECT_EQ(DataPack(0)->ExternalIndex() != nullptr, hash);
            EXPECT_EQ(Data("StartUp.s"), platform::Utf8ToCp932(kScript)) << "UTF-8 text packed as code page 932";
            // The file was added as System/etc/Game.dat: lookup must ignore letter case and take
            // "\" for the folder separator.
            EXPECT_EQ(Data("system\\ETC\\game.dat"), "ScreenWidth=800\r\n");
            // 表 ends in the byte 0x5C, so splitting this name at each such byte would cut the
            // character in half. The upper-case TXT shows that ignoring case still works after a
            // two-byte character.
            EXPECT_EQ(Data(Cp932(u8"表\\ソ.TXT")), Cp932(u8"本文"));
            // Asks with "/", which must reach the same entry as "\" does.
            EXPECT_EQ(Data(Cp932(u8"ソース/ー[1].png")), Noise());
            EXPECT_EQ(Data("empty.dat"), "");
            // 表 is only a folder in the source, and folders are not entries of their own.
            EXPECT_EQ(Data(Cp932(u8"表")), "<null>");
            // Closed in every round, so that the next round's lookups read its own archive and not
            // this one.
            CloseDataPacks();

            const std::string archive = (dir_ / game / "GameData" / "data0.pack").string();
            TRun v = Tool({"verify", archive});
            EXPECT_EQ(v.code, 0) << v.err;
            TRun l = Tool({"list", archive});
            EXPECT_EQ(l.code, 0) << l.err;
            EXPECT_NE(l.out.find("表\\ソ.txt"), std::string::npos) << l.out;
            EXPECT_NE(l.out.find("ソース\\ー[1].png"), std::string::npos) << l.out;

            TRun x = Tool({"extract", "--text", archive, (dir_ / game / "out").string()});
            ASSERT_EQ(x.code, 0) << x.err;
            // The source file is StartUp.s, but the extracted one is looked for in lower case. Its
            // content must be UTF-8 again, since --text turns back the conversion made when
            // packing.
            EXPECT_EQ(Slurp(game + "/out/startup.s"), kScript);
            EXPECT_EQ(Slurp(game + "/out/表/ソ.txt"), "本文");
            EXPECT_EQ(Slurp(game + "/out/ソース/ー[1].png"), Noise());
        }
    }
}

TEST_F(ZuvPack, RebuildingWithoutIndexRemovesTheStaleOne) {
    File("src/a.txt", "first");
    const std::string archive = (dir_ / "game/GameData/data0.pack").string();
    ASSERT_EQ(Tool({"build", "--hash", "--quiet", (dir_ / "src").string(), archive}).code, 0);
    File("src/0.txt", "sorted before a.txt, so every entry number moves");
    // Without --hash the build writes no index, but it must still delete the data0.hash that lies
    // beside the archive.
    TRun b = Tool({"build", "--quiet", (dir_ / "src").string(), archive});
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_FALSE(fs::exists(dir_ / "game/GameData/data0.hash"));
    OpenGame("game");
    EXPECT_EQ(Data("a.txt"), "first");
}

TEST_F(ZuvPack, ErrorsNameTheFile) {
    File("bad/script.s", "@@top\n\\msg,\"ok\"\n\\msg,\"\xF0\x9F\x98\x80\"\n");  // an emoji on line 3
    TRun t = Tool({"build", "--text", (dir_ / "bad").string(), (dir_ / "o1.pack").string()});
    EXPECT_EQ(t.code, 1);
    EXPECT_NE(t.err.find("script.s:3:"), std::string::npos) << t.err;
    // A failed build leaves nothing behind: neither the archive nor the temporary file that goes
    // with it.
    EXPECT_FALSE(fs::exists(dir_ / "o1.pack"));
    EXPECT_FALSE(fs::exists(platform::AtomicWriteTemporary(dir_ / "o1.pack")));

    // The engine's lookup ignores case, so these two would be one name in the archive. The build
    // must refuse and show both spellings, so the user can find both files. The test needs a file
    // system that tells case apart.
    File("case/Same.txt", "1");
    File("case/SAME.TXT", "2");
    TRun c = Tool({"build", (dir_ / "case").string(), (dir_ / "o2.pack").string()});
    EXPECT_EQ(c.code, 1);
    EXPECT_NE(c.err.find("Same.txt"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("SAME.TXT"), std::string::npos) << c.err;

    // The paths a and b are not real. A missing source folder gives exit code 1, so the 2 shows
    // that the options are checked before the paths are looked at.
    EXPECT_EQ(Tool({"build", "--bogus", "a", "b"}).code, 2);
    EXPECT_EQ(Tool({"build", "--version", "4.0", "a", "b"}).code, 2);
    EXPECT_EQ(Tool({"frobnicate"}).code, 2);
    TRun missing = Tool({"list", (dir_ / "none.pack").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("none.pack"), std::string::npos);
    // Help that was asked for is a success and goes to the normal output, not to the error stream.
    TRun help = Tool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("verify ARCHIVE"), std::string::npos);
}

TEST_F(ZuvPack, VerifyFindsDamage) {
    File("src/a.txt", std::string(4000, 'a'));
    File("src/b.txt", std::string(4000, 'b'));
    const fs::path archive = dir_ / "data0.pack";
    // Built without --compress, so the stored bytes are the files' own bytes and the offset used
    // below can be worked out by hand.
    ASSERT_EQ(Tool({"build", "--version", "2.0", "--quiet", (dir_ / "src").string(), archive.string()}).code, 0);
    ASSERT_EQ(Tool({"verify", archive.string()}).code, 0);

    // A flipped byte inside b.txt.
    const std::string original = Slurp("data0.pack");
    std::string damaged = original;
    // The 4000 bytes of a.txt come first, at offsets 0 to 3999, so offset 4010 is the eleventh
    // byte of b.txt. The flip turns a "b" into a "c" and leaves all sizes right, so only the
    // content check can notice it.
    damaged[4000 + 10] ^= 1;
    File("data0.pack", damaged);
    TRun v = Tool({"verify", archive.string()});
    EXPECT_EQ(v.code, 1);
    EXPECT_NE(v.err.find("\"b.txt\": checksum mismatch"), std::string::npos) << v.err;

    // An external index from another build sends the names to the wrong entries.
    File("other/b.txt", "x");
    File("other/c.txt", "y");
    File("other/d.txt", "z");
    ASSERT_EQ(Tool({"build", "--hash", "--quiet", (dir_ / "other").string(), (dir_ / "o.pack").string()}).code, 0);
    // Puts the undamaged archive back, so that whatever verify reports now comes from the index
    // alone.
    File("data0.pack", original);
    // An index belongs to an archive by its file name, so the copy is taken for that of
    // data0.pack. It holds b, c and d while the archive holds a and b: a.txt can't be found
    // through it, and d.txt is a name the archive lacks. Both directions must be reported.
    fs::copy_file(dir_ / "o.hash", dir_ / "data0.hash");
    TRun w = Tool({"verify", archive.string()});
    EXPECT_EQ(w.code, 1);
    EXPECT_NE(w.err.find("\"a.txt\": not found through the external index"), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("external index name \"d.txt\""), std::string::npos) << w.err;
}

// Uses the writer class directly, because a build names entries by their path below the source
// folder and so never yields one that starts with "..".
TEST_F(ZuvPack, ExtractRefusesNamesThatLeaveTheFolder) {
    TFilePackWriter w(20);
    ASSERT_TRUE(w.BeginFile(dir_ / "evil.pack"));
    ASSERT_TRUE(w.Add("..\\escaped.txt", "gotcha", false, false));
    ASSERT_TRUE(w.Add("fine\\ok.txt", "fine", false, false));
    ASSERT_TRUE(w.Finish());
    TRun x = Tool({"extract", (dir_ / "evil.pack").string(), (dir_ / "out").string()});
    // A refused entry makes the exit code 1 but does not stop the run: fine\ok.txt, added after
    // it, is still extracted.
    EXPECT_EQ(x.code, 1);
    EXPECT_NE(x.err.find("unsafe name"), std::string::npos) << x.err;
    // This is where out/../escaped.txt would have landed.
    EXPECT_FALSE(fs::exists(dir_ / "escaped.txt"));
    EXPECT_EQ(Slurp("out/fine/ok.txt"), "fine");
}

namespace {

void Put32(std::string& s, size_t at, uint32_t v) {
    // Writes the low byte first on any machine. The four bytes must already exist, as indexing
    // does not make the string grow.
    for (int b = 0; b < 4; ++b) s[at + size_t(b)] = char(uint8_t(v >> (8 * b)));
}
uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t matters where char is signed: a byte 0xFF would otherwise widen to
    // 0xFFFFFFFF and set all the higher bits.
    for (int b = 0; b < 4; ++b) v |= uint32_t(uint8_t(s[at + size_t(b)])) << (8 * b);
    return v;
}

// Offsets of the 28-byte entry records of an archive (any version: the index lies where the
// last 28 bytes say, and the name lengths are not scrambled).
std::vector<size_t> RecordOffsets(const std::string& archive) {
    // In the 28-byte footer the entry count lies at offset 16 and the start of the index at offset
    // 20, which are 12 and 8 bytes before the end of the archive.
    const uint32_t count = Get32(archive, archive.size() - 12);
    size_t p = size_t(Get32(archive, archive.size() - 8));
    std::vector<size_t> out;
    for (uint32_t i = 0; i < count; ++i) {
        // An index item is a two-byte length, the name, then the record. With the index at 0 and
        // the name a.txt, the first record is at 2 + 5 = 7 and the next item starts at 7 + 28 =
        // 35.
        p += 2 + (uint8_t(archive[p]) | (uint8_t(archive[p + 1]) << 8));
        out.push_back(p);
        p += 28;
    }
    return out;
}

// A version 1.0 archive written byte by byte, so that entries can hold what no writer makes:
// duplicate or unsafe names, and stored bytes given as they are (compressed flag as asked).
std::string RawArchive(const std::vector<std::pair<std::string, std::string>>& entries, bool compressed) {
    // Builds data and index side by side and joins them at the end, data first, so data.size()
    // before each append is the entry's offset. For "first" followed by "second" the offsets are 0
    // and 5.
    std::string data, index;
    for (const auto& [name, bytes] : entries) {
        const std::string scrambled = TextScramble(name, format::kNameKey);
        index += char(scrambled.size() & 0xFF);
        index += char(scrambled.size() >> 8);
        index += scrambled;
        std::string rec(28, '\0');
        Put32(rec, 0, uint32_t(data.size()));
        Put32(rec, 8, uint32_t(bytes.size()));
        Put32(rec, 16, compressed ? 1 : 0);
        // Taken over the bytes exactly as given, so an entry with bad content still has a matching
        // checksum and has to be caught by some other check.
        Put32(rec, 24, UnitChecksum(bytes.data(), bytes.size()));
        index += rec;
        data += bytes;
    }
    std::string footer = "FilePackVer1.0";
    // Pads the 14-character signature with zeros to the full 28 bytes, which also makes room for
    // the two numbers written next.
    footer.resize(28, '\0');
    Put32(footer, 16, uint32_t(entries.size()));
    // The index follows the data directly, so the size of the data is the offset where the index
    // starts.
    Put32(footer, 20, uint32_t(data.size()));
    return data + index + footer;
}

// A compressed stream of a few dozen bytes that declares, and would expand to, 2^depth bytes.
std::string PairBomb(int depth) {
    // The codes from first to 255 form a chain of depth codes. For depth 26 that is 230 to 255.
    // Depth must be from 2 to 31: the run byte below holds depth - 2, and the declared size is a
    // 32-bit shift.
    const int first = 256 - depth;
    std::string s = {'\x31', '\x50', '\x43', '\xFF', 1, 0, 0, 0, 0, 0, 0, 0};
    Put32(s, 8, uint32_t(1) << depth);
    // Code first stands for the pair "aa", which is 2 bytes. The last byte is the length of the
    // run of pairs that follows, less one: for depth 26 it is 24, and 25 pairs follow, for codes
    // 231 to 255.
    s += {'\xFF', '\x80', char(127 + (first - 129)), 'a', 'a', char(depth - 2)};
    // Each code stands for the code below it twice, so the length doubles at every step: 230 gives
    // 2 bytes, 231 gives 4, and 255 gives 2 to the power of 26.
    for (int c = first + 1; c < 256; ++c) s += {char(c - 1), char(c - 1)};
    // The packed data is a block of length 1, low byte first, holding just code 255, the top of
    // the chain.
    return s + std::string{1, 0, '\xFF'};
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Goes on one byte after each match, so overlapping matches count too: "aaa" holds "aa" twice.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(ZuvPack, BuildNamesLinksByTheirOwnPathAndSaysWhatItSkips) {
    File("src/inside.txt", "in");
    File("src/sub/s.txt", "s");
    File("outside.txt", "out");
    fs::create_symlink(dir_ / "outside.txt", dir_ / "src/link-out.txt");
    // A relative target is resolved from the folder the link lies in, so this one points to
    // src/inside.txt.
    fs::create_symlink("inside.txt", dir_ / "src/link-in.txt");
    fs::create_directory_symlink("sub", dir_ / "src/folder-link");
    fs::create_symlink("missing.txt", dir_ / "src/broken.txt");
    fs::create_symlink("loop2", dir_ / "src/loop1");
    fs::create_symlink("loop1", dir_ / "src/loop2");
    TRun b = Tool({"build", "--quiet", (dir_ / "src").string(), (dir_ / "game/GameData/data0.pack").string()});
    // Skipped links are warnings: the build succeeds, yet they are still written to the error
    // stream under --quiet.
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_NE(b.err.find("folder-link: skipped, a link to a folder (links to folders are not followed)"), std::string::npos) << b.err;
    EXPECT_NE(b.err.find("broken.txt: skipped, a broken link"), std::string::npos) << b.err;
    EXPECT_NE(b.err.find("loop1: skipped, a link loop"), std::string::npos) << b.err;
    OpenGame("game");
    EXPECT_EQ(Data("link-out.txt"), "out");
    EXPECT_EQ(Data("link-in.txt"), "in");
    EXPECT_EQ(Data("inside.txt"), "in");
    EXPECT_EQ(Data("sub\\s.txt"), "s");
    // The file is packed once, as sub\s.txt, and not again under the name of the link.
    EXPECT_EQ(Data("folder-link\\s.txt"), "<null>");
    CloseDataPacks();
    TRun l = Tool({"list", (dir_ / "game/GameData/data0.pack").string()});
    // The target of link-out.txt lies one level above src. A name taken from the target instead of
    // the link would show up here with "..".
    EXPECT_EQ(l.out.find(".."), std::string::npos) << l.out;

    // A "\" inside a name on disk would turn into folders inside the archive.
    File("bs/a\\b.txt", "x");
    TRun s = Tool({"build", "--quiet", (dir_ / "bs").string(), (dir_ / "bs.pack").string()});
    EXPECT_EQ(s.code, 1);
    EXPECT_NE(s.err.find("folder separator"), std::string::npos) << s.err;
}

TEST_F(ZuvPack, PathsThatAreNotWhatTheCommandNeedsAreNamedForWhatTheyAre) {
    fs::create_directories(dir_ / "folder.pack");
    // Opening a FIFO for reading waits until someone writes to it, so the tool has to look at the
    // type of the path before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.pack").c_str(), 0600), 0);
    File("file.txt", "x");
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"list", (dir_ / "folder.pack").string()}, "folder.pack is a folder, not an archive"},
        {{"verify", (dir_ / "fifo.pack").string()}, "fifo.pack is a FIFO, not an archive"},
        {{"extract", "/dev/null", (dir_ / "o").string()}, "/dev/null is a device, not an archive"},
        {{"list", (dir_ / "none.pack").string()}, "none.pack does not exist"},
        {{"build", (dir_ / "file.txt").string(), (dir_ / "x.pack").string()}, "file.txt is a file, not a folder"},
        {{"build", (dir_ / "nowhere").string(), (dir_ / "x.pack").string()}, "nowhere does not exist"},
    };
    // The exit code is 1 for each of these, as the command line itself is well formed; what
    // differs is the reason in the message.
    for (const Case& c : cases) {
        TRun r = Tool(c.args);
        EXPECT_EQ(r.code, 1) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

TEST_F(ZuvPack, ExtractRefusesBombsAndStopsAtItsLimit) {
    // Three entries of 64 bytes that each declare 64 MiB: damaged, refused before expanding.
    File("bombs.pack", RawArchive({{"a.bin", PairBomb(26)}, {"b.bin", PairBomb(26)}, {"c.bin", PairBomb(26)}}, true));
    TRun x = Tool({"extract", (dir_ / "bombs.pack").string(), (dir_ / "bombs").string()});
    EXPECT_EQ(x.code, 1);
    // Three messages show that one refused entry does not end the run for those after it.
    EXPECT_EQ(Count(x.err, "cannot be read (damaged)"), 3u) << x.err;
    EXPECT_FALSE(fs::exists(dir_ / "bombs/a.bin"));

    // A real 3 MiB entry passes the default limit but not a lower one.
    File("big/zero.bin", std::string(3 << 20, '\0'));
    ASSERT_EQ(Tool({"build", "--compress", "--quiet", (dir_ / "big").string(), (dir_ / "big.pack").string()}).code, 0);
    // 1M is 1048576 bytes, less than the entry's 3145728, and 4M below is 4194304, more than
    // enough. The message must name the option that helps, and no partly written file may remain.
    TRun low = Tool({"extract", "--limit", "1M", (dir_ / "big.pack").string(), (dir_ / "low").string()});
    EXPECT_EQ(low.code, 1);
    EXPECT_NE(low.err.find("--limit raises it"), std::string::npos) << low.err;
    EXPECT_FALSE(fs::exists(dir_ / "low/zero.bin"));
    TRun enough = Tool({"extract", "--limit", "4m", (dir_ / "big.pack").string(), (dir_ / "enough").string()});
    EXPECT_EQ(enough.code, 0) << enough.err;
    EXPECT_EQ(fs::file_size(dir_ / "enough/zero.bin"), 3u << 20);
    // An unknown unit letter is an error in the command line, hence 2 and not 1.
    EXPECT_EQ(Tool({"extract", "--limit", "12X", (dir_ / "big.pack").string(), (dir_ / "x").string()}).code, 2);
}

TEST_F(ZuvPack, ExtractKeepsTheEntryTheEngineReadsAndSaysWhyANameIsUnsafe) {
    // The literal with the control character is split in two because "\x01b" would be read as the
    // single byte 0x1B. Only entry 0 and entry 5 can be extracted, which gives the "2 of 6"
    // checked below.
    File("odd.pack", RawArchive({{"dup.txt", "first"},
                                 {"dup.txt", "second"},
                                 {"a\x01" "b.txt", "control"},
                                 {"..\\up.txt", "up"},
                                 {"\\lead.txt", "lead"},
                                 {"ok.txt", "ok"}},
                                false));
    TRun x = Tool({"extract", (dir_ / "odd.pack").string(), (dir_ / "out").string()});
    EXPECT_EQ(x.code, 1);
    EXPECT_EQ(Slurp("out/dup.txt"), "first");  // a version 1.0 archive's first match is the one read
    EXPECT_EQ(Slurp("out/ok.txt"), "ok");
    EXPECT_NE(x.err.find("entry 1 \"dup.txt\": duplicate name, not extracted (the engine reads entry 0)"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("\"a\\x01b.txt\": unsafe name, not extracted: the name holds a control character"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("\"..\" would climb out of the folder"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("an empty folder name"), std::string::npos) << x.err;
    // The raw byte must not reach the terminal; the message shows the four characters \x01 in its
    // place.
    EXPECT_EQ(x.err.find('\x01'), std::string::npos) << "control characters are shown escaped";
    EXPECT_NE(x.out.find("extracted 2 of 6"), std::string::npos) << x.out;
    // Looks at what is really on disk, so a name with a control character is noticed even if no
    // message spoke of it.
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "out"))
        EXPECT_FALSE(pack::HasControl(e.path().filename().string())) << e.path();
    TRun l = Tool({"list", (dir_ / "odd.pack").string()});
    EXPECT_NE(l.out.find("a\\x01b.txt"), std::string::npos) << l.out;
    EXPECT_NE(l.err.find("duplicate name"), std::string::npos) << l.err;
}

TEST_F(ZuvPack, VerifySeesLoweredCountsWrongFlagsAndDamagedIndexes) {
    File("src/a.txt", std::string(4000, 'a'));
    File("src/b.txt", std::string(4000, 'b'));
    File("src/c.txt", std::string(4000, 'c'));
    const fs::path archive = dir_ / "data0.pack";
    ASSERT_EQ(Tool({"build", "--version", "2.0", "--compress", "--quiet", (dir_ / "src").string(), archive.string()}).code, 0);
    const std::string good = Slurp("data0.pack");
    ASSERT_EQ(Tool({"verify", archive.string()}).code, 0);

    std::string fewer = good;
    // Lowers the entry count in the footer from 3 to 2. Valid entry numbers are then 0 and 1,
    // while the embedded index still gives 2 for c.txt.
    Put32(fewer, fewer.size() - 12, 2);  // the embedded index still names c.txt
    File("data0.pack", fewer);
    TRun c = Tool({"verify", archive.string()});
    EXPECT_EQ(c.code, 1);
    EXPECT_NE(c.err.find("embedded index name \"c.txt\" points to entry 2, past the 2 entries"), std::string::npos) << c.err;

    std::string unflagged = good;
    // Offset 16 of a record is the compressed flag. With it cleared the reader hands back the
    // packed bytes, whose size does not fit the 4000 the entry was packed from, and that is what
    // verify must report.
    Put32(unflagged, RecordOffsets(good)[0] + 16, 0);  // "compressed" cleared: the packed bytes read as they lie
    File("data0.pack", unflagged);
    TRun f = Tool({"verify", archive.string()});
    EXPECT_EQ(f.code, 1);
    EXPECT_NE(f.err.find("\"a.txt\": reads as"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("packed from 4000"), std::string::npos) << f.err;

    // An external index whose entry number is far past the table.
    File("data0.pack", good);
    THashTable damaged(512, 2);
    // The index stores entry numbers as two-byte values. b.txt and c.txt keep their right numbers
    // 1 and 2, so a.txt, sent to 65535, is the only wrong one.
    const uint16_t far = 0xFFFF, b = 1, cc = 2;
    damaged.Add("a.txt", &far, 2);
    damaged.Add("b.txt", &b, 2);
    damaged.Add("c.txt", &cc, 2);
    TMemoryStream table;
    ASSERT_TRUE(damaged.SaveToStream(&table));
    File("data0.hash", table.Bytes());
    TRun h = Tool({"verify", archive.string()});
    EXPECT_EQ(h.code, 1);
    EXPECT_NE(h.err.find("\"a.txt\": not found through the external index"), std::string::npos) << h.err;
    EXPECT_NE(h.err.find("external index name \"a.txt\" points to entry 65535, past the 3 entries"), std::string::npos) << h.err;

    EXPECT_NE(Tool({"--help"}).out.find("last (size mod 8) bytes"), std::string::npos);
}

TEST_F(ZuvPack, LongestNamesExtractAndWriteErrorsGiveTheirReasonOnce) {
    const std::string longName = std::string(251, 'n') + ".txt";  // 255 bytes, the most a name may have
    File("long/" + longName, "long");
    File("long/a.txt", "a");
    ASSERT_EQ(Tool({"build", "--quiet", (dir_ / "long").string(), (dir_ / "long.pack").string()}).code, 0);
    // A file can't take the place of a folder, so writing a.txt must fail while the long name
    // beside it succeeds.
    fs::create_directories(dir_ / "out/a.txt");  // a folder where a.txt must go
    TRun x = Tool({"extract", (dir_ / "long.pack").string(), (dir_ / "out").string()});
    EXPECT_EQ(x.code, 1);
    // At 255 bytes there is no room for a suffix, so a temporary file named by adding one to this
    // name could not be created.
    EXPECT_EQ(Slurp("out/" + longName), "long") << x.err;
    const std::string target = (dir_ / "out/a.txt").string();
    EXPECT_NE(x.err.find("cannot write " + target + ": "), std::string::npos) << x.err;
    // The path must appear once, in the tool's own words, and not a second time inside the reason
    // that follows it.
    EXPECT_EQ(Count(x.err, target), 1u) << x.err;
}

// Files are compressed on many threads but must land in one order: the archive may not depend on
// how many jobs ran, nor on which thread met a bad file first.
TEST_F(ZuvPack, JobsNeverChangeTheArchiveOrTheError) {
    // One fixed seed for all the files: every build in this test reads the same folder, so any
    // difference between archives comes from the job count.
    std::mt19937 rng(5);
    for (int i = 0; i < 60; ++i) {
        std::string bytes;
        switch (i % 3) {
        case 0: bytes = std::string(size_t(500 + 97 * i), char('a' + i % 26)) + std::to_string(i); break;  // compresses
        case 1: bytes.resize(size_t(300 + 31 * i)); for (auto& c : bytes) c = char(rng()); break;          // stays stored
        default: bytes = std::to_string(i); break;                                                         // too small to gain
        }
        // Odd numbers go to a subfolder, so that the order of the archive has to hold across
        // folders as well.
        File("src/" + std::string(i % 2 ? "pic/" : "") + "f" + std::to_string(i) + ".dat", bytes);
    }
    struct TCase {
        std::vector<std::string> options;
        bool scrambled;
    };
    for (const TCase& c : {TCase{{"--compress", "--scramble"}, true}, TCase{{"--compress"}, false},
                           TCase{{"--version", "1.0", "--scramble"}, true}}) {
        // The first is the archive made with one job, the second with four; they must match byte
        // for byte.
        std::string bytes[2];
        for (int run = 0; run < 2; ++run) {
            const std::string jobs = run == 0 ? "1" : "4";
            SCOPED_TRACE(c.options[0] + " with " + jobs + " jobs");
            std::vector<std::string> args = {"build", "--quiet", "--jobs", jobs};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back((dir_ / "src").string());
            args.push_back((dir_ / ("j" + jobs + ".pack")).string());
            TRun b = Tool(args);
            ASSERT_EQ(b.code, 0) << b.err;
            bytes[run] = Slurp("j" + jobs + ".pack");
        }
        EXPECT_EQ(bytes[0], bytes[1]) << c.options[0];
        // Each kind of entry is in it, so the comparison covers every path of the writer.
        TFilePack pack(dir_ / "j4.pack", false);
        ASSERT_FALSE(pack.OpenFailed()) << pack.OpenError();
        std::set<std::pair<bool, bool>> kinds;
        for (uint32_t i = 0; i < pack.EntryCount(); ++i) kinds.insert({pack.Record(i).compressed != 0, pack.Record(i).scrambled != 0});
        // Looks at the first option only, so a new case that compresses must list --compress
        // first.
        const bool compress = c.options[0] == "--compress";
        EXPECT_EQ(kinds.count({true, c.scrambled}), compress ? 1u : 0u) << c.options[0];
        // Expected even with --compress: random and very short files gain nothing from packing and
        // are stored as they are.
        EXPECT_EQ(kinds.count({false, c.scrambled}), 1u) << c.options[0];
        EXPECT_EQ(pack.EntryCount(), 60u);
        ASSERT_EQ(Tool({"verify", (dir_ / "j4.pack").string()}).code, 0);
    }

    // Two bad text files: every job count names the first of them.
    File("src/f17.txt", "fine\n\xF0\x9F\x98\x80\n");
    File("src/f42.txt", "\xF0\x9F\x98\x80\n");
    for (const char* jobs : {"1", "2", "8"}) {
        TRun b = Tool({"build", "--quiet", "--text", "--compress", "--jobs", jobs, (dir_ / "src").string(),
                       (dir_ / "bad.pack").string()});
        EXPECT_EQ(b.code, 1) << jobs;
        EXPECT_NE(b.err.find("f17.txt:2: a character that code page 932 lacks"), std::string::npos) << jobs << b.err;
        EXPECT_EQ(b.err.find("f42.txt"), std::string::npos) << jobs << b.err;
        EXPECT_FALSE(fs::exists(dir_ / "bad.pack"));
    }
    EXPECT_EQ(Tool({"build", "--jobs", "0", "a", "b"}).code, 2);
}
