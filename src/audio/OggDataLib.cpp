/*
 * Plays an Ogg stream as 16-bit stereo at 44100 Hz through a ring of two halves, one filled while
 * the other sounds. A fill decodes, follows loop points, then applies the equaliser, the gain
 * control and the volume ramp in that order. One mutex guards the decoder, ring, loops and gain
 * control; a second guards the fading parameters, and where both are held the decoder's is taken
 * first. Setters need just the second, and a generation counter tells a running fill that its copy
 * of the parameters is outdated. Position and level are estimated from the clock value stored at
 * the last fill. The whole-file decoder drives the same fill with its own buffer.
 */
#include "audio/OggDataLib.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/uLowerCase.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

const std::string& OpenFailedText() {
    static const std::string text = Cp932(u8"ファイルの読み込みに失敗");
    return text;
}

int32_t RoundGain(double x) {
    const double v = x * 255.0;
    const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Half away from zero. The sum is formed in double, where a float and one half add exactly.
int16_t RoundClipped(float x) {
    // The cast cuts toward zero, so the half is added away from it: 1.4 becomes 1.9 and then 1,
    // -1.5 becomes -2. The caller must have limited x to +-32767.
    const double v = x;
    return static_cast<int16_t>(static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5));
}

// A decimal number of a loop line; `fallback` when the text is empty or not a number.
double LoopNumber(const std::string& t, double fallback) {
    if (t.empty()) return fallback;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    // std::from_chars does not accept a leading plus sign, so it is skipped here. Text after the
    // number is ignored, and the finite check below is needed because "inf" and "nan" do parse.
    if (*b == '+') ++b;
    double v = 0;
    auto [end, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || end == b || !std::isfinite(v)) return fallback;
    return v;
}

}  // namespace

