// Variable stores: declarations, positions, visibility by store and level, locks, owning object
// arrays, the indexed look-up, and the stored record with damaged inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/test_ZuvCalculationSupport.h"
#include "script/ZuvValueLib.h"

using namespace zuv;
using namespace zuv::calctest;

namespace {

// Checks the variable stores from the bottom up: turning text into numbers, the value stack, then
// declaring, finding, reading, writing and deleting variables, and last the binary record that
// saves a store. The Stores tests mostly go through a calculator with its local, thread and shared
// stores, and call a store directly where they need a level, lock or position that a plain
// declaration does not give. ObjectWorld supplies the object callbacks and records their calls,
// and LogCapture collects the messages, so the tests can check side effects and silence as well as
// results.
TEST(TextToInteger, OnlyWholeDecimalNumbersInRange) {
    // The whole text must be one decimal number, with an optional sign, that fits in 32 bits.
    // Anything else gives 0 with no partial result, so 12abc is 0 and not 12. 2147483648 is one
    // past the top and gives 0, while -2147483648 still fits.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12},           {"12abc", 0},         {"-5", -5},          {"+7", 7},
        {"007", 7},           {"", 0},              {"-", 0},            {" 1", 0},
        {"1 ", 0},            {"$10", 0},           {"1.5", 0},          {"2147483647", INT32_MAX},
        {"2147483648", 0},    {"-2147483648", INT32_MIN}, {"-2147483649", 0}, {"99999999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << c.text;
}

// A pop from the empty stack is allowed: it yields an Error value, and the count stays at 0
// instead of wrapping below it.
TEST(ValueStack, PopsInReverseOrderAndGivesErrorWhenEmpty) {
    TValueStack s;
    for (int i = 0; i < 20; ++i) s.Push(TReturnValue::Integer(i));
    for (int i = 19; i >= 0; --i) EXPECT_EQ(s.Pop().number, i);
    EXPECT_EQ(s.Pop().kind, TValueKind::Error);
    EXPECT_EQ(s.Count(), 0u);
}

// Gives each test an empty calculator wired to a recording object world. world is declared before
// calc and so is destroyed after it, which keeps the target of the callbacks alive for as long as
// calc exists.
class Stores : public ::testing::Test {
protected:
    ObjectWorld world;
    std::unique_ptr<TZuvCalculation> calc = std::make_unique<TZuvCalculation>(world.Callbacks());
    LogCapture log;
    // Test text goes through Sjis before evaluation; level selects whose locals the expression can
    // see.
    TReturnValue Eval(const std::string& text, int level = 0) { return calc->Evaluate(Sjis(text), level); }
};

// Sizes are held in reverse, the last written one first, so a[3,4] has sizes[0]=4 and the position
// of a[i,j] is j + 4*i.
TEST_F(Stores, PositionsFollowTheLastIndexFastest) {
    ASSERT_TRUE(Declare(*calc, vsLocal, "a[3,4]", "int"));
    int index;
    ASSERT_EQ(calc->LookupVariable("a", 0, &index), vsLocal);
    const TValueArrayCustom& arr = *calc->LocalStore().Variable(index).elements;
    EXPECT_EQ(arr.Count(), 12);
    EXPECT_EQ(arr.sizes[0], 4);
    EXPECT_EQ(arr.sizes[1], 3);

    // idx[0] alone runs up to 11, past its size of 4. Only the final position is checked against
    // the 12 elements, so this fills the array in storage order.
    for (int p = 0; p < 12; ++p) {
        const int32_t idx[4] = {p, 0, 0, 0};
        calc->LocalStore().WriteElement(index, idx, false, TReturnValue::Integer(100 + p), "a");
    }
    // An index outside its own size is accepted as long as the position lands in 0 to 11: a[1,5]
    // is 5+4=9 and a[-1,5] is 5-4=1. a[3,0] gives 12 and a[0,-1] gives -1, and both are refused.
    const struct {
        const char* address;
        int32_t value;  // -1: out of range
    } cases[] = {
        {"a[0,11]", 111}, {"a[1,5]", 109}, {"a[2,3]", 111}, {"a[-1,5]", 101},
        {"a[3,0]", -1},   {"a[0,-1]", -1}, {"a[7]", 107},   {"a", 100},
        {"a[1,-2,3]", 107},  // position 3 + 4 * (-2 + 3 * 1)
    };
    for (const auto& c : cases) {
        log.Clear();
        TReturnValue v = calc->EvaluateAddress(c.address, 0);
        if (c.value < 0) {
            EXPECT_EQ(v.kind, TValueKind::Error) << c.address;
            EXPECT_EQ(log.Lines(), std::vector<std::string>{ErrorLine("範囲外の配列を読み込もうとしました:a")});
        } else {
            EXPECT_EQ(v.number, c.value) << c.address;
            EXPECT_EQ(v.text, std::to_string(c.value)) << c.address;
        }
    }
    // A refused write returns false and logs a different message from a refused read.
    EXPECT_FALSE(calc->Assign("a[3,0]", 0, TReturnValue::Integer(1)));
    EXPECT_EQ(log.Lines().back(), ErrorLine("範囲外の配列に書き込もうとしました:a"));
}

// A declaration is refused when its name, case ignored, is already visible from that level: SV
// meets the shared sv, and the thread variable Lv meets the local lv at level 1. Adding a size, as
// in lv[5], does not make it a different name. The refusals return false and log nothing.
TEST_F(Stores, DeclarationsAreRefusedWhereTheNameIsVisible) {
    EXPECT_TRUE(Declare(*calc, vsShared, "sv", "int"));
    EXPECT_TRUE(Declare(*calc, vsThread, "gv", "int"));
    EXPECT_TRUE(Declare(*calc, vsLocal, "lv", "int", 1));
    EXPECT_FALSE(Declare(*calc, vsLocal, "SV", "str", 1));
    EXPECT_FALSE(Declare(*calc, vsLocal, "gv", "int", 3));
    EXPECT_FALSE(Declare(*calc, vsThread, "Lv", "int", 1));
    EXPECT_FALSE(Declare(*calc, vsLocal, "lv[5]", "int", 1));
    // At another level the local is not visible, so the same name can be declared there.
    EXPECT_TRUE(Declare(*calc, vsLocal, "lv", "str", 2));
    EXPECT_FALSE(Declare(*calc, vsLocal, "", "int", 1));
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();

    // Sizes below 1 count as 1.
    EXPECT_TRUE(Declare(*calc, vsThread, "tiny[0,-3]", "int"));
    int index;
    calc->LookupVariable("tiny", 0, &index);
    EXPECT_EQ(calc->ThreadStore().Variable(index).elements->Count(), 1);
}

// The limit is 4194304 elements, that number included. 65536*65536 is 2^32, which is 0 in 32 bits,
// and the third text exceeds 64 bits as well, so the limit must hold even where a plain product
// would wrap. 2*2*2*1048576 is just twice the limit.
TEST_F(Stores, OversizedArraysAreRefusedWithoutAllocating) {
    const char* texts[] = {"big[65536,65536]", "big[2,2,2,1048576]", "big[2147483647,2147483647,2147483647,2]",
                           "big[4194305]"};
    for (const char* t : texts) {
        log.Clear();
        EXPECT_FALSE(Declare(*calc, vsThread, t, "int")) << t;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{ErrorLine("配列の要素数が大きすぎます:big")}) << t;
        // A refused declaration leaves no half-made variable behind.
        EXPECT_EQ(calc->Lookup("big", 0), vsNone);
    }
    EXPECT_TRUE(Declare(*calc, vsThread, "big[4194304]", "int"));
    // An owning array that is too large creates no objects at all.
    EXPECT_FALSE(Declare(*calc, vsThread, "pics[65536,65536]", "img"));
    EXPECT_TRUE(world.calls.empty());
}

// A look-up tries the locals of exactly the given level, then the thread store, then the shared
// one.
TEST_F(Stores, LookupOrderIsLocalAtTheLevelThenThreadThenShared) {
    Declare(*calc, vsShared, "v", "int");
    calc->SharedStore().WriteElementAt(0, 0, false, TReturnValue::Integer(1), "v");
    EXPECT_EQ(Eval("v").number, 1);
    Declare(*calc, vsShared, "w", "int");
    // A script declaration would find the shared w; the store itself takes a local of that name.
    ASSERT_TRUE(calc->LocalStore().DeclareVariable("w", "int", 1, 1, 1, 1, 2, TValueKind::Integer, vaAll, 0));
    calc->AssignNumber("w", 2, 3);
    // Level 2 finds its local with the value 3. Levels 1 and 3 fall through to the shared w, which
    // is still 0: a deeper level does not inherit a local.
    EXPECT_EQ(calc->Lookup("w", 2), vsLocal);
    EXPECT_EQ(calc->Lookup("w", 1), vsShared);
    EXPECT_EQ(calc->Lookup("w", 3), vsShared);
    EXPECT_EQ(Eval("w", 2).number, 3);
    EXPECT_EQ(Eval("w", 3).number, 0);
    EXPECT_EQ(calc->Lookup("nothing", 0), vsNone);

    // A second thread's calculator sharing this store sees its variables, not its locals.
    TZuvCalculation other;
    // Both calculators now work on one shared store, so the 9 written through other is read back
    // through calc.
    other.SetSharedOverride(&calc->SharedStore());
    EXPECT_EQ(other.Evaluate("v", 0).number, 1);
    EXPECT_EQ(other.Lookup("w", 2), vsShared);
    other.AssignNumber("v", 0, 9);
    EXPECT_EQ(Eval("v").number, 9);
}

// Dropping to level 1 keeps levels 0 and 1, so a, b and c remain. c sits behind the deeper pic in
// the list, so cutting the list at the first deeper entry would lose it. The lowest level used is
// 0, so -1 empties the store.
TEST_F(Stores, DropLevelsRemovesDeeperLocalsAndTheirObjects) {
    Declare(*calc, vsLocal, "a", "int", 0);
    Declare(*calc, vsLocal, "b", "int", 1);
    Declare(*calc, vsLocal, "pic[2]", "img", 2);
    Declare(*calc, vsLocal, "c", "int", 1);  // after a deeper one: not a plain tail
    Declare(*calc, vsLocal, "d", "int", 3);
    EXPECT_EQ(world.objects.size(), 2u);
    calc->DropLevels(1);
    EXPECT_EQ(calc->LocalStore().Count(), 3);
    EXPECT_EQ(calc->Lookup("a", 0), vsLocal);
    EXPECT_EQ(calc->Lookup("b", 1), vsLocal);
    EXPECT_EQ(calc->Lookup("c", 1), vsLocal);
    EXPECT_EQ(calc->Lookup("pic", 2), vsNone);
    EXPECT_EQ(calc->Lookup("d", 3), vsNone);
    EXPECT_TRUE(world.objects.empty());
    calc->DropLevels(-1);
    EXPECT_EQ(calc->LocalStore().Count(), 0);
}

// vaRead allows reads only and vaWrite writes only; the bool argument of the read, write and
// delete calls overrides either lock when it is true.
TEST_F(Stores, LocksAreKeptUnlessForced) {
    TValue& s = calc->ThreadStore();
    ASSERT_TRUE(s.DeclareVariable("ro", "int", 1, 1, 1, 1, 0, TValueKind::Integer, vaRead, 0));
    ASSERT_TRUE(s.DeclareVariable("wo", "str", 1, 1, 1, 1, 0, TValueKind::Text, vaWrite, 0));
    const int ro = s.FindVariable("RO", 0), wo = s.FindVariable("wo", 0);
    const int32_t at0[4] = {0, 0, 0, 0};

    EXPECT_FALSE(s.WriteElement(ro, at0, false, TReturnValue::Integer(5), "ro"));
    EXPECT_TRUE(s.WriteElement(ro, at0, true, TReturnValue::Integer(5), "ro"));
    EXPECT_EQ(s.ReadElement(ro, at0, false).number, 5);
    EXPECT_EQ(s.ReadElement(wo, at0, false).kind, TValueKind::Error);
    EXPECT_TRUE(s.WriteElement(wo, at0, false, TReturnValue::Text("x"), "wo"));
    EXPECT_EQ(s.ReadElement(wo, at0, true).text, "x");
    // Forcing overrides a lock, not absence: index -1, which a failed search returns, is still
    // reported.
    EXPECT_FALSE(s.WriteElement(-1, at0, true, TReturnValue::Integer(1), "gone"));
    // One message for each refusal, in order; the forced calls on existing variables add none.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               ErrorLine("変数に書き込みロックがかかっています:ro"),
                               ErrorLine("変数に読み込みロックがかかっています:wo"),
                               ErrorLine("変数が宣言されていません:gone"),
                           }));

    // Neither is deletable: only a forced delete removes them, and a refused one says nothing.
    log.Clear();
    EXPECT_FALSE(calc->DeleteVariable("ro", 0, false));
    EXPECT_EQ(calc->Lookup("ro", 0), vsThread);
    EXPECT_TRUE(calc->DeleteVariable("ro", 0, true));
    EXPECT_EQ(calc->Lookup("ro", 0), vsNone);
    EXPECT_TRUE(log.Lines().empty());

    // Reset needs write access.
    ASSERT_TRUE(s.DeclareVariable("ro2", "int", 1, 1, 1, 1, 0, TValueKind::Integer, vaRead, 0));
    EXPECT_FALSE(calc->ResetVariable("ro2", 0, false));
    EXPECT_FALSE(calc->ResetVariable("nothing", 0, false));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               ErrorLine("変数に書き込みロックがかかっています:ro2"),
                               ErrorLine("変数が宣言されていません:nothing"),
                           }));
}

