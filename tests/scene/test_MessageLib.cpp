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
#include "platform/ManualAudioDevice.h"
#include "script/ZuvScriptServices.h"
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

TEST_F(Window, TextLevelFollowsShowHideEnableDisableAndTheClick) {
    auto m = Open();
    m->SetTextFadeTime(250);  // 4096 a second: 4 for each step the operations take at once
    struct Case {
        const char* what;
        void (*run)(TMessageLib&);
        int32_t level, change;
    } cases[] = {
        {"show", [](TMessageLib& w) { w.Show(); }, 1024, 4096},
        {"disable", [](TMessageLib& w) { w.Disable(); }, 0, -4096},  // no "*Disable": hidden
        {"enable", [](TMessageLib& w) { w.Enable(); }, 4, 4096},
        {"update 100 ms", [](TMessageLib& w) { w.Update(100); }, 413, 4096},
        {"update 5 s, counted as 1 s", [](TMessageLib& w) { w.Update(5000); }, 1024, 4096},
        {"clear", [](TMessageLib& w) { w.Clear(); }, 0, -4096},
        {"text into the enabled window", [](TMessageLib& w) { w.AddText(J(u8"あいうえお")); }, 4, 4096},
        {"the click while typing", [](TMessageLib& w) { w.Advance(); }, 1024, 4096},
        {"hide", [](TMessageLib& w) { w.Hide(); }, 0, -4096},
        {"text into the hidden window", [](TMessageLib& w) { w.AddText(J(u8"か")); }, 0, -4096},
    };
    for (const Case& c : cases) {
        c.run(*m);
        EXPECT_EQ(m->TextLevel(), c.level) << c.what;
        EXPECT_EQ(m->Layout().levelChange, c.change) << c.what;
    }
    // The click typed the whole text at once.
    EXPECT_EQ(Differing(*m, {{{0, 0}, J(u8"あ")}, {{32, 0}, J(u8"い")}, {{64, 0}, J(u8"う")}, {{96, 0}, J(u8"え")},
                             {{128, 0}, J(u8"お")}}), 0u);
}

TEST_F(Window, DrawsItsCanvasAsOneQuadAtTheTextArea) {
    auto m = Open(64, 32);
    m->MoveTo(40, 30, 0, 100, 100, 0, 0);
    m->Show();
    m->AddText(J(u8"あ"));
    m->Flush();
    m->Update(0);
    TARGB8888CellDraw r;
    r.SetScreenSize(320, 240);
    // The glyph's most opaque pixel, to find on the screen at the window's place plus the area's.
    size_t lit = 0;
    for (size_t i = 0; i < size_t(64 * 32); ++i)
        if (m->Canvas().Pixels()[i] >> 24 > m->Canvas().Pixels()[lit] >> 24) lit = i;
    ASSERT_GT(m->Canvas().Pixels()[lit] >> 24, 0x80u) << "the font drew nothing";
    const size_t gx = lit % 64, gy = lit / 64;
    auto green = [&](size_t x, size_t y) { return int32_t(r.Screen().Pixels()[(30 + 4 + y) * 320 + x] >> 8 & 0xFF); };
    struct Case {
        const char* what;
        int32_t level, layerMask, outputMask;
        int32_t percent;  // of the glyph's full brightness on the screen (black background)
    } cases[] = {
        {"fully shown", 1024, 255, 255, 100},
        {"half faded", 512, 255, 255, 50},
        {"level 0", 0, 255, 255, 0},
        {"another layer", 1024, 2, 1, 0},
    };
    int32_t full = 0;
    for (const Case& c : cases) {
        m->Layout().level = c.level;
        m->outputMask = c.outputMask;
        m->Render(r, c.layerMask, 0, 1, 1, 0, 0);
        r.Render(0, false, 100000);
        if (c.percent == 100) full = green(40 + 8 + gx, gy);
        EXPECT_GT(full, 0x80) << c.what;
        EXPECT_NEAR(green(40 + 8 + gx, gy), full * c.percent / 100, 2) << c.what;
        EXPECT_EQ(green(8 + gx, gy), 0) << c.what << ": nothing where the window is not";
    }
    m->Layout().level = 1024;
    m->Clear();  // nothing drawn since: nothing to draw
    m->Layout().level = 1024;
    EXPECT_FALSE(m->DrawsTextLayer(255));
}

