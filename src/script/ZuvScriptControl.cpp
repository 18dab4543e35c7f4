// Control flow (\if, \for, \case and their companions), jumps and subroutines, and labels.
#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvNameFold.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvScriptBuiltins.h"
#include "script/ZuvScriptCommands.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvPath.h"

namespace zuv {
namespace {

// Texts are converted to code page 932 when the struct is built, since the labels, file names and
// expressions appended to them come from script text in that encoding.
struct TMessages {
    std::string ifAssign = Cp932(u8"if:評価・比較に『=』は使用できません。");
    std::string ifWrong = Cp932(u8"if：評価式が間違っています：");
    std::string forAssign = Cp932(u8"for:評価・比較に『=』は使用できません。");
    std::string thenWithoutIf = Cp932(u8"\\then：対となる\\ifがみつかりません");
    std::string elseWithoutIf = Cp932(u8"\\else：対となる\\if,\\caseがみつかりません");
    std::string endWithoutBlock = Cp932(u8"\\end : 対となる制御命令(\\if,\\for,\\swit)が見つかりません");
    std::string ansWithoutCase = Cp932(u8"\\ans：対応する\\caseが見つかりません");
    std::string goFailed = Cp932(u8"\\go：ジャンプ先が見つかりません：");
    std::string jmpFailed = Cp932(u8"\\jmp：ジャンプ先が見つかりません：");
    std::string subFailed = Cp932(u8"\\sub：不明なファイル名かラベル：");
    std::string retWithoutSub = Cp932(u8"\\ret : 対となる\\subが見つかりません : ");
    std::string brkOutside = Cp932(u8"\\brkは\\for～\\nextの中でしか使用できません");
    std::string cntOutside = Cp932(u8"\\cntは\\for～\\nextの中でしか使用できません");
    std::string labelInBlock = Cp932(u8"\\if～\\fi/\\for～\\next間にラベルを設置しないでください");
    std::string wrongExpression = Cp932(u8"計算式が間違っています。");
};

// The function-local static delays the conversion to the first message that is needed and keeps
// one instance for the rest of the run.
const TMessages& Msg() {
    static const TMessages m;
    return m;
}

// Drops the blocks of a routine down to its base block.
void DropBlocks(TScriptRoutine& r) {
    while (r.Count() > 1) r.DeleteLast();
}

// The comparison an \ans arm makes against its \case value: numbers when the case value is an
// integer, texts without regard to letter case otherwise. Done on values rather than by pasting
// the case value into an expression, so that a text value can never be read as expression code.
bool AnswerMatches(TZuvScript& s, const TScriptBlock& block, const std::string& element) {
    // Case stores an integer as its digits and a text inside double quotes, so the first character
    // alone tells the two kinds apart: 12 is stored as 12, the text 12 as "12".
    const std::string& stored = block.values[0];
    TReturnValue right = s.Evaluate(element);
    if (right.kind == TValueKind::Error) {
        LogError(Msg().wrongExpression);
        return false;
    }
    if (!stored.empty() && stored[0] == '"') {
        // Only the outer quotes that Case added are cut off, so quotes inside the text survive.
        // For "abc" the stored size is 5 and three characters are taken.
        std::string left = stored.size() >= 2 ? stored.substr(1, stored.size() - 2) : std::string();
        return LowerCaseName(left) == LowerCaseName(right.text);
    }
    return TextToInteger(stored) == right.number;
}

}  // namespace

// ---- helpers of TZuvScript -------------------------------------------------------------------

std::string TZuvScript::LabelArgument(const std::string& element) {
    // A literal label such as @@start is returned without evaluation. The two signs alone are too
    // short to count as a label and go on to Evaluate like any other expression.
    if (element.size() > 2 && element[0] == '@' && element[1] == '@') return element;
    if (element.empty()) return {};
    return Evaluate(element).text;
}

// An empty result has two meanings, and `isSelf` separates them: true means the current script was
// asked for, false means no file was found, which callers treat as a failure.
std::string TZuvScript::FileArgument(const std::string& element, bool& isSelf) {
    isSelf = element.empty() || namefold::SameName(element, "self");
    if (isSelf) return {};
    return path_->FindFile(Evaluate(element).text, true, true);
}

// Returns what lies between the first brace and its partner, unevaluated: {a{b}c} gives a{b}c, and
// anything after the closing brace is dropped. An element that does not start with a brace is
// evaluated instead.
std::string TZuvScript::BraceArgument(const std::string& element) {
    if (element.empty() || element[0] != '{') return Evaluate(element).text;
    int depth = 0;
    for (size_t i = 0; i < element.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(element[i]);
        if (IsLeadByte(b)) {
            // The second byte of a double-byte character can have the value of a brace; counting
            // it would end the argument too early or too late.
            ++i;
            continue;
        }
        if (b == '{') ++depth;
        if (b == '}' && --depth == 0) return element.substr(1, i - 1);
    }
    // The braces never balanced, so everything after the first one is taken.
    return element.substr(1);
}

// Follows the file that holds the current label, which for an included label differs from the
// loaded script. The last written name is cached, so calling this after every jump costs one
// comparison. `selfValid_` forces the write while nothing valid is cached, even if both names are
// empty.
void TZuvScript::UpdateSelfVariables() {
    const std::string& file = reader_->CurrentLabelFile();
    if (selfValid_ && file == selfFile_) return;
    SetResult(SelfFileName, 0, file);
    SetResult(SelfFilePath, 0, DirectoryPart(file));
    selfFile_ = file;
    selfValid_ = true;
}

// The base routine always stays, as a count below 1 is raised to 1.
void TZuvScript::PopRoutinesTo(int count) {
    if (count < 1) count = 1;
    if (thread_.Count() <= count) return;
    while (thread_.Count() > count) thread_.DeleteLast();
    // Local variables live at a level one below the routine count, as CallSubroutine declares
    // them. With two routines left, the top one owns level 1, and that is the level passed here.
    calc_->DropLevels(thread_.Count() - 1);
}

// The position given here is where the caller resumes, not where the new routine starts. It is
// kept in block 0, from which Return reads it back.
TScriptRoutine* TZuvScript::PushRoutine(const std::string& file, const std::string& label, int32_t offset,
                                        int32_t column) {
    TScriptRoutine* r = thread_.PushRoutine();
    TScriptBlock* b = r->PushBlock();
    b->type = TBlockType::RoutineBase;
    b->file = file;
    b->label = label;
    b->labelOffset = offset;
    b->column = column;
    return r;
}

// Records the reader's position at the moment of the push. End uses it to send a loop back, so a
// loop's block has to be pushed before anything moves the reader.
TScriptBlock* TZuvScript::PushBlock(TBlockType type) {
    TScriptBlock* b = CurrentRoutine()->PushBlock();
    b->type = type;
    b->file = reader_->CurrentFile();
    b->label = reader_->CurrentLabel();
    b->labelOffset = reader_->LabelOffset();
    b->column = reader_->CurrentColumn();
    return b;
}

bool TZuvScript::CallSubroutine(const std::string& label, const std::string& fileElement, const TCommandElements& el,
                                size_t firstParam, const std::string* directArgument, const std::string& labelText) {
    // Copied before the jump, because the reader's getters return references to state that
    // LoadAndJump changes. These values become the return position.
    const std::string rf = reader_->CurrentFile(), rl = reader_->CurrentLabel();
    const int32_t ro = reader_->LabelOffset(), rc = reader_->CurrentColumn();
    bool self = false;
    std::string file = FileArgument(fileElement, self);
    // The tests run left to right, so a missing file or label stops the call before the reader is
    // touched.
    bool ok = (self || !file.empty()) && !label.empty() && reader_->LoadAndJump(self ? "self" : file, label);
    if (!ok) {
        LogError(Msg().subFailed + (labelText.empty() ? label : labelText) + ":" + fileElement);
        // The load may have succeeded with only the label missing, so the self variables are
        // brought up to date on failure too.
        UpdateSelfVariables();
        return false;
    }
    // Taken before the new routine is pushed, so it is already that routine's level: called from
    // the base routine the count is 1, the parameters belong to level 1 and the caller's own
    // variables to level 0.
    const int level = thread_.Count();
    TValue& local = calc_->LocalStore();
    static const TVariableName kParamCount("ParamCount"), kParamInt("ParamInt"), kParamStr("ParamStr");
    auto declare = [&](const TVariableName& name, const char* type, int32_t count, TValueKind kind) {
        // A declared variable is the store's last; one left at this level is found by name.
        if (local.DeclareVariable(name, type, count, 1, 1, 1, level, kind, vaRead, 0)) return local.Count() - 1;
        return local.FindVariable(name, level);
    };
    const int iCount = declare(kParamCount, "int", 1, TValueKind::Integer);
    const int iInt = declare(kParamInt, "int", 16, TValueKind::Integer);
    const int iStr = declare(kParamStr, "str", 16, TValueKind::Text);
    int32_t count = 0;
    // Each array takes the field of its own kind, so the other field is made only where an
    // array of another kind would take it.
    const bool intNumbers = local.ElementKindAt(iInt) == TValueKind::Integer;
    const bool strTexts = local.ElementKindAt(iStr) != TValueKind::Integer;
    // Each argument goes into both arrays at the same index, so the subroutine can read it as a
    // number or as a text.
    auto set = [&](int i, int32_t n, const std::string& t) {
        local.WriteElementAt(iInt, i, true, intNumbers ? TReturnValue(TValueKind::Integer, n, {}) : TReturnValue::Integer(n),
                             "ParamInt");
        local.WriteElementAt(iStr, i, true, strTexts ? TReturnValue(TValueKind::Text, 0, t) : TReturnValue::Text(t), "ParamStr");
    };
    // A direct argument is passed on unevaluated and replaces the whole parameter list; `el` and
    // `firstParam` are then unused.
    if (directArgument) {
        set(0, TextToInteger(*directArgument), *directArgument);
        count = 1;
    } else {
        // Evaluated after the jump but at the caller's level; problems stay silent.
        const bool report = calc_->ErrorReport();
        calc_->SetErrorReport(false);
        // At most 16 arguments are taken, the size of both arrays; further ones are ignored.
        for (int i = 0; i < 16 && firstParam + i < el.size(); ++i) {
            const std::string& e = el[firstParam + i];
            // A skipped argument keeps its place and is not written. The count is the last given
            // index plus one: 5, nothing, 7 gives 3, while 5, nothing gives 1.
            if (e.empty()) continue;
            std::string t(TrimBlanks(e));
            if (t.empty()) continue;
            // The new parameters already exist at `level`, so evaluating one level lower makes an
            // argument that mentions ParamInt mean the caller's. What fails to evaluate is passed
            // as its own trimmed text.
            TReturnValue v = calc_->Evaluate(t, level - 1);
            if (v.kind == TValueKind::Error)
                set(i, TextToInteger(t), t);
            else
                set(i, v.number, v.text);
            count = i + 1;
        }
        // Puts back the setting found before the loop, which may have been off already.
        calc_->SetErrorReport(report);
    }
    local.WriteElementAt(iCount, 0, true,
                         local.ElementKindAt(iCount) == TValueKind::Integer ? TReturnValue(TValueKind::Integer, count, {})
                                                                  : TReturnValue::Integer(count),
                         "ParamCount");
    // The base block gets the caller's saved position; the reader already stands at the
    // subroutine's label.
    PushRoutine(rf, rl, ro, rc);
    UpdateSelfVariables();
    return true;
}

// ---- handlers ----------------------------------------------------------------------------------

namespace {

// ---- control flow: \if, \for, \case and their companions -----------------------------------------
// Inside a skipped region only these run, and the openers only push a block that skips too.

void If(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    if (s.CurrentRoutine()->InSkippedRegion()) {
        s.PushBlock(TBlockType::IfInSkip);
        return;
    }
    // Pushed as Neutral first; the type is decided only once the condition has given an integer.
    TScriptBlock* b = s.PushBlock(TBlockType::Neutral);
    const TZuvCalculation::TNumber v = s.EvaluateNumber(c.Raw(1));
    if (s.Calc().AssignmentUsed()) LogError(Msg().ifAssign);
    if (v.kind != TValueKind::Integer) {
        LogError(Msg().ifWrong + c.Raw(1));
    } else {
        // Only exactly 1 runs the first arm, and Else wants exactly 0. A condition worth 5 is
        // stored as 5 and skips both arms.
        b->values[0] = IntegerText(v.number);
        b->type = b->values[0] == "1" ? TBlockType::IfRun : TBlockType::IfSkip;
    }
}

void Then(TZuvCommand& c) {
    // Works from the stored condition value, not from the present type, so repeating it does no
    // harm.
    TScriptBlock* b = c.Script().CurrentRoutine()->LastBlock();
    if (b->type == TBlockType::IfInSkip) return;
    if (b->type == TBlockType::IfRun || b->type == TBlockType::IfSkip)
        b->type = b->values[0] == "1" ? TBlockType::IfRun : TBlockType::IfSkip;
    else
        LogError(Msg().thenWithoutIf);
}

void Else(TZuvCommand& c) {
    // For an \if the stored condition decides. For a \case it is `values[1]`, which stays 0 until
    // an arm has matched, so \else runs only when none did.
    TScriptBlock* b = c.Script().CurrentRoutine()->LastBlock();
    if (b->type == TBlockType::IfInSkip || b->type == TBlockType::CaseInSkip) return;
    if (b->type == TBlockType::IfRun || b->type == TBlockType::IfSkip)
        b->type = b->values[0] == "0" ? TBlockType::IfRun : TBlockType::IfSkip;
    else if (b->type == TBlockType::CaseRun || b->type == TBlockType::CaseSkip)
        b->type = b->values[1] == "0" ? TBlockType::CaseRun : TBlockType::CaseSkip;
    else
        LogError(Msg().elseWithoutIf);
}

// \fi, \end and \next: the end of any block; a loop end tests its condition again.
void End(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    TScriptRoutine& r = *s.CurrentRoutine();
    TScriptBlock* b = r.LastBlock();
    using B = TBlockType;
    switch (b->type) {
    case B::IfInSkip:
    case B::IfRun:
    case B::IfSkip:
    case B::ForInSkip:
    case B::ForSkip:
    case B::CaseInSkip:
    case B::CaseRun:
    case B::CaseSkip:
        r.DeleteLast();
        break;
    case B::ForRun:
    case B::ForContinue: {
        // The step runs before the test. Starting at i=0 with the condition i<3 and a step adding
        // 1, the third pass ends with i=3, the test fails and the block goes, after three passes.
        s.EvaluateNumber(b->values[1]);
        const TZuvCalculation::TNumber cond = s.EvaluateNumber(b->values[0]);
        // A loop whose way back is lost (no label to return to) ends here instead of staying
        // open and capturing a later block end.
        if (cond.number == 1 && s.Reader().JumpToLabel(b->label, b->labelOffset, b->column))
            b->type = B::ForRun;
        else
            r.DeleteLast();
        break;
    }
    // A routine's base block ends up here, so a surplus \end cannot remove it and lose the return
    // position.
    default:
        LogError(Msg().endWithoutBlock);
        break;
    }
}

void For(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    if (s.CurrentRoutine()->InSkippedRegion()) {
        s.PushBlock(TBlockType::ForInSkip);
        return;
    }
    TScriptBlock* b = s.PushBlock(TBlockType::Neutral);
    const std::string& e1 = c.Raw(1);
    const std::string& e2 = c.Raw(2);
    std::string cond, step;
    // A fourth argument has no meaning; the loop takes the usual three.
    s.EvaluateNumber(e1);
    cond = e2;
    step = c.Raw(3);
    // With a single argument, that argument is the condition. It has already been evaluated once
    // as the start expression and is evaluated again below for the first test.
    if (e2.empty()) {
        cond = e1;
        step.clear();
    }
    // Without a first argument the loop is endless: its condition is the constant 1, and it is
    // left by \brk or a jump.
    if (e1.empty()) {
        cond = "1";
        step.clear();
    }
    const TZuvCalculation::TNumber v = s.EvaluateNumber(cond);
    if (s.Calc().AssignmentUsed()) LogError(Msg().forAssign);
    // Condition and step are kept as expression text, not as results, because End evaluates them
    // anew on each pass.
    b->values[0] = cond;
    b->values[1] = step;
    b->type = v.number == 1 ? TBlockType::ForRun : TBlockType::ForSkip;
}

void Case(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    if (s.CurrentRoutine()->InSkippedRegion()) {
        s.PushBlock(TBlockType::CaseInSkip);
        return;
    }
    TScriptBlock* b = s.PushBlock(TBlockType::Neutral);
    TReturnValue v = c.Value(1);
    // The added quote mark is what AnswerMatches later recognises a text by.
    b->values[0] = v.kind == TValueKind::Integer ? IntegerText(v.number) : "\"" + v.text + "\"";
    // Everything up to the first matching \ans is skipped.
    b->type = TBlockType::CaseSkip;
    b->values[1] = "0";
}

void Answer(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    TScriptBlock* b = s.CurrentRoutine()->LastBlock();
    if (b->type == TBlockType::CaseInSkip) return;
    if (b->type != TBlockType::CaseRun && b->type != TBlockType::CaseSkip) {
        LogError(Msg().ansWithoutCase);
        return;
    }
    // Closes the arm before this one first, so a matching arm never falls through into the next.
    // One match among the listed values is enough to open the new arm.
    b->type = TBlockType::CaseSkip;
    for (size_t k = 1; k < c.Count(); ++k) {
        if (!c.Given(k)) continue;
        if (AnswerMatches(s, *b, c.Raw(k))) {
            b->type = TBlockType::CaseRun;
            b->values[1] = "1";
            break;
        }
    }
}

// The three closing commands share one handler that goes by the open block's type, so which of
// them is written makes no difference.
constexpr auto kControlFlow = MakeBuiltinTable({
    {"if", &If},     {"then", &Then}, {"else", &Else}, {"fi", &End},     {"end", &End},
    {"next", &End},  {"for", &For},   {"case", &Case}, {"ans", &Answer},
});

// ---- jumps and subroutines ---------------------------------------------------------------------

// A file that cannot be found is not loaded at all, so the current script stays.
bool GoOrJumpTo(TZuvScript& s, const std::string& label, const std::string& file, bool go, const std::string& shownLabel,
                const std::string& shownFile) {
    // The jump comes before any clean-up: if it fails, routines and blocks stay as they were and
    // the script carries on where it stands.
    bool ok = !file.empty() && !label.empty() && s.Reader().LoadAndJump(file, label);
    if (ok) {
        // \go forgets all pending subroutine calls, while \jmp keeps them so that a later \ret
        // still works. Routines go first, so that the blocks dropped next are those of the routine
        // that remains.
        if (go) s.PopRoutinesTo(1);
        DropBlocks(*s.CurrentRoutine());
    } else {
        LogError((go ? Msg().goFailed : Msg().jmpFailed) + shownLabel + ":" + shownFile);
    }
    s.UpdateSelfVariables();
    return ok;
}

void GoOrJump(TZuvCommand& c, bool go) {
    TZuvScript& s = c.Script();
    bool self = false;
    // An unresolved file comes back empty and is passed on, so that GoOrJumpTo reports it with the
    // arguments as the script wrote them.
    std::string file = s.FileArgument(c.Raw(2), self);
    GoOrJumpTo(s, c.Label(1), self ? std::string("self") : file, go, c.Raw(1), c.Raw(2));
}
void Go(TZuvCommand& c) { GoOrJump(c, true); }
void Jmp(TZuvCommand& c) { GoOrJump(c, false); }

void Sub(TZuvCommand& c) {
    // Elements 0 to 2 are the command, the label and the file, so the parameters start at 3.
    c.Script().CallSubroutine(c.Label(1), c.Raw(2), c.Elements(), 3, nullptr, c.Raw(1));
}

void Return(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    std::string label = c.Given(1) ? c.Label(1) : std::string();
    TScriptThread& t = s.Thread();
    const int n = t.Count();
    // `i` is the routine to return to, and the way back lies in the base block of the one above
    // it. With three routines a plain \ret gives i=1, reads routine 2 and leaves two. With only
    // the base routine i is -1 and the error is logged.
    int i = label.empty() ? n - 2 : t.FindByLabel(label) - 1;
    if (i < 0 || i + 1 >= n) {
        LogError(Msg().retWithoutSub + label);
    } else {
        // The pop below deletes this block, so the reader has to be moved while `base` still
        // points to it.
        TScriptBlock* base = t.Routine(i + 1)->Block(0);
        // Without force, a return within the same file does not load it again.
        s.Reader().LoadScript(base->file, false);
        s.Reader().JumpToLabel(base->label, base->labelOffset, base->column);
        s.PopRoutinesTo(i + 1);
    }
    s.UpdateSelfVariables();
}

// \brk and \cnt: the innermost running loop skips to its end, for good or until it tests again.
void LeaveLoop(TZuvCommand& c, bool leave) {
    TScriptRoutine& r = *c.Script().CurrentRoutine();
    // Blocks opened inside the loop are left in place; their own closing commands still run while
    // skipping and remove them before the loop's end is reached.
    int i = r.FindByType(TBlockType::ForRun);
    if (i < 0)
        LogError(leave ? Msg().brkOutside : Msg().cntOutside);
    else
        r.Block(i)->type = leave ? TBlockType::ForSkip : TBlockType::ForContinue;
}
void Break(TZuvCommand& c) { LeaveLoop(c, true); }
void Continue(TZuvCommand& c) { LeaveLoop(c, false); }

constexpr auto kJumps = MakeBuiltinTable({
    {"go", &Go}, {"jmp", &Jmp}, {"sub", &Sub}, {"ret", &Return}, {"brk", &Break}, {"cnt", &Continue},
});

}  // namespace

// Has to be asked before the other handlers: its true inside a skipped region is what keeps them
// from running the command.
bool TZuvScriptCommands::ControlFlow(TZuvScript& s, int32_t code, const TCommandElements& el) {
    if (const TBuiltinEntry* e = kControlFlow.Find(code)) {
        RunBuiltin(e->run, s, code, el);
        return true;
    }
    // Inside a skipped region every other command is taken and ignored.
    return s.CurrentRoutine()->InSkippedRegion();
}

bool TZuvScriptCommands::JumpTo(TZuvScript& s, const std::string& label, bool wholeStack) {
    // `wholeStack` chooses between the \go and the \jmp behaviour, including which of the two
    // messages a failure logs.
    return GoOrJumpTo(s, label, "self", wholeStack, label, {});
}

bool TZuvScriptCommands::GoTo(TZuvScript& s, const std::string& label, const std::string& file) {
    return GoOrJumpTo(s, label, file, true, label, file);
}

bool TZuvScriptCommands::Jump(TZuvScript& s, int32_t code, const TCommandElements& el) {
    const TBuiltinEntry* e = kJumps.Find(code);
    if (!e) return false;
    RunBuiltin(e->run, s, code, el);
    return true;
}

bool TZuvScriptCommands::Label(TZuvScript& s, const TCommandElements& el) {
    const std::string& e0 = Element(el, 0);
    if (e0.size() <= 2 || e0[0] != '@' || e0[1] != '@') return false;
    // More than the base block means that a block is still open. This is only reported: the blocks
    // stay and the label is accepted.
    if (s.CurrentRoutine()->Count() > 1) LogError(Msg().labelInBlock);
    // Running on past a label can lead into lines from another included file without any jump, so
    // the self variables are checked here as well.
    s.UpdateSelfVariables();
    return true;
}

}  // namespace zuv
