// The built-in commands on variables: declarations, deletions, evaluation, swapping, assignments
// between the two threads, the scope and the partner switch, and the look-ups of variables,
// files and labels.
#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvScriptBuiltins.h"
#include "script/uZuvPath.h"

namespace zuv {
namespace {

// Carries out the script commands that declare, delete, evaluate and exchange variables, and those
// that look up objects, files and labels. Handlers pass an element on raw where its address or
// expression is wanted, and a thread's TZuvCalculation resolves it. Two threads can be involved:
// c.Script() runs the command, while c.Target() is the one it addresses. A level is meaningful
// only with the calculation of the same thread, so both must come from one TZuvScript. The error
// texts are converted to code page 932 once and shared.
struct TMessages {
    std::string calcFailed = Cp932(u8"計算に失敗しました：");
    std::string kindsDiffer = Cp932(u8"型が異なります:");
    std::string swapFailed = Cp932(u8"オブジェクトのスワップに失敗しました:");
    std::string notScopable = Cp932(u8"オブジェクト型以外の変数はスコープ出来ません：");
};

// Built on the first call, so Cp932 does not have to run during static initialisation.
const TMessages& Msg() {
    static const TMessages m;
    return m;
}

// Declarations of \var, \gvar and \svar, into the addressed thread's stores.
void Declare(TZuvCommand& c, int store) {
    TZuvScript& t = c.Target();
    const TCommandElements& el = c.Elements();
    const std::string type = LowerCaseName(c.Raw(1));
    // The look-up and the index expressions see the declaring level, whatever the store: a
    // caller's local of the same name must not hide a global, and the routine's own local must.
    const int level = t.Level();
    TZuvCalculation& calc = t.Calc();
    // Tries every name from element 2 on, without stopping at the first success, and reports
    // whether at least one was declared. A single success therefore rules out the fallbacks below.
    auto declareAll = [&](TValueKind kind, int16_t access, uint8_t ref) {
        bool any = false;
        for (size_t k = 2; k < el.size(); ++k) {
            if (el[k].empty()) continue;
            if (calc.DeclareFromText(store, el[k], level, type, kind, access, ref)) any = true;
        }
        return any;
    };
    bool declared = false;
    if (type == "int") declared = declareAll(TValueKind::Integer, vaAll, 0);
    if (!declared && type == "str") declared = declareAll(TValueKind::Text, vaAll, 0);
    if (!declared && type == "obj") declared = declareAll(TValueKind::Object, vaAll, 1);
    // Reached for a type word other than the three above, and also when one of those declared no
    // name. The variable then holds an object under the given type word, with read and delete
    // access only and `ref` 0, where `obj` has full access and 1.
    if (!declared) declareAll(TValueKind::Object, vaRead | vaDelete, 0);
}

void Local(TZuvCommand& c) { Declare(c, vsLocal); }
void Global(TZuvCommand& c) { Declare(c, vsThread); }
void Shared(TZuvCommand& c) { Declare(c, vsShared); }

void Delete(TZuvCommand& c) {
    TZuvScript& t = c.Target();
    for (size_t k = 1; k < c.Count(); ++k)
        if (c.Given(k)) t.Calc().DeleteVariable(c.Raw(k), t.Level(), false);
}

void Reset(TZuvCommand& c) {
    TZuvScript& t = c.Target();
    for (size_t k = 1; k < c.Count(); ++k)
        if (c.Given(k)) t.Calc().ResetVariable(c.Raw(k), t.Level(), false);
}

void Calculate(TZuvCommand& c) {
    for (size_t k = 1; k < c.Count(); ++k) {
        if (!c.Given(k)) continue;
        // The value itself is dropped. An error is logged and the remaining elements are still
        // evaluated.
        if (c.Script().EvaluateNumber(c.Raw(k)).kind == TValueKind::Error) LogError(Msg().calcFailed + c.Raw(k));
    }
}

void Swap(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    TZuvCalculation& calc = s.Calc();
    // Both values are fetched before anything is written. With 3 and 7, the first variable gets 7
    // and the second still gets 3 from `a`.
    TReturnValue a = calc.EvaluateAddress(c.Raw(1), s.Level());
    TReturnValue b = calc.EvaluateAddress(c.Raw(2), s.Level());
    if (a.kind != b.kind) {
        LogError(Msg().kindsDiffer + c.Raw(1));
    } else if (a.kind == TValueKind::Integer || a.kind == TValueKind::Text) {
        calc.Assign(c.Raw(1), s.Level(), b);
        calc.Assign(c.Raw(2), s.Level(), a);
    } else if (a.kind == TValueKind::Object) {
        // For objects the variables are not assigned; the two named objects change places in the
        // target thread's object store, although the addresses were resolved in the running
        // thread.
        if (!s.Target().Objects().Swap(a.text, b.text)) LogError(Msg().swapFailed + c.Raw(1) + "/" + c.Raw(2));
    }
}

// The object name held by the variable whose address element 1 gives.
void FindObject(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    // Two steps: Text works out element 1 to an address, then EvaluateAddress reads the variable
    // there. Swap takes its addresses raw instead.
    const std::string address = c.Text(1);
    c.ClearResults();
    if (address.empty()) return;
    TReturnValue v = s.Calc().EvaluateAddress(address, s.Level());
    if (v.kind == TValueKind::Object) c.Set(ResultObj, 0, v.text);
}

// The partner thread, or this one when it has none.
TZuvScript& Other(TZuvScript& s) { return s.Partner() ? *s.Partner() : s; }

void GetFromPartner(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    // The expression is evaluated in the partner, so its names are looked up there; the
    // destination belongs to this thread.
    TReturnValue v = Other(s).Evaluate(c.Raw(2));
    s.Calc().Assign(c.Raw(1), s.Level(), v);
}

void SetInPartner(TZuvCommand& c) {
    TZuvScript& t = Other(c.Script());
    // The reverse of GetFromPartner: the value is worked out here and assigned at the partner's
    // level. Without a partner both are plain assignments within this thread.
    TReturnValue v = c.Script().Evaluate(c.Raw(2));
    t.Calc().Assign(c.Raw(1), t.Level(), v);
}

void Scope(TZuvCommand& c) {
    TScriptRoutine& r = *c.Script().CurrentRoutine();
    // Names from an earlier call do not survive, so the command without elements empties the
    // scope.
    for (auto& name : r.scope) name.clear();
    for (size_t k = 1; k < c.Count(); ++k) {
        if (!c.Given(k)) continue;
        const auto v = c.ValueOfKinds(k, {TValueKind::Text, TValueKind::Object}, Msg().notScopable);
        // Slots follow element positions: with element 2 omitted, element 3 still fills scope[2]
        // and scope[1] stays empty. A value of another kind leaves its slot empty, and elements
        // beyond the array are ignored.
        if (v && k - 1 < r.scope.size()) r.scope[k - 1] = v->text;
    }
}

void PartnerSwitch(TZuvCommand& c) { c.Script().Settings().SetPartnerSwitch(c.Int(1)); }

void VariableExists(TZuvCommand& c) {
    TZuvScript& t = c.Target();
    c.ReturnInt(t.Calc().LookupVariable(c.Raw(1), t.Level()));
}

void FileExists(TZuvCommand& c) {
    const std::string name = c.Text(1);
    const std::string found = c.Target().Path().FindFile(name, false, false);
    // The results are cleared before the test, so a file that is not found leaves no path from an
    // earlier command.
    c.ClearResults();
    if (found.empty()) return;
    c.Set(ResultInt, 0, 1);
    c.Set(ResultStr, 0, found);
}

void LabelExists(TZuvCommand& c) {
    const std::string label = c.Label(1);
    // An empty label is not looked up. Position 0 is a valid find, hence the comparison with >= 0.
    const bool exists = !label.empty() && c.Target().Reader().FindLabel(label) >= 0;
    c.ClearResults();
    if (exists) c.Set(ResultInt, 0, 1);
}

constexpr auto kCommands = MakeBuiltinTable({
    {"var", &Local},
    {"gvar", &Global},
    {"svar", &Shared},
    {"del", &Delete},
    {"init", &Reset},
    {"cal", &Calculate},
    {"swap", &Swap},
    {"fobj", &FindObject},
    {"vget", &GetFromPartner},
    {"vset", &SetInPartner},
    {"scp", &Scope},
    {"srct", &PartnerSwitch},
    {"vexs", &VariableExists},
    {"fexs", &FileExists},
    {"lexs", &LabelExists},
});

}  // namespace

std::span<const TBuiltinEntry> VariableCommands() { return kCommands.Entries(); }

}  // namespace zuv
