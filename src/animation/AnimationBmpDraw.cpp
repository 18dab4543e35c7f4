// The draw walk of TAnimationBMP: groups of layers on the key stack, and each layer turned into
// a quad queued in the band renderer or, in hit mode, into a hit area.
#include <algorithm>
#include <cmath>

#include "animation/AnimationBmpLib.h"
#include "animation/uARGB8888Movie.h"
#include "foundation/uMiscCodec.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "graphics/uMotionTables.h"

namespace zuv {
namespace {

// Group pushes beyond this many are ignored (and so are the pops that close them).
constexpr size_t kMaxPushes = TAnimationBMP::kMaxGroupLevels - 1;

// The layer's state relative to an open group.
TLayerState AddTop(const TLayerState& top, const TLayerState& s) {
    // Kind, images, size, anchors and blend stay the layer's own; a group passes on offsets,
    // depth, rotation, colours and alpha. Its size is not inherited, so a scaled group does not
    // scale its members.
    TLayerState r = s;
    r.x += top.x;
    r.y += top.y;
    r.srcX += top.srcX;
    r.srcY += top.srcY;
    r.depth += top.depth;
    r.rotation += top.rotation;
    r.tint = MultiplyColor(top.tint, s.tint);
    r.addColor = AddColor(top.addColor, s.addColor);
    // Alphas multiply on a 0-255 scale: 128 inside a group of 128 gives 64.
    r.alpha = s.alpha * top.alpha / 255;
    return r;
}

// The top bit is masked off before the range test, so 0x83 gives 3 and then mode 4, while 0 and 9
// fall back to bmAlpha.
uint8_t BlendModeOf(uint8_t blend) {
    const uint8_t b = blend & 0x7F;
    return b >= 1 && b <= 8 ? uint8_t(b + 1) : uint8_t(bmAlpha);
}

// Rotation is counted in turns, so 0.25 is 90 degrees. Whole turns skip the trigonometry and keep
// the corners exact, and NaN or infinity counts as no rotation.
bool HasTurn(float turns) { return std::isfinite(turns) && turns != std::floor(turns); }

void Rotate(float& x, float& y, float turns) {
    const double a = double(turns) * 2.0 * 3.14159265358979323846;
    const double c = std::cos(a), s = std::sin(a);
    const double nx = x * c - y * s, ny = x * s + y * c;
    x = float(nx);
    y = float(ny);
}

// Scales, turns, then moves. The order matters: the transform's own offset is added last and so is
// neither scaled nor rotated.
void Place(float& x, float& y, const TAnimTransform& t) {
    x *= t.scaleX;
    y *= t.scaleY;
    if (HasTurn(t.rotation)) Rotate(x, y, t.rotation);
    x += t.x;
    y += t.y;
}

bool Degenerate(const float v[4]) { return v[0] == v[1] && v[1] == v[2] && v[2] == v[3]; }

float Rounded(float v) { return float(RoundHalfAway(v)); }

// Texture coordinates of a source rectangle (all zero: the whole picture), with the source
// anchor applied: the rectangle's (x, y) names the anchor point of the rectangle.
void SourceCoordinates(float sx, float sy, float sw, float sh, uint8_t anchor, const TARGB8888* picture,
                       float u[4], float v[4], float& w, float& h) {
    // Without a picture an all-zero rectangle stays zero, which is the case for fills, hit
    // rectangles and nested animations.
    if (sx == 0 && sy == 0 && sw == 0 && sh == 0 && picture) {
        sw = float(picture->Width());
        sh = float(picture->Height());
    }
    // Each anchor step moves the rectangle by half its size. Anchor 4 is column 1, row 1, so sx 50
    // with sw 20 starts at 40 and ends at 60.
    sx -= sw / 2 * float(anchor % 3);
    sy -= sh / 2 * float(anchor / 3 % 3);
    // Corners run top left, top right, bottom right, bottom left, the same order as the quad's
    // positions in DrawLayer. The texture edges are rounded, but the size handed back is not.
    u[0] = u[3] = Rounded(sx);
    u[1] = u[2] = Rounded(sx + sw);
    v[0] = v[1] = Rounded(sy);
    v[2] = v[3] = Rounded(sy + sh);
    w = sw;
    h = sh;
}

}  // namespace

void TAnimationBMP::Draw(TARGB8888CellDraw& renderer, uint32_t layerMask, const TAnimTransform& transform,
                         uint32_t colour, uint32_t secondColour, int32_t alpha, int32_t blendOverride, float depth) {
    TWalk walk;
    walk.renderer = &renderer;
    walk.layerMask = layerMask;
    walk.transform = transform;
    walk.colour = colour & 0xFFFFFF;
    walk.secondColour = secondColour & 0xFFFFFF;
    walk.alpha = std::clamp(alpha, 0, 255);
    walk.blendOverride = blendOverride;
    walk.depth = depth;
    Walk(walk);
}

// Goes through the layers in list order, since the group stack depends on what came before. Both
// Draw and a nested animation's DrawLayer enter here with their settings in the TWalk.
void TAnimationBMP::Walk(TWalk& walk) {
    const TABMPMotion10* m = Motion();
    if (!m) return;
    const size_t n = std::min(m->layers.size(), size_t(kLayerSlots));
    const std::vector<uint8_t>& flags = layerFlags_[size_t(motion_)];
    size_t pushed = 0, ignored = 0;
    for (size_t l = 0; l < n; ++l) {
        const TABMPLayer10& layer = m->layers[l];
        if (layer.keys.empty()) continue;
        const TLayerState s = EvaluateLayer(layer, clocks_[l]);
        // A layer skipped here, or above for having no keys, also leaves the group stack alone,
        // whatever its stacking value.
        if (s.key < 0) continue;
        switch (layer.stacking) {
            case 1:
                if (pushed < kMaxPushes) {
                    // Each level stores the sum of the levels below it, so a member needs a single
                    // AddTop against the top level to get its full offset.
                    groups_[pushed] = pushed == 0 ? s : AddTop(groups_[pushed - 1], s);
                    ++pushed;
                } else {
                    ++ignored;
                }
                DrawLayer(walk, flags[l], AddTop(groups_[pushed - 1], s));
                break;
            case 2:
                // The closing layer still belongs to its group, so it is drawn before the pop.
                DrawLayer(walk, flags[l], pushed ? AddTop(groups_[pushed - 1], s) : s);
                // Ignored pushes are the innermost ones, so their pops are used up first;
                // otherwise a real level would close too early. A close with nothing open has no
                // effect.
                if (ignored) --ignored;
                else if (pushed) --pushed;
                break;
            default:
                // These early exits are for plain layers only. Layers that open or close a group
                // must reach the stack code even when hidden, and DrawLayer then rejects them
                // itself.
                if (s.kind == akHidden) break;
                if (walk.hitMode && s.kind != akHitRect && s.kind != akNested && s.kind != akHitImage) break;
                DrawLayer(walk, flags[l], pushed ? AddTop(groups_[pushed - 1], s) : s);
                break;
        }
    }
}

TABMPImageData10* TAnimationBMP::DrawnImage(int32_t index) {
    TABMPImageData10* image = Image(size_t(index));
    if (image && !image->LinkName().empty())
        if (TABMPImageData10* target = FindLinkTarget(image->LinkName())) return target;
    return image;
}

void TAnimationBMP::DrawLayer(TWalk& walk, uint8_t layerFlags, const TLayerState& s) {
    const uint8_t kind = s.kind;
    if (kind == akHidden || kind > akMasked) return;
    // This kind has no shape: it only passes a request to the renderer, and does nothing in hit
    // mode.
    if (kind == akSmoothChange) {
        if (!walk.hitMode && walk.renderer) walk.renderer->RequestSmoothChange();
        return;
    }
    if (walk.hitMode && kind != akHitRect && kind != akNested && kind != akHitImage) return;

    const bool textured = kind != akFill && kind != akHitRect;
    TABMPImageData10* imageA = nullptr;
    TARGB8888* texA = nullptr;
    bool messageAlpha = (layerFlags & kLayerMessageAlpha) != 0;
    if (textured) {
        imageA = DrawnImage(s.imageA);
        if (!imageA) return;  // an index past the image list draws nothing
        messageAlpha = messageAlpha || imageA->MessageAlpha();
        const bool surface = hasMessageSurface_ && ((layerFlags & kLayerMessageSurface) || imageA->MessageSurface());
        if (kind != akNested) {
            texA = surface ? messageSurface_ : imageA->Picture();
            if (!texA || texA->Empty()) return;
        } else if (!imageA->Nested()) {
            return;
        }
    }
    const uint32_t serialA = uint32_t(std::max(s.frameA, 0));
    // A hit entry takes the picture without a frame time, unlike the queued draws, so the movie is
    // set to its frame here.
    if (TARGB8888Movie* movie = imageA ? imageA->Movie() : nullptr; movie && walk.hitMode) movie->ShowTime(s.frameA);

    TQuad quad{};
    float sw = 0, sh = 0;
    SourceCoordinates(s.srcX, s.srcY, s.srcW, s.srcH, s.srcAnchor, texA, quad.u, quad.v, sw, sh);
    float w = 0, h = 0;
    // Width and height are pixels for fills, stretches and hit rectangles, but factors for the
    // other sized kinds: a source 40 wide with width 1.5 gives 60. Plain images ignore them.
    switch (kind) {
        case akImage: w = sw, h = sh; break;
        case akFill:
        case akStretch:
        case akHitRect: w = s.width, h = s.height; break;
        case akNested:
            w = float(imageA->Nested()->Width()) * s.width;
            h = float(imageA->Nested()->Height()) * s.height;
            break;
        default: w = sw * s.width, h = sh * s.height; break;
    }
    // Corners are laid out around the anchor so that rotation turns about it and the layer's
    // position lands on it. With w 60 and anchor 4, x runs from -30 to 30.
    const float ax = w / 2 * float(s.quadAnchor % 3), ay = h / 2 * float(s.quadAnchor / 3 % 3);
    const float cx[4] = {-ax, w - ax, w - ax, -ax};
    const float cy[4] = {-ay, -ay, h - ay, h - ay};
    for (int i = 0; i < 4; ++i) {
        float x = cx[i], y = cy[i];
        if (HasTurn(s.rotation)) Rotate(x, y, s.rotation);
        x += s.x;
        y += s.y;
        Place(x, y, walk.transform);
        quad.x[i] = x;
        quad.y[i] = y;
    }
    const float depth = walk.depth + s.depth;

    uint32_t tint = walk.colour == 0xFFFFFF ? s.tint : MultiplyColor(walk.colour, s.tint);
    uint32_t add = walk.secondColour == 0 ? s.addColor : AddColor(walk.secondColour, s.addColor);
    tint &= 0xFFFFFF;
    add &= 0xFFFFFF;
    int32_t alpha = walk.alpha == 255 ? s.alpha : s.alpha * walk.alpha / 255;
    if (messageAlpha) alpha = alpha * std::clamp(messageAlpha_, 0, 255) / 255;
    // A negative override means that the key's own blend applies.
    const uint8_t mode = walk.blendOverride >= 0 ? uint8_t(walk.blendOverride) : BlendModeOf(s.blend);

    if (kind == akNested) {
        TAnimationBMP* nested = imageA->Nested();
        if (s.imageB != nested->CurrentMotion()) nested->SetMotion(s.imageB);
        int32_t position = s.frameA;
        // Wraps into 0 to length - 1, also for negative times: with length 1000, 2300 gives 300
        // and -250 gives 750. Lengths below 2 skip this, which also avoids dividing by zero.
        if (const int32_t length = nested->Length(); length >= 2) position = ((position % length) + length) % length;
        nested->SetLayerTime(-1, float(position));
        TWalk inner = walk;
        inner.transform.rotation = walk.transform.rotation + s.rotation;
        inner.transform.scaleX = walk.transform.scaleX * s.width;
        inner.transform.scaleY = walk.transform.scaleY * s.height;
        // Corner 0 has already been through the outer transform, so it is the nested animation's
        // origin on the target.
        inner.transform.x = quad.x[0];
        inner.transform.y = quad.y[0];
        inner.colour = tint;
        inner.secondColour = add;
        inner.alpha = std::clamp(alpha, 0, 255);
        inner.depth = depth;
        nested->Walk(inner);
        return;
    }
    // Tested after the nested case, which needs just one corner of the quad and not its area.
    if (Degenerate(quad.x) || Degenerate(quad.y)) return;

    if (walk.hitMode) {
        TCollusionEntry entry;
        entry.quad = quad;
        entry.depth = depth;
        entry.image = kind == akHitImage ? texA : nullptr;
        walk.hits->Push(entry);
        return;
    }
    TARGB8888CellDraw& r = *walk.renderer;
    const TDrawStyle style{mode, tint, add, alpha};
    switch (kind) {
        case akFill: r.QueueQuad(quad, nullptr, style, depth); break;
        case akImage:
        case akStretch:
        case akScale: r.QueueQuad(quad, {texA, serialA}, style, depth); break;
        case akHitRect:
        case akHitImage:
            // Shown in half-transparent red, ignoring the key's own colours, alpha and blend.
            if (showHitAreas_) r.QueueQuad(quad, nullptr, {bmAlpha, 0xFF0000, 0, 128}, depth);
            break;
        default: {  // the two-image kinds
            TABMPImageData10* imageB = DrawnImage(s.imageB);
            if (!imageB) return;
            TARGB8888* texB = imageB->Picture();
            float bw = 0, bh = 0;
            // The second picture has its own source rectangle but shares srcAnchor. Its size goes
            // unused because the first picture has already shaped the quad.
            SourceCoordinates(s.srcBX, s.srcBY, s.srcBW, s.srcBH, s.srcAnchor, texB, quad.s, quad.t, bw, bh);
            const uint32_t serialB = uint32_t(std::max(s.frameB, 0));
            if (kind == akCrossFade)
                r.QueueCrossFade(quad, {texA, serialA}, {texB, serialB}, s.blendFactor, style, depth);
            else if (kind == akRuleReveal)
                r.QueueRuleReveal(quad, {texA, serialA}, {texB, serialB}, s.blendParam, s.blendFactor, style, depth);
            else
                r.QueueMasked(quad, {texA, serialA}, {texB, serialB}, s.blendFactor, style, depth);
            break;
        }
    }
}

}  // namespace zuv
