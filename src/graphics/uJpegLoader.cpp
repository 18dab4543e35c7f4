// Everything the engine does with libjpeg: the row-streaming decoder, the whole-picture reader and
// the writers. This is the only file of the engine that includes jpeglib.h.
//
// libjpeg reports a fatal error through error_exit, which must not return; ours longjmps back to
// the frame that called into the library, so a damaged file never ends the process. The frames
// that hold a setjmp keep no object with a destructor, which the longjmp would skip.
#include <cstdio>  // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/uImageFile.h"
#include "graphics/uJpegLoader.h"

namespace zuv {
namespace {

// A progressive file may hold any number of scans, each of which runs over the whole picture;
// far more than any encoder writes means a file built to waste time.
constexpr int kMaxScans = 1000;
// Upper bound for libjpeg's own working memory (the coefficient buffers of progressive files).
constexpr long kMaxDecoderMemory = 1L << 30;

struct TJpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
    longjmp(err->jump, 1);
}

// Source over bytes in memory. When the bytes run out the end marker is supplied once, as most
// readers do, so a file missing only that marker still decodes; but a scan that then still needs
// data, or a second request for more, means the file was cut short, and it is refused rather than
// padded with grey.
struct TJpegSource {
    jpeg_source_mgr pub;
    bool endSupplied;
};

// Warnings about damaged data are not fatal for libjpeg and the picture is still delivered;
// nothing is printed either way. The one exception is a scan running into the supplied end.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level != -1 || !cinfo->is_decompressor || cinfo->err->msg_code != JWRN_HIT_MARKER) return;
    auto* src = reinterpret_cast<TJpegSource*>(reinterpret_cast<j_decompress_ptr>(cinfo)->src);
    if (src && src->endSupplied) OnJpegError(cinfo);
}
void OnJpegOutput(j_common_ptr) {}

void OnJpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) OnJpegError(cinfo);
}

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<TJpegSource*>(cinfo->src);
    // Asked again once the end was given: a marker segment (or anything else) was cut.
    if (src->endSupplied) ERREXIT(cinfo, JERR_INPUT_EOF);
    src->endSupplied = true;
    src->pub.next_input_byte = kEndMarker;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long n) {
    auto* src = reinterpret_cast<TJpegSource*>(cinfo->src);
    if (n <= 0) return;
    if (size_t(n) > src->pub.bytes_in_buffer) {
        FillInput(cinfo);
        return;
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= size_t(n);
}

// Where decoded rows go. Output answers the colour space to decode into for a file of the given
// space, or JCS_UNKNOWN to refuse the file.
class TJpegSink {
public:
    virtual ~TJpegSink() = default;
    virtual J_COLOR_SPACE Output(J_COLOR_SPACE source) = 0;
    virtual void Begin(int32_t width, int32_t height, int components) = 0;
    virtual uint8_t* Row(int32_t y) = 0;
    virtual void RowDone(int32_t) {}
};

int ComponentsOf(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE: return 1;
        case JCS_EXT_BGR: case JCS_RGB: return 3;
        case JCS_EXT_BGRA: case JCS_EXT_BGRX: return 4;
        default: return 0;
    }
}

