/*
 * Collects the drawing commands of a frame and repaints only those horizontal bands of the screen
 * that changed lately or were marked. The queue calls store commands; Render adds the background,
 * sorts by depth, enters each visible command in the bands it touches and compares those lists
 * with the previous frame's. PresentToWindow copies the bands whose redraw counter is above 0, so
 * it belongs after Render. SetScreenSize must come first, since it makes the bands. Commands hold
 * plain image pointers, so the images must live until Render has run.
 */
#include "graphics/ARGB8888CellDrawLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/DirectXPackLib.h"
#include "graphics/uMotionTables.h"
#include "platform/Display.h"

namespace zuv {

namespace {

constexpr int kBand = TARGB8888CellDraw::kBandHeight;
constexpr float kBackgroundDepth = -65537.0f;

// RoundHalfAway, with a shortcut for the common whole-number coordinates (which it maps to
// themselves): an unchanged frame rounds thousands of them.
inline int32_t Round(float v) {
    // The range test also fails for NaN, which must not reach the integer cast.
    if (v > -8388608.0f && v < 8388608.0f) {
        const int32_t i = int32_t(v);
        if (float(i) == v) return i;
    }
    return RoundHalfAway(v);
}

// Queued quads keep their rounded coordinates as floats.
float Rounded(float v) { return float(Round(v)); }

// Truncation toward zero that saturates instead of overflowing for huge or invalid values.
int32_t Trunc(float v) {
    // Only NaN differs from itself; casting it, or a value outside the integer range, would be
    // undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

void RoundGroup(float (&g)[4]) {
    for (float& v : g) v = Rounded(v);
}

uint32_t SerialOf(const TARGB8888* image) { return image ? image->Serial() : 0; }

// The hook belongs to the image's owner (a movie decodes the frame for the given time); calling
// it is not a change of the shared picture by the renderer.
void BeforeDraw(const TARGB8888* image, uint32_t value) {
    if (image && image->HasBeforeDraw()) const_cast<TARGB8888*>(image)->CallBeforeDraw(value);
}

// Saturating per-channel sum of two RGB colours.
uint32_t AddRgb(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = ((a >> shift) & 255) + ((b >> shift) & 255);
        out |= std::min<uint32_t>(s, 255) << shift;
    }
    return out;
}

}  // namespace

bool TCellCommand::SameDrawing(const TCellCommand& o) const {
    return kind == o.kind && mode == o.mode && image == o.image && second == o.second &&
           std::memcmp(&quad, &o.quad, sizeof quad) == 0 && addColor == o.addColor && tint == o.tint &&
           opacity == o.opacity && serials == o.serials && paramA == o.paramA && paramB == o.paramB;
}

TARGB8888CellDraw::TARGB8888CellDraw() { queue_.reserve(kMaxCommands); }

void TARGB8888CellDraw::SetScreenSize(int32_t width, int32_t height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    screen_.SetSize(width_, height_);
    bandBuffer_.SetSize(width_, kBand);
    // Rounded up: 130 rows in bands of 60 give 3 bands, the last with 10 rows.
    bandCount_ = (height_ + kBand - 1) / kBand;
    queue_.clear();
    smoothRequest_ = false;
    current_.assign(size_t(bandCount_), TBand{});
    // An empty previous list differs from one that holds the background, so the next Render
    // repaints.
    previous_.assign(size_t(bandCount_), TBand{});
    forced_.assign(size_t(bandCount_), 0);
    redraw_.assign(size_t(bandCount_), 0);
    smooth_.assign(size_t(bandCount_), 0);
}

void TARGB8888CellDraw::Push(TCellCommand c, float depth) {
    if (QueueFull()) return;
    // Depth decides first, then queue order: the third command queued, at depth 2, gets 2 * 256 +
    // 2 = 514. Queue positions must stay below 256, or a command would sort into the next depth.
    c.depthKey = int64_t(Round(depth)) * 256 + int64_t(queue_.size());
    c.serials = SerialOf(c.image) | SerialOf(c.second);
    queue_.push_back(c);
}

namespace {
// A command of `kind` with the style and images; its quad still to be set.
TCellCommand StyledCommand(uint32_t kind, TDrawImage image, TDrawImage second, const TDrawStyle& style) {
    TCellCommand c;
    c.kind = kind;
    c.mode = style.mode;
    c.image = image.image;
    c.second = second.image;
    c.tint = style.tint;
    c.addColor = style.addColor;
    c.opacity = style.opacity;
    c.drawSerial = image.drawSerial;
    c.drawSerial2 = second.drawSerial;
    return c;
}

// The two-image kinds: every coordinate group rounded, as a plain quad rounds its own.
TCellCommand TwoImageCommand(uint32_t kind, const TQuad& quad, TDrawImage image, TDrawImage second,
                             const TDrawStyle& style) {
    TCellCommand c = StyledCommand(kind, image, second, style);
    c.quad = quad;
    RoundGroup(c.quad.x);
    RoundGroup(c.quad.y);
    RoundGroup(c.quad.u);
    RoundGroup(c.quad.v);
    RoundGroup(c.quad.s);
    RoundGroup(c.quad.t);
    return c;
}

// The drawn size is the source size, so a rect is not scaled. Corners run clockwise from the top
// left; DrawCommand relies on this when it takes corners 0 and 2 as the source rectangle of a rule
// wipe.
TQuad RectQuad(const TImageRect& r, bool roundTexture) {
    TQuad q{};
    const float w = r.sx2 - r.sx1, h = r.sy2 - r.sy1;
    const float xs[4] = {r.dx, r.dx + w, r.dx + w, r.dx};
    const float ys[4] = {r.dy, r.dy, r.dy + h, r.dy + h};
    const float us[4] = {r.sx1, r.sx2, r.sx2, r.sx1};
    const float vs[4] = {r.sy1, r.sy1, r.sy2, r.sy2};
    for (int i = 0; i < 4; ++i) {
        q.x[i] = Rounded(xs[i]);
        q.y[i] = Rounded(ys[i]);
        q.u[i] = roundTexture ? Rounded(us[i]) : us[i];
        q.v[i] = roundTexture ? Rounded(vs[i]) : vs[i];
    }
    return q;
}
}  // namespace

// Positions 10.2 and 10.4 are both stored as 10, so movement below a pixel can leave the command
// equal to last frame's and its bands untouched.
void TARGB8888CellDraw::QueueQuad(const TQuad& quad, TDrawImage image, const TDrawStyle& style, float depth) {
    if (QueueFull()) return;
    TCellCommand c = StyledCommand(0, image, {}, style);
    c.quad = quad;
    RoundGroup(c.quad.x);
    RoundGroup(c.quad.y);
    RoundGroup(c.quad.u);
    RoundGroup(c.quad.v);
    Push(c, depth);
}

void TARGB8888CellDraw::QueueTwoImage(uint32_t kind, const TQuad& quad, TDrawImage image, TDrawImage second,
                                      int32_t paramA, int32_t paramB, const TDrawStyle& style, float depth) {
    // Without a second picture the first is queued as a plain quad, whatever the effect's
    // parameters.
    if (!second.image) return QueueQuad(quad, image, style, depth);
    if (style.opacity == 0 || QueueFull()) return;
    TCellCommand c = TwoImageCommand(kind, quad, image, second, style);
    c.paramA = paramA;
    c.paramB = paramB;
    Push(c, depth);
}

void TARGB8888CellDraw::QueueCrossFade(const TQuad& quad, TDrawImage image, TDrawImage second, int32_t fade,
                                       const TDrawStyle& style, float depth) {
    QueueTwoImage(2, quad, image, second, fade, 0, style, depth);
}

void TARGB8888CellDraw::QueueRuleReveal(const TQuad& quad, TDrawImage image, TDrawImage rule, int32_t softness,
                                        int32_t progress, const TDrawStyle& style, float depth) {
    if (rule.image && progress == 0) return;  // nothing revealed yet
    // paramA carries the progress and paramB the softness, the reverse of this method's own
    // argument order; DrawCommand passes them on that way.
    QueueTwoImage(3, quad, image, rule, progress, softness, style, depth);
}

void TARGB8888CellDraw::QueueMasked(const TQuad& quad, TDrawImage image, TDrawImage mask, int32_t amount,
                                    const TDrawStyle& style, float depth) {
    QueueTwoImage(4, quad, image, mask, amount, 0, style, depth);
}

void TARGB8888CellDraw::QueueRect(TDrawImage image, const TImageRect& rect, const TDrawStyle& style, float depth) {
    if (QueueFull()) return;
    TCellCommand c = StyledCommand(0, image, {}, style);
    c.quad = RectQuad(rect, true);
    Push(c, depth);
}

void TARGB8888CellDraw::QueueFill(uint32_t colour, uint8_t mode, const TFloatRect& area, float depth) {
    if (QueueFull()) return;
    // The top byte of the colour becomes the opacity. The corners below are stored unrounded,
    // unlike those of quads and rects.
    TCellCommand c = StyledCommand(0, {}, {}, {mode, colour & 0xFFFFFF, 0, int32_t(colour >> 24)});
    const float xs[4] = {area.x1, area.x2, area.x2, area.x1};
    const float ys[4] = {area.y1, area.y1, area.y2, area.y2};
    for (int i = 0; i < 4; ++i) {
        c.quad.x[i] = xs[i];
        c.quad.y[i] = ys[i];
    }
    Push(c, depth);
}

void TARGB8888CellDraw::QueueRuleWipe(const TARGB8888* image, int32_t progress, int32_t softness,
                                      const TImageRect& rect, const TDrawStyle& style, float depth) {
    if (QueueFull()) return;
    TCellCommand c = StyledCommand(1, image, {}, style);
    c.quad = RectQuad(rect, false);
    // The progress takes the place of the opacity, so Classify drops a wipe at progress 0 and the
    // style's own opacity has no effect.
    c.opacity = progress;
    c.paramA = softness;
    Push(c, depth);
}

// Answers 0 for a command that draws nothing, 1 for one that replaces everything under it and 2
// for one that may let it show. Render discards what lies below a 1, so a doubtful case must
// answer 2: that costs only time, while a wrong 1 loses pictures.
int TARGB8888CellDraw::Classify(const TCellCommand& c) const {
    if (c.opacity == 0) return 0;
    if (c.kind != 0) return 2;
    const uint32_t mode = c.mode & 0x7F;
    const bool opaque = c.opacity == 255;
    if (!c.image) {
        const uint32_t colour = AddRgb(c.tint, c.addColor);
        switch (mode) {
        case 1:
        case 2: return opaque ? 1 : 2;
        // These modes count as covering at one colour only: an opaque fill in mode 3 answers 1 for
        // 0xFFFFFF but 2 for 0x808080.
        case 3:
        case 6:
        case 8:
        case 9: return opaque && colour == 0xFFFFFF ? 1 : 2;
        case 4:
        case 7: return opaque && colour == 0 ? 1 : 2;
        default: return 2;
        }
    }
    if (c.image->HasTransparency()) return 2;
    const uint32_t tint = c.tint & 0xFFFFFF, add = c.addColor & 0xFFFFFF;
    int cls = 2;
    switch (mode) {
    case 1:
    case 2: cls = opaque ? 1 : 2; break;
    case 3:
    case 6:
    case 8:
    case 9: cls = opaque && add == 0xFFFFFF ? 1 : 2; break;
    case 4:
    case 7: cls = opaque && tint == 0 && add == 0 ? 1 : 2; break;
    default: cls = 2; break;
    }
    if (cls == 1) {
        // Only a picture that covers its quad entirely can hide what lies below.
        const float w = float(c.image->Width()), h = float(c.image->Height());
        for (int i = 0; i < 4; ++i)
            if (!(c.quad.u[i] >= 0 && c.quad.u[i] <= w && c.quad.v[i] >= 0 && c.quad.v[i] <= h)) return 2;
    }
    return cls;
}

// Commands are compared place by place, so a changed order counts too. Entries beyond count are
// leftovers of earlier frames, because Render resets only the count.
bool TARGB8888CellDraw::BandsDiffer(const TBand& a, const TBand& b) {
    if (a.count != b.count) return true;
    for (int i = 0; i < a.count; ++i)
        if (!a.commands[size_t(i)].SameDrawing(b.commands[size_t(i)])) return true;
    return false;
}

void TARGB8888CellDraw::DrawCommand(const TCellCommand& c, TARGB8888& target, int32_t oy, int32_t clipTop,
                                    int32_t clipBottom) const {
    TQuad q = c.quad;
    // The band buffer starts at row 0, so the quad moves up by the band's top; clipTop and
    // clipBottom already arrive in the target's rows.
    for (float& y : q.y) y -= float(oy);
    // One image can be queued with several hook values, so the hook runs again right before each
    // drawing; another command may have called it in between.
    BeforeDraw(c.image, c.drawSerial);
    BeforeDraw(c.second, c.drawSerial2);
    const uint8_t mode = uint8_t(c.mode);
    switch (c.kind) {
    case 0:
        if (c.image)
            c.image->DrawQuad(&target, q, c.tint, c.opacity, c.addColor, mode, clipTop, clipBottom);
        else
            target.FillQuad(q, c.tint, c.addColor, c.opacity, mode, clipTop, clipBottom);
        break;
    case 1:
        if (c.image)
            c.image->DrawRuleWipe(&target, RoundHalfAway(q.x[0]), RoundHalfAway(q.y[0]), RoundHalfAway(q.u[0]),
                                  RoundHalfAway(q.v[0]), RoundHalfAway(q.u[2]), RoundHalfAway(q.v[2]), c.opacity,
                                  c.paramA, clipTop, clipBottom);
        break;
    case 2:
        if (c.image)
            c.image->DrawQuadCrossFade(&target, c.second, q, c.tint, c.opacity, c.addColor, c.paramA, mode, clipTop,
                                       clipBottom);
        break;
    case 3:
        if (c.image)
            c.image->DrawQuadRuleReveal(&target, c.second, q, c.tint, c.opacity, c.addColor, c.paramA, c.paramB, mode,
                                        clipTop, clipBottom);
        break;
    case 4:
        if (c.image)
            c.image->DrawQuadMasked(&target, c.second, q, c.tint, c.opacity, c.addColor, c.paramA, mode, clipTop,
                                    clipBottom);
        break;
    default: break;
    }
}

void TARGB8888CellDraw::Render(uint32_t background, bool interlace, int32_t depthLimit) {
    const bool savedInterlace = InterlaceMode();
    SetInterlaceMode(interlace);

    QueueFill(background | 0xFF000000u, bmAlpha, {0, 0, float(width_), float(height_)}, kBackgroundDepth);
    const bool smoothTaken = smoothRequest_;
    smoothRequest_ = false;
    for (TBand& band : current_) {
        band.count = 0;
        band.forced = 0;
    }

    order_.resize(queue_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = int(i);
    std::sort(order_.begin(), order_.end(),
              [this](int a, int b) { return queue_[size_t(a)].depthKey < queue_[size_t(b)].depthKey; });

    // The limit is exclusive: with depthLimit 10, depth 9 at queue position 255 has key 2559 and
    // is drawn, while depth 10 at position 0 has 2560 and is not.
    const int64_t limitKey = int64_t(depthLimit) * 256;
    for (int index : order_) {
        if (bandCount_ == 0) break;
        const TCellCommand& c = queue_[size_t(index)];
        if (c.depthKey >= limitKey) continue;
        const TQuad& q = c.quad;
        int32_t rx[4], ry[4], tx[4], ty[4];
        for (int i = 0; i < 4; ++i) {
            rx[i] = Round(q.x[i]);
            ry[i] = Round(q.y[i]);
            tx[i] = Trunc(q.x[i]);
            ty[i] = Trunc(q.y[i]);
        }
        if ((rx[0] == rx[1] && rx[1] == rx[2] && rx[2] == rx[3]) || (ry[0] == ry[1] && ry[1] == ry[2] && ry[2] == ry[3]))
            continue;
        const int32_t minX = std::min({tx[0], tx[1], tx[2], tx[3]}), maxX = std::max({tx[0], tx[1], tx[2], tx[3]});
        const int32_t minY = std::min({ty[0], ty[1], ty[2], ty[3]}), maxY = std::max({ty[0], ty[1], ty[2], ty[3]});
        if (minX > width_ - 1 || maxX < 0 || minY > height_ - 1 || maxY < 0) continue;
        const int cls = Classify(c);
        if (cls == 0) continue;
        const int first = std::clamp(minY / kBand, 0, bandCount_ - 1);
        // The lower edge counts as touched: a quad from y 0 to 60 enters bands 0 and 1.
        const int last = std::clamp(maxY / kBand, 0, bandCount_ - 1);
        BeforeDraw(c.image, c.drawSerial);
        BeforeDraw(c.second, c.drawSerial2);
        for (int b = first; b <= last; ++b) {
            TBand& band = current_[size_t(b)];
            if (cls == 1) {
                // Commands arrive back to front, so what the list already holds lies below. On a
                // screen 1280 wide, band 2 is tested at (0, 120), (1279, 120), (1279, 179) and (0,
                // 179).
                const float top = float(b * kBand);
                const float bottom = float(std::min((b + 1) * kBand, height_) - 1);
                const float right = float(width_ - 1);
                if (PointInQuad(q.x, q.y, 0, top) && PointInQuad(q.x, q.y, right, top) &&
                    PointInQuad(q.x, q.y, right, bottom) && PointInQuad(q.x, q.y, 0, bottom))
                    band.count = 0;  // an opaque command over the band's whole area hides all below it
            }
            // In a full band the later, nearer commands are the ones left out.
            if (band.count >= kMaxBandCommands) continue;
            TCellCommand& entry = band.commands[size_t(band.count++)];
            entry = c;
            entry.depthKey = 0;
            entry.kind &= 0x7F;
        }
    }

    for (int b = 0; b < bandCount_; ++b) {
        if (forced_[size_t(b)]) current_[size_t(b)].forced = 1;
        forced_[size_t(b)] = 0;
    }

    for (int b = 0; b < bandCount_; ++b) {
        const TBand& band = current_[size_t(b)];
        int& redraw = redraw_[size_t(b)];
        int& smooth = smooth_[size_t(b)];
        const bool changed = band.forced == 1 || smooth > 0 || BandsDiffer(band, previous_[size_t(b)]);
        // The counter drops before it is tested, so one change paints the band in 3 Renders: 4
        // becomes 3, then 2, then 1, and the 0 after that skips it. PresentToWindow goes by the
        // same counter.
        if (changed) redraw = 4;
        if (redraw > 0) --redraw;
        if (redraw <= 0) continue;
        // Counting down before the test makes the last smoothing frame reach 0 and draw straight
        // to screen_, so the averaging ends on the exact picture. A new request takes hold only in
        // bands that this Render redraws.
        if (smooth > 0) --smooth;
        if (smoothTaken) smooth = kSmoothFrames;
        const bool blend = smooth > 0;
        TARGB8888& target = blend ? bandBuffer_ : screen_;
        const int32_t oy = blend ? b * kBand : 0;
        const int32_t clipTop = b * kBand - oy;
        for (int i = 0; i < band.count; ++i) DrawCommand(band.commands[size_t(i)], target, oy, clipTop, clipTop + kBand);
        if (blend) bandBuffer_.AverageTo(&screen_, 0, b * kBand, 0, 0, width_, kBand);
    }

    std::swap(current_, previous_);
    queue_.clear();
    smoothRequest_ = false;
    SetInterlaceMode(savedInterlace);
}

void TARGB8888CellDraw::MarkDirty(float x1, float y1, float x2, float y2) {
    (void)x1;
    (void)x2;
    // Bands span the full width, so only y matters: y from 30 to 130 marks bands 0, 1 and 2.
    const double a = std::trunc(double(y1) / kBand), b = std::trunc(double(y2) / kBand);
    if (!(a == a) || !(b == b)) return;
    // Clamped as doubles, since a huge coordinate would not fit an integer index. Without bands
    // last is -1 and the loop does not run.
    const double first = std::max(a, 0.0), last = std::min(b, double(bandCount_ - 1));
    for (double band = first; band <= last; band += 1) forced_[size_t(band)] = 1;
}

void TARGB8888CellDraw::MarkAllDirty() { MarkDirty(0, 0, float(width_), float(height_)); }

// Emptied lists and marked bands make the next Render repaint whatever is queued. The redraw
// counters are left alone, because the marks raise them there.
void TARGB8888CellDraw::ResetAll() {
    queue_.clear();
    smoothRequest_ = false;
    for (TBand& band : current_) band = TBand{};
    for (TBand& band : previous_) band = TBand{};
    std::fill(smooth_.begin(), smooth_.end(), 0);
    MarkAllDirty();
}

bool TARGB8888CellDraw::SaveScreen(TMemoryStream* stream) {
    // Alpha is set to 255 in screen_ itself, not in a copy, so that the saved picture is opaque.
    screen_.SetAlpha(0, 0, width_, height_, 255);
    return screen_.SaveBmp(stream);
}

void TARGB8888CellDraw::PresentToWindow(platform::IDisplay& display, int32_t x, int32_t y, bool full) {
    int n = 0;
    if (full) {
        n = 255;
    } else {
        for (int r : redraw_) n += r > 0 ? 1 : 0;
    }
    if (n == 0) return;
    platform::TSurfaceDesc surface;
    if (!display.LockBackBuffer(surface)) return;
    auto copy = [&](int dx, int dy, int sx1, int sy1, int sx2, int sy2) {
        const auto [top, bottom] = CopyToSurface(screen_, surface, dx, dy, sx1, sy1, sx2, sy2, false);
        if (bottom > top) display.MarkRowsChanged(top, bottom);
    };
    // With 12 bands the limit is 8: up to 7 changed bands are copied one by one, while 8 or more
    // copy the whole screen at once. The 255 of a full request lies above the limit for ordinary
    // heights and so takes the same path.
    if (n < (2 * bandCount_) / 3) {
        for (int b = 0; b < bandCount_; ++b) {
            if (redraw_[size_t(b)] <= 0) continue;
            // The last band of a screen whose height is not a multiple of 60 is shorter.
            const int top = b * kBand, bottom = std::min(top + kBand, height_);
            copy(x, y + top, 0, top, width_, bottom);
        }
    } else {
        copy(x, y, 0, 0, width_, height_);
    }
    display.UnlockBackBuffer();
    display.Present();
}

}  // namespace zuv
