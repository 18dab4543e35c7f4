// Window icon reader on arbitrary bytes: it must fail cleanly, never over-read or over-allocate.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphics/uIconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuv::TPixelBuffer p;
    zuv::DecodeIcon(std::string_view(reinterpret_cast<const char*>(data), size), p);
    return 0;
}
