// Animation files: every container, data and layer version written and read back, the legacy
// fix-ups from hand-made bytes, "*rep" layers, single pictures, the motion-data cache, and
// damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "animation/AnimationBmpReader.h"
#include "animation/animation_fixtures.h"
#include "animation/uMovieWriter.h"
#include "foundation/uMiscCodec.h"
#include "graphics/uARGBSaveFile.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// Reads with the raw option, which leaves stored values without the legacy fix-ups, so that a file
// can be compared with what was written. The stream must also be used up to its last byte: a
// reader that stops early fails here even if every field looks right.
TABMPFile ReadRaw(const std::string& bytes, const std::string& name = "t.b") {
    TMemoryStream s(bytes);
    TABMPFile f;
    TABMPReadOptions o;
    o.raw = true;
    EXPECT_TRUE(ReadAnimationFile(s, name, o, f));
    EXPECT_EQ(s.Remaining(), 0u);
    return f;
}

// A key with every field away from its new-key value, within what 57 bytes hold.
TABMPKey BusyKey(int32_t time, bool whole) {
    // The values are picked to expose a wrong width or sign: 300 does not fit one byte, and -1,
    // -4, -7 and -300 come back wrong if read as unsigned.
    TABMPKey k = Key(time, akScale);
    k.blend = 3, k.imageA = 1, k.imageB = 2;
    k.srcX = -1, k.srcY = 2, k.srcW = 300, k.srcH = -4;
    k.frameA = 123456, k.frameB = -7;
    k.x = -300, k.y = 301, k.width = 150, k.height = 50, k.depth = -9, k.rotation = 361;
    k.addColor = 0x123456, k.tint = 0xABCDEF, k.alpha = 77;
    k.rectCurve = 5, k.rectPercent = 60, k.srcAnchor = 8, k.posCurve = 2, k.posPercent = 140;
    k.quadAnchor = 4, k.colorCurve = 3, k.action = aaPlaySound, k.arg1 = 1, k.arg2 = 2, k.arg3 = 3, k.arg4 = 4;
    // These fields lie in bytes 57 to 91 of a key, which only layer version 14 stores. The writer
    // refuses them for version 13, so callers pass true for version 14 alone.
    if (whole) {
        k.blendFactor = 9, k.blendParam = 8, k.colorPercent = 7, k.frameCurve = 6, k.framePercent = 5;
        k.imageCurve = 1, k.imagePercent = 3, k.srcBX = -5, k.srcBY = 6, k.srcBW = 7, k.srcBH = 8;
        // Reserved bytes have to survive the round trip as well.
        k.reserved[19] = 0xEE;
    }
    return k;
}

// Hand-made bytes, so that the writer cannot hide a reader fault.
struct TBytes {
    // Members are built in declaration order, and the writer is given this stream, so the stream
    // has to come first.
    TMemoryStream s;
    TStreamWriter w{s};
    // A signature fills a fixed 16-byte field padded with zeros, so the text may have at most 16
    // characters.
    void Sig(const char* text) {
        char b[16] = {};
        std::memcpy(b, text, std::strlen(text));
        w.Bytes(std::string_view(b, 16));
    }
    // A string is a 16-bit byte count followed by its bytes, with no terminator.
    void Str(const std::string& t) {
        w.U16(uint16_t(t.size()));
        w.Bytes(t);
    }
    // The first 57 bytes of a key: time, kind, blend, then rectangles at their offsets.
    void LegacyKey(int32_t time, uint8_t kind, int16_t sx, int16_t sy, int16_t sw, int16_t sh, int16_t x, int16_t y,
                   int16_t w_, int16_t h_, uint8_t rectCurve, uint8_t posCurve) {
        // Bytes that are not set below stay zero, among them the image indexes.
        uint8_t k[57] = {};
        auto put16 = [&](size_t o, int16_t v) { k[o] = uint8_t(v), k[o + 1] = uint8_t(uint16_t(v) >> 8); };
        // The time is copied in the machine's own byte order, which matches the file on a
        // little-endian machine.
        std::memcpy(k, &time, 4);
        k[4] = kind, k[5] = 1;
        put16(8, sx), put16(10, sy), put16(12, sw), put16(14, sh);
        put16(24, x), put16(26, y), put16(28, w_), put16(30, h_);
        // Both percentages are stored as 50, so a test can see the fix-up raise them to 100.
        k[44] = 255, k[45] = rectCurve, k[46] = 50, k[48] = posCurve, k[49] = 50;
        w.Bytes(std::string_view(reinterpret_cast<char*>(k), 57));
    }
};