// A reset keeps the declaration and its size and sets the elements to the empty value of their
// kind: 0 for int, no text for str, and for obj an empty name that still has the Object kind.
TEST_F(Stores, ResetEmptiesEveryElementOfItsKind) {
    Declare(*calc, vsThread, "n[3]", "int");
    Declare(*calc, vsThread, "t[2]", "str");
    Declare(*calc, vsThread, "o", "obj");
    Eval("n[2]=7");
    Eval("t[1]=\"abc\"");
    Eval("o=\"someone\"");
    EXPECT_TRUE(calc->ResetVariable("n", 0, false));
    EXPECT_TRUE(calc->ResetVariable("t", 0, false));
    EXPECT_TRUE(calc->ResetVariable("o", 0, false));
    EXPECT_EQ(Eval("n[2]").number, 0);
    EXPECT_EQ(Eval("t[1]").text, "");
    EXPECT_EQ(Eval("o").text, "");
    EXPECT_EQ(Eval("o").kind, TValueKind::Object);
}

// Each element of an img array owns an object named by level, variable and index, such as 2_pic,1,
// and reading the element yields that name. Creation and release both run in index order.
TEST_F(Stores, OwningArraysCreateAndFreeTheirObjects) {
    ASSERT_TRUE(Declare(*calc, vsLocal, "pic[2]", "img", 2));
    EXPECT_EQ(world.calls, (std::vector<std::string>{"create img pic 2_pic,0", "create img pic 2_pic,1"}));
    TReturnValue v = Eval("pic[1]", 2);
    EXPECT_EQ(v.kind, TValueKind::Object);
    EXPECT_EQ(v.text, "2_pic,1");
    // Owning arrays are not writable by scripts.
    EXPECT_FALSE(calc->Assign("pic[0]", 2, TReturnValue::Text("other")));
    // A forced reset leaves the names, which are the objects' own.
    EXPECT_TRUE(calc->ResetVariable("pic", 2, true));
    EXPECT_EQ(Eval("pic[0]", 2).text, "2_pic,0");

    world.calls.clear();
    EXPECT_TRUE(calc->DeleteVariable("pic", 2, false));
    EXPECT_EQ(world.calls, (std::vector<std::string>{"free 2_pic,0", "free 2_pic,1"}));
    EXPECT_TRUE(world.objects.empty());

    // Reference arrays never touch the callbacks.
    world.calls.clear();
    Declare(*calc, vsThread, "ref[3]", "obj");
    calc->DeleteVariable("ref", 0, false);
    EXPECT_TRUE(world.calls.empty());
}