bool DecompressInto(jpeg_decompress_struct* d, TJpegError* err, TJpegSource* src,
                    jpeg_progress_mgr* progress, const uint8_t* data, size_t size,
                    J_DCT_METHOD dct, TJpegSink* sink) {
    if (setjmp(err->jump)) return false;
    jpeg_create_decompress(d);
    d->mem->max_memory_to_use = kMaxDecoderMemory;
    progress->progress_monitor = OnJpegProgress;
    d->progress = progress;
    src->pub.next_input_byte = data;
    src->pub.bytes_in_buffer = size;
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInput;
    src->pub.skip_input_data = SkipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->endSupplied = false;
    d->src = &src->pub;
    if (jpeg_read_header(d, TRUE) != JPEG_HEADER_OK) return false;
    const uint64_t w = d->image_width, h = d->image_height;
    if (w == 0 || h == 0 || w > uint64_t(kMaxPictureSide) || h > uint64_t(kMaxPictureSide) ||
        w * h > MaxPicturePixels())
        return false;
    const J_COLOR_SPACE out = sink->Output(d->jpeg_color_space);
    if (out == JCS_UNKNOWN) return false;
    d->out_color_space = out;
    d->dct_method = dct;
    d->do_block_smoothing = FALSE;
    d->do_fancy_upsampling = TRUE;
    d->scale_num = 1;
    d->scale_denom = 1;
    d->buffered_image = FALSE;
    d->quantize_colors = FALSE;
    jpeg_start_decompress(d);
    // A progressive file has taken in all its scans by now. When its end had to be supplied, every
    // coefficient must have arrived in full; otherwise it was cut between two scans.
    if (d->progressive_mode && src->endSupplied && d->coef_bits)
        for (int c = 0; c < d->num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (d->coef_bits[c][k] != 0) return false;
    if (d->output_components != ComponentsOf(out) || d->output_width != w || d->output_height != h)
        return false;
    sink->Begin(int32_t(w), int32_t(h), d->output_components);
    while (d->output_scanline < d->output_height) {
        const int32_t y = int32_t(d->output_scanline);
        JSAMPROW row = sink->Row(y);
        if (jpeg_read_scanlines(d, &row, 1) != 1) return false;
        sink->RowDone(y);
    }
    jpeg_finish_decompress(d);
    return true;
}

bool Decompress(const uint8_t* data, size_t size, J_DCT_METHOD dct, TJpegSink& sink) {
    if (!data || size == 0) return false;
    jpeg_decompress_struct d;
    TJpegError err;
    TJpegSource src;
    jpeg_progress_mgr progress;
    std::memset(&d, 0, sizeof d);
    std::memset(&src, 0, sizeof src);
    std::memset(&progress, 0, sizeof progress);
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = OnJpegMessage;
    err.pub.output_message = OnJpegOutput;
    bool ok = false;
    try {
        ok = DecompressInto(&d, &err, &src, &progress, data, size, dct, &sink);
    } catch (...) {  // from the sink (allocation); the library state is still consistent
        jpeg_destroy_decompress(&d);
        throw;
    }
    jpeg_destroy_decompress(&d);
    return ok;
}

// --- whole pictures --------------------------------------------------------------------------

class TPictureSink : public TJpegSink {
public:
    TPictureSink(TPictureTarget& target, bool asGrey) : target_(target), asGrey_(asGrey) {}
    J_COLOR_SPACE Output(J_COLOR_SPACE source) override {
        if (source != JCS_GRAYSCALE && source != JCS_YCbCr && source != JCS_RGB) return JCS_UNKNOWN;
        // libjpeg fills the fourth byte with 255.
        return asGrey_ ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    }
    void Begin(int32_t width, int32_t height, int) override {
        target_.Allocate(width, height);
        if (asGrey_) grey_.resize(size_t(width));
    }
    uint8_t* Row(int32_t y) override {
        return asGrey_ ? grey_.data() : reinterpret_cast<uint8_t*>(target_.Row(y));
    }
    void RowDone(int32_t y) override {
        if (!asGrey_) return;
        uint32_t* dst = target_.Row(y);
        for (size_t x = 0; x < grey_.size(); ++x)
            dst[x] = 0xFF000000u | (uint32_t(grey_[x]) * 0x010101u);
    }

private:
    TPictureTarget& target_;
    bool asGrey_;
    std::vector<uint8_t> grey_;
};

class TLoaderSink : public TJpegSink {
public:
    TLoaderSink(TJpegLoader& loader, std::vector<uint8_t>& row) : loader_(loader), row_(row) {}
    J_COLOR_SPACE Output(J_COLOR_SPACE source) override {
        grey_ = source == JCS_GRAYSCALE;
        if (grey_) return JCS_GRAYSCALE;
        if (source != JCS_YCbCr && source != JCS_RGB) return JCS_UNKNOWN;
        return JCS_EXT_BGR;
    }
    void Begin(int32_t width, int32_t height, int components) override {
        row_.assign(size_t(width) * size_t(components), 0);
        if (loader_.OnHeader)
            loader_.OnHeader(width, height, grey_ ? TJpegLoader::kGreyRows : TJpegLoader::kColourRows);
    }
    uint8_t* Row(int32_t) override { return row_.data(); }
    void RowDone(int32_t y) override {
        const auto& hook = grey_ ? loader_.OnGreyRow : loader_.OnColourRow;
        if (hook) hook(row_.data(), y);
    }

private:
    TJpegLoader& loader_;
    std::vector<uint8_t>& row_;
    bool grey_ = false;
};

// --- writing ------------------------------------------------------------------------------------

struct TJpegDest {
    jpeg_destination_mgr pub;
    TMemoryStream* out;
    bool failed;
    JOCTET buffer[65536];
};

void InitDest(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TJpegDest*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof dest->buffer;
}

void Flush(j_compress_ptr cinfo, size_t n) {
    auto* dest = reinterpret_cast<TJpegDest*>(cinfo->dest);
    try {
        dest->out->Write(dest->buffer, n);
    } catch (...) {
        dest->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

boolean EmptyDest(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TJpegDest*>(cinfo->dest);
    Flush(cinfo, sizeof dest->buffer);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof dest->buffer;
    return TRUE;
}

void TermDest(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TJpegDest*>(cinfo->dest);
    Flush(cinfo, sizeof dest->buffer - dest->pub.free_in_buffer);
}

bool CompressInto(jpeg_compress_struct* c, TJpegError* err, TJpegDest* dest, int32_t width,
                  int32_t height, bool grey, const uint8_t* rows, size_t strideBytes, int quality) {
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(c);
    dest->pub.init_destination = InitDest;
    dest->pub.empty_output_buffer = EmptyDest;
    dest->pub.term_destination = TermDest;
    c->dest = &dest->pub;
    c->image_width = JDIMENSION(width);
    c->image_height = JDIMENSION(height);
    c->input_components = grey ? 1 : 4;
    c->in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + size_t(c->next_scanline) * strideBytes);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

void Compress(TMemoryStream& stream, int32_t width, int32_t height, bool grey, const uint8_t* rows,
              size_t strideBytes, int quality) {
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        throw EZuvError("jpeg: cannot write a picture of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels");
    jpeg_compress_struct c;
    TJpegError err;
    auto dest = std::make_unique<TJpegDest>();
    std::memset(&c, 0, sizeof c);
    std::memset(dest.get(), 0, sizeof(TJpegDest));
    dest->out = &stream;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = OnJpegMessage;
    err.pub.output_message = OnJpegOutput;
    bool ok = CompressInto(&c, &err, dest.get(), width, height, grey, rows, strideBytes, quality);
    jpeg_destroy_compress(&c);
    if (!ok) throw EZuvError(dest->failed ? "jpeg: the output could not be written"
                                          : "jpeg: the encoder failed");
}

}  // namespace

bool TJpegLoader::Decode(TMemoryStream* stream) {
    if (!stream || stream->Size() == 0) return false;
    TLoaderSink sink(*this, row_);
    return Decompress(stream->Data(), stream->Size(), JDCT_IFAST, sink);
}

bool DecodeJpeg(const uint8_t* data, size_t size, TPictureTarget& target, bool asGrey) {
    TPictureSink sink(target, asGrey);
    return Decompress(data, size, JDCT_ISLOW, sink);
}

void EncodeJpeg(TMemoryStream& stream, const uint32_t* rows, int32_t width, int32_t height,
                size_t stride, int quality) {
    Compress(stream, width, height, false, reinterpret_cast<const uint8_t*>(rows), stride * 4, quality);
}

void EncodeGreyJpeg(TMemoryStream& stream, const uint8_t* grey, int32_t width, int32_t height,
                    size_t stride, int quality) {
    Compress(stream, width, height, true, grey, stride, quality);
}

}  // namespace zuv
