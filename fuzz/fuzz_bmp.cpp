// Windows bitmap reader on arbitrary bytes: it must fail cleanly, never over-read or over-allocate.
#include <cstddef>
#include <cstdint>

#include "graphics/uImageFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zuv::SetMaxPicturePixels(1u << 22);  // keep huge announced pictures cheap
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuv::TMemoryStream s(data, size);
    zuv::TPixelBuffer p;
    try {
        zuv::DecodeBmp(s, p, 255);
    } catch (const zuv::EZuvError&) {
    }
    return 0;
}