TEST_F(Window, PageWaitShowsItsMotionsAndTheClickScrolls) {
    SetImageAnimationFactory([]() -> std::unique_ptr<IImageAnimation> { return std::make_unique<TFakeImageAnimation>(); });
    auto m = Open(128, 64);  // two lines of two
    SetImageAnimationFactory(nullptr);
    TFakeImageAnimation* anim = TFakeImageAnimation::last;
    anim->motions = {"*default", "*OnScroll", "*OffScroll"};
    m->Show();
    m->Layout().autoPlay = true;
    host.speed = 1;
    m->AddText(J(u8"あいうえお"));  // two a line: the fifth waits for the click
    m->Update(10);
    EXPECT_EQ(m->State(), TMessageState::kPageFull);
    EXPECT_EQ(anim->MotionName(anim->current), "*OnScroll");
    const int starts = anim->motionStarts;
    m->Update(10);
    EXPECT_EQ(anim->motionStarts, starts) << "the wait motion is not restarted";
    EXPECT_TRUE(m->Advance());
    EXPECT_EQ(m->State(), TMessageState::kTyping);
    m->Update(10);
    EXPECT_EQ(anim->MotionName(anim->current), "*OffScroll");
    EXPECT_EQ(m->State(), TMessageState::kIdle);  // お typed on the scrolled line
    EXPECT_FALSE(m->Advance(0)) << "a click on no layer does nothing";
    // The first line scrolled away: the lines now hold うえ and お.
    EXPECT_EQ(Differing(*m, {{{0, 0}, J(u8"う")}, {{32, 0}, J(u8"え")}, {{0, 32}, J(u8"お")}}), 0u);
    EXPECT_EQ(host.autoPlay, 5 * 7 + 1000) << "each character and the one page wait";
}

// ---- voices and the backlog ----------------------------------------------------------------------

class TFakeBacklog : public IZuvBacklogData {
public:
    void AddEntry(const TBacklogEntry& e) override { entries.push_back(e); }
    int32_t ActorVoiceIndex(const std::string& actor) const override { return actor == "A" ? 3 : 0; }
    std::vector<TBacklogEntry> entries;
};

class Voices : public Window {
protected:
    void SetUp() override {
        files["voice\\a.ogg"] = test::EncodeOgg(test::Tone(44100, 2, 1.0, 440), 44100, 2);
        SetDataHooks([this](const std::string& n) { return files.count(n) != 0; },
                     [this](const std::string& n) -> TMemoryStreamPtr {
                         auto it = files.find(n);
                         return it == files.end() ? nullptr : std::make_unique<TMemoryStream>(it->second);
                     });
        std::string error;
        device.Open(error);
        sound = std::make_unique<TSound>(device, 16384, TSoundFiles::DataLookup());
        host.voices = &sound->Streams();
        host.backlog = &backlog;
    }
    void TearDown() override { SetDataHooks(nullptr, nullptr); }
    std::map<std::string, std::string> files;
    platform::TManualAudioDevice device;
    std::unique_ptr<TSound> sound;
    TFakeBacklog backlog;
};

