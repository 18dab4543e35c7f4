// PairExpand on arbitrary bytes: it must refuse damage without overrunning or looping, and what it
// accepts must survive a compress/expand round trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/uMiscCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Tiny inputs can legally declare and produce up to 64 MiB; those runs are slow and exercise
    // nothing new, so only declarations up to 64 KiB (and refused ones above the limit) are run.
    if (size >= 12) {
        const bool magic = data[0] == 0x31 && data[1] == 0x50 && data[2] == 0x43 && data[3] == 0xFF;
        const uint8_t* d = magic ? data + 8 : data;
        const uint32_t declared = uint32_t(d[0]) | (uint32_t(d[1]) << 8) | (uint32_t(d[2]) << 16) | (uint32_t(d[3]) << 24);
        if (declared > (1u << 16) && declared <= zuv::kPairExpandLimit) return 0;
    }
    std::string out;
    if (!zuv::PairExpandBytes(std::string_view(reinterpret_cast<const char*>(data), size), out)) return 0;
    if (out.size() > 1 << 16) return 0;  // keep each run quick
    std::string again;
    if (!zuv::PairExpandBytes(zuv::PairCompressBytes(out), again) || again != out) std::abort();
    return 0;
}
