// Random expression texts evaluated twice over by a calculator that keeps compiled forms and
// remembered look-ups, and by one that works every evaluation afresh: values, assignments and
// the error log must agree, and leaving the text out must change nothing else. Lines of the input
// are evaluated in turn (so kept forms meet changed variables); a line starting with '#' declares,
// one starting with '!' deletes, so look-ups meet changed stores.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "script/ZuvCalculationLib.h"

using namespace zuv;

namespace {

void Prepare(TZuvCalculation& c) {
    c.DeclareFromText(vsShared, "g", 0, "int", TValueKind::Integer, vaAll, 0);
    c.DeclareFromText(vsThread, "x", 0, "int", TValueKind::Integer, vaAll, 0);
    c.DeclareFromText(vsThread, "n[3,4]", 0, "int", TValueKind::Integer, vaAll, 0);
    c.DeclareFromText(vsThread, "s", 0, "str", TValueKind::Text, vaAll, 0);
    c.DeclareFromText(vsThread, "t[4]", 0, "str", TValueKind::Text, vaAll, 0);
    c.DeclareFromText(vsLocal, "y", 1, "int", TValueKind::Integer, vaAll, 0);
    c.Evaluate("x=3", 0);
    c.Evaluate("s=\"12\"", 0);
}

struct Outcome {
    TReturnValue value;
    bool assigned;
    std::vector<std::string> log;
};

Outcome Run(TZuvCalculation& c, std::string_view text, int level) {
    ResetErrorLog();
    Outcome o{c.Evaluate(text, level), c.AssignmentUsed(), ErrorLogLines()};
    return o;
}

void Check(bool same) {
    if (!same) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        SetErrorLogFileName("");  // keep the log in memory
        return true;
    }();
    (void)quiet;
    TZuvCalculation kept, fresh, numbers;
    fresh.SetCaching(false);
    for (TZuvCalculation* c : {&kept, &fresh, &numbers}) Prepare(*c);

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    for (size_t from = 0; from <= input.size() && lines.size() < 64;) {
        size_t end = input.find('\n', from);
        if (end == std::string_view::npos) end = input.size();
        lines.push_back(input.substr(from, end - from));
        from = end + 1;
    }
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            const int level = static_cast<int>((i + round) % 2);
            if (!line.empty() && (line[0] == '#' || line[0] == '!')) {
                for (TZuvCalculation* c : {&kept, &fresh, &numbers}) {
                    if (line[0] == '#')
                        c->DeclareFromText(i % 3 == 0 ? vsLocal : vsThread, line.substr(1), level, "int", TValueKind::Integer,
                                           vaAll, 0);
                    else
                        c->DeleteVariable(line.substr(1), level, true);
                }
                continue;
            }
            const Outcome a = Run(kept, line, level);
            const Outcome b = Run(fresh, line, level);
            ResetErrorLog();
            const TZuvCalculation::TNumber n = numbers.EvaluateNumber(line, level);
            Check(a.value.kind == b.value.kind && a.value.number == b.value.number && a.value.text == b.value.text);
            Check(a.assigned == b.assigned && a.log == b.log);
            Check(n.kind == a.value.kind && n.number == a.value.number && ErrorLogLines() == a.log);
        }
    }
    ResetErrorLog();
    return 0;
}