TEST_F(Voices, StartInTheWindowsChannelUnlessMutedSkippedOrNotToPlay) {
    struct Case {
        const char* what;
        std::string file;
        bool play, muted, skipping;
        std::string wantName;
        int wantStatus;  // of the window's channel: 0 nothing, 2 playing once
    } cases[] = {
        {"plays", "voice\\a.ogg", true, false, false, "voice\\a.ogg", 2},
        {"not to play", "voice\\a.ogg", false, false, false, "voice\\a.ogg", 0},
        {"actor muted", "voice\\a.ogg", true, true, false, "voice\\a.ogg", 0},
        {"skipping", "voice\\a.ogg", true, false, true, "voice\\a.ogg", 0},
        {"not found", "voice\\b.ogg", true, false, false, "voice\\b.ogg", 0},
    };
    for (const Case& c : cases) {
        auto m = Open();
        m->Layout().actor = "A";
        m->Layout().voiceVolume = 200;
        host.muted = c.muted ? std::set<int32_t>{3} : std::set<int32_t>{};
        host.skipping = c.skipping;
        sound->Streams().Reset(m->StreamChannel());
        m->PlayVoice(c.file, c.play);
        EXPECT_EQ(m->Layout().voiceFile, c.wantName) << c.what;
        const int ch = m->StreamChannel();
        EXPECT_EQ(sound->Streams().Status(ch), c.wantStatus) << c.what;
        if (c.wantStatus == 2) {
            const TStreamRecord& r = sound->Streams().Record(ch);
            EXPECT_EQ(r.category, 1) << "a voice";
            EXPECT_EQ(r.actor, 3) << "the actor's voice index";
            EXPECT_EQ(r.volume, 128 * 200 / 255) << "the actor's volume times the window's";
            // A new page fades the actor's voice out.
            m->Clear();
            EXPECT_EQ(sound->Streams().Record(ch).volume, 0);
            EXPECT_EQ(sound->Streams().Record(ch).fadeTime, 500);
            EXPECT_TRUE(m->Layout().voiceFile.empty());
        }
    }
}

// The lips of the window's animation follow the level of the channel it is told; the voice plays
// in the window's stream channel, so the two are the same from the start and after a change.
TEST_F(Voices, TheAnimationsLipsFollowTheVoicesChannel) {
    SetImageAnimationFactory([]() -> std::unique_ptr<IImageAnimation> { return std::make_unique<TFakeImageAnimation>(); });
    auto m = Open();
    SetImageAnimationFactory(nullptr);
    TFakeImageAnimation* anim = TFakeImageAnimation::last;
    EXPECT_EQ(anim->streamChannel, m->StreamChannel());
    ASSERT_TRUE(m->SetStreamChannel(3));
    m->PlayVoice("voice\\a.ogg", true);
    EXPECT_EQ(sound->Streams().Status(3), 2);
    EXPECT_EQ(anim->streamChannel, 3);
    m->Reset();
    EXPECT_EQ(anim->streamChannel, m->StreamChannel());
    EXPECT_NE(m->StreamChannel(), 3);
}

TEST_F(Voices, FinishedMessagesGoToTheBacklogWithTheirVoice) {
    auto m = Open();
    m->Layout().actor = "A";
    m->Layout().voiceGain = 9;
    m->PlayVoice("voice\\a.ogg", false);
    m->AddText(J(u8"あい"));
    m->LogMessage();
    ASSERT_EQ(backlog.entries.size(), 1u);
    const TBacklogEntry& e = backlog.entries[0];
    EXPECT_EQ(e.text.substr(e.text.size() - 4), J(u8"あい"));
    EXPECT_EQ(e.text.substr(0, 3), "[p,") << "the page's state tags lead";
    EXPECT_EQ(e.actor, "A");
    EXPECT_EQ(e.voiceFile, "voice\\a.ogg");
    EXPECT_EQ(e.gainTarget, 9);
    EXPECT_TRUE(m->Layout().BacklogText().empty());
    // Tags alone show nothing and are not kept, but the backlog text is emptied all the same.
    m->AddText("[w,10][c,$ff00ff00]");
    m->LogMessage();
    EXPECT_EQ(backlog.entries.size(), 1u);
    EXPECT_TRUE(m->Layout().BacklogText().empty());
}

// ---- saving ---------------------------------------------------------------------------------------