// "abmp10" with "abdata10" holding one motion of one "ablayer10" layer of the given keys.
std::string LegacyFile(const std::function<void(TBytes&)>& keys, uint8_t keyCount, const char* container = "abmp10",
                       const char* layerSig = "ablayer10") {
    // The motion data is built in its own buffer because the file stores it compressed, behind its
    // packed size. That size is known only once all the keys have been written.
    TBytes data;
    data.Str("old");
    data.w.I32(10), data.w.I32(10);
    data.w.U8(1);
    data.Sig("abmotion10");
    data.Str("m");
    data.w.U8(1);
    data.Sig(layerSig);
    data.Str("layer");
    data.w.U8(keyCount);
    // An "ablayer10" header has no stacking byte, while later versions do. Writing it for version
    // 10 would shift every key by one byte.
    if (std::strcmp(layerSig, "ablayer10") != 0) data.w.U8(0);
    keys(data);
    const std::string packed = PairCompressBytes(data.s.Bytes());
    TBytes f;
    // The container signature is chosen apart from the layer's, because the two drive different
    // fix-ups.
    f.Sig(container);
    f.Sig("abdata10");
    f.w.U32(uint32_t(packed.size()));
    f.w.Bytes(packed);
    // Both media lists are present with a count of zero, as the reader expects them after the data
    // block.
    f.Sig("abimage10");
    f.w.U8(0);
    f.Sig("absound10");
    f.w.U8(0);
    return f.s.Bytes();
}

}  // namespace

TEST(AnimationFile, EveryContainerDataAndLayerVersionReadsBackAsWritten) {
    // Runs all 3 x 2 x 5 = 30 combinations, since the three version numbers are stored
    // independently of each other.
    for (uint8_t container : {10, 11, 12})
        for (uint8_t dataVersion : {10, 11})
            for (uint8_t layerVersion : {10, 11, 12, 13, 14}) {
                SCOPED_TRACE(std::to_string(container) + "/" + std::to_string(dataVersion) + "/" +
                             std::to_string(layerVersion));
                // The layer holds only what its version can store: the full key needs version 14,
                // and version 10 has to keep stacking 0.
                TABMPLayer10 layer = LayerOf({Key(0), BusyKey(500, layerVersion == 14), Key(900, akHidden)},
                                             layerVersion == 10 ? 0 : 2, "layer name");
                layer.version = layerVersion;
                // The same layer appears twice so that a key record read at the wrong size also
                // spoils the layer behind it. The motion without layers and the picture without
                // bytes cover empty counts.
                TABMPFile f = FileOf({{layer, layer}, {}}, {{"pic", aiPng, OpaquePng(3, 2)}, {"empty", aiJpg, ""}},
                                     {{"snd", asOgg, "OggS-bytes"}});
                f.containerVersion = container;
                f.data->version = dataVersion;
                // Data version 10 has no place for a length or a text, so there both keep their
                // defaults and must read back as such.
                if (dataVersion == 11) f.data->length = 4321, f.data->text = "memo";
                const TABMPFile back = ReadRaw(WriteAnimationFile(f));
                EXPECT_EQ(back.containerVersion, container);
                EXPECT_EQ(back.data->version, dataVersion);
                EXPECT_EQ(back.data->length, f.data->length);
                EXPECT_EQ(back.data->text, f.data->text);
                ASSERT_EQ(back.data->motions.size(), 2u);
                EXPECT_TRUE(back.data->motions[1].layers.empty());
                for (const TABMPLayer10& l : back.data->motions[0].layers) {
                    EXPECT_EQ(l.name, "layer name");
                    EXPECT_EQ(l.version, layerVersion);
                    EXPECT_EQ(l.stacking, layer.stacking);
                    EXPECT_EQ(l.keys, layer.keys);
                }
                EXPECT_EQ(back.images, f.images);
                EXPECT_EQ(back.sounds, f.sounds);
            }
}

