// The `cfg` script object on a running thread: the clamps of every setter, which changes notify
// the engine, the channel commands' range checks, the character and font commands and their errors.
#include <gtest/gtest.h>

#include "headless/ZuvTestGame.h"
#include "system/SystemConfigLib.h"
#include "system/SystemConfigObject.h"

namespace zuv {
namespace {

using test::TTestGame;
using test::TTestThread;

// The fixture makes cfg the current object once, so the tests can run bare commands on it, and it
// counts the calls of the settings hook in notified. The commands write to global records, which
// is why both are reset before and after each test.
class ConfigObject : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterConfigObjectKind(TZuvObjectKindTable::Instance());
        SystemData().Reset();
        DefaultSystemData().Reset();
        SetSettingsChangedHook([this] { ++notified; });
        game.AddText("StartUp.s", "@@top\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Run("\\scp,cfg");
    }
    void TearDown() override {
        // The hook captured this fixture, so it must be removed before the fixture is destroyed.
        SetSettingsChangedHook(nullptr);
        SystemData().Reset();
        DefaultSystemData().Reset();
    }
    std::string Log() { return game.ErrorLog(); }

    // Declared before t so that it is destroyed after it: the thread was built on this game.
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    int notified = 0;
};

// The pointers lead into the live global record, so each row reads what its command just stored.
// Switches store a nonzero value as 1 (\fs,5 and \vvm,-1), \fps has the loader's range of 10 to
// 1000, and \ms takes -7 as it is.
TEST_F(ConfigObject, SettersHoldTheirRanges) {
    TSystemData& c = SystemData();
    const struct {
        const char* command;
        const int32_t* field;
        int32_t expected;
    } cases[] = {
        {"\\sb,100", &c.StreamLength, 8192},   {"\\sb,70000", &c.StreamLength, 70000},
        {"\\fps,5", &c.FPSLimit, 10},          {"\\fps,60", &c.FPSLimit, 60},
        {"\\fps,5000", &c.FPSLimit, 1000},     {"\\sfs,99", &c.ScriptFrameSkip, 10},
        {"\\sfs,-3", &c.ScriptFrameSkip, 0},   {"\\ttm,7", &c.TaskTrayMode, 3},
        {"\\ma,300", &c.MessageAlpha, 255},    {"\\vb,-1", &c.BGMVolume, 0},
        {"\\vs,128", &c.SEVolume, 128},        {"\\fs,5", &c.FullScreen, 1},
        {"\\cs,-9", &c.CacheSize, 0},          {"\\ms,-7", &c.MessageSpeed, -7},
        {"\\mcw,123456", &c.AutoPlayClickTime, 123456}, {"\\il,2", &c.Interlace, 1},
        {"\\vvm,-1", &c.VOICEMute, 1},         {"\\md,0", &c.MovieDecoder, 0},
    };
    for (const auto& k : cases) {
        t->Run(k.command);
        EXPECT_EQ(*k.field, k.expected) << k.command;
    }
    EXPECT_FALSE(t->Error()) << Log();
}

// The counts are running totals. \fs,1 makes 1; \vb and two \vtv, the second with an unchanged
// value, make 4; \fn with its second argument left out changes slots 0 and 2 and makes 6.
TEST_F(ConfigObject, NotifiesOnlyTheChangesThatNeedApplying) {
    t->Run("\\fs,0");
    EXPECT_EQ(notified, 0) << "\\fs notifies only on a change";
    t->Run("\\fs,1");
    EXPECT_EQ(notified, 1);
    t->Run("\\sm,1\\sb,65536\\fps,30\\ms,5");
    EXPECT_EQ(notified, 1) << "these settings take effect without re-applying";
    t->Run("\\vb,10\\vtv,1,20\\vtv,1,20");
    EXPECT_EQ(notified, 4) << "\\vtv notifies every time";
    t->Run("\\fn,\"A\",,\"B\"");
    EXPECT_EQ(notified, 6) << "one notification per font slot that changed";
    t->Run("\\fn,\"a\"");
    EXPECT_EQ(notified, 6) << "font names compare without regard to letter case";
    EXPECT_EQ(SystemData().Font[0].Name, "A");
    EXPECT_EQ(SystemData().Font[2].Name, "B");
}

// A \? command reads the live record and a \d command the default one. The 7 put in ResultInt[1]
// beforehand is a marker: it tells whether a query cleared the results or wrote only its own slot.
TEST_F(ConfigObject, QueriesReadTheLiveAndTheDefaultRecord) {
    SystemData().FPSLimit = 60;
    DefaultSystemData().FPSLimit = 20;
    DefaultSystemData().FullScreen = 1;
    t->Run("\\?fps");
    EXPECT_EQ(t->ResultInt(), 60);
    t->Run("\\dfps");
    EXPECT_EQ(t->ResultInt(), 20);

    t->Run("\\cal,ResultInt[1]=7\\dfs");
    EXPECT_EQ(t->ResultInt(0), 1);
    EXPECT_EQ(t->ResultInt(1), 7) << "\\dfs leaves the other results";
    t->Run("\\cal,ResultInt[1]=7\\?fs");
    EXPECT_EQ(t->ResultInt(1), 0) << "the other queries clear the results first";

    SystemData().Font[3].Name = "Gothic";
    SystemData().Font[5].AA = 2;
    t->Run("\\?fn");
    EXPECT_EQ(t->ResultStr(3), "Gothic");
    t->Run("\\?faa");
    EXPECT_EQ(t->ResultInt(5), 2);
    EXPECT_EQ(t->ResultInt(0), 0);
}

// Channel 0 is BGM, 1 voice and 2 SE, and 3 to 15 map to the Ex arrays at channel - 3, so 15
// reaches ExVolume[12] and 14 reaches ExMute[11]. Other numbers must be refused before they index
// an array: a setter then does nothing and logs no error, and a query gives 0.
TEST_F(ConfigObject, ChannelCommandsTouchOnlyTheChannelsThatExist) {
    TSystemData& c = SystemData();
    const TSystemData before = c;
    t->Run("\\vtv,16,7\\vtv,-1,7\\vtv,1000000,7\\vtm,16,1\\vtm,-5,1");
    EXPECT_EQ(c.ExVolume, before.ExVolume);
    EXPECT_EQ(c.ExMute, before.ExMute);
    EXPECT_EQ(c.BGMVolume, before.BGMVolume);
    EXPECT_EQ(notified, 0) << "nothing was changed, so nothing is applied";

    t->Run("\\vtv,0,100\\vtv,2,300\\vtv,15,-4\\vtv,3,9\\vtm,1,5\\vtm,14,1");
    EXPECT_EQ(c.BGMVolume, 100);
    EXPECT_EQ(c.SEVolume, 255);
    EXPECT_EQ(c.ExVolume[12], 0);
    EXPECT_EQ(c.ExVolume[0], 9);
    EXPECT_EQ(c.VOICEMute, 1);
    EXPECT_EQ(c.ExMute[11], 1);

    t->Run("\\?vtv,3");
    EXPECT_EQ(t->ResultInt(), 9);
    t->Run("\\?vtv,16");
    EXPECT_EQ(t->ResultInt(), 0);
    EXPECT_FALSE(t->Error()) << Log();
}

TEST_F(ConfigObject, CharacterVoiceCommands) {
    // Before the voice table is read, list 0 holds "*" and so takes every name.
    t->Run("\\cvv,\"someone\",200\\cvm,\"someone\",1");
    EXPECT_EQ(SystemData().ActorVolume[0], 200);
    EXPECT_EQ(SystemData().ActorMute[0], 1);

    // Replacing the "*" in list 0 is what makes an unknown name possible: Zed below is then found
    // in no list.
    SystemData().ActorList[0] = {"Alice"};
    SystemData().ActorList[4] = {"Bob"};
    // Only the live record has Bob in list 4, so \dcvv finds the index there and takes just the
    // volume, 111, from the default record.
    DefaultSystemData().ActorVolume[4] = 111;
    t->Run("\\cvv,\"bob\",50\\?cvv,\"Bob\"");
    EXPECT_EQ(t->ResultInt(), 50);
    t->Run("\\dcvv,\"Bob\"");
    EXPECT_EQ(t->ResultInt(), 111);
    EXPECT_FALSE(t->Error()) << Log();

    t->Run("\\cvv,\"Zed\",1");
    EXPECT_TRUE(t->Error());
    EXPECT_NE(Log().find("\\cvv：指定された名前が登録されていません：Zed"), std::string::npos) << Log();
    game.ClearErrors();
    t->Run("\\?cvm,\"Zed\"");
    EXPECT_NE(Log().find("\\?cvm：指定された名前が登録されていません：Zed"), std::string::npos) << Log();
}

// Slots run from 0 to 7, so 8 is the first number refused. The colour keeps its low 24 bits,
// $12345678 becoming 0x345678, and each of the four changes notifies once.
TEST_F(ConfigObject, OneSlotFontCommands) {
    t->Run("\\fn2,1,\"Mincho\"\\faa2,1,2\\fst2,1,3\\fsc2,1,$12345678");
    const TFontSetting& f = SystemData().Font[1];
    EXPECT_EQ(f.Name, "Mincho");
    EXPECT_EQ(f.AA, 2);
    EXPECT_EQ(f.Style, 3);
    EXPECT_EQ(f.StyleColor, 0x345678);
    EXPECT_EQ(notified, 4);
    EXPECT_FALSE(t->Error()) << Log();

    const struct {
        const char* command;
        const char* message;
    } errors[] = {
        {"\\fn2,8,\"x\"", "\\fn2:指定された番号のフォントは存在しません。:8"},
        {"\\faa2,-1,1", "\\faa2:指定された番号のフォントは存在しません。:-1"},
        {"\\fst2,99,1", "\\fst2:指定された番号のフォントは存在しません。:99"},
        {"\\fsc2,8,1", "\\fsc2:指定された番号のフォントは存在しません。:8"},
        {"\\fnl,0,\"nothing\"", "\\fnl:指定されたオブジェクトが存在しません。:nothing"},
    };
    for (const auto& e : errors) {
        game.ClearErrors();
        t->Run(e.command);
        EXPECT_NE(Log().find(e.message), std::string::npos) << e.command << "\n" << Log();
    }
    EXPECT_EQ(SystemData().Font[1].Name, "Mincho");
}

TEST_F(ConfigObject, UnknownCommandsAreNotAccepted) {
    t->Run("\\zz,1");
    EXPECT_NE(Log().find("(cfg).\\zz,1"), std::string::npos) << Log();
    EXPECT_NE(Log().find("未定義の命令："), std::string::npos) << Log();
}

TEST_F(ConfigObject, FontListFillsAListObject) {
    SystemData().FontList[0] = {"Face A", "Face B"};
    // \fnl reports an error if its target does not exist, so \var creates the list first. \scp,L
    // then leaves cfg, and \txt joins the entries of the list with its argument.
    t->Run("\\var,list,L\\fnl,0,L\\scp,L\\txt,\"|\"");
    EXPECT_EQ(t->ResultStr(), "Face A|Face B");
    EXPECT_FALSE(t->Error()) << Log();
}

}  // namespace
}  // namespace zuv
