// The draw walk checked through the band renderer's command lists, the group stack, and the hit
// tests at their edges.
#include <gtest/gtest.h>

#include "animation/animation_fixtures.h"
#include "animation/uMovieWriter.h"
#include "foundation/uMiscCodec.h"
#include "graphics/ARGB8888CellDrawLib.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Left as constructed, so drawn coordinates equal the keys' own: an image key at x 5 comes out at
// x 5.
const TAnimTransform kIdentity;

// The commands an animation queued, as the renderer placed them in band 0 (after its background).
std::vector<TCellCommand> Drawn(TAnimationBMP& p, const TAnimTransform& t = kIdentity, uint32_t colour = 0xFFFFFF,
                                uint32_t second = 0, int32_t alpha = 255) {
    // Each call uses a new renderer, so no commands of an earlier draw can mix in. The commands
    // are copied out before it goes, but their image pointers still refer to pictures of the
    // player or the test, which must outlive the result.
    TARGB8888CellDraw r;
    r.SetScreenSize(400, 60);
    p.Draw(r, ~0u, t, colour, second, alpha, -1, 10);
    // The bands are read after rendering, since it is the renderer that places the queued
    // commands. Rendering also runs the step that shows a movie's frame, which the movie test
    // checks afterwards.
    r.Render(0, false, 100000);
    std::vector<TCellCommand> out;
    // Skipping command 0 makes an animation that draws nothing give an empty list.
    for (int i = 1; i < r.BandCommandCount(0); ++i) out.push_back(r.BandCommand(0, i));
    return out;
}

// The two sizes differ so that an expected width tells which picture was used. The transparent
// half keeps a red colour, so a hit test that looked at colour instead of alpha would fail.
TABMPFile Pictured(std::vector<std::vector<TABMPLayer10>> motions) {
    // Image 0: 20 x 10, its left half transparent; image 1: 8 x 8 opaque.
    return FileOf(std::move(motions),
                  {{"half", aiPng, PngOf(20, 10, [](int32_t x, int32_t) { return x < 10 ? 0x00FF0000u : 0xFF00FF00u; })},
                   {"solid", aiPng, OpaquePng(8, 8)}});
}

// Corners run top left, top right, bottom right, bottom left: a box from (5, 6) to (9, 9) is x {5,
// 9, 9, 5} and y {6, 6, 9, 9}.
void ExpectCorners(const TCellCommand& c, std::array<float, 4> x, std::array<float, 4> y) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c.quad.x[i], x[size_t(i)], 0.01) << "x" << i;
        EXPECT_NEAR(c.quad.y[i], y[size_t(i)], 0.01) << "y" << i;
    }
}

}  // namespace

