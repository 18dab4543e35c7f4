// The frame loop of the engine system: the two script threads, the pacing of frames from the
// clock, each frame's thread update and draw, the halt states and the caption's frame rate.
#include <algorithm>
#include <ctime>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMiscText.h"
#include "audio/uSoundLib.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/ARGB8888Font.h"
#include "graphics/ZuvGraphicLib.h"
#include "platform/TextCodec.h"
#include "scene/uInputDevice.h"
#include "script/ZuvScriptLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvMessageDialogs.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

constexpr int32_t kStateFrameLimit = 16777215;
constexpr int32_t kLongestFrame = 5000;
constexpr int kNoDepthLimit = 65535;

// Notices go to the confirmations' host when there is one, else to the log, so that they are
// never lost silently.
class TFrameLoopWindow final : public IZuvMainWindow {
public:
    explicit TFrameLoopWindow(IZuvConfirmations*& host) : host_(host) {}
    void ShowNotice(const std::string& text, const std::string& button) override {
        if (host_) host_->Notice(text, button);
        else LogLine(text);
    }

private:
    IZuvConfirmations*& host_;
};

// The confirmations as the message dialogs of the bundle's dialog host. There is no quick-load
// chooser yet, so nothing is chosen.
class TDialogConfirmations final : public IZuvConfirmations {
public:
    explicit TDialogConfirmations(platform::IDialogHost& host) : host_(host) {}
    bool Ask(const std::string& text, const std::string& yes, const std::string& no) override {
        return AskQuestion(host_, std::nullopt, text, yes, no) == 1;
    }
    void Notice(const std::string& text, const std::string& button) override {
        ShowNotice(host_, std::nullopt, text, button);
    }
    std::string ChooseQuickLoad(const std::vector<std::string>&) override { return {}; }

private:
    platform::IDialogHost& host_;
};

// The texts of the halt states, converted once.
struct THaltTexts {
    std::string stopped = platform::Utf8ToCp932("■停止中");
    std::string position = platform::Utf8ToCp932("[位置]");
    std::string error = platform::Utf8ToCp932("■スクリプトエラー");
};
const THaltTexts& HaltTexts() {
    static const THaltTexts texts;
    return texts;
}

constexpr uint32_t kHaltTextColour = 0xFFFFFF88u;  // pale yellow
constexpr int32_t kHaltFontSize = 12;
constexpr size_t kHaltErrorLines = 21;

}  // namespace

bool TZuvSystem::StartGame(std::string* why) {
    auto fail = [&](const std::string& reason) {
        LogLine("[ERROR]:" + reason);
        if (why) *why = reason;
        return false;
    };
    if (!started_) return fail("the game has not been started");
    if (!game_) {
        displaySettings_.FullScreen = SystemData().FullScreen;
        displaySettings_.ColorMode = SystemData().ColorMode;
        displaySettings_.Interlace = SystemData().Interlace;
        displaySettings_.SurfaceMemory = SystemData().SurfaceMemory;
        displaySettings_.Force43AspectMode = SystemData().Force43AspectMode;
        if (platform_.display) {
            displayPack_ = std::make_unique<TDirectXPack>(*platform_.display, displaySettings_);
            displayPack_->SetGameSize(SystemData().ScreenWidth, SystemData().ScreenHeight);
            if (platform_.display->Initialised() || displayPack_->InitialiseDisplay()) displayPack_->ApplyDisplayMode();
            displayReady_ = displayPack_->Ready();
        }
        if (platform_.input) input_ = std::make_unique<TInput>(*platform_.input);
        if (platform_.dialogs) {
            dialogConfirmations_ = std::make_unique<TDialogConfirmations>(*platform_.dialogs);
            if (!confirmations_) confirmations_ = dialogConfirmations_.get();
        }
        mainWindow_ = std::make_unique<TFrameLoopWindow>(confirmations_);
        TZuvScriptParts parts;
        parts.mainWindow = mainWindow_.get();
        parts.input = input_.get();
        game_ = std::make_unique<TZuvScript>("GameThread");
        if (!AttachThread(*game_, parts)) return fail("GameThread: the thread cannot be initialised");
        system_ = std::make_unique<TZuvScript>("SystemThread");
        parts.partner = game_.get();
        parts.shared = &game_->Shared();
        if (!AttachThread(*system_, parts)) return fail("SystemThread: the thread cannot be initialised");
    }
    if (screens_.settings) screens_.settings->Reset();
    SetState(TSystemState::GameFrame);
    halt_ = THaltState::Running;
    active_ = true;
    captionTime_ = 0;
    busy_ = 0;
    // Counting the first frame from set-up, not from the clock's origin.
    lastTick_ = Now();
    game_->ExecuteLine("\\go,\"@@top\",\"StartUp.s\"");
    return true;
}

void TZuvSystem::StopGame() {
    if (system_) DetachThread(*system_);
    if (game_) DetachThread(*game_);
    system_.reset();
    game_.reset();
    mainWindow_.reset();
    if (confirmations_ == dialogConfirmations_.get()) confirmations_ = nullptr;
    dialogConfirmations_.reset();
    input_.reset();
    displayPack_.reset();
    displayReady_ = false;
}