// A failed create is logged, but the declaration stands and the element keeps its object name.
// Clearing the store therefore asks for the release of an object that was never made, which gives
// the second message.
TEST_F(Stores, ObjectFailuresAreReportedByName) {
    world.failCreate = true;
    log.Clear();
    EXPECT_TRUE(Declare(*calc, vsThread, "sys", "nosuchkind"));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{ErrorLine("Objectの生成に失敗しました：0_sys,0")});
    log.Clear();
    calc->ThreadStore().Clear();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{ErrorLine("Objectの解放に失敗しました：0_sys,0")});

    // Without callbacks every owning declaration reports.
    TZuvCalculation bare;
    log.Clear();
    Declare(bare, vsThread, "x[2]", "img");
    EXPECT_EQ(log.Lines().size(), 2u);
}

// Deletions spread through the list must leave the name index pointing at the right entries for
// the variables that stay. The index has to tell levels apart as well: var0 at level 7 is still
// found after Var0 at level 0 is gone.
TEST_F(Stores, IndexFollowsRemovalsAnywhereInTheList) {
    TValue& s = calc->LocalStore();
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("Var" + std::to_string(i));
        ASSERT_TRUE(s.DeclareVariable(names.back(), "int", 1, 1, 1, 1, i % 3, TValueKind::Integer, vaAll, 0));
    }
    // The same name at another level is a separate variable.
    ASSERT_TRUE(s.DeclareVariable("var0", "int", 1, 1, 1, 1, 7, TValueKind::Integer, vaAll, 0));
    for (int i = 0; i < 300; i += 7) EXPECT_TRUE(s.DeleteVariable(names[static_cast<size_t>(i)], i % 3, false));
    for (int i = 0; i < 300; ++i) {
        const int at = s.FindVariable("VAR" + std::to_string(i), i % 3);
        if (i % 7 == 0) {
            EXPECT_EQ(at, -1) << i;
        } else {
            ASSERT_GE(at, 0) << i;
            // The search ignores case, but the entry keeps its name as it was declared.
            EXPECT_EQ(s.Variable(at).Name(), names[static_cast<size_t>(i)]);
            EXPECT_EQ(s.Variable(at).level, i % 3);
        }
    }
    const int v0 = s.FindVariable("Var0", 7);
    ASSERT_GE(v0, 0);
    EXPECT_EQ(s.Variable(v0).level, 7);
    EXPECT_EQ(s.FindVariable("Var0", 0), -1);
}

