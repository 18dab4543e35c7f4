#include "foundation/uMiscCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ZuvFormatConstants.h"

using namespace zuv;

namespace {

std::string Hex(std::string_view s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
        out += ' ';
    }
    if (!out.empty()) out.pop_back();
    return out;
}

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(char(uint8_t(b)));
    return s;
}

std::string RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(uint8_t(rng() % alphabet));
    return s;
}

std::string Expand(std::string_view packed, bool* ok = nullptr) {
    std::string out;
    bool good = PairExpandBytes(packed, out);
    if (ok) *ok = good;
    return out;
}

// Straight from the definition: four independent 16-bit lanes.
uint32_t ReferenceChecksum(const std::string& s) {
    uint16_t acc[4] = {0, 0, 0, 0}, salt[4] = {0, 0, 0, 0};
    for (size_t u = 0; u + 8 <= s.size(); u += 8) {
        for (int j = 0; j < 4; ++j) {
            uint16_t lane = uint16_t(uint8_t(s[u + 2 * j]) | (uint8_t(s[u + 2 * j + 1]) << 8));
            salt[j] = uint16_t(salt[j] + 775);
            acc[j] = uint16_t(acc[j] + uint16_t(lane ^ salt[j]));
        }
    }
    return (uint32_t(acc[0]) | (uint32_t(acc[1]) << 16)) ^ (uint32_t(acc[2]) | (uint32_t(acc[3]) << 16));
}

// The scrambler as two separate 32-bit lanes.
std::string ReferenceScramble(std::string s, bool restore, uint32_t key) {
    uint32_t k = (uint32_t(s.size()) + key) ^ format::kScrambleMask;
    uint32_t state[2] = {format::kScrambleSeed, format::kScrambleSeed}, chain[2] = {k, k};
    for (size_t u = 0; u + 8 <= s.size(); u += 8) {
        for (int j = 0; j < 2; ++j) {
            uint32_t lane = 0;
            for (int b = 0; b < 4; ++b) lane |= uint32_t(uint8_t(s[u + 4 * j + b])) << (8 * b);
            state[j] = (state[j] + format::kScrambleStep) ^ chain[j];
            uint32_t out = lane ^ state[j];
            chain[j] = restore ? out : lane;
            for (int b = 0; b < 4; ++b) s[u + 4 * j + b] = char(uint8_t(out >> (8 * b)));
        }
    }
    return s;
}

}  // namespace

TEST(Crc16Hex, IsTheShiftInRegisterNotTheLibraryCrc) {
    EXPECT_EQ(Crc16Hex(""), "0000");
    EXPECT_EQ(Crc16Hex("abc"), "11ED");  // the common library CRC of "abc" would be 58E9
    // A single 1 bit ends up in bit 15 after the first shift and moves down one place per bit.
    EXPECT_EQ(Crc16Hex(Bytes({0x01})), "0100");
    EXPECT_EQ(Crc16Hex(Bytes({0x80})), "8000");
}

