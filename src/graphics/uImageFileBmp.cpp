// Windows bitmap reader and writer.
#include <algorithm>
#include <array>
#include <cstring>

#include "graphics/uImageFile.h"

namespace zuv {
namespace {

// With a 40-byte header, kBitFields is followed by three masks and kAlphaBitFields by a fourth one
// for alpha.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

[[noreturn]] void Bad(const std::string& why) { throw EZuvError("bitmap: " + why); }

// One colour channel described by a bit mask, scaled to 0-255.
struct TChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit TChannel(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        // The largest value the channel can hold once shifted down: mask 0x7C00 gives shift 10 and
        // max 31.
        max = m >> shift;
        // A mask with holes is unusual but harmless: treat it as its span.
    }
    uint8_t Get(uint32_t v) const {
        // A missing mask leaves max at 0, so this return also prevents a division by zero below.
        if (!mask) return 0;
        uint64_t c = (v & mask) >> shift;
        // Scales with rounding: 16 of 31 becomes (4080 + 15) / 31 = 132, and 31 of 31 becomes 255.
        // The value is held in 64 bits because a wide mask times 255 would overflow 32.
        return uint8_t((c * 255 + max / 2) / max);
    }
};

// What ReadInfo takes from either kind of header, already checked for size, depth and compression
// when it is returned.
struct TBmpInfo {
    int32_t width = 0;
    int32_t height = 0;  // positive, after taking out the direction
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kRgb;
    // Palette entries the file states; 0 stands for the full table of the depth.
    uint32_t colours = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool core = false;                 // 12-byte header: 3-byte palette entries
};

// Bytes of a stored row, padded to a multiple of 4: width 3 at 24 bits is 72 bits, (72 + 31) / 32
// * 4 = 12 bytes.
uint32_t RowBytes(int32_t width, int bits) { return uint32_t((uint64_t(width) * bits + 31) / 32 * 4); }

// Fills rows of a palette picture decoded by run-length codes. Pixels a file never reaches (and
// indexes past the palette) are black with the alpha every bitmap below 32 bits gets.
class TRleDecoder {
public:
    TRleDecoder(TStreamReader& in, const TBmpInfo& info, const std::vector<uint32_t>& palette,
                TPictureTarget& target, uint32_t blank)
        : in_(in), info_(info), palette_(palette), target_(target), blank_(blank) {}

