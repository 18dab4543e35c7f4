/*
 * Plays the mixer's output through an SDL callback and leaves refills to a second thread. The
 * callback mixes under SDL's device lock, notes the finished halves in an atomic bit set and posts
 * the semaphore; the thread wakes, takes the bits and refills those halves. Open starts both and
 * Close ends them in an order that keeps the semaphore alive while either may use it.
 */
#include "platform/SdlAudioDevice.h"

#include <SDL.h>

#include <cstring>

namespace zuv::platform {

TSdlAudioDevice::TSdlAudioDevice() = default;

TSdlAudioDevice::~TSdlAudioDevice() { Close(); }

bool TSdlAudioDevice::Open(std::string& error) {
    if (device_ != 0) return true;
    // On failure the reason stays in error, even if the silent driver then opens, so callers must
    // go by the return value.
    if (OpenDriver(nullptr, error)) return true;
    // Without a sound server or card the game still runs, on SDL's silent driver, which takes
    // the mix at the pace of real time.
    std::string silent;
    if (OpenDriver("dummy", silent)) {
        silentDriver_ = true;
        return true;
    }
    error += "; " + silent;
    return false;
}

bool TSdlAudioDevice::OpenDriver(const char* driver, std::string& error) {
    if (driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);  // the SDL_AUDIODRIVER variable still wins
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("the sound device could not be started: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // About 23 ms of sound per callback at 44100 Hz.
    want.samples = 1024;
    want.callback = &TSdlAudioDevice::Callback;
    want.userdata = this;
    // The mixer's format is fixed; SDL converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = std::string("the sound device could not be opened: ") + SDL_GetError();
        // SDL picks its driver when the subsystem starts, so it is shut down here for the next
        // attempt to choose another.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlStarted_ = false;
        return false;
    }
    // The device opens paused; the semaphore and the thread are ready before the callback can run.
    semaphore_ = SDL_CreateSemaphore(0);
    quit_ = false;
    thread_ = std::thread([this] { NotificationLoop(); });
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void TSdlAudioDevice::Close() {
    if (device_ == 0) return;
    StopStream();
    // Set before the post, so that the woken thread sees it and leaves its loop.
    quit_ = true;
    SDL_SemPost(static_cast<SDL_sem*>(semaphore_));
    if (thread_.joinable()) thread_.join();
    // Closing the device ends the callback, which posts to the semaphore; that is why the
    // semaphore is destroyed afterwards.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_DestroySemaphore(static_cast<SDL_sem*>(semaphore_));
    semaphore_ = nullptr;
    for (int ch = 0; ch < ChannelCount(); ++ch) AttachBuffer(ch, nullptr);
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlStarted_ = false;
}

int64_t TSdlAudioDevice::ClockMs() const { return static_cast<int64_t>(SDL_GetTicks64()); }

void TSdlAudioDevice::Lock() const {
    // With no device open there is no callback to keep out.
    if (device_ != 0) SDL_LockAudioDevice(device_);
}

void TSdlAudioDevice::Unlock() const {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void TSdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
    // SDL holds the device lock around this call, which is what Lock() takes.
    auto* d = static_cast<TSdlAudioDevice*>(self);
    const size_t frames = static_cast<size_t>(len) / kAudioFrameBytes;
    const unsigned halves = d->MixLocked(reinterpret_cast<int16_t*>(stream), frames);
    d->framesMixed_.fetch_add(frames, std::memory_order_relaxed);
    if (halves != 0) {
        // The bits add up until the thread takes them. A half noted twice in between is refilled
        // once, and the spare wake-up finds no bits.
        d->pendingHalves_.fetch_or(halves, std::memory_order_release);
        SDL_SemPost(static_cast<SDL_sem*>(d->semaphore_));
    }
}

void TSdlAudioDevice::NotificationLoop() {
    auto* sem = static_cast<SDL_sem*>(semaphore_);
    while (!quit_.load()) {
        // Woken only by the callback's notes and by Close: a silent game costs this thread nothing.
        SDL_SemWait(sem);
        if (quit_.load()) break;
        {
            std::lock_guard<std::mutex> g(busyMutex_);
            // Raised before the bits are taken, so a waiter never sees the thread idle while it
            // holds taken bits.
            busy_ = true;
        }
        const unsigned halves = pendingHalves_.exchange(0, std::memory_order_acquire);
        for (unsigned bit : {1u, 2u}) {
            if (halves & bit) {
                RefillHalf(bit);
                refills_.fetch_add(1, std::memory_order_relaxed);
            }
        }
        {
            std::lock_guard<std::mutex> g(busyMutex_);
            busy_ = false;
        }
        busyDone_.notify_all();
    }
}

void TSdlAudioDevice::WaitForRefills() {
    // The notification thread would wait here for a flag that it alone clears.
    if (std::this_thread::get_id() == thread_.get_id()) return;
    std::unique_lock<std::mutex> g(busyMutex_);
    busyDone_.wait(g, [this] { return !busy_; });
}

}  // namespace zuv::platform
