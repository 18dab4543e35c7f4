// What the interpreter keeps between uses (compiled expressions, remembered variable look-ups,
// split commands, the label index, the positions of the built-in variables) against the same work
// done afresh: values, side effects and messages must be the same, across declarations,
// deletions, level changes and store reloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/uMemoryDataSource.h"
#include "foundation/uMisc.h"
#include "script/ZuvCalculationLib.h"
#include "script/ZuvKeptForms.h"
#include "script/ZuvNameFold.h"
#include "script/ZuvReaderLib.h"
#include "script/test_ZuvCalculationSupport.h"
#include "headless/ZuvTestGame.h"

using namespace zuv;

namespace {

using calctest::Declare;
using calctest::LogCapture;
using calctest::Sjis;

// One calculator with the variables the steps below use.
struct World {
    TZuvCalculation calc;
    TValue otherShared;

    explicit World(bool caching) {
        calc.SetCaching(caching);
        Declare(calc, vsThread, "x", "int");
        Declare(calc, vsThread, "y", "int");
        Declare(calc, vsThread, "i", "int");
        Declare(calc, vsThread, "s", "str");
        Declare(calc, vsThread, "t[4]", "str");
        Declare(calc, vsThread, "n[3,4]", "int");
        Declare(calc, vsShared, "g", "int");
        Declare(calc, vsThread, "名前", "str");
        otherShared.DeclareVariable("g", "int", 1, 1, 1, 1, 0, TValueKind::Integer, vaAll, 0);
        otherShared.WriteElementAt(0, 0, true, TReturnValue::Integer(500), "g");
        calc.AssignNumber("x", 0, 3);
        calc.AssignNumber("y", 0, 4);
        calc.AssignNumber("i", 0, 1000000);  // far from the others, so no two are ever equal
    }
};

struct Outcome {
    TReturnValue value;
    bool assigned = false;
    std::vector<std::string> log;
};

// Expressions with every kind of side effect: increments while tokenizing, increments in index
// expressions, assignments to integer and text variables, concatenations of integers, errors.
const char* const kExpressions[] = {
    "x", " x ", "x+1", "x=x+1", "y=x++", "x--", "i++", "n[x%3,1]=n[x%3,1]+x", "n[i++%3,2]",
    "t[x%4]=s+x", "s=s+\"a\"+x", "s=x+y", "s=2*3", "s", "t[1]", "x+y+\"z\"", "\"a\"+x+y", "x&y", "x==y",
    "s==\"34\"", "s<\"b\"", "-x", "^x+1", "$FF+x", "007+x", "(x+1)*(y-2)/3", "((x))", "x<y&&y>0", "g=g+1", "g",
    "名前=\"ソー\"+x", "名前", "nothing+1", "nothing", "(1+2", "x=y=1", "*5", "1+2+", "x++*nothing", "y", "i",
    "n[3,0]", "-$80000000/-1", "(x=3)+n[y%3,y%4]",
};

// The steps that change the stores between rounds of expressions, applied to every world alike.
const std::vector<std::pair<const char*, std::function<void(World&)>>>& Changes() {
    static const std::vector<std::pair<const char*, std::function<void(World&)>>> changes = {
        // Scripts cannot declare a name that is visible already, but the engine declares locals
        // (the parameters of a call) straight into the local store.
        {"a local x hides the thread's at level 1",
         [](World& w) { w.calc.LocalStore().DeclareVariable("x", "int", 1, 1, 1, 1, 1, TValueKind::Integer, vaAll, 0); }},
        {"the local x goes", [](World& w) { w.calc.LocalStore().DeleteVariable("x", 1, true); }},
        {"an earlier thread variable goes, moving the later ones",
         [](World& w) { w.calc.ThreadStore().DeleteVariable("x", 0, true); }},
        {"x comes back behind the others", [](World& w) { Declare(w.calc, vsThread, "x", "int"); }},
        {"the thread store is saved and loaded back",
         [](World& w) {
             TMemoryStream stream;
             ASSERT_TRUE(w.calc.ThreadStore().SaveToStream(stream));
             stream.Seek(0);
             ASSERT_TRUE(w.calc.ThreadStore().LoadFromStream(stream));
         }},
        {"another shared store stands in", [](World& w) { w.calc.SetSharedOverride(&w.otherShared); }},
        {"the own shared store again", [](World& w) { w.calc.SetSharedOverride(nullptr); }},
        {"a local g at level 0 hides the shared one",
         [](World& w) { w.calc.LocalStore().DeclareVariable("g", "str", 1, 1, 1, 1, 0, TValueKind::Text, vaAll, 0); }},
        {"a local at level 1 appears", [](World& w) { Declare(w.calc, vsLocal, "fresh", "int", 1); }},
        {"the locals above level 0 go", [](World& w) { w.calc.DropLevels(0); }},
    };
    return changes;
}

Outcome Evaluate(World& w, LogCapture& log, const std::string& text, int level) {
    log.Clear();
    Outcome o;
    o.value = w.calc.Evaluate(text, level);
    o.assigned = w.calc.AssignmentUsed();
    o.log = log.Lines();
    return o;
}

struct TForm {
    std::string text;
};

// The store itself: kept from the second meeting on, bounded by text length and count, emptied
// when full only while nothing is in use, and each emptying moves the epoch on.
TEST(KeptForms, StoreKeepsFromTheSecondMeetingWithinItsBounds) {
    TKeptForms<TForm, 8, 2> forms;
    auto offer = [&](const std::string& text, bool inUse = false) -> const TForm* {
        uint64_t hash;
        if (const TForm* f = forms.Find(text, &hash)) return f;
        if (!forms.MetBefore(text, hash) || !forms.MakeRoom(inUse)) return nullptr;
        return &forms.Keep(text, hash, std::make_unique<TForm>(TForm{text}));
    };
    EXPECT_EQ(offer("a"), nullptr);  // met once: not kept
    const TForm* a = offer("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, "a");
    const std::string copy = "a";  // found again by its text, wherever the text lies
    EXPECT_EQ(offer(copy), a);
    offer("123456789");
    EXPECT_EQ(offer("123456789"), nullptr);  // too long to keep
    offer("b");
    ASSERT_NE(offer("b"), nullptr);
    EXPECT_EQ(forms.Size(), 2u);
    const uint64_t epoch = forms.Epoch();
    offer("c");
    EXPECT_EQ(offer("c", true), nullptr);  // full and in use: the forms stay, "c" is not kept
    EXPECT_EQ(forms.Size(), 2u);
    EXPECT_EQ(forms.Epoch(), epoch);
    EXPECT_NE(offer("c"), nullptr);  // full and idle: emptied, then "c" kept
    EXPECT_EQ(forms.Size(), 1u);
    EXPECT_NE(forms.Epoch(), epoch);
    uint64_t hash;
    EXPECT_EQ(forms.Find("a", &hash), nullptr);
}

TEST(KeptForms, CachedEvaluationGivesWhatFreshEvaluationGives) {
    LogCapture log;
    World cached(true), fresh(false), numbers(true);
    auto round = [&](int level, const std::string& when) {
        for (const char* e : kExpressions) {
            const std::string text = Sjis(e);
            const Outcome a = Evaluate(cached, log, text, level);
            const Outcome b = Evaluate(fresh, log, text, level);
            log.Clear();
            const TZuvCalculation::TNumber n = numbers.calc.EvaluateNumber(text, level);
            const std::string where = std::string(e) + " at level " + std::to_string(level) + " after " + when;
            EXPECT_EQ(a.value.kind, b.value.kind) << where;
            EXPECT_EQ(a.value.number, b.value.number) << where;
            EXPECT_EQ(a.value.text, b.value.text) << where;
            EXPECT_EQ(a.assigned, b.assigned) << where;
            EXPECT_EQ(a.log, b.log) << where;
            // Leaving the text out changes nothing else.
            EXPECT_EQ(n.kind, a.value.kind) << where;
            EXPECT_EQ(n.number, a.value.number) << where;
            EXPECT_EQ(log.Lines(), a.log) << where;
        }
    };
    round(0, "the start");
    round(0, "one round");
    round(1, "one round");
    // Each change is followed first by the level used last before it, where the remembered
    // look-ups were made, then by the other one.
    int level = 1;
    for (const auto& [what, change] : Changes()) {
        for (World* w : {&cached, &fresh, &numbers}) change(*w);
        round(level, what);
        level = 1 - level;
        round(level, what);
    }
    EXPECT_GT(cached.calc.CachedPrograms(), 0u);
    EXPECT_EQ(fresh.calc.CachedPrograms(), 0u);
}

// The positions a look-up remembers shift when an earlier variable goes; names appear and vanish.
TEST(KeptForms, RememberedLookupsFollowTheStores) {
    LogCapture log;
    TZuvCalculation calc;
    for (const char* v : {"a", "b", "c"}) Declare(calc, vsThread, v, "int");
    calc.AssignNumber("b", 0, 7);
    calc.AssignNumber("c", 0, 8);
    EXPECT_EQ(calc.Evaluate("b+c", 0).number, 15);
    calc.ThreadStore().DeleteVariable("a", 0, true);
    EXPECT_EQ(calc.Evaluate("b+c", 0).number, 15);
    EXPECT_EQ(calc.Evaluate("b=c+1", 0).number, 1);
    EXPECT_EQ(calc.Evaluate("b", 0).number, 9);

    EXPECT_EQ(calc.Evaluate("later+1", 0).kind, TValueKind::Error);
    Declare(calc, vsThread, "later", "int");
    calc.AssignNumber("later", 0, 41);
    EXPECT_EQ(calc.Evaluate("later+1", 0).number, 42);

    // A local of the level (as the engine declares parameters) hides the thread variable there.
    calc.LocalStore().DeclareVariable("b", "int", 1, 1, 1, 1, 2, TValueKind::Integer, vaAll, 0);
    calc.AssignNumber("b", 2, 100);
    EXPECT_EQ(calc.Evaluate("b+c", 2).number, 108);
    EXPECT_EQ(calc.Evaluate("b+c", 1).number, 17);
    calc.DropLevels(1);
    EXPECT_EQ(calc.Evaluate("b+c", 2).number, 17);
    EXPECT_EQ(log.Lines().size(), 2u) << log.Joined();  // the two messages of "later+1"
}

// Texts are kept from their second evaluation on. A full cache is emptied only between
// evaluations: never while a program runs, here while the index expression of a new expression is
// met for the second time.
TEST(KeptForms, AFullCacheStartsAgainOnlyBetweenEvaluations) {
    LogCapture log;
    TZuvCalculation calc;
    Declare(calc, vsThread, "x", "int");
    Declare(calc, vsThread, "n[8]", "int");
    calc.AssignNumber("x", 0, 2);
    calc.AssignNumber("n[1]", 0, 9);
    EXPECT_EQ(calc.Evaluate("x+1", 0).number, 3);
    EXPECT_EQ(calc.CachedPrograms(), 0u);  // met once
    EXPECT_EQ(calc.Evaluate("x+1", 0).number, 3);
    EXPECT_EQ(calc.CachedPrograms(), 1u);
    int64_t sum = 0;
    for (size_t k = 0; calc.CachedPrograms() < TZuvCalculation::kMaxCachedPrograms; ++k) {
        const std::string text = "x+" + std::to_string(k + 2);
        sum += calc.Evaluate(text, 0).number + calc.Evaluate(text, 0).number;
    }
    EXPECT_GT(sum, 0);
    EXPECT_EQ(calc.Evaluate("x-2+1", 0).number, 1);
    EXPECT_EQ(calc.Evaluate("n[x-2+1]*100+n[x-2+1]", 0).number, 909);
    EXPECT_EQ(calc.CachedPrograms(), TZuvCalculation::kMaxCachedPrograms);
    // The next text to be kept, met at the top, empties the cache and starts it again.
    EXPECT_EQ(calc.Evaluate("x*1000", 0).number, 2000);
    EXPECT_EQ(calc.Evaluate("x*1000", 0).number, 2000);
    EXPECT_EQ(calc.CachedPrograms(), 1u);
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
}

TEST(KeptForms, SplittingIntoUsedElementsGivesFreshElements) {
    const char* const texts[] = {
        "\\cmd, a ,\"x,y\",f(1,2),",
        "\\a,1,2,3,4,5,6,7,8,9,10,11,12",
        "\\b",
        "",
        "\\t,{a,b},[c,d],\"q\\\"r\",,  ,z",
        "\\long,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
        "\\s,x",
    };
    std::vector<std::string> used;
    for (size_t minimum : {size_t(9), size_t(0), size_t(2)}) {
        for (const char* t : texts) {
            SplitArguments(t, ',', minimum, used);
            EXPECT_EQ(used, SplitArguments(t, ',', minimum)) << t << " minimum " << minimum;
        }
    }
}

TEST(KeptForms, NameComparisonsWithoutCopiesMatchTheFoldedCopies) {
    // ア is 83 41 and ソ 83 5C: trail bytes that look like 'A' and '\'; 0x81 alone at the end is
    // a lead byte without its trail.
    const std::string names[] = {"abc",       "ABC",       "aBc",       "abd", "ab",  "",       "_x",
                                 "[x",        "Z",         "z",         "@@Top", "@@top", Sjis("アA"),
                                 Sjis("アa"), Sjis("ソX"), Sjis("ソx"), "A\x81", "a\x81", "\x81" "A", "\x81" "a"};
    for (const std::string& a : names) {
        std::string folded;
        namefold::AssignFolded(folded, a);
        EXPECT_EQ(folded, LowerCaseName(a)) << a;
        EXPECT_EQ(namefold::IsFolded(a), LowerCaseName(a) == a && folded == a &&
                                             std::none_of(a.begin(), a.end(), [](char c) { return c & 0x80; }))
            << a;
        for (const std::string& b : names) {
            EXPECT_EQ(namefold::SameName(a, b), LowerCaseName(a) == LowerCaseName(b)) << a << " / " << b;
            EXPECT_EQ(namefold::CompareNameOrder(a, b), CompareNames(a, b)) << a << " / " << b;
        }
    }
}

// The thread remembers where its built-in variables stand; when the store changes under it the
// results must still land in them.
TEST(KeptForms, ResultsLandInTheBuiltInsAfterTheStoreChanges) {
    test::TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\gvar,int,k\n\\len,\"abcd\"\n\\cal,k=ResultInt[0]\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    test::TTestThread t(game);
    t.Command("\\len,\"ab\"");
    EXPECT_EQ(t.ResultInt(), 2);
    // The first built-in goes, so every later one moves down by one.
    TValue& store = t->Calc().ThreadStore();
    ASSERT_TRUE(store.DeleteVariable("sys", 0, true));
    t.Command("\\len,\"abc\"");
    EXPECT_EQ(t.ResultInt(), 3);
    t.Command("\\cpy,\"abcdef\",2,3");
    EXPECT_EQ(t.ResultStr(), "bcd");
    // A store read back from a save holds the variables anew.
    TMemoryStream saved;
    ASSERT_TRUE(store.SaveToStream(saved));
    saved.Seek(0);
    ASSERT_TRUE(store.LoadFromStream(saved));
    t.Go();
    t.Frame();
    EXPECT_EQ(t.Int("k"), 4);
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
}

// More distinct commands than the thread keeps split, each run three times (commands are kept
// from their second run on): the store of split forms starts again, and on the third run the
// forms the lines remember are gone, yet every command still runs as written.
TEST(KeptForms, MoreCommandsThanTheStoreKeepsAllRun) {
    test::TTestGame game;
    std::string script = "@@top\n\\gvar,int,k\n\\sub,@@body\n\\sub,@@body\n\\sub,@@body\n\\clk\n@@body\n";
    int64_t expected = 0;
    for (int i = 1; i <= 5000; ++i) {
        script += "\\cal,k=k+" + std::to_string(i) + "\n";
        expected += 3 * i;
    }
    script += "\\ret\n";
    game.AddText("StartUp.s", script);
    ASSERT_TRUE(game.Build()) << game.BuildError();
    test::TTestThread t(game);
    t.Go();
    t.Frames(2);
    EXPECT_EQ(t.Int("k"), static_cast<int32_t>(expected));
    EXPECT_EQ(t.State(), TRoutineState::Click);
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
}

// Commands remembered with the lines of one script are not taken for the lines of the next.
TEST(KeptForms, AScriptLoadedAnewRunsItsOwnLines) {
    test::TTestGame game;
    game.AddText("StartUp.s", "@@top\n\\gvar,int,k\n\\for,k=0,k<5,k=k+1\n\\next\n\\go,@@top,\"b.s\"\n");
    game.AddText("b.s", "@@top\n\\cal,k=k\n\\for,k=k,k<500,k=k+100\n\\next\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    test::TTestThread t(game);
    t.Go();
    t.Frame();
    EXPECT_EQ(t.Int("k"), 505);
    EXPECT_EQ(t.State(), TRoutineState::Click);
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
}

// The handler that takes a command is remembered, and the command is still skipped where a
// region is skipped; a command first met in a skipped region still runs where it is not.
TEST(KeptForms, RememberedHandlersKeepSkippedRegions) {
    test::TTestGame game;
    game.AddText("StartUp.s",
                 "@@top\n\\gvar,int,i,k,m\n\\for,i=0,i<6,i++\n\\if,i%2==1\n\\cal,k=k+1\n\\else\n"
                 "\\cal,m=m+10\n\\fi\n\\if,i>=4\n\\cal,m=m+100\n\\fi\n\\next\n\\clk\n");
    ASSERT_TRUE(game.Build()) << game.BuildError();
    test::TTestThread t(game);
    t.Go();
    t.Frame();
    EXPECT_EQ(t.Int("k"), 3);
    EXPECT_EQ(t.Int("m"), 230);
    EXPECT_FALSE(t.Error()) << game.ErrorLog();
}

TEST(KeptForms, LabelIndexFindsTheFirstLabelOfAName) {
    TMemoryDataSource data;
    data.add("a.s", "@@top\n\\cal,1\n@@Twice\n\\cal,2\n@@twice\n\\cal,3\n@@!quiet\n");
    TZuvReader reader(&data);
    ASSERT_TRUE(reader.LoadScript("a.s", true));
    EXPECT_EQ(reader.FindLabel("@@TWICE"), 1);
    EXPECT_EQ(reader.FindLabel("@@twice"), 1);
    EXPECT_EQ(reader.FindLabel("@@!Quiet"), 3);
    EXPECT_EQ(reader.FindLabel("@@none"), -1);
    ASSERT_TRUE(reader.JumpToLabel("@@twice", 1, 0));
    EXPECT_EQ(reader.CurrentLabelFile(), reader.LabelFile(reader.CurrentLabel()));
    EXPECT_EQ(reader.ReadCommandView(), "\\cal,2");
    // Loading again rebuilds the index: a label that is gone is not found any more.
    data.add("a.s", "@@other\n");
    ASSERT_TRUE(reader.LoadScript("a.s", true));
    EXPECT_EQ(reader.FindLabel("@@twice"), -1);
    EXPECT_EQ(reader.FindLabel("@@other"), 0);
    EXPECT_EQ(reader.CurrentLabelFile(), "");
}

// Reading the same line again (a loop) gives the same commands, and a line that the replacement
// rules change is read as changed.
TEST(KeptForms, LinesReadAgainGiveTheirCommands) {
    TMemoryDataSource data;
    data.add("a.s", "@@top\n\\a,1\n\\b,\"x\\y\"\\c,{d\\e}\n@@next\n\\f\n");
    TZuvReader reader(&data);
    ASSERT_TRUE(reader.LoadScript("a.s", true));
    auto readAll = [&] {
        std::vector<std::string> commands;
        EXPECT_TRUE(reader.JumpToLabel("@@top", 0, 0));
        for (int i = 0; i < 8 && !reader.AtEnd(); ++i) commands.emplace_back(reader.ReadCommandView());
        commands.push_back(reader.CurrentLabel());
        return commands;
    };
    const std::vector<std::string> want = {"@@top", "\\a,1", "\\b,\"x\\y\"", "\\c,{d\\e}", "@@next", "\\f", "@@next"};
    EXPECT_EQ(readAll(), want);
    EXPECT_EQ(readAll(), want);
    // A longer text moves the end of the command.
    ASSERT_TRUE(reader.AddReplace("\\a", "\\long", 0));
    std::vector<std::string> replaced = want;
    replaced[1] = "\\long,1";
    EXPECT_EQ(readAll(), replaced);
    reader.ClearReplace();
    EXPECT_EQ(readAll(), want);
}

}  // namespace
