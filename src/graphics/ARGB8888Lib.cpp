// Storage, hooks, serials and file hand-off of TARGB8888. The drawing operations live in
// ARGB8888Draw.cpp and ARGB8888Quad.cpp, their pixel loops in the ARGB8888Pixels* files.
#include "graphics/ARGB8888Lib.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/TextCodec.h"

namespace zuv {

namespace {
// Next stamp to hand out, shared by all images; it wraps to 0 after 0xFFFFFF, so a serial can come
// round again after 2^24 stamps.
uint32_t gSerialCounter = 0;
bool gInterlaceMode = false;
int32_t gInterlaceParity = 0;
}  // namespace

int32_t RoundCoord(float c) {
    // The nudge lifts values just short of a half: 1.499995 becomes about 1.500005 and gives 2. It
    // also pulls small negative halves towards zero: -2.5 becomes -2.49999, then -2.99999, and
    // truncates to -2. At larger magnitudes the float swallows it, so -1000.5 gives -1001.
    const float v = static_cast<float>(static_cast<double>(c) + 0.00001);
    if (std::isnan(v)) return 0;
    const double r = v >= 0 ? std::trunc(static_cast<double>(v) + 0.5)
                            : std::trunc(static_cast<double>(v) - 0.5);
    // Saturate before the cast, because converting an out-of-range double to int32_t is undefined;
    // infinities end here too.
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

int32_t ClampRuleSoftness(int32_t softness) {
    return softness < 0 ? 0 : (softness > 16 ? 16 : softness);
}

void SetInterlaceMode(bool on) { gInterlaceMode = on; }
bool InterlaceMode() { return gInterlaceMode; }
int32_t InterlaceParity() { return gInterlaceParity; }
// XOR with 1 keeps the parity at 0 or 1, so successive flips alternate between even and odd rows.
void FlipInterlaceParity() { gInterlaceParity ^= 1; }

TARGB8888::TARGB8888() { NewSerial(); }

TARGB8888::~TARGB8888() = default;

void TARGB8888::NewSerial() {
    serial_ = gSerialCounter;
    gSerialCounter = (gSerialCounter + 1) & 0xFFFFFF;
}

void TARGB8888::Touch() { NewSerial(); }

void TARGB8888::Clear() {
    // Swapping with a temporary really releases the memory; clear() would keep the capacity.
    std::vector<uint32_t>().swap(own_);
    width_ = height_ = 0;
    borrowed_ = nullptr;
    borrowedWidth_ = borrowedHeight_ = 0;
    // Both hooks go here, so they must be set after SetSize, Assign, AssignBitmap or
    // LoadFromStream, which all pass through Clear. The cached transparency flag stays as it was,
    // and those callers set it themselves afterwards.
    transparencyQuery_ = nullptr;
    transparencyContext_ = nullptr;
    beforeDraw_ = nullptr;
    beforeDrawContext_ = nullptr;
    NewSerial();
}

void TARGB8888::RecomputeTransparency() {
    if (own_.empty()) {
        hasTransparency_ = true;
        return;
    }
    // ANDing all pixels leaves a top byte of 255 only if every alpha is 255; a single alpha of
    // 0x80 brings it down to 0x80 or less, which counts as transparent.
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t p : own_) all &= p;
    hasTransparency_ = (all >> 24) < 255;
}

void TARGB8888::SetSize(int32_t width, int32_t height) {
    Clear();
    if (width > 0 && height > 0) {
        // Widened before multiplying, since a 32-bit product would overflow at 65536 × 65536.
        own_.assign(size_t(width) * size_t(height), 0u);
        width_ = width;
        height_ = height;
    }
    RecomputeTransparency();
}

void TARGB8888::Assign(const TARGB8888* source) {
    if (!source) return;
    // The source may be this very image: take its answer and pixels first.
    const bool transparent = source->HasTransparency();
    std::vector<uint32_t> copy;
    const int32_t w = source->Width(), h = source->Height();
    if (w > 0 && h > 0) copy.assign(source->Pixels(), source->Pixels() + size_t(w) * size_t(h));
    Clear();
    if (!copy.empty()) {
        own_ = std::move(copy);
        width_ = w;
        height_ = h;
    }
    // Set last and not recomputed, so a hook's answer is kept as a plain flag although the hook
    // itself is not copied.
    hasTransparency_ = transparent;
}

void TARGB8888::AssignBitmap(const uint32_t* rows, int32_t width, int32_t height, size_t stride,
                             bool was32Bit) {
    Clear();
    if (rows && width > 0 && height > 0) {
        own_.resize(size_t(width) * size_t(height));
        width_ = width;
        height_ = height;
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* d = own_.data() + size_t(y) * size_t(width);
            // The stride counts words, not bytes; padding beyond the width is skipped.
            std::memcpy(d, rows + size_t(y) * stride, size_t(width) * sizeof(uint32_t));
            if (!was32Bit)
                for (int32_t x = 0; x < width; ++x) d[x] |= 0xFF000000u;
        }
    }
    RecomputeTransparency();
}

void TARGB8888::BorrowPixels(uint32_t* pixels, int32_t width, int32_t height) {
    if (pixels && width > 0 && height > 0) {
        // The own block is kept and comes back into use once the borrowing ends. The cached flag
        // still describes the own pixels.
        borrowed_ = pixels;
        borrowedWidth_ = width;
        borrowedHeight_ = height;
    } else {
        borrowed_ = nullptr;
        borrowedWidth_ = borrowedHeight_ = 0;
    }
}

bool TARGB8888::HasTransparency() const {
    if (transparencyQuery_) return transparencyQuery_(transparencyContext_);
    return hasTransparency_;
}

void TARGB8888::SetTransparencyQuery(TTransparencyQuery query, void* context) {
    transparencyQuery_ = query;
    transparencyContext_ = context;
}

void TARGB8888::SetBeforeDraw(TBeforeDraw hook, void* context) {
    beforeDraw_ = hook;
    beforeDrawContext_ = context;
}

void TARGB8888::CallBeforeDraw(uint32_t value) {
    if (beforeDraw_) beforeDraw_(beforeDrawContext_, value);
}

uint32_t TARGB8888::GetPixel(float x, float y) const {
    const int32_t ix = RoundCoord(x), iy = RoundCoord(y);
    // Also covers an empty image, whose size of 0 returns before Row could work on a null block.
    if (ix < 0 || iy < 0 || ix >= Width() || iy >= Height()) return 0;
    return Row(iy)[ix];
}

void TARGB8888::LoadFromStream(TMemoryStream& stream, const std::string& name) {
    static const std::string kFailed = Cp932(u8"の読み込みに失敗しました");
    Clear();
    bool ok = false;
    try {
        ok = DecodePictureFile(stream, ExtensionOf(name), *this);
    } catch (const EZuvError&) {
        // Drops whatever the decoder had already stored through Allocate and Row before it failed.
        Clear();
        RecomputeTransparency();
        throw EZuvError(name + kFailed);
    }
    if (!ok) Clear();
    RecomputeTransparency();
}

bool TARGB8888::SaveBmp(TMemoryStream* stream) const {
    if (!stream || Empty()) return false;
    try {
        EncodeBmp(*stream, Pixels(), Width(), Height(), size_t(Width()));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TARGB8888::SaveJpeg(TMemoryStream* stream, int quality) const {
    if (!stream || Empty()) return false;
    try {
        EncodeJpeg(*stream, Pixels(), Width(), Height(), size_t(Width()),
                   quality < 0 ? 0 : (quality > 100 ? 100 : quality));
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace zuv
