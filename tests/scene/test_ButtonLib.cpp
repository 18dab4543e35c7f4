// The button on its own: captions typed at once past waits and the page end, kept out of the
// backlog; the looks in the order locked, checked, plain with every fallback; the
// click and its refusals, the click counter as scripts poll it, the check and uncheck handlers;
// a disabled button keeping its disabled look; the saved block and damaged blocks. The animation
// is the recording stand-in (support/FakeImageAnimation.h), so the motions seen are the button's
// own choices.
#include <gtest/gtest.h>

#include <initializer_list>

#include "common/PatternBitmapFont.h"
#include "foundation/uLowerCase.h"
#include "platform/TextCodec.h"
#include "scene/ButtonLib.h"
#include "script/ZuvScriptServices.h"
#include "support/FakeImageAnimation.h"

namespace zuv {
namespace {

using test::TFakeImageAnimation;

std::unique_ptr<IImageAnimation> MakeFake() { return std::make_unique<TFakeImageAnimation>(); }

const std::initializer_list<const char*> kAllLooks = {
    "*OnMouse",           "*OnMouseDown",    "*OffMouse",       "*OnClick",       "*OnCheckClick",
    "*OnLock",            "*OnLockOnMouse",  "*OnLockOnMouseDown", "*OnLockOffMouse", "*OffLock",
    "*OnCheck",           "*OnCheckOnMouse", "*OnCheckOnMouseDown", "*OnCheckOffMouse", "*OffCheck",
    "*Disable",           "*Enable"};

// A shown 100 x 50 button at (0, 0) with the given motions.
struct Button : ::testing::Test {
    Button() { SetImageAnimationFactory(&MakeFake); }
    ~Button() override { SetImageAnimationFactory(nullptr); }

    // A new button into `b` with exactly these motions besides "*default".
    void Make(std::initializer_list<const char*> motions = kAllLooks) {
        b = std::make_unique<TButtonLib>();
        fake = static_cast<TFakeImageAnimation*>(b->Animation());
        ASSERT_NE(fake, nullptr);
        fake->width = 100;
        fake->height = 50;
        fake->motions = {"*default"};
        for (const char* m : motions) fake->motions.push_back(m);
        b->Show();
        b->Update(0);  // places the animation, so that hit tests see it
    }
    std::string Current() const { return fake->MotionName(fake->CurrentMotion()); }
    void Play(const char* name) { b->PlayMotionNamed(name, true); }
    void PointerOn(bool held = false) { b->SetPointer(-1, held ? 8 : 0, 10, 10); }
    void PointerOff() { b->SetPointer(-1, 0, 500, 500); }

