/*
 * Checks name normalisation and the lookup that serves game data from numbered packs, loose files,
 * hooks and a stream cache. Each test writes packs into a fresh temporary game root, opens them
 * with OpenDataPacks, and then resolves or reads names through the global functions. Packs, hooks,
 * the checksum switch and the notice are process-wide, so teardown closes or clears them before it
 * deletes the folder. Some tests damage or cut a pack while it is open, to see what comes from the
 * cache and what is read again from disk.
 */
#include "foundation/uDataLookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "foundation/ErrorLogLib.h"
#include "foundation/uFilePack.h"
#include "foundation/uFilePackWriter.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

using namespace zuv;
namespace fs = std::filesystem;

// A ".." removes the folder before it, and stays when there is none left to remove. So
// "a\b\..\c\d\..\..\e" shrinks to "a", grows to "a\c\d", shrinks to "a" again and ends as "a\e",
// while "a\..\..\b" uses up "a" with the first ".." and keeps the second.
TEST(NormalizeDataName, Cases) {
    const std::string hyou = Cp932(u8"表"), so = Cp932(u8"ソ");  // 95 5C and 83 5C
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/System/etc/../etc/Game.dat", "System\\etc\\Game.dat"},
        {"\\\\\\System\\etc\\Game.dat", "System\\etc\\Game.dat"},
        {"a\\\\b", "a\\b"},
        {"a//b", "a\\\\b"},  // only a following backslash byte is skipped
        {"a/\\b", "a\\b"},
        {"..\\a", "..\\a"},
        {"a\\..\\..\\b", "..\\b"},
        {"a\\b\\..\\c\\d\\..\\..\\e", "a\\e"},
        {"Mixed\\CASE.Png", "Mixed\\CASE.Png"},
        // A trail byte "\" belongs to its character: neither a separator nor a doubled backslash.
        {hyou + "\\x", hyou + "\\x"},
        {hyou + "/" + so + ".s", hyou + "\\" + so + ".s"},
        {so + "\\..\\b", "b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeDataName(c.in), c.out) << c.in;
    // The name used inside packs is the normalised one in lower case; NormalizeDataName itself
    // leaves the case alone.
    EXPECT_EQ(PackEntryName("/System/ETC/Game.DAT"), "system\\etc\\game.dat");
}

namespace {

class DataLookup : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zuv_lookup_" + std::to_string(std::random_device{}()));
        fs::create_directories(root_ / "GameData");
        platform::SetGameRoot(root_);
        // With an empty name the log stays in memory, where ReadFailureIsLoggedAndGivesNull looks
        // for it.
        SetErrorLogFileName("");
        ResetErrorLog();
        ClearErrorRaised();
        // The list is static and outlives the fixture object, so notices of an earlier test would
        // otherwise be counted again.
        notices().clear();
    }
    void TearDown() override {
        // Packs are closed first, so that no open archive refers to the folder removed below.
        CloseDataPacks();
        SetDataHooks(nullptr, nullptr);
        SetChecksumFailureNotice(nullptr);
        SetFilePackChecksumCheck(false);
        // With an error code, remove_all reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    using TEntries = std::vector<std::pair<std::string, std::string>>;
    // Writes one archive into GameData, and with external set also a .hash index beside it under
    // the same base name. A failed ASSERT leaves only this helper, not the calling test, which
    // then goes on without the pack.
    void Pack(const std::string& file, const TEntries& entries, int version = 20, bool external = false) {
        TFilePackWriter w(version);
        ASSERT_TRUE(w.BeginFile(root_ / "GameData" / file));
        for (const auto& [name, bytes] : entries) ASSERT_TRUE(w.Add(name, bytes, true, true));
        ASSERT_TRUE(w.Finish());
        if (external) {
            ASSERT_TRUE(w.WriteExternalIndex((root_ / "GameData" / file).replace_extension(".hash")));
        }
    }
    void Loose(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }
    // The "<null>" text lets a missing entry be compared like any content and keeps it apart from
    // an entry that is empty.
    static std::string Read(const std::string& name) {
        auto s = OpenData(name);
        return s ? s->Bytes() : std::string("<null>");
    }
    static std::vector<std::string>& notices() {
        static std::vector<std::string> n;
        return n;
    }
    static void Notice(const std::string& name) { notices().push_back(name); }

    fs::path root_;
};

}  // namespace

