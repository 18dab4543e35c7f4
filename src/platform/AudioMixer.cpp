/*
 * Mixes sixteen channels of 16-bit stereo into one output block, and keeps a streaming ring filled
 * on one of them. The control methods change channel state under the device lock, and the mix
 * reads and advances that state with the lock already held. When the mix reports that a half of
 * the ring has been played, RefillHalf fetches new data for it outside the lock. Starting and
 * stopping a stream rely on waiting until no refill is running.
 */
#include "platform/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace zuv::platform {

namespace {
// Longer requests are mixed in pieces of this size, so the sum buffer is allocated once and the
// mix itself allocates nothing.
constexpr size_t kMixChunkFrames = 4096;
}

// A factor of 65536 is 1.0. For example, -2000 (20 dB down) gives 65536 * 10^-1, rounded to 6554.
// Both ends are exact: 0 gives full gain, which the mix has a faster path for, and the minimum
// gives true silence where the formula would round to 1.
int32_t AttenuationToQ16(int32_t hundredthsDb) {
    if (hundredthsDb >= 0) return 65536;
    if (hundredthsDb <= kAudioVolumeMin) return 0;
    return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, double(hundredthsDb) / 2000.0)));
}

TMixingAudioDevice::TMixingAudioDevice() : accumulator_(kMixChunkFrames * 2) {}

// Pan only lowers the side turned away from. With volume -600 and pan 1000 the left side gets
// -1600 and the right stays at -600. The caller holds the lock, so the mix never sees one new gain
// beside an old one.
void TMixingAudioDevice::UpdateGains(TChannel& c) {
    c.gainLeft = AttenuationToQ16(c.volume + std::min(0, -c.pan));
    c.gainRight = AttenuationToQ16(c.volume + std::min(0, c.pan));
}

void TMixingAudioDevice::AttachBuffer(int channel, TSoundPcm pcm) {
    // The streaming channel is refused, since its data pointer belongs to the ring; StopStream has
    // to free it first.
    if (!Valid(channel) || channel == streamChannel_) return;
    TSoundPcm old;
    Lock();
    TChannel& c = channels_[size_t(channel)];
    old = std::move(c.pcm);
    c.pcm = std::move(pcm);
    c.data = c.pcm ? c.pcm->data() : nullptr;
    // Two samples make a frame, so an odd last sample is left out. Volume and pan stay as they
    // were set for the channel.
    c.frames = c.pcm ? c.pcm->size() / 2 : 0;
    c.cursor = 0;
    c.playing = c.looping = false;
    Unlock();
    // `old` is released here, outside the lock, so the mix never waits for a free.
}

bool TMixingAudioDevice::HasBuffer(int channel) const {
    if (!Valid(channel)) return false;
    Lock();
    const bool has = channels_[size_t(channel)].data != nullptr;
    Unlock();
    return has;
}

void TMixingAudioDevice::Play(int channel, size_t startByte, bool loop) {
    if (!Valid(channel)) return;
    Lock();
    TChannel& c = channels_[size_t(channel)];
    if (c.data && c.frames > 0) {
        const size_t start = startByte / kAudioFrameBytes;
        // The byte position is cut to a frame: 10 becomes frame 2. A start at or past the end
        // begins at frame 0 when looping, and otherwise leaves the channel stopped.
        c.cursor = start < c.frames ? start : 0;
        c.looping = loop;
        c.playing = start < c.frames || loop;
    }
    Unlock();
}

// The buffer and the cursor stay, so PlayCursor still tells where playback stopped.
void TMixingAudioDevice::Stop(int channel) {
    if (!Valid(channel)) return;
    Lock();
    channels_[size_t(channel)].playing = false;
    channels_[size_t(channel)].looping = false;
    Unlock();
}

void TMixingAudioDevice::SetVolume(int channel, int32_t hundredthsDb) {
    if (!Valid(channel)) return;
    Lock();
    TChannel& c = channels_[size_t(channel)];
    c.volume = std::clamp(hundredthsDb, kAudioVolumeMin, 0);
    UpdateGains(c);
    Unlock();
}

