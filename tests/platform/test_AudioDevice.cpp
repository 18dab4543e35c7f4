/*
 * Checks two audio devices that share one set of calls. The manual device moves only when told to:
 * a test opens it, attaches PCM to numbered channels, starts them, steps time with Advance and
 * compares the recorded mix sample by sample. The SDL device runs in real time on its own threads,
 * so that test polls until a deadline. Offsets, cursors and ring sizes are in bytes, while Advance
 * and the played counts are in frames of 4 bytes (two int16 samples).
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/GameFiles.h"
#include "platform/ManualAudioDevice.h"
#include "platform/SdlAudioDevice.h"
#include "platform/WaveFile.h"

namespace zuv::platform {
namespace {

TSoundPcm Pcm(std::vector<int16_t> samples) { return std::make_shared<const std::vector<int16_t>>(std::move(samples)); }

// Frames (l, r) = (1000 + i, -2000 - i).
TSoundPcm Ramp(size_t frames) {
    // Left counts up and right counts down from different bases, so a swapped channel or a skipped
    // or repeated frame shows as a wrong value. Ramp(2) gives 1000, -2000, 1001, -2001.
    std::vector<int16_t> s;
    for (size_t i = 0; i < frames; ++i) {
        s.push_back(static_cast<int16_t>(1000 + i));
        s.push_back(static_cast<int16_t>(-2000 - int(i)));
    }
    return Pcm(std::move(s));
}

TEST(ManualAudioDevice, MixesBuffersWithVolumePanAndSaturation) {
    TManualAudioDevice d;
    std::string error;
    ASSERT_TRUE(d.Open(error));
    d.SetRecording(true);
    d.AttachBuffer(0, Ramp(8));
    d.AttachBuffer(1, Pcm(std::vector<int16_t>(16, 30000)));
    d.AttachBuffer(2, Pcm(std::vector<int16_t>(16, 30000)));
    d.SetVolume(0, -600);  // -6 dB
    d.SetPan(1, 10000);    // right only
    d.Play(0, 0, false);
    d.Play(1, 0, false);
    // The start position is in bytes: 8 skips two of the buffer's eight frames, so this channel
    // sounds in output frames 0 to 5 and ends two frames before the others.
    d.Play(2, 8, false);  // from the third frame
    d.Advance(10);
    const auto& out = d.Recorded();
    ASSERT_EQ(out.size(), 20u);
    const int64_t g = AttenuationToQ16(-600);
    EXPECT_EQ(g, std::lround(65536 * std::pow(10.0, -0.3)));
    // Frame 0 traced: -600 gives a gain of 32846, so channel 0 adds 501 on the left and -1003 on
    // the right (the shift rounds down). Left becomes 501 + 30000 = 30501. Right becomes -1003 +
    // 30000 + 30000 = 58997 and is clamped to 32767. Clamping belongs after the sum; frames 8 and
    // 9 lie past the end of the buffers and are silent.
    for (size_t i = 0; i < 10; ++i) {
        int32_t l = i < 8 ? int32_t(((1000 + int64_t(i)) * g) >> 16) : 0;
        int32_t r = i < 8 ? int32_t(((-2000 - int64_t(i)) * g) >> 16) : 0;
        r += i < 8 ? 30000 : 0;  // channel 1, right only
        if (i < 6) {             // channel 2 started two frames in
            l += 30000;
            r += 30000;
        }
        EXPECT_EQ(out[2 * i], std::clamp(l, -32768, 32767)) << i;
        EXPECT_EQ(out[2 * i + 1], std::clamp(r, -32768, 32767)) << i;
    }
    EXPECT_FALSE(d.Status(0).playing);
    // The lowest volume is a special case: the formula gives 65536 * 10^-5 = 0.66, which would
    // round to 1, yet the result has to be full silence.
    EXPECT_EQ(AttenuationToQ16(-10000), 0);
    EXPECT_EQ(AttenuationToQ16(0), 65536);
}

// Between sounds the mix is silence, and the next sound is heard from its first frame.
TEST(ManualAudioDevice, SilenceBetweenSoundsAndTheNextSoundStartsAtOnce) {
    TManualAudioDevice d;
    std::string error;
    ASSERT_TRUE(d.Open(error));
    d.SetRecording(true);
    d.AttachBuffer(4, Ramp(2));
    d.Advance(3);  // a buffer attached but not playing
    d.Play(4, 0, false);
    // Playback begins with the first frame after Play, however long the buffer sat idle; the third
    // frame is silent because the two-frame buffer has run out.
    d.Advance(3);
    const std::vector<int16_t> want{0, 0, 0, 0, 0, 0, 1000, -2000, 1001, -2001, 0, 0};
    EXPECT_EQ(d.Recorded(), want);
}

TEST(ManualAudioDevice, LoopingBuffersWrapAndReportLooping) {
    TManualAudioDevice d;
    std::string error;
    d.Open(error);
    d.SetRecording(true);
    d.AttachBuffer(3, Ramp(3));
    d.Play(3, 0, true);
    d.Advance(7);
    EXPECT_TRUE(d.Status(3).playing);
    EXPECT_TRUE(d.Status(3).looping);
    // Seven frames over a three-frame loop leave 7 mod 3 = 1 frame, and the cursor counts bytes,
    // hence 4.
    EXPECT_EQ(d.PlayCursor(3), 4u);
    const std::vector<int16_t> want{1000, -2000, 1001, -2001, 1002, -2002, 1000, -2000,
                                    1001, -2001, 1002, -2002, 1000, -2000};
    EXPECT_EQ(d.Recorded(), want);
    d.Stop(3);
    EXPECT_FALSE(d.Status(3).playing);
    // Channels outside the range are ignored.
    d.Play(16, 0, true);
    d.AttachBuffer(-1, Ramp(3));
    EXPECT_FALSE(d.Status(16).playing);
}

TEST(ManualAudioDevice, StreamHalvesAreRefilledTheMomentTheyHaveBeenPlayed) {
    TManualAudioDevice d;
    std::string error;
    d.Open(error);
    d.SetRecording(true);
    std::vector<std::pair<size_t, size_t>> calls;  // (offset, frames played when called)
    int16_t next = 1;
    // The ring is 64 bytes, 16 frames, and is refilled in halves of 32 bytes at offsets 0 and 32.
    ASSERT_TRUE(d.StartStream(15, 64, [&](size_t offset, uint8_t* dst, size_t length) {
        calls.emplace_back(offset, d.FramesPlayed());
        auto* s = reinterpret_cast<int16_t*>(dst);
        for (size_t i = 0; i < length / 2; ++i) s[i] = next;
        ++next;
    }));
    // Half of 60 bytes is 30, which is seven and a half frames. The refused call must leave the
    // first stream running, as the calls recorded below come from it.
    EXPECT_FALSE(d.StartStream(15, 60, [](size_t, uint8_t*, size_t) {}));  // not whole frame pairs
    d.Advance(40);  // a ring of 16 frames: halves end at 8, 16, 24, 32, 40
    const std::vector<std::pair<size_t, size_t>> want{{0, 8}, {32, 16}, {0, 24}, {32, 32}, {0, 40}};
    EXPECT_EQ(calls, want);
    const auto& out = d.Recorded();
    // The ring starts silent; each half plays what was written into it one half earlier.
    for (size_t f = 0; f < 40; ++f) {
        // The first refill happens at frame 8 but goes into the half that is next heard at frame
        // 16, so frame 16 expects 1 and frame 24 expects 2.
        const int16_t expect = f < 16 ? 0 : static_cast<int16_t>((f - 16) / 8 + 1);
        EXPECT_EQ(out[2 * f], expect) << f;
    }
    d.StopStream();
    EXPECT_FALSE(d.StreamPlaying());
    EXPECT_EQ(d.ClockMs(), 40 * 1000 / 44100);
}

TEST(ManualAudioDevice, RecordingSavesAsWave) {
    TManualAudioDevice d;
    std::string error;
    d.Open(error);
    d.SetRecording(true);
    d.AttachBuffer(0, Ramp(4));
    d.Play(0, 0, false);
    d.AdvanceMs(1);
    // One millisecond is 44.1 frames, and the device rounds up to whole frames.
    EXPECT_EQ(d.FramesPlayed(), 45u);
    const auto dir = std::filesystem::temp_directory_path() / ("zuv_audio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(d.SaveRecording(dir / "out.wav", &error)) << error;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir / "out.wav", bytes));
    EXPECT_EQ(bytes, MakeWaveFile(d.Recorded().data(), 45, 2, 44100));
    EXPECT_EQ(bytes.size(), 44u + 45 * 4);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    // Samples follow the 44-byte header with the low byte first, so the first one is 1000 & 0xFF =
    // 232. The cast is needed because plain char may be signed.
    EXPECT_EQ(static_cast<uint8_t>(bytes[44]), 1000 & 0xFF);
    std::filesystem::remove_all(dir);
}

// The real callback and notification thread, on SDL's dummy driver (no sound card needed).
TEST(SdlAudioDevice, PlaysThroughTheCallbackOnTheDummyDriver) {
    // SDL picks its driver when audio is initialised, so this has to come before Open.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TSdlAudioDevice d;
    std::string error;
    ASSERT_TRUE(d.Open(error)) << error;
    // Atomic because the refill callback writes these from another thread while the test reads
    // them.
    std::atomic<int> refills{0};
    std::atomic<bool> offThread{true};
    const auto mainThread = std::this_thread::get_id();
    ASSERT_TRUE(d.StartStream(15, 16384, [&](size_t, uint8_t* dst, size_t length) {
        if (std::this_thread::get_id() == mainThread) offThread = false;
        std::memset(dst, 0, length);
        ++refills;
    }));
    d.AttachBuffer(0, Ramp(4410));  // 0.1 s
    d.Play(0, 0, false);
    // The deadline turns a device that never plays into a failed test instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((d.Status(0).playing || refills < 2) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(d.Status(0).playing);
    EXPECT_GE(refills.load(), 2);
    EXPECT_TRUE(offThread.load());
    EXPECT_GE(d.FramesMixed(), 4410u);
    d.StopStream();
    const int after = refills.load();
    // Half the ring is 2048 frames, about 46 ms at 44100 Hz, so a ring still running would ask for
    // more data within this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(refills.load(), after);  // no refill once the ring is stopped
    d.Close();
    EXPECT_FALSE(d.IsOpen());
}

}  // namespace
}  // namespace zuv::platform