TEST_F(DataLookup, HigherPacksWinAndNamesAreNormalised) {
    const std::string hyou = Cp932(u8"表"), so = Cp932(u8"ソ");
    Pack("data3.pack", {{"System\\etc\\Game.dat", "from 3"}, {"only3.txt", "three"}}, 10);
    Pack("data5.pack", {{"System\\etc\\Game.dat", "from 5"}, {hyou + "\\" + so + ".txt", "kanji"}}, 30, true);
    ASSERT_TRUE(OpenDataPacks("GameData\\")) << DataPackError();
    EXPECT_TRUE(HasDataPack(3));
    EXPECT_TRUE(HasDataPack(5));
    EXPECT_FALSE(HasDataPack(4));
    // Numbers without a pack, negative ones included, answer false, so callers may ask without a
    // range check.
    EXPECT_FALSE(HasDataPack(16));
    EXPECT_FALSE(HasDataPack(-1));
    EXPECT_NE(DataPack(5)->ExternalIndex(), nullptr);
    EXPECT_EQ(DataRootPath(), (root_ / "GameData").lexically_normal());

    EXPECT_EQ(Read("System\\etc\\Game.dat"), "from 5");
    EXPECT_EQ(Read("/system/ETC/../etc/game.DAT"), "from 5");
    EXPECT_EQ(Read("only3.txt"), "three");
    EXPECT_EQ(Read(hyou + "/" + so + ".TXT"), "kanji");
    // The result is the spelling that was asked for, not the lower-case one stored in the pack.
    EXPECT_EQ(ResolveDataName("ONLY3.TXT"), "ONLY3.TXT");
    EXPECT_EQ(ResolveDataName("missing.txt"), "");
    EXPECT_EQ(ResolveDataName(""), "");
    EXPECT_EQ(OpenData("missing.txt"), nullptr);

    // The lookup is now where every loader reads from.
    ASSERT_EQ(CurrentDataSource(), &DataLookupSource());
    auto viaSource = CurrentDataSource()->OpenData("only3.txt");
    ASSERT_NE(viaSource, nullptr);
    EXPECT_EQ(viaSource->Bytes(), "three");
    CloseDataPacks();
    // Closing the packs also takes the lookup out as the current source.
    EXPECT_EQ(CurrentDataSource(), nullptr);
    EXPECT_FALSE(HasDataPack(5));
}

TEST_F(DataLookup, OpeningFailsWithoutPacksOrWithADamagedOne) {
    EXPECT_FALSE(OpenDataPacks("GameData\\"));
    EXPECT_NE(DataPackError().find("data0.pack"), std::string::npos) << DataPackError();

    // This pack is good, yet the open below still fails: one damaged archive is enough to refuse
    // the whole set.
    Pack("data0.pack", {{"a.txt", "a"}});
    Loose("GameData/data2.pack", "this is not an archive at all, only some text");
    EXPECT_FALSE(OpenDataPacks("GameData\\"));
    EXPECT_NE(DataPackError().find("data2.pack"), std::string::npos) << DataPackError();
    EXPECT_FALSE(HasDataPack(2));

    // Pack and index names are found whatever their letter case on disk.
    fs::remove(root_ / "GameData" / "data2.pack");
    Pack("DATA7.PACK", {{"seven.txt", "7"}}, 20, true);
    // data0.pack from above is still there, so packs 0 and 7 open together; gaps in the numbering
    // are allowed.
    ASSERT_TRUE(OpenDataPacks("gamedata\\")) << DataPackError();
    EXPECT_TRUE(HasDataPack(0));
    EXPECT_TRUE(HasDataPack(7));
    EXPECT_NE(DataPack(7)->ExternalIndex(), nullptr);
    EXPECT_EQ(Read("Seven.txt"), "7");
}

