// The script commands of the `eff` object kind: capture, fades, rule fades, colour fades and ".b"
// transitions of the graphic object of the thread a command is aimed at (the partner's while the
// interpreter addresses it).
#include "foundation/ErrorLogLib.h"
#include "graphics/uImageFile.h"
#include "platform/TextCodec.h"
#include "script/ZuvCommandKit.h"
#include "script/uZuvPath.h"
#include "system/ZuvGraphicService.h"

namespace zuv {

namespace {

constexpr int32_t kFullScreen = TZuvGraphic::kFullScreen;

// Converted to code page 932 once, when Texts() is first called, and then kept for later errors.
struct TEffectTexts {
    std::string streamRange = Cp932(u8"\\sc:範囲外のチャンネルを指定しました");
    std::string bufferRange = Cp932(u8"\\dc:範囲外のチャンネルを指定しました");
};
const TEffectTexts& Texts() {
    static const TEffectTexts t;
    return t;
}

// A thread without the engine's graphic object (tests of other parts) takes the commands and
// ignores them.
TZuvGraphic* Target(TZuvCommand& c) { return GraphicOf(c.Target()); }

void Capture(TZuvCommand& c, TZuvObjectDataCustom&) {
    // Arguments are read before the target is looked up, here and in the other setting commands,
    // so a thread without a graphic object still reads them.
    const int32_t depth = c.Int(1, kFullScreen);
    if (TZuvGraphic* g = Target(c)) g->CaptureScreen(depth);
}

void End(TZuvCommand& c, TZuvObjectDataCustom&) {
    if (TZuvGraphic* g = Target(c)) g->EndTransition();
}

void Smooth(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t n = c.Int(1);
    // Only 1 turns smoothing on; any other number, 2 included, turns it off.
    if (TZuvGraphic* g = Target(c)) g->SetSmooth(n == 1);
}

void Background(TZuvCommand& c, TZuvObjectDataCustom&) {
    const uint32_t colour = uint32_t(c.Int(1));
    if (TZuvGraphic* g = Target(c)) g->SetBackground(colour);
}

void StreamChannel(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t channel = c.Int(1);
    TZuvGraphic* g = Target(c);
    // The error is logged when the graphic object refuses the channel. A missing graphic object
    // logs nothing.
    if (g && !g->SetStreamChannel(channel)) LogError(Texts().streamRange);
}

void BufferChannel(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t channel = c.Int(1);
    TZuvGraphic* g = Target(c);
    if (g && !g->SetBufferChannel(channel)) LogError(Texts().bufferRange);
}

// Reads the argument and drops the result, so whatever reading it does still happens.
void Evaluate(TZuvCommand& c, TZuvObjectDataCustom&) { c.Value(1); }

// \fdi and \fdo: type, time, then colour, mode, depth (colour fades) or file, depth, softness.
void Fade(TZuvCommand& c, bool in) {
    // Type 2 is a colour fade; types 0 and 1 share the file branch and are treated alike. Any
    // other type starts no fade but still reaches the time freeze at the end.
    const int32_t type = c.Int(1), time = c.Int(2);
    TZuvGraphic* g = Target(c);
    if (type == 2) {
        const uint32_t colour = uint32_t(c.Int(3));
        const uint8_t mode = uint8_t(c.Int(4));
        const int32_t depth = c.Int(5, kFullScreen);
        if (g && in) {
            // The first call, with time 0, sets the full colour, and the second moves to the same
            // colour with its top byte cleared: 0xFF102030 goes to 0x00102030.
            g->StartColorFade(0, depth, mode, colour);
            g->StartColorFade(time, depth, mode, colour & 0xFFFFFF);
        } else if (g) {
            g->StartColorFade(time, depth, mode, colour & 0xFFFFFF);
            g->StartColorFade(time, depth, mode, colour);
        }
    } else if (type == 0 || type == 1) {
        std::string file = c.Text(3);
        const int32_t depth = c.Int(4, kFullScreen), softness = c.Int(5, -1);
        if (!file.empty()) {
            const std::string found = c.Target().Path().FindFile(file, true, false);
            // A file that is not found keeps the name as written. It stays non-empty, so the
            // command does not turn into a plain fade.
            if (!found.empty()) file = found;
        }
        if (g) {
            // No file gives a plain fade, and any extension but ".b" a rule fade. A ".b" file
            // starts a transition only when fading in; fading out with one starts nothing.
            if (file.empty()) g->StartFade(in, time, depth);
            else if (ExtensionOf(file) != ".b") g->StartRuleFade(in, time, depth, softness, file);
            else if (in) g->StartAnimationTransition(time, depth, file);
        }
    }
    // Runs for every type, and even when the thread has no graphic object.
    if (c.Script().Config().loadTimeInvalidity) c.Script().FreezeTime();
}
void FadeIn(TZuvCommand& c, TZuvObjectDataCustom&) { Fade(c, true); }
void FadeOut(TZuvCommand& c, TZuvObjectDataCustom&) { Fade(c, false); }

void IsCaptured(TZuvCommand& c, TZuvObjectDataCustom&) {
    TZuvGraphic* g = Target(c);
    // Gives 1 only while the state is exactly kCaptured; any other transition state gives 0, as
    // does a missing graphic object.
    c.ReturnInt(g && g->State() == TTransitionState::kCaptured ? 1 : 0);
}
void IsSmooth(TZuvCommand& c, TZuvObjectDataCustom&) {
    TZuvGraphic* g = Target(c);
    c.ReturnInt(g && g->Smooth() ? 1 : 0);
}
void QueryStreamChannel(TZuvCommand& c, TZuvObjectDataCustom&) {
    TZuvGraphic* g = Target(c);
    // The channel is kept by the transition animation, not by the graphic object itself. A result
    // of 0 can also mean that there is no graphic object.
    c.ReturnInt(g ? g->TransitionAnimation().StreamChannel() : 0);
}
void QueryBufferChannel(TZuvCommand& c, TZuvObjectDataCustom&) {
    TZuvGraphic* g = Target(c);
    c.ReturnInt(g ? g->TransitionAnimation().BufferChannel() : 0);
}
void QueryBackground(TZuvCommand& c, TZuvObjectDataCustom&) {
    TZuvGraphic* g = Target(c);
    // The colour is returned as a signed number, so one with its top bit set reads as negative:
    // 0xFF000000 gives -16777216.
    c.ReturnInt(g ? int32_t(g->Background()) : 0);
}

constexpr auto kCommands = MakeCommandTable({
    {"c", &Capture},
    {"i", &End},
    {"mb", &Smooth},
    {"bg", &Background},
    {"sc", &StreamChannel},
    {"dc", &BufferChannel},
    {"cc", &Evaluate},
    {"fdi", &FadeIn},
    {"fdo", &FadeOut},
    {"?c", &IsCaptured},
    {"?mb", &IsSmooth},
    {"?sc", &QueryStreamChannel},
    {"?dc", &QueryBufferChannel},
    {"?bg", &QueryBackground},
});

}  // namespace

void RegisterEffectObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kEff, &RunCommandTable<kCommands>);
}

}  // namespace zuv
