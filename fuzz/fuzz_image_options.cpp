// Random option texts on a small picture whose size comes from the first two bytes. Whatever the
// text, the result keeps the picture's size and the source is never changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "graphics/ARGB8888Effects.h"

using namespace zuv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int w = 1 + data[0] % 24, h = 1 + data[1] % 24;
    TARGB8888 src;
    src.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src.Row(y)[x] = uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u);
    const uint32_t probe = src.Row(h - 1)[w - 1];
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    auto out = ApplyImageOptions(&src, text);
    if (!text.empty() && (!out || out->Width() != w || out->Height() != h)) std::abort();
    if (src.Row(h - 1)[w - 1] != probe) std::abort();
    return 0;
}
