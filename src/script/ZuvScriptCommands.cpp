// The built-in commands: declarations, text functions, waits, thread and timing controls.
#include "script/ZuvScriptCommands.h"

#include <algorithm>
#include <cstdio>

#include "extensions/uBregExpLib.h"
#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvReaderLib.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvPath.h"

namespace zuv {
namespace {

struct TMessages {
    std::string calcFailed = Cp932(u8"計算に失敗しました：");
    std::string kindsDiffer = Cp932(u8"型が異なります:");
    std::string swapFailed = Cp932(u8"オブジェクトのスワップに失敗しました:");
    std::string notScopable = Cp932(u8"オブジェクト型以外の変数はスコープ出来ません：");
};

const TMessages& Msg() {
    static const TMessages m;
    return m;
}

// The byte position (0-based) of `sub` in `text` starting at a character boundary, or npos.
size_t FindAtCharacter(const std::string& text, const std::string& sub) {
    if (sub.empty() || sub.size() > text.size()) return std::string::npos;
    for (size_t i = 0; i + sub.size() <= text.size();) {
        if (text.compare(i, sub.size(), sub) == 0) return i;
        i += IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return std::string::npos;
}

// Bytes start … start + count - 1 (1-based) of the text, clamped to what exists.
std::string ByteCopy(const std::string& text, int32_t start, int32_t count) {
    int64_t from = std::max<int64_t>(start, 1) - 1;
    if (from >= static_cast<int64_t>(text.size()) || count <= 0) return {};
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(text.size()) - from);
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(n));
}

void SetResultList(TZuvScript& s, const std::vector<std::string>& list) {
    s.SetResult(ResultInt, 0, static_cast<int32_t>(list.size()));
    for (size_t i = 0; i < list.size() && i < 16; ++i) s.SetResult(ResultStr, static_cast<int>(i), list[i]);
}

// Declarations of \var, \gvar and \svar.
void Declare(TZuvScript& s, int store, const TCommandElements& el) {
    TZuvScript& t = s.Target();
    const std::string type = LowerCaseName(Element(el, 1));
    // The look-up and the index expressions see the declaring level, whatever the store: a
    // caller's local of the same name must not hide a global, and the routine's own local must.
    const int level = t.Level();
    TZuvCalculation& calc = t.Calc();
    auto declareAll = [&](uint8_t kind, int16_t access, uint8_t ref) {
        bool any = false;
        for (size_t k = 2; k < el.size(); ++k) {
            if (el[k].empty()) continue;
            if (calc.DeclareFromText(store, el[k], level, type, kind, access, ref)) any = true;
        }
        return any;
    };
    bool declared = false;
    if (type == "int") declared = declareAll(vkInteger, vaAll, 0);
    if (!declared && type == "str") declared = declareAll(vkText, vaAll, 0);
    if (!declared && type == "obj") declared = declareAll(vkObject, vaAll, 1);
    if (!declared) declareAll(vkObject, vaRead | vaDelete, 0);
}

}  // namespace

// ---- formatter ---------------------------------------------------------------------------------

bool FormatScriptValue(const std::string& format, uint8_t kind, int32_t number, const std::string& text,
                       std::string& out) {
    constexpr int kMaxField = 1024;
    std::string result;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(format[i]);
        if (IsLeadByte(c) && i + 1 < format.size()) {
            result.append(format, i, 2);
            ++i;
            continue;
        }
        if (c != '%') {
            result += static_cast<char>(c);
            continue;
        }
        if (++i >= format.size()) return false;
        if (format[i] == '%') {
            result += '%';
            continue;
        }
        if (used) return false;  // only one argument exists
        used = true;
        // An argument index may only name the single argument.
        size_t j = i;
        bool nonZero = false;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') nonZero |= format[j++] != '0';
        if (j < format.size() && format[j] == ':') {
            if (j == i || nonZero) return false;
            i = j + 1;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        auto readNumber = [&](int& v) {
            v = -1;
            size_t start = i;
            int64_t n = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                n = n * 10 + (format[i] - '0');
                if (n > kMaxField) return false;
                ++i;
            }
            if (i > start) v = static_cast<int>(n);
            return true;
        };
        int width = -1, precision = -1;
        if (!readNumber(width)) return false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(precision)) return false;
            if (precision < 0) precision = 0;
        }
        if (i >= format.size()) return false;
        char type = static_cast<char>(format[i] | 0x20);
        std::string field;
        if (type == 'd' || type == 'u' || type == 'x') {
            if (kind != vkInteger) return false;
            char buf[32];
            bool negative = type == 'd' && number < 0;
            uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
            std::snprintf(buf, sizeof buf, type == 'x' ? "%X" : "%u", magnitude);
            field = buf;
            if (precision > 0 && static_cast<int>(field.size()) < precision)
                field.insert(0, static_cast<size_t>(precision) - field.size(), '0');
            if (negative) field.insert(0, 1, '-');
        } else if (type == 's') {
            if (kind != vkText && kind != vkObject) return false;
            field = text;
            if (precision >= 0 && static_cast<int>(field.size()) > precision) {
                // Cut at a character boundary.
                size_t cut = 0;
                while (cut < field.size()) {
                    size_t n = IsLeadByte(static_cast<unsigned char>(field[cut])) && cut + 1 < field.size() ? 2 : 1;
                    if (cut + n > static_cast<size_t>(precision)) break;
                    cut += n;
                }
                field.resize(cut);
            }
        } else {
            return false;
        }
        if (width > 0 && static_cast<int>(field.size()) < width) {
            size_t pad = static_cast<size_t>(width) - field.size();
            if (left)
                field.append(pad, ' ');
            else
                field.insert(0, pad, ' ');
        }
        result += field;
    }
    out += result;
    return true;
}