TOggData::TOggData(size_t ringBytes) {
    // Rounding down to 16 bytes makes a half a multiple of 8 bytes, that is, of two stereo frames.
    // A request for 44100 gives a ring of 44096 bytes and halves of 22048. ring_ counts samples
    // while halfBytes_ counts bytes, so offsets into the ring use halfBytes_ / 2.
    const size_t bytes = std::max<size_t>(16, ringBytes / 16 * 16);
    ring_.assign(bytes / 2, 0);
    halfBytes_ = bytes / 2;
    conversion_.assign(std::max<size_t>(halfBytes_ / 2, 8192), 0);
    clock_ = [] {
        using namespace std::chrono;
        return static_cast<int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    Close();
    for (int i = 0; i < kBandCount; ++i) SetBandGain(i, 0, 1.0);
    SetVolume(0, 1.0);
    SetStreamGain(1.0);
    SetCategoryGain(1.0);
}

TOggData::~TOggData() { Close(); }

void TOggData::SetClock(TClock clock) {
    // An empty function is ignored, so Now() keeps a clock it can call.
    if (clock) clock_ = std::move(clock);
}

int64_t TOggData::Now() const { return clock_(); }

bool TOggData::Open(TMemoryStreamPtr stream, std::string* error) {
    // Close takes lock_ itself, so it has to run before the guard; the mutex is not recursive. If
    // the decoder then refuses the stream, the object simply stays closed.
    Close();
    std::lock_guard<std::mutex> g(lock_);
    if (!decoder_.Open(std::move(stream))) {
        if (error) *error = OpenFailedText();
        return false;
    }
    channels_ = decoder_.Channels();
    rate_ = decoder_.Rate();
    totalSamples_ = std::max<int64_t>(0, decoder_.PcmTotal());
    totalTime_ = std::max(0.0, decoder_.TimeTotal());
    // Output bytes per source sample: 4 for a stereo frame, doubled at 22050 Hz because the frames
    // are repeated. One second of 22050 samples gives 176400 bytes. The product saturates instead
    // of overflowing.
    const int64_t factor = rate_ == 22050 ? 8 : 4;
    totalBytes_ = totalSamples_ > INT64_MAX / factor ? INT64_MAX : totalSamples_ * factor;
    vendor_ = platform::Utf8ToCp932(decoder_.Vendor());
    comments_.clear();
    for (const std::string& c : decoder_.Comments()) comments_.push_back(platform::Utf8ToCp932(c));
    for (const std::string& c : comments_) {
        const size_t eq = c.find('=');
        if (eq == std::string::npos || LowerCaseAscii(c.substr(0, eq)) != "comment") continue;
        ParseLoopComment(c.substr(eq + 1), rate_, loops_);
        // The first comment with this name decides, even if it holds no valid loop line.
        break;
    }
    loopUses_.fill(0);
    ResetOverlap();
    loaded_ = true;
    statusAtFill_ = 1;
    return true;
}

void TOggData::Close() {
    // Stop rewinds through the decoder, so it runs while the stream is still open. Volume, band
    // gains and the two fixed gains survive a close.
    Stop();
    std::lock_guard<std::mutex> g(lock_);
    comments_.clear();
    vendor_.clear();
    channels_ = 0;
    rate_ = 0;
    totalSamples_ = 0;
    totalTime_ = 0;
    totalBytes_ = 0;
    loaded_ = false;
    statusAtFill_ = 0;
    decoder_.Close();
    std::fill(ring_.begin(), ring_.end(), int16_t(0));
    loops_.fill(TLoopSlot{});
    loopUses_.fill(0);
    agc_.Restart();
    // The gain control returns to fixed settings here, and Open calls Close, so SetGainControl has
    // to be called after Open to have an effect on the new stream.
    agc_.Configure(0, 800, 0.05f, 1.0f);
}

void TOggData::Play(bool repeat) {
    // Playback continues from the decoder's position: where Halt left it, or the beginning after
    // Stop. repeat_ is stored before playing_ so that the choice is in place once playing starts.
    repeat_ = repeat;
    playing_ = true;
}

void TOggData::HaltFlags() {
    playing_ = false;
    repeat_ = false;
}

// Leaves the position and the ring contents alone and takes no lock, unlike Stop, which rewinds
// and silences the ring.
void TOggData::Halt() { HaltFlags(); }

void TOggData::Stop() {
    std::lock_guard<std::mutex> g(lock_);
    StopLocked();
}

// The caller holds lock_. DecodeLocked uses this on a decoder error, in the middle of a fill,
// where Stop would deadlock.
void TOggData::StopLocked() {
    HaltFlags();
    fillPosition_ = 0;
    // The ring is zeroed below, so nothing of the stream is left to be heard.
    statusAtFill_ = loaded_ ? 1 : 0;
    SeekTimeLocked(0);
    loopUses_.fill(0);
    std::fill(ring_.begin(), ring_.end(), int16_t(0));
}

void TOggData::SetVolume(double fadeSeconds, double volume) {
    volume = std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 2.0);
    std::lock_guard<std::mutex> g(paramsLock_);
    params_.target = static_cast<int32_t>(volume * kVolumeOne);
    // Written as a negation so that a NaN fade time also takes the immediate branch.
    if (!(fadeSeconds >= 0.01)) {
        params_.current = params_.target;
        params_.step = 0;
    } else {
        // The step is per stereo frame at 44100 Hz: a fade of 2 seconds spreads the difference
        // over 88200 steps.
        const double step = (double(params_.target) - double(params_.current)) / (fadeSeconds * 44100.0);
        params_.step = static_cast<int32_t>(std::clamp(std::trunc(step), -2147483648.0, 2147483647.0));
    }
    // Fill compares this counter before storing its advanced copy; without the increment, a fill
    // in progress would overwrite the new setting.
    ++paramsGeneration_;
}

double TOggData::Volume() const {
    std::lock_guard<std::mutex> g(paramsLock_);
    return double(params_.current) / kVolumeOne;
}

double TOggData::TargetVolume() const {
    std::lock_guard<std::mutex> g(paramsLock_);
    return double(params_.target) / kVolumeOne;
}

void TOggData::SetStreamGain(double x) { streamGain_ = RoundGain(x); }
void TOggData::SetCategoryGain(double x) { categoryGain_ = RoundGain(x); }

void TOggData::SeekTime(double seconds) {
    std::lock_guard<std::mutex> g(lock_);
    SeekTimeLocked(seconds);
}

