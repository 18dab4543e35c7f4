/*
 * Keeps two byte buffers of the same layout: the back buffer, drawn into through LockBackBuffer,
 * and a shown copy that stands for the screen. Present copies across just the row ranges held in
 * dirty_, so drawn rows need MarkRowsChanged first to appear in ShownPixel and ComposeOutput. Each
 * mode set goes through MakeBuffer, which blanks both buffers and restarts the row tracking.
 */
#include "platform/MemoryDisplay.h"

#include <algorithm>
#include <cstring>

namespace zuv::platform {

namespace {

// A 15-bit pixel fills two bytes, where 15 / 8 would give 1.
int BytesPerPixel(int bpp) { return bpp == 15 ? 2 : bpp / 8; }

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits (31 → 255, 16 → 132).
uint32_t Widen(uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

// Pixels lie low byte first with blue lowest, and the spare byte or bit is ignored. At 16 bits the
// bytes 00 F8 make 0xF800: red 31 widens to 255, giving 0xFFFF0000.
uint32_t DecodePixel(const uint8_t* p, int bpp) {
    switch (bpp) {
    case 32: return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
    case 24: return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
    case 16: {
        const uint32_t w = p[0] | (p[1] << 8);
        return 0xFF000000u | (Widen(w >> 11, 5) << 16) | (Widen((w >> 5) & 63, 6) << 8) | Widen(w & 31, 5);
    }
    case 15: {
        const uint32_t w = p[0] | (p[1] << 8);
        return 0xFF000000u | (Widen((w >> 10) & 31, 5) << 16) | (Widen((w >> 5) & 31, 5) << 8) | Widen(w & 31, 5);
    }
    default: return 0;
    }
}

}  // namespace

TMemoryDisplay::TMemoryDisplay() { MakeBuffer(800, 600, 32); }

void TMemoryDisplay::SetDesktopSize(TSize size) { desktop_ = size; }

void TMemoryDisplay::SetModes(std::vector<TDisplayMode> modes) {
    modes_ = std::move(modes);
    // The flag, not the list's size, decides, so an empty list offers no modes at all.
    customModes_ = true;
}

void TMemoryDisplay::SetPixelDensity(int density) { density_ = std::max(1, density); }

void TMemoryDisplay::ResizeWindow(TSize windowSize) { userWindow_ = windowSize; }

void TMemoryDisplay::SetInitialSize(int width, int height) {
    // Ignored once initialised, so a buffer in use is not replaced.
    if (!initialised_) MakeBuffer(width, height, 32);
}

bool TMemoryDisplay::Initialise(std::string& error) {
    if (failInitialise_) {
        error = "in-memory display: initialisation refused (test setting)";
        return false;
    }
    initialised_ = true;
    return true;
}

std::vector<TDisplayMode> TMemoryDisplay::EnumerateModes(size_t limit) const {
    std::vector<TDisplayMode> out;
    if (customModes_) {
        out = modes_;
    } else {
        // Like the SDL display: the monitor's sizes, each offered at every depth the back buffer
        // can be converted to.
        static const TSize kSizes[] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                                       {1280, 960},  {1280, 1024}, {1600, 1200}, {1920, 1080}};
        std::vector<TSize> sizes;
        for (TSize s : kSizes)
            if (s.width <= desktop_.width && s.height <= desktop_.height) sizes.push_back(s);
        // An unlisted desktop size is still offered, last: 1366 x 768 gets four listed sizes plus
        // its own, 20 modes in all. The limit below therefore cuts the largest sizes first.
        if (std::find(sizes.begin(), sizes.end(), desktop_) == sizes.end()) sizes.push_back(desktop_);
        for (TSize s : sizes)
            for (int bpp : {32, 24, 16, 15}) out.push_back({s.width, s.height, 60, bpp});
    }
    if (out.size() > limit) out.resize(limit);
    return out;
}

void TMemoryDisplay::MakeBuffer(int width, int height, int bitsPerPixel) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    bpp_ = bitsPerPixel;
    // Rows are padded to a multiple of 4 bytes: 801 pixels at 24 bits take 2403 bytes and get a
    // pitch of 2404.
    pitch_ = (width_ * BytesPerPixel(bpp_) + 3) & ~3;
    back_.assign(size_t(pitch_) * size_t(height_), 0);
    shown_.assign(back_.size(), 0);
    dirty_.Resize(height_);  // a new texture holds nothing: everything goes up once
}