// ---- handler -----------------------------------------------------------------------------------

bool TZuvScriptCommands::Builtin(TZuvScript& s, int32_t code, const TCommandElements& el) {
    const TMessages& m = Msg();
    auto value = [&](size_t i) { return s.Evaluate(Element(el, i)); };
    auto text = [&](size_t i) { return Element(el, i).empty() ? std::string() : value(i).text; };
    auto number = [&](size_t i) { return Element(el, i).empty() ? 0 : s.EvaluateNumber(Element(el, i)).number; };
    TScriptRoutine& r = *s.CurrentRoutine();

    switch (code) {
    // ---- variables ----
    case Cmd("var"): Declare(s, vsLocal, el); return true;
    case Cmd("gvar"): Declare(s, vsThread, el); return true;
    case Cmd("svar"): Declare(s, vsShared, el); return true;
    case Cmd("del"):
    case Cmd("init"): {
        TZuvScript& t = s.Target();
        for (size_t k = 1; k < el.size(); ++k) {
            if (el[k].empty()) continue;
            if (code == Cmd("del"))
                t.Calc().DeleteVariable(el[k], t.Level(), false);
            else
                t.Calc().ResetVariable(el[k], t.Level(), false);
        }
        return true;
    }
    case Cmd("vexs"): {
        TZuvScript& t = s.Target();
        int id = t.Calc().LookupVariable(Element(el, 1), t.Level());
        s.ClearResults();
        s.SetResult(ResultInt, 0, id);
        return true;
    }
    case Cmd("cal"):
        for (size_t k = 1; k < el.size(); ++k) {
            if (el[k].empty()) continue;
            if (s.EvaluateNumber(el[k]).kind == vkError) LogError(m.calcFailed + el[k]);
        }
        return true;
    case Cmd("swap"): {
        TZuvCalculation& c = s.Calc();
        TReturnValue a = c.EvaluateAddress(Element(el, 1), s.Level());
        TReturnValue b = c.EvaluateAddress(Element(el, 2), s.Level());
        if (a.kind != b.kind) {
            LogError(m.kindsDiffer + Element(el, 1));
        } else if (a.kind == vkInteger || a.kind == vkText) {
            c.Assign(Element(el, 1), s.Level(), b);
            c.Assign(Element(el, 2), s.Level(), a);
        } else if (a.kind == vkObject) {
            if (!s.Target().Objects().Swap(a.text, b.text)) LogError(m.swapFailed + Element(el, 1) + "/" + Element(el, 2));
        }
        return true;
    }
    case Cmd("fobj"): {
        std::string address = text(1);
        s.ClearResults();
        if (!address.empty()) {
            TReturnValue v = s.Calc().EvaluateAddress(address, s.Level());
            if (v.kind == vkObject) s.SetResult(ResultObj, 0, v.text);
        }
        return true;
    }
    case Cmd("vget"): {
        TZuvScript& t = s.Partner() ? *s.Partner() : s;
        TReturnValue v = t.Evaluate(Element(el, 2));
        s.Calc().Assign(Element(el, 1), s.Level(), v);
        return true;
    }
    case Cmd("vset"): {
        TZuvScript& t = s.Partner() ? *s.Partner() : s;
        TReturnValue v = s.Evaluate(Element(el, 2));
        t.Calc().Assign(Element(el, 1), t.Level(), v);
        return true;
    }
    case Cmd("scp"): {
        for (auto& name : r.scope) name.clear();
        for (size_t k = 1; k < el.size(); ++k) {
            if (el[k].empty()) continue;
            TReturnValue v = s.Evaluate(el[k]);
            if (v.kind == vkText || v.kind == vkObject) {
                if (k - 1 < r.scope.size()) r.scope[k - 1] = v.text;
            } else {
                LogError(m.notScopable + el[k]);
            }
        }
        return true;
    }
    case Cmd("srct"): s.Settings().SetPartnerSwitch(number(1)); return true;

    // ---- text functions ----
    case Cmd("len"): {
        std::string t = text(1);
        s.ClearResults();
        s.SetResult(ResultInt, 0, static_cast<int32_t>(CharCount(t)));
        return true;
    }
    case Cmd("hlen"): {
        std::string t = text(1);
        s.ClearResults();
        s.SetResult(ResultInt, 0, static_cast<int32_t>(std::min<size_t>(t.size(), INT32_MAX)));
        return true;
    }
    case Cmd("pos"):
    case Cmd("hpos"): {
        std::string sub = LowerCaseName(text(1)), t = LowerCaseName(text(2));
        s.ClearResults();
        int32_t at = 0;
        if (code == Cmd("pos")) {
            at = static_cast<int32_t>(CharPos(sub, t));
        } else {
            size_t p = FindAtCharacter(t, sub);
            at = p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
        }
        s.SetResult(ResultInt, 0, at);
        return true;
    }
    case Cmd("cpy"):
    case Cmd("copy"):
    case Cmd("hcpy"): {
        std::string t = text(1);
        int32_t start = number(2), count = number(3);
        s.ClearResults();
        s.SetResult(ResultStr, 0, code == Cmd("hcpy") ? ByteCopy(t, start, count) : CharCopy(t, start, count));
        return true;
    }
    case Cmd("upc"):
    case Cmd("lowc"):
    case Cmd("trim"):
    case Cmd("hanc"):
    case Cmd("zenc"): {
        std::string t = text(1), out;
        switch (code) {
        case Cmd("upc"): out = UpperAscii(t); break;
        case Cmd("lowc"): out = LowerCaseName(t); break;
        case Cmd("trim"): out = TrimBlanks(t); break;
        case Cmd("hanc"): out = ZenkakuToHankaku(t); break;
        default: out = HankakuToZenkaku(t); break;
        }
        s.ClearResults();
        s.SetResult(ResultStr, 0, out);
        return true;
    }
    case Cmd("rep"): {
        std::string t = text(1), from = text(2), to = text(3);
        s.ClearResults();
        s.SetResult(ResultStr, 0, ReplaceAllNoCase(t, from, to));
        return true;
    }
    case Cmd("div"): {
        std::string sep = text(1), t = text(2);
        bool skipBlanks = number(3) == 1;
        s.ClearResults();
        std::vector<std::string> pieces;
        if (!sep.empty()) pieces = SplitText(t, TSeparator::Of(sep), skipBlanks, 0, true);
        SetResultList(s, pieces);
        return true;
    }
    case Cmd("fmt"): {
        std::string out;
        for (size_t k = 1; k < el.size(); k += 2) {
            if (el[k].empty()) continue;
            std::string format = text(k);
            TReturnValue v = value(k + 1);
            FormatScriptValue(format, v.kind, v.number, v.text, out);
        }
        s.ClearResults();
        s.SetResult(ResultStr, 0, out);
        return true;
    }
    case Cmd("bmat"):
    case Cmd("bspl"): {
        std::string pattern = s.BraceArgument(Element(el, 1)), t = text(2);
        std::vector<std::string> list = RegexMatch(pattern, t);
        s.ClearResults();
        SetResultList(s, list);
        return true;
    }
    case Cmd("bsub"):
    case Cmd("btra"): {
        std::string pattern = s.BraceArgument(Element(el, 1)), t = text(2);
        std::string out = RegexSubst(pattern, t);
        s.ClearResults();
        s.SetResult(ResultStr, 0, out);
        return true;
    }
    case Cmd("fexs"): {
        std::string name = text(1);
        std::string found = s.Target().Path().FindFile(name, false, false);
        s.ClearResults();
        if (!found.empty()) {
            s.SetResult(ResultInt, 0, 1);
            s.SetResult(ResultStr, 0, found);
        }
        return true;
    }
    case Cmd("lexs"): {
        std::string label = s.LabelArgument(Element(el, 1));
        bool exists = !label.empty() && s.Target().Reader().FindLabel(label) >= 0;
        s.ClearResults();
        if (exists) s.SetResult(ResultInt, 0, 1);
        return true;
    }

    // ---- waits ----
    case Cmd("wait"): {
        int32_t ms = number(1);
        s.SetResult(ResultClkInt, 0, 0);
        r.waitTime = ms;
        if (ms > 0) r.state = rsWait;
        return true;
    }
    case Cmd("clk"): {
        int32_t ms = number(1);
        s.SetResult(ResultClkInt, 0, 0);
        r.state = rsClick;
        r.waitTime = ms;
        if (ms == 0) {
            r.waitTime = -1;
            int64_t d = int64_t(s.Shared().autoModeDelay) + s.Config().autoModeWait;
            s.Shared().autoModeDelay = static_cast<int32_t>(std::clamp<int64_t>(d, 0, INT32_MAX));
        }
        r.extraTime = Element(el, 2).empty() ? r.waitTime : number(2);
        r.jumpLabel = Element(el, 3).empty() ? std::string() : s.LabelArgument(Element(el, 3));
        return true;
    }
    case Cmd("time"): {
        s.SetResult(ResultClkInt, 0, 0);
        if (Element(el, 1).empty()) {
            s.SetScriptClock(0);
        } else {
            r.waitTime = number(1);
            r.state = rsTime;
        }
        r.jumpLabel = s.LabelArgument(Element(el, 3));
        return true;
    }
    case Cmd("sndt"): {
        s.SetResult(ResultClkInt, 0, 0);
        const int last = std::max(0, s.Sound().StreamChannelCount() - 1);
        r.soundChannel = std::clamp<int32_t>(number(1), 0, last);
        r.waitTime = number(2);
        r.jumpLabel = s.LabelArgument(Element(el, 3));
        r.state = rsSoundTime;
        return true;
    }
    case Cmd("wav"):
        r.soundChannel = number(1);
        r.state = rsWave;
        return true;
    case Cmd("msg"): r.state = rsMessage; return true;
    case Cmd("btn"): {
        int32_t ms = number(1);
        r.state = rsButton;
        r.waitTime = ms == 0 ? -1 : ms;
        return true;
    }
    case Cmd("stop"): {
        if (Element(el, 1).empty()) {
            for (int i = s.Thread().Count() - 1; i >= 0; --i) {
                TScriptRoutine* x = s.Thread().Routine(i);
                if (x->state == rsStop || x->state == rsPlay) {
                    x->state = rsStop;
                    break;
                }
            }
            return true;
        }
        r.stopLabel = s.LabelArgument(Element(el, 1));
        int32_t ms = number(2);
        r.waitTime = ms == 0 ? -1 : ms;
        r.extraTime = Element(el, 3).empty() ? r.waitTime : number(3);
        r.state = rsStop;
        return true;
    }
    case Cmd("play"):
        for (int i = s.Thread().Count() - 1; i >= 0; --i) {
            TScriptRoutine* x = s.Thread().Routine(i);
            if (x->state == rsStop || x->state == rsPlay) {
                x->state = rsPlay;
                break;
            }
        }
        return true;

    // ---- thread and timing ----
    case Cmd("draw"): {
        int32_t frames = number(2);
        bool skipping = s.SkipMode() == smSkip || s.SkipMode() == smReadSkip;
        s.SetDrawWaitFrames(frames < 2 || skipping ? 2 : static_cast<int32_t>(std::min<int64_t>(int64_t(frames) + 1, INT32_MAX)));
        return true;
    }
    case Cmd("zero"): s.FreezeTime(); return true;
    case Cmd("thrd"): {
        int32_t mode = number(1);
        std::string label = s.LabelArgument(Element(el, 2));
        if (mode == 0) s.RequestAction(arGameThread, label);
        else if (mode == 1) s.RequestAction(arCustom, label);
        return true;
    }
    case Cmd("ddlg"):
    case Cmd("dbrk"):
    case Cmd("dout"):
        return true;
    default:
        return false;
    }
}

}  // namespace zuv