void TOggData::SeekTimeLocked(double seconds) {
    if (!loaded_) return;
    if (!std::isfinite(seconds)) seconds = 0;
    seconds = std::clamp(seconds, 0.0, totalTime_);
    if (decoder_.Seekable()) decoder_.TimeSeek(seconds);
    // The 64 frames of equaliser context belong to the old position and would bleed into the first
    // block at the new one.
    ResetOverlap();
}

double TOggData::Tell() {
    std::lock_guard<std::mutex> g(lock_);
    return TellLocked();
}

double TOggData::TellLocked() { return decoder_.IsOpen() ? decoder_.TimeTell() : 0.0; }

void TOggData::ResetOverlap() {
    overlapLeft_.fill(0);
    overlapRight_.fill(0);
}

// ---- equaliser values ----------------------------------------------------------------------------

void TOggData::SetBandGain(int band, double fadeSeconds, double gain) {
    if (band < 0 || band >= kBandCount || !std::isfinite(gain)) return;
    std::lock_guard<std::mutex> g(paramsLock_);
    TBand& b = params_.bands[size_t(band)];
    b.target = static_cast<float>(gain);
    if (!(fadeSeconds >= 0.001)) {
        b.current = static_cast<float>(gain);
        b.step = 0;
    } else {
        // Per-frame step, as with the volume, but a block of the equaliser applies many steps at
        // once.
        b.step = static_cast<float>((gain - b.current) / (fadeSeconds * 44100.0));
    }
    ++paramsGeneration_;
}

float TOggData::BandGain(int band) const {
    if (band < 0 || band >= kBandCount) return 0;
    std::lock_guard<std::mutex> g(paramsLock_);
    return params_.bands[size_t(band)].current;
}

// Cubic Hermite interpolation between point k and the next, with neighbours beyond the ends
// replaced by the end points. Between two equal points the slopes are quartered to flatten the
// bulge. With points 1, 0, 0, 1 and x = 1.5 the slopes are -0.25 and 0.25 and the result is
// -0.0625, the kind of undershoot the callers cut off at 0.
double TOggData::Curve(const double* p, int n, double x) {
    const int k = std::clamp(static_cast<int>(std::trunc(x)), 0, n - 1);
    const double f = x - std::trunc(x);
    const double h = p[k];
    const double o = p[std::min(k + 1, n - 1)];
    const double previous = p[std::max(k - 1, 0)];
    const double next = p[std::min(k + 2, n - 1)];
    double g = o - previous, d = next - h;
    if (h == o) {
        g /= 4;
        d /= 4;
    }
    return h * (f - 1) * (f - 1) * (2 * f + 1) + o * f * f * (3 - 2 * f) + f * (1 - f) * (1 - f) * g +
           f * f * (f - 1) * d;
}

// Both forms keep the gains at or above 0: a negative gain would turn the band's phase over.
void TOggData::SetCurve4(double fadeSeconds, const double (&p)[4]) {
    // The scale puts the four points at bands 0, 85, 170 and 255.
    for (int i = 0; i < kBandCount; ++i) SetBandGain(i, fadeSeconds, std::max(0.0, Curve(p, 4, i * 3.0 / 255.0)));
}

void TOggData::SetCurve8(double fadeSeconds, const double (&p)[8]) {
    for (int i = 0; i < kBandCount; ++i) SetBandGain(i, fadeSeconds, std::max(0.0, Curve(p, 8, i * 7.0 / 255.0)));
}

void TOggData::SetGainControl(int32_t target, int32_t floor, double rate, double initialGain) {
    std::lock_guard<std::mutex> g(lock_);
    agc_.Configure(target, floor, static_cast<float>(rate), static_cast<float>(initialGain));
}

// ---- status and positions -----------------------------------------------------------------------

int TOggData::Status() const {
    if (!loaded_) return 0;
    if (!playing_) return 1;
    return repeat_ ? 3 : 2;
}

// Once playing_ is cleared, the last filled data may still be sounding, so the status noted at the
// start of the last fill is reported until the next fill or Stop replaces it.
int TOggData::ReportedStatus() const { return playing_ ? Status() : statusAtFill_.load(); }

const int16_t* TOggData::CurrentHalf() const {
    return ring_.data() + (currentHalf_.load() == 0 ? 0 : halfBytes_ / 2);
}