    std::unique_ptr<TButtonLib> b;
    TFakeImageAnimation* fake = nullptr;
};

TEST_F(Button, LooksGoLockedThenCheckedThenPlainWithTheirFallbacks) {
    const auto kLockOnly = {"*OnLock", "*OnCheck"};
    const auto kNoDown = {"*OnLock", "*OnLockOnMouse", "*OnCheck", "*OnCheckOnMouse", "*OnMouse", "*OffMouse"};
    const auto kNoOff = {"*OnLock", "*OnLockOnMouse", "*OnCheck", "*OnCheckOnMouse", "*OffMouse"};
    const auto kPlainOnly = {"*OnLock", "*OnCheck", "*OnClick", "*OffMouse", "*OnMouse"};
    const auto kNothing = {"*Other"};
    enum TPointer { kOff, kOn, kHeld };
    const struct {
        std::initializer_list<const char*> motions;
        bool locked, checked;
        const char* from;  // the motion playing before the pointer moves
        TPointer pointer;
        const char* expected;
    } cases[] = {
        {kAllLooks, true, false, "*default", kOff, "*OnLock"},
        {kAllLooks, true, false, "*default", kOn, "*OnLockOnMouse"},
        {kAllLooks, true, false, "*default", kHeld, "*OnLockOnMouseDown"},
        {kNoDown, true, false, "*default", kHeld, "*OnLockOnMouse"},
        {kLockOnly, true, false, "*default", kHeld, "*OnLock"},
        {kAllLooks, true, false, "*OnLockOnMouse", kOff, "*OnLockOffMouse"},
        {kAllLooks, true, false, "*OnLockOnMouseDown", kOff, "*OnLockOffMouse"},
        {kNoOff, true, false, "*OnLockOnMouse", kOff, "*OnLock"},
        {kAllLooks, true, false, "*OnLockOffMouse", kOff, "*OnLockOffMouse"},
        {kAllLooks, true, true, "*default", kOn, "*OnLockOnMouse"},  // the lock wins
        {kAllLooks, false, true, "*default", kOff, "*OnCheck"},
        {kAllLooks, false, true, "*OnLock", kOn, "*OnCheckOnMouse"},
        {kAllLooks, false, true, "*default", kHeld, "*OnCheckOnMouseDown"},
        {kNoDown, false, true, "*default", kHeld, "*OnCheckOnMouse"},
        {kAllLooks, false, true, "*OnCheckOnMouseDown", kOff, "*OnCheckOffMouse"},
        {kNoOff, false, true, "*OnCheckOnMouse", kOff, "*OnCheck"},
        {kAllLooks, false, false, "*OnLockOffMouse", kOff, "*OffLock"},
        {kPlainOnly, false, false, "*OnLock", kOff, "*OffMouse"},
        {kAllLooks, false, false, "*OnCheckOffMouse", kOff, "*OffCheck"},
        {kPlainOnly, false, false, "*OnCheck", kOff, "*OffMouse"},
        {kAllLooks, false, false, "*OnClick", kOff, "*OffMouse"},
        {kAllLooks, false, false, "*OnLock", kOn, "*OnMouse"},
        {kAllLooks, false, false, "*default", kHeld, "*OnMouseDown"},
        {kPlainOnly, false, false, "*default", kHeld, "*OnMouse"},
        {kAllLooks, false, false, "*OnMouseDown", kOff, "*OffMouse"},
        {kAllLooks, false, false, "*OnCheckClick", kOff, "*OffCheck"},
        {kNothing, true, false, "*Other", kHeld, "*Other"},
        {kNothing, false, true, "*Other", kOn, "*Other"},
        {kNothing, false, false, "*Other", kOn, "*Other"},
    };
    for (const auto& k : cases) {
        Make(k.motions);
        b->SetLocked(k.locked);
        b->SetChecked(k.checked);
        Play(k.from);
        if (k.pointer == kOff) PointerOff(); else PointerOn(k.pointer == kHeld);
        EXPECT_EQ(Current(), k.expected) << "from " << k.from << " locked " << k.locked << " checked " << k.checked
                                         << " pointer " << k.pointer;
    }
}

TEST_F(Button, LooksRestartOnlyTheirEntryMotion) {
    Make();
    b->SetLocked(true);  // enters "*OnLock", restarted
    EXPECT_EQ(Current(), "*OnLock");
    PointerOn();
    EXPECT_EQ(Current(), "*OnLockOnMouse");
    const int starts = fake->motionStarts;
    PointerOn();  // the same look again: neither "*OnLock" nor the hover look starts over
    PointerOn();
    EXPECT_EQ(fake->motionStarts, starts);
    EXPECT_EQ(Current(), "*OnLockOnMouse");
    b->SetLocked(false);  // back to plain: off the lock, then the hover look
    EXPECT_EQ(Current(), "*OnMouse");
}

TEST_F(Button, ClicksCountForFourUpdatesAndRunTheHandler) {
    Make();
    int clicks = 0;
    b->onClick = [&](TButtonLib&) { ++clicks; };
    ASSERT_TRUE(b->Click(-1, 20, 20));
    EXPECT_EQ(Current(), "*OnClick");
    EXPECT_EQ(b->PointerX(), 20);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->ClickCounter(), 4);
    // A second click restarts the click motion.
    const int starts = fake->motionStarts;
    ASSERT_TRUE(b->Click(-1, 20, 20));
    EXPECT_EQ(fake->motionStarts, starts + 1);
    for (int i = 0; i < 3; ++i) b->Update(10);
    EXPECT_EQ(b->ClickCounter(), 1);
    b->Update(10);
    EXPECT_EQ(b->ClickCounter(), 0);
    b->Update(10);
    EXPECT_EQ(b->ClickCounter(), 0);