TEST_F(DataLookup, LooseFilesAndHooks) {
    Pack("data0.pack", {{"StartUp.s", "packed script"}, {"System\\etc\\Game.dat", "packed"}});
    ASSERT_TRUE(OpenDataPacks("GameData\\"));
    EXPECT_EQ(Read("StartUp.s"), "packed script");

    // Loose files beside the game data, matched without regard to letter case.
    Loose("system/ETC/game.DAT", "loose");
    Loose("Extra/Note.txt", "note");
    // This file appears after the packs were opened and after StartUp.s was read from one, yet it
    // changes the next answer, so the check for a loose script is not done once at opening.
    Loose("startup.S", "loose script");
    EXPECT_EQ(ResolveDataName("System\\etc\\Game.dat"), "System\\etc\\Game.dat");
    EXPECT_EQ(Read("System\\etc\\Game.dat"), "packed") << "a packed copy is read before a loose one";
    EXPECT_EQ(Read("extra\\note.txt"), "note");
    EXPECT_EQ(ResolveDataName("StartUp.s"), "") << "a loose script hides the packed one";
    EXPECT_EQ(OpenData("StartUp.s"), nullptr);
    // The path leaves the root and comes back to a file that exists, and is refused all the same.
    EXPECT_EQ(ResolveDataName("..\\" + root_.filename().string() + "\\Extra\\Note.txt"), "")
        << "names never climb out of the game root";

    // With the hooks installed, loose files still resolve but are no longer read.
    SetDataHooks([](const std::string& n) { return n.rfind("$$$", 0) == 0; },
                 [](const std::string& n) -> TMemoryStreamPtr {
                     // The first hook claims names that begin with "$$$", and this one supplies
                     // their bytes. A claimed name without a stream, such as "$$$other", resolves
                     // but opens as null.
                     if (n == "$$$saveimage") return std::make_unique<TMemoryStream>(std::string("thumb"));
                     return nullptr;
                 });
    EXPECT_EQ(ResolveDataName("extra\\note.txt"), "extra\\note.txt");
    EXPECT_EQ(OpenData("extra\\note.txt"), nullptr);
    EXPECT_EQ(Read("$$$saveimage"), "thumb");
    EXPECT_EQ(ResolveDataName("$$$other"), "$$$other");
    EXPECT_EQ(OpenData("$$$other"), nullptr);
    EXPECT_EQ(Read("System\\etc\\Game.dat"), "packed");
}

TEST_F(DataLookup, StreamCacheKeepsSmallEntries) {
    // 1 MiB and 3 MiB lie on either side of the largest entry the cache accepts; a capacity of 64
    // MiB would have room for both.
    std::string small(1 << 20, 's'), large(3 << 20, 'l');
    small[5] = 'x';
    Pack("data0.pack", {{"small.bin", small}, {"large.bin", large}}, 10);
    ASSERT_TRUE(OpenDataPacks("GameData\\"));
    ASSERT_NE(StreamCache(), nullptr);
    EXPECT_EQ(StreamCache()->Capacity(), 0);
    EXPECT_EQ(Read("small.bin"), small);
    EXPECT_EQ(StreamCache()->Count(), 0u) << "capacity 0 keeps nothing";

    StreamCache()->SetCapacity(64 << 20);
    EXPECT_EQ(Read("small.bin"), small);
    EXPECT_EQ(Read("large.bin"), large);
    EXPECT_GE(StreamCache()->Find("small.bin"), 0);
    EXPECT_EQ(StreamCache()->Find("large.bin"), -1);

    // Damage both entries on disk under the open archive: the small one is served from the
    // cache, the large one is read again and fails its checksum.
    {
        std::fstream f(root_ / "GameData" / "data0.pack", std::ios::in | std::ios::out | std::ios::binary);
        // The first entry starts at the first byte of the archive, so this hits small.bin. Where
        // large.bin starts depends on how far small.bin was compressed, so its position is taken
        // from the record.
        f.seekp(0);
        f.write("DAMAGED!", 8);
        f.seekp(std::streamoff(DataPack(0)->Archive()->Record(1).position));
        f.write("DAMAGED!", 8);
    }
    // Checking is off until now, and without it damaged bytes would not be reported.
    SetFilePackChecksumCheck(true);
    SetChecksumFailureNotice(&Notice);
    EXPECT_EQ(Read("SMALL.BIN"), small);
    EXPECT_EQ(OpenData("large.bin"), nullptr);
    EXPECT_EQ(notices(), std::vector<std::string>{"large.bin"});

    FlushStreamCache();
    EXPECT_EQ(StreamCache()->Count(), 0u);
    // With the cached copy gone, small.bin has to come from the damaged file, which fails its
    // checksum and adds the second notice.
    EXPECT_EQ(OpenData("small.bin"), nullptr);
    EXPECT_EQ(notices().size(), 2u);
}

TEST_F(DataLookup, ReadFailureIsLoggedAndGivesNull) {
    Pack("data0.pack", {{"script.s", std::string(5000, 'q')}});
    ASSERT_TRUE(OpenDataPacks("GameData\\"));
    fs::resize_file(root_ / "GameData" / "data0.pack", 4);  // cut under the open archive
    EXPECT_EQ(OpenData("Script.s"), nullptr);
    EXPECT_TRUE(ErrorRaised());
    ASSERT_EQ(ErrorLogLines().size(), 1u);
    const std::string expected = "[ERROR]:" + Cp932(u8"パッケージからの読み込みに失敗しました:") + "Script.s";
    // Only the start is compared, because more detail may follow the name. The name appears as it
    // was asked for, "Script.s", not as it is stored.
    EXPECT_EQ(ErrorLogLines()[0].substr(0, expected.size()), expected) << ErrorLogLines()[0];
}