// ---------------------------------------------------------------------------------------------
// Stored record

void PutWord(TMemoryStream& m, const std::string& s) { WriteWordString(&m, s); }

// A variable header of the record.
void PutHeader(TMemoryStream& m, uint8_t kind, const std::string& name, int16_t level = 0) {
    // The fields must keep the order and widths that LoadFromStream reads: level, access, a 32-bit
    // zero, the kind, a byte set to 1 for objects, another 32-bit zero, then the name and the type
    // name. The type name is int whatever the kind.
    TStreamWriter w(m);
    w.U16(static_cast<uint16_t>(level));
    w.U16(vaAll);
    w.U32(0);
    w.U8(kind);
    w.U8(kind == static_cast<uint8_t>(TValueKind::Object) ? 1 : 0);
    w.I32(0);
    PutWord(m, name);
    PutWord(m, "int");
}
// The overload above takes a raw byte so that a test can also write a number that is no known
// kind, such as 7.
void PutHeader(TMemoryStream& m, TValueKind kind, const std::string& name, int16_t level = 0) {
    PutHeader(m, static_cast<uint8_t>(kind), name, level);
}

// The count is passed apart from the sizes so that a test can store one that disagrees with them.
void PutShape(TMemoryStream& m, int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t count) {
    TStreamWriter w(m);
    for (int32_t s : {s0, s1, s2, s3}) w.I32(s);
    w.I32(count);
}