// The half just filled starts to sound after the other half, so the heard time lies half a ring
// behind the fill position and moves on with the clock. With a ring of 1 second, a fill at 10 s
// and 0.2 s elapsed, the result is 10 - (0.5 - 0.2) = 9.7 s. The decoder position bounds it from
// above and, less one ring, from below. Tell takes lock_, so the caller must not hold it.
double TOggData::HeardPosition() {
    const double fillPosition = fillPosition_.load();
    if (fillPosition == 0) return 0;
    const double ring = double(RingBytes()) / kOggBytesPerSecond;
    const double elapsed = double(Now() - fillClock_.load()) / 1000.0;
    const double tell = Tell();
    double p = fillPosition - (ring / 2 - std::min(elapsed, ring));
    p = std::min({p, totalTime_, tell});
    return std::max(tell - ring, p);
}

double TOggData::Level(int which) {
    std::lock_guard<std::mutex> g(lock_);
    const int64_t elapsed = Now() - fillClock_.load();
    const double ringSeconds = double(RingBytes()) / kOggBytesPerSecond;
    if (fillPosition_.load() == 0 && !playing_) return 0;
    // Past one ring length, or with a negative time, the clock no longer tells which part of the
    // ring is sounding.
    if (elapsed < 0 || double(elapsed) / 1000.0 > ringSeconds) return 0;
    size_t at = static_cast<size_t>(elapsed) * kOggBytesPerSecond / 1000 / 4 * 4;
    // When half 0 was filled last, half 1 is the one sounding, so the offset starts there; the
    // modulo below wraps it into the ring.
    if (currentHalf_.load() == 0) at += halfBytes_;
    const size_t frames = ring_.size() / 2;
    size_t frame = (at / 4) % frames;
    int64_t left = 0, right = 0;
    // The level is the mean absolute value over 256 frames from the estimated point, with the two
    // channels summed separately.
    for (int i = 0; i < 256; ++i) {
        left += std::abs(int(ring_[2 * frame]));
        right += std::abs(int(ring_[2 * frame + 1]));
        frame = (frame + 1) % frames;
    }
    left /= 256;
    right /= 256;
    switch (which) {
    case 0: return double(left) / 32768.0;
    case 1: return double(right) / 32768.0;
    case 2: return double(left + right) / 65536.0;
    default: return 0;
    }
}

// ---- decoding ------------------------------------------------------------------------------------

long TOggData::ReadConverted(int16_t* dst, size_t bytes) {
    int factor = 0;
    if (rate_ == 44100 && channels_ == 2) factor = 1;
    else if (rate_ == 44100 && channels_ == 1) factor = 2;
    else if (rate_ == 22050 && channels_ == 2) factor = 2;
    else if (rate_ == 22050 && channels_ == 1) factor = 4;
    else return -1;
    const size_t sourceFrameBytes = size_t(channels_) * 2;
    size_t want = bytes / size_t(factor) / sourceFrameBytes * sourceFrameBytes;
    if (want == 0) {
        // Less than one output unit left (never for whole-frame requests): silence it.
        std::memset(dst, 0, bytes);
        return static_cast<long>(bytes);
    }
    if (factor == 1) return decoder_.Read(reinterpret_cast<char*>(dst), static_cast<int>(std::min<size_t>(want, 1 << 20)));
    // conversion_ is sized in samples, hence the doubling; a larger request is served in several
    // calls.
    want = std::min(want, conversion_.size() * 2);
    const long r = decoder_.Read(reinterpret_cast<char*>(conversion_.data()), static_cast<int>(want));
    if (r <= 0) return r;
    const size_t samples = size_t(r) / 2;
    const int16_t* src = conversion_.data();
    if (rate_ == 44100) {  // mono
        for (size_t i = 0; i < samples; ++i) dst[2 * i] = dst[2 * i + 1] = src[i];
    } else if (channels_ == 2) {
        for (size_t f = 0; f < samples / 2; ++f) {
            dst[4 * f] = dst[4 * f + 2] = src[2 * f];
            dst[4 * f + 1] = dst[4 * f + 3] = src[2 * f + 1];
        }
    } else {
        for (size_t i = 0; i < samples; ++i) dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 2] = dst[4 * i + 3] = src[i];
    }
    return r * factor;
}