    // Polled twice in one frame the click shows both times, and not after the next update.
    ASSERT_TRUE(b->Click(-1, 20, 20));
    EXPECT_TRUE(b->PollClick());
    EXPECT_TRUE(b->PollClick());
    b->Update(10);
    EXPECT_FALSE(b->PollClick());
    // Taking a click ends it at once.
    ASSERT_TRUE(b->Click(-1, 20, 20));
    EXPECT_TRUE(b->TakeClick());
    EXPECT_FALSE(b->TakeClick());
    EXPECT_EQ(b->ClickCounter(), 0);

    // A checked button plays its own click motion; without one the click still counts.
    b->SetChecked(true);
    ASSERT_TRUE(b->Click(-1, 20, 20));
    EXPECT_EQ(Current(), "*OnCheckClick");
    Make({"*OnCheck", "*OnClick"});
    b->onClick = [&](TButtonLib&) { ++clicks; };
    b->SetChecked(true);
    clicks = 0;
    ASSERT_TRUE(b->Click(-1, 20, 20));
    EXPECT_EQ(Current(), "*OnCheck");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->ClickCounter(), 4);
}

TEST_F(Button, RefusedClicksChangeNothingButThePointer) {
    const struct {
        const char* why;
        void (*prepare)(TButtonLib&);
        int32_t mask;
        int32_t x, y;
    } cases[] = {
        {"locked", [](TButtonLib& b) { b.SetLocked(true); }, -1, 20, 20},
        {"disabled", [](TButtonLib& b) { b.Disable(); }, -1, 20, 20},
        {"hidden", [](TButtonLib& b) { b.Hide(); }, -1, 20, 20},
        {"other layers", [](TButtonLib& b) { b.inputMask = 4; }, 3, 20, 20},
        {"missed", [](TButtonLib&) {}, -1, 120, 20},
    };
    for (const auto& k : cases) {
        Make();
        int clicks = 0;
        b->onClick = [&](TButtonLib&) { ++clicks; };
        k.prepare(*b);
        const std::string before = Current();
        EXPECT_FALSE(b->Click(k.mask, k.x, k.y)) << k.why;
        EXPECT_EQ(b->ClickCounter(), 0) << k.why;
        EXPECT_EQ(clicks, 0) << k.why;
        EXPECT_EQ(Current(), before) << k.why;
        EXPECT_EQ(b->PointerX(), k.x) << k.why;
    }
}

TEST_F(Button, HandlersRunOnChangesOnly) {
    Make();
    std::vector<std::string> calls;
    b->onCheck = [&](TButtonLib& x) { calls.push_back(x.Checked() ? "check" : "check while unchecked"); };
    b->onUncheck = [&](TButtonLib&) { calls.push_back("uncheck"); };
    b->SetChecked(false);
    b->SetChecked(true);
    b->SetChecked(true);
    b->SetChecked(false);
    b->SetLocked(true);
    b->SetLocked(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"check", "uncheck"}));
    EXPECT_TRUE(b->Locked());
    b->Reset();
    EXPECT_FALSE(b->Checked());
    EXPECT_FALSE(b->Locked());
    EXPECT_EQ(calls.size(), 2u);  // a reset runs no handler
}

TEST_F(Button, ADisabledButtonStaysShownInItsDisabledLook) {
    Make();
    b->Disable();
    ASSERT_TRUE(b->Visible());
    ASSERT_EQ(Current(), "*Disable");
    b->SetChecked(true);
    b->SetLocked(true);
    EXPECT_TRUE(b->Visible());
    EXPECT_EQ(Current(), "*Disable");
    // Enabled again it takes the look of its flags at the next pointer move.
    b->Enable();
    PointerOff();
    EXPECT_EQ(Current(), "*OnLock");

    // A hidden button takes the new look, so that it shows with it.
    Make();
    b->Hide();
    b->SetChecked(true);
    EXPECT_FALSE(b->Visible());
    EXPECT_EQ(Current(), "*OnCheck");
    b->Show();
    EXPECT_EQ(Current(), "*OnCheck");
}

