// Loading a hash table file: damage must raise the table's own exception and leave the table
// empty; a table that loads must answer for every name it holds and save and load again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/uHashTable.h"

namespace {
void Exercise(zuv::THashTable& t, const std::string& bytes) {
    zuv::TMemoryStream s(bytes);
    try {
        t.LoadFromStream(s);
    } catch (const zuv::EHashTableError&) {
        if (t.EntryCount() != 0) std::abort();
        return;
    }
    std::vector<std::string> names;
    t.ForEach([&](const std::string& name, const uint8_t*) { names.push_back(name); });
    if (names.size() != t.EntryCount()) std::abort();
    std::vector<uint8_t> value(t.ValueSize());
    for (const auto& n : names) t.Get(n, value.data(), t.ValueSize());
    zuv::TMemoryStream saved;
    if (t.SaveToStream(&saved)) {
        saved.Seek(0);
        zuv::THashTable u(t.BucketCount(), t.ValueSize());
        u.LoadFromStream(saved);
        if (u.EntryCount() != t.EntryCount()) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zuv::THashTable index(256, 2), external(512, 2), labels(256, 4);
    Exercise(index, bytes);
    Exercise(external, bytes);
    Exercise(labels, bytes);
    return 0;
}