TEST_F(Stores, RecordRoundTripRestoresVariablesAndObjects) {
    Declare(*calc, vsThread, "num[2,3]", "int");
    Declare(*calc, vsThread, "Text[2]", "str");
    Declare(*calc, vsThread, "ref", "obj");
    Declare(*calc, vsThread, "pic[2]", "img");
    Eval("num[1,2]=-12345");
    Eval("Text[1]=\"日本語テキスト\"");
    Eval("ref=\"0_pic,1\"");
    // The states are changed after creation, so the two worlds can match at the end only if the
    // record carries the state and not just the names.
    world.objects["0_pic,0"] = "state zero";
    world.objects["0_pic,1"] = "state one";

    TMemoryStream saved;
    ASSERT_TRUE(calc->ThreadStore().SaveToStream(saved));

    ObjectWorld world2;
    TValue loaded(world2.Callbacks());
    // Saving leaves the stream at its end, and loading reads from the current position.
    saved.Seek(0);
    std::string error;
    ASSERT_TRUE(loaded.LoadFromStream(saved, &error)) << error;
    EXPECT_EQ(saved.Remaining(), 0u);
    // Loading makes the objects through the load callback, never through create.
    EXPECT_EQ(world2.calls, (std::vector<std::string>{"load 0_pic,0", "load 0_pic,1"}));
    EXPECT_EQ(world2.objects, world.objects);

    TZuvCalculation reader;
    // Using the loaded store as the thread store lets ordinary expressions read it back.
    reader.SetThreadOverride(&loaded);
    EXPECT_EQ(reader.Evaluate("num[1,2]", 0).number, -12345);
    EXPECT_EQ(reader.Evaluate("text[1]", 0).text, Sjis("日本語テキスト"));
    EXPECT_EQ(reader.Evaluate("ref", 0).text, "0_pic,1");
    EXPECT_EQ(reader.Evaluate("pic[1]", 0).text, "0_pic,1");

    TMemoryStream again;
    ASSERT_TRUE(loaded.SaveToStream(again));
    // Saving the loaded store must give the same bytes, so a field lost or reordered on the way
    // would show here.
    EXPECT_EQ(again.Bytes(), saved.Bytes());
}

