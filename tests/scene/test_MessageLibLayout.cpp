// Typing and layout on the pattern font (whose glyphs and measures are fixed, so positions are
// exact): what is drawn where, line breaks with the line-start and line-end rules and one
// overhang, hanging brackets and indent, pitch and spacing, ruby in each mode, page-full pause and
// scroll, speeds and waits, the step caps, the state tags of a cleared page and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "graphics/ARGB8888Font.h"
#include "platform/SystemFonts.h"
#include "platform/TextCodec.h"
#include "scene/MessageLibLayout.h"

namespace zuv {
namespace {

std::string J(const char8_t* utf8) { return Cp932(utf8); }

struct TGlyphAt {
    int32_t x, y;
    std::string text;
    int32_t w = 32, h = 32;
    int slot = 0;
    uint32_t colour = 0xFFFFFFFF;
    bool vertical = false;
};

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFontRasterizer(pattern_.get());
        for (int i = 0; i < kFontSlots; ++i) FontSlot(i).SetSystemFont("pattern", DefaultGlyphStyle(), 1);
    }
    void TearDown() override {
        for (int i = 0; i < kFontSlots; ++i) FontSlot(i).SetSystemFont("pattern", DefaultGlyphStyle(), 2);
        SetFontRasterizer(previous_);
    }
    // A window of the given area, typing at once.
    static void Open(TMessageLayout& m, int32_t width, int32_t height) {
        m.SetTextArea(0, 0, width, height);
        m.Clear();
    }
    // The canvas the glyphs would make, drawn one by one.
    static void ExpectCanvas(const TMessageLayout& m, const std::vector<TGlyphAt>& glyphs) {
        TARGB8888 want;
        want.SetSize(m.Canvas().Width(), m.Canvas().Height());
        std::fill_n(want.Pixels(), size_t(want.Width()) * size_t(want.Height()), kMessageCanvasFill);
        for (const TGlyphAt& g : glyphs) want.DrawText(g.x, g.y, g.vertical, g.slot, g.colour, g.h, g.w, g.text);
        const size_t n = size_t(want.Width()) * size_t(want.Height());
        ASSERT_EQ(m.Canvas().Width(), want.Width());
        size_t differing = 0;
        for (size_t i = 0; i < n; ++i) differing += m.Canvas().Pixels()[i] != want.Pixels()[i];
        EXPECT_EQ(differing, 0u);
    }
    std::unique_ptr<platform::IFontRasterizer> pattern_ = platform::MakePatternFontRasterizer();
    platform::IFontRasterizer* previous_ = nullptr;
};

TEST_F(Layout, CharactersAdvanceByTheirMeasureAndPitch) {
    int32_t mw = 0, mh = 0;
    TARGB8888::MeasureText(J(u8"あ"), 32, false, 0, 32, mw, mh);
    ASSERT_EQ(mw, 32);  // the pattern font measures a two-byte character one cell wide
    TARGB8888::MeasureText("a", 32, false, 0, 32, mw, mh);
    ASSERT_EQ(mw, 16);

    TMessageLayout m;
    m.defaultDelay = 0;
    Open(m, 400, 200);
    m.AddText(J(u8"あa") + "[pi,4,8]" + J(u8"い") + "[c,$ffff0000]b[c]" + J(u8"う"));
    EXPECT_EQ(m.state, TMessageState::kIdle);
    EXPECT_EQ(m.x, 32 + 16 + 36 + 20 + 36);
    EXPECT_EQ(m.y, 8);  // pi keeps the cursor at least one line spacing below the top
    ExpectCanvas(m, {{0, 0, J(u8"あ")}, {32, 0, "a"}, {48, 8, J(u8"い")},
                     {84, 8, "b", 32, 32, 0, 0xFFFF0000}, {104, 8, J(u8"う")}});
    EXPECT_TRUE(m.HasDrawnText());
    EXPECT_EQ(m.colour, 0xFFFFFFFFu);  // [c] gave back the previous colour
}

