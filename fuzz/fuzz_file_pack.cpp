// Opening an archive held in memory and reading every entry, with and without checksum checks,
// alone or together with an external name index. A damaged archive or index must fail to open; a
// damaged entry must read as null; an index entry number must never lead outside the entry table.
//
// Input: the archive bytes, optionally followed by index bytes, their length (32-bit
// little-endian) and the four bytes "HASH".
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/uFilePack.h"
#include "foundation/uHashTable.h"

namespace {

void ReadAll(zuv::THashFilePack& pack) {
    zuv::TFilePack& a = *pack.Archive();
    auto look = [&](const std::string& name) {
        const int64_t found = pack.IndexOf(name);
        if (found >= int64_t(a.EntryCount())) __builtin_trap();
        if (pack.Contains(name) != (found >= 0)) __builtin_trap();
        if (found >= 0) a.EntryName(uint32_t(found));
        try {
            pack.Read(name);
        } catch (const zuv::EPackReadError&) {
        }
    };
    for (bool check : {false, true}) {
        zuv::SetFilePackChecksumCheck(check);
        for (uint32_t i = 0; i < a.EntryCount() && i < 4096; ++i) {
            look(a.EntryName(i));
            a.ReadEntry(i);
        }
    }
    zuv::SetFilePackChecksumCheck(false);
    if (zuv::THashTable* external = pack.ExternalIndex()) {
        int names = 0;
        external->ForEach([&](const std::string& name, const uint8_t*) {
            if (++names <= 256) look(name);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string archive(reinterpret_cast<const char*>(data), size), hash;
    bool withHash = false;
    if (size >= 8 && std::memcmp(data + size - 4, "HASH", 4) == 0) {
        uint32_t length;
        std::memcpy(&length, data + size - 8, 4);
        if (length <= size - 8) {
            hash = archive.substr(size - 8 - length, length);
            archive.resize(size - 8 - length);
            withHash = true;
        }
    }
    auto pack = zuv::THashFilePack::FromBytes(std::move(archive), withHash ? &hash : nullptr);
    if (pack->OpenFailed() || !pack->Archive()) return 0;
    ReadAll(*pack);
    return 0;
}
