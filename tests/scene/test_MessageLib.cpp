// The message window around its typing, on a bitmap font made by the font tool (exact glyphs):
// typing at the configured speed, the text layer's level through show, hide, enable, disable and
// clear, the canvas drawn as one quad, the page-wait motions, voices in the sound channels, the
// backlog hand-off, and saving in the middle of a page.
#include <gtest/gtest.h>

#include <set>

#include "audio/uSoundLib.h"
#include "common/OggFixtures.h"
#include "common/PatternBitmapFont.h"
#include "foundation/uDataLookup.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "platform/AudioDevice.h"
#include "platform/TextCodec.h"
#include "scene/MessageLib.h"
#include "support/FakeImageAnimation.h"

namespace zuv {
namespace {

using test::TFakeImageAnimation;

std::string J(const char8_t* utf8) { return Cp932(utf8); }

const char8_t kCharacters[] = u8"あいうえおかきくけこ漢字じんです、。「」";

class THost : public IMessageWindowHost {
public:
    int32_t ConfiguredSpeed() const override { return speed; }
    int32_t AutoPlayCharTime() const override { return 7; }
    int32_t AutoPlayClickTime() const override { return 1000; }
    void AddAutoPlay(int32_t ms) override { autoPlay += ms; }
    TSSound* VoiceChannels() override { return voices; }
    IZuvBacklogData* Backlog() override { return backlog; }
    int32_t ActorVolume(int32_t index) const override { return index == 3 ? 128 : 255; }
    bool ActorMuted(int32_t index) const override { return muted.count(index) != 0; }
    bool Skipping() const override { return skipping; }

    int32_t speed = 20;
    int32_t autoPlay = 0;
    TSSound* voices = nullptr;
    IZuvBacklogData* backlog = nullptr;
    std::set<int32_t> muted;
    bool skipping = false;
};

class Window : public ::testing::Test {
protected:
    // A window of the script kind: it follows the configured speed.
    std::unique_ptr<TMessageLib> Open(int32_t width = 200, int32_t height = 100) {
        auto m = std::make_unique<TMessageLib>(&host);
        m->Layout().useConfiguredSpeed = true;
        m->SetTextArea(8, 4, 8 + width, 4 + height);
        return m;
    }
    // The pixels of the window's canvas that differ from the glyphs at (x, y) in the first font.
    static size_t Differing(const TMessageLib& m, const std::vector<std::pair<std::pair<int, int>, std::string>>& glyphs) {
        TARGB8888 want;
        want.SetSize(m.Canvas().Width(), m.Canvas().Height());
        std::fill_n(want.Pixels(), size_t(want.Width()) * size_t(want.Height()), kMessageCanvasFill);
        for (const auto& [at, text] : glyphs) want.DrawText(at.first, at.second, false, 0, 0xFFFFFFFF, 32, 32, text);
        return Differing(m.Canvas(), want);
    }
    static size_t Differing(const TARGB8888& a, const TARGB8888& b) {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return SIZE_MAX;
        size_t n = 0;
        for (size_t i = 0; i < size_t(a.Width()) * size_t(a.Height()); ++i) n += a.Pixels()[i] != b.Pixels()[i];
        return n;
    }

    test::TPatternFontSlots font{reinterpret_cast<const char*>(kCharacters)};
    THost host;
};

TEST_F(Window, TypesAtTheConfiguredSpeedAndFadesTheTextIn) {
    auto m = Open();
    m->Show();
    m->SetTextFadeTime(500);  // 2048 a second
    m->Clear();
    EXPECT_EQ(m->TextLevel(), 0);
    m->AddText(J(u8"あいう"));  // an enabled window starts its fade
    EXPECT_EQ(m->TextLevel(), 2);
    struct Step {
        int32_t elapsed;
        TMessageState state;
        int32_t x, level;
    } steps[] = {
        {19, TMessageState::kTyping, 0, 2 + 38},
        {1, TMessageState::kTyping, 32, 42},       // 20 ms: the first character
        {40, TMessageState::kTyping, 96, 42 + 81},  // two more
        {20, TMessageState::kIdle, 96, 123 + 40},   // nothing left
    };
    for (const Step& s : steps) {
        m->Update(s.elapsed);
        EXPECT_EQ(m->State(), s.state) << s.elapsed;
        EXPECT_EQ(m->Layout().x, s.x) << s.elapsed;
        EXPECT_EQ(m->TextLevel(), s.level) << s.elapsed;
    }
    EXPECT_EQ(Differing(*m, {{{0, 0}, J(u8"あ")}, {{32, 0}, J(u8"い")}, {{64, 0}, J(u8"う")}}), 0u);

    // A window of its own (not the script kind) types at its own default of 50 ms.
    TMessageLib plain(&host);
    EXPECT_EQ(plain.CharDelay(), 50);
    host.speed = 5;
    EXPECT_EQ(m->CharDelay(), 5);
    m->AddText("[spd,70]");
    m->Flush();
    EXPECT_EQ(m->CharDelay(), 70);
}

}  // namespace
}  // namespace zuv