TEST_F(Layout, LineBreaksFollowTheKinsokuRules) {
    // Width 100, cells of 32: a two-byte character needs room for itself and one more cell, so
    // two fit on a line and a third breaks unless it may hang.
    const std::string a = J(u8"あ"), ten = J(u8"、"), open = J(u8"「");
    struct Case {
        std::string text;
        int32_t indent;
        bool kinsokuOff;
        int32_t wantX, wantY, width;
    } cases[] = {
        {a + a + a, 0, false, 32, 32, 100},
        {a + a + ten, 0, false, 96, 0, 100},              // one forbidden character hangs
        {a + a + ten + ten, 0, false, 32, 32, 100},       // a second one breaks
        {a + a + ten + a, 0, false, 32, 32, 100},
        {a + a + open, 0, false, 32, 32, 100},            // an opening bracket never ends a line
        {a + a + ten, 0, true, 32, 32, 100},              // kinsoku off: no overhang
        {a + a + "\x81\x40" + "\x81\x40", 0, true, 128, 0, 100},  // blanks always overflow
        {a + a + a + a, 16, false, 80, 32, 120},     // the next line starts at the indent
        {a + a + open + a, 16, false, 64, 32, 120},  // the bracket stands at the margin
        {"abcd", 0, false, 64, 0, 100},                   // one-byte: room for itself and a cell
        {"abcdef", 0, false, 32, 32, 100},
    };
    for (const Case& c : cases) {
        TMessageLayout m;
        m.defaultDelay = 0;
        m.kinsokuOff = c.kinsokuOff;
        m.indent = c.indent;
        Open(m, c.width, 300);
        m.AddText(c.text);
        EXPECT_EQ(m.state, TMessageState::kIdle) << c.text;
        EXPECT_EQ(m.x, c.wantX) << c.text;
        EXPECT_EQ(m.y, c.wantY) << c.text;
    }
}

TEST_F(Layout, RubyInEachMode) {
    const std::string kan = J(u8"漢"), ji = J(u8"字"), ka = J(u8"か"), n = J(u8"ん"), zi = J(u8"じ");
    struct Case {
        std::string text;
        std::vector<TGlyphAt> want;
        int32_t wantX;
    } cases[] = {
        // Mode 0, one over one: centred over the base, ruby offset across -8.
        {"[rb," + ji + "," + zi + "]", {{0, 0, ji}, {16 - 6, -8, zi, 12, 12, 7}}, 32},
        // Mode 1: " かんじ " spread evenly over the two base characters (centres 0, 16, 32, 48, 64).
        {"[rb," + kan + ji + "," + ka + n + zi + "]",
         {{0, 0, kan}, {32, 0, ji}, {10, -8, ka, 12, 12, 7}, {26, -8, n, 12, 12, 7}, {42, -8, zi, 12, 12, 7}},
         64},
        // Mode 2, ruby wider: laid out left to right, pushed right to the margin.
        {"[rb," + ji + "," + ka + n + zi + "]",
         {{0, 0, ji}, {7 - 3, -8, ka, 12, 12, 7}, {20 - 3, -8, n, 12, 12, 7}, {33 - 3, -8, zi, 12, 12, 7}}, 32},
        // The base typed inside a centred run, with the text after it: run width 128 in 200.
        {"[pc,[rb," + kan + ji + "," + ka + n + zi + "]" + J(u8"です") + "]",
         {{36, 0, kan}, {68, 0, ji}, {100, 0, J(u8"で")}, {132, 0, J(u8"す")},
          {46, -8, ka, 12, 12, 7}, {62, -8, n, 12, 12, 7}, {78, -8, zi, 12, 12, 7}},
         164},
    };
    for (const Case& c : cases) {
        TMessageLayout m;
        m.defaultDelay = 0;
        Open(m, 200, 100);
        m.AddText(c.text);
        EXPECT_EQ(m.state, TMessageState::kIdle);
        EXPECT_EQ(m.x, c.wantX) << c.text;
        ExpectCanvas(m, c.want);
    }
}

