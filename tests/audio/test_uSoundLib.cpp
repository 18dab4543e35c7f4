#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "audio/OggDataLib.h"
#include "audio/uSoundLib.h"
#include "common/OggFixtures.h"
#include "foundation/uLowerCase.h"
#include "platform/ManualAudioDevice.h"

namespace zuv {
namespace {

using test::EncodeOgg;
using test::Tone;

// In-memory sound files by (case-insensitive) name.
struct TFiles {
    std::map<std::string, std::string> files;
    TSoundFiles Source() {
        return {[this](const std::string& n) {
                    for (auto& [k, v] : files)
                        if (LowerCaseAscii(k) == LowerCaseAscii(n)) return k;
                    return std::string();
                },
                [this](const std::string& n) -> TMemoryStreamPtr {
                    auto it = files.find(n);
                    return it == files.end() ? nullptr : std::make_unique<TMemoryStream>(it->second);
                }};
    }
};

std::vector<int16_t> Decoded(const std::string& file) {
    TVorbisFile f;
    f.Open(std::make_unique<TMemoryStream>(file));
    std::vector<int16_t> all, buf(4096);
    for (long r; (r = f.Read(reinterpret_cast<char*>(buf.data()), 8192)) > 0;) all.insert(all.end(), buf.begin(), buf.begin() + r / 2);
    return all;
}

struct TSoundFixture : ::testing::Test {
    static constexpr int32_t kRing = 16384;  // halves of 2048 frames
    TFiles files;
    platform::TManualAudioDevice device;
    std::unique_ptr<TSound> sound;
    void SetUp() override {
        files.files["bgm\\Loud.ogg"] = EncodeOgg(Tone(44100, 2, 1.0, 440, 20000, 550), 44100, 2);
        files.files["bgm\\Loop.ogg"] =
            EncodeOgg(Tone(44100, 2, 1.0, 330, 9000), 44100, 2, {"COMMENT=*looptime,0,0.2,0.8,-1"});
        files.files["se\\Beep.ogg"] = EncodeOgg(Tone(44100, 2, 0.3, 880, 16000), 44100, 2);
        files.files["se\\Long.ogg"] = EncodeOgg(Tone(44100, 2, 6.0, 220, 8000), 44100, 2);
        files.files["se\\Broken.ogg"] = "OggS but not at all";
        std::string error;
        device.Open(error);
        sound = std::make_unique<TSound>(device, kRing, files.Source());
        sound->SetOutputEnabled(true);
    }
    size_t Half() const { return kRing / 8; }  // frames per half
};

TEST(uSoundLib, StreamLengthIsAlignedAndHeldToItsRange) {
    const std::pair<int32_t, size_t> cases[] = {
        {0, 16384}, {16383, 16384}, {131072, 131072}, {131079, 131072}, {-5, 16384}, {INT32_MAX, size_t(kMaxStreamLength)}};
    for (auto [in, want] : cases) EXPECT_EQ(StreamRingBytes(in), want) << in;
}

// The ring plays silence for its first two halves; after that each half holds the streams' mix,
// each stream at its volume factor: (target / 2822400) x (255 x category / 256) / 256.
TEST_F(TSoundFixture, StreamMixHasTheExactCategoryGainAndSaturates) {
    TSSound& s = sound->Streams();
    sound->SetCategoryVolume(0, 128);
    ASSERT_TRUE(s.Load(0, "BGM\\loud.ogg", 0, false, 0));
    EXPECT_EQ(s.Record(0).name, "bgm\\Loud.ogg");
    s.Play(0, false);
    device.SetRecording(true);
    device.Advance(4 * Half());
    const std::vector<int16_t> ref = Decoded(files.files["bgm\\Loud.ogg"]);
    const auto& out = device.Recorded();
    const int factor = (kVolumeOne / 2822400) * (255 * 128 / 256) / 256;
    ASSERT_EQ(factor, 127);
    for (size_t i = 0; i < 4 * Half() * 2; ++i) {
        const int64_t want = i < 2 * Half() * 2 ? 0 : int64_t(ref[i - 2 * Half() * 2]) * factor / 256;
        ASSERT_EQ(out[i], want) << i;
    }

    // A second loud stream at full category volume: the sum is limited to +-32767.
    sound->SetCategoryVolume(0, 255);
    ASSERT_TRUE(s.Load(1, "bgm\\Loud.ogg", 0, false, 0));
    s.Play(1, false);
    s.SetVolume(0, 255, 0);
    device.ClearRecording();
    device.Advance(4 * Half());
    bool saturated = false;
    for (int16_t v : device.Recorded()) {
        ASSERT_GE(v, -32767);
        saturated |= v == 32767 || v == -32767;
    }
    EXPECT_TRUE(saturated);
}

TEST_F(TSoundFixture, BufferSoundsPlayAtTheLogarithmicVolumeFixedAtPlay) {
    TDSound& d = sound->Buffers();
    EXPECT_EQ(TDSound::Attenuation(255, 255), 0);
    EXPECT_EQ(TDSound::Attenuation(128, 255), static_cast<int32_t>(std::round(1000 * std::log10(128.0 / 255))));
    EXPECT_EQ(TDSound::Attenuation(0, 255), -10000);
    EXPECT_EQ(TDSound::Attenuation(1, 1), -10000);  // below 0.0001

    ASSERT_TRUE(d.Load(2, "se\\beep.ogg", 0, false, 2));
    d.SetVolume(2, 128);
    d.Play(2, false, 0);
    EXPECT_EQ(d.Status(2), 2);
    d.SetVolume(2, 255);  // no effect on the sound already playing
    device.SetRecording(true);
    device.Advance(1000);
    std::vector<int16_t> pcm;
    ASSERT_TRUE(DecodeWholeOgg(TMemoryStream(files.files["se\\Beep.ogg"]), pcm));
    const int64_t g = platform::AttenuationToQ16(TDSound::Attenuation(128, 255));
    for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(device.Recorded()[i], (pcm[i] * g) >> 16) << i;

    // A second play within 25 ms is ignored; one after it restarts.
    const size_t cursor = device.PlayCursor(2);
    d.Play(2, false, 0);
    EXPECT_EQ(device.PlayCursor(2), cursor);
    device.AdvanceMs(30);
    d.Play(2, true, 100);
    EXPECT_EQ(device.PlayCursor(2), 17640u);
    EXPECT_EQ(d.Status(2), 3);

    // Only Ogg files make buffer sounds; a broken one fails and leaves the channel without one.
    EXPECT_FALSE(d.Load(3, "se\\broken.ogg", 0, false, 2));
    EXPECT_EQ(d.Status(3), 0);
    EXPECT_FALSE(d.Load(3, "se\\missing.ogg", 0, false, 2));
}

TEST_F(TSoundFixture, MutingACategoryActsOnStreamsAtOnceAndOnBuffersAtTheirNextPlay) {
    TSSound& s = sound->Streams();
    TDSound& d = sound->Buffers();
    ASSERT_TRUE(s.Load(0, "bgm\\loud.ogg", 0, false, 1));
    s.Play(0, true);
    ASSERT_TRUE(d.Load(0, "se\\long.ogg", 0, false, 1));
    d.Play(0, false, 0);
    std::array<int, kCategoryCount> table;
    table.fill(255);
    table[1] = 0;
    EXPECT_TRUE(sound->SetCategoryVolumes(table));
    EXPECT_FALSE(sound->SetCategoryVolumes(table));
    EXPECT_EQ(s.Stream(0).CategoryGain(), 0);
    device.Advance(2 * Half());  // the stream's next fills are silent
    d.Stop(0);                   // buffer channel 0 only from here
    device.SetRecording(true);
    device.Advance(2 * Half());
    for (int16_t v : device.Recorded()) ASSERT_EQ(v, 0);
    device.AdvanceMs(30);
    d.Play(0, false, 0);
    device.ClearRecording();
    device.Advance(100);
    for (int16_t v : device.Recorded()) ASSERT_EQ(v, 0);  // now -10000: silent
}

TEST_F(TSoundFixture, ChannelFadedToZeroStopsByItselfAndReportsStopped) {
    TSSound& s = sound->Streams();
    ASSERT_TRUE(s.Load(4, "bgm\\loop.ogg", 0, false, 0));
    s.Play(4, true);
    s.SetVolume(4, 0, 100);
    EXPECT_EQ(s.Status(4), 3);
    device.AdvanceMs(600);
    EXPECT_EQ(s.Status(4), 1);
    EXPECT_EQ(s.Record(4).volume, 0);
}

TEST_F(TSoundFixture, LoadKeepsAPlayingSoundAndFailuresKeepTheName) {
    TSSound& s = sound->Streams();
    ASSERT_TRUE(s.Load(0, "bgm\\loop.ogg", 3, false, 0));
    s.Play(0, true);
    device.AdvanceMs(300);
    const int32_t at = s.Position(0);
    EXPECT_GT(at, 0);
    EXPECT_TRUE(s.Load(0, "BGM\\LOOP.ogg", 3, false, 0));  // the same: goes on
    EXPECT_EQ(s.Position(0), at);
    EXPECT_EQ(s.Status(0), 3);
    EXPECT_TRUE(s.Load(0, "bgm\\loop.ogg", 3, true, 0));  // forced: starts over, stopped
    EXPECT_EQ(s.Status(0), 1);

    EXPECT_FALSE(s.Load(1, "se\\broken.ogg", 0, false, 0));
    EXPECT_EQ(s.Status(1), 0);
    EXPECT_EQ(s.Record(1).name, "se\\broken.ogg");
    EXPECT_FALSE(s.Load(1, "nothing.ogg", 0, false, 0));
    EXPECT_EQ(s.Record(1).name, "nothing.ogg");

    EXPECT_FALSE(s.SetCategory(0, 256));
    EXPECT_FALSE(s.SetCategory(0, -1));
    EXPECT_TRUE(s.SetCategory(0, 255));
    EXPECT_EQ(s.Record(0).category, 255);
    s.Play(0, false);  // reads table entry 255 without reaching past it
    EXPECT_FALSE(s.SetCategory(16, 1));
    EXPECT_EQ(s.Status(-1), 0);
}

// Names beginning with "$$$" are engine-made data that may change under the same name: loaded
// anew every time. Animation sounds come as PCM; the force mode makes no buffer at all.
TEST_F(TSoundFixture, BufferLoadsByNameFromMemoryAndInForceMode) {
    files.files["$$$made.ogg"] = files.files["se\\Beep.ogg"];
    TDSound& d = sound->Buffers();
    ASSERT_TRUE(d.Load(0, "$$$made.ogg", 0, false, 2));
    files.files["$$$made.ogg"] = files.files["se\\Long.ogg"];
    ASSERT_TRUE(d.Load(0, "$$$made.ogg", 0, false, 2));
    EXPECT_GT(d.BufferBytes(0), 6 * 176400u);
    ASSERT_TRUE(d.Load(1, "se\\beep.ogg", 0, false, 2));
    files.files["se\\Beep.ogg"] = files.files["se\\Long.ogg"];
    ASSERT_TRUE(d.Load(1, "se\\beep.ogg", 0, false, 2));  // same name: kept
    EXPECT_LT(d.BufferBytes(1), 176400u);

    const std::vector<int16_t> ramp{100, -100, 200, -200, 300, -300};
    ASSERT_TRUE(d.LoadFromMemory(4, TMemoryStream(ramp.data(), ramp.size() * 2), 2, "anim:step", false));
    EXPECT_EQ(d.Record(4).fromMemory, 1);
    d.Play(4, false, 0);
    device.SetRecording(true);
    device.Advance(3);
    EXPECT_EQ(device.Recorded(), ramp);

    d.SetForceDirectSoundMode(true);
    EXPECT_TRUE(d.Load(5, "se\\long.ogg", 0, false, 2));
    EXPECT_EQ(d.Status(5), 0);
}

// A cleared message fades its actor's playing voices out in 500 ms; others go on.
TEST_F(TSoundFixture, VoicesOfAnActorFadeOut) {
    TSSound& s = sound->Streams();
    ASSERT_TRUE(s.Load(0, "bgm\\loud.ogg", 4, false, 1));
    ASSERT_TRUE(s.Load(1, "bgm\\loud.ogg", 5, false, 1));
    ASSERT_TRUE(s.Load(2, "bgm\\loud.ogg", 4, false, 0));
    for (int ch = 0; ch < 3; ++ch) s.Play(ch, false);
    EXPECT_TRUE(s.VoicePlaying());
    s.FadeVoices(4);
    EXPECT_EQ(s.Record(0).volume, 0);
    EXPECT_EQ(s.Record(0).fadeTime, 500);
    EXPECT_EQ(s.Record(1).volume, 255);
    EXPECT_EQ(s.Record(2).volume, 255);  // music, not a voice
    device.AdvanceMs(900);
    EXPECT_EQ(s.Status(0), 1);
    EXPECT_EQ(s.Status(1), 2);
    EXPECT_FALSE(s.Load(3, "x.ogg", 99, false, 1));  // an actor outside the 32 is not kept
    ASSERT_TRUE(s.Load(3, "bgm\\loud.ogg", 99, false, 1));
    EXPECT_EQ(s.Record(3).actor, 0);
}

TEST_F(TSoundFixture, SwapExchangesRecordsAndStreams) {
    TSSound& s = sound->Streams();
    ASSERT_TRUE(s.Load(2, "bgm\\loop.ogg", 0, false, 0));
    s.Play(2, true);
    s.Swap(2, 9);
    EXPECT_EQ(s.Status(2), 0);
    EXPECT_EQ(s.Status(9), 3);
    EXPECT_EQ(s.Record(9).name, "bgm\\Loop.ogg");
    TDSound& d = sound->Buffers();
    ASSERT_TRUE(d.Load(1, "se\\beep.ogg", 0, false, 2));
    d.Swap(1, 14);
    EXPECT_EQ(d.Status(1), 0);
    EXPECT_EQ(d.Status(14), 1);
}

// A save while a loop plays; the load starts the loop again at the saved position, fading in
// from silence to the saved volume over 2 s.
TEST_F(TSoundFixture, SaveDuringALoopAndLoadResumesIt) {
    TSSound& s = sound->Streams();
    ASSERT_TRUE(s.Load(5, "bgm\\loop.ogg", 0, false, 0));
    s.SetVolume(5, 200, 0);
    s.SetGainControl(5, 255, 50, 200, 7);
    s.SetEqualiser4(5, 0, {255, 128, 128, 255});
    s.Play(5, true);
    TDSound& d = sound->Buffers();
    ASSERT_TRUE(d.Load(0, "se\\long.ogg", 0, false, 2));  // more than 5 s: plays again on load
    ASSERT_TRUE(d.Load(1, "se\\beep.ogg", 0, false, 2));  // short: does not
    d.SetVolume(0, 100);
    d.Play(0, false, 0);
    d.Play(1, false, 0);
    device.AdvanceMs(700);
    const double savedAt = s.Stream(5).Tell();
    TMemoryStream saved;
    sound->SaveState(saved);
    EXPECT_EQ(saved.Size(), 15 * kBufferRecordSize + 16 * kStreamRecordSize);

    platform::TManualAudioDevice other;
    std::string error;
    other.Open(error);
    TSound restored(other, kRing, files.Source());
    restored.SetOutputEnabled(true);
    saved.Seek(0);
    ASSERT_TRUE(restored.LoadState(saved));
    EXPECT_EQ(saved.Position(), saved.Size());
    TSSound& r = restored.Streams();
    EXPECT_EQ(r.Status(5), 3);
    EXPECT_EQ(r.Record(5).name, "bgm\\Loop.ogg");
    EXPECT_NEAR(r.Stream(5).Tell(), savedAt, 0.05);
    EXPECT_EQ(r.Stream(5).Volume(), 0.0);
    EXPECT_NEAR(r.Stream(5).TargetVolume(), 200 / 255.0, 1e-6);
    EXPECT_EQ(r.Record(5).agcTarget, 200);
    EXPECT_EQ(r.Stream(5).GainControl().Target(), std::lround(200 / 255.0 * 30000));
    EXPECT_FLOAT_EQ(r.Stream(5).BandGain(0), s.Stream(5).BandGain(0));
    EXPECT_FLOAT_EQ(r.Stream(5).BandGain(100), s.Stream(5).BandGain(100));
    other.AdvanceMs(1000);
    EXPECT_GT(r.Stream(5).Volume(), 0.3);
    EXPECT_LT(r.Stream(5).Volume(), 0.6);
    EXPECT_EQ(restored.Buffers().Status(0), 2);
    EXPECT_EQ(restored.Buffers().Status(1), 1);
    EXPECT_EQ(restored.Buffers().Record(0).volume, 100);

    // A damaged record: an unknown category loads as category 0, a short state fails.
    TMemoryStream bad(saved.Bytes());
    bad.Seek(15 * kBufferRecordSize + 5 * kStreamRecordSize + 1169);
    TStreamWriter(bad).I32(999);
    bad.Seek(0);
    ASSERT_TRUE(restored.LoadState(bad));
    EXPECT_EQ(restored.Streams().Record(5).category, 0);
    TMemoryStream shortState(saved.Bytes().substr(0, 5000));
    EXPECT_THROW(restored.LoadState(shortState), EZuvError);
}

TEST_F(TSoundFixture, HeardPositionFollowsThePlayedSound) {
    TSSound& s = sound->Streams();
    ASSERT_TRUE(s.Load(0, "bgm\\loud.ogg", 0, false, 0));
    s.Play(0, false);
    EXPECT_EQ(s.HeardPosition(0), 0);
    device.AdvanceMs(500);
    // What has been heard of the stream: the time played less the two halves of silence it
    // started behind, give or take one half of fill granularity.
    const double ring = kRing / 176400.0 * 1000;
    EXPECT_NEAR(s.HeardPosition(0), 500 - ring, ring / 2 + 5);
    EXPECT_GT(s.Level(0, 2), 0.05);
    sound->SetOutputEnabled(false);
    EXPECT_FALSE(device.StreamPlaying());
}

}  // namespace
}  // namespace zuv