// This record ends after the two empty names, with no sizes or elements. The variable is still
// counted, even a forced read of it gives an Error value, and saving it gives back the same bytes.
TEST_F(Stores, VariableWithoutArrayIsKeptAsStored) {
    TMemoryStream m;
    TStreamWriter w(m);
    w.U32(1);
    w.U16(0);
    w.U16(vaAll);
    w.U32(0);
    w.U8(3);
    w.U8(1);
    w.I32(0);
    PutWord(m, "");
    PutWord(m, "");
    TValue s;
    m.Seek(0);
    ASSERT_TRUE(s.LoadFromStream(m));
    EXPECT_EQ(s.Count(), 1);
    const int32_t at0[4] = {};
    EXPECT_EQ(s.ReadElement(0, at0, true).kind, TValueKind::Error);
    TMemoryStream out;
    s.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), m.Bytes());
}

// Cuts the record at each length from 0 to one byte short of the whole. A prefix must not load in
// part: the store ends up with no variables.
TEST_F(Stores, EveryTruncationOfARecordFailsCleanly) {
    Declare(*calc, vsThread, "num[3]", "int");
    Declare(*calc, vsThread, "txt[2]", "str");
    Declare(*calc, vsThread, "pic[2]", "img");
    TMemoryStream saved;
    ASSERT_TRUE(calc->ThreadStore().SaveToStream(saved));
    const std::string bytes = saved.Bytes();
    for (size_t n = 0; n < bytes.size(); ++n) {
        ObjectWorld w2;
        TValue s(w2.Callbacks());
        TMemoryStream m(bytes.substr(0, n));
        EXPECT_FALSE(s.LoadFromStream(m)) << n;
        EXPECT_EQ(s.Count(), 0) << n;
        EXPECT_TRUE(w2.objects.empty()) << n;  // objects loaded before the failure are freed
    }
}