// Vertical lines run down from the right edge; ruby stands at the base's right, mirroring its
// place above horizontal text (offset across -8: four pixels over the column's edge).
TEST_F(Layout, RubyBesideVerticalText) {
    const std::string kan = J(u8"漢"), ji = J(u8"字"), ka = J(u8"か"), n = J(u8"ん"), zi = J(u8"じ");
    auto v = [](int32_t x, int32_t y, const std::string& text, int32_t size = 32, int slot = 0) {
        return TGlyphAt{x, y, text, size, size, slot, 0xFFFFFFFF, true};
    };
    struct Case {
        std::string text;
        std::vector<TGlyphAt> want;
        int32_t wantY;
    } cases[] = {
        // Mode 0 at the first column (x 168 of 200): the ruby's column starts at 168 + 32 + 8 - 12.
        {"[rb," + ji + "," + zi + "]", {v(168, 0, ji), v(196, 10, zi, 12, 7)}, 32},
        // Mode 1, the column placed inside the area: " かんじ " spread down the two bases.
        {"[p,100,0][rb," + kan + ji + "," + ka + n + zi + "]",
         {v(100, 0, kan), v(100, 32, ji), v(128, 10, ka, 12, 7), v(128, 26, n, 12, 7), v(128, 42, zi, 12, 7)}, 64},
        // Mode 2, ruby longer than its base, pushed down to the top margin; the font's vertical
        // blank advances a whole ruby cell (the horizontal one half of it).
        {"[p,100,0][rb," + ji + "," + ka + n + zi + "]",
         {v(100, 0, ji), v(128, 13 - 3, ka, 12, 7), v(128, 26 - 3, n, 12, 7), v(128, 39 - 3, zi, 12, 7)}, 32},
    };
    for (const Case& c : cases) {
        TMessageLayout m;
        m.defaultDelay = 0;
        m.vertical = true;
        Open(m, 200, 100);
        SCOPED_TRACE(c.text);
        m.AddText(c.text);
        EXPECT_EQ(m.state, TMessageState::kIdle) << c.text;
        EXPECT_EQ(m.y, c.wantY) << c.text;
        ExpectCanvas(m, c.want);
    }
}

TEST_F(Layout, AFullPagePausesAndAClickScrollsALine) {
    const std::string a = J(u8"あ"), b = J(u8"い"), u = J(u8"う");
    TMessageLayout m;
    m.defaultDelay = 10;
    Open(m, 100, 64);
    m.AddText(a + a + b + b + u);
    m.Type(1000);
    EXPECT_EQ(m.state, TMessageState::kPageFull);
    EXPECT_EQ(m.y, 64);
    m.Type(1000);
    EXPECT_EQ(m.state, TMessageState::kPageFull);  // waits for the click
    m.Advance();
    EXPECT_EQ(m.state, TMessageState::kTyping);
    EXPECT_EQ(m.y, 32);
    m.Type(1000);
    EXPECT_EQ(m.state, TMessageState::kIdle);
    ExpectCanvas(m, {{0, 0, b}, {32, 0, b}, {0, 32, u}});

    // Auto-scroll and flushing scroll instead of pausing.
    TMessageLayout f;
    f.defaultDelay = 0;
    Open(f, 100, 64);
    f.AddText(a + a + b + b + u);
    EXPECT_EQ(f.state, TMessageState::kIdle);
    ExpectCanvas(f, {{0, 0, b}, {32, 0, b}, {0, 32, u}});

    // Vertical writing: columns from the right edge leftwards; a column that would start left of
    // the area waits for the click, which moves the page right by a column.
    auto column = [&](const std::vector<std::pair<int32_t, int32_t>>& at, const std::vector<std::string>& text) {
        std::vector<TGlyphAt> g;
        for (size_t i = 0; i < at.size(); ++i) g.push_back({at[i].first, at[i].second, text[i], 32, 32, 0, 0xFFFFFFFF, true});
        return g;
    };
    const auto scrolled = column({{32, 0}, {32, 32}, {0, 0}}, {b, b, u});
    for (int32_t delay : {10, 0}) {
        TMessageLayout v;
        v.defaultDelay = delay;
        v.vertical = true;
        Open(v, 64, 100);
        v.AddText(a + a + b + b + u);
        if (delay > 0) {
            v.Type(1000);
            EXPECT_EQ(v.state, TMessageState::kPageFull);
            EXPECT_EQ(v.x, -32);
            ExpectCanvas(v, column({{32, 0}, {32, 32}, {0, 0}, {0, 32}}, {a, a, b, b}));
            v.Type(1000);
            EXPECT_EQ(v.state, TMessageState::kPageFull);
            v.Advance();
            EXPECT_EQ(v.state, TMessageState::kTyping);
            EXPECT_EQ(v.x, 0);
            EXPECT_EQ(v.y, 0);
            v.Type(1000);
        }
        EXPECT_EQ(v.state, TMessageState::kIdle) << delay;
        ExpectCanvas(v, scrolled);
    }
}

