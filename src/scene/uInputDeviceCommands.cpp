// The script commands of the `inp` object kind.
#include <string>
#include <vector>

#include "foundation/uLowerCase.h"
#include "scene/uInputDevice.h"
#include "script/ZuvScriptLib.h"
#include "script/uZuvObjectManager.h"

namespace zuv {

namespace {

constexpr uint8_t kInputKindCode = 31;
constexpr size_t kMaxListedKeys = 16;

int32_t NumberOf(TZuvScript& s, const TCommandElements& el, size_t i) {
    return Element(el, i).empty() ? 0 : s.Evaluate(Element(el, i)).number;
}

// The values of the arguments from element 1 up to the first empty one.
std::vector<int32_t> Numbers(TZuvScript& s, const TCommandElements& el) {
    std::vector<int32_t> out;
    for (size_t i = 1; i < el.size() && !el[i].empty(); ++i) out.push_back(s.Evaluate(el[i]).number);
    return out;
}

bool InputCommand(TZuvScript& s, int32_t code, const TCommandElements& el, TZuvObjectDataCustom&) {
    IZuvInput& input = s.Input();
    // The engine's input object; a thread without one (tests of other parts) answers as if no
    // key were down.
    TInput* full = dynamic_cast<TInput*>(&input);
    switch (code) {
    case Cmd("k"): {
        const std::vector<int32_t> codes = Numbers(s, el);
        s.ClearResults();
        for (int32_t c : codes)
            if (input.Query(c)) {
                s.SetResult(ResultInt, 0, 1);
                break;
            }
        return true;
    }
    case Cmd("kl"): {
        const std::vector<int32_t> kinds = Numbers(s, el);
        std::vector<int32_t> found;
        if (full)
            for (int32_t kind : kinds)
                for (int32_t c : full->KeyList(kind))
                    if (found.size() < kMaxListedKeys) found.push_back(c);
        s.ClearResults();
        for (size_t i = 0; i < found.size(); ++i) s.SetResult(ResultInt, int(i), found[i]);
        return true;
    }
    case Cmd("sk"):
        if (full) full->SendKey(NumberOf(s, el, 1));
        return true;
    case Cmd("mp"):
        s.ClearResults();
        s.SetResult(ResultInt, 0, input.PointerX());
        s.SetResult(ResultInt, 1, input.PointerY());
        return true;
    case Cmd("mw"):
        s.ClearResults();
        s.SetResult(ResultInt, 0, full ? full->FrameWheel() : 0);
        return true;
    case Cmd("smp"): {
        const int32_t x = NumberOf(s, el, 1), y = NumberOf(s, el, 2);
        input.SetPointerPosition(x, y);
        return true;
    }
    case Cmd("sc"):
        s.ClearResults();
        if (s.ClickCoolDown() > 0) {
            s.SetResultInt("ResultInt", 0, 1);
            s.SetClickCoolDown(1);  // runs out after the next frame
        }
        return true;
    case Cmd("bs"): {
        TZuvScript& t = s.Target();
        const std::string word = LowerCaseName(Element(el, 1).empty() ? std::string() : s.Evaluate(el[1]).text);
        const int32_t mask = t.Settings().InputLayerMask();
        int nx = 0, ny = 0;
        bool found = false;
        struct TWay { const char* word; int dx, dy, step; };
        static const TWay kWays[] = {{"up", 0, -1, 0},       {"down", 0, 1, 0},       {"left", -1, 0, 0},
                                     {"right", 1, 0, 0},     {"tabnext", 0, 0, 1},    {"tabprev", 0, 0, -1},
                                     {"tab100next", 0, 0, 100}, {"tab100prev", 0, 0, -100}};
        for (const TWay& w : kWays) {
            if (word != w.word) continue;
            found = w.step == 0 ? t.Objects().SelectInDirection(w.dx, w.dy, input.PointerX(), input.PointerY(), mask, nx, ny)
                                : t.Objects().SelectByTab(w.step, input.PointerX(), input.PointerY(), mask, nx, ny);
            break;
        }
        if (found) input.SetPointerPosition(nx, ny);
        return true;
    }
    case Cmd("bsv"): {
        TZuvScript& t = s.Target();
        const int32_t along = NumberOf(s, el, 1), across = NumberOf(s, el, 2);
        t.Settings().SetInt(TZuvEngineSettings::kSelectWeightAlong, along);
        t.Settings().SetInt(TZuvEngineSettings::kSelectWeightAcross, across);
        return true;
    }
    case Cmd("?bsv"): {
        TZuvScript& t = s.Target();
        s.ClearResults();
        s.SetResult(ResultInt, 0, t.Settings().Int(TZuvEngineSettings::kSelectWeightAlong));
        s.SetResult(ResultInt, 1, t.Settings().Int(TZuvEngineSettings::kSelectWeightAcross));
        return true;
    }
    case Cmd("mh"): {
        const int32_t ms = NumberOf(s, el, 1);
        s.Target().Settings().SetInt(TZuvEngineSettings::kCursorHideTime, ms);
        return true;
    }
    case Cmd("ms"): {
        const int32_t n = NumberOf(s, el, 1);
        s.Target().Settings().SetByte(TZuvEngineSettings::kCursorShown, n == 1 ? 1 : 0);
        return true;
    }
    default: return false;
    }
}

}  // namespace

void RegisterInputObjectKind(TZuvObjectKindTable& table) {
    const TZuvObjectKind* k = table.ByCode(kInputKindCode);
    TZuvObjectKind kind = k ? *k : TZuvObjectKind{kInputKindCode, "inp", 0, nullptr, nullptr};
    kind.handler = &InputCommand;
    table.Register(kind);
}

}  // namespace zuv