TEST(AnimationDraw, KindsBecomeQuadsWithTheirSizesAnchorsAndColours) {
    TABMPKey image = Key(0, akImage);
    // An unscaled image takes its size from the source rectangle: 4 x 3 at (5, 6) ends at (9, 9),
    // and the texture coordinate u runs from 2 to 2 + 4 = 6.
    image.x = 5, image.y = 6, image.srcX = 2, image.srcW = 4, image.srcH = 3;
    TABMPKey scaled = Key(0, akScale);
    // Width and height are percentages here. The picture becomes 40 x 5, and anchor 4 centres it,
    // so y runs from 27.5 to 32.5 before rounding gives 28 and 33.
    scaled.x = 100, scaled.y = 30, scaled.width = 200, scaled.height = 50, scaled.quadAnchor = 4;
    scaled.tint = 0x808080, scaled.addColor = 0x010203, scaled.alpha = 100, scaled.blend = 3;
    TABMPKey fill = Key(0, akFill);
    // For a fill, width and height are pixels, not percentages: 1 + 30 = 31 and 2 + 5 = 7.
    fill.x = 1, fill.y = 2, fill.width = 30, fill.height = 5, fill.tint = 0x123456;
    TABMPKey turned = Key(0, akImage);
    turned.imageA = 1, turned.x = 200, turned.rotation = 360;
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, WriteAnimationFile(Pictured({{LayerOf({image}), LayerOf({scaled}), LayerOf({fill}),
                                                         LayerOf({turned})}})),
                         "draw\\kinds.b"));
    const auto c = Drawn(p);
    ASSERT_EQ(c.size(), 4u);
    ExpectCorners(c[0], {5, 9, 9, 5}, {6, 6, 9, 9});
    EXPECT_EQ(c[0].quad.u[0], 2);
    EXPECT_EQ(c[0].quad.u[1], 6);
    EXPECT_EQ(c[0].quad.v[2], 3);
    EXPECT_EQ(c[0].mode, bmAlpha);  // blend 0: the default
    // 20 x 10 at 200 % x 50 %, centred on (100, 30).
    ExpectCorners(c[1], {80, 120, 120, 80}, {28, 28, 33, 33});  // rounded by the renderer
    EXPECT_EQ(c[1].tint, 0x808080u);
    EXPECT_EQ(c[1].addColor, 0x010203u);
    EXPECT_EQ(c[1].opacity, 100);
    EXPECT_EQ(c[1].mode, 4);  // blend 3 is mode 4
    EXPECT_EQ(c[2].image, nullptr);
    ExpectCorners(c[2], {1, 31, 31, 1}, {2, 2, 7, 7});
    EXPECT_EQ(c[2].tint, 0x123456u);
    // A whole turn draws unrotated.
    ExpectCorners(c[3], {200, 208, 208, 200}, {0, 0, 8, 8});

    // The caller's transform, colours and alpha.
    TAnimTransform t;
    // Scaling comes before the shift: x 5 becomes 5 * 2 + 50 = 60, and y 6 becomes 6 * 1.5 + 1 =
    // 10.
    t.scaleX = 2, t.scaleY = 1.5f, t.x = 50, t.y = 1;
    const auto placed = Drawn(p, t, 0x808080, 0x100000, 128);
    ExpectCorners(placed[0], {60, 68, 68, 60}, {10, 10, 15, 15});  // 14.5 rounded
    // The caller's first colour multiplies the key's tint, while the second is added: 0x010203 +
    // 0x100000 = 0x110203. Alpha scales in integers, 100 * 128 / 255 = 50.
    EXPECT_EQ(placed[1].tint, MultiplyColor(0x808080, 0x808080));
    EXPECT_EQ(placed[1].addColor, 0x110203u);
    EXPECT_EQ(placed[1].opacity, 100 * 128 / 255);
}

TEST(AnimationDraw, GroupsAddTheirPlacementAndPopOnlyWhatWasPushed) {
    // A hidden key draws nothing but still places its group, which is why five layers give four
    // commands. Stacking 1 opens a group for the layers after it; stacking 2 closes one after its
    // own layer is drawn.
    TABMPKey group = Key(0, akHidden);
    group.x = 10, group.y = 20, group.alpha = 128, group.tint = 0x808080;
    TABMPKey child = Key(0, akImage);
    child.imageA = 1, child.x = 1, child.y = 2;
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(
        p,
        WriteAnimationFile(Pictured({{LayerOf({child}, 2),  // closes a group that was never opened
                                      LayerOf({group}, 1), LayerOf({child}), LayerOf({child}, 2), LayerOf({child})}})),
        "draw\\groups.b"));
    const auto c = Drawn(p);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].quad.x[0], 1);   // nothing open
    // The group's x is added to the child's, 10 + 1. Its alpha and tint pass down too, so an
    // opaque child comes out at 128.
    EXPECT_EQ(c[1].quad.x[0], 11);  // inside the group
    EXPECT_EQ(c[1].quad.y[0], 22);
    EXPECT_EQ(c[1].opacity, 128);
    EXPECT_EQ(c[1].tint, MultiplyColor(0x808080, 0xFFFFFF));
    EXPECT_EQ(c[2].quad.x[0], 11);  // the closing layer is still inside
    EXPECT_EQ(c[3].quad.x[0], 1);   // closed

    // Forty nested groups: pushes past the capacity are ignored, and so are their pops.
    std::vector<TABMPLayer10> deep;
    // Each group shifts by 1, so the x of a child inside them counts the levels in effect.
    TABMPKey step = Key(0, akHidden);
    step.x = 1;
    for (int i = 0; i < 40; ++i) deep.push_back(LayerOf({step}, 1));
    deep.push_back(LayerOf({child}));
    for (int i = 0; i < 40; ++i) deep.push_back(LayerOf({Key(0, akHidden)}, 2));
    deep.push_back(LayerOf({child}));
    TAnimationBMP q;
    ASSERT_TRUE(LoadInto(q, WriteAnimationFile(Pictured({deep})), "draw\\deep.b"));
    const auto d = Drawn(q);
    ASSERT_EQ(d.size(), 2u);
    // The leading 1 is the child's own x; the rest is the number of groups that took effect, one
    // fewer than the capacity.
    EXPECT_EQ(d[0].quad.x[0], 1 + float(TAnimationBMP::kMaxGroupLevels - 1));
    // The child is back at its own x, so no level is left open after forty pops.
    EXPECT_EQ(d[1].quad.x[0], 1);
}