TEST(UnitChecksum, MatchesTheLaneDefinition) {
    EXPECT_EQ(UnitChecksum("1234567", 7), 0u);  // no whole unit
    // One unit 01 00 ...: lane 0 is 1 ^ 775 = 774, the others 775; 774 ^ 775 = 1.
    std::string one = Bytes({1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(UnitChecksum(one.data(), one.size()), 1u);
    for (size_t n : {8u, 13u, 64u, 4096u + 5u, 100000u}) {
        std::string s = RandomBytes(n, uint32_t(n));  // long enough for every lane to wrap
        EXPECT_EQ(UnitChecksum(s.data(), s.size()), ReferenceChecksum(s)) << n;
        std::string tailChanged = s;
        tailChanged.back() ^= 0x55;
        if (n % 8 != 0) {
            EXPECT_EQ(UnitChecksum(tailChanged.data(), n), UnitChecksum(s.data(), n));
        }
    }
}

TEST(BlockScramble, TouchesWholeUnitsOnlyAndRestores) {
    std::string seven = "abcdefg";
    BlockScramble(seven.data(), seven.size(), false, 1234);
    EXPECT_EQ(seven, "abcdefg");

    std::string twelve = "abcdefghijkl";
    BlockScramble(twelve.data(), twelve.size(), false, 1234);
    EXPECT_NE(twelve.substr(0, 8), "abcdefgh");
    EXPECT_EQ(twelve.substr(8), "ijkl");

    for (size_t n : {8u, 12u, 32u, 1000u, 65537u}) {
        for (uint32_t key : {0u, 1u, 0x0FFFFFFFu}) {
            const std::string plain = RandomBytes(n, uint32_t(n) ^ key);
            std::string s = plain;
            BlockScramble(s.data(), n, false, key);
            EXPECT_EQ(s, ReferenceScramble(plain, false, key)) << n << " " << key;
            EXPECT_NE(s, plain);
            if (n > 8) {
                std::string wrongLength = s;
                BlockScramble(wrongLength.data(), n - 1, true, key);
                EXPECT_NE(wrongLength.substr(0, 8), plain.substr(0, 8));
            }
            BlockScramble(s.data(), n, true, key);
            EXPECT_EQ(s, plain) << n << " " << key;
        }
    }
}

TEST(BlockScramble, ChainCarriesEarlierUnitsForward) {
    std::string a(64, 'x'), b = a;
    b[3] = 'y';  // first unit differs
    BlockScramble(a.data(), a.size(), false, 7);
    BlockScramble(b.data(), b.size(), false, 7);
    for (size_t u = 8; u < 64; u += 8) EXPECT_NE(a.substr(u, 8), b.substr(u, 8)) << u;
}

TEST(TextScramble, IsSelfInverse) {
    EXPECT_EQ(TextScramble("", 99), "");
    // With key = the constant, m = length + 0 = 1, so the only byte is XORed with (1 ^ 1) + 1 = 1.
    EXPECT_EQ(TextScramble("A", format::kTextScrambleKey), "@");
    for (size_t n : {1u, 5u, 255u, 256u, 300u, 65535u}) {
        std::string s = RandomBytes(n, uint32_t(n));
        std::string once = TextScramble(s, 0x1234);
        EXPECT_NE(once, s) << n;
        EXPECT_EQ(TextScramble(once, 0x1234), s) << n;
        EXPECT_EQ(TextScramble(s, 0x1234), TextScramble(s, 0xAB34)) << "only the low 8 bits of the key count";
    }
}

TEST(PairCompress, EmptyInputGivesHeaderAndOneAllLiteralBlock) {
    std::string packed = PairCompressBytes("");
    EXPECT_EQ(Hex(packed), "31 50 43 FF 01 00 00 00 00 00 00 00 FE 7F FE FF 00 00");
    bool ok = false;
    EXPECT_EQ(Expand(packed, &ok), "");
    EXPECT_TRUE(ok);
}

TEST(PairCompress, ProducesTheExactStream) {
    // "bc" and "ab" both occur three times; "bc" has the lower count slot, so it wins and takes
    // code 255; then (a, 255) occurs three times and takes code 254.
    EXPECT_EQ(Hex(PairCompressBytes("abcabcabc")),
              "31 50 43 FF 01 00 00 00 09 00 00 00 "
              "FE 7F FD 61 FF 00 62 63 03 00 FE FE FE");
    // Four pairs take 255, 254, 252 and 251 (253 occurs in the data). The record run from 252 takes
    // the literal 253 along because 254 after it is a pair.
    std::string in = Bytes({0xFD}) + "ababab" + "cdcdcd" + "efefef" + "ghghgh";
    EXPECT_EQ(Hex(PairCompressBytes(in)),
              "31 50 43 FF 01 00 00 00 19 00 00 00 "
              "FE 7F FA 67 68 03 63 64 FD 65 66 61 62 0D 00 "
              "FD FF FF FF FC FC FC FE FE FE FB FB FB");
}

TEST(PairCompress, BlockEndsAtTwoHundredDistinctValues) {
    std::string in;
    for (int i = 0; i < 210; ++i) in.push_back(char(i));
    std::string packed = PairCompressBytes(in);
    // Nothing repeats, so the first table is all literal and the block holds exactly 200 bytes.
    EXPECT_EQ(Hex(packed.substr(12, 6)), "FE 7F FE FF C8 00");
    EXPECT_EQ(Expand(packed), in);
}

TEST(PairCompress, RoundTrips) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "\\msg,\"line " + std::to_string(i % 37) + "\"\r\n";
    std::string runs(70000, 'a');
    std::string block(8192, 'q'), blockPlusOne(8193, 'q');
    std::string nested;
    for (int i = 0; i < 16; ++i) nested += nested.empty() ? "ab" : nested;  // deep pair nesting
    const std::vector<std::string> inputs = {
        "x", "ab", text, runs, block, blockPlusOne, nested.substr(0, 60000),
        RandomBytes(50000, 1), RandomBytes(50000, 2, 4), RandomBytes(20000, 3, 199),
    };
    for (const auto& in : inputs) {
        std::string packed = PairCompressBytes(in);
        bool ok = false;
        EXPECT_EQ(Expand(packed, &ok), in) << in.size();
        EXPECT_TRUE(ok);
    }
    EXPECT_LT(PairCompressBytes(text).size(), text.size() / 3);
}

TEST(PairCompress, SurvivesAFullPairTable) {
    // 7901 bytes whose 7900 neighbouring pairs are all distinct (a de Bruijn walk over 90 values),
    // then 97 times "c, 150, 151" with a different c each time. Replacing (150, 151) adds two new
    // pairs per occurrence, no count drops below 1, and the 8192 count slots run out.
    const int k = 90;
    std::vector<int> a(2 * k + 2, 0), walk;
    std::function<void(int, int)> deBruijn = [&](int t, int p) {
        if (t > 2) {
            if (2 % p == 0)
                for (int j = 1; j <= p; ++j) walk.push_back(a[j]);
            return;
        }
        a[t] = a[t - p];
        deBruijn(t + 1, p);
        for (int j = a[t - p] + 1; j < k; ++j) {
            a[t] = j;
            deBruijn(t + 1, t);
        }
    };
    deBruijn(1, 1);
    std::string in;
    for (size_t i = 0; i < 7901; ++i) in.push_back(char(walk[i % walk.size()]));
    for (int i = 0; i < 97; ++i) in += std::string{char(i), char(150), char(151)};
    ASSERT_EQ(in.size(), 8192u);
    std::string packed = PairCompressBytes(in);  // would probe for ever without the bound
    bool ok = false;
    EXPECT_EQ(Expand(packed, &ok), in);
    EXPECT_TRUE(ok);
}

TEST(PairExpand, ReadsTheOlderFormWithLongBlockLengths) {
    // No magic: the length first, 32-bit block lengths; code 255 stands for "ab".
    std::string old = Bytes({5, 0, 0, 0, 0xFE, 0x7F, 0xFD, 0xFE, 0x00, 'a', 'b', 3, 0, 0, 0, 0xFF, 0xFF, 'c'});
    bool ok = false;
    EXPECT_EQ(Expand(old, &ok), "ababc");
    EXPECT_TRUE(ok);
}

TEST(PairExpand, RejectsDamagedStreams) {
    const std::string head = Bytes({0x31, 0x50, 0x43, 0xFF, 1, 0, 0, 0});
    auto stream = [&](uint32_t declared, const std::string& rest) {
        return head + Bytes({int(declared & 0xFF), int((declared >> 8) & 0xFF), int((declared >> 16) & 0xFF),
                             int(declared >> 24)}) +
               rest;
    };
    const std::string literalTable = Bytes({0xFE, 0x7F, 0xFE, 0xFF});
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"declared length above 64 MiB", stream(0x4000001, literalTable + Bytes({0, 0}))},
        {"more output than declared", stream(2, literalTable + Bytes({3, 0}) + "abc")},
        {"less output than declared", stream(4, literalTable + Bytes({3, 0}) + "abc")},
        {"literal run past the last code", stream(1, Bytes({0xFF, 0x80, 0xFF}))},
        {"record run past the last code", stream(1, Bytes({0xFE, 0x7F, 0xFD, 0xFE, 5, 1, 2, 3, 4, 5, 6, 7}))},
        {"block length beyond the stream", stream(3, literalTable + Bytes({9, 0}) + "abc")},
        {"table cut short", stream(3, Bytes({0xFE, 0x7F}))},
        // 200 -> (201, 1) and 201 -> (200, 2): the left side never reaches a literal.
        {"cycle through the left side",
         stream(10, Bytes({0xFE, 0x7F, 0xC7, 0xC9, 0x01, 0x00, 0xC8, 0x02, 0xB5, 0x01, 0x00, 0xC8}))},
        // 200 -> (1, 201) and 201 -> (2, 200): endless output.
        {"cycle through the right side",
         stream(10, Bytes({0xFE, 0x7F, 0xC7, 0x01, 0xC9, 0x00, 0x02, 0xC8, 0xB5, 0x01, 0x00, 0xC8}))},
        {"too short for a header", Bytes({1, 2, 3})},
    };
    for (const auto& c : cases) {
        bool ok = true;
        std::string out = Expand(c.bytes, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_EQ(PairExpand(TMemoryStream(c.bytes)), nullptr) << c.what;
    }
    // Every cut of a good stream is refused.
    std::string good = PairCompressBytes(std::string(3000, 'z') + "tail");
    for (size_t cut = 0; cut < good.size(); ++cut) {
        bool ok = true;
        Expand(good.substr(0, cut), &ok);
        EXPECT_FALSE(ok) << cut;
    }
}