long TOggData::DecodeLocked(int16_t* dst, size_t bytes) {
    size_t done = 0;
    // Without this flag a repeated stream that yields no data would rewind for ever while the lock
    // is held.
    bool rewound = false;  // a repeat that gave nothing since the last rewind ends the fill
    while (done < bytes) {
        const long r = ReadConverted(dst + done / 2, bytes - done);
        if (r < 0) {
            StopLocked();
            return r;
        }
        if (r == 0) {
            if (repeat_ && !rewound) {
                decoder_.TimeSeek(0);
                rewound = true;
                continue;
            }
            HaltFlags();
            // Rewinding at the end lets a later Play start from the beginning. The rest of the
            // buffer is silenced, but the return value counts just the decoded bytes.
            decoder_.TimeSeek(0);
            std::memset(reinterpret_cast<uint8_t*>(dst) + done, 0, bytes - done);
            break;
        }
        rewound = false;
        done += size_t(r);
    }
    return static_cast<long>(done);
}

size_t TOggData::FillNext(int32_t latencyMs) {
    const int half = currentHalf_.load() == 0 ? 1 : 0;
    // The half is switched before filling, so CurrentHalf refers to the new data and the other
    // half is the one sounding.
    currentHalf_ = half;
    return Fill(ring_.data() + (half == 0 ? 0 : halfBytes_ / 2), halfBytes_, latencyMs);
}

size_t TOggData::Fill(int16_t* dst, size_t length, int32_t latencyMs) {
    length = length / 4 * 4;
    // Taken before anything below can halt playback, so the fill in which the stream ends still
    // reports as playing.
    statusAtFill_ = Status();
    {
        std::lock_guard<std::mutex> g(paramsLock_);
        // A stream below one percent with no louder target halts by itself, so a fade to 0 ends
        // playback at a later fill. A fade-in survives because its target is above the limit. The
        // decoder keeps its position.
        if (params_.current < kVolumeOne / 100 && params_.target < kVolumeOne / 100) HaltFlags();
    }
    std::lock_guard<std::mutex> g(lock_);
    if (!loaded_ || !playing_) {
        std::memset(dst, 0, length);
        return 0;
    }
    // Subtracting the latency dates the fill earlier, which moves the estimated heard position
    // forward by the same amount.
    fillClock_ = Now() - latencyMs;
    const double now = TellLocked();
    fillPosition_ = static_cast<float>(now);

    // The value -2 marks that no loop slot has taken over this fill.
    long produced = -2;
    const double span = double(length) / kOggBytesPerSecond;
    for (int i = 0; i < kLoopSlotCount; ++i) {
        TLoopSlot& slot = loops_[size_t(i)];
        const double end = slot.end;
        // A slot acts when its end falls within the time this buffer covers; the lowest slot
        // number wins and one jump is made per fill. With count 2 the section is replayed twice
        // and the third pass runs through; -1 repeats without limit.
        if ((loopUses_[size_t(i)] < slot.count || slot.count == -1) && now <= end && end <= now + span) {
            if (slot.count != -1) ++loopUses_[size_t(i)];
            const size_t unit = FrameUnit();
            size_t first = static_cast<size_t>(std::max(0.0, RoundHalfAway((end - now) * kOggBytesPerSecond)));
            // The cut is rounded down to a multiple of FrameUnit() and kept within the buffer, so
            // the part after the jump starts on a frame boundary.
            first = std::min(first / unit * unit, length);
            long a = DecodeLocked(dst, first);
            // A loop end past the data: the stream ended (and stopped) before reaching it.
            if (a >= 0 && size_t(a) == first) {
                // The decoder is moved directly, without SeekTimeLocked, because the equaliser has
                // not yet run on this buffer: its context still belongs to the frames before dst
                // and must be kept.
                decoder_.TimeSeek(std::clamp(double(slot.start), 0.0, totalTime_));
                long b = DecodeLocked(dst + first / 2, length - first);
                produced = b < 0 ? b : a + b;
            } else {
                produced = a;
            }
            break;
        }
        // Passing the end of a slot re-arms it, so an inner loop runs its full count again when an
        // outer loop jumps back before it.
        if (now > end) loopUses_[size_t(i)] = 0;
    }
    if (produced == -2) produced = DecodeLocked(dst, length);
    if (produced <= 0) {
        std::memset(dst, 0, length);
        return 0;
    }
    const size_t frames = length / 4;

    TParams p;
    uint32_t generation;
    {
        std::lock_guard<std::mutex> pg(paramsLock_);
        // Filtering works on a copy, so setters need not wait for it.
        p = params_;
        generation = paramsGeneration_;
    }
    Equalise(dst, frames, p);
    agc_.Process(dst, length);
    // The volume comes last, so the gain control sees the signal before a fade is applied.
    Ramp(dst, frames, p);
    {
        // A setter that ran meanwhile wins over the values this fill moved on.
        std::lock_guard<std::mutex> pg(paramsLock_);
        if (generation == paramsGeneration_) params_ = p;
    }
    return static_cast<size_t>(produced);
}

