/*
 * Reads and writes a container that holds a picture as one or two encoded parts behind a short
 * header: a magic text, a type byte and two part lengths. Types 0 and 1 keep the whole picture in
 * part 1 as BMP or PNG; types 2 to 4 keep colour in part 1 and alpha in part 2 as a separate mask.
 * Decoding cuts out both parts, decodes the colour, zeroes its alpha and then fills it from the
 * mask. Writing encodes both parts in memory before the container is put together.
 */
#include "graphics/uARGBSaveFile.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zuv {
namespace {

const char kMagic[] = "ARGBSaveData1";
constexpr size_t kMagicSize = 16;

// The stored field is 16 bytes and the text 13, so a field without a zero byte counts as 16 long
// and fails the length test.
bool MagicMatches(const std::string& field) {
    // The text up to the first zero byte, compared without regard to ASCII letter case.
    size_t n = field.find('\0');
    if (n == std::string::npos) n = field.size();
    if (n != std::strlen(kMagic)) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(field[i]);
        unsigned char b = static_cast<unsigned char>(kMagic[i]);
        // Only A to Z are folded, by hand, so the result does not depend on the locale; other
        // bytes must match exactly.
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

[[noreturn]] void Bad(const std::string& why) { throw EZuvError("argb container: " + why); }

// Turns the decoder's false result into an exception that names the part.
void DecodeJpegPart(const std::string& part, TPictureTarget& target, bool asGrey, const char* which) {
    if (!DecodeJpeg(reinterpret_cast<const uint8_t*>(part.data()), part.size(), target, asGrey))
        Bad(std::string(which) + " is not a readable JPEG");
}

void DecodePngPart(const std::string& part, TPictureTarget& target) {
    if (part.empty()) Bad("a PNG part is missing");
    TMemoryStream s(part);
    DecodePng(s, target);
}

// Every alpha byte of the picture becomes the green byte of the mask at the same place, over the
// area both share. Pixels the mask does not reach keep the alpha they had (0).
void ApplyMask(TPictureTarget& picture, const TPixelBuffer& mask) {
    const int32_t w = std::min(picture.PictureWidth(), mask.PictureWidth());
    const int32_t h = std::min(picture.PictureHeight(), mask.PictureHeight());
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* dst = picture.Row(y);
        const uint32_t* m = mask.Row(y);
        // Green sits in bits 8-15, so a shift by 16 lands it in the alpha byte: mask pixel
        // 0xFF808080 gives alpha 0x80.
        for (int32_t x = 0; x < w; ++x) dst[x] = (dst[x] & 0x00FFFFFFu) | ((m[x] & 0x0000FF00u) << 16);
    }
}

void ClearAlpha(TPictureTarget& picture) {
    for (int32_t y = 0; y < picture.PictureHeight(); ++y) {
        uint32_t* row = picture.Row(y);
        for (int32_t x = 0; x < picture.PictureWidth(); ++x) row[x] &= 0x00FFFFFFu;
    }
}

std::string ReadPart(TStreamReader& in, int32_t length, const char* which) {
    // Must come before the size comparison: a negative length cast to size_t would become huge.
    // Zero or negative means the part is absent.
    if (length <= 0) return {};
    if (size_t(length) > in.Remaining())
        Bad(std::string(which) + " claims " + std::to_string(length) + " bytes but only " +
            std::to_string(in.Remaining()) + " remain");
    return in.Bytes(size_t(length));
}

}  // namespace

