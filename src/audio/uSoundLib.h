// The sound system: sixteen stream channels (TSSound) that play Ogg Vorbis music and voices
// decoded on the fly and mixed into one device stream, and fifteen buffer channels (TDSound) that
// play short effects decoded whole into device buffers. Every channel belongs to one of 256 volume
// categories (the settings fill 0-15: BGM, VOICE, SE and thirteen extra ones).
//
// Everything here runs on the main thread except the stream mix (TOggPlayer), which the device
// runs on its notification thread. Channel numbers outside a manager's range are ignored.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/OggPlayerLib.h"
#include "foundation/uStream.h"
#include "platform/AudioDevice.h"

namespace zuv {

inline constexpr int kStreamChannelCount = 16;
inline constexpr int kBufferChannelCount = 15;
inline constexpr int kCategoryCount = 256;
inline constexpr int kActorIndexCount = 32;
inline constexpr int32_t kDefaultStreamLength = 131072;
inline constexpr int32_t kMinStreamLength = 16384;
// Four megabytes: about 24 s of buffered sound, far beyond any useful latency.
inline constexpr int32_t kMaxStreamLength = 4 * 1024 * 1024;
inline constexpr size_t kStreamRecordSize = 1313;
inline constexpr size_t kBufferRecordSize = 274;

// StreamLength as the device ring takes it: at least 16384, at most kMaxStreamLength, whole
// 16-byte units so that each half holds whole frames.
size_t StreamRingBytes(int32_t streamLength);

// Where the sound files come from (the data lookup by default).
struct TSoundFiles {
    std::function<std::string(const std::string& name)> resolve;      // the stored name or empty
    std::function<TMemoryStreamPtr(const std::string& name)> open;     // a new stream or null
    static TSoundFiles DataLookup();
};

struct TStreamRecord {
    std::string name;
    int32_t volume = 255;
    int32_t fadeTime = 0;
    int32_t skipThreshold = 0;
    int32_t startOffset = 0;
    uint8_t status = 0;
    std::array<float, 256> gains{};
    int32_t category = 0;
    int32_t actor = 0;
    int32_t agcTarget = 0;
    float position = 0;
    int32_t agcRate = 0;
    int32_t agcGain = 0;
    int32_t agcFloor = 0;
    std::string reserved = std::string(116, '\0');
    TStreamRecord() { gains.fill(1.0f); }
    void Write(TMemoryStream& s) const;
    // Throws EZuvError on a short record.
    void Read(TMemoryStream& s);
};

struct TBufferRecord {
    std::string name;
    int32_t volume = 255;
    uint8_t status = 0;
    int32_t category = 2;
    int32_t actor = 0;
    uint8_t fromMemory = 0;
    int32_t reservedValue = 0;
    std::string reserved = std::string(128, '\0');
    void Write(TMemoryStream& s) const;
    void Read(TMemoryStream& s);
};

class TSSound {
public:
    TSSound(platform::IAudioDevice& device, size_t ringBytes, TSoundFiles files);

    bool Load(int ch, const std::string& name, int actor, bool force, int category);
    void Play(int ch, bool repeat);
    void Pause(int ch);
    void Stop(int ch);
    void SetVolume(int ch, int volume, int fadeMs);
    void Seek(int ch, int32_t ms);
    void SkipSilence(int ch, int32_t threshold);
    void SetGainControl(int ch, int32_t gain, int32_t rate, int32_t target, int32_t floor);
    void SetEqualiser4(int ch, int32_t fadeMs, const std::array<int32_t, 4>& p);
    void SetEqualiser8(int ch, int32_t fadeMs, const std::array<int32_t, 8>& p);
    void Reset(int ch);
    void Swap(int a, int b);
    int Status(int ch) const;
    int32_t TotalTime(int ch) const;
    int32_t Position(int ch) const;
    int32_t HeardPosition(int ch) const;
    double Level(int ch, int which) const;
    // False (nothing stored) for a category outside 0-255.
    bool SetCategory(int ch, int category);
    // Fades the playing voices (status 2, category 1) of an actor to silence in 500 ms.
    void FadeVoices(int actor);
    bool VoicePlaying() const;

