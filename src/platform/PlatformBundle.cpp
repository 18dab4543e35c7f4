/*
 * Assembles the two platform bundles and implements their clocks. The bundle owns its parts
 * through interface pointers and keeps raw pointers to some of them under their own types; these
 * stay valid when the bundle is moved, since the parts themselves stay where they are on the heap.
 */
#include "platform/PlatformBundle.h"

#include <time.h>

#include <cerrno>

#include "platform/GtkDialogHost.h"
#include "platform/ManualAudioDevice.h"
#include "platform/MemoryDisplay.h"
#include "platform/MemoryInput.h"
#include "platform/SdlAudioDevice.h"
#include "platform/SdlDisplay.h"
#include "platform/ScriptedDialogHost.h"
#include "platform/SdlInput.h"

namespace zuv::platform {

uint32_t TMonotonicClock::NowMs() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void TMonotonicClock::SleepMs(uint32_t ms) {
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time still left into wait, so a sleep cut short by a signal goes on
    // with the remainder.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void TMonotonicClock::SleepUntilMs(uint32_t deadline) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t nowMs = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    // The signed difference holds across the wrap: deadline 5 at time 4294967290 leaves 11 ms.
    const int32_t left = int32_t(deadline - uint32_t(nowMs));
    if (left <= 0) return;
    // The start of the deadline's millisecond, so that NowMs() reads the deadline on waking.
    const uint64_t target = nowMs + uint64_t(left);
    const timespec until{static_cast<time_t>(target / 1000u), static_cast<long>(target % 1000u) * 1000000L};
    // This call returns its error instead of setting errno. The target is absolute, so starting
    // again after a signal adds no delay.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void TVirtualClock::Advance(uint32_t ms) {
    now_ += ms;
    // The input device gets the absolute time, which replaces a time set on it directly; the sound
    // device gets the step.
    if (input_) input_->SetClock(now_);
    if (audio_) audio_->AdvanceMs(ms);
}

TPlatformBundle MakeSdlPlatform() {
    TPlatformBundle b;
    auto display = std::make_unique<TSdlDisplay>();
    b.sdlDisplay = display.get();
    // Built while the pointer still has the concrete type that TSdlInput is given.
    b.input = std::make_unique<TSdlInput>(*display);
    b.display = std::move(display);
    b.clock = std::make_unique<TMonotonicClock>();
    b.audio = std::make_unique<TSdlAudioDevice>();
    b.dialogs = MakeGtkDialogHost();
    b.clipboard = std::make_unique<TSdlClipboard>();
    return b;
}

TPlatformBundle MakeHeadlessPlatform(TSize clientSize) {
    TPlatformBundle b;
    b.headless = true;
    auto display = std::make_unique<TMemoryDisplay>();
    b.memoryDisplay = display.get();
    b.display = std::move(display);
    b.display->SetInitialSize(clientSize.width, clientSize.height);
    // With a display attached, the input takes its client size from the display, not from
    // clientSize.
    auto input = std::make_unique<TMemoryInput>(b.display.get(), clientSize);
    b.memoryInput = input.get();
    b.input = std::move(input);
    auto audio = std::make_unique<TManualAudioDevice>();
    b.manualAudio = audio.get();
    // The clock keeps plain pointers to both devices, so they have to exist before it.
    auto clock = std::make_unique<TVirtualClock>(b.memoryInput, b.manualAudio);
    b.virtualClock = clock.get();
    b.clock = std::move(clock);
    b.audio = std::move(audio);
    auto clipboard = std::make_unique<TMemoryClipboard>();
    b.memoryClipboard = clipboard.get();
    b.clipboard = std::move(clipboard);
    auto dialogs = std::make_unique<TScriptedDialogHost>(true);
    b.scriptedDialogs = dialogs.get();
    b.dialogs = std::move(dialogs);
    return b;
}

}  // namespace zuv::platform