void TMixingAudioDevice::SetPan(int channel, int32_t pan) {
    if (!Valid(channel)) return;
    Lock();
    TChannel& c = channels_[size_t(channel)];
    c.pan = std::clamp(pan, -10000, 10000);
    UpdateGains(c);
    Unlock();
}

TAudioChannelStatus TMixingAudioDevice::Status(int channel) const {
    if (!Valid(channel)) return {};
    Lock();
    const TChannel& c = channels_[size_t(channel)];
    TAudioChannelStatus s{c.playing, c.playing && c.looping};
    Unlock();
    return s;
}

size_t TMixingAudioDevice::PlayCursor(int channel) const {
    if (!Valid(channel)) return 0;
    Lock();
    const size_t at = channels_[size_t(channel)].cursor * kAudioFrameBytes;
    Unlock();
    return at;
}

bool TMixingAudioDevice::StartStream(int channel, size_t bytes, TStreamRefill refill) {
    // A multiple of 8 gives each half a whole number of 4-byte frames. For 32 bytes the ring holds
    // 16 samples, or 8 frames, and the staging block 16 bytes, which is one half.
    if (!Valid(channel) || bytes < 16 || bytes % 8 != 0 || !refill) return false;
    // An earlier stream must be fully ended before the swaps below, because a running refill would
    // still be writing to the old staging block.
    StopStream();
    std::vector<int16_t> ring(bytes / 2, 0);
    std::vector<uint8_t> staging(bytes / 2, 0);
    TSoundPcm old;
    Lock();
    ring_.swap(ring);
    staging_.swap(staging);
    refill_ = std::move(refill);
    streamChannel_ = channel;
    TChannel& c = channels_[size_t(channel)];
    // The channel's former buffer is given up, not kept for later; like the swapped-out vectors,
    // it is freed after the lock is released.
    old = std::move(c.pcm);
    c.data = ring_.data();
    c.frames = ring_.size() / 2;
    c.cursor = 0;
    // Playback begins at once on the zeroed ring, so silence is heard until refilled data comes
    // round.
    c.playing = c.looping = true;
    Unlock();
    return true;
}

// The order matters: the channel is detached first so that the mix reports no more halves, then
// running refills are waited for, and only then is the callback dropped.
void TMixingAudioDevice::StopStream() {
    Lock();
    const int ch = streamChannel_;
    streamChannel_ = -1;
    if (ch >= 0) {
        TChannel& c = channels_[size_t(ch)];
        c.data = nullptr;
        c.frames = 0;
        c.cursor = 0;
        c.playing = c.looping = false;
    }
    Unlock();
    // Waited for without the lock, because RefillHalf needs the lock to finish.
    WaitForRefills();
    Lock();
    TStreamRefill dropped = std::move(refill_);
    // A moved-from std::function has no specified content, so it is emptied explicitly; RefillHalf
    // tests it.
    refill_ = nullptr;
    Unlock();
}

bool TMixingAudioDevice::StreamPlaying() const {
    Lock();
    const bool on = streamChannel_ >= 0 && channels_[size_t(streamChannel_)].playing;
    Unlock();
    return on;
}

int TMixingAudioDevice::StreamChannel() const {
    Lock();
    const int ch = streamChannel_;
    Unlock();
    return ch;
}

// Frames left until the current half has been played, or 0 when no stream plays. In a ring of 8
// frames, cursor 1 gives 3 and cursor 4 gives 4. The caller holds the lock.
size_t TMixingAudioDevice::FramesToStreamBoundaryLocked() const {
    if (streamChannel_ < 0) return 0;
    const TChannel& c = channels_[size_t(streamChannel_)];
    if (!c.playing || c.frames == 0) return 0;
    const size_t half = c.frames / 2;
    return c.cursor < half ? half - c.cursor : c.frames - c.cursor;
}