TEST_F(Button, TheBlockFollowsTheWindowsStateAndReadsBackWithoutHandlers) {
    Make();
    b->SetChecked(true);
    b->SetLocked(true);
    b->SetLocked(false);
    ASSERT_TRUE(b->Click(-1, 20, 20));
    b->Update(10);
    b->SetLocked(true);
    TMemoryStream saved;
    ASSERT_TRUE(b->SaveState(saved));
    const std::string bytes = saved.Bytes();
    ASSERT_GT(bytes.size(), TButtonLib::kBlockSize);
    const std::string block = bytes.substr(bytes.size() - TButtonLib::kBlockSize);
    EXPECT_EQ(block.substr(0, 6), std::string("\x01\x01\x03\x00\x00\x00", 6));
    EXPECT_EQ(block.substr(6), std::string(TButtonLib::kBlockSize - 6, '\0'));

    Make();
    int handlers = 0;
    b->onCheck = b->onUncheck = [&](TButtonLib&) { ++handlers; };
    TMemoryStream in(bytes);
    ASSERT_TRUE(b->LoadState(in));
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(b->Locked());
    EXPECT_EQ(b->ClickCounter(), 3);
    EXPECT_EQ(handlers, 0);
    EXPECT_EQ(in.Remaining(), 0u);

    // Damage: a short block fails and leaves a reset button; a counter out of range is held to
    // what a click gives, so it cannot hold a click for ever.
    Make();
    TMemoryStream shortIn(bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(b->LoadState(shortIn));
    EXPECT_FALSE(b->Checked());
    EXPECT_FALSE(b->Locked());
    EXPECT_EQ(b->ClickCounter(), 0);
    for (const auto& [counter, expected] : {std::pair{std::string("\xff\xff\xff\x7f", 4), 4},
                                            std::pair{std::string("\x00\x00\x00\x80", 4), 0}}) {
        std::string damaged = bytes;
        damaged.replace(damaged.size() - TButtonLib::kBlockSize + 2, 4, counter);
        TMemoryStream d(damaged);
        ASSERT_TRUE(b->LoadState(d));
        EXPECT_EQ(b->ClickCounter(), expected);
    }
}

class TRecordingBacklog : public IZuvBacklogData {
public:
    void AddEntry(const TBacklogEntry& e) override { texts.push_back(e.text); }
    std::vector<std::string> texts;
};

class TSlowHost : public IMessageWindowHost {
public:
    int32_t ConfiguredSpeed() const override { return 500; }
    IZuvBacklogData* Backlog() override { return &backlog; }
    TRecordingBacklog backlog;
};

// Against a window of the script kind on the same host, which types slowly, waits, stops at the
// page end and hands its text to the backlog, the button shows the whole caption at once.
TEST_F(Button, CaptionsShowAtOnceAndStayOutOfTheBacklog) {
    const char8_t characters[] = u8"あいうえおかきくけこ";
    test::TPatternFontSlots font{reinterpret_cast<const char*>(characters)};
    TSlowHost host;
    const std::string caption = Cp932(u8"あいう[w,500]えおかきくけこ");
    auto fill = [&](TMessageLib& w) {
        w.SetTextArea(0, 0, 100, 40);  // one line of 32-pixel glyphs
        w.Show();
        w.AddText(caption);
        w.Update(1);
    };
    TMessageLib window(&host);
    window.Layout().useConfiguredSpeed = true;
    fill(window);
    EXPECT_EQ(window.State(), TMessageState::kTyping);
    window.Update(100000);  // the wait
    window.Update(100000);
    EXPECT_EQ(window.State(), TMessageState::kPageFull);
    window.LogMessage();
    ASSERT_EQ(host.backlog.texts.size(), 1u);

    TButtonLib button(&host);
    fill(button);
    EXPECT_EQ(button.State(), TMessageState::kIdle);
    EXPECT_EQ(button.CharDelay(), 0);
    // Every character was placed: the cursor went on past the bottom of the area.
    EXPECT_GT(button.Layout().y, 40);
    button.LogMessage();
    EXPECT_EQ(host.backlog.texts.size(), 1u);
}

}  // namespace
}  // namespace zuv