    // The category volumes this manager reads (0-255 each).
    void SetCategoryVolume(int category, int volume);
    int CategoryVolume(int category) const;
    void ApplyCategoryVolumes();

    const TStreamRecord& Record(int ch) const { return records_[size_t(Clamp(ch))]; }
    TOggData& Stream(int ch) const { return player_.Stream(ch); }
    TOggPlayer& Player() { return player_; }
    const TOggPlayer& Player() const { return player_; }
    const std::string& LastError() const { return lastError_; }

    void SaveState(TMemoryStream& s);
    void LoadState(TMemoryStream& s);

private:
    static bool Valid(int ch) { return ch >= 0 && ch < kStreamChannelCount; }
    static int Clamp(int ch) { return ch < 0 ? 0 : ch >= kStreamChannelCount ? kStreamChannelCount - 1 : ch; }
    void ApplyCategory(int ch);

    TOggPlayer player_;
    TSoundFiles files_;
    std::array<TStreamRecord, kStreamChannelCount> records_;
    std::array<int, kCategoryCount> categoryVolumes_;
    std::string lastError_;
};

class TDSound {
public:
    TDSound(platform::IAudioDevice& device, TSoundFiles files);

    bool Load(int ch, const std::string& name, int actor, bool force, int category);
    // For animation sounds: 44100 Hz stereo PCM given whole.
    bool LoadFromMemory(int ch, const TMemoryStream& pcm, int category, const std::string& name, bool force);
    void Play(int ch, bool loop, int32_t startMs);
    void Stop(int ch);
    void SetVolume(int ch, int volume);
    int Status(int ch) const;
    void Reset(int ch);
    void Swap(int a, int b);
    bool SetCategory(int ch, int category);
    // The attenuation Play sets, in hundredths of a decibel.
    static int32_t Attenuation(int volume, int categoryVolume);

    void SetForceDirectSoundMode(bool on) { forceMode_ = on; }
    void SetCategoryVolume(int category, int volume);
    int CategoryVolume(int category) const;
    void StopAll();

    const TBufferRecord& Record(int ch) const { return records_[size_t(Clamp(ch))]; }
    size_t BufferBytes(int ch) const;
    const std::string& LastError() const { return lastError_; }

    void SaveState(TMemoryStream& s);
    void LoadState(TMemoryStream& s);

private:
    static bool Valid(int ch) { return ch >= 0 && ch < kBufferChannelCount; }
    static int Clamp(int ch) { return ch < 0 ? 0 : ch >= kBufferChannelCount ? kBufferChannelCount - 1 : ch; }
    bool SameName(int ch, const std::string& name, bool force) const;
    void Attach(int ch, platform::TSoundPcm pcm);

    platform::IAudioDevice& device_;
    TSoundFiles files_;
    std::array<TBufferRecord, kBufferChannelCount> records_;
    std::array<platform::TSoundPcm, kBufferChannelCount> buffers_;
    std::array<int64_t, kBufferChannelCount> lastPlay_;
    std::array<int, kCategoryCount> categoryVolumes_;
    bool forceMode_ = false;
    std::string lastError_;
};

class TSound {
public:
    TSound(platform::IAudioDevice& device, int32_t streamLength, TSoundFiles files = TSoundFiles::DataLookup());
    ~TSound();

    TSSound& Streams() { return streams_; }
    TDSound& Buffers() { return buffers_; }
    const TSSound& Streams() const { return streams_; }
    const TDSound& Buffers() const { return buffers_; }

    void SetOutputEnabled(bool enabled);
    bool OutputEnabled() const;
    void StopAll();
    void SetCategoryVolume(int category, int volume);
    // A whole table; true when any entry changed (every channel then re-reads its category).
    bool SetCategoryVolumes(const std::array<int, kCategoryCount>& volumes);
    void ApplyCategoryVolumes();

    // The sound part of a saved game: the buffer records, then the stream records.
    void SaveState(TMemoryStream& s);
    // False (or EZuvError) for a short record.
    bool LoadState(TMemoryStream& s);

private:
    TDSound buffers_;
    TSSound streams_;
};

}  // namespace zuv