void TOggData::Ramp(int16_t* s, size_t frames, TParams& p) {
    // Two gains of 1.0 give 255 * 255 / 256 = 254 here. If current / 2822400 is 256, the factor is
    // 254 and a sample of 10000 becomes 9921. The divisions are integer and cut toward zero, so
    // their order matters.
    const int64_t ab = int64_t(streamGain_.load()) * categoryGain_.load() / 256;
    int64_t current = p.current, step = p.step;
    const int64_t target = p.target;
    if (step == 0) {
        // No ramp: one factor for the whole buffer.
        const int32_t factor = static_cast<int32_t>((current / 2822400) * ab / 256);
        const size_t n = 2 * frames;
        // A factor up to 255 cannot enlarge a sample, so the clamp is needed just above that.
        if (factor > 255) {
            for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::clamp(s[i] * factor / 256, -32766, 32766));
        } else {
            for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(s[i] * factor / 256);
        }
        return;
    }
    for (size_t f = 0; f < frames; ++f) {
        // The last partial step lands exactly on the target: from 10 to 25 in steps of 10 the
        // values are 20, then 25, and the step becomes 0.
        if (step != 0 && std::abs(target - current) < std::abs(step)) {
            current = target;
            step = 0;
        }
        current += step;
        const int64_t factor = (current / 2822400) * ab / 256;
        int64_t l = int64_t(s[2 * f]) * factor / 256;
        int64_t r = int64_t(s[2 * f + 1]) * factor / 256;
        if (factor > 255) {
            l = std::clamp<int64_t>(l, -32766, 32766);
            r = std::clamp<int64_t>(r, -32766, 32766);
        }
        s[2 * f] = static_cast<int16_t>(l);
        s[2 * f + 1] = static_cast<int16_t>(r);
    }
    p.current = static_cast<int32_t>(current);
    p.step = static_cast<int32_t>(step);
}