void TZuvSystem::SetState(TSystemState s, int32_t argument) {
    state_ = s;
    stateArgument_ = argument;
    stateFrames_ = 0;
    framesInState_ = 0;
    screenOpened_ = false;
}

void TZuvSystem::SetActive(bool active) {
    active_ = active;
    if (sound_) sound_->SetOutputEnabled(active);
}

int64_t TZuvSystem::Now() {
    const uint32_t now = platform_.clock ? platform_.clock->NowMs() : 0;
    // The platform clock wraps at 2^32 ms; the loop keeps a 64-bit time.
    clockBase_ += int64_t(uint32_t(now - lastClock_));
    lastClock_ = now;
    return clockBase_;
}

int32_t TZuvSystem::FrameLength() const {
    if (halt_ != THaltState::Running) return 100;
    for (const TZuvScript* t : {game_.get(), system_.get()}) {
        if (t && (t->SkipMode() == TSkipMode::Skip || t->SkipMode() == TSkipMode::ReadSkip)) return 10;
    }
    const int32_t limit = ClampFPSLimit(SystemData().FPSLimit);
    if (limit > 100) return 10;
    return 1000 / std::max(limit, 10);
}

int32_t TZuvSystem::FramePacing(int32_t frameMs) {
    // One wait to the frame's start. The last tick is never ahead of the clock, so the start is at
    // most one frame length (100 ms at the most) away.
    const int64_t r = frameMs + lastTick_ - Now();
    if (r > 0 && platform_.clock) platform_.clock->SleepUntilMs(lastClock_ + uint32_t(r));
    const int64_t now = Now();
    const int32_t elapsed = int32_t(std::clamp<int64_t>(now - lastTick_, 1, kLongestFrame));
    lastTick_ = now;
    return elapsed;
}

TSystemState TZuvSystem::Step() {
    if (!game_) return TSystemState::End;
    const int32_t elapsed = FramePacing(FrameLength());
    const int64_t frameStart = lastTick_;
    if (ErrorRaised()) halt_ = THaltState::ScriptError;
    if (!active_) return TSystemState::End;
    if ((halt_ != THaltState::Running || state_ == TSystemState::Settings) && !windowActive_) return TSystemState::End;
    FlipInterlaceParity();
    switch (state_) {
    case TSystemState::ExitConfirm:
        SetState(Confirm("EXIT_Text", "EXIT_Yes", "EXIT_no") ? TSystemState::Leaving : TSystemState::GameFrame);
        break;
    case TSystemState::Leaving:
        if (input_) input_->Reset();
        game_->EndSkipMode();
        SetState(TSystemState::End);
        break;
    case TSystemState::ResetConfirm:
        if (Confirm("RESET_Text", "RESET_Yes", "RESET_no")) ResetGame();
        SetState(TSystemState::GameFrame);
        break;
    case TSystemState::GameFrame:
    case TSystemState::SystemFrame: ScriptFrame(elapsed); break;
    case TSystemState::Menu:
    case TSystemState::Backlog:
    case TSystemState::SaveScreen:
    case TSystemState::LoadScreen: ScreenFrame(elapsed); break;
    case TSystemState::Settings: SettingsFrame(); break;
    case TSystemState::End: break;
    }
    switch (halt_) {
    case THaltState::Stopped:
        RedrawThread(CurrentThread());
        PresentThread(CurrentThread());
        DrawHaltText({{100, HaltTexts().stopped}, {150, HaltTexts().position + CurrentThread().Reader().PositionText()}});
        break;
    case THaltState::SingleStep: {
        ClearErrorRaised();
        halt_ = THaltState::Running;
        ScriptFrame(elapsed);
        if (CurrentThread().ActionRequest() == TActionRequest::None) halt_ = THaltState::Stopped;
        break;
    }
    case THaltState::ScriptError: {
        ClearErrorRaised();
        RedrawThread(CurrentThread());
        PresentThread(CurrentThread());
        std::vector<std::pair<int, std::string>> lines{{100, HaltTexts().error}};
        const std::vector<std::string>& log = ErrorLogLines();
        for (size_t i = 0; i < log.size() && i < kHaltErrorLines; ++i) lines.emplace_back(150 + kHaltFontSize * int(i), log[i]);
        DrawHaltText(lines);
        break;
    }
    case THaltState::Running: break;
    }
    ++framesInState_;
    UpdateCaption(elapsed, int32_t(std::clamp<int64_t>(Now() - frameStart, 0, kLongestFrame)));
    return state_;
}

