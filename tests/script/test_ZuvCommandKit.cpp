// The kit the object kinds and the built-in commands are written with: argument accessors,
// result setters and command tables.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "foundation/ErrorLogLib.h"
#include "script/ZuvCommandKit.h"
#include "headless/ZuvTestGame.h"
#include "script/ZuvScriptBuiltins.h"

using namespace zuv;
using namespace zuv::test;

namespace {

struct Kit : ::testing::Test {
    TTestGame game;
    std::unique_ptr<TTestThread> t;
    void SetUp() override {
        game.AddText("StartUp.s", "@@top\n\\clk\n");
        ASSERT_TRUE(game.Build()) << game.BuildError();
        t = std::make_unique<TTestThread>(game);
        t->Go();
        t->Frame();
    }
    void TearDown() override { t.reset(); }
};

// Callers that build a variable name in one buffer and write several results through it (a
// plug-in bridge, a loop over names) must reach each name's own variable, not the one that was
// written first from the same address.
TEST_F(Kit, ResultsWrittenByNameThroughOneBufferReachTheirOwnVariables) {
    char name[32];
    std::strcpy(name, "ResultInt");
    t->Script().SetResultInt(name, 0, 5);
    std::strcpy(name, "ResultClkInt");
    t->Script().SetResultInt(name, 0, 7);
    std::strcpy(name, "ResultStopInt");
    t->Script().SetResultInt(name, 0, 9);
    EXPECT_EQ(t->Int("ResultInt[0]"), 5);
    EXPECT_EQ(t->Int("ResultClkInt"), 7);
    EXPECT_EQ(t->Int("ResultStopInt"), 9);
}

TEST_F(Kit, TypedResultsReachEachElement) {
    TZuvScript& s = t->Script();
    s.SetResult(ResultBtn, 0, "b1");
    s.SetResult(ResultBtnInt, 3, -4);
    s.SetResult(ResultBtnStr, 2, "x");
    s.SetResult(ResultStopInt, 0, 11);
    s.SetResult(ResultObj, 15, "o");
    EXPECT_EQ(t->Str("ResultBtn"), "b1");
    EXPECT_EQ(t->Int("ResultBtnInt[3]"), -4);
    EXPECT_EQ(t->Str("ResultBtnStr[2]"), "x");
    EXPECT_EQ(t->Int("ResultStopInt"), 11);
    EXPECT_EQ(t->Str("ResultObj[15]"), "o");
    // The Self variables are read-only for scripts, written by the engine through the same path.
    s.SetResult(SelfFileName, 0, "a\\b.s");
    EXPECT_EQ(t->Str("SelfFileName"), "a\\b.s");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

// A tiny kind on a code no subsystem has built yet, with handlers that show what the accessors
// and setters give.
void Put(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.Set(ResultInt, 1, c.Int(1, 42));
    c.Set(ResultStr, 1, c.Text(2, "none"));
    c.Set(ResultStr, 2, c.Label(3));
    c.Set(ResultStr, 3, c.Brace(4));
}
void Ask(TZuvCommand& c, TZuvObjectDataCustom& o) { c.ReturnText(o.Name()); }
void Sum(TZuvCommand& c, TZuvObjectDataCustom&) {
    int32_t sum = 0;
    for (int32_t n : c.IntList()) sum += n;
    c.ReturnInt(sum);
}
void Pick(TZuvCommand& c, TZuvObjectDataCustom&) {
    const auto v = c.ValueOfKinds(1, {TValueKind::Text}, "\\pick:not a text:");
    c.ReturnText(v ? "got " + v->text : "-");
}
void Find(TZuvCommand& c, TZuvObjectDataCustom&) {
    TZuvObjectDataCustom* o = c.ObjectOfKind(1, TKindCode::kFile, "\\fnd:not a file:");
    c.ReturnObject(o ? o->Name() : "-");
}
constexpr auto kTestCommands =
    MakeCommandTable({{"put", &Put}, {"?n", &Ask}, {"sum", &Sum}, {"fnd", &Find}, {"pick", &Pick}});
static_assert(kTestCommands.Entries().size() == 5 && kTestCommands.Find(Cmd("?n"))->run == &Ask &&
              kTestCommands.Find(Cmd("?x")) == nullptr);
// The table is sorted by code whatever order its lines are written in.
static_assert(kTestCommands.Entries()[0].code < kTestCommands.Entries()[1].code);

struct KitKind : Kit {
    void SetUp() override {
        // On the game's own kind table (the fixture's game exists already).
        TZuvObjectKindTable::Instance().SetCommands(TKindCode::kExt, &RunCommandTable<kTestCommands>);
        Kit::SetUp();
        t->Run("\\var,file,f\\var,ext,e\\scp,ext");
    }
};

TEST_F(KitKind, AccessorsGiveValuesOrTheDefaultsOfEmptyElements) {
    t->Run("\\put");
    EXPECT_EQ(t->Int("ResultInt[1]"), 42);
    EXPECT_EQ(t->Str("ResultStr[1]"), "none");
    EXPECT_EQ(t->Str("ResultStr[2]"), "");
    t->Command("\\put,1+2,\"a\"+\"b\",@@lab,{x,y}");
    EXPECT_EQ(t->Int("ResultInt[1]"), 3);
    EXPECT_EQ(t->Str("ResultStr[1]"), "ab");
    EXPECT_EQ(t->Str("ResultStr[2]"), "@@lab");
    EXPECT_EQ(t->Str("ResultStr[3]"), "x,y");
    t->Run("\\sum,1,2,3,,100");
    EXPECT_EQ(t->ResultInt(), 6);  // up to the first empty element
    EXPECT_EQ(t->Str("ResultStr[1]"), "");  // a query's answer clears the results first
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
}

TEST_F(KitKind, ObjectArgumentsAndUnknownCommands) {
    t->Run("\\fnd,f");
    EXPECT_EQ(t->Str("ResultObj"), t->Str("f"));
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    t->Run("\\fnd,e");
    EXPECT_EQ(t->Str("ResultObj"), "-");
    EXPECT_NE(game.ErrorLog().find("\\fnd:not a file:" + t->Str("e")), std::string::npos) << game.ErrorLog();
    game.ClearErrors();
    t->Run("\\pick,\"a\"");
    EXPECT_EQ(t->ResultStr(), "got a");
    EXPECT_FALSE(t->Error()) << game.ErrorLog();
    t->Run("\\pick,1+1");
    EXPECT_EQ(t->ResultStr(), "-");
    EXPECT_NE(game.ErrorLog().find("\\pick:not a text:1+1"), std::string::npos) << game.ErrorLog();
    game.ClearErrors();
    t->Run("\\?n");
    EXPECT_EQ(t->ResultStr(), t->Str("ext"));  // the object in scope
    t->Run("\\?x");
    EXPECT_NE(game.ErrorLog().find("(ext).\\?x"), std::string::npos) << game.ErrorLog();
}

// The worked example of docs/ARCHITECTURE.md, on the code of a kind that is not built yet.
class TCounterObject final : public TZuvObjectDataCustom {
public:
    explicit TCounterObject(const std::string& name) : TZuvObjectDataCustom(name, TKindCode::kExt, TObjectGroup::kNone) {}
    bool SaveState(TMemoryStream& s) override {
        TStreamWriter(s).I32(count);
        return true;
    }
    bool LoadState(TMemoryStream& s) override {
        try {
            count = TStreamReader(s, "counter").I32();
            return true;
        } catch (const EZuvError&) {
            return false;
        }
    }
    int32_t count = 0;
};

std::unique_ptr<TZuvObjectDataCustom> CreateCounter(TZuvScript&, const std::string& name) {
    return std::make_unique<TCounterObject>(name);
}

void CounterAdd(TZuvCommand& c, TCounterObject& o) { o.count += c.Int(1, 1); }
void CounterClear(TZuvCommand&, TCounterObject& o) { o.count = 0; }
void CounterValue(TZuvCommand& c, TCounterObject& o) { c.ReturnInt(o.count); }

constexpr auto kCounterCommands =
    MakeCommandTable<TCounterObject>({{"a", &CounterAdd}, {"i", &CounterClear}, {"?v", &CounterValue}});

TEST(CounterKind, CountsEachObjectOfTheKindInScope) {
    TTestGame game;
    // The kind table belongs to the game's assembly, so the registration ends with the game.
    TZuvObjectKindTable::Instance().SetCommands(TKindCode::kExt, &RunCommandTable<kCounterCommands>, &CreateCounter);
    game.AddText("StartUp.s", "@@top\n\\var,ext,a,b\n\\scp,a,b\n\\a\n\\scp,a\n\\a,5\n\\?v\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    TTestThread t(game);
    t.Go();
    t.Frame();
    EXPECT_EQ(t.ResultInt(), 6);
    t.Run("\\scp,b\\?v");
    EXPECT_EQ(t.ResultInt(), 1);
    t.Run("\\i\\?v");
    EXPECT_EQ(t.ResultInt(), 0);
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
    // The state goes through the object's save and load.
    TCounterObject saved("x"), loaded("y");
    saved.count = -7;
    TMemoryStream stream;
    ASSERT_TRUE(saved.SaveState(stream));
    stream.Seek(0);
    ASSERT_TRUE(loaded.LoadState(stream));
    EXPECT_EQ(loaded.count, -7);
    EXPECT_FALSE(loaded.LoadState(stream));  // nothing left: a short record fails
}

// The scoped enumerations keep the numbers the saved thread record holds.
TEST(ThreadRecord, BlockTypesAndRoutineStatesKeepTheirStoredBytes) {
    TScriptThread thread;
    TScriptRoutine* r = thread.PushRoutine();
    r->PushBlock()->type = TBlockType::RoutineBase;
    r->PushBlock()->type = TBlockType::ForRun;
    r->state = TRoutineState::Click;
    TMemoryStream m;
    ASSERT_TRUE(thread.SaveToStream(m));
    const std::string& b = m.Bytes();
    // Routine count, block count, then per block an empty file name (2 bytes) and the type byte,
    // an empty label, two 32-bit numbers and eight empty values (29 bytes a block); then sixteen
    // empty scope names and the state byte.
    ASSERT_GT(b.size(), 98u);
    EXPECT_EQ(uint8_t(b[10]), 11);
    EXPECT_EQ(uint8_t(b[10 + 29]), 5);
    EXPECT_EQ(uint8_t(b[8 + 2 * 29 + 32]), 4);
    TScriptThread back;
    m.Seek(0);
    ASSERT_TRUE(back.LoadFromStream(m));
    EXPECT_EQ(back.Routine(0)->Block(1)->type, TBlockType::ForRun);
    EXPECT_EQ(back.Routine(0)->state, TRoutineState::Click);
}

// The built-in command set is the sum of its sections: every command is found, in one section
// only, and the sections hold nothing else (a command left out or added twice in the split would
// show here).
TEST(BuiltinSections, HoldEveryBuiltinCommandOnce) {
    const char* const kAll[] = {"var",  "gvar", "svar", "del",  "init", "vexs", "cal",  "swap", "fobj", "vget",
                                "vset", "scp",  "srct", "len",  "hlen", "pos",  "hpos", "cpy",  "copy", "hcpy",
                                "upc",  "lowc", "trim", "hanc", "zenc", "rep",  "div",  "fmt",  "bmat", "bspl",
                                "bsub", "btra", "fexs", "lexs", "wait", "clk",  "time", "sndt", "wav",  "msg",
                                "btn",  "stop", "play", "draw", "zero", "thrd", "ddlg", "dbrk", "dout"};
    std::map<int32_t, std::string> seen;
    for (auto section : {VariableCommands(), TextCommands(), WaitCommands(), ThreadCommands()})
        for (const TBuiltinEntry& e : section) EXPECT_TRUE(seen.emplace(e.code, e.name).second) << e.name;
    for (const char* name : kAll) EXPECT_NE(TZuvScriptCommands::FindBuiltin(CommandCode(name)), nullptr) << name;
    EXPECT_EQ(seen.size(), std::size(kAll));
    // The control-flow and jump commands are taken before the built-in set and are not part of it.
    for (const char* name : {"if", "for", "case", "ans", "else", "fi", "go", "jmp", "sub", "ret", "brk", "cnt"})
        EXPECT_EQ(TZuvScriptCommands::FindBuiltin(CommandCode(name)), nullptr) << name;
}

}  // namespace
