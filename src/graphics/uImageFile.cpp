// Shared pieces of the picture readers: size limits, the plain pixel buffer and the choice of
// reader by extension.
#include "graphics/uImageFile.h"

#include <algorithm>
#include <atomic>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMiscText.h"
#include "graphics/uARGBSaveFile.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

// 2 to the power 26 is 67108864 pixels, for example 8192 x 8192.
std::atomic<uint64_t> gMaxPixels{uint64_t(1) << 26};

// Until the engine installs its message box the notice goes to the error log as a plain line,
// which does not stop the scripts.
void DefaultJpegNotice(const std::string& text) { LogLine(text); }
std::atomic<TJpegRefusedNotice> gJpegNotice{DefaultJpegNotice};

const uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};

}  // namespace

uint64_t MaxPicturePixels() { return gMaxPixels.load(std::memory_order_relaxed); }
void SetMaxPicturePixels(uint64_t pixels) { gMaxPixels.store(pixels, std::memory_order_relaxed); }

void CheckPictureSize(int64_t width, int64_t height, const char* what) {
    // Both sides are known to be positive and at most 32767 before they are multiplied, so neither
    // the casts nor the product can go wrong.
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
        uint64_t(width) * uint64_t(height) > MaxPicturePixels())
        throw EZuvError(std::string(what) + ": a picture of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels is outside the accepted sizes");
}

void TPixelBuffer::Allocate(int32_t width, int32_t height) {
    CheckPictureSize(width, height, "picture");
    pixels_.assign(size_t(width) * size_t(height), 0);
    width_ = width;
    height_ = height;
}

void TPixelBuffer::Reset() {
    // Clearing alone would keep the capacity; the shrink request is what lets the memory of a
    // large picture go.
    pixels_.clear();
    pixels_.shrink_to_fit();
    width_ = height_ = 0;
}

std::string ExtensionOf(const std::string& name) { return LowerAscii(ExtensionPart(name, "\\/")); }

void SetJpegRefusedNotice(TJpegRefusedNotice notice) {
    // Null brings back the log line, so the stored pointer can be called without a test.
    gJpegNotice.store(notice ? notice : DefaultJpegNotice);
}

void ShowJpegRefusedNotice() {
    static const std::string kText = Cp932(u8"規格外のJPEGを読み込みました。読み込みを中断します。");
    gJpegNotice.load()(kText);
}

bool DecodePictureFile(TMemoryStream& stream, const std::string& extension, TPictureTarget& target) {
    if (extension == ".bmp") {
        DecodeBmp(stream, target, 255);
        return true;
    }
    if (extension == ".jpg") {
        stream.Seek(0);
        if (!DecodeJpeg(stream.Data(), stream.Size(), target, false)) {
            ShowJpegRefusedNotice();
            return false;
        }
        // The decoder worked on the raw bytes and did not move the stream, so the position is set
        // to the end by hand.
        stream.Seek(stream.Size());
        return true;
    }
    if (extension == ".png") {
        uint8_t head[4] = {0, 0, 0, 0};
        size_t start = stream.Position();
        size_t got = stream.Read(head, 4);
        // The four bytes are already consumed here. Only a matching signature goes back to the
        // start, which is the position on entry and not necessarily 0.
        if (got == 4 && std::equal(head, head + 4, kPngSignature)) stream.Seek(start);
        DecodePng(stream, target);
        return true;
    }
    if (extension == ".argb") {
        stream.Seek(0);
        return DecodeArgbSaveFile(stream, target);
    }
    return false;
}

}  // namespace zuv
