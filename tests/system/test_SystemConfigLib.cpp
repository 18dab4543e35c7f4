// The settings files: reading every value form and default, the user settings saver that keeps
// the user's own lines and a backup, and the voice and font tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/uKeyValueText.h"
#include "foundation/uLowerCase.h"
#include "foundation/uMemoryDataSource.h"
#include "platform/GameFiles.h"
#include "headless/ZuvTestGame.h"
#include "system/SystemConfigLib.h"
#include "ZuvFormatConstants.h"

namespace zuv {
namespace {

using test::Sjis;

// The literals here are UTF-8, while the loaders take Shift-JIS bytes and hand text values on
// unconverted, which is why expected titles below go through Sjis as well.
TMemoryStream Text(const std::string& utf8) { return TMemoryStream(Sjis(utf8)); }

// Loads into a fresh record, so a key left out of the text shows the loader's value for a missing
// key and nothing from an earlier load.
TSystemData UserSettings(const std::string& utf8) {
    TSystemData r;
    TMemoryStream s = Text(utf8);
    LoadUserSettings(r, s);
    return r;
}

TSystemData GameSettings(const std::string& utf8) {
    TSystemData r;
    TMemoryStream s = Text(utf8);
    LoadGameSettings(r, s);
    return r;
}

std::string ReadDisk(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two sets of defaults exist: the constructor's, which last until a settings text is loaded, and
// the loader's, which it writes for keys the text lacks. Loading even an empty text therefore
// changes a record: ExVolume[3] goes from 0 to 255.
TEST(SystemConfig, BuiltInValuesDifferFromTheValuesOfMissingKeys) {
    const TSystemData builtIn;
    const TSystemData missing = UserSettings("");
    struct Case {
        const char* what;
        int32_t builtIn, missing;
    };
    const Case cases[] = {
        {"ExVolume[3]", builtIn.ExVolume[3], missing.ExVolume[3]},
        {"ScriptFrameSkip", builtIn.ScriptFrameSkip, missing.ScriptFrameSkip},
        {"Force43AspectMode", builtIn.Force43AspectMode, missing.Force43AspectMode},
        {"MessageSpeed", builtIn.MessageSpeed, missing.MessageSpeed},
        {"AutoPlayClickTime", builtIn.AutoPlayClickTime, missing.AutoPlayClickTime},
        {"Font[7].AA", builtIn.Font[7].AA, missing.Font[7].AA},
    };
    const int32_t expected[][2] = {{0, 255}, {1, 0}, {0, 1}, {10, 20}, {2000, 3000}, {0, 1}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].builtIn, expected[i][0]) << cases[i].what;
        EXPECT_EQ(cases[i].missing, expected[i][1]) << cases[i].what;
    }
    EXPECT_EQ(missing.FPSLimit, 40);
    EXPECT_EQ(missing.StreamLength, 0x20000);
    EXPECT_EQ(missing.ActorVolume[31], 255);
    EXPECT_EQ(builtIn.ActorList[0], std::vector<std::string>{"*"});
    EXPECT_EQ(builtIn.CodeKey, format::kDefaultSaveKey);
}

// A text counts only if the whole of it is a number: blanks, a lone sign or a trailing letter give
// the second argument, here 99. Hexadecimal values may fill 32 bits and wrap to negative, so
// $ffffffff is -1, while the decimal 2147483648 is one past INT32_MAX and is refused.
TEST(SystemConfig, IntegerValues) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"40", 40},          {"-5", -5},       {"+7", 7},          {"$1F", 31},
        {"$ffffffff", -1},   {"2147483647", INT32_MAX},           {"-2147483648", INT32_MIN},
        {"2147483648", 99},  {"$123456789", 99}, {" 40", 99},      {"40 ", 99},
        {"4O", 99},          {"", 99},         {"$", 99},          {"-", 99},
        {"0x10", 99},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingInteger(c.text, 99), c.expected) << '"' << c.text << '"';
}

TEST(SystemConfig, UserKeysIgnoreLetterCaseAndTheFirstLineWins) {
    const TSystemData r = UserSettings(
        "fullscreen=1\r\nfpslimit=60\r\nFPSLimit=20\r\nFONT[2].name=none\r\nFont[3].Name=IPAGothic\r\n"
        "font[3].stylecolor=$00FF80\r\nBGMVolume=abc\r\nExMute[12]=1\r\n");
    EXPECT_EQ(r.FullScreen, 1);
    EXPECT_EQ(r.FPSLimit, 60);
    EXPECT_EQ(r.Font[2].Name, "");
    EXPECT_EQ(r.Font[3].Name, "IPAGothic");
    EXPECT_EQ(r.Font[3].StyleColor, 0x00FF80);
    EXPECT_EQ(r.BGMVolume, 255) << "a malformed value gives the default";
    EXPECT_EQ(r.ExMute[12], 1);
}

