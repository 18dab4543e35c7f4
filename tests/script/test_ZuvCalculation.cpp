// The expression calculator: tokens, binding order, operand kinds and texts, assignment,
// increments, and the error messages in the order the log receives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/test_ZuvCalculationSupport.h"
#include "script/ZuvCalculationLib.h"

using namespace zuv;
using namespace zuv::calctest;

namespace {

// Feeds expression texts to one calculator and compares the kind, number and text that come back,
// together with the lines the log received. Each test starts with a new calculator holding the
// same small set of thread variables, and an evaluation can change them, so the order of the calls
// inside a test matters. Results are checked in three parts because number and text are worked out
// side by side: 1+2 has the number 3 and the text "12". Failures are judged by the returned kind,
// and where messages matter, by the captured log as well.
class Calculation : public ::testing::Test {
protected:
    TZuvCalculation calc;
    // Declared after calc, so it is destroyed first and the calculator outlives the capture.
    LogCapture log;

    // Clearing the log last means that the checks for an empty log see only messages from the test
    // body.
    void SetUp() override {
        Declare(calc, vsThread, "x", "int");
        Declare(calc, vsThread, "y", "int");
        Declare(calc, vsThread, "myvar", "int");
        Declare(calc, vsThread, "s", "str");
        Declare(calc, vsThread, "t[4]", "str");
        // Three rows of four give positions 0 to 11, and the position is row * 4 + column. The
        // range and index tests below rely on this layout.
        Declare(calc, vsThread, "n[3,4]", "int");
        calc.AssignNumber("myvar", 0, 2);
        log.Clear();
    }
    // Converts the UTF-8 literal to code page 932 and evaluates at level 0, where the fixture's
    // variables were declared.
    TReturnValue Eval(const std::string& text) { return calc.Evaluate(Sjis(text), 0); }
};

// One row expects all three parts of a result, since a right number can come with a wrong text or
// kind.
struct Case {
    const char* expression;
    TValueKind kind;
    int32_t number;
    const char* text;
};

TEST_F(Calculation, OperatorsFollowBindingOrderKindsAndTexts) {
    // In these rows + and & join the operand texts, while the other binary operators keep the left
    // one: in 1+2*3 the product has number 6 and text "2", so the sum has 7 and "12". The kind of
    // a sum follows its left operand. Shifts treat the value as unsigned and take the count modulo
    // 32, so -1>>28 is 15 and 1<<33 is 2. Dividing by zero gives 0, and 2&&1 gives 0 although both
    // sides are nonzero.
    const Case cases[] = {
        {"1+2*3", TValueKind::Integer, 7, "12"},
        {"1+2<<1", TValueKind::Integer, 6, "12"},
        {"1|2==3", TValueKind::Integer, 1, "1"},
        {"6&3", TValueKind::Integer, 2, "63"},
        {"6^3", TValueKind::Integer, 5, "6"},
        {"8-2-1", TValueKind::Integer, 5, "8"},
        {"100/10/5", TValueKind::Integer, 2, "100"},
        {"(1+2)*3", TValueKind::Integer, 9, "12"},
        {"((1))", TValueKind::Integer, 1, "1"},
        {"2*(3+4)", TValueKind::Integer, 14, "2"},
        {"\"ab\"+\"cd\"", TValueKind::Text, 0, "abcd"},
        {"\"ab\"+1", TValueKind::Text, 1, "ab1"},
        {"1+\"ab\"", TValueKind::Integer, 1, "1ab"},
        {"\"ab\"-1", TValueKind::Integer, -1, "ab"},
        {"7/0", TValueKind::Integer, 0, "7"},
        {"7%0", TValueKind::Integer, 0, "7"},
        {"-7/2", TValueKind::Integer, -3, "-7"},
        {"-7%2", TValueKind::Integer, -1, "-7"},
        {"7%-2", TValueKind::Integer, 1, "7"},
        {"\"ABC\"==\"abc\"", TValueKind::Integer, 1, "ABC"},
        {"\"ABC\"!=\"abc\"", TValueKind::Integer, 0, "ABC"},
        {"\"b\">\"A\"", TValueKind::Integer, 1, "b"},
        {"\"a\"<\"B\"", TValueKind::Integer, 1, "a"},
        {"\"a\">=\"A\"", TValueKind::Integer, 1, "a"},
        {"2<=1", TValueKind::Integer, 0, "2"},
        {"10>9", TValueKind::Integer, 1, "10"},
        {"2&&1", TValueKind::Integer, 0, "2"},
        {"1&&1", TValueKind::Integer, 1, "1"},
        {"1||5", TValueKind::Integer, 1, "1"},
        {"0||0", TValueKind::Integer, 0, "0"},
        {"$FF", TValueKind::Integer, 255, "$FF"},
        {"$ff+1", TValueKind::Integer, 256, "$ff1"},
        {"4294967295", TValueKind::Integer, -1, "4294967295"},
        {"-1>>28", TValueKind::Integer, 15, "-1"},
        {"1<<33", TValueKind::Integer, 2, "1"},
        {"1+2+", TValueKind::Integer, 3, "12"},
        {"1+-2", TValueKind::Integer, -1, "1-2"},
        {"myvar+1", TValueKind::Integer, 3, "21"},
        {"my var + 1", TValueKind::Integer, 3, "21"},
        {"\"a b\"+\"c\"", TValueKind::Text, 0, "a bc"},
        {"\"x+y\"", TValueKind::Text, 0, "x+y"},
        {"\"12\"+0", TValueKind::Text, 12, "120"},
        // An empty text keeps its kind through + and loses it through -, as any text does.
        {"\"\"+5", TValueKind::Text, 5, "5"},
        {"\"\"-1", TValueKind::Integer, -1, ""},
        // Only the first token counts; an operand left without an operator is ignored.
        {"x++5", TValueKind::Integer, 1, "1"},
    };
    for (const Case& c : cases) {
        // The row x++5 changes x, so each row starts from 0 and does not depend on its place in
        // the table.
        calc.AssignNumber("x", 0, 0);
        TReturnValue v = Eval(c.expression);
        EXPECT_EQ(v.kind, c.kind) << c.expression;
        EXPECT_EQ(v.number, c.number) << c.expression;
        EXPECT_EQ(v.text, c.text) << c.expression;
    }
    // Division by zero, a trailing operator and a leftover operand must all pass without a
    // message.
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
}

TEST_F(Calculation, IntegerArithmeticWrapsInThirtyTwoBits) {
    // Puts the smallest value into a variable, so that negation, / and % meet it from the store as
    // well as from a literal.
    calc.AssignNumber("x", 0, INT32_MIN);
    // Literals wider than 32 bits keep their low half: -9223372036854775808 becomes 0 and
    // $FFFFFFFFFFFFFFFF becomes -1. The smallest value divided by -1 has no 32-bit quotient, and a
    // plain C++ signed division would be undefined there, so the wrapped quotient and the
    // remainder 0 are pinned.
    const struct {
        const char* expression;
        int32_t number;
    } cases[] = {
        {"2147483647+1", INT32_MIN},
        {"-2147483648-1", INT32_MAX},
        {"65536*65536", 0},
        {"$7FFFFFFF*2", -2},
        {"1<<31", INT32_MIN},
        {"-x", INT32_MIN},
        {"^x", INT32_MAX},
        {"$80000000/-1", INT32_MIN},
        {"$80000000%-1", 0},
        {"x/-1", INT32_MIN},
        {"x%-1", 0},
        {"-9223372036854775808", 0},
        {"$FFFFFFFFFFFFFFFF", -1},
        {"-$10", -16},
    };
    for (const auto& c : cases) {
        TReturnValue v = Eval(c.expression);
        EXPECT_EQ(v.kind, TValueKind::Integer) << c.expression;
        EXPECT_EQ(v.number, c.number) << c.expression;
    }
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
}

TEST_F(Calculation, ErrorsLogTheirMessagesInOrder) {
    // The specific message comes first, then the one for the whole expression. A lone operand that
    // fails is reported by its text as written, blanks included, whereas one beside an operator
    // ends in the general message. n[3,0] is position 3 * 4 + 0 = 12, one past the end.
    const struct {
        const char* expression;
        std::vector<std::string> lines;
    } cases[] = {
        {"*5", {"計算式が間違っています。"}},
        {"(1+2", {"カッコが正しく閉じられていません", "計算式が間違っています。"}},
        {"nothing", {"未定義の変数：nothing", "未定義の変数：nothing"}},
        {" nothing ", {"未定義の変数：nothing", "未定義の変数： nothing "}},
        {"nothing+1", {"未定義の変数：nothing", "計算式が間違っています。"}},
        {"(nothing)", {"未定義の変数：nothing", "計算中エラーが発生しました。"}},
        {"4294967296", {"未定義の変数：4294967296", "未定義の変数：4294967296"}},
        {"\"a\"&&1", {"計算式が間違っています。"}},
        {"1||\"a\"", {"計算式が間違っています。"}},
        {"a=b=1", {"未定義の変数：b", "計算式が間違っています。"}},
        {"x=y=1", {"計算式が間違っています。"}},
        {"5=1", {"計算式が間違っています。"}},
        {"\"x\"=1", {"計算式が間違っています。"}},
        {"n[3,0]", {"範囲外の配列を読み込もうとしました:n", "未定義の変数：n[3,0]"}},
        {"n[3,0]+1", {"範囲外の配列を読み込もうとしました:n", "計算式が間違っています。"}},
        {"n[0]=(1", {"カッコが正しく閉じられていません", "計算式が間違っています。"}},
        {"()", {"計算式が間違っています。"}},
    };
    for (const auto& c : cases) {
        // Without this, the lines of earlier rows would be counted against this one.
        log.Clear();
        TReturnValue v = Eval(c.expression);
        EXPECT_EQ(v.kind, TValueKind::Error) << c.expression;
        std::vector<std::string> want;
        // Adds the log's prefix and converts to code page 932, because the captured lines are
        // compared byte for byte.
        for (const std::string& l : c.lines) want.push_back(ErrorLine(l));
        EXPECT_EQ(log.Lines(), want) << c.expression;
    }
}

TEST_F(Calculation, EmptyAndBlankExpressionsAreZero) {
    for (const char* text : {"", " ", "\t \t"}) {
        TReturnValue v = Eval(text);
        EXPECT_EQ(v.kind, TValueKind::Integer);
        EXPECT_EQ(v.number, 0);
        // The text stays empty; it is not "0", the text that a literal zero would have.
        EXPECT_EQ(v.text, "");
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Calculation, ErrorReportingOffKeepsTheLogQuiet) {
    // Only the messages are switched off: evaluations still return the Error kind and Assign still
    // returns false.
    calc.SetErrorReport(false);
    EXPECT_EQ(Eval("nothing+1").kind, TValueKind::Error);
    EXPECT_EQ(Eval("n[99]").kind, TValueKind::Error);
    EXPECT_FALSE(calc.Assign("nothing", 0, TReturnValue::Integer(1)));
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
    calc.SetErrorReport(true);
    EXPECT_EQ(Eval("n[99]").kind, TValueKind::Error);
    // Two lines for one failure: the out-of-range read, then the undefined variable, as for n[3,0]
    // above.
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(Calculation, AssignmentWritesAndSetsTheFlag) {
    TReturnValue v = Eval("x=5");
    EXPECT_EQ(v.kind, TValueKind::Integer);
    // The result of an assignment is 1 for success, not the value written.
    EXPECT_EQ(v.number, 1);
    EXPECT_EQ(v.text, "1");
    EXPECT_TRUE(calc.AssignmentUsed());
    EXPECT_EQ(Eval("x").number, 5);
    // Each new top-level evaluation starts with the flag cleared, so it must be read before the
    // next one.
    EXPECT_FALSE(calc.AssignmentUsed());

    // The value is written by the kind of the variable, not converted.
    Eval("s=5");
    EXPECT_EQ(Eval("s").text, "5");
    Eval("s=1+2");
    // 1+2 carries number 3 and text "12", and a text variable takes the text.
    EXPECT_EQ(Eval("s").text, "12");
    Eval("s=2*3");
    // A product keeps the text of its left operand, hence "2" and not "6".
    EXPECT_EQ(Eval("s").text, "2");
    Eval("x=\"42\"");
    EXPECT_EQ(Eval("x").number, 42);
    Eval("t[2]=\"two\"");
    EXPECT_EQ(Eval("t[2]").text, "two");

    // Assignments group from the left, so a chained one fails and writes only what it reached.
    calc.AssignNumber("y", 0, 7);
    // x=y runs first and yields 1, then 1=1 fails because its left side is no variable.
    EXPECT_EQ(Eval("x=y=1").kind, TValueKind::Error);
    // y keeps 7, since the part that would have written 1 to it was never carried out.
    EXPECT_EQ(Eval("y").number, 7);

    // An index expression evaluated during the assignment does not clear the flag.
    calc.AssignNumber("y", 0, 1);
    Eval("(x=3)+n[y,y]");
    EXPECT_TRUE(calc.AssignmentUsed());
    EXPECT_EQ(Eval("x").number, 3);
}

TEST_F(Calculation, IncrementsActWhileTokenizing) {
    calc.AssignNumber("x", 0, 4);
    EXPECT_EQ(Eval("y=x++").number, 1);
    EXPECT_EQ(Eval("x").number, 5);
    // x goes from 4 to 5 before its value is taken, so y receives the new value, unlike a C
    // postfix increment.
    EXPECT_EQ(Eval("y").number, 5);
    Eval("y=x--");
    EXPECT_EQ(Eval("y").number, 4);

    // The increment happens even when the expression then fails.
    EXPECT_EQ(Eval("x++*nothing").kind, TValueKind::Error);
    // The decrement above left x at 4, so 5 shows that the failed expression still counted up.
    EXPECT_EQ(Eval("x").number, 5);

    calc.AssignNumber("x", 0, INT32_MAX);
    Eval("x++");
    EXPECT_EQ(Eval("x").number, INT32_MIN);

    // On a text variable the number changes but the stored text does not.
    Eval("s=\"abc\"");
    Eval("s++");
    EXPECT_EQ(Eval("s").text, "abc");
    EXPECT_TRUE(calc.Increment("n[1,2]", 0, 10));
    EXPECT_EQ(Eval("n[1,2]").number, 10);
}

TEST_F(Calculation, OperandPrefixesApplyToIntegersOnly) {
    calc.AssignNumber("x", 0, 5);
    Eval("s=\"7\"");
    // A prefix on an integer rebuilds the text from the new number, so -x gives "-5", and a text
    // operand passes through unchanged. In 1-x the minus is the binary operator, so the text is
    // that of the left operand.
    const struct {
        const char* expression;
        TValueKind kind;
        int32_t number;
        const char* text;
    } cases[] = {
        {"-x", TValueKind::Integer, -5, "-5"},
        {"^x", TValueKind::Integer, -6, "-6"},
        {"+x", TValueKind::Integer, 5, "5"},
        {"1-x", TValueKind::Integer, -4, "1"},
        {"2*-x", TValueKind::Integer, -10, "2"},
        {"-s", TValueKind::Text, 7, "7"},
        {"^s", TValueKind::Text, 7, "7"},
    };
    for (const auto& c : cases) {
        TReturnValue v = Eval(c.expression);
        EXPECT_EQ(v.kind, c.kind) << c.expression;
        EXPECT_EQ(v.number, c.number) << c.expression;
        EXPECT_EQ(v.text, c.text) << c.expression;
    }
}

TEST_F(Calculation, ArrayIndicesAreExpressions) {
    calc.AssignNumber("x", 0, 1);
    // With x at 1 the address means n[2,3], which is position 2 * 4 + 3 = 11.
    EXPECT_TRUE(calc.Assign("n[x+1,x*3]", 0, TReturnValue::Integer(77)));
    EXPECT_EQ(Eval("n[2,3]").number, 77);
    // Only the whole position counts: n[1,7] is position 11 as well.
    EXPECT_EQ(Eval("n[1,7]").number, 77);
    // The inner n[2,3] is 77, less 75 gives row 2, so the same element is read again and 1 is
    // added.
    EXPECT_EQ(Eval("n[n[2,3]-75,3]+1").number, 78);
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
}

TEST_F(Calculation, DoubleByteCharactersAreNeverOperatorsOrBrackets) {
    // ポ has the trail byte '|', ー the trail byte '[' and ソ the trail byte '\'.
    Declare(calc, vsThread, "ポイント", "int");
    Declare(calc, vsThread, "バー[3]", "int");
    Declare(calc, vsThread, "名前", "str");
    // AssignNumber takes the name as it is, so it is converted here; Declare and Eval convert
    // their own texts.
    calc.AssignNumber(Sjis("ポイント"), 0, 5);
    EXPECT_EQ(Eval("ポイント").number, 5);
    EXPECT_EQ(Eval("ポイント+1").number, 6);
    EXPECT_EQ(Eval("バー[2]=9").number, 1);
    EXPECT_EQ(Eval("バー[2]").number, 9);
    Eval("名前=\"ソー|(\"");
    EXPECT_EQ(Eval("名前").text, Sjis("ソー|("));
    EXPECT_EQ(Eval("名前+\"ポ\"").text, Sjis("ソー|(ポ"));
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
}

TEST_F(Calculation, QuotedTextsKeepWhatStandsInsideTheQuotes) {
    // A quoted text has a number only when it reads as one in full; leading digits alone give 0.
    EXPECT_EQ(Eval("\"12abc\"").number, 0);
    EXPECT_EQ(Eval("\"12\"").number, 12);
    // An unclosed quote takes the rest of the text.
    TReturnValue v = Eval("\"open");
    EXPECT_EQ(v.kind, TValueKind::Text);
    EXPECT_EQ(v.text, "open");
    // The second quoted text follows without an operator and is ignored, so doubled quotes are no
    // escape for a quote.
    EXPECT_EQ(Eval("\"a\"\"b\"").text, "a");
}

TEST_F(Calculation, DeepNestingFailsInsteadOfOverflowingTheStack) {
    // Plain ASCII reads the same in code page 932, so these texts go to Evaluate without
    // conversion.
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ(calc.Evaluate(deep, 0).kind, TValueKind::Error);
    // Index nesting is bounded by the 255 bytes an address may take: the cut address has no
    // index list left and names element 0.
    std::string index = "1";
    for (int i = 0; i < 1000; ++i) index = "n[" + index + "]";
    calc.AssignNumber("n", 0, 31);
    EXPECT_EQ(calc.Evaluate(index, 0).number, 31);
    // Ordinary nesting must still work under the depth limit: fifty brackets around 2, times 3,
    // give 6.
    const std::string fine = std::string(50, '(') + "2" + std::string(50, ')') + "*3";
    EXPECT_EQ(calc.Evaluate(fine, 0).number, 6);
}

}  // namespace
