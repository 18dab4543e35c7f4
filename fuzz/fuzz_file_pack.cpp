// Opening an archive held in memory and reading every entry, with and without checksum checks.
// A damaged archive must fail to open (or raise the name index's exception); a damaged entry must
// read as null.
#include <cstdint>
#include <string>

#include "foundation/uFilePack.h"
#include "foundation/uHashTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<zuv::TFilePack> pack;
    try {
        pack = zuv::TFilePack::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const zuv::EHashTableError&) {
        return 0;
    }
    if (pack->OpenFailed()) return 0;
    for (bool check : {false, true}) {
        zuv::SetFilePackChecksumCheck(check);
        for (uint32_t i = 0; i < pack->EntryCount() && i < 4096; ++i) {
            pack->IndexOf(pack->EntryName(i));
            pack->ReadEntry(i);
        }
    }
    zuv::SetFilePackChecksumCheck(false);
    return 0;
}