// Values below 10, zero and negatives included, are raised to 10, and those above 1000 are lowered
// to 1000. Without the upper bound, 1001 would make the integer division 1000 / 1001 give 0.
TEST(SystemConfig, FrameRateLimitIsHeldToWhatTheFrameLoopCanDivideBy) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {{"0", 10}, {"-3", 10}, {"5", 10}, {"60", 60}, {"1000", 1000}, {"1001", 1000}, {"100000", 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(UserSettings(std::string("FPSLimit=") + c.text).FPSLimit, c.expected) << c.text;
        // 1000 / limit stays at least 1, so the caption's division by it is safe.
        EXPECT_GE(1000 / UserSettings(std::string("FPSLimit=") + c.text).FPSLimit, 1);
    }
}

TEST(SystemConfig, GameSettings) {
    const TSystemData r = GameSettings(
        "ScreenWidth=1280\nGameTitle=テスト\nCodeKey=$123456789\nOldFilePackMBCSMode=false\n"
        "ConfigForceWindowMode=TRUE\nConfigSoundTab=yes\nDLLObject[3]= lib/x.so , obj // note\n"
        "DLLObject[4]=only.so\nDefaultFont=\nThumHeight=$40\n");
    EXPECT_EQ(r.ScreenWidth, 1280);
    EXPECT_EQ(r.ScreenHeight, 600);
    EXPECT_EQ(r.GameTitle, Sjis("テスト"));
    // The key does not follow the rule of SettingInteger, which refuses $123456789 as too long for
    // 32 bits: here it is accepted, and 0x123456789 & 0xFFFFFF leaves 0x456789.
    EXPECT_EQ(r.CodeKey, 0x456789u) << "only the low 24 bits of the key remain";
    EXPECT_FALSE(r.OldFilePackMBCSMode);
    EXPECT_TRUE(r.ConfigForceWindowMode);
    EXPECT_TRUE(r.ConfigSoundTab) << "a flag that is neither TRUE nor FALSE keeps its default";
    EXPECT_EQ(r.DLLObject[3].File, "lib/x.so");
    EXPECT_EQ(r.DLLObject[3].Name, "obj");
    EXPECT_EQ(r.DLLObject[4].File, "only.so");
    EXPECT_EQ(r.DLLObject[4].Name, "");
    EXPECT_EQ(r.DefaultFont, Sjis("ＭＳ ゴシック")) << "an empty default font gives the built-in one";
    EXPECT_EQ(r.ThumHeight, 64);

    EXPECT_EQ(GameSettings("CodeKey=4294967297").CodeKey, 1u);
    EXPECT_EQ(GameSettings("CodeKey=key").CodeKey, format::kDefaultSaveKey);
    EXPECT_EQ(GameSettings("CodeKey=$FFFFFFFFFFFFFFFF").CodeKey, 0xFFFFFFu);
}

