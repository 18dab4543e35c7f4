// Everything the engine's assembly takes from the platform, handed over in one bundle: the
// display, the input device and the clock, with slots for the audio device and the dialog host.
// Two bundles exist: the real one (SDL window and input, the monotonic clock) and the headless one
// (in-memory display and input, a virtual clock that moves only when told). The audio device and
// the dialog host are declared here as slots only; their layers fill them (real: the SDL audio
// callback and GTK dialogs; headless: audio on a manual clock and dialogs answered from a script)
// and the assembly runs without them until then.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/Display.h"
#include "platform/Input.h"

namespace zuv::platform {

class TMemoryInput;

// Milliseconds since an arbitrary start (wraps at 2^32), and waiting.
class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t NowMs() const = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// CLOCK_MONOTONIC and nanosleep.
class TMonotonicClock final : public IClock {
public:
    uint32_t NowMs() const override;
    void SleepMs(uint32_t ms) override;
};

// Time moves only through Advance (or SleepMs, which advances at once), so a headless run gives
// the same frames every time. An attached in-memory input device keeps the same time.
class TVirtualClock final : public IClock {
public:
    explicit TVirtualClock(TMemoryInput* input = nullptr) : input_(input) {}
    uint32_t NowMs() const override { return now_; }
    void SleepMs(uint32_t ms) override { Advance(ms); }
    void Advance(uint32_t ms);

private:
    TMemoryInput* input_;
    uint32_t now_ = 0;
};

// Slot: the device the sound mixer plays through. The sound layer gives it its operations.
class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
};

// Slot: modal message boxes and choosers. The dialog layer gives it its operations.
class IDialogHost {
public:
    virtual ~IDialogHost() = default;
};

struct TPlatformBundle {
    bool headless = false;
    // Declared before the input, which may refer to it, so that it is destroyed after it.
    std::unique_ptr<IDisplay> display;
    std::unique_ptr<IInputDevice> input;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IAudioDevice> audio;    // null until the sound layer supplies one
    std::unique_ptr<IDialogHost> dialogs;   // null until the dialog layer supplies one

    // The headless parts as their own types (null in the real bundle).
    TMemoryInput* memoryInput = nullptr;
    TVirtualClock* virtualClock = nullptr;
};

// The SDL window (not yet shown: the display's Initialise opens it), its input and the real clock.
TPlatformBundle MakeSdlPlatform();
// The in-memory display and input (client area `clientSize`) and a virtual clock at 0.
TPlatformBundle MakeHeadlessPlatform(TSize clientSize = {800, 600});

}  // namespace zuv::platform