TEST(AnimationDraw, ImageIndexesPastTheListDrawNothing) {
    TABMPKey a = Key(0, akImage), b = Key(1000, akImage);
    // With linear image interpolation, time 500 lies halfway from 1 to 40, at 20.5, which rounds
    // to 21. Only images 0 and 1 exist.
    a.imageA = 1, b.imageA = 40, a.imageCurve = 1;
    TABMPKey two = Key(0, akCrossFade);
    two.imageB = 9;
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, WriteAnimationFile(Pictured({{LayerOf({a, b}), LayerOf({two})}})), "draw\\index.b"));
    // The one command is the first layer's. The cross-fade has a valid first image, but a missing
    // second one drops the whole layer.
    EXPECT_EQ(Drawn(p).size(), 1u);
    p.SetLayerTime(0, 500);  // interpolated to image 21: none
    EXPECT_EQ(Drawn(p).size(), 0u);
}

TEST(AnimationDraw, TwoImageKindsQueueTheirOperation) {
    struct TCase {
        uint8_t kind;
        uint32_t commandKind;
    } cases[] = {{akCrossFade, 2}, {akRuleReveal, 3}, {akMasked, 4}};
    for (const TCase& c : cases) {
        TABMPKey k = Key(0, c.kind);
        // Width and height are set to 100 percent, and the blend factor 77 should reach the
        // renderer unchanged as the command's first parameter.
        k.imageB = 1, k.blendFactor = 77, k.blendParam = 3, k.width = k.height = 100;
        TAnimationBMP p;
        ASSERT_TRUE(LoadInto(p, WriteAnimationFile(Pictured({{LayerOf({k})}})),
                             "draw\\two" + std::to_string(c.kind) + ".b"));
        const auto d = Drawn(p);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].kind, c.commandKind);
        EXPECT_EQ(d[0].paramA, 77);
        // The second picture has texture coordinates of its own: s ends at its width 8, not at the
        // 20 of the first picture.
        EXPECT_EQ(d[0].quad.s[1], 8);  // the whole second picture
        EXPECT_NE(d[0].second, nullptr);
    }
}

