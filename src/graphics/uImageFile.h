// Picture file readers and writers: Windows bitmaps, PNG, JPEG and the engine's ".argb" container.
// The readers decode into a TPictureTarget, so a picture goes straight into the rows of the image
// that will hold it; TPixelBuffer is the plain in-memory target. Pixels are 32-bit 0xAARRGGBB words
// (bytes blue, green, red, alpha in memory), rows top-down.
//
// Every reader checks the sizes a file states before it allocates or copies anything: a side
// above kMaxPictureSide or more than MaxPicturePixels() pixels is refused, and lengths are
// bounded by the bytes that remain. Failures are reported as EZuvError with what was wrong.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

// Largest width or height any reader accepts.
constexpr int32_t kMaxPictureSide = 32767;
// Largest pixel count a reader accepts (64 Mi pixels, 256 MiB by default). Fuzz targets lower it
// so that a tiny file announcing a huge picture stays cheap.
uint64_t MaxPicturePixels();
void SetMaxPicturePixels(uint64_t pixels);
// Throws EZuvError (naming `what`) unless 0 < width, height <= kMaxPictureSide and the pixel count
// is within MaxPicturePixels().
void CheckPictureSize(int64_t width, int64_t height, const char* what);

// Receives a decoded picture: Allocate once with the size (all pixels 0), then rows top-down.
class TPictureTarget {
public:
    virtual ~TPictureTarget() = default;
    virtual void Allocate(int32_t width, int32_t height) = 0;
    virtual uint32_t* Row(int32_t y) = 0;
    virtual int32_t PictureWidth() const = 0;
    virtual int32_t PictureHeight() const = 0;
};

// A picture held in one top-down block of width x height words.
class TPixelBuffer : public TPictureTarget {
public:
    void Allocate(int32_t width, int32_t height) override;
    uint32_t* Row(int32_t y) override { return pixels_.data() + size_t(y) * size_t(width_); }
    const uint32_t* Row(int32_t y) const { return pixels_.data() + size_t(y) * size_t(width_); }
    int32_t PictureWidth() const override { return width_; }
    int32_t PictureHeight() const override { return height_; }
    uint32_t At(int32_t x, int32_t y) const { return Row(y)[x]; }
    uint32_t* Data() { return pixels_.data(); }
    const uint32_t* Data() const { return pixels_.data(); }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    void Reset();

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

// The lower-cased extension of a name including its dot (".png"), or empty. Folder separators
// ("\" and "/") end the search, so "a.b\c" has none.
std::string ExtensionOf(const std::string& name);

// --- Windows bitmaps ---------------------------------------------------------------------------
// Reads a bitmap starting at the stream's position: 1, 4 and 8 bits with a palette (uncompressed,
// RLE8, RLE4), 16 bits (5-5-5 or bit fields), 24 bits, 32 bits (plain or bit fields); bottom-up or
// top-down rows. A 32-bit bitmap keeps its fourth byte (or its alpha mask) as alpha; every other
// depth gets `otherAlpha`. Returns the bit depth read.
int DecodeBmp(TMemoryStream& stream, TPictureTarget& target, uint8_t otherAlpha);
// Writes an uncompressed 32-bit bitmap, rows bottom-up, bytes blue, green, red, alpha.
// `rows` holds `height` top-down rows of `width` words, each `stride` words apart.
void EncodeBmp(TMemoryStream& stream, const uint32_t* rows, int32_t width, int32_t height,
               size_t stride);

// --- PNG -------------------------------------------------------------------------------------
// Decodes a PNG that starts at the stream's position. The alpha of the result is the file's alpha
// channel for grey+alpha and colour+alpha images and 255 for every other kind (a palette's
// transparency entries are not an alpha channel). Returns whether the file had an alpha channel.
bool DecodePng(TMemoryStream& stream, TPictureTarget& target);
// Writes an 8-bit colour PNG, with the alpha channel or without. Used by the tools and the
// container writer; the engine itself reads PNG only.
void EncodePng(TMemoryStream& stream, const uint32_t* rows, int32_t width, int32_t height,
               size_t stride, bool withAlpha);

// --- JPEG (the wrapper lives with the row-streaming decoder in uJpegLoader) -------------------------
// Decodes a whole JPEG held in `data` with the accurate transform. Colour (and grey) pictures come
// out as colour pixels with alpha 255; with `asGrey` every pixel is (g, g, g, 255) where g is the
// picture's grey level (colour files are converted). Returns false on a refused or damaged file.
bool DecodeJpeg(const uint8_t* data, size_t size, TPictureTarget& target, bool asGrey);
// Writes a baseline colour JPEG of the pixels (alpha dropped) at quality 0-100.
void EncodeJpeg(TMemoryStream& stream, const uint32_t* rows, int32_t width, int32_t height,
                size_t stride, int quality);
// Writes a baseline one-channel JPEG of `grey` (height rows of width bytes, `stride` bytes apart).
void EncodeGreyJpeg(TMemoryStream& stream, const uint8_t* grey, int32_t width, int32_t height,
                    size_t stride, int quality);

// --- Dispatch by extension -----------------------------------------------------------------------
// What the readers of LoadFromStream do, chosen by `extension` (".bmp", ".jpg", ".png", ".argb",
// compared exactly): ".bmp" reads from the position, ".jpg" and ".argb" rewind to 0, ".png" skips
// four leading bytes unless they are the PNG signature. Returns false for an unknown extension,
// a refused JPEG (after the refusal notice) or an ".argb" whose magic or type is wrong; throws
// EZuvError when a bitmap, PNG or container part is damaged. After false or an error the target
// may hold a partial picture, which the caller discards.
bool DecodePictureFile(TMemoryStream& stream, const std::string& extension, TPictureTarget& target);

// The notice shown when a JPEG is refused; by default it goes to the error log without stopping
// scripts. The engine installs its modal message box here.
using TJpegRefusedNotice = void (*)(const std::string& text);
void SetJpegRefusedNotice(TJpegRefusedNotice notice);
void ShowJpegRefusedNotice();

}  // namespace zuv
