// ReadSealedBlock on arbitrary bytes: null or a payload whose checksum matches.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/uMiscCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuv::TMemoryStream s(data, size);
    auto payload = zuv::ReadSealedBlock(s);
    if (!payload) return 0;
    // The seal adds 12 bytes to the payload, so a 20-byte input can yield at most 8. This also
    // keeps the prefix compared below inside the input.
    if (payload->Size() + 12 > size) std::abort();
    zuv::TMemoryStream resealed;
    if (!zuv::WriteSealedBlock(payload.get(), &resealed)) std::abort();
    if (resealed.Bytes() != std::string(reinterpret_cast<const char*>(data), payload->Size() + 12)) std::abort();
    return 0;
}