bool TMemoryDisplay::SetFullScreenMode(int width, int height, int bitsPerPixel) {
    // A refused mode leaves the current mode and picture untouched.
    if (!ModeAvailable(width, height, 0, bitsPerPixel)) return false;
    fullScreen_ = true;
    MakeBuffer(width, height, bitsPerPixel);
    return true;
}

bool TMemoryDisplay::SetWindowMode(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    fullScreen_ = false;
    MakeBuffer(width, height, 32);
    return true;
}

bool TMemoryDisplay::LockBackBuffer(TSurfaceDesc& out) {
    // A second lock fails until UnlockBackBuffer. The pointer handed out is good only until the
    // next mode set, which reassigns the storage.
    if (failLock_ || locked_ || back_.empty()) return false;
    locked_ = true;
    out.bits = back_.data();
    out.pitch = pitch_;
    out.width = width_;
    out.height = height_;
    out.bitsPerPixel = bpp_;
    out.greenMask = GreenMaskFor(bpp_);
    return true;
}

void TMemoryDisplay::Present() {
    lastUploaded_ = dirty_.Take();
    // The bottom row is exclusive: rows 10 to 12 at pitch 3200 copy 6400 bytes from offset 32000.
    for (const TRowSpan& s : lastUploaded_)
        std::memcpy(shown_.data() + size_t(s.top) * pitch_, back_.data() + size_t(s.top) * pitch_,
                    size_t(s.bottom - s.top) * pitch_);
    ++presentCount_;
}

void TMemoryDisplay::SetScaling(TScalingChoice choice) { scaling_ = choice; }

TSize TMemoryDisplay::WindowSize() const {
    if (fullScreen_) return desktop_;
    // The user's size counts only in a Fit window; otherwise the size follows from the back buffer
    // and the scaling choice.
    if (scaling_.scale == TWindowScale::Fit && userWindow_.width > 0 && userWindow_.height > 0)
        return userWindow_;
    return WindowSizeFor({width_, height_}, scaling_);
}

TPresentGeometry TMemoryDisplay::Geometry() const {
    const TSize w = WindowSize();
    return MakeGeometry({width_, height_}, w, {w.width * density_, w.height * density_}, scaling_.smooth);
}

uint32_t TMemoryDisplay::ShownPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    // Nothing shown yet (or a mode set since the last present): no pixel to read.
    const size_t at = size_t(y) * size_t(pitch_) + size_t(x) * size_t(BytesPerPixel(bpp_));
    if (at + size_t(BytesPerPixel(bpp_)) > shown_.size()) return 0;
    return DecodePixel(shown_.data() + at, bpp_);
}

std::vector<uint32_t> TMemoryDisplay::ComposeOutput() const {
    const TPresentGeometry g = Geometry();
    std::vector<uint32_t> out(size_t(g.output.width) * size_t(g.output.height), 0xFF000000u);
    const TRect& v = g.viewport;
    for (int y = 0; y < v.h; ++y) {
        // Scales back to the source row, rounding down: with 600 rows shown on 1200, output row
        // 601 reads row 300. As y stays below v.h, the result stays below height_. Output outside
        // the viewport keeps the opaque black it was filled with.
        const int sy = int(int64_t(y) * height_ / v.h);
        for (int x = 0; x < v.w; ++x) {
            const int sx = int(int64_t(x) * width_ / v.w);
            out[size_t(v.y + y) * g.output.width + size_t(v.x + x)] = ShownPixel(sx, sy);
        }
    }
    return out;
}

}  // namespace zuv::platform