    void Run() {
        // The codes may jump over pixels or stop early, so every pixel gets its blank value first.
        for (int32_t row = 0; row < info_.height; ++row) std::fill_n(target_.Row(row), info_.width, blank_);
        const bool four = info_.compression == kRle4;
        int32_t x = 0, y = 0;  // y counts rows from the bottom
        // Data that run out between two codes end the picture without an error, and the rest stays
        // blank.
        while (in_.Remaining() >= 2 && y < info_.height) {
            uint8_t n = in_.U8(), c = in_.U8();
            if (n > 0) {
                for (int i = 0; i < n; ++i) {
                    // At 4 bits a run alternates the two halves of its byte, high half first:
                    // count 5 with byte 0x12 gives 1, 2, 1, 2, 1.
                    uint8_t index = four ? ((i & 1) ? (c & 15) : (c >> 4)) : c;
                    Put(x++, y, index);
                }
                continue;
            }
            if (c == 0) {  // end of line
                x = 0;
                ++y;
            } else if (c == 1) {  // end of bitmap
                return;
            } else if (c == 2) {  // move right and up
                // The move is relative, so x keeps its column when only y changes, unlike the
                // end-of-line code, which returns it to 0.
                x += in_.U8();
                y += in_.U8();
            } else {  // c literal indexes, padded to a 16-bit boundary
                // Two indexes share a byte at 4 bits: c = 5 takes 3 bytes, and since 3 is odd one
                // padding byte is skipped after them.
                size_t bytes = four ? (c + 1) / 2 : c;
                // Takes no more than the data still hold; the loop below stops at the bytes it
                // really got.
                std::string lit = in_.Bytes(std::min(bytes, in_.Remaining()));
                for (int i = 0; i < c && size_t(four ? i / 2 : i) < lit.size(); ++i) {
                    uint8_t b = uint8_t(lit[four ? i / 2 : i]);
                    Put(x++, y, four ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
                }
                if ((bytes & 1) && in_.Remaining()) in_.Skip(1);
            }
        }
    }

private:
    void Put(int32_t x, int32_t y, uint8_t index) {
        // A run that passes the right edge is cut off here and does not wrap into the next row.
        if (x < 0 || x >= info_.width || y < 0 || y >= info_.height) return;
        uint32_t c = index < palette_.size() ? palette_[index] : blank_;
        // y counts from the bottom while target rows count from the top: in a picture 10 rows
        // high, y = 0 lands in row 9.
        target_.Row(info_.height - 1 - y)[x] = c;
    }

    TStreamReader& in_;
    const TBmpInfo& info_;
    const std::vector<uint32_t>& palette_;
    TPictureTarget& target_;
    uint32_t blank_;
};

TBmpInfo ReadInfo(TStreamReader& in) {
    TBmpInfo info;
    uint32_t headerSize = in.U32();
    // Held in 64 bits so that negating the lowest 32-bit height does not overflow.
    int64_t height = 0;
    if (headerSize == 12) {
        info.core = true;
        info.width = in.U16();
        height = int16_t(in.U16());
        in.U16();  // planes
        info.bits = in.U16();
    } else if (headerSize >= 40 && headerSize <= 124) {
        info.width = in.I32();
        height = in.I32();
        in.U16();  // planes
        info.bits = in.U16();
        info.compression = in.U32();
        in.Skip(12);  // image size, resolution
        info.colours = in.U32();
        in.U32();  // important colours
        uint32_t rest = headerSize - 40;
        bool fields = info.compression == kBitFields || info.compression == kAlphaBitFields;
        // The three colour masks are read even when the compression does not use them, as they are
        // part of any header with 12 or more bytes beyond the first 40.
        if (rest >= 12 || fields) {
            // Version 4 and 5 headers carry the masks inside; a 40-byte header with bit fields
            // has them right after it.
            info.masks[0] = in.U32();
            info.masks[1] = in.U32();
            info.masks[2] = in.U32();
            uint32_t used = 12;
            // The alpha mask is present if the header has room for it (56 bytes or more), or if it
            // trails a short header whose compression announces it.
            if (rest >= 16 || (rest < 12 && info.compression == kAlphaBitFields)) {
                info.masks[3] = in.U32();
                used = 16;
            }
            // Steps over the remainder of a longer header: at 108 bytes rest is 68, of which 16
            // are read and 52 skipped. With a 40-byte header the masks lay outside it and nothing
            // is left.
            if (rest >= used) in.Skip(rest - used);
        } else {
            in.Skip(rest);
        }
    } else {
        Bad("unknown information header size " + std::to_string(headerSize));
    }
    if (height < 0) {
        info.topDown = true;
        height = -height;
    }
    // Comes before the narrowing to 32 bits and also refuses a height of 0.
    CheckPictureSize(info.width, height, "bitmap");
    info.height = int32_t(height);
    switch (info.bits) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: Bad("unsupported depth of " + std::to_string(info.bits) + " bits");
    }
    // Run-length codes fit only their own depth, and bit fields only 16 and 32 bits; plain rows go
    // with every depth accepted above.
    bool ok = info.compression == kRgb ||
              (info.compression == kRle8 && info.bits == 8) ||
              (info.compression == kRle4 && info.bits == 4) ||
              ((info.compression == kBitFields || info.compression == kAlphaBitFields) &&
               (info.bits == 16 || info.bits == 32));
    if (!ok)
        Bad("unsupported compression " + std::to_string(info.compression) + " at " +
            std::to_string(info.bits) + " bits");
    if (info.topDown && (info.compression == kRle8 || info.compression == kRle4))
        Bad("run-length rows cannot be top-down");
    return info;
}

}  // namespace

