// Both JPEG decoders on arbitrary bytes: the whole-picture reader (colour and grey) and the
// row-streaming decoder. libjpeg's fatal errors must come back as a refusal.
#include <cstddef>
#include <cstdint>

#include "graphics/uImageFile.h"
#include "graphics/uJpegLoader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zuv::SetMaxPicturePixels(1u << 22);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuv::TPixelBuffer p;
    zuv::DecodeJpeg(data, size, p, (size & 1) != 0);
    zuv::TMemoryStream s(data, size);
    zuv::TJpegLoader loader;
    int32_t width = 0;
    uint64_t sum = 0;
    loader.OnHeader = [&](int32_t w, int32_t, int) { width = w; };
    loader.OnColourRow = [&](const uint8_t* row, int32_t) { sum += row[3 * size_t(width) - 1]; };
    loader.OnGreyRow = [&](const uint8_t* row, int32_t) { sum += row[size_t(width) - 1]; };
    loader.Decode(&s);
    return sum == 1 ? 1 : 0;  // uses the rows so the reads cannot be optimised away
}
