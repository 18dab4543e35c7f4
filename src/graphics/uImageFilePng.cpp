// PNG reader and writer over libpng. This is the only file of the engine that includes png.h.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "graphics/uImageFile.h"

namespace zuv {
namespace {

struct TPngContext {
    TMemoryStream* stream = nullptr;
    char message[200] = "";
};

void OnPngError(png_structp png, png_const_charp text) {
    auto* ctx = static_cast<TPngContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

// libpng only warns about a chunk longer than the chunk limit and then reads it whole; for the
// engine that is a damaged file, refused before anything is read or allocated for it.
void OnPngWarning(png_structp png, png_const_charp text) {
    if (text && std::strstr(text, "chunk data is too large")) png_error(png, text);
}

void ReadPngBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* ctx = static_cast<TPngContext*>(png_get_io_ptr(png));
    if (ctx->stream->Read(out, n) != n) png_error(png, "the data end inside the picture");
}

// Everything between png_create_read_struct and png_destroy_read_struct lives here, so a
// longjmp from libpng skips no C++ object with a destructor. Returns an error text or null.
const char* ReadPng(png_structp png, png_infop info, TPictureTarget& target, bool& hasAlpha,
                    TPngContext& ctx) {
    if (setjmp(png_jmpbuf(png))) return ctx.message;
    png_set_read_fn(png, &ctx, ReadPngBytes);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u << 20);
    // Every chunk the engine does not read is skipped unread (texts, profiles, colour hints, and
    // chunks unknown to libpng; -1 names all the ancillary chunks libpng knows except tRNS): only
    // the header, the palette and the image data matter. Only a real alpha channel gives alpha: a
    // palette's or a key colour's transparency does not, so tRNS is skipped too (libpng would
    // otherwise expand it into an alpha channel).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static const png_byte kTrns[5] = {'t', 'R', 'N', 'S', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTrns, 1);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0;
    uint64_t limit = MaxPicturePixels();
    if (uint64_t(w) * h > limit) {
        std::snprintf(ctx.message, sizeof ctx.message, "%ux%u pixels are more than the %llu allowed",
                      unsigned(w), unsigned(h), static_cast<unsigned long long>(limit));
        return ctx.message;
    }

    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_strip_16(png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row layout");

    target.Allocate(int32_t(w), int32_t(h));
    for (int p = 0; p < passes; ++p)
        for (png_uint_32 y = 0; y < h; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(target.Row(int32_t(y))), nullptr);
    png_read_end(png, nullptr);
    return nullptr;
}

void WritePngBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* ctx = static_cast<TPngContext*>(png_get_io_ptr(png));
    try {
        ctx->stream->Write(data, n);
    } catch (...) {
        png_error(png, "the output could not be written");
    }
}

void FlushPng(png_structp) {}

const char* WritePng(png_structp png, png_infop info, const uint32_t* rows, int32_t width,
                     int32_t height, size_t stride, bool withAlpha, TPngContext& ctx) {
    if (setjmp(png_jmpbuf(png))) return ctx.message;
    png_set_write_fn(png, &ctx, WritePngBytes, FlushPng);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(rows + size_t(y) * stride));
    png_write_end(png, nullptr);
    return nullptr;
}

}  // namespace

void EncodePng(TMemoryStream& stream, const uint32_t* rows, int32_t width, int32_t height,
               size_t stride, bool withAlpha) {
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        throw EZuvError("png: cannot write a picture of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels");
    TPngContext ctx;
    ctx.stream = &stream;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnPngError, OnPngWarning);
    if (!png) throw EZuvError("png: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw EZuvError("png: out of memory");
    }
    const char* error = WritePng(png, info, rows, width, height, stride, withAlpha, ctx);
    png_destroy_write_struct(&png, &info);
    if (error) throw EZuvError(std::string("png: ") + error);
}

bool DecodePng(TMemoryStream& stream, TPictureTarget& target) {
    TPngContext ctx;
    ctx.stream = &stream;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, OnPngError, OnPngWarning);
    if (!png) throw EZuvError("png: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw EZuvError("png: out of memory");
    }
    bool hasAlpha = false;
    const char* error = nullptr;
    try {
        error = ReadPng(png, info, target, hasAlpha, ctx);
    } catch (...) {  // the target could not be allocated
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (error) throw EZuvError(std::string("png: ") + error);
    return hasAlpha;
}

}  // namespace zuv