// One block whose single code expands to 2^depth bytes "a": codes 256-depth .. 255 each stand for
// the pair of the code below them twice, the lowest for "aa".
std::string PairBomb(int depth, uint32_t declared) {
    const int first = 256 - depth;
    std::string t = Bytes({0xFF, 0x80});  // codes 0..127 literal, 128 literal
    t += Bytes({127 + (first - 129), 'a', 'a'});  // codes 129..first-1 literal, first -> "aa"
    if (depth > 1) {
        t += Bytes({depth - 2});
        for (int c = first + 1; c < 256; ++c) t += Bytes({c - 1, c - 1});
    }
    return Bytes({0x31, 0x50, 0x43, 0xFF, 1, 0, 0, 0, int(declared & 0xFF), int((declared >> 8) & 0xFF),
                  int((declared >> 16) & 0xFF), int(declared >> 24)}) +
           t + Bytes({1, 0, 0xFF});
}

TEST(PairExpand, RefusesMoreThanTheCompressorCouldHaveWritten) {
    // Blocks of the compressor hold at most 8192 bytes: one that yields more is damage, and so is a
    // declaration beyond what the stream's size could hold; both are refused without expanding.
    bool ok = false;
    EXPECT_EQ(Expand(PairBomb(13, 8192), &ok), std::string(8192, 'a'));  // the most one block holds
    EXPECT_TRUE(ok);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"64 MiB declared by a few dozen bytes", PairBomb(26, 0x4000000)},
        {"one block yielding two blocks' worth", PairBomb(14, 16384)},
    };
    for (const auto& c : cases) {
        ok = true;
        EXPECT_TRUE(Expand(c.bytes, &ok).empty()) << c.what;
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST(PairCodec, ConsumesItsInput) {
    auto packed = PairCodec(std::make_unique<TMemoryStream>(std::string("hello hello hello")), false);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->Position(), 0u);
    auto back = PairCodec(std::move(packed), true);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Bytes(), "hello hello hello");
    EXPECT_EQ(PairCodec(std::make_unique<TMemoryStream>(std::string("junk")), true), nullptr);
}

