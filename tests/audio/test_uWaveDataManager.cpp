/*
 * Feeds WAVE and Ogg entries built in memory to ReadWave and TWaveDataManager and compares the PCM
 * that comes out. Samples supplies the input, MakeWave or EncodeOgg wraps it into a file, and
 * AsSamples turns output bytes back into numbers. Both readers start at the stream's current
 * position, so the test that reads one entry twice seeks back in between. Get leaves the stream
 * behind the entry whether it decodes it, refuses its name or finds it cached, and the sounds it
 * returns are handed back with Release.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audio/OggDataLib.h"
#include "audio/uWaveDataManager.h"
#include "common/OggFixtures.h"

namespace zuv {
namespace {

using test::MakeWave;

// The step of 37 gives neighbouring samples different values (-3000, -2963, -2926), so a swapped
// channel or shifted frame shows.
std::vector<int16_t> Samples(size_t n) {
    std::vector<int16_t> s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<int16_t>(i * 37 - 3000));
    return s;
}

std::vector<int16_t> AsSamples(const std::string& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

TEST(uWaveDataManager, ConvertsEachAcceptedFormatToStereo44100) {
    const std::vector<int16_t> s = Samples(40);
    struct Case {
        int rate, channels;
    } cases[] = {{44100, 2}, {44100, 1}, {22050, 2}, {22050, 1}};
    for (const Case& c : cases) {
        TMemoryStream file(MakeWave(s, c.rate, c.channels));
        std::string pcm;
        ASSERT_TRUE(ReadWave(file, 0, pcm)) << c.rate << "/" << c.channels;
        const size_t repeat = c.rate == 22050 ? 2 : 1;
        // The 40 samples are 80 bytes; mono doubles them for the second side and 22050 Hz doubles
        // them again, so 22050/1 gives 320.
        EXPECT_EQ(pcm.size(), s.size() * 2 * (c.channels == 1 ? 2 : 1) * repeat);
        const std::vector<int16_t> out = AsSamples(pcm);
        for (size_t f = 0; f < out.size() / 2; ++f) {
            // At 22050 Hz output frames 6 and 7 both come from source frame 3.
            const size_t src = f / repeat;
            EXPECT_EQ(out[2 * f], s[src * size_t(c.channels)]);
            EXPECT_EQ(out[2 * f + 1], s[src * size_t(c.channels) + size_t(c.channels - 1)]);
        }
        EXPECT_EQ(file.Position(), file.Size());
    }
}

TEST(uWaveDataManager, RefusesOtherVariantsAndDamage) {
    const std::vector<int16_t> s = Samples(16);
    std::string list = "LIST";
    // The explicit length of 8 keeps the zero bytes of the chunk size, at which a plain C string
    // would end.
    list += std::string("\x04\0\0\0info", 8);
    std::string fact = "fact";
    fact += std::string("\x04\0\0\0\0\0\0\0", 8);
    // The RIFF header takes 12 bytes and the "fmt " chunk 24, so the cut at 36 falls right before
    // "data" and the cut at 20 leaves the chunk's head without its body.
    const std::string good = MakeWave(s, 44100, 2);
    struct Case {
        std::string file;
        bool accepted;
    } cases[] = {
        {MakeWave(s, 44100, 2, 16, 1, fact), true},
        {MakeWave(s, 44100, 2, 16, 1, list), false},  // a chunk other than the four
        {MakeWave(s, 48000, 2), false},
        {MakeWave(s, 44100, 2, 8), false},
        {MakeWave(s, 44100, 2, 24), false},
        {MakeWave(s, 44100, 3), false},
        {MakeWave(s, 44100, 2, 16, 3), false},  // floating point
        {"RIFF\x10\0\0\0AVI ", false},
        {good.substr(0, 36), false},  // the end before "data"
        {good.substr(0, 20), false},  // a short "fmt "
        {std::string(), false},
    };
    for (const Case& c : cases) {
        TMemoryStream file(c.file);
        std::string pcm;
        EXPECT_EQ(ReadWave(file, 0, pcm), c.accepted) << c.file.substr(0, 48);
        if (!c.accepted) {
            EXPECT_TRUE(pcm.empty());
        }
    }
}

// A data size beyond the file (and one whose 22050 Hz mono output would overflow 32 bits) is cut
// to the bytes that are there.
TEST(uWaveDataManager, DataSizeIsHeldToTheEntry) {
    for (int rate : {44100, 22050}) {
        std::string file = MakeWave(Samples(10), rate, 1);
        // Bytes 40 to 43 hold the data size, low byte first; it now claims 0x7FFFFFFF bytes
        // instead of 20.
        file[40] = file[41] = file[42] = '\xFF';
        file[43] = '\x7F';
        TMemoryStream in(file);
        std::string pcm;
        ASSERT_TRUE(ReadWave(in, 0, pcm));
        EXPECT_EQ(pcm.size(), 10u * 4 * (rate == 22050 ? 2 : 1));
    }
}

// An entry inside a larger stream (a file inside a pack) is read from where it starts and no
// further than its size.
TEST(uWaveDataManager, EntryInsideALargerStream) {
    const std::string wave = MakeWave(Samples(8), 44100, 2);
    TMemoryStream pack(std::string(100, 'x') + wave + std::string("trailing bytes"));
    pack.Seek(100);
    std::string pcm;
    ASSERT_TRUE(ReadWave(pack, wave.size(), pcm));
    EXPECT_EQ(AsSamples(pcm), Samples(8));

    TWaveDataManager cache(1 << 20);
    pack.Seek(100);
    auto a = cache.Get(pack, int32_t(wave.size()), "se\\Bell.wav");
    ASSERT_TRUE(a);
    EXPECT_EQ(pack.Position(), 100 + wave.size());
    EXPECT_EQ(a->Bytes(), pcm);
    // The same name again is served from the cache (nothing is decoded: the bytes are garbage).
    TMemoryStream garbage(std::string(64, '\0'));
    // The lookup ignores case, and a hit still skips the entry's 64 bytes, so a caller reading a
    // pack in sequence stays in step.
    auto b = cache.Get(garbage, 64, "SE\\bell.wav");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(garbage.Position(), 64u);
    cache.Release(a);
    cache.Release(b);
}

TEST(uWaveDataManager, DecodesOggAndRefusesOtherNames) {
    const std::string ogg = test::EncodeOgg(test::Tone(22050, 1, 0.2, 440), 22050, 1);
    TWaveDataManager cache(1 << 24);
    TMemoryStream in(ogg);
    auto pcm = cache.Get(in, int32_t(ogg.size()), "voice.ogg");
    ASSERT_TRUE(pcm);
    std::vector<int16_t> whole;
    ASSERT_TRUE(DecodeWholeOgg(TMemoryStream(ogg), whole));
    EXPECT_EQ(pcm->Size(), whole.size() * 2);

    // The extension is compared with case, and an ".ogg" in the folder part does not count.
    for (const char* name : {"other.OGG", "other.mp3", "other", "dir.ogg\\other"}) {
        TMemoryStream again(ogg);
        auto none = cache.Get(again, int32_t(ogg.size()), name);
        EXPECT_FALSE(none) << name;
        EXPECT_EQ(again.Position(), ogg.size()) << name;
    }
    TMemoryStream bad(std::string("OggS broken"));
    EXPECT_FALSE(cache.Get(bad, 11, "bad.ogg"));
    cache.Release(pcm);
}

}  // namespace
}  // namespace zuv
