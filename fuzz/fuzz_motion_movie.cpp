// The motion movie decoder on arbitrary bytes: open, then seek and decode a few frames chosen by
// the last bytes of the input. Damaged links, distances and sizes must neither crash nor hang.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "animation/uMovieDecoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zuv::SetMaxPicturePixels(1u << 22);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuv::TMotionMovie movie;
    movie.Open(std::make_unique<zuv::TMemoryStream>(data, size));
    const int32_t n = movie.FrameCount();
    movie.Decode();
    for (size_t i = 0; i < 4 && i < size; ++i) {
        const uint8_t b = data[size - 1 - i];
        if (b & 1) movie.SeekTime(int32_t(b) * 40);
        else movie.SeekFrame(n > 0 ? int32_t(b) % n : b);
        movie.Decode();
    }
    movie.SeekFrame(n - 1);
    movie.Decode();
    return 0;
}