// A page typed over frames, saved at the frame given, loaded into a fresh window and typed on:
// both windows show the same canvas at the load and on every frame after it.
TEST_F(Window, LoadingMidPageLandsOnTheSameFrame) {
    const std::string page = J(u8"あい[w,30]う") + "[c,$ff00ff00]" + J(u8"えお[rb,漢字,かんじ]") + "\r\n" +
                             J(u8"かきくけこ");
    struct Case {
        int framesBefore;
        TMessageState want;
    } cases[] = {{2, TMessageState::kTyping}, {4, TMessageState::kTyping}, {12, TMessageState::kPageFull}};
    for (const Case& c : cases) {
        auto a = Open(128, 80);
        a->Show();
        a->AddText(page);
        for (int i = 0; i < c.framesBefore; ++i) a->Update(20);
        EXPECT_EQ(a->State(), c.want) << c.framesBefore;
        TMemoryStream saved;
        ASSERT_TRUE(a->SaveState(saved));
        saved.Seek(0);
        auto b = std::make_unique<TMessageLib>(&host);
        b->Layout().useConfiguredSpeed = true;
        ASSERT_TRUE(b->LoadState(saved));
        a->Update(1);  // the load ran the update with 1 ms
        for (int frame = 0; frame < 40; ++frame) {
            ASSERT_EQ(b->State(), a->State()) << c.framesBefore << " +" << frame;
            EXPECT_EQ(b->Layout().wait, a->Layout().wait) << c.framesBefore << " +" << frame;
            EXPECT_EQ(b->TextLevel(), a->TextLevel());
            EXPECT_EQ(Differing(b->Canvas(), a->Canvas()), 0u) << c.framesBefore << " +" << frame;
            if (a->State() == TMessageState::kPageFull) a->Advance(), b->Advance();
            a->Update(20);
            b->Update(20);
        }
        EXPECT_EQ(a->State(), TMessageState::kIdle) << c.framesBefore;
        EXPECT_EQ(b->Layout().x, a->Layout().x) << c.framesBefore;
        EXPECT_EQ(b->Layout().y, a->Layout().y) << c.framesBefore;
    }
}

// A long text typed through many scrolls is replayed to the same canvas: the replay's step bound
// is no shorter than what a real page needs.
TEST_F(Window, LongTextsReplayToTheSameCanvas) {
    std::string text;
    const std::string kana[] = {J(u8"あ"), J(u8"い"), J(u8"う"), J(u8"、"), J(u8"「"), J(u8"」")};
    for (int i = 0; i < 6000; ++i) {
        text += kana[size_t(i * 7 % 6)];
        if (i % 40 == 39) text += "[rb," + J(u8"漢字") + "," + J(u8"かんじ") + "]";
        if (i % 97 == 96) text += "[n]";
        if (i % 53 == 52) text += " ";
    }
    auto a = Open(200, 96);
    a->Layout().autoScroll = true;
    host.speed = 1;
    a->AddText(text);
    for (int frame = 0; frame < 40 && a->State() != TMessageState::kIdle; ++frame) a->Update(4096);
    ASSERT_EQ(a->State(), TMessageState::kIdle);
    TMemoryStream saved;
    ASSERT_TRUE(a->SaveState(saved));
    saved.Seek(0);
    TMessageLib b(&host);
    ASSERT_TRUE(b.LoadState(saved));
    EXPECT_EQ(b.Layout().Reader().Position(), a->Layout().Reader().Position());
    EXPECT_EQ(b.Layout().y, a->Layout().y);
    EXPECT_EQ(Differing(b.Canvas(), a->Canvas()), 0u);
}

TEST_F(Window, DamagedStatesAreRefusedAndLeaveTheWindowReset) {
    auto a = Open();
    a->AddText(J(u8"あいう"));
    TMemoryStream saved;
    ASSERT_TRUE(a->SaveState(saved));
    const std::string bytes = saved.Bytes();
    const size_t record = bytes.size() - 4 * 2 - a->Layout().TextToType().size() - a->Layout().BacklogText().size() -
                          a->Layout().lineStartForbidden.size() - a->Layout().lineEndForbidden.size() -
                          TMessageLayout::kRecordSize;
    std::string badState = bytes;
    badState[record] = 3;
    std::string hugeText = bytes;
    hugeText[record + TMessageLayout::kRecordSize] = char(0xFF);  // a text longer than what follows
    hugeText[record + TMessageLayout::kRecordSize + 1] = char(0xFF);
    const std::string cases[] = {bytes.substr(0, record + 100), badState, hugeText, std::string()};
    for (const std::string& damaged : cases) {
        auto b = Open();
        b->AddText(J(u8"か"));
        TMemoryStream s(damaged);
        EXPECT_FALSE(b->LoadState(s)) << damaged.size();
        EXPECT_TRUE(b->Layout().TextToType().empty());
        EXPECT_FALSE(b->Visible());
    }
}

}  // namespace
}  // namespace zuv