// Blocks have 256 frames: 64 of earlier input, then 192 new ones. The first 128 of the new frames
// are output and the last 64 serve as look-ahead, to be filtered again in the next block. The
// final block outputs what is left, up to 191 frames. For 300 frames the blocks output 128 and
// 172.
void TOggData::Equalise(int16_t* s, size_t frames, TParams& p) {
    bool active = false;
    // A band counts as active while its current or target gain differs from 1, so a fade back to
    // flat is finished before the filter is bypassed. A flat equaliser leaves the samples
    // untouched.
    for (const TBand& b : p.bands)
        if (std::abs(b.current - 1.0f) + std::abs(b.target - 1.0f) > 0.01f) {
            active = true;
            break;
        }
    if (!active) {
        // Keep the context fresh so that an equaliser switched on later starts from real frames.
        const size_t keep = std::min<size_t>(64, frames);
        for (size_t i = 0; i < 64 - keep; ++i) {
            overlapLeft_[i] = overlapLeft_[i + keep];
            overlapRight_[i] = overlapRight_[i + keep];
        }
        for (size_t i = 0; i < keep; ++i) {
            overlapLeft_[64 - keep + i] = s[2 * (frames - keep + i)];
            overlapRight_[64 - keep + i] = s[2 * (frames - keep + i) + 1];
        }
        return;
    }
    float* re = fft_.Real();
    float* im = fft_.Imaginary();
    // A band without a step sits at its target already, so the per-block move only matters
    // while some band fades.
    bool fading = false;
    for (const TBand& b : p.bands) fading |= b.step != 0;
    size_t at = 0;
    while (at < frames) {
        const size_t left = frames - at;
        const bool full = left >= 192;
        const size_t take = full ? 192 : left;
        const size_t out = full ? 128 : left;
        if (fading) {
            for (TBand& b : p.bands) {
                // The gain is constant within a block, so a fade advances by the block's output
                // frames, not by its input, which overlaps the next block.
                const float move = float(out) * b.step;
                if (std::abs(b.target - b.current) <= std::abs(move)) {
                    b.current = b.target;
                    b.step = 0;
                } else {
                    b.current += move;
                }
            }
        }
        for (size_t i = 0; i < 64; ++i) {
            re[i] = overlapLeft_[i];
            im[i] = overlapRight_[i];
        }
        const int16_t* in = s + 2 * at;
        for (size_t i = 0; i < take; ++i) {
            re[64 + i] = in[2 * i];
            im[64 + i] = in[2 * i + 1];
        }
        // A short block repeats its last frame instead of dropping to zero, which avoids an abrupt
        // edge. take is at least 1 because the loop runs while frames remain.
        for (size_t i = take; i < 192; ++i) {
            re[64 + i] = in[2 * (take - 1)];
            im[64 + i] = in[2 * (take - 1) + 1];
        }
        // The head of the next block: the 64 input frames before its first new frame.
        const size_t head = full ? 128 : take;
        // Saved before Window changes the arrays. It cannot be read from s later, because the
        // frames before the next block will then hold filtered output.
        for (size_t i = 0; i < 64; ++i) {
            overlapLeft_[i] = re[head + i];
            overlapRight_[i] = im[head + i];
        }
        fft_.Window();
        // Direction +1 scales by 1/256 and the way back does not, so the pair has unit gain where
        // the bands are 1.
        fft_.TransformFast(+1);
        // Even bands act on bins 0 … 127, odd bands on bins 255 … 128.
        for (int k = 0; k < kBandCount / 2; ++k) {
            const float low = p.bands[size_t(2 * k)].current, high = p.bands[size_t(2 * k + 1)].current;
            re[k] *= low;
            im[k] *= low;
            re[255 - k] *= high;
            im[255 - k] *= high;
        }
        fft_.TransformFast(-1);
        fft_.UnwindowAndClip();
        // After Clip every value lies within +-32767, so the rounding needs no range check.
        for (size_t i = 0; i < out; ++i) {
            s[2 * (at + i)] = RoundClipped(re[64 + i]);
            s[2 * (at + i) + 1] = RoundClipped(im[64 + i]);
        }
        at += out;
    }
}

// ---- silence skip --------------------------------------------------------------------------------

void TOggData::SkipSilence(int32_t threshold) {
    std::lock_guard<std::mutex> g(lock_);
    if (!loaded_) return;
    // The search probes 256 samples every 0.2 seconds from the current position. If the sound
    // begins at 1.3 s, the probe at 1.2 is silent and the one at 1.4 is loud, and playback is set
    // to 1.2. It reads through ReadConverted because DecodeLocked would rewind or halt at the end.
    double t = TellLocked();
    int16_t block[256];
    while (t < totalTime_) {
        size_t done = 0;
        while (done < sizeof block) {
            const long r = ReadConverted(block + done / 2, sizeof block - done);
            if (r <= 0) break;
            done += size_t(r);
        }
        const bool ended = done < sizeof block;
        if (ended) std::memset(reinterpret_cast<uint8_t*>(block) + done, 0, sizeof block - done);
        int64_t sum = 0;
        for (int16_t v : block) sum += std::abs(int(v));
        if (sum / 256 > threshold) break;
        // The data ended before the declared total time (a damaged or lying file): silent to the
        // end, without stepping through time that holds nothing.
        if (ended) {
            t = totalTime_;
            break;
        }
        t += 0.2;
        SeekTimeLocked(t);
    }
    // Silence up to the end returns to the start of the stream instead of leaving nothing to play.
    // The step back below keeps an onset that lies between two probes.
    if (t > totalTime_ - 0.2) t = 0;
    t = std::max(t - 0.2, 0.0);
    SeekTimeLocked(t);
}