// False means a wrong magic or a type above 4; damage found after that raises an error instead.
bool DecodeArgbSaveFile(TMemoryStream& stream, TPictureTarget& target) {
    TStreamReader in(stream, "argb container");
    in.Need(kArgbHeaderSize);
    if (!MagicMatches(in.Bytes(kMagicSize))) return false;
    const uint8_t type = in.U8();
    const int32_t l1 = in.I32();
    const int32_t l2 = in.I32();
    if (type > 4) return false;
    const std::string part1 = ReadPart(in, l1, "part 1");
    // Read for every type, so an overlong second length is refused even for types 0 and 1, which
    // ignore this part.
    const std::string part2 = ReadPart(in, l2, "part 2");

    switch (type) {
        case 0: {
            if (part1.empty()) Bad("the bitmap part is missing");
            TMemoryStream s(part1);
            DecodeBmp(s, target, 0);
            return true;
        }
        case 1:
            DecodePngPart(part1, target);
            return true;
        default:
            break;
    }
    if (type == 4) {
        DecodePngPart(part1, target);
    } else {
        DecodeJpegPart(part1, target, false, "the colour part");
    }
    // Has to run between colour decoding and masking: a mask smaller than the picture then leaves
    // the uncovered pixels at alpha 0 rather than at whatever the decoder set.
    ClearAlpha(target);
    TPixelBuffer mask;
    if (type == 3) {
        DecodePngPart(part2, mask);
    } else {
        // Grey masks are decoded as true grey levels, so white gives alpha 255.
        DecodeJpegPart(part2, mask, true, "the mask part");
    }
    ApplyMask(target, mask);
    return true;
}

void WriteArgbContainer(TMemoryStream& out, uint8_t type, std::string_view part1,
                        std::string_view part2) {
    // Lengths are stored as signed 32-bit values; a larger one would turn negative and be read
    // back as an absent part.
    if (part1.size() > 0x7FFFFFFF || part2.size() > 0x7FFFFFFF) Bad("a part is too large to store");
    TStreamWriter w(out);
    // Zero-filled, so the three bytes after the text are the padding at which MagicMatches stops.
    char magic[kMagicSize] = {};
    std::memcpy(magic, kMagic, std::strlen(kMagic));
    w.Bytes(std::string_view(magic, kMagicSize));
    w.U8(type);
    w.I32(int32_t(part1.size()));
    w.I32(int32_t(part2.size()));
    w.Bytes(part1);
    w.Bytes(part2);
}

// Quality matters only for the JPEG parts, in types 2 to 4. An unknown type raises before anything
// reaches the output stream.
void WriteArgbSaveFile(TMemoryStream& out, uint8_t type, const TPixelBuffer& picture, int quality) {
    const int32_t w = picture.PictureWidth(), h = picture.PictureHeight();
    if (w <= 0 || h <= 0) Bad("cannot write an empty picture");
    const size_t stride = size_t(w);
    TMemoryStream p1, p2;
    // The alpha channel as a picture whose grey (and so green) level is the alpha.
    auto alphaPlane = [&] {
        std::vector<uint8_t> a(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) a[size_t(y) * stride + size_t(x)] = uint8_t(picture.At(x, y) >> 24);
        return a;
    };
    switch (type) {
        case 0:
            EncodeBmp(p1, picture.Data(), w, h, stride);
            break;
        case 1:
            EncodePng(p1, picture.Data(), w, h, stride, true);
            break;
        case 2:
            EncodeJpeg(p1, picture.Data(), w, h, stride, quality);
            // The temporary vector lives until the end of this statement, so its pointer stays
            // valid during the call.
            EncodeGreyJpeg(p2, alphaPlane().data(), w, h, stride, quality);
            break;
        case 3: {
            EncodeJpeg(p1, picture.Data(), w, h, stride, quality);
            std::vector<uint8_t> a = alphaPlane();
            TPixelBuffer mask;
            mask.Allocate(w, h);
            // The multiplication repeats the alpha in blue, green and red: 0x80 becomes
            // 0xFF808080, whose green byte ApplyMask reads back.
            for (size_t i = 0; i < a.size(); ++i) mask.Data()[i] = 0xFF000000u | (uint32_t(a[i]) * 0x010101u);
            EncodePng(p2, mask.Data(), w, h, stride, false);
            break;
        }
        case 4:
            EncodePng(p1, picture.Data(), w, h, stride, false);
            EncodeGreyJpeg(p2, alphaPlane().data(), w, h, stride, quality);
            break;
        default:
            Bad("type " + std::to_string(type) + " does not exist");
    }
    WriteArgbContainer(out, type, p1.Bytes(), p2.Bytes());
}

}  // namespace zuv