TEST(AnimationHit, RectanglesHitOnTheirEdgesAndAlphaAreasByTheirPicture) {
    TABMPKey rect = Key(0, akHitRect);
    // The rectangle spans 10 to 30 by 10 to 20, and both ends of each range count as hits.
    rect.x = 10, rect.y = 10, rect.width = 20, rect.height = 10;
    TABMPKey area = Key(0, akHitImage);
    area.x = 100, area.y = 0;  // 20 x 10, transparent left half
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, WriteAnimationFile(Pictured({{LayerOf({rect}), LayerOf({area})}})), "hit\\areas.b"));
    // Step collects the hit areas that HitTest reads, so it has to run first. Zero milliseconds
    // places them without moving the clocks.
    p.Step(0, false, kIdentity);
    EXPECT_EQ(p.HitList().Count(), 2u);
    struct TCase {
        float x, y;
        bool hit;
    } cases[] = {
        {10, 10, true},   {30, 20, true},   {20, 15, true},  {9.9f, 15, false}, {30.1f, 15, false},
        {20, 20.1f, false}, {105, 5, false}, {115, 5, true},  {120, 10, true},  // clamped to the last texel
        {120.5f, 5, false}, {115, -0.5f, false},
    };
    // In the picture at x 100, point 105 falls on texel 5, which is transparent, and 115 on texel
    // 15, which is opaque.
    for (const TCase& c : cases) EXPECT_EQ(p.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    // Hit areas follow the placement; hidden and picture layers add none; the owner adds its own.
    TAnimTransform t;
    // The rectangle now spans 1010 to 1030. The old point must miss, so Step replaces the earlier
    // areas instead of adding to them.
    t.x = 1000;
    p.Step(0, false, t);
    EXPECT_FALSE(p.HitTest(20, 15));
    EXPECT_TRUE(p.HitTest(1020, 15));
    p.AddHitRect(0, 0, 5, 5, 0);
    EXPECT_TRUE(p.HitTest(2, 2));
    // Areas beyond the list's capacity are dropped and the count stays there.
    for (int i = 0; i < 40; ++i) p.AddHitRect(0, 0, 1, 1, 0);
    EXPECT_EQ(p.HitList().Count(), TCollusionStack::kCapacity);
    // Hit areas are drawn only on request.
    EXPECT_EQ(Drawn(p).size(), 0u);
    p.SetShowHitAreas(true);
    // One command for each of the two hit layers; the rectangles the owner added are not drawn.
    EXPECT_EQ(Drawn(p).size(), 2u);
}

TEST(AnimationDraw, NestedAnimationsDrawAtTheirKeyWithTheirOwnMotionAndClock) {
    TABMPKey first = Key(0, akImage), second = Key(0, akImage);
    second.x = 7;
    TABMPFile innerFile = Pictured({{LayerOf({first})}, {LayerOf({Key(0, akHidden), second}, 0)}});
    innerFile.data->motions[1].layers[0].keys[1].time = 100;
    innerFile.data->length = 300;
    TABMPKey nest = Key(0, akNested);
    // For a nested key, imageB chooses the inner motion and frameA gives its clock. At 150 the
    // inner key at 100 is current, so x is 50 + 7 = 57; motion 0 would give 50.
    nest.imageA = 0, nest.imageB = 1, nest.x = 50, nest.y = 5, nest.frameA = 450;  // 450 mod 300 = 150
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, WriteAnimationFile(FileOf({{LayerOf({nest})}}, {{"inner", aiNested, WriteAnimationFile(innerFile)}})),
                         "draw\\nested.b"));
    const auto d = Drawn(p);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].quad.x[0], 57);
    EXPECT_EQ(d[0].quad.y[0], 5);
    EXPECT_EQ(p.Image(0)->Nested()->CurrentMotion(), 1);
    EXPECT_EQ(p.Image(0)->Nested()->LayerTime(0), 150);
}

TEST(AnimationDraw, MessageLayersTakeTheMessageAlphaAndSurface) {
    TABMPKey k = Key(0, akImage);
    // The layer's name selects the special treatment. The third layer has the same key under an
    // ordinary name and must keep its own alpha and picture.
    TABMPFile f = Pictured({{LayerOf({k}, 0, "*message"), LayerOf({k}, 0, "*messurface"), LayerOf({k})}});
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, WriteAnimationFile(f), "draw\\message.b"));
    p.SetMessageAlpha(51);
    TARGB8888 canvas;
    canvas.SetSize(30, 12);
    p.SetMessageSurface(&canvas);
    const auto d = Drawn(p);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].opacity, 51);
    EXPECT_EQ(d[1].image, &canvas);
    // The quad takes the canvas width 30, not the 20 of the key's own picture.
    EXPECT_EQ(d[1].quad.x[1], 30);
    EXPECT_EQ(d[2].opacity, 255);
    EXPECT_NE(d[2].image, &canvas);
}