// The saver works on the previous text: known keys get their new values in place, foreign lines
// pass through, and keys not yet present are added, as FPSLimit is here. An actor volume of 255 or
// an actor mute of 0 is left out instead.
TEST(SystemConfig, SavingKeepsTheUserLinesAndTheirPlaces) {
    TSystemData r;
    r.FullScreen = 1;
    r.FPSLimit = 60;
    r.Font[0].Name = "";
    r.Font[1].Name = "IPAMincho";
    r.Font[1].StyleColor = 0xABCD;
    r.ActorVolume[0] = 255;
    r.ActorVolume[1] = 200;
    r.ActorMute[2] = 1;
    const std::string previous =
        "// my settings\r\nfullscreen=0\r\nUnknownKey=keep me\r\nno equals sign here\r\nActorVolume[0]=100\r\n"
        "ActorVolume[0]=50\r\n";
    const std::string saved = BuildUserSettingsText(r, previous);
    const std::vector<std::string> lines = SplitTextLines(saved);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "// my settings");
    EXPECT_EQ(lines[1], "fullscreen=1") << "the user's spelling of the key stays";
    EXPECT_EQ(lines[2], "UnknownKey=keep me");
    EXPECT_EQ(lines[3], "no equals sign here");

    const TKeyValueText text(saved);
    EXPECT_EQ(text.Value("FPSLimit"), "60");
    EXPECT_EQ(text.Value("Font[0].Name"), "none");
    EXPECT_EQ(text.Value("Font[1].Name"), "IPAMincho");
    EXPECT_EQ(text.Value("Font[1].StyleColor"), "$00ABCD");
    EXPECT_FALSE(text.Has("ActorVolume[0]")) << "a volume of 255 is dropped, duplicates included";
    EXPECT_EQ(text.Value("ActorVolume[1]"), "200");
    EXPECT_FALSE(text.Has("ActorMute[0]"));
    EXPECT_EQ(text.Value("ActorMute[2]"), "1");

    // What was written reads back as the same record.
    TSystemData back;
    // The dropped ActorVolume[0] comes back as 255 only because that is the loader's value for a
    // missing key, so the saver's rule for dropping it and that default must change together.
    LoadUserSettingsText(back, saved);
    EXPECT_EQ(back.FPSLimit, 60);
    EXPECT_EQ(back.Font[0].Name, "");
    EXPECT_EQ(back.Font[1].StyleColor, 0xABCD);
    EXPECT_EQ(back.ActorVolume[0], 255);
    EXPECT_EQ(back.ActorVolume[1], 200);
    // r still holds the built-in channel volumes, such as ExVolume[3] = 0, and a missing key would
    // load as 255. Equality here thus means that the saver wrote the zeros out.
    EXPECT_EQ(back.ExVolume, r.ExVolume);
}

TEST(SystemConfig, SaveFileKeepsTheOldVersionAsBackupAndSurvivesAFailedWrite) {
    test::TTestGame game;
    const std::string name = "GameData\\System\\config.txt";
    const auto file = game.Root() / "GameData" / "System" / "config.txt";

    TSystemData r;
    LoadUserSettingsFile(r, name);  // no file yet: nothing changes
    // Still the built-in 0; had the absent file been treated like an empty text, this would be
    // 255.
    EXPECT_EQ(r.ExVolume[0], 0);
    ASSERT_TRUE(SaveUserSettingsFile(r, name)) << "the folder is made on the first save";
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".bak"));

    game.AddDiskFile("GameData/System/config.txt", "; comment\r\nFPSLimit=20\r\n");
    r.FPSLimit = 80;
    ASSERT_TRUE(SaveUserSettingsFile(r, name));
    EXPECT_EQ(ReadDisk(file.string() + ".bak"), "; comment\r\nFPSLimit=20\r\n");
    const std::string written = ReadDisk(file);
    // rfind with position 0 can match only at the start, which makes this a prefix test: the other
    // settings follow after the two lines the file already had.
    EXPECT_EQ(written.rfind("; comment\r\nFPSLimit=80\r\n", 0), 0u) << written;

    TSystemData loaded;
    LoadUserSettingsFile(loaded, name);
    EXPECT_EQ(loaded.FPSLimit, 80);

    // A write that fails before it is renamed into place leaves the file as it was.
    r.FPSLimit = 20;
    platform::SimulateWriteFailures(2);
    EXPECT_FALSE(SaveUserSettingsFile(r, name));
    platform::SimulateWriteFailures(0);
    EXPECT_EQ(ReadDisk(file), written);
}

