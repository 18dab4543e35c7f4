/*
 * Checks TOggData, which decodes an Ogg Vorbis stream to 44100 Hz stereo 16-bit samples while
 * applying volume, fades, loops and an equaliser, and DecodeWholeOgg, which does a whole file at
 * once. Test files are encoded in memory; a plain TVorbisFile decodes the same bytes, and the
 * expected samples are computed from that with integer arithmetic. A test opens a stream, sets it
 * up, calls Play and then pulls data with Fill or FillNext. Status is 0 with nothing open, 1 when
 * stopped, 2 when playing and 3 when playing with the loop flag. Two tests fill from a second
 * thread to exercise the locking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

#include "audio/OggDataLib.h"
#include "common/OggFixtures.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

using test::Concat;
using test::EncodeOgg;
using test::Silence;
using test::Tone;

TMemoryStreamPtr Stream(const std::string& bytes) { return std::make_unique<TMemoryStream>(bytes); }

// The decoder's own output of the file: the reference the stream's numbers are checked against.
std::vector<int16_t> Reference(const std::string& file) {
    TVorbisFile f;
    EXPECT_TRUE(f.Open(Stream(file)));
    std::vector<int16_t> out(4096);
    std::vector<int16_t> all;
    for (;;) {
        // Read counts in bytes: 8192 bytes fill the 4096 samples, and r / 2 is the number of
        // samples received. A result of zero or less ends the loop, so a decode error shortens the
        // reference without failing here.
        const long r = f.Read(reinterpret_cast<char*>(out.data()), 8192);
        if (r <= 0) break;
        all.insert(all.end(), out.begin(), out.begin() + r / 2);
    }
    return all;
}

const std::string& StereoFile() {
    // Encoded once, on first use, because many tests open the same file.
    static const std::string f = EncodeOgg(Tone(44100, 2, 1.0, 440, 12000, 660), 44100, 2);
    return f;
}

// A clock moved by hand. The function it gives out captures this, so the fixture must outlive the
// stream using it; a new value of ms is seen at the next call.
struct TClockFixture {
    int64_t ms = 1000;
    TOggData::TClock Clock() {
        return [this] { return ms; };
    }
};

TEST(OggDataLib, OpenReadsInformationAndRefusesWhatTheDecoderRejects) {
    TOggData o(65536);
    EXPECT_EQ(o.Status(), 0);
    ASSERT_TRUE(o.Open(Stream(StereoFile())));
    EXPECT_EQ(o.Status(), 1);
    EXPECT_EQ(o.Channels(), 2);
    EXPECT_EQ(o.Rate(), 44100);
    EXPECT_EQ(o.TotalSamples(), 44100);
    EXPECT_EQ(o.TotalBytes(), 44100 * 4);
    EXPECT_NEAR(o.TotalTime(), 1.0, 1e-9);
    EXPECT_FALSE(o.Vendor().empty());

    std::string error;
    // Empty data, a false header and a file cut inside its headers. The good file is open before
    // the first attempt, so status 0 also shows that a failed Open does not keep the previous
    // stream.
    for (const std::string& bad : {std::string(), std::string("OggS not really"), StereoFile().substr(0, 60)}) {
        EXPECT_FALSE(o.Open(Stream(bad), &error));
        EXPECT_EQ(error, Cp932(u8"ファイルの読み込みに失敗"));
        EXPECT_EQ(o.Status(), 0);
    }
}

// Unity volume is factor 254 of 256; the fill truncates toward zero.
TEST(OggDataLib, FillAppliesTheVolumeFactorsExactly) {
    const std::vector<int16_t> ref = Reference(StereoFile());
    struct Case {
        double volume, category;
        int factor;
    } cases[] = {{1.0, 1.0, 254}, {0.5, 1.0, 127}, {1.0, 0.5, 128 * 255 / 256}, {2.0, 1.0, 508}};
    for (const Case& c : cases) {
        TOggData o(65536);
        ASSERT_TRUE(o.Open(Stream(StereoFile())));
        o.SetVolume(0, c.volume);
        o.SetCategoryGain(c.category);
        // Integer steps that each truncate, so their order matters. Category 1.0 is a gain of 255
        // and gives 255 * 255 / 256 = 254; volume 1.0 is 256, and 256 * 254 / 256 = 254. Category
        // 0.5 is a gain of 128, and 255 * 128 / 256 = 127, which volume 1.0 leaves at 127.
        const int ab = 255 * o.CategoryGain() / 256;
        const int factor = int((int64_t(o.TargetVolume() * kVolumeOne + 0.5) / 2822400) * ab / 256);
        EXPECT_EQ(factor, c.factor) << c.volume << " " << c.category;
        o.Play(false);
        std::vector<int16_t> out(16384);
        ASSERT_EQ(o.Fill(out.data(), 32768, 0), 32768u) << c.volume << " " << c.category;
        for (size_t i = 0; i < out.size(); ++i) {
            int64_t v = int64_t(ref[i]) * factor / 256;
            // Only a boost can leave the 16-bit range: at factor 508 a sample of 20000 becomes
            // 39687 and is held at 32766. Note that this limit is one below the largest 16-bit
            // value.
            if (factor > 255) v = std::clamp<int64_t>(v, -32766, 32766);
            ASSERT_EQ(out[i], v) << "volume " << c.volume << " sample " << i;
        }
    }
}

TEST(OggDataLib, FadeStepsPerFrameAndAFadedOutStreamHaltsItself) {
    const std::vector<int16_t> ref = Reference(StereoFile());
    TOggData o(65536);
    ASSERT_TRUE(o.Open(Stream(StereoFile())));
    o.Play(true);
    o.SetVolume(0.1, 0.0);  // 4410 frames
    // The change per frame, truncated to an integer, so 4410 steps may fall slightly short of
    // zero.
    const int64_t step = static_cast<int64_t>((0.0 - kVolumeOne) / (0.1 * 44100));
    std::vector<int16_t> out(16384);
    ASSERT_EQ(o.Fill(out.data(), 32768, 0), 32768u);
    int64_t current = kVolumeOne, s = step;
    for (size_t f = 0; f < 8192; ++f) {
        // Runs before the step is added: once less than one step remains, the volume snaps to
        // exactly zero and stops moving, so it cannot overshoot into negative values.
        if (s != 0 && std::abs(0 - current) < std::abs(s)) current = 0, s = 0;
        current += s;
        const int64_t factor = (current / 2822400) * 254 / 256;
        ASSERT_EQ(out[2 * f], int64_t(ref[2 * f]) * factor / 256) << f;
    }
    EXPECT_EQ(o.Volume(), 0.0);
    // The fade ends about halfway through the 8192 frames of the first fill, yet the stream still
    // counts as playing. The next fill finds it silent and stops it, so a caller sees the stop one
    // fill late.
    EXPECT_EQ(o.Status(), 3);
    o.Fill(out.data(), 32768, 0);
    EXPECT_EQ(o.Status(), 1);
}

TEST(OggDataLib, MonoAnd22050SourcesAreBroughtUpToTheOutputFormat) {
    struct Case {
        // Bytes of output for each source frame: 4 for a stereo 16-bit frame, doubled to 8 at
        // 22050 Hz because each frame is written twice.
        int rate, channels, bytesPerSourceFrame;
    } cases[] = {{44100, 1, 4}, {22050, 2, 8}, {22050, 1, 8}};
    for (const Case& c : cases) {
        const std::string file = EncodeOgg(Tone(c.rate, c.channels, 0.5, 300, 10000, 500), c.rate, c.channels);
        const std::vector<int16_t> ref = Reference(file);
        TOggData o(65536);
        ASSERT_TRUE(o.Open(Stream(file)));
        EXPECT_EQ(o.TotalBytes(), o.TotalSamples() * c.bytesPerSourceFrame);
        o.Play(false);
        std::vector<int16_t> out(8192);
        ASSERT_EQ(o.Fill(out.data(), 16384, 0), 16384u);
        const size_t repeat = c.rate == 22050 ? 2 : 1;
        for (size_t f = 0; f < 4096; ++f) {
            // For a 22050 Hz mono file, output frame 5 comes from source frame 2, and the same
            // sample goes to left and right.
            const size_t src = f / repeat;
            const int16_t l = ref[src * size_t(c.channels)];
            const int16_t r = ref[src * size_t(c.channels) + (c.channels == 2 ? 1 : 0)];
            ASSERT_EQ(out[2 * f], int64_t(l) * 254 / 256) << c.rate << "/" << c.channels << " frame " << f;
            ASSERT_EQ(out[2 * f + 1], int64_t(r) * 254 / 256) << c.rate << "/" << c.channels << " frame " << f;
        }
    }
}

TEST(OggDataLib, OtherRatesFailAtTheFirstDecode) {
    TOggData o(65536);
    ASSERT_TRUE(o.Open(Stream(EncodeOgg(Tone(48000, 2, 0.3, 440), 48000, 2))));
    o.Play(true);
    // Filled with 7 so that the zeros checked below must have been written by Fill, although it
    // reports 0 bytes. Open accepts the 48000 Hz file; the refusal comes with the first fill,
    // which also stops the stream.
    std::vector<int16_t> out(8192, 7);
    EXPECT_EQ(o.Fill(out.data(), 16384, 0), 0u);
    EXPECT_EQ(o.Status(), 1);
    for (int16_t v : out) ASSERT_EQ(v, 0);
    std::vector<int16_t> pcm;
    EXPECT_FALSE(DecodeWholeOgg(TMemoryStream(EncodeOgg(Tone(48000, 2, 0.3, 440), 48000, 2)), pcm));
}

TEST(OggDataLib, LoopCommentLines) {
    // Each case parses one comment text and looks at one slot. A missing slot number means slot 0,
    // a missing count means -1, and letter case, blanks and a trailing note are ignored. Sample
    // positions are divided by the rate: 22050 at 44100 Hz is 0.5 s. A text may hold several loop
    // lines, and slot numbers 16 and -1 change neither end of the table.
    struct Case {
        std::string value;
        int slot;
        TLoopSlot want;
    } cases[] = {
        {"*looptime,0,12.5,95.25,-1", 0, {12.5f, 95.25f, -1}},
        {"*LoopTime, 3 ,1.5,\t2.5", 3, {1.5f, 2.5f, -1}},
        {"*looptime,,2,4,2 // note", 0, {2.0f, 4.0f, 2}},
        {"title\r\n*loopsample,1,22050,44100,5\r\nmore", 1, {0.5f, 1.0f, 5}},
        {"*looptime,2,1,2\n*looptime,4,3,6,1", 4, {3.0f, 6.0f, 1}},
        {"*looptime,16,1,2", 15, {0, 0, 0}},
        {"*looptime,-1,1,2", 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::array<TLoopSlot, kLoopSlotCount> slots{};
        TOggData::ParseLoopComment(c.value, 44100, slots);
        EXPECT_FLOAT_EQ(slots[size_t(c.slot)].start, c.want.start) << c.value;
        EXPECT_FLOAT_EQ(slots[size_t(c.slot)].end, c.want.end) << c.value;
        EXPECT_EQ(slots[size_t(c.slot)].count, c.want.count) << c.value;
    }
}

// A looped section with count 2 plays three times, then the stream runs on to its end.
TEST(OggDataLib, LoopSlotJumpsBackItsCountAndRunsOn) {
    // Four 0.25 s steps of different levels make the position visible in the output.
    std::vector<int16_t> s;
    for (int k = 0; k < 4; ++k) s = Concat(s, Tone(44100, 2, 0.25, 200 + 200 * k, 3000 + 6000 * k));
    const std::string file = EncodeOgg(s, 44100, 2, {"COMMENT=*looptime,0,0.25,0.5,2"});
    TOggData o(32768);
    ASSERT_TRUE(o.Open(Stream(file)));
    EXPECT_FLOAT_EQ(o.LoopSlot(0).end, 0.5f);
    o.Play(false);
    std::vector<int16_t> half(8192);
    std::vector<double> positions;
    size_t total = 0;
    // Each fill is about 0.093 s, so 1.5 s needs about 17 passes; the limit of 100 ends the test
    // if the stream never stops.
    for (int i = 0; i < 100 && o.Status() >= 2; ++i) {
        positions.push_back(o.Tell());
        total += o.Fill(half.data(), 16384, 0);
    }
    // 1 s of file plus two extra passes of 0.25 s.
    EXPECT_NEAR(double(total) / kOggBytesPerSecond, 1.5, 0.1);
    int jumps = 0;
    // A fill advances about 0.093 s and a jump goes back 0.25 s, so a fill containing a jump still
    // shows a drop of about 0.16 s, well over the 0.01 s margin.
    for (size_t i = 1; i < positions.size(); ++i) jumps += positions[i] < positions[i - 1] - 0.01 ? 1 : 0;
    EXPECT_EQ(jumps, 2);
}

// The fill that reaches a loop end decodes round((end - now) x 176400) bytes, cut to whole frames
// (two for a 22050 Hz source, whose frames are written twice), then goes on from the loop start.
TEST(OggDataLib, LoopSplitsAtTheExactByte) {
    // For the second case 0.10001 s is 17641.8 bytes, rounded to 17642 and cut to 17640, the last
    // whole frame. The third rounds to 17645 and is cut to a multiple of 8, again 17640.
    struct Case {
        int rate;
        const char* loop;
        size_t firstBytes;
    } cases[] = {{44100, "COMMENT=*looptime,0,0,0.1", 17640}, {44100, "COMMENT=*looptime,0,0,0.10001", 17640},
                 {22050, "COMMENT=*looptime,0,0,0.10003", 17640}};  // 17645 bytes: 17644 would split a frame pair
    for (const Case& c : cases) {
        const std::string file = EncodeOgg(Tone(c.rate, 2, 0.5, 440, 12000, 550), c.rate, 2, {c.loop});
        const std::vector<int16_t> ref = Reference(file);
        TOggData o(70560);
        ASSERT_TRUE(o.Open(Stream(file)));
        o.Play(false);
        std::vector<int16_t> out(17640);
        ASSERT_EQ(o.Fill(out.data(), 35280, 0), 35280u);
        const size_t repeat = c.rate == 22050 ? 2 : 1;
        auto want = [&](size_t frame) { return int64_t(ref[2 * (frame / repeat)]) * 254 / 256; };
        const size_t split = c.firstBytes / 4;
        for (size_t f = 0; f < split; ++f) ASSERT_EQ(out[2 * f], want(f)) << c.loop << " frame " << f;
        // The loop starts at 0, so after the split the output repeats the file from its first
        // frame, with no gap and no frame lost.
        for (size_t f = split; f < 8820; ++f) ASSERT_EQ(out[2 * f], want(f - split)) << c.loop << " frame " << f;
    }
}

TEST(OggDataLib, SkipSilenceStartsJustBeforeTheFirstAudibleBlock) {
    const std::string late = EncodeOgg(Concat(Silence(44100, 2, 2.0), Tone(44100, 2, 1.0, 440, 15000)), 44100, 2);
    TOggData o(65536);
    ASSERT_TRUE(o.Open(Stream(late)));
    o.SkipSilence(100);
    EXPECT_NEAR(o.Tell(), 1.8, 0.21);

    ASSERT_TRUE(o.Open(Stream(EncodeOgg(Silence(44100, 2, 2.0), 44100, 2))));
    // Moves away from the start first, so that a skip that did nothing would be noticed: a file
    // with no audible block must end up at 0.
    o.SeekTime(0.5);
    o.SkipSilence(100);
    EXPECT_EQ(o.Tell(), 0.0);
}

TEST(OggDataLib, EqualiserScalesEveryBandAndCurvesPassTheirPoints) {
    const std::vector<int16_t> ref = Reference(StereoFile());
    TOggData o(65536);
    ASSERT_TRUE(o.Open(Stream(StereoFile())));
    for (int b = 0; b < kBandCount; ++b) o.SetBandGain(b, 0, 0.5);
    o.Play(false);
    std::vector<int16_t> out(16384);
    o.Fill(out.data(), 32768, 0);
    // Every bin halved is the signal halved (the first 64 frames see the silent head before them).
    for (size_t i = 128; i < out.size(); ++i) ASSERT_NEAR(out[i], int64_t(ref[i]) * 127 / 256, 2) << i;

    const double p4[4] = {1.0, 0.2, 0.8, -1.0};
    // The four values are the curve's heights at bands 0, 85, 170 and 255, a third of the range
    // apart.
    o.SetCurve4(0, p4);
    EXPECT_FLOAT_EQ(o.BandGain(0), 1.0f);
    EXPECT_FLOAT_EQ(o.BandGain(85), 0.2f);
    EXPECT_FLOAT_EQ(o.BandGain(170), 0.8f);
    EXPECT_EQ(o.BandGain(255), 0.0f);  // the curve's negative end is held at 0
    const float before = o.BandGain(3);
    o.SetBandGain(3, 1.0, 2.0);
    EXPECT_EQ(o.BandGain(3), before);  // a fade starts from the current gain
}

TEST(OggDataLib, HeardPositionAndLevelFollowTheClock) {
    TClockFixture clock;
    const std::string file = EncodeOgg(Tone(44100, 2, 2.0, 440, 16000, 440), 44100, 2);
    // Rounded down to a multiple of 16: 88200 becomes 88192, so each half is 44096 bytes, or 11024
    // whole frames.
    TOggData o(44100 * 4 / 2 / 16 * 16);  // half a second of ring
    o.SetClock(clock.Clock());
    ASSERT_TRUE(o.Open(Stream(file)));
    EXPECT_EQ(o.HeardPosition(), 0.0);
    o.Play(false);
    o.FillNext(0);
    o.FillNext(0);
    // The second half was filled at 1000 ms from decoder time 0.25 s; it is heard after the first.
    const double ring = double(o.RingBytes()) / kOggBytesPerSecond;
    clock.ms = 1100;
    const double halfSeconds = double(o.HalfBytes()) / kOggBytesPerSecond;
    // The decoder is one full ring ahead, so the first term is about 0. The second half begins at
    // 0.25 s of the file and is heard 0.25 s after its fill, of which 0.1 s has passed: 0.25 -
    // (0.25 - 0.1) = 0.1 s, the larger of the two.
    EXPECT_NEAR(o.HeardPosition(), std::max(o.Tell() - ring, halfSeconds - (ring / 2 - 0.1)), 1e-5);
    const double level = o.Level(2);
    EXPECT_GT(level, 0.2);
    EXPECT_LT(level, 0.5);
    EXPECT_NEAR(o.Level(0), o.Level(1), 0.02);
    clock.ms = 5000;  // longer ago than the ring lasts
    EXPECT_EQ(o.Level(0), 0.0);
}

// A corrupted page makes the decoder report an error inside the fill: the stream stops and
// rewinds under its own lock instead of waiting for it.
TEST(OggDataLib, DecodeErrorInsideAFillStopsWithoutDeadlock) {
    std::string file = EncodeOgg(Tone(44100, 2, 3.0, 440, 12000), 44100, 2);
    // Flips bits in 64 bytes at the middle of the file, leaving the headers intact, so Open
    // succeeds and the damage is met only while filling.
    for (size_t i = file.size() / 2; i < file.size() / 2 + 64; ++i) file[i] = static_cast<char>(file[i] ^ 0x5A);
    TOggData o(65536);
    ASSERT_TRUE(o.Open(Stream(file)));
    o.Play(true);
    // Runs on another thread so that the wait below can have a time limit. Forty fills ask for
    // about 7.4 s of sound, enough to pass the damaged middle of a 3 s file.
    auto run = std::async(std::launch::async, [&] {
        std::vector<int16_t> half(16384);
        for (int i = 0; i < 40; ++i) o.Fill(half.data(), 32768, 0);
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_LE(o.Status(), 3);
}

TEST(OggDataLib, CloseAndStopWhileAnotherThreadFills) {
    TOggData o(16384);
    std::atomic<bool> done{false};
    std::thread filler([&] {
        while (!done) o.FillNext(0);
    });
    // The filler never pauses, so its fills can fall before, between or during these calls,
    // including while no file is open. The remainders vary the loop flag and the explicit Stop
    // from round to round.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(o.Open(Stream(StereoFile())));
        o.Play(i % 2 == 0);
        o.SeekTime(0.3);
        if (i % 3 == 0) o.Stop();
        o.SetVolume(0.5, 0.7);
        o.Close();
    }
    // The filler uses o, so it has to be joined before o goes out of scope; the status is read
    // only after that.
    done = true;
    filler.join();
    EXPECT_EQ(o.Status(), 0);
}

TEST(OggDataLib, WholeFileDecode) {
    std::vector<int16_t> pcm;
    ASSERT_TRUE(DecodeWholeOgg(TMemoryStream(StereoFile()), pcm));
    // The size is rounded up to whole 1024-byte blocks: 176400 bytes become 177152, and the last
    // 376 samples are zeros.
    EXPECT_EQ(pcm.size() * 2, (44100u * 4 + 1023) / 1024 * 1024);
    const std::vector<int16_t> ref = Reference(StereoFile());
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(pcm[i], int64_t(ref[i]) * 254 / 256) << i;
    for (size_t i = ref.size(); i < pcm.size(); ++i) ASSERT_EQ(pcm[i], 0);

    ASSERT_TRUE(DecodeWholeOgg(TMemoryStream(EncodeOgg(Tone(44100, 2, 0.01, 440), 44100, 2)), pcm));
    // A very short result is padded to a minimum: 441 frames are only 1764 bytes, but 32768 come
    // back.
    EXPECT_EQ(pcm.size() * 2, 32768u);

    // Output beyond the cap is refused rather than allocated: 400 s of 22050 Hz mono is 70 MB.
    std::string error;
    const std::string longFile = EncodeOgg(Silence(22050, 1, 400), 22050, 1, {}, -0.1f);
    EXPECT_FALSE(DecodeWholeOgg(TMemoryStream(longFile), pcm, &error));
    EXPECT_FALSE(error.empty());
    // The vector still held the previous result, so a refusal has to empty it.
    EXPECT_TRUE(pcm.empty());
    EXPECT_FALSE(DecodeWholeOgg(TMemoryStream(std::string("junk")), pcm));
}

}  // namespace
}  // namespace zuv
