// Evaluates random expression text against a few declared variables of every kind, at a level
// that sees locals and at one that does not; then uses the same text as an address.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "script/ZuvCalculationLib.h"

using namespace zuv;

namespace {

std::map<std::string, int> gObjects;

ObjectCallbacks Callbacks() {
    ObjectCallbacks cb;
    cb.create = [](const std::string&, const std::string&, const std::string& n) { return ++gObjects[n] == 1; };
    cb.free = [](const std::string&, const std::string&, const std::string& n) { return gObjects.erase(n) == 1; };
    return cb;
}

// Owning object arrays are declared as the interpreter declares them: readable and deletable,
// never writable, since their element names are their objects' names.
void Declare(TZuvCalculation& c, int store, const char* text, const char* type, TValueKind kind, uint8_t ref,
             int level) {
    const bool owning = kind == TValueKind::Object && ref == 0;
    c.DeclareFromText(store, text, level, type, kind, owning ? int16_t(vaRead | vaDelete) : vaAll, ref);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        SetErrorLogFileName("");  // keep the log in memory
        return true;
    }();
    (void)quiet;
    ResetErrorLog();
    {
        TZuvCalculation calc(Callbacks());
        Declare(calc, vsShared, "s1", "int", TValueKind::Integer, 0, 0);
        Declare(calc, vsThread, "n[3,4]", "int", TValueKind::Integer, 0, 0);
        Declare(calc, vsThread, "t[4]", "str", TValueKind::Text, 0, 0);
        Declare(calc, vsThread, "o", "obj", TValueKind::Object, 1, 0);
        Declare(calc, vsLocal, "pic[2]", "img", TValueKind::Object, 0, 1);
        Declare(calc, vsLocal, "x", "int", TValueKind::Integer, 0, 1);
        calc.Evaluate("t[1]=\"12\"", 0);
        calc.Evaluate("x=7", 1);

        const std::string text(reinterpret_cast<const char*>(data), size);
        calc.Evaluate(text, 1);
        calc.Evaluate(text, 0);
        calc.EvaluateAddress(text, 1);
        calc.Increment(text, 1, 1);
        calc.DeclareFromText(vsLocal, text, 1, "int", TValueKind::Integer, vaAll, 0);
        calc.DropLevels(0);
    }
    if (!gObjects.empty()) __builtin_trap();  // every owned object must be freed with its store
    return 0;
}