TEST_F(Stores, DamagedRecordsAreRefused) {
    struct Damage {
        const char* what;
        std::function<void(TMemoryStream&)> build;
    };
    // Each builder writes a record from its variable count on. The short-lived writers carry on
    // from one another because the position belongs to the stream.
    const std::vector<Damage> cases = {
        {"variable count beyond the data",
         [](TMemoryStream& m) { TStreamWriter(m).U32(0x7FFFFFFF); }},
        {"size product beyond the bound",
         [](TMemoryStream& m) {
             TStreamWriter(m).U32(1);
             PutHeader(m, TValueKind::Integer, "a");
             // 65536 to the fourth power is 2^64, which is 0 even in 64 bits and would then agree
             // with the stored count of 0.
             PutShape(m, 65536, 65536, 65536, 65536, 0);
         }},
        {"size product wrapping to a small count",
         [](TMemoryStream& m) {
             TStreamWriter(m).U32(1);
             PutHeader(m, TValueKind::Integer, "a");
             // 65536*65536 is 2^32, which wraps to 0 in 32 bits and would match the count.
             PutShape(m, 65536, 65536, 1, 1, 0);
             TStreamWriter(m).I32(0);
         }},
        {"count not matching the sizes",
         [](TMemoryStream& m) {
             TStreamWriter(m).U32(1);
             PutHeader(m, TValueKind::Integer, "a");
             // The sizes give 2 elements and the count says 3. Three integers follow, so the data
             // does not run short and the mismatch itself has to be noticed.
             PutShape(m, 2, 1, 1, 1, 3);
             for (int i = 0; i < 3; ++i) TStreamWriter(m).I32(i);
         }},
        {"size zero",
         [](TMemoryStream& m) {
             TStreamWriter(m).U32(1);
             PutHeader(m, TValueKind::Text, "a");
             // Product and count agree at 0, so the refusal rests on a stored size having to be at
             // least 1; a declaration would raise it to 1 instead.
             PutShape(m, 0, 1, 1, 1, 0);
         }},
        {"count larger than the bytes left",
         [](TMemoryStream& m) {
             TStreamWriter(m).U32(1);
             PutHeader(m, TValueKind::Text, "a");
             // The product matches the count, and 1000000 is below the element limit of 4194304.
             // What rules the record out is that a single short string is all that follows.
             PutShape(m, 1000, 1000, 1, 1, 1000000);
             PutWord(m, "only one");
         }},
        {"unknown element kind",
         [](TMemoryStream& m) {
             TStreamWriter(m).U32(1);
             PutHeader(m, 7, "a");
             PutShape(m, 1, 1, 1, 1, 1);
             TStreamWriter(m).I32(0);
         }},
        {"word string longer than the data",
         [](TMemoryStream& m) {
             TStreamWriter(m).U32(1);
             PutHeader(m, TValueKind::Text, "a");
             PutShape(m, 1, 1, 1, 1, 1);
             // The length prefix promises 500 bytes and five follow.
             TStreamWriter(m).U16(500);
             TStreamWriter(m).Bytes("short");
         }},
    };
    for (const Damage& d : cases) {
        TMemoryStream m;
        d.build(m);
        m.Seek(0);
        TValue s;
        // The store starts with a variable in it, so the final count of 0 shows that a failed load
        // also discards what was there before.
        s.DeclareVariable("before", "int", 1, 1, 1, 1, 0, TValueKind::Integer, vaAll, 0);
        std::string error;
        EXPECT_FALSE(s.LoadFromStream(m, &error)) << d.what;
        EXPECT_FALSE(error.empty()) << d.what;
        EXPECT_EQ(s.Count(), 0) << d.what;
    }
}

TEST_F(Stores, FailedObjectLoadFreesTheObjectsAlreadyMade) {
    Declare(*calc, vsThread, "pic[3]", "img");
    TMemoryStream saved;
    ASSERT_TRUE(calc->ThreadStore().SaveToStream(saved));

    ObjectWorld w2;
    int loads = 0;
    ObjectCallbacks cb = w2.Callbacks();
    auto load = cb.load;
    // The third call fails before it reaches the world, so it is counted in loads but missing from
    // the recorded calls. The lambda captures by reference, so loads and load are declared before
    // the store that uses them and outlive it.
    cb.load = [&](const std::string& t, const std::string& v, const std::string& n, TMemoryStream& s) {
        return ++loads < 3 && load(t, v, n, s);
    };
    TValue s(cb);
    saved.Seek(0);
    EXPECT_FALSE(s.LoadFromStream(saved));
    EXPECT_EQ(loads, 3);
    EXPECT_TRUE(w2.objects.empty());
    // Just the two objects that did load are freed, in index order; the third was never made, so
    // it must not be released.
    EXPECT_EQ(w2.calls, (std::vector<std::string>{"load 0_pic,0", "load 0_pic,1", "free 0_pic,0", "free 0_pic,1"}));
}

}  // namespace