TEST_F(Layout, TypingFollowsTheDelayAndWaits) {
    TMessageLayout m;
    m.defaultDelay = 50;
    Open(m, 200, 100);
    m.AddText(J(u8"あ[w,500]い"));
    struct Step {
        int32_t elapsed, wantX, wantWait;
    } steps[] = {{49, 0, 0}, {1, 32, 0}, {50, 32, 500}, {499, 32, 1}, {1, 32, 0}, {49, 32, 0}, {1, 64, 0}};
    for (const Step& s : steps) {
        m.Type(s.elapsed);
        EXPECT_EQ(m.x, s.wantX) << s.elapsed;
        EXPECT_EQ(m.wait, s.wantWait) << s.elapsed;
    }
    // A click during the wait shows everything at once; so does a speed of 0.
    TMessageLayout c;
    Open(c, 200, 100);
    c.AddText(J(u8"あ[w,500]いう"));
    c.Type(100);
    EXPECT_GT(c.wait, 0);
    c.Advance();
    EXPECT_EQ(c.x, 96);
    EXPECT_EQ(c.state, TMessageState::kIdle);
    c.AddText(J(u8"[spd,0]あ"));
    c.Type(49);
    EXPECT_EQ(c.x, 96);  // the tag runs with the character it precedes
    c.Type(1);
    EXPECT_EQ(c.x, 128);
    EXPECT_EQ(c.CharDelay(), 0);
    c.AddText("a");  // typed at once at speed 0
    EXPECT_EQ(c.state, TMessageState::kIdle);
    EXPECT_EQ(c.x, 144);
}

TEST_F(Layout, StepsAreCappedPerFrameAndPerFlush) {
    // A zero-sized area consumes characters without drawing, one a step.
    TMessageLayout m;
    m.defaultDelay = 1;
    m.SetTextArea(0, 0, 0, 1);
    m.Clear();
    const size_t start = m.Reader().Position();
    m.AddText(std::string(20000, 'a'));
    m.Type(1000000);
    EXPECT_EQ(m.Reader().Position() - start, size_t(kMaxTypingSteps));
    m.Flush();
    EXPECT_EQ(m.Reader().Position() - start, size_t(kMaxTypingSteps + kMaxFlushSteps));
    EXPECT_EQ(m.state, TMessageState::kTyping);
}

TEST_F(Layout, ClearedPagesBeginWithTheStateTags) {
    TMessageLayout m;
    m.defaultDelay = 0;
    Open(m, 200, 100);
    // Alpha below 0x10 makes the blank-padded form "$ 5ff0000", which must read back.
    m.AddText("[c,$05ff0000][s,24,20][pi,2,6][rc,$0000ff00]a");
    m.indent = 10;
    m.Clear();
    EXPECT_EQ(m.BacklogText(),
              "[p,10,6][spd,-1][f,0][c,$ 5ff0000][pi,2,6][s,24,20][rf,7][rc,$    ff00][rpi,0,0][rs,12,12][rp,0,-8]");
    EXPECT_EQ(m.colour, 0x05FF0000u);
    EXPECT_EQ(m.rubyColour, 0x0000FF00u);
    EXPECT_EQ(m.w, 24);
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, 6);
    EXPECT_FALSE(m.HasDrawnText());
    // A tag-disable mask suppresses its tags, but not the state tags of a clear.
    m.tagDisableMask = 1u << 3;
    m.AddText("[c,$ff00ff00]");
    EXPECT_EQ(m.colour, 0x05FF0000u);
    m.Clear();
    EXPECT_EQ(m.colour, 0x05FF0000u);
}

TEST_F(Layout, AreasTooSmallForACharacterStillFinish) {
    // Indent plus two cells fill the line: every character would ask for a new line.
    TMessageLayout m;
    m.defaultDelay = 0;
    Open(m, 50, 100);
    m.AddText(J(u8"ああ"));
    EXPECT_EQ(m.state, TMessageState::kIdle);
    EXPECT_EQ(m.x, 32);
    EXPECT_EQ(m.y, 32);
    // Taller than the area: placed (clipped) rather than paused for ever.
    TMessageLayout t;
    t.defaultDelay = 10;
    Open(t, 100, 20);
    t.AddText(J(u8"ああああ"));
    for (int i = 0; i < 20 && t.state != TMessageState::kIdle; ++i) {
        t.Type(1000);
        t.Advance();
    }
    EXPECT_EQ(t.state, TMessageState::kIdle);
}