// ---- loop comments -------------------------------------------------------------------------------

void TOggData::ParseLoopComment(const std::string& value, long rate, std::array<TLoopSlot, kLoopSlotCount>& slots) {
    size_t begin = 0;
    while (begin <= value.size()) {
        size_t end = value.find('\n', begin);
        if (end == std::string::npos) end = value.size();
        std::string line = value.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        begin = end + 1;
        // At 44100 Hz the line "*loopsample,0,44100,88200,2" sets slot 0 to run from 1.0 to 2.0
        // seconds with count 2; "*looptime" gives the seconds directly. Other lines are skipped,
        // and a later line for the same slot replaces an earlier one.
        const std::vector<std::string> e = SplitText(LowerCaseAscii(line), ',', true, 5, true);
        const bool time = e[0] == "*looptime";
        if (!time && e[0] != "*loopsample") continue;
        const double slotNumber = LoopNumber(e[1], 0);
        // The range is tested on the double before the cast, so a huge or negative number is
        // rejected and not converted.
        if (!(slotNumber >= 0 && slotNumber < kLoopSlotCount)) continue;
        const int slot = static_cast<int>(slotNumber);
        double start = LoopNumber(e[2], 0), stop = LoopNumber(e[3], 0);
        if (!time) {
            start = rate > 0 ? start / double(rate) : 0;
            stop = rate > 0 ? stop / double(rate) : 0;
        }
        // An empty or unreadable count means endless repetition, and values below -1 are raised to
        // -1.
        const double count = LoopNumber(e[4], -1);
        slots[size_t(slot)].start = static_cast<float>(start);
        slots[size_t(slot)].end = static_cast<float>(stop);
        slots[size_t(slot)].count = static_cast<int32_t>(std::clamp(count, -1.0, 2147483647.0));
        if (end == value.size()) break;
    }
}

// ---- whole file ----------------------------------------------------------------------------------

bool DecodeWholeOgg(const TMemoryStream& file, std::vector<int16_t>& pcm, std::string* error) {
    pcm.clear();
    TOggData ogg(44100);
    if (!ogg.Open(std::make_unique<TMemoryStream>(file.Bytes()), error)) return false;
    const int64_t total = ogg.TotalBytes();
    // Refused before the reserve below, since the total comes from the file's own declaration.
    if (total > kMaxWholeFileBytes) {
        if (error) *error = OpenFailedText();
        return false;
    }
    ogg.SetVolume(0, 1.0);
    ogg.Play(false);
    // At least 32768 bytes, rounded up to a multiple of 1024: a total of 100000 gives 100352. The
    // excess is silence.
    const size_t size = static_cast<size_t>(std::max<int64_t>(total, 32768) + 1023) / 1024 * 1024;
    // Grown as the decoded data arrive, so a file that declares more than it holds costs only what
    // it really holds.
    constexpr size_t kChunk = 1 << 20;
    // Room for what the file declares (at most the cap) is only reserved: pages that the decode
    // never reaches are never touched.
    pcm.reserve(size / 2);
    size_t produced = 0;
    while (produced < size_t(total)) {
        const size_t want = std::min(kChunk, size_t(total) - produced);
        if (pcm.size() < (produced + want) / 2) pcm.resize((produced + want) / 2);
        const size_t got = ogg.Fill(pcm.data() + produced / 2, want, 0);
        produced += got;
        // A short fill means the stream ended or failed, and another call would return nothing but
        // silence.
        if (got < want) break;
    }
    // A file that declares data but yields none is an error; one that declares none succeeds with
    // a silent buffer.
    if (produced == 0 && total > 0) {
        pcm.clear();
        if (error) *error = OpenFailedText();
        return false;
    }
    // When decoding ended early, the size follows what was really produced, not the declared
    // total.
    const size_t final = produced == size_t(total) ? size : (std::max<size_t>(produced, 32768) + 1023) / 1024 * 1024;
    pcm.resize(final / 2, 0);
    std::fill(pcm.begin() + ptrdiff_t(produced / 2), pcm.end(), int16_t(0));
    return true;
}

}  // namespace zuv