int DecodeBmp(TMemoryStream& stream, TPictureTarget& target, uint8_t otherAlpha) {
    TStreamReader in(stream, "bitmap");
    // The file's data offset counts from the "BM" signature, so the start is remembered for
    // bitmaps that do not begin at position 0.
    const size_t base = stream.Position();
    if (in.U16() != 0x4D42) Bad("no \"BM\" signature");
    in.Skip(8);  // file size, reserved
    const uint32_t dataOffset = in.U32();
    TBmpInfo info = ReadInfo(in);

    std::vector<uint32_t> palette;
    if (info.bits <= 8) {
        uint32_t full = 1u << info.bits;
        // A stated count above what the depth can index is cut to the full table: 300 colours at 8
        // bits become 256.
        uint32_t count = info.colours == 0 || info.colours > full ? full : info.colours;
        size_t entry = info.core ? 3 : 4;
        // Makes sure the whole table is there before memory is taken for it.
        in.Need(count * entry);
        palette.resize(count);
        for (auto& c : palette) {
            uint8_t b = in.U8(), g = in.U8(), r = in.U8();
            if (!info.core) in.U8();
            c = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
            // The alpha is put into the palette itself, so the pixel loops can copy entries
            // unchanged.
            if (otherAlpha != 255) c = (c & 0x00FFFFFFu) | (uint32_t(otherAlpha) << 24);
        }
    }
    // Pixel data start where the file header says, unless that points into the headers (some
    // writers leave it 0); then they follow the palette.
    size_t pixels = base + dataOffset;
    if (dataOffset == 0 || pixels < stream.Position()) pixels = stream.Position();
    stream.Seek(pixels);

    // The length of run-length data cannot be worked out from the picture size, so this branch
    // comes before the length check and leaves the stream wherever the codes ended.
    if (info.compression == kRle8 || info.compression == kRle4) {
        target.Allocate(info.width, info.height);
        TRleDecoder(in, info, palette, target, uint32_t(otherAlpha) << 24).Run();
        return info.bits;
    }

    const uint32_t rowBytes = RowBytes(info.width, info.bits);
    // The last row need not be padded; anything shorter than that is a damaged file.
    const uint64_t need = uint64_t(rowBytes) * (info.height - 1) + (uint64_t(info.width) * info.bits + 7) / 8;
    if (need > in.Remaining())
        Bad("pixel data need " + std::to_string(need) + " bytes but only " +
            std::to_string(in.Remaining()) + " remain");
    target.Allocate(info.width, info.height);

    bool fields = info.compression == kBitFields || info.compression == kAlphaBitFields;
    // Plain 16-bit pixels are 5-5-5, whatever masks a longer header may have brought along.
    if (!fields && info.bits == 16) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
    }
    const TChannel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]), alpha(info.masks[3]);
    // True when the stored words already have the layout of the target, so that rows can be copied
    // whole. A zero alpha mask still qualifies, because the fourth byte is kept in that case too.
    const bool plain32 = info.bits == 32 && (!fields || (info.masks[0] == 0xFF0000 &&
                                                          info.masks[1] == 0xFF00 &&
                                                          info.masks[2] == 0xFF &&
                                                          (info.masks[3] == 0 || info.masks[3] == 0xFF000000u)));
    const uint32_t other = uint32_t(otherAlpha) << 24;
    // The loops read this memory directly, without the reader's checks; the comparison with `need`
    // above is what bounds them.
    const uint8_t* data = stream.Data() + pixels;

    for (int32_t r = 0; r < info.height; ++r) {
        const uint8_t* src = data + size_t(r) * rowBytes;
        uint32_t* dst = target.Row(info.topDown ? r : info.height - 1 - r);
        const int32_t w = info.width;
        switch (info.bits) {
            case 1: case 4: case 8: {
                const int per = 8 / info.bits;
                const uint32_t mask = (1u << info.bits) - 1;
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t byte = src[x / per];
                    // The first pixel is in the highest bits: at 4 bits x = 0 shifts by 4 and x =
                    // 1 by 0, at 1 bit x = 0 shifts by 7.
                    int shift = 8 - info.bits * (x % per + 1);
                    uint32_t index = (byte >> shift) & mask;
                    dst[x] = index < palette.size() ? palette[index] : other;
                }
                break;
            }
            case 16:
                for (int32_t x = 0; x < w; ++x) {
                    uint32_t v = uint32_t(src[2 * x]) | (uint32_t(src[2 * x + 1]) << 8);
                    dst[x] = other | (uint32_t(red.Get(v)) << 16) | (uint32_t(green.Get(v)) << 8) |
                             blue.Get(v);
                }
                break;
            case 24:
                for (int32_t x = 0; x < w; ++x)
                    dst[x] = other | (uint32_t(src[3 * x + 2]) << 16) | (uint32_t(src[3 * x + 1]) << 8) |
                             src[3 * x];
                break;
            case 32:
                if (plain32) {
                    std::memcpy(dst, src, size_t(w) * 4);
                } else {
                    for (int32_t x = 0; x < w; ++x) {
                        uint32_t v;
                        std::memcpy(&v, src + 4 * x, 4);
                        uint32_t a = info.masks[3] ? alpha.Get(v) : (v >> 24);
                        dst[x] = (a << 24) | (uint32_t(red.Get(v)) << 16) |
                                 (uint32_t(green.Get(v)) << 8) | blue.Get(v);
                    }
                }
                break;
        }
    }
    // Ends right after the last pixel byte; padding of the final row, if present, is not consumed.
    stream.Seek(pixels + need);
    return info.bits;
}

void EncodeBmp(TMemoryStream& stream, const uint32_t* rows, int32_t width, int32_t height,
               size_t stride) {
    // The sides are multiplied as unsigned 64-bit values, which hold the product of any two
    // positive sides times 4.
    const uint64_t bytes = uint64_t(uint32_t(width)) * uint32_t(height) * 4;
    if (width <= 0 || height <= 0 || bytes > 0xFFFFFFFFull - 54)
        Bad("cannot write a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
    const uint32_t imageBytes = uint32_t(bytes);
    TStreamWriter w(stream);
    w.U16(0x4D42);
    // 54 is the 14-byte file header plus the 40-byte information header. The total has to fit this
    // 32-bit field, which is why larger pictures are refused above.
    w.U32(54 + imageBytes);
    w.U32(0);
    w.U32(54);
    w.U32(40);
    w.I32(width);
    // A positive height declares bottom-up rows, so the loop below must start with the last row.
    w.I32(height);
    w.U16(1);
    w.U16(32);
    w.U32(kRgb);
    w.U32(imageBytes);
    w.U32(2835);  // 72 dots per inch
    w.U32(2835);
    w.U32(0);
    w.U32(0);
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint32_t* row = rows + size_t(y) * stride;
        // The words are already blue, green, red, alpha in memory on this little-endian target.
        stream.Write(row, size_t(width) * 4);
    }
}

}  // namespace zuv