TEST(AnimationFile, WriterRefusesWhatTheChosenVersionsCannotHold) {
    // Each change asks for one thing the format has no room for. A count is one byte, so 256 keys
    // are one too many; a string length is 16 bits, so 65535 bytes is the longest name.
    struct TCase {
        const char* why;
        std::function<void(TABMPFile&)> change;
    } cases[] = {
        {"layer version 9", [](TABMPFile& f) { f.data->motions[0].layers[0].version = 9; }},
        {"ablayer10 has no stacking", [](TABMPFile& f) { f.data->motions[0].layers[0].version = 10, f.data->motions[0].layers[0].stacking = 1; }},
        {"bytes 57 to 91", [](TABMPFile& f) { f.data->motions[0].layers[0].version = 13, f.data->motions[0].layers[0].keys[0].srcBW = 1; }},
        {"abdata10 stores no length", [](TABMPFile& f) { f.data->version = 10, f.data->length = 1; }},
        {"256 entries", [](TABMPFile& f) { f.data->motions[0].layers[0].keys.resize(256); }},
        {"65536 bytes", [](TABMPFile& f) { f.images.push_back({std::string(65536, 'n'), 0, ""}); }},
    };
    for (const TCase& c : cases) {
        // Every case starts from a new valid file, so the refusal can come only from its own
        // change.
        TABMPFile f = FileOf({{LayerOf({Key(0)})}});
        c.change(f);
        try {
            WriteAnimationFile(f);
            // Reached only when the writer accepts the file; the refusal is expected as an
            // exception whose message contains the case's text.
            ADD_FAILURE() << c.why;
        } catch (const EZuvError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}

TEST(AnimationFile, OldLayersMoveKindsFourAndFiveUpAtOnce) {
    // Stored kinds 3, 4, 5, 6 of an "ablayer10" and an "ablayer11" layer.
    for (const char* sig : {"ablayer10", "ablayer11"}) {
        // The container is "abmp12", whose data the container fix-up leaves alone, so the new
        // kinds come from reading the old layer version.
        const std::string bytes = LegacyFile(
            [](TBytes& b) {
                for (uint8_t kind : {3, 4, 5, 6}) b.LegacyKey(kind * 100, kind, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            },
            4, "abmp12", sig);
        TMemoryStream s(bytes);
        TABMPFile f;
        ASSERT_TRUE(ReadAnimationFile(s, "remap.b", {}, f));
        std::vector<int> kinds;
        for (const TABMPKey& k : f.data->motions[0].layers[0].keys) kinds.push_back(k.kind);
        // Each stored kind moves once: 4 becomes 5 and 5 becomes 6. Raising them one after the
        // other would carry a stored 4 on to 6.
        EXPECT_EQ(kinds, (std::vector<int>{3, 5, 6, 6})) << sig;
        // Bytes the short record lacks take the legacy values.
        const TABMPKey& k = f.data->motions[0].layers[0].keys[0];
        // The short record ends at byte 57, so these fields cannot come from the file.
        EXPECT_EQ(k.blendFactor, 255);
        EXPECT_EQ(k.frameCurve, 1);
        EXPECT_EQ(k.imagePercent, 100);
    }
}

TEST(AnimationFile, OldFilesHaveTheirCornerRectanglesAndCentredScalingFixed) {
    // One layer of version 10: a fill (kind 1) stored as corners, a hidden key after it with
    // curves, a scaled key (kind 4, stored as 3 = stretch? no: stored kind 4 becomes 5) — so the
    // scaled key comes from a version-12 layer below.
    const std::string v10 = LegacyFile(
        [](TBytes& b) {
            // Source corners (2, 3) to (10, 13) become a size of 8 x 10, and the target corners
            // (5, 6) to (25, 36) become 20 x 30.
            b.LegacyKey(0, akFill, 2, 3, 10, 13, 5, 6, 25, 36, 1, 1);
            // The key's own curves are 0; it is converted because the fill before it has curves
            // and moves toward it. Source height 2 - 4 and target height 5 - 10 are negative and
            // become 0.
            b.LegacyKey(100, akHidden, 4, 4, 8, 2, 10, 10, 30, 5, 0, 0);
            // The source corners (1, 1) to (11, 21) become 10 x 20.
            b.LegacyKey(200, akImage, 1, 1, 11, 21, 3, 3, 0, 0, 0, 0);
        },
        3);
    TAnimationBMP player;
    // Loading through the player applies the fix-ups that ReadRaw leaves out.
    ASSERT_TRUE(LoadInto(player, v10, "corners10.b"));
    const auto& keys = player.Data().motions[0].layers[0].keys;
    // Kind 1: both corners become sizes; percentages 100; blend moved up by one.
    EXPECT_EQ((std::vector<int>{keys[0].srcW, keys[0].srcH, keys[0].width, keys[0].height}),
              (std::vector<int>{8, 10, 20, 30}));
    EXPECT_EQ(keys[0].rectPercent, 100);
    EXPECT_EQ(keys[0].posPercent, 100);
    EXPECT_EQ(keys[0].blend, 2);
    // Kind 0 after a kind-1 key with both curves set: source and size corners, negatives to 0.
    EXPECT_EQ((std::vector<int>{keys[1].srcW, keys[1].srcH, keys[1].width, keys[1].height}),
              (std::vector<int>{4, 0, 20, 0}));
    // Kind 2 after a hidden key: the source corner only.
    EXPECT_EQ((std::vector<int>{keys[2].srcW, keys[2].srcH, keys[2].width, keys[2].height}),
              (std::vector<int>{10, 20, 0, 0}));
    // "abmp10" motions open a group with their first layer.
    EXPECT_EQ(player.Data().motions[0].layers[0].stacking, 1);
}

TEST(AnimationFile, FixUpsOfScaledKeysUseTheImageSize) {
    TABMPLayer10 layer = LayerOf({Key(0, akScale), Key(100, akHidden), Key(200, akNested), Key(300, akImage)});
    layer.version = 13;  // no corner conversion
    auto& k = layer.keys;
    // With a 40 x 20 picture, the scaled size is 20 x 40. Moving the anchor from top left to
    // centre adds half of it, so (100, 100) becomes (110, 120) and what is drawn stays in place.
    k[0].quadAnchor = 0, k[0].x = 100, k[0].y = 100, k[0].width = 50, k[0].height = 200, k[0].posCurve = 1;
    // Anchor 8 is the bottom right corner, so the way to the centre is subtracted: 100 - 40 / 2 =
    // 80 and 100 - 20 / 2 = 90. The size of zero is not used as a scale here.
    k[1].quadAnchor = 8, k[1].x = 100, k[1].y = 100, k[1].width = 0, k[1].height = 0;
    k[2].width = 0, k[2].height = 0, k[2].posCurve = 1;
    k[3].width = 0, k[3].height = 0;
    TABMPData10 data;
    data.motions.push_back({"m", {layer}});
    // The size callback answers 40 x 20 for every image index, so the fix-up can be tested without
    // any pictures.
    FixLegacyAnimation(data, 11, [](size_t) { return std::make_pair(40, 20); });
    const auto& out = data.motions[0].layers[0].keys;
    // Anchor column 0 adds half the scaled width (40 x 50 % / 2), row 0 half the height.
    EXPECT_EQ(out[0].x, 110);
    EXPECT_EQ(out[0].y, 120);
    EXPECT_EQ(out[0].quadAnchor, 4);
    // The hidden key after it, anchored bottom-right at its unscaled size, then sized 100 %.
    EXPECT_EQ(out[1].x, 80);
    EXPECT_EQ(out[1].y, 90);
    EXPECT_EQ(out[1].width, 100);
    // A nested key of size (0, 0), and the image key after it (the nested key has a curve).
    EXPECT_EQ(out[2].width, 100);
    EXPECT_EQ(out[3].height, 100);
    EXPECT_EQ(out[0].blend, 0);  // version 13: blends unchanged
    // "abmp12" data is left alone.
    TABMPData10 untouched;
    // Uses the same layer as above, so the container version passed below is the only difference.
    untouched.motions.push_back({"m", {layer}});
    FixLegacyAnimation(untouched, 12, [](size_t) { return std::make_pair(40, 20); });
    EXPECT_EQ(untouched.motions[0].layers[0].keys, layer.keys);
}

TEST(AnimationFile, RepLayersBecomeCopiesOfTheLayerTheyName) {
    // Stacking 1 differs from the 0 of the layers that refer to this one, which shows whether
    // stacking is copied along with the keys.
    TABMPLayer10 source = LayerOf({Key(0), Key(700)}, 1, "Face");
    TABMPFile f = FileOf({{source, LayerOf({Key(5)}, 0, "*rep,0,face")},
                          {LayerOf({Key(9)}, 0, "*REP,m0,0"), LayerOf({Key(9)}, 0, "*rep,9,0"),
                           LayerOf({Key(9)}, 0, "x*rep,0,0")}});
    TMemoryStream s(WriteAnimationFile(f));
    TABMPFile back;
    ASSERT_TRUE(ReadAnimationFile(s, "rep.b", {}, back));
    const auto& m = back.data->motions;
    // The copy keeps the name it was stored with. The lookup ignores case: "face" finds "Face",
    // and "*REP" works like "*rep".
    EXPECT_EQ(m[0].layers[1].name, "*rep,0,face");
    EXPECT_EQ(m[0].layers[1].keys, source.keys);
    EXPECT_EQ(m[0].layers[1].stacking, 1);
    EXPECT_EQ(m[1].layers[0].keys, source.keys);  // motion by name, layer by number
    EXPECT_EQ(m[1].layers[1].keys[0].time, 9);    // no motion 9: unchanged
    EXPECT_EQ(m[1].layers[2].keys[0].time, 9);    // a name must begin with "*"
}

TEST(AnimationFile, SinglePicturesPlayAsOneLayerAnimations) {
    TAnimationBMP player;
    TMemoryStream png(OpaquePng(7, 5));
    // The mixed-case name checks that the stem is kept as given while the extension comes out in
    // lower case.
    ASSERT_TRUE(player.Load(png, "single\\Pic.PNG"));
    EXPECT_EQ(player.Width(), 7);
    EXPECT_EQ(player.Height(), 5);
    ASSERT_EQ(player.Data().motions.size(), 1u);
    const auto& keys = player.Data().motions[0].layers.at(0).keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].kind, akImage);
    EXPECT_EQ(keys[0].blend, 1);
    EXPECT_EQ(keys[1].time, 1000);
    // The jump at the last key makes the one-layer animation loop instead of ending.
    EXPECT_EQ(keys[1].action, aaJump);
    EXPECT_EQ(player.Image(0)->FileName(), "single\\Pic.png");

    // The second key stands at the movie's length but not before 1000 ms, so a 40 ms movie still
    // takes a second per loop. The key's frame position is the true length, which spreads a short
    // movie over that second.
    for (auto [length, secondKey] : {std::pair{40, 1000}, std::pair{600, 1000}, std::pair{2500, 2500}}) {
        const TABMPDataPtr d = SinglePictureAnimation("m.m", 1, 1, length);
        EXPECT_EQ(d->motions[0].layers[0].keys[1].time, secondKey) << length;
        EXPECT_EQ(d->motions[0].layers[0].keys[1].frameA, length);
    }
}

TEST(AnimationFile, TheDataCacheSharesDataBetweenPlayersAndKeepsTheExtension) {
    const std::string bytes = WriteAnimationFile(FileOf({{LayerOf({Key(0), Key(10)})}}));
    TAnimationBMP a, b, c;
    ASSERT_TRUE(LoadInto(a, bytes, "shared\\x.b"));
    ASSERT_TRUE(LoadInto(b, bytes, "SHARED\\X.b"));
    // Comparing addresses proves that the data is shared, not merely equal. The second name
    // differs only in case, so the cache ignores case.
    EXPECT_EQ(&a.Data(), &b.Data());
    TMemoryStream png(OpaquePng(2, 2));
    ASSERT_TRUE(c.Load(png, "shared\\x.png"));
    EXPECT_NE(&a.Data(), &c.Data());
    EXPECT_EQ(c.Data().motions[0].layers[0].keys.size(), 2u);
    // Both animations have two keys, so it is the width, 2 instead of the fixture's 64, that shows
    // the picture did not get the cached file's data.
    EXPECT_EQ(c.Width(), 2);
    // Old files are fixed up once: a second player of the same data sees the same values.
    const std::string old = LegacyFile([](TBytes& k) { k.LegacyKey(0, akFill, 2, 2, 10, 10, 0, 0, 5, 5, 0, 0); }, 1);
    TAnimationBMP d, e;
    ASSERT_TRUE(LoadInto(d, old, "shared\\old.b"));
    ASSERT_TRUE(LoadInto(e, old, "shared\\old.b"));
    // The corner 10 minus 2 gives 8. Fixing the shared data a second time would subtract again and
    // give 6, and would move the blend on from 2 to 3.
    EXPECT_EQ(e.Data().motions[0].layers[0].keys[0].srcW, 8);
    EXPECT_EQ(e.Data().motions[0].layers[0].keys[0].blend, 2);
}

TEST(AnimationFile, DamagedFilesGiveAnErrorNamingTheFileAndNeverOverRead) {
    const std::string good = WriteAnimationFile(
        FileOf({{LayerOf({Key(0), BusyKey(100, true)}, 1)}, {LayerOf({Key(0)})}}, {{"p", aiPng, OpaquePng(2, 2)}},
               {{"s", asWav, "RIFF"}}));
    // Every truncation fails cleanly.
    for (size_t n = 0; n < good.size(); ++n) {
        TMemoryStream s(good.substr(0, n));
        TABMPFile f;
        try {
            // Two results are allowed. Data too short to be recognised returns false with the
            // stream back at its start, so a caller can try another format; later cuts throw with
            // the file name at the front of the message.
            EXPECT_FALSE(ReadAnimationFile(s, "cut.b", {}, f)) << n;
            EXPECT_EQ(s.Position(), 0u);
        } catch (const EZuvError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("cut.b", 0), 0u) << e.what();
        }
    }
    // Single damaged bytes: an error, never a crash.
    for (size_t i = 0; i < good.size(); i += 7) {
        std::string bad = good;
        // All eight bits of every seventh byte are inverted, which reaches signatures, counts,
        // sizes and media alike.
        bad[i] = char(bad[i] ^ 0xFF);
        TMemoryStream s(bad);
        TAnimationBMP p;
        // The result is not checked, because a changed byte in a name or a picture can still leave
        // a loadable file.
        p.Load(s, "flip.b");
    }
    // The damaged data blocks follow two 16-byte signatures, 32 bytes in all. The first claims
    // 0x7FFFFFFF bytes with none behind it, so the size must be checked before it is used; the
    // next has a correct size of 4 but contents that do not unpack.
    struct TCase {
        std::string bytes;
        const char* message;
    } cases[] = {
        {std::string("ABMP7\0\0\0\x01\0\0\0", 12) + std::string(40, '\0'), "ABMP7"},
        {std::string("abmp12\0\0\0\0\0\0\0\0\0\0abdata11\0\0\0\0\0\0\0\0", 32) + "\xFF\xFF\xFF\x7F", "passes the end"},
        {std::string("abmp12\0\0\0\0\0\0\0\0\0\0abdata11\0\0\0\0\0\0\0\0", 32) + std::string("\x04\0\0\0junk", 8),
         "does not expand"},
        {std::string("abmp12\0\0\0\0\0\0\0\0\0\0abdataXX\0\0\0\0\0\0\0\0", 32), "data block signature"},
        {"plain text, not an animation", "not an animation"},
    };
    for (const TCase& c : cases) {
        TAnimationBMP p;
        EXPECT_FALSE(LoadInto(p, c.bytes, "bad\\case.b"));
        // Load reports failure through its result and LastError, while ReadAnimationFile throws.
        EXPECT_NE(p.LastError().find("bad\\case.b"), std::string::npos) << p.LastError();
        EXPECT_NE(p.LastError().find(c.message), std::string::npos) << p.LastError();
        // A failed load leaves the player empty, with no motions and no size.
        EXPECT_TRUE(p.Data().motions.empty());
        EXPECT_EQ(p.Width(), 0);
    }
}

