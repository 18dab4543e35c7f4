// The built-in waits of the current routine (\wait, \clk, \time, \sndt, \wav, \msg, \btn, \stop,
// \play) and the frame and thread controls (\draw, \zero, \thrd). A wait only sets the routine's
// state and times; the frame loop tests it (TZuvScript::Step).
#include <algorithm>

#include "script/ZuvScriptBuiltins.h"

namespace zuv {
namespace {

TScriptRoutine& Current(TZuvCommand& c) { return *c.Script().CurrentRoutine(); }

void Wait(TZuvCommand& c) {
    TScriptRoutine& r = Current(c);
    const int32_t ms = c.Int(1);
    c.Set(ResultClkInt, 0, 0);
    r.waitTime = ms;
    if (ms > 0) r.state = TRoutineState::Wait;
}

// A click wait; with no time it waits without limit, and auto mode then waits its own time too.
void ClickWait(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    TScriptRoutine& r = Current(c);
    const int32_t ms = c.Int(1);
    c.Set(ResultClkInt, 0, 0);
    r.state = TRoutineState::Click;
    r.waitTime = ms;
    if (ms == 0) {
        r.waitTime = -1;
        const int64_t d = int64_t(s.Shared().autoModeDelay) + s.Config().autoModeWait;
        s.Shared().autoModeDelay = static_cast<int32_t>(std::clamp<int64_t>(d, 0, INT32_MAX));
    }
    r.extraTime = c.Int(2, r.waitTime);
    r.jumpLabel = c.Given(3) ? c.Label(3) : std::string();
}

// Without a time it restarts the script clock; with one it waits until the clock reaches it.
void ClockWait(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    TScriptRoutine& r = Current(c);
    c.Set(ResultClkInt, 0, 0);
    if (!c.Given(1)) {
        s.SetScriptClock(0);
    } else {
        r.waitTime = c.Int(1);
        r.state = TRoutineState::Time;
    }
    r.jumpLabel = c.Label(3);
}

void SoundPositionWait(TZuvCommand& c) {
    TScriptRoutine& r = Current(c);
    c.Set(ResultClkInt, 0, 0);
    const int last = std::max(0, c.Script().Sound().StreamChannelCount() - 1);
    r.soundChannel = std::clamp<int32_t>(c.Int(1), 0, last);
    r.waitTime = c.Int(2);
    r.jumpLabel = c.Label(3);
    r.state = TRoutineState::SoundTime;
}

void SoundEndWait(TZuvCommand& c) {
    TScriptRoutine& r = Current(c);
    r.soundChannel = c.Int(1);
    r.state = TRoutineState::Wave;
}

void MessageWait(TZuvCommand& c) { Current(c).state = TRoutineState::Message; }

void ButtonWait(TZuvCommand& c) {
    TScriptRoutine& r = Current(c);
    const int32_t ms = c.Int(1);
    r.state = TRoutineState::Button;
    r.waitTime = ms == 0 ? -1 : ms;
}

// The last routine that stops or is about to resume gets `state`.
void SetLastStopped(TZuvScript& s, TRoutineState state) {
    for (int i = s.Thread().Count() - 1; i >= 0; --i) {
        TScriptRoutine* x = s.Thread().Routine(i);
        if (x->state == TRoutineState::Stop || x->state == TRoutineState::Play) {
            x->state = state;
            break;
        }
    }
}

// A stop wait that calls its label every frame; without a label it stops a resumed one again.
void Stop(TZuvCommand& c) {
    if (!c.Given(1)) return SetLastStopped(c.Script(), TRoutineState::Stop);
    TScriptRoutine& r = Current(c);
    r.stopLabel = c.Label(1);
    const int32_t ms = c.Int(2);
    r.waitTime = ms == 0 ? -1 : ms;
    r.extraTime = c.Int(3, r.waitTime);
    r.state = TRoutineState::Stop;
}

// Ends the stop in the next loop turn.
void Play(TZuvCommand& c) { SetLastStopped(c.Script(), TRoutineState::Play); }

constexpr auto kWaits = MakeBuiltinTable({
    {"wait", &Wait},
    {"clk", &ClickWait},
    {"time", &ClockWait},
    {"sndt", &SoundPositionWait},
    {"wav", &SoundEndWait},
    {"msg", &MessageWait},
    {"btn", &ButtonWait},
    {"stop", &Stop},
    {"play", &Play},
});

// ---- frame and thread controls ------------------------------------------------------------------

void DrawWait(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    const int32_t frames = c.Int(2);
    const bool skipping = s.SkipMode() == TSkipMode::Skip || s.SkipMode() == TSkipMode::ReadSkip;
    s.SetDrawWaitFrames(frames < 2 || skipping ? 2 : static_cast<int32_t>(std::min<int64_t>(int64_t(frames) + 1, INT32_MAX)));
}

void FreezeTime(TZuvCommand& c) { c.Script().FreezeTime(); }

// Asks the engine to run a label on the game thread (mode 0) or as a custom action (mode 1).
void ThreadRequest(TZuvCommand& c) {
    TZuvScript& s = c.Script();
    const int32_t mode = c.Int(1);
    const std::string label = c.Label(2);
    if (mode == 0)
        s.RequestAction(TActionRequest::GameThread, label);
    else if (mode == 1)
        s.RequestAction(TActionRequest::Custom, label);
}

// Debugger commands: accepted, and nothing happens.
void Nothing(TZuvCommand&) {}

constexpr auto kThread = MakeBuiltinTable({
    {"draw", &DrawWait},
    {"zero", &FreezeTime},
    {"thrd", &ThreadRequest},
    {"ddlg", &Nothing},
    {"dbrk", &Nothing},
    {"dout", &Nothing},
});

}  // namespace

std::span<const TBuiltinEntry> WaitCommands() { return kWaits.Entries(); }
std::span<const TBuiltinEntry> ThreadCommands() { return kThread.Entries(); }

}  // namespace zuv
