// Everything the engine's assembly takes from the platform, handed over in one bundle: the
// display, the input device, the clock and the sound device, and the dialog host.
// Two bundles exist: the real one (SDL window, input and audio callback, the monotonic clock) and
// the headless one (in-memory display and input, a virtual clock that moves only when told, and
// the manual-clock sound device that the caller advances and that records what was mixed). The
// dialog host is GTK in the real bundle and the scripted host in the headless one, which ends the
// run when a dialog finds no answer queued.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/AudioDevice.h"
#include "platform/Clipboard.h"
#include "platform/DialogHost.h"
#include "platform/Display.h"
#include "platform/Input.h"

namespace zuv::platform {

class TMemoryDisplay;
class TSdlDisplay;
class TMemoryInput;
class TManualAudioDevice;
class TScriptedDialogHost;

// Milliseconds since an arbitrary start (wraps at 2^32), and waiting.
class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t NowMs() const = 0;
    virtual void SleepMs(uint32_t ms) = 0;
    // Returns once NowMs() has reached `deadline` (at once when it already has; a deadline more
    // than 2^31 ms ahead counts as passed). One wait, so that pacing a frame costs one wake-up.
    virtual void SleepUntilMs(uint32_t deadline) {
        const int32_t left = int32_t(deadline - NowMs());
        if (left > 0) SleepMs(uint32_t(left));
    }
};

// CLOCK_MONOTONIC and nanosleep; SleepUntilMs sleeps to the absolute time.
class TMonotonicClock final : public IClock {
public:
    uint32_t NowMs() const override;
    void SleepMs(uint32_t ms) override;
    void SleepUntilMs(uint32_t deadline) override;
};

// Time moves only through Advance (or SleepMs, which advances at once), so a headless run gives
// the same frames every time. An attached in-memory input device keeps the same time, and an
// attached manual-clock sound device plays exactly as much sound as the clock moves.
class TVirtualClock final : public IClock {
public:
    explicit TVirtualClock(TMemoryInput* input = nullptr, TManualAudioDevice* audio = nullptr)
        : input_(input), audio_(audio) {}
    uint32_t NowMs() const override { return now_; }
    void SleepMs(uint32_t ms) override { Advance(ms); }
    void SleepUntilMs(uint32_t deadline) override {
        if (int32_t(deadline - now_) > 0) Advance(deadline - now_);
    }
    void Advance(uint32_t ms);

private:
    TMemoryInput* input_;
    TManualAudioDevice* audio_;
    uint32_t now_ = 0;
};


struct TPlatformBundle {
    bool headless = false;
    // Declared before the input, which may refer to it, so that it is destroyed after it.
    std::unique_ptr<IDisplay> display;
    std::unique_ptr<IInputDevice> input;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IAudioDevice> audio;    // opened by the assembly; null runs the game silent
    std::unique_ptr<IDialogHost> dialogs;   // GTK dialogs, or answers from a script
    std::unique_ptr<IClipboard> clipboard;  // SDL's, or the in-memory one

    // The headless parts as their own types (null in the real bundle).
    TMemoryDisplay* memoryDisplay = nullptr;
    TMemoryInput* memoryInput = nullptr;
    TVirtualClock* virtualClock = nullptr;
    TManualAudioDevice* manualAudio = nullptr;
    TMemoryClipboard* memoryClipboard = nullptr;
    TScriptedDialogHost* scriptedDialogs = nullptr;
    // The real display as its own type (null in the headless bundle).
    TSdlDisplay* sdlDisplay = nullptr;
};

// The SDL window (not yet shown: the display's Initialise opens it), its input, the real clock and
// the SDL sound device (SDL's default driver; SDL_AUDIODRIVER chooses another).
TPlatformBundle MakeSdlPlatform();
// The in-memory display and input (client area `clientSize`), a virtual clock at 0 and the
// manual-clock sound device, and the scripted dialog host that stops the run when unanswered.
TPlatformBundle MakeHeadlessPlatform(TSize clientSize = {800, 600});

}  // namespace zuv::platform
