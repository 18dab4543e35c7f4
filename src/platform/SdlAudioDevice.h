// The SDL sound device: one audio callback at 44100 Hz, 16-bit stereo, that runs the shared mixer
// and never blocks or allocates. When the callback has played a ring half it only notes the half
// and posts a semaphore; the device's own notification thread (which also looks every 10 ms)
// runs the refill, so decoding never happens inside the callback.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/AudioMixer.h"

namespace zuv::platform {

class TSdlAudioDevice final : public TMixingAudioDevice {
public:
    TSdlAudioDevice();
    ~TSdlAudioDevice() override;

    // Opens SDL's default audio driver (the SDL_AUDIODRIVER variable chooses another, such as
    // "dummy" in tests), else SDL's silent driver.
    bool Open(std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return device_ != 0; }
    // The default driver could not be opened and SDL's silent one plays instead.
    bool SilentDriver() const { return silentDriver_; }
    int64_t ClockMs() const override;

    // Frames the callback has mixed since Open (for tests and diagnostics).
    uint64_t FramesMixed() const { return framesMixed_.load(std::memory_order_relaxed); }
    // Refills the notification thread has run.
    uint64_t RefillCount() const { return refills_.load(std::memory_order_relaxed); }

protected:
    void Lock() const override;
    void Unlock() const override;
    void WaitForRefills() override;

private:
    bool OpenDriver(const char* driver, std::string& error);
    static void Callback(void* self, uint8_t* stream, int len);
    void NotificationLoop();

    uint32_t device_ = 0;
    void* semaphore_ = nullptr;  // SDL_sem
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<unsigned> pendingHalves_{0};
    std::atomic<uint64_t> framesMixed_{0};
    std::atomic<uint64_t> refills_{0};
    std::mutex busyMutex_;
    std::condition_variable busyDone_;
    bool busy_ = false;
    bool sdlStarted_ = false;
    bool silentDriver_ = false;
};

}  // namespace zuv::platform