TEST_F(Layout, BadMarkupNeverHangs) {
    const std::string a = J(u8"あ");
    const std::string texts[] = {
        "[", "[[[[a", "]]]" + a, "[s,2147483647,2147483647]" + a + a, "[s,-5,-5]" + a + a,
        "[pi,-100000,-100000]" + a + a, "[pi,2147483647,2147483647]" + a + a, "[p,999999,-4]a", "[rb,,]",
        "[rb,a]", "[pc,]", "[pr," + a + "]", "[lim,1]" + a, "[rs,99999,99999][rb," + a + "," + a + "]",
        "[f,99]a[rf,99][rb,a,b]", "[sp,2000000000,2000000000][sp,2000000000,2000000000]" + a,
        "[np,2000000000][nnp,-2000000000][ip,2000000000][i,-5]" + a, "[w,2147483647]a[w,-3]b",
        "[pc,[pc,[pc,[rb,[rb,a,b],c]]]]",
    };
    for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {4, 4}, {64, 48}, {300, 200}}) {
        for (const std::string& text : texts) {
            TMessageLayout m;
            m.defaultDelay = 0;
            Open(m, w, h);
            m.AddText(text);
            EXPECT_EQ(m.state, TMessageState::kIdle) << text << " in " << w << "x" << h;
            m.Replay(text, text.size());
            EXPECT_TRUE(m.Reader().AtEnd()) << text;
        }
    }
}

TEST_F(Layout, LoadingMidPageGivesTheSameCanvas) {
    // Saved while typing, and waiting for the page click both with and without a tag before the
    // refused character (in vertical writing too, where the page waits at the left edge).
    const std::string text = J(u8"[s,24,24][c,$ff00ff00]あいう[rb,漢字,かんじ]えお[pi,2,4]かきくけこさしすせそ");
    const std::string plain = J(u8"あいうえおかきくけこさしすせそ");
    struct Case {
        int frames;
        std::string t;
        bool vertical;
    };
    for (auto [frames, t, vertical] : {Case{3, text, false}, Case{9, text, false}, Case{40, text, false},
                                       Case{40, plain, false}, Case{40, text, true}, Case{40, plain, true}}) {
        TMessageLayout m;
        m.vertical = vertical;
        m.defaultDelay = 30;
        m.indent = 4;
        Open(m, 130, 60);
        m.actor = "Mio";
        m.hangingBrackets = J(u8"「");
        m.AddText(t);
        for (int i = 0; i < frames; ++i) m.Type(30);
        if (frames == 40) {
            EXPECT_EQ(m.state, TMessageState::kPageFull);
        }
        TMemoryStream saved;
        m.SaveText(saved);
        ASSERT_GE(saved.Size(), TMessageLayout::kRecordSize);
        EXPECT_EQ(saved.Data()[541], 1);  // the kinsoku sets follow
        EXPECT_EQ(int32_t(saved.Data()[50]), m.w);
        EXPECT_EQ(int32_t(saved.Data()[0]), int32_t(m.state));

        TMessageLayout l;
        saved.Seek(0);
        l.LoadText(saved);
        EXPECT_EQ(l.state, m.state) << frames;
        EXPECT_EQ(l.x, m.x) << frames;
        EXPECT_EQ(l.y, m.y) << frames;
        EXPECT_EQ(l.colour, m.colour);
        EXPECT_EQ(l.actor, "Mio");
        EXPECT_EQ(l.hangingBrackets, m.hangingBrackets);
        EXPECT_EQ(l.BacklogText(), m.BacklogText());
        ASSERT_EQ(l.Canvas().Width(), m.Canvas().Width());
        EXPECT_EQ(0, std::memcmp(l.Canvas().Pixels(), m.Canvas().Pixels(),
                                 size_t(m.Canvas().Width()) * size_t(m.Canvas().Height()) * 4))
            << frames;
        // Both go on alike.
        for (int i = 0; i < 5; ++i) m.Advance(), l.Advance(), m.Type(30), l.Type(30);
        EXPECT_EQ(l.x, m.x);
        EXPECT_EQ(l.y, m.y);
    }
}

TEST_F(Layout, ShortRecordsFailTheLoad) {
    TMessageLayout m;
    Open(m, 100, 100);
    m.AddText("abc");
    TMemoryStream saved;
    m.SaveText(saved);
    for (size_t cut : {size_t(0), size_t(100), TMessageLayout::kRecordSize, saved.Size() - 1}) {
        TMemoryStream s(saved.Bytes().substr(0, cut));
        TMessageLayout l;
        EXPECT_THROW(l.LoadText(s), EZuvError) << cut;
    }
    std::string bad = saved.Bytes();
    bad[0] = 7;
    TMemoryStream s(bad);
    TMessageLayout l;
    EXPECT_THROW(l.LoadText(s), EZuvError);
}

}  // namespace
}  // namespace zuv
