// PNG reader (through the ".png" choice, with its signature handling) on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "graphics/uImageFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zuv::SetMaxPicturePixels(1u << 22);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuv::TMemoryStream s(data, size);
    zuv::TPixelBuffer p;
    try {
        zuv::DecodePictureFile(s, ".png", p);
    } catch (const zuv::EZuvError&) {
    }
    return 0;
}
