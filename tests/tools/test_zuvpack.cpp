// The pack tool's commands, run in-process, with the archives read back through the engine's own
// data lookup.
#include "../../tools/zuvpack/PackCommands.cpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "foundation/uDataLookup.h"
#include "foundation/uFilePack.h"
#include "foundation/uFilePackWriter.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

using namespace zuv;
namespace fs = std::filesystem;

namespace {

struct TRun {
    int code;
    std::string out, err;
};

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
    void TearDown() override {
        CloseDataPacks();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void File(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative, std::ios::binary) << bytes;
    }
    std::string Slurp(const fs::path& relative) {
        std::string s;
        EXPECT_TRUE(platform::ReadFileBytes(dir_ / relative, s)) << relative;
        return s;
    }
    // Opens the packs of dir_/NAME/GameData as the engine does.
    void OpenGame(const std::string& name) {
        platform::SetGameRoot(dir_ / name);
        ASSERT_TRUE(OpenDataPacks("GameData\\")) << DataPackError();
    }
    static std::string Data(const std::string& name) {
        auto s = OpenData(name);
        return s ? s->Bytes() : std::string("<null>");
    }
    fs::path dir_;
};

// A small game: a UTF-8 script, a settings file, names whose second byte in code page 932 is "\"
// (表, ソ) or "[" (ー), and a binary file.
std::string Noise() {
    std::mt19937 rng(11);
    std::string s(30000, '\0');
    for (auto& c : s) c = char(rng());
    return s;
}
const std::string kScript = "@@top\r\n\\msg,\"こんにちは、ソース\"\r\n";

}  // namespace

TEST_F(ZuvPack, RoundTripThroughTheEngineForEveryVersion) {
    File("src/StartUp.s", kScript);
    File("src/System/etc/Game.dat", "ScreenWidth=800\r\n");
    File("src/表/ソ.txt", "本文");
    File("src/ソース/ー[1].png", Noise());
    File("src/Empty.dat", "");

    for (const char* version : {"1.0", "2.0", "3.0"}) {
        for (bool hash : {false, true}) {
            SCOPED_TRACE(std::string(version) + (hash ? " with index" : " without index"));
            const std::string game = std::string("game") + version + (hash ? "h" : "");
            std::vector<std::string> args = {"build",   "--version", version,  "--compress",
                                             "--scramble", "--text", "--quiet", (dir_ / "src").string(),
                                             (dir_ / game / "GameData" / "data0.pack").string()};
            if (hash) args.insert(args.begin() + 1, "--hash");
            TRun b = Tool(args);
            ASSERT_EQ(b.code, 0) << b.err;
            EXPECT_EQ(fs::exists(dir_ / game / "GameData" / "data0.hash"), hash);

            OpenGame(game);
            EXPECT_EQ(DataPack(0)->ExternalIndex() != nullptr, hash);
            EXPECT_EQ(Data("StartUp.s"), platform::Utf8ToCp932(kScript)) << "UTF-8 text packed as code page 932";
            EXPECT_EQ(Data("system\\ETC\\game.dat"), "ScreenWidth=800\r\n");
            EXPECT_EQ(Data(Cp932(u8"表\\ソ.TXT")), Cp932(u8"本文"));
            EXPECT_EQ(Data(Cp932(u8"ソース/ー[1].png")), Noise());
            EXPECT_EQ(Data("empty.dat"), "");
            EXPECT_EQ(Data(Cp932(u8"表")), "<null>");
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
    EXPECT_FALSE(fs::exists(dir_ / "o1.pack"));
    EXPECT_FALSE(fs::exists(platform::AtomicWriteTemporary(dir_ / "o1.pack")));

    File("case/Same.txt", "1");
    File("case/SAME.TXT", "2");
    TRun c = Tool({"build", (dir_ / "case").string(), (dir_ / "o2.pack").string()});
    EXPECT_EQ(c.code, 1);
    EXPECT_NE(c.err.find("Same.txt"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("SAME.TXT"), std::string::npos) << c.err;

    EXPECT_EQ(Tool({"build", "--bogus", "a", "b"}).code, 2);
    EXPECT_EQ(Tool({"build", "--version", "4.0", "a", "b"}).code, 2);
    EXPECT_EQ(Tool({"frobnicate"}).code, 2);
    TRun missing = Tool({"list", (dir_ / "none.pack").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("none.pack"), std::string::npos);
    TRun help = Tool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("verify ARCHIVE"), std::string::npos);
}

TEST_F(ZuvPack, VerifyFindsDamage) {
    File("src/a.txt", std::string(4000, 'a'));
    File("src/b.txt", std::string(4000, 'b'));
    const fs::path archive = dir_ / "data0.pack";
    ASSERT_EQ(Tool({"build", "--version", "2.0", "--quiet", (dir_ / "src").string(), archive.string()}).code, 0);
    ASSERT_EQ(Tool({"verify", archive.string()}).code, 0);

    // A flipped byte inside b.txt.
    const std::string original = Slurp("data0.pack");
    std::string damaged = original;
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
    File("data0.pack", original);
    fs::copy_file(dir_ / "o.hash", dir_ / "data0.hash");
    TRun w = Tool({"verify", archive.string()});
    EXPECT_EQ(w.code, 1);
    EXPECT_NE(w.err.find("\"a.txt\": not found through the external index"), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("external index name \"d.txt\""), std::string::npos) << w.err;
}

TEST_F(ZuvPack, ExtractRefusesNamesThatLeaveTheFolder) {
    TFilePackWriter w(20);
    ASSERT_TRUE(w.BeginFile(dir_ / "evil.pack"));
    ASSERT_TRUE(w.Add("..\\escaped.txt", "gotcha", false, false));
    ASSERT_TRUE(w.Add("fine\\ok.txt", "fine", false, false));
    ASSERT_TRUE(w.Finish());
    TRun x = Tool({"extract", (dir_ / "evil.pack").string(), (dir_ / "out").string()});
    EXPECT_EQ(x.code, 1);
    EXPECT_NE(x.err.find("unsafe name"), std::string::npos) << x.err;
    EXPECT_FALSE(fs::exists(dir_ / "escaped.txt"));
    EXPECT_EQ(Slurp("out/fine/ok.txt"), "fine");
}
