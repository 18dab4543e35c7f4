// The save file format: header fields, flags and texts, the thumbnail, the keyed signature, the
// sealing checksum, and damaged lengths inside an intact seal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ZuvFormatConstants.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "headless/ZuvTestGame.h"
#include "system/ZuvSaveData.h"

namespace zuv {
namespace {

using test::Sjis;

// Writer and reader share this key; the refusal test flips its lowest bit to get a key that must
// not match.
constexpr uint32_t kKey = 0x123456;

// The index stays below 12, so the 3000 bytes repeat the 12-character phrase and never take in its
// terminating zero. The repetition gives the compressor something to shrink.
TMemoryStream SomeState() {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>("state bytes "[i % 12]);
    return TMemoryStream(bytes);
}

// Each channel has its own multiplier, so swapped axes or channels would show. The pixel at x=1,
// y=0 has red 37, green 0 and blue 11, which is 0xFF25000B.
TPixelBuffer SomePicture(int w, int h) {
    TPixelBuffer p;
    p.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Row(y)[x] = 0xFF000000u | uint32_t(x * 37 & 0xFF) << 16 | uint32_t(y * 53 & 0xFF) << 8 | uint32_t((x + y) * 11 & 0xFF);
    return p;
}

// Returns the stream rewound to its start, because the loading calls read from the current
// position. A failed save is reported here, but the stream is still returned.
TMemoryStream Saved(TZuvSaveData& d, bool scramble, bool compress) {
    TMemoryStream file;
    EXPECT_TRUE(d.SaveToStream(&file, scramble, compress));
    file.Seek(0);
    return file;
}

// Seals a payload as a save file would be, so that the parts inside can be damaged.
TMemoryStream Sealed(const std::string& payload) {
    TMemoryStream in(payload), out;
    WriteSealedBlock(&in, &out);
    // The writing left the position at the end; without the rewind a load would find nothing to
    // read.
    out.Seek(0);
    return out;
}

// Builds the least header that a load accepts: magic, two flags and signature, with the texts and
// all else zero. Tests append the two length-prefixed parts, thumbnail first and then state.
std::string Header(uint32_t key, uint8_t scrambled, uint8_t compressed) {
    std::string h(TZuvSaveData::kHeaderSize, '\0');
    h.replace(0, kSaveMagic.size(), kSaveMagic);
    h[TZuvSaveData::kScrambledFlag] = static_cast<char>(scrambled);
    h[TZuvSaveData::kCompressedFlag] = static_cast<char>(compressed);
    // The 32 bytes are swapped for the whole returned block, so the header keeps its size only
    // while SignatureBlock gives exactly 32 bytes.
    h.replace(TZuvSaveData::kSignatureOffset, 32, SignatureBlock(key));
    return h;
}

// Copies the bytes in the machine's own order; on a little-endian machine 1000 becomes E8 03 00
// 00.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(SaveData, TimeIsDaysSinceTheEndOf1899) {
    EXPECT_DOUBLE_EQ(EncodeSaveTime({1899, 12, 30, 0, 0, 0}), 0.0);
    // The whole part counts days and the fraction is the time of day: two days after 30 December,
    // plus 12 of 24 hours, gives 2.5.
    EXPECT_DOUBLE_EQ(EncodeSaveTime({1900, 1, 1, 12, 0, 0}), 2.5);
    EXPECT_DOUBLE_EQ(EncodeSaveTime({2024, 3, 15, 18, 0, 0}), 45366.75);
    const TSaveTime t{2031, 2, 28, 23, 59, 59};
    EXPECT_EQ(DecodeSaveTime(EncodeSaveTime(t)), t);
    // Values that fit no calendar date, not-a-number and far too large, must give the default
    // time.
    EXPECT_EQ(DecodeSaveTime(std::nan("")), TSaveTime{});
    EXPECT_EQ(DecodeSaveTime(1e300), TSaveTime{});
    const TSaveTime now = DecodeSaveTime(CurrentSaveTime());
    EXPECT_GE(now.year, 2024);
}

TEST(SaveData, RoundTripOfHeaderThumbnailAndState) {
    for (bool compress : {true, false}) {
        TZuvSaveData d(kKey);
        // The last argument is longer than 30 characters, so the excerpt must come back shortened
        // while the other texts come back whole.
        d.Prepare("one", "two", Sjis("三"), "", Sjis("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"));
        d.SetSaveTime(45366.75);
        d.SetState(SomeState());
        d.SetThumbnail(SomePicture(13, 7));
        TMemoryStream file = Saved(d, true, compress);

        TZuvSaveData back(kKey);
        ASSERT_TRUE(back.LoadFromStream(file, true, true)) << back.LastError();
        EXPECT_EQ(back.Header()[16], 1);
        EXPECT_EQ(back.Header()[17], compress ? 1 : 0);
        EXPECT_DOUBLE_EQ(back.SaveTime(), 45366.75);
        EXPECT_EQ(back.SaveText(0), "one");
        EXPECT_EQ(back.SaveText(2), Sjis("三"));
        EXPECT_EQ(back.SaveText(3), "");
        EXPECT_EQ(back.Excerpt(), Sjis("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ")) << "30 characters";
        ASSERT_NE(back.State(), nullptr);
        EXPECT_EQ(back.State()->Bytes(), SomeState().Bytes());

        ASSERT_NE(back.Thumbnail(), nullptr);
        const TPixelBuffer picture = SomePicture(13, 7);
        ASSERT_EQ(back.Thumbnail()->PictureWidth(), 13);
        ASSERT_EQ(back.Thumbnail()->PictureHeight(), 7);
        // The mask drops alpha and the low three bits of each channel, so a red of 37 (0x25) is
        // compared as 0x20.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)  // 5 bits per channel survive
                EXPECT_EQ(back.Thumbnail()->At(x, y) & 0x00F8F8F8u, picture.At(x, y) & 0x00F8F8F8u) << x << "," << y;

        // Asking for the header only gives neither part.
        file.Seek(0);
        // The same object is loaded again on purpose: the state and thumbnail of the first load
        // must be gone, not left over.
        ASSERT_TRUE(back.LoadFromStream(file, false, false));
        EXPECT_EQ(back.State(), nullptr);
        EXPECT_EQ(back.Thumbnail(), nullptr);
        EXPECT_EQ(back.SaveText(1), "two");
    }
}

TEST(SaveData, UncompressedStateIsStoredScrambled) {
    TZuvSaveData d(kKey);
    d.Prepare("", "", "", "", "");
    d.SetState(SomeState());
    TMemoryStream file = Saved(d, true, false);
    // The 24 bytes are two full repeats of the phrase, which a plain copy would contain.
    // Compression is off, so scrambling alone has to hide them.
    EXPECT_EQ(file.Bytes().find(SomeState().Bytes().substr(0, 24)), std::string::npos) << "the state is not in the clear";
    TZuvSaveData back(kKey);
    ASSERT_TRUE(back.LoadFromStream(file, true, false));
    EXPECT_EQ(back.Header()[17], 0);
    EXPECT_EQ(back.State()->Bytes(), SomeState().Bytes());
}

TEST(SaveData, LongTextsAreCutAtACharacterBoundary) {
    TZuvSaveData d(kKey);
    const std::string ascii(200, 'a');
    std::string kana;
    for (int i = 0; i < 70; ++i) kana += Sjis("あ");  // 140 bytes
    d.Prepare(ascii, kana, "", "", ascii);
    EXPECT_EQ(d.SaveText(0), std::string(127, 'a'));
    // A text holds at most 127 bytes. 63 double-byte characters take 126, and the 64th would need
    // bytes 127 and 128, so it is dropped whole.
    EXPECT_EQ(d.SaveText(1).size(), 126u) << "a double-byte character is never split";
    EXPECT_EQ(d.Excerpt(), std::string(30, 'a'));
}

TEST(SaveData, RefusesSavesOfAnotherGameAndDamagedFiles) {
    TZuvSaveData d(kKey);
    d.Prepare("t", "", "", "", "");
    d.SetState(SomeState());
    const std::string good = Saved(d, true, true).Bytes();

    TZuvSaveData other(kKey ^ 1);
    TMemoryStream a(good);
    EXPECT_FALSE(other.LoadFromStream(a, true, true));
    // The message must name the signature, which shows that the key caused the refusal and not
    // some other check.
    EXPECT_NE(other.LastError().find("signature"), std::string::npos) << other.LastError();

    // One byte changed inside a whole 8-byte unit of the sealed payload.
    std::string damaged = good;
    damaged[12 + 600] = static_cast<char>(damaged[12 + 600] ^ 0x40);
    TMemoryStream b(damaged);
    TZuvSaveData back(kKey);
    EXPECT_FALSE(back.LoadFromStream(b, true, true));

    // The magic compares exactly, letter case included.
    std::string lower = Header(kKey, 0, 0);
    lower[0] = 'z';
    TMemoryStream c = Sealed(lower + U32(0) + U32(0));
    EXPECT_FALSE(back.LoadFromStream(c, false, false));
    // The same payload with the right magic loads, so the one changed letter caused the refusal
    // above. A state length of zero gives an empty state, not a null one.
    TMemoryStream ok = Sealed(Header(kKey, 0, 0) + U32(0) + U32(0));
    EXPECT_TRUE(back.LoadFromStream(ok, true, true)) << back.LastError();
    EXPECT_EQ(back.State()->Size(), 0u);
}

TEST(SaveData, LengthsInsideTheSealAreChecked) {
    const std::string h = Header(kKey, 0, 0);
    // Each payload gets a valid seal, so the checksum passes and the checks of the parts inside
    // must refuse it. The length 0xFFFFFFF0 lies so near the 32-bit limit that adding it to a
    // position in 32 bits would wrap round and look small.
    const struct {
        const char* what;
        std::string payload;
        bool wantThumbnail;
    } cases[] = {
        {"header cut short", h.substr(0, 1000), false},
        {"no thumbnail length", h, false},
        {"thumbnail longer than the file", h + U32(0xFFFFFFF0u) + "xx", false},
        {"thumbnail that is no bitmap", h + U32(4) + "abcd" + U32(0), true},
        {"state length missing", h + U32(0), false},
        {"state longer than the file", h + U32(0) + U32(1000) + "abc", false},
        {"compressed state that does not expand", Header(kKey, 0, 1) + U32(0) + U32(8) + "12345678", false},
    };
    for (const auto& c : cases) {
        TMemoryStream file = Sealed(c.payload);
        TZuvSaveData d(kKey);
        EXPECT_FALSE(d.LoadFromStream(file, true, c.wantThumbnail)) << c.what;
        EXPECT_FALSE(d.LastError().empty()) << c.what;
        // A refused load must not leave a partly read state behind.
        EXPECT_EQ(d.State(), nullptr) << c.what;
    }
}

TEST(SaveData, SavingNeedsAStateAndADestination) {
    TZuvSaveData d(kKey);
    d.Prepare("", "", "", "", "");
    TMemoryStream out;
    // The destination is good here and the state is missing; the second call has a state but a
    // null destination. Both must return false.
    EXPECT_FALSE(d.SaveToStream(&out, true, true));
    d.SetState(SomeState());
    EXPECT_FALSE(d.SaveToStream(nullptr, true, true));
}

}  // namespace
}  // namespace zuv
