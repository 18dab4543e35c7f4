// PairExpand on arbitrary bytes: it must refuse damage without overrunning or looping, and what it
// accepts must survive a compress/expand round trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/uMiscCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string out;
    if (!zuv::PairExpandBytes(std::string_view(reinterpret_cast<const char*>(data), size), out)) return 0;
    if (out.size() > 1 << 20) return 0;  // keep each run quick
    std::string again;
    if (!zuv::PairExpandBytes(zuv::PairCompressBytes(out), again) || again != out) std::abort();
    return 0;
}