// Returns the ring halves finished during this block as bits, 1 for the first and 2 for the
// second. lastHalf receives the one finished last, and is left untouched when none was. The caller
// holds the lock.
unsigned TMixingAudioDevice::MixLocked(int16_t* out, size_t frames, unsigned* lastHalf) {
    unsigned halves = 0;
    // Nothing playing (the usual case between sounds): silence without the sum.
    if (std::none_of(channels_.begin(), channels_.end(), [](const TChannel& c) { return c.playing && c.data; })) {
        std::memset(out, 0, frames * kAudioFrameBytes);
        return 0;
    }
    while (frames > 0) {
        const size_t n = std::min(frames, kMixChunkFrames);
        std::fill(accumulator_.begin(), accumulator_.begin() + ptrdiff_t(2 * n), 0);
        for (size_t ch = 0; ch < channels_.size(); ++ch) {
            TChannel& c = channels_[ch];
            if (!c.playing || !c.data || c.frames == 0) continue;
            const bool stream = int(ch) == streamChannel_;
            const size_t half = c.frames / 2;
            size_t done = 0;
            while (done < n && c.playing) {
                // A run ends at the buffer's end at the latest; a looping channel then goes round
                // again until the piece is full, even if its buffer is very short.
                const size_t run = std::min(n - done, c.frames - c.cursor);
                const int16_t* src = c.data + 2 * c.cursor;
                int32_t* acc = accumulator_.data() + 2 * done;
                const int64_t gl = c.gainLeft, gr = c.gainRight;
                if (gl == 65536 && gr == 65536) {
                    for (size_t i = 0; i < run; ++i) {
                        acc[2 * i] += src[2 * i];
                        acc[2 * i + 1] += src[2 * i + 1];
                    }
                } else {
                    for (size_t i = 0; i < run; ++i) {
                        // The product needs 64 bits: -32768 * 65536 has the size of 2^31, and
                        // intermediate gains are applied before the shift brings the value back to
                        // sample range.
                        acc[2 * i] += static_cast<int32_t>((src[2 * i] * gl) >> 16);
                        acc[2 * i + 1] += static_cast<int32_t>((src[2 * i + 1] * gr) >> 16);
                    }
                }
                if (stream) {
                    // A run may cross the middle without stopping there. In a ring of 8 frames, a
                    // run of 6 from cursor 2 sets both bits and leaves lastHalf at 2. A run
                    // starting exactly at the middle does not report the first half again.
                    if (c.cursor < half && c.cursor + run >= half) {
                        halves |= 1;
                        if (lastHalf) *lastHalf = 1;
                    }
                    if (c.cursor + run == c.frames) {
                        halves |= 2;
                        if (lastHalf) *lastHalf = 2;
                    }
                }
                c.cursor += run;
                done += run;
                if (c.cursor >= c.frames) {
                    // A finished one-shot channel goes back to frame 0 but keeps its buffer, so it
                    // can be played again.
                    c.cursor = 0;
                    if (!c.looping) c.playing = false;
                }
            }
        }
        // Limited after all channels are summed, so 30000 + 10000 comes out as 32767 instead of
        // wrapping to a negative sample.
        for (size_t i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(std::clamp(accumulator_[i], -32768, 32767));
        out += 2 * n;
        frames -= n;
    }
    return halves;
}

void TMixingAudioDevice::RefillHalf(unsigned halfBit) {
    // The refill runs without the device lock (it decodes), into the staging block that only this
    // thread writes; the copy into the ring then takes the lock for a moment.
    Lock();
    const bool on = streamChannel_ >= 0 && refill_ && !staging_.empty();
    // The callback is used in place, not copied; it stays valid after the unlock because
    // StopStream waits for refills before emptying it.
    TStreamRefill* refill = on ? &refill_ : nullptr;
    uint8_t* staging = staging_.data();
    const size_t half = staging_.size();
    Unlock();
    if (!refill) return;
    // Bit 1 is the half at the ring's start, bit 2 the one behind it: with 16-byte halves, offsets
    // 0 and 16.
    const size_t offset = halfBit == 1 ? 0 : half;
    (*refill)(offset, staging, half);
    Lock();
    // The stream may have been stopped while the callback ran, so this is checked again under the
    // lock and the block is dropped if no stream is left.
    if (streamChannel_ >= 0 && staging_.size() == half)
        std::memcpy(reinterpret_cast<uint8_t*>(ring_.data()) + offset, staging, half);
    Unlock();
}

}  // namespace zuv::platform
