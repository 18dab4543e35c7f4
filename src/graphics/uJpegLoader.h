// Row-streaming JPEG decoder: decodes one JPEG held in a memory stream and hands its rows to
// hooks without building a picture, so the motion movie can decode straight into its frame.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

class TJpegLoader {
public:
    // Row formats passed to the header hook.
    static constexpr int kGreyRows = 3;    // one byte per pixel
    static constexpr int kColourRows = 6;  // three bytes per pixel: blue, green, red

    using THeaderHook = std::function<void(int32_t width, int32_t height, int format)>;
    using TRowHook = std::function<void(const uint8_t* row, int32_t y)>;

    THeaderHook OnHeader;
    TRowHook OnColourRow;  // colour pictures
    TRowHook OnGreyRow;    // grey pictures: the bytes are grey levels 0-255

    // False when the stream is absent or empty, or when the data are refused or damaged (rows
    // delivered until then stay delivered); true when every row was delivered. A picture larger
    // than the readers' limits is refused before the header hook is called.
    bool Decode(TMemoryStream* stream);

    const std::vector<uint8_t>& RowBuffer() const { return row_; }

private:
    std::vector<uint8_t> row_;
};

}  // namespace zuv
