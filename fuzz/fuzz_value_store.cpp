// Loads a stored variable store from random bytes. A record that loads must save and load back
// to the same bytes, and a store that is cleared (or fails to load) must leave no object behind.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "script/ZuvValueLib.h"

using namespace zuv;

namespace {

std::map<std::string, std::string> gObjects;

ObjectCallbacks Callbacks() {
    ObjectCallbacks cb;
    cb.create = [](const std::string&, const std::string&, const std::string& n) {
        return gObjects.emplace(n, "").second;
    };
    cb.free = [](const std::string&, const std::string&, const std::string& n) { return gObjects.erase(n) == 1; };
    cb.save = [](const std::string&, const std::string&, const std::string& n, TMemoryStream& s) {
        auto it = gObjects.find(n);
        if (it == gObjects.end()) return false;
        WriteWordString(&s, it->second);
        return true;
    };
    cb.load = [](const std::string&, const std::string&, const std::string& n, TMemoryStream& s) {
        std::string state = ReadWordString(s);
        return gObjects.emplace(n, std::move(state)).second;
    };
    return cb;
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
        TValue store(Callbacks());
        TMemoryStream in(data, size);
        if (store.LoadFromStream(in)) {
            const int32_t at[4] = {0, 0, 0, 0};
            for (int i = 0; i < store.Count(); ++i) store.ReadElement(i, at, true);
            TMemoryStream out;
            if (store.SaveToStream(out)) {
                const std::string first = out.Bytes();
                TValue again(Callbacks());
                gObjects.clear();  // the second store loads the same object names
                out.Seek(0);
                if (!again.LoadFromStream(out)) __builtin_trap();
                TMemoryStream out2;
                if (!again.SaveToStream(out2) || out2.Bytes() != first) __builtin_trap();
                again.Clear();
                if (!gObjects.empty()) __builtin_trap();
            }
        } else if (!gObjects.empty()) {
            __builtin_trap();
        }
    }
    gObjects.clear();
    return 0;
}