namespace {

// Four 3 x 2 frames of 100 ms each, frame k filled with 0xFF000000 + k.
std::string FourFrameMovie() {
    TMovieWriter w;
    // This is the length of the whole movie, so four frames get 100 ms each.
    w.duration = 400;
    for (uint32_t k = 0; k < 4; ++k) {
        TPixelBuffer frame;
        frame.Allocate(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) frame.Row(y)[x] = 0xFF000000u + k;
        // Raw frames keep their pixels exact, so the low byte of a pixel identifies its frame.
        w.AddFrame(frame, kMovieRaw32);
    }
    return w.Finish();
}

}  // namespace

TEST(AnimationDraw, AMoviePlaysAtItsKeysFramePositionAndASingleMovieLoops) {
    TAnimationBMP p;
    TMemoryStream movie(FourFrameMovie());
    ASSERT_TRUE(p.Load(movie, "draw\\clip.m"));
    EXPECT_EQ(p.Width(), 3);
    // One second per loop of the 400 ms movie: the frame position runs 0 to 400 over 1000 ms.
    for (auto [clock, frame] : {std::pair{0.0f, 0u}, std::pair{300.0f, 1u}, std::pair{900.0f, 3u}}) {
        // Clock 300 gives position 120, inside frame 1 (100 to 199); clock 900 gives 360, inside
        // frame 3.
        p.SetLayerTime(0, clock);
        const auto d = Drawn(p);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].drawSerial, uint32_t(clock * 0.4f)) << clock;
        // The renderer's BeforeDraw showed that frame while drawing.
        EXPECT_EQ(p.Image(0)->Picture()->Row(0)[0], 0xFF000000u + frame) << clock;
    }
    p.SetLayerTime(0, 0);
    p.Step(2500, false, kIdentity);
    EXPECT_NEAR(p.LayerTime(0), 500, 0.01);  // looped twice
}

TEST(AnimationDraw, ExtraImageSlotsAndImageOptions) {
    TABMPKey k = Key(0, akImage);
    // The file has no images at all, so index 3 draws nothing until the owner fills that slot.
    k.imageA = 3;
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, WriteAnimationFile(FileOf({{LayerOf({k})}})), "draw\\slots.b"));
    EXPECT_EQ(Drawn(p).size(), 0u);
    TMemoryStream png(OpaquePng(6, 4));
    // Loading into slot 3 extends the list to four entries, which leaves 0 to 2 without a picture.
    ASSERT_TRUE(p.LoadImage(3, png, "draw\\extra.png"));
    ASSERT_EQ(p.Images().size(), 4u);
    const auto d = Drawn(p);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].quad.x[1], 6);
    TMemoryStream bad("not a picture");
    EXPECT_FALSE(p.LoadImage(1, bad, "draw\\bad.png"));
    EXPECT_FALSE(p.Problems().empty());

    // Options work on a copy, made again when the text changes.
    SetImageOptionsApplier([](TARGB8888& copy, const std::string& options) {
        copy.SetAlpha(0, 0, copy.Width(), copy.Height(), options == "half" ? 128 : 0);
    });
    TABMPImageData10* image = p.Image(3);
    const TARGB8888* original = image->Picture();
    image->SetOptions("half");
    EXPECT_NE(image->Picture(), original);
    EXPECT_EQ(image->Picture()->Row(0)[0] >> 24, 128u);
    // The original stays opaque while the copy has alpha 128, so other users of the picture would
    // see no change.
    EXPECT_EQ(original->Row(0)[0] >> 24, 255u);
    image->SetOptions("clear");
    EXPECT_EQ(image->Picture()->Row(0)[0] >> 24, 0u);
    image->SetOptions("");
    EXPECT_EQ(image->Picture(), original);
    // The applier is set for the whole program, so it is removed here to keep it from reaching
    // later tests.
    SetImageOptionsApplier(nullptr);
}
