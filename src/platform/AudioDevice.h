// The sound device: sixteen output channels at 44100 Hz, 16-bit signed stereo. A channel plays a
// static buffer (PCM shared between channels, each channel with a cursor of its own) once or
// looping, with a volume and pan in hundredths of a decibel; one channel may instead play the
// streaming ring, which the device refills through a callback each time it has played one of the
// ring's two halves. Two implementations: the SDL device (SdlAudioDevice.h) and the manual-clock
// device for tests and headless runs (ManualAudioDevice.h), both over the one mixer of
// AudioMixer.h, so what a test hears is what a player hears.
//
// Every operation is called from the main thread except the refill callback, which the device
// calls on its own notification thread (SDL) or inside Advance (manual clock), never inside the
// audio callback itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zuv::platform {

inline constexpr int kAudioRate = 44100;
inline constexpr int kAudioFrameBytes = 4;
inline constexpr int kAudioBytesPerSecond = kAudioRate * kAudioFrameBytes;
inline constexpr int kAudioChannelCount = 16;
inline constexpr int32_t kAudioVolumeMin = -10000;  // hundredths of a decibel; 0 is full volume

// Interleaved left/right samples; shared by every channel that plays them.
using TSoundPcm = std::shared_ptr<const std::vector<int16_t>>;

struct TAudioChannelStatus {
    bool playing = false;
    bool looping = false;
};

// Writes `length` bytes of PCM for the ring half at `offset` into `dst` (which the device owns).
using TStreamRefill = std::function<void(size_t offset, uint8_t* dst, size_t length)>;

class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;

    // Starts output. False with a reason when no output can be had.
    virtual bool Open(std::string& error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    int ChannelCount() const { return kAudioChannelCount; }

    // A channel outside 0 … ChannelCount() - 1 is ignored (queries answer "silent").
    // Attaching stops the channel; null detaches. A buffer's size is cut to whole frames.
    virtual void AttachBuffer(int channel, TSoundPcm pcm) = 0;
    virtual bool HasBuffer(int channel) const = 0;
    // From a byte position (cut to a whole frame) to the end, once or round and round.
    virtual void Play(int channel, size_t startByte, bool loop) = 0;
    virtual void Stop(int channel) = 0;
    // -10000 … 0; values outside are limited.
    virtual void SetVolume(int channel, int32_t hundredthsDb) = 0;
    // -10000 (left only) … 10000 (right only); 0 is centre.
    virtual void SetPan(int channel, int32_t pan) = 0;
    virtual TAudioChannelStatus Status(int channel) const = 0;
    // Byte offset of what the channel plays now.
    virtual size_t PlayCursor(int channel) const = 0;

    // The streaming ring of `bytes` bytes (a multiple of 8) on a channel, zeroed and looping;
    // the callback refills each half once it has been played. False for a bad size or channel.
    virtual bool StartStream(int channel, size_t bytes, TStreamRefill refill) = 0;
    // Stops and detaches the ring; returns once no refill is running any more.
    virtual void StopStream() = 0;
    virtual bool StreamPlaying() const = 0;
    virtual int StreamChannel() const = 0;

    // The device clock in milliseconds, which the stream fill times and positions are read against.
    virtual int64_t ClockMs() const = 0;
};

// Linear factor of an attenuation in hundredths of a decibel, as a 16.16 fixed-point number.
int32_t AttenuationToQ16(int32_t hundredthsDb);

}  // namespace zuv::platform