void TZuvSystem::ScriptFrame(int32_t elapsed) {
    if (halt_ != THaltState::Running) return;
    TZuvScript& t = CurrentThread();
    const bool skipping = t.SkipMode() == TSkipMode::Skip || t.SkipMode() == TSkipMode::ReadSkip;
    const int32_t divider = SystemData().ScriptFrameSkip;
    const bool run = skipping || divider <= 0 || stateFrames_ % std::min(divider + 1, 10) == 0;
    if (run && input_) {
        UpdateInputMapping();
        input_->Poll();
    }
    // Phase times only when asked: reading the CPU clock is not free.
    std::clock_t mark = measurePhases_ ? std::clock() : 0;
    auto phase = [&](double& sum) {
        if (!measurePhases_) return;
        const std::clock_t now = std::clock();
        sum += double(now - mark) / CLOCKS_PER_SEC;
        mark = now;
    };
    t.Step(elapsed, true, run);
    phase(phaseTimes_.update);
    stateFrames_ = (stateFrames_ + 1) % kStateFrameLimit;
    t.QueueDraw(true, nullptr);
    phase(phaseTimes_.draw);
    t.ComposeDraw(SystemData().Interlace != 0, kNoDepthLimit);
    phase(phaseTimes_.compose);
    const bool requested = t.ActionRequest() != TActionRequest::None;
    if (!requested) PresentThread(t);
    phase(phaseTimes_.present);
    if (measurePhases_) ++phaseTimes_.frames;
    if (requested) {
        HandleActionRequest(t);
        CurrentThread().Graphic().Redraw();
    }
}

// The game picture sits centred in the display's picture (a full-screen mode larger than the
// game): pointer positions are taken relative to it and kept inside it.
void TZuvSystem::UpdateInputMapping() {
    if (!input_ || !DisplayPack()) return;
    const platform::TSize client = platform_.display->CurrentSize();
    const int width = displayPack_->GameWidth(), height = displayPack_->GameHeight();
    const int left = (client.width - width) / 2, top = (client.height - height) / 2;
    input_->SetMapping(-left, -top, 1.0f);
    input_->SetClip(left, top, left + width, top + height);
}

void TZuvSystem::DeviceRestored() {
    for (TZuvScript* t : {game_.get(), system_.get()})
        if (t) t->Graphic().Redraw();
}

void TZuvSystem::RedrawThread(TZuvScript& t) { t.ThreadDraw(SystemData().Interlace != 0, true, nullptr, kNoDepthLimit); }

namespace {
// A frame that redrew nothing is not presented: the picture shown stays as it is, and a still
// scene costs the display nothing. (A window that must be painted again gets DeviceRestored.)
bool NothingToPresent(const TZuvGraphic& screen) {
    const TDirectXPack::TFrame frame = screen.Frame();
    if (screen.FullPresent() || frame.replacement || frame.wholeCopy) return false;
    for (int b = 0; b < frame.renderer->BandCount(); ++b)
        if (frame.renderer->RedrawCounter(b) > 0) return false;
    return true;
}
}  // namespace

void TZuvSystem::PresentThread(TZuvScript& t) {
    TZuvGraphic* screen = t.Graphic().Screen();
    if (!screen || !DisplayPack() || NothingToPresent(*screen)) return;
    screen->Present(*displayPack_, screen->FullPresent());
}

// Straight onto the window's picture, past the band renderer, so that the scene below stays as it was.
void TZuvSystem::DrawHaltText(const std::vector<std::pair<int, std::string>>& lines) {
    if (!DisplayPack()) return;
    platform::IDisplay& display = *platform_.display;
    platform::TSurfaceDesc surface;
    if (!display.LockBackBuffer(surface)) return;
    TARGB8888 line;
    for (const auto& [y, text] : lines) {
        const int32_t width = std::max<int32_t>(int32_t(text.size()) * kHaltFontSize / 2 + kHaltFontSize, 1);
        line.SetSize(width, kHaltFontSize);  // zero pixels: black behind the text
        line.DrawText(0, 0, false, 0, kHaltTextColour, kHaltFontSize, kHaltFontSize, text);
        const auto [top, bottom] = CopyToSurface(line, surface, 20, y, 0, 0, width, kHaltFontSize, false);
        if (bottom > top) display.MarkRowsChanged(top, bottom);
    }
    display.UnlockBackBuffer();
    display.Present();
}

void TZuvSystem::UpdateCaption(int32_t elapsed, int32_t busyMs) {
    busy_ = (busy_ + busyMs) / 2;
    captionTime_ += elapsed;
    if (captionTime_ <= 1000) return;
    captionTime_ = 0;
    // Held to 10-1000 on every read, so neither division below can be by zero.
    const int32_t limit = ClampFPSLimit(SystemData().FPSLimit);
    const int32_t fps = std::min(limit, 1000 / std::max(elapsed, 1));
    const int32_t cpu = std::min(busy_ * 100 / std::max(1, 1000 / limit), 100);
    std::string caption = SystemData().FormCaption;
    caption = ReplaceAllNoCase(caption, "%%%fps", std::to_string(fps));
    caption = ReplaceAllNoCase(caption, "%%%limit", std::to_string(limit));
    caption = ReplaceAllNoCase(caption, "%%%cpu", std::to_string(cpu));
    caption_ = caption;
    if (platform_.display) platform_.display->SetTitle(platform::Cp932ToUtf8(caption));
}

bool TZuvSystem::Confirm(const char* textKey, const char* yesKey, const char* noKey) {
    return confirmations_ && confirmations_->Ask(MessageText(textKey), MessageText(yesKey), MessageText(noKey));
}

}  // namespace zuv
