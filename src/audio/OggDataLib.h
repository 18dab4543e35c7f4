// One decoded Ogg Vorbis stream. It owns a decoder on an in-memory file and produces 44100 Hz
// 16-bit stereo PCM into its own two-half ring on demand, applying in this order the loop points
// of the file's "COMMENT" tag, the 256-band equaliser, the gain control and the volume ramp with
// its two gain factors. The stream mixer owns one per stream channel and asks each to fill its
// next half whenever the device has played half of the mixing ring.
//
// Threads: Fill/FillNext run on the device's notification thread; everything else on the main
// thread. The stream lock is held around every decoder call and every fill. The volume and band
// setters write through a small parameter lock that a fill holds only to copy them in and out.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/FFTLib.h"
#include "audio/OggWuvorbisLib.h"
#include "audio/uAGC.h"
#include "foundation/uStream.h"

namespace zuv {

inline constexpr int32_t kOggBytesPerSecond = 176400;
inline constexpr int32_t kVolumeOne = 722534400;  // 2822400 x 256
inline constexpr int kLoopSlotCount = 16;
inline constexpr int kBandCount = 256;
// The largest output a whole-file decode produces (about six minutes); larger files are refused.
inline constexpr int64_t kMaxWholeFileBytes = 64 * 1024 * 1024;

struct TLoopSlot {
    float start = 0, end = 0;  // seconds
    int32_t count = 0;         // -1 unlimited
};

class TOggData {
public:
    using TClock = std::function<int64_t()>;  // milliseconds

    // ringBytes is rounded down to a multiple of 16 (at least 16).
    explicit TOggData(size_t ringBytes);
    ~TOggData();
    TOggData(const TOggData&) = delete;
    TOggData& operator=(const TOggData&) = delete;

    // The clock that fill times and heard positions are read against (the sound device's).
    void SetClock(TClock clock);

    // Takes the stream; false with the reason in *error when the decoder rejects it.
    bool Open(TMemoryStreamPtr stream, std::string* error = nullptr);
    void Close();
    void Play(bool repeat);
    void Halt();
    void Stop();

    void SetVolume(double fadeSeconds, double volume);
    double Volume() const;
    double TargetVolume() const;
    void SetStreamGain(double x);
    void SetCategoryGain(double x);
    int StreamGain() const { return streamGain_.load(std::memory_order_relaxed); }
    int CategoryGain() const { return categoryGain_.load(std::memory_order_relaxed); }

    void SeekTime(double seconds);
    double Tell();

    void SetBandGain(int band, double fadeSeconds, double gain);
    void SetCurve4(double fadeSeconds, const double (&p)[4]);
    void SetCurve8(double fadeSeconds, const double (&p)[8]);
    float BandGain(int band) const;
    // The equaliser curve through n points at position x in 0 … n - 1.
    static double Curve(const double* p, int n, double x);

    void SetGainControl(int32_t target, int32_t floor, double rate, double initialGain);
    void GainControlOff() { SetGainControl(0, 800, 0.05, 1.0); }
    const TAGC& GainControl() const { return agc_; }

    void SkipSilence(int32_t threshold);

    // Toggles the half and fills it; the bytes decoded.
    size_t FillNext(int32_t latencyMs);
    // Fills `length` bytes (whole frames) of `dst`; the bytes decoded (the rest is zeroed).
    size_t Fill(int16_t* dst, size_t length, int32_t latencyMs);
    const int16_t* CurrentHalf() const;
    size_t HalfBytes() const { return halfBytes_; }
    size_t RingBytes() const { return 2 * ring_.size(); }

    // 0 no file, 1 loaded and stopped, 2 playing once, 3 playing with repeat.
    int Status() const;
    int ReportedStatus() const;
    bool Loaded() const { return loaded_.load(); }
    bool Playing() const { return playing_.load(); }
    double HeardPosition();
    double Level(int which);

    int Channels() const { return channels_; }
    long Rate() const { return rate_; }
    const std::string& Vendor() const { return vendor_; }
    const std::vector<std::string>& Comments() const { return comments_; }
    int64_t TotalSamples() const { return totalSamples_; }
    double TotalTime() const { return totalTime_; }
    int64_t TotalBytes() const { return totalBytes_; }
    TLoopSlot LoopSlot(int i) const { return i >= 0 && i < kLoopSlotCount ? loops_[size_t(i)] : TLoopSlot{}; }

    // Reads the loop lines of a "COMMENT" value into the slots (samples divided by `rate`).
    static void ParseLoopComment(const std::string& value, long rate, std::array<TLoopSlot, kLoopSlotCount>& slots);

private:
    struct TBand {
        float current = 1, target = 1, step = 0;
    };
    struct TParams {
        int32_t current = kVolumeOne, target = kVolumeOne, step = 0;
        std::array<TBand, kBandCount> bands{};
    };

    void HaltFlags();
    void StopLocked();
    void SeekTimeLocked(double seconds);
    double TellLocked();
    // Read-and-convert and decode-exactly, under the stream lock.
    long ReadConverted(int16_t* dst, size_t bytes);
    long DecodeLocked(int16_t* dst, size_t bytes);
    void Equalise(int16_t* samples, size_t frames, TParams& p);
    void Ramp(int16_t* samples, size_t frames, TParams& p);
    void ResetOverlap();
    int64_t Now() const;
    size_t FrameUnit() const { return rate_ == 22050 ? 8 : 4; }

    mutable std::mutex lock_;          // decoder and fills
    mutable std::mutex paramsLock_;    // volume and band values
    TParams params_;
    uint32_t paramsGeneration_ = 0;

    std::atomic<bool> loaded_{false}, playing_{false}, repeat_{false};
    std::vector<int16_t> ring_;        // both halves
    size_t halfBytes_ = 0;
    std::atomic<int> currentHalf_{1};  // 0 or 1: the half filled last
    std::atomic<int64_t> fillClock_{0};
    std::atomic<float> fillPosition_{0};
    std::atomic<int> statusAtFill_{0};

    TVorbisFile decoder_;
    std::vector<int16_t> conversion_;
    int channels_ = 0;
    long rate_ = 0;
    std::string vendor_;
    std::vector<std::string> comments_;
    int64_t totalSamples_ = 0;
    double totalTime_ = 0;
    int64_t totalBytes_ = 0;

    std::atomic<int> streamGain_{255}, categoryGain_{255};
    std::array<TLoopSlot, kLoopSlotCount> loops_{};
    std::array<int32_t, kLoopSlotCount> loopUses_{};

    std::array<float, 64> overlapLeft_{}, overlapRight_{};
    TFFT fft_{256};
    TAGC agc_{44100};
    TClock clock_;
};

// Algorithm of the buffer sounds: the whole file decoded at once to 44100 Hz 16-bit stereo (at
// the stream's unity volume). False with the reason when the decoder rejects the data, its format
// cannot be converted, or the output would exceed kMaxWholeFileBytes.
bool DecodeWholeOgg(const TMemoryStream& file, std::vector<int16_t>& pcm, std::string* error = nullptr);

}  // namespace zuv