TEST(AnimationFile, EmbeddedMediaOfEachKindDecodeAndBadOnesStayEmpty) {
    const std::string inner = WriteAnimationFile(FileOf({{LayerOf({Key(0), Key(10)})}}));
    TABMPFile f = FileOf({{LayerOf({Key(0)})}},
                         {{"png", aiPng, OpaquePng(4, 3)},
                          {"nested", aiNested, inner},
                          {"broken", aiPng, "not a png"},
                          {"nothing", aiBmp, ""},
                          {"odd", 99, "x"}},
                         {{"voice", asOgg, "ogg bytes"}});
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, WriteAnimationFile(f), "media\\all.b"));
    // Undecodable pictures keep their slot, so the image indexes stored in keys still point at the
    // right entries.
    ASSERT_EQ(p.Images().size(), 5u);
    EXPECT_EQ(p.Image(0)->Width(), 4);
    // An embedded picture is named after its file, then an underscore, its own name and the
    // extension of its kind.
    EXPECT_EQ(p.Image(0)->FileName(), "media\\all.b_png.png");
    ASSERT_NE(p.Image(1)->Nested(), nullptr);
    EXPECT_EQ(p.Image(1)->Nested()->Width(), 64);
    EXPECT_EQ(p.Image(2)->Picture(), nullptr);
    EXPECT_EQ(p.Image(3)->Picture(), nullptr);
    EXPECT_EQ(p.Image(4)->Picture(), nullptr);
    // Only the broken picture and the unknown kind are reported. An entry without bytes counts as
    // an empty slot, not as a problem.
    ASSERT_EQ(p.Problems().size(), 2u);
    EXPECT_EQ(p.Problems()[0], "media\\all.b: image \"broken\": the .png picture cannot be decoded");
    EXPECT_NE(p.Problems()[1].find("\"odd\" has the unknown kind 99"), std::string::npos);
    ASSERT_EQ(p.Sounds().size(), 1u);
    // Sound bytes are kept as stored and not decoded while loading; this text would not pass as a
    // real sound.
    EXPECT_EQ(p.Sounds()[0].bytes, "ogg bytes");
}