// The loads fill two global records: the game settings, the user's own file and the tables go to
// SystemData(), while Config.txt from the game data goes to DefaultSystemData(). That is why
// FPSLimit ends as 80 in the first and 20 in the second.
TEST(SystemConfig, StartUpReadsTheFilesInTheirOrder) {
    TMemoryDataSource data;
    // The global source will point at a local object, so the former one is kept and put back
    // before data goes out of scope.
    TDataSource* previous = CurrentDataSource();
    SetDataSource(&data);
    SystemData().Reset();
    DefaultSystemData().Reset();
    EXPECT_FALSE(LoadGameSettingsFile()) << "the game settings are required";

    test::TTestGame game;  // a game root for the user's file
    data.add("System\\etc\\Game.dat", "GameTitle=t\r\nOldFilePackMBCSMode=TRUE\r\n");
    data.add("System\\etc\\Config.txt", "FPSLimit=20\r\n");
    data.add("system\\voice\\voicedata.dat", "act[1]=Bob\r\n");
    game.AddDiskFile("GameData/System/config.txt", "FPSLimit=80\r\n");
    ASSERT_TRUE(LoadGameSettingsFile());
    EXPECT_FALSE(AsciiNameMode) << "the MBCS switch selects the system folding";
    LoadDefaultUserSettingsFile();
    const int32_t firstStart = SystemData().ExVolume[0];
    LoadLiveUserSettingsFile();
    LoadSettingTables();
    EXPECT_EQ(SystemData().GameTitle, "t");
    EXPECT_EQ(DefaultSystemData().FPSLimit, 20);
    EXPECT_EQ(firstStart, 0) << "until the user's file is read the built-in values stay";
    EXPECT_EQ(SystemData().FPSLimit, 80);
    EXPECT_EQ(SystemData().ExVolume[0], 255);
    EXPECT_EQ(FindActor("bob"), 1);
    EXPECT_TRUE(SystemData().FontList[0].empty()) << "no font table: the lists stay empty";

    SetDataSource(previous);
    SystemData().Reset();
    DefaultSystemData().Reset();
    // OldFilePackMBCSMode=TRUE cleared this global switch; it is set again so that later tests
    // fold names as before.
    AsciiNameMode = true;
}

// FindActor returns the index of the list that holds the name, ignoring letter case, or -1 if none
// does. The index also selects the actor's volume and mute, so -1 has to be checked for before it
// is used.
TEST(SystemConfig, VoiceTableAndCharacterLookup) {
    TSystemData r;
    EXPECT_EQ(FindActor(r, "anyone"), 0) << "before the table is read, list 0 holds \"*\"";

    // act[2] stands before act[1] in the text, yet Carol lands in list 1: the number in the key
    // places a list, not the order of the lines.
    TMemoryStream s = Text("act[0]=Alice, bob // the rest is a comment\nact[2]=*\nact[1]=Carol\nact[5]=");
    LoadVoiceTable(r, s);
    EXPECT_EQ(r.ActorList[0], (std::vector<std::string>{"Alice", "bob"}));
    EXPECT_EQ(FindActor(r, "BOB"), 0);
    EXPECT_EQ(FindActor(r, "carol"), 1);
    EXPECT_EQ(FindActor(r, "Zed"), 2) << "a \"*\" list catches every name not found before it";

    TMemoryStream none = Text("act[0]=Alice");
    LoadVoiceTable(r, none);
    EXPECT_EQ(FindActor(r, "Zed"), -1) << "reading the table replaces every list";
    EXPECT_TRUE(r.ActorList[2].empty());
}

TEST(SystemConfig, FontTable) {
    // A fake lister makes the result independent of the fonts on the machine. It is global, which
    // is why it is taken out again right after the load.
    SetInstalledFontLister([](TInstalledFonts kind) {
        switch (kind) {
        case TInstalledFonts::All: return std::vector<std::string>{"Gothic", "Mincho"};
        case TInstalledFonts::Fixed: return std::vector<std::string>{"Gothic"};
        case TInstalledFonts::Proportional: return std::vector<std::string>{"PMincho"};
        }
        return std::vector<std::string>{};
    });
    TSystemData r;
    // Entries are ordered by index, not by line, so list[0] comes out before list[1]. SYSTEM,
    // system_fix and system_pro are replaced by the lister's full, fixed and proportional lists,
    // and are recognised after a path or drive prefix. list[31] is the last slot read, so list[32]
    // has no effect.
    TMemoryStream s = Text(
        "font[0].list[1]=fonts\\game.ttf\nfont[0].list[0]=SYSTEM\nfont[1].list[31]=c:system_fix\n"
        "font[1].list[32]=ignored\nfont[2].list[0]=dir\\system_pro\nfont[3].list[0]=dir\\\n");
    LoadFontTable(r, s);
    SetInstalledFontLister(nullptr);
    EXPECT_EQ(r.FontList[0], (std::vector<std::string>{"Gothic", "Mincho", "game.ttf"}));
    // The flags run parallel to the names: "0" marks an installed font and "1" one that came from
    // a font file, so both lists must grow together.
    EXPECT_EQ(r.FontListFlag[0], (std::vector<std::string>{"0", "0", "1"}));
    EXPECT_EQ(r.FontList[1], std::vector<std::string>{"Gothic"});
    EXPECT_EQ(r.FontList[2], std::vector<std::string>{"PMincho"});
    EXPECT_TRUE(r.FontList[3].empty()) << "an entry without a file name adds nothing";
}

}  // namespace
}  // namespace zuv