TEST(SealedBlock, RoundTripsAndRefusesDamage) {
    TMemoryStream payload(RandomBytes(1000, 9));
    payload.Seek(500);  // the whole stream is sealed whatever its position
    TMemoryStream sealed;
    ASSERT_TRUE(WriteSealedBlock(&payload, &sealed));
    EXPECT_FALSE(WriteSealedBlock(nullptr, &sealed));
    EXPECT_FALSE(WriteSealedBlock(&payload, nullptr));
    EXPECT_EQ(sealed.Size(), 1012u);

    sealed.Seek(0);
    auto back = ReadSealedBlock(sealed);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Bytes(), payload.Bytes());
    EXPECT_EQ(back->Position(), 0u);

    for (size_t at : {0u, 3u, 4u, 12u, 500u, 12u + 991u}) {
        TMemoryStream damaged(sealed.Bytes());
        damaged.Bytes()[at] ^= 0x20;
        EXPECT_EQ(ReadSealedBlock(damaged), nullptr) << "byte " << at;
    }
    // A payload length beyond the stream (as in a cut-off file) must not be trusted.
    for (size_t cut : {0u, 11u, 12u, 1011u}) {
        TMemoryStream shortened(sealed.Bytes().substr(0, cut));
        EXPECT_EQ(ReadSealedBlock(shortened), nullptr) << cut;
    }
}

TEST(ColorWords, ChannelArithmetic) {
    EXPECT_EQ(SwapRedBlue(0xFF112233u), 0x02332211u);
    EXPECT_EQ(BlendColor(0xFF000000u, 0x00FFFFFFu, 0), 0xFF000000u);
    EXPECT_EQ(BlendColor(0xFF000000u, 0x00FFFFFFu, 255), 0x00FFFFFFu);
    EXPECT_EQ(BlendColor(0x00000000u, 0xFFFFFFFFu, 128), 0x80808080u);
    EXPECT_EQ(BlendColor(0x00000000u, 0xFFFFFFFFu, 1000), 0xFFFFFFFFu);  // no spill into the next channel
    EXPECT_EQ(MultiplyColor(0xFF80FF10u, 0x80FF0010u), 0x80800001u);
    EXPECT_EQ(AddColor(0xF0102030u, 0x20F00102u), 0xFFFF2132u);
}