TEST(AnimationFile, NestingIsBoundedSoASelfContainedChainCannotExhaustTheStack) {
    std::string bytes = WriteAnimationFile(FileOf({{LayerOf({Key(0)})}}));
    // Each round wraps the file so far as the only image of a new one, which gives a chain of
    // thirteen files.
    for (int i = 0; i < 12; ++i) bytes = WriteAnimationFile(FileOf({{LayerOf({Key(0)})}}, {{"n", aiNested, bytes}}));
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, bytes, "deep.b"));
    int depth = 0;
    for (TAnimationBMP* a = &p; a && !a->Images().empty(); a = a->Image(0)->Nested()) ++depth;
    // The count is the outermost player plus kMaxNesting nested ones. Without the limit it would
    // be 12, as the innermost of the thirteen files has no images.
    EXPECT_EQ(depth, TAnimationBMP::kMaxNesting + 1);
}

TEST(AnimationFile, EveryEmbeddedImageKindDecodesInEveryContainerVersion) {
    TPixelBuffer picture;
    picture.Allocate(5, 3);
    // Red follows x and blue follows y, so all fifteen pixels differ and a flipped or shifted
    // picture shows.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) picture.Row(y)[x] = 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 80);
    // Runs one encoder on a stream of its own and returns the bytes, so the formats share the same
    // source picture.
    auto encoded = [&](auto encode) {
        TMemoryStream s;
        encode(s);
        return s.Bytes();
    };
    const std::string bmp = encoded([&](TMemoryStream& s) { EncodeBmp(s, picture.Data(), 5, 3, 5); });
    const std::string jpg = encoded([&](TMemoryStream& s) { EncodeJpeg(s, picture.Data(), 5, 3, 5, 90); });
    const std::string argb = encoded([&](TMemoryStream& s) { WriteArgbSaveFile(s, 1, picture, 90); });
    TMovieWriter movie;
    movie.AddFrame(picture, kMovieRaw32);
    const std::string nested = WriteAnimationFile(FileOf({{LayerOf({Key(0)})}}));
    for (uint8_t container : {10, 11, 12}) {
        TABMPFile f = FileOf({{LayerOf({Key(0)})}}, {{"bmp", aiBmp, bmp}, {"jpg", aiJpg, jpg}, {"png", aiPng, OpaquePng(5, 3)},
                                                    {"png3", aiPng2, OpaquePng(5, 3)}, {"movie", aiMovie, movie.Finish()},
                                                    {"argb", aiArgb, argb}, {"nested", aiNested, nested}});
        f.containerVersion = container;
        // Pairs each container with a data version of its time: 10 with 10, the later ones with
        // 11.
        f.data->version = container == 10 ? 10 : 11;
        TAnimationBMP p;
        ASSERT_TRUE(LoadInto(p, WriteAnimationFile(f), "kinds\all" + std::to_string(container) + ".b"));
        EXPECT_TRUE(p.Problems().empty()) << p.Problems()[0];
        ASSERT_EQ(p.Images().size(), 7u);
        // Stops before the nested animation in the last slot, whose size is the fixture's 64 x 48.
        for (size_t i = 0; i + 1 < 7; ++i) {
            EXPECT_EQ(p.Image(i)->Width(), 5) << p.Image(i)->Name();
            EXPECT_EQ(p.Image(i)->Height(), 3) << p.Image(i)->Name();
        }
        EXPECT_NE(p.Image(4)->Movie(), nullptr);
        EXPECT_NE(p.Image(6)->Nested(), nullptr);
        // Pixels are compared for the BMP, since JPEG is lossy. The last pixel of the last row has
        // blue 160; a picture read upside down would give 0 there.
        EXPECT_EQ(p.Image(0)->Picture()->Row(2)[4], picture.Row(2)[4]);
    }
}
