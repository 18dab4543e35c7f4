// The object manager (order, clicks, blocking, camera, names, swaps, keyboard selection, safe
// deletion) and the waits and dispatch that reach objects through a running thread.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ErrorLogLib.h"
#include "script/uZuvObjectManager.h"
#include "headless/ZuvTestGame.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// An object with a rectangle, a priority and a record of what it was offered.
class TProbe : public TZuvObjectDataCustom {
public:
    TProbe(const std::string& name, int32_t priority, uint8_t group = 1, uint8_t kind = 6)
        : TZuvObjectDataCustom(name, kind, group), priority(priority) {}
    int32_t Priority() const override { return priority; }
    bool HitTest(int x, int y, int32_t) override { return x >= x1 && x < x2 && y >= y1 && y < y2; }
    bool Click(int x, int y, int32_t) override {
        clicks.push_back({x, y});
        if (onClick) onClick();
        return accepts && HitTest(x, y, 0);
    }
    void MouseMove(int x, int y, int, int32_t) override { moves.push_back({x, y}); }
    bool BlocksLower() const override { return blocks; }
    bool SwapContents(TZuvObjectDataCustom& other) override {
        auto* o = dynamic_cast<TProbe*>(&other);
        if (!o) return false;
        std::swap(payload, o->payload);
        return true;
    }
    bool SelectionPoint(int32_t, TSelectionPoint& out) override {
        if (!selectable) return false;
        out = {x1, y1, tab};
        return true;
    }
    int32_t priority;
    int x1 = 0, y1 = 0, x2 = 800, y2 = 600;
    bool accepts = true, blocks = false, selectable = false;
    int32_t tab = 0;
    int payload = 0;
    std::function<void()> onClick;
    std::vector<std::pair<int, int>> clicks, moves;
};

TProbe* AddProbe(TZuvObjectManager& m, const std::string& name, int32_t priority, uint8_t group = 1) {
    auto p = std::make_unique<TProbe>(name, priority, group);
    TProbe* raw = p.get();
    EXPECT_TRUE(m.Add(std::move(p)));
    return raw;
}

TEST(ObjectManager, PriorityOrderIsTheBackwardSelectionWithItsTieOrder) {
    TZuvObjectManager m;
    for (int32_t p : {5, 7, 5, 7, 1}) AddProbe(m, "o" + std::to_string(m.Count()), p)->accepts = p == 7;
    // Ties do not keep creation order: this is what decides who gets a click.
    EXPECT_EQ(m.PriorityOrder(), (std::vector<size_t>{3, 1, 0, 2, 4}));
    // Both priority-7 objects accept; the last one walked (o1) is the one reported.
    EXPECT_EQ(m.Click(10, 10, 0xFFFF, -1)->Name(), "o1");
}

TEST(ObjectManager, BlockingObjectHidesTheClickFromEverythingBelow) {
    TZuvObjectManager m;
    TProbe* button = AddProbe(m, "button", 5, 3);
    TProbe* image = AddProbe(m, "image", 10, 1);
    image->blocks = true;
    image->accepts = false;
    TProbe* elsewhere = AddProbe(m, "under", 1, 3);
    elsewhere->accepts = false;
    EXPECT_EQ(m.Click(100, 100, 0xFFFE, -1), nullptr);
    ASSERT_EQ(button->clicks.size(), 1u);
    EXPECT_EQ(button->clicks[0], std::make_pair(65536, 65536));
    EXPECT_EQ(image->clicks[0], std::make_pair(100, 100));
    EXPECT_EQ(elsewhere->clicks[0], std::make_pair(65536, 65536));
    // Outside the blocking object the button gets the real point.
    image->x2 = 50;
    EXPECT_EQ(m.Click(100, 100, 0xFFFE, -1), button);
    // A group outside the mask is not offered the click at all, nor is group 0.
    button->clicks.clear();
    EXPECT_EQ(m.Click(100, 100, 1u << 1, -1), nullptr);
    EXPECT_TRUE(button->clicks.empty());
    TProbe* hidden = AddProbe(m, "hidden", 100, 0);
    m.Click(1, 1, 4094, -1);
    EXPECT_TRUE(hidden->clicks.empty());
    EXPECT_EQ(m.HitList(100, 100, 4094, -1).size(), 2u);
}

TEST(ObjectManager, CameraIsUndoneForSceneObjectsOnly) {
    TZuvObjectManager m;
    m.SetScreenSize(800, 600);
    TProbe* scene = AddProbe(m, "scene", 10);
    TProbe* fixed = AddProbe(m, "fixed", 1000);
    m.SetCameraTransform({100, 0, 2, 2, 0});
    m.MouseMove(500, 300, 0, 0xFFFF, -1);
    EXPECT_EQ(scene->moves.back(), std::make_pair(350, 300));
    EXPECT_EQ(fixed->moves.back(), std::make_pair(500, 300));
    m.SetCameraTransform({0, 0, 1, 1, 0.25});
    m.MouseMove(410, 300, 0, 0xFFFF, -1);
    EXPECT_EQ(scene->moves.back(), std::make_pair(400, 290));
    // A vanishing zoom does not divide by zero.
    m.SetCameraTransform({0, 0, 0, 0, 0});
    m.MouseMove(401, 300, 0, 0xFFFF, -1);
    EXPECT_EQ(scene->moves.back(), std::make_pair(1400, 300));
}

TEST(ObjectManager, NamesIgnoreCaseAndSwapNeedsTheSameKind) {
    TZuvObjectManager m;
    TProbe* a = AddProbe(m, "Pic", 1);
    EXPECT_FALSE(m.Add(std::make_unique<TProbe>("pIC", 1)));
    EXPECT_EQ(m.Find("PIC"), a);
    EXPECT_EQ(m.FindIndex("pic"), 0);
    TProbe* b = AddProbe(m, "other", 1);
    a->payload = 1;
    b->payload = 2;
    EXPECT_TRUE(m.Swap("pic", "OTHER"));
    EXPECT_EQ(a->payload, 2);
    EXPECT_FALSE(m.Swap("pic", "pic"));
    EXPECT_FALSE(m.Swap("pic", "missing"));
    EXPECT_TRUE(m.Add(std::make_unique<TProbe>("button", 1, 3, 8)));
    EXPECT_FALSE(m.Swap("pic", "button"));
    EXPECT_TRUE(m.Delete("PIC"));
    EXPECT_EQ(m.Find("pic"), nullptr);
    EXPECT_FALSE(m.Delete("pic"));
}

TEST(ObjectManager, ObjectsDeletedDuringAWalkAreNotCalledAndStayValidUntilItEnds) {
    TZuvObjectManager m;
    TProbe* first = AddProbe(m, "first", 10);
    TProbe* second = AddProbe(m, "second", 5);
    first->onClick = [&] {
        m.Delete("second");
        m.Delete("first");
        // Still alive here: the walk's own object is freed only when the walk ends.
        EXPECT_EQ(first->Name(), "first");
    };
    EXPECT_EQ(m.Click(1, 1, 0xFFFF, -1), nullptr);
    (void)second;
    EXPECT_EQ(m.Count(), 0u);
}

TEST(ObjectManager, KeyboardSelectionByDirectionAndByTab) {
    TZuvObjectManager m;
    m.SetScreenSize(800, 600);
    m.SetSelectionWeights(0, 0);
    EXPECT_EQ(m.WeightAlong(), 1);
    EXPECT_EQ(m.WeightAcross(), 10);
    auto point = [&](const char* name, int x, int y, int tab) {
        TProbe* p = AddProbe(m, name, 1, 3);
        p->selectable = true;
        p->x1 = x;
        p->y1 = y;
        p->tab = tab;
    };
    point("a", 100, 100, 1);
    point("b", 300, 101, 2);
    point("c", 150, 160, 101);
    point("d", 700, 500, 102);
    point("e", 120, 400, 201);
    int x = 0, y = 0;
    // Right from a: b lies almost on the axis and wins against the nearer c.
    ASSERT_TRUE(m.SelectInDirection(1, 0, 100, 100, -1, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(300, 101));
    // Down from a: e (20 across x 10 + 300 along = 500) beats c (50 x 10 + 60 = 560).
    ASSERT_TRUE(m.SelectInDirection(0, 1, 100, 100, -1, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(120, 400));
    // Nothing lies left of a: the nearest candidate by the same score is taken (b: 200 + 10)...
    ASSERT_TRUE(m.SelectInDirection(-1, 0, 100, 100, -1, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(300, 101));
    // ... but the pointer stays when that candidate is close (a, score 5).
    EXPECT_FALSE(m.SelectInDirection(-1, 0, 95, 100, -1, x, y));

    struct TabCase {
        int step, px, py, x, y;
    } tabs[] = {
        {1, 100, 100, 300, 101},   // a -> b
        {-1, 100, 100, 120, 400},  // a wraps back to e
        {100, 300, 101, 150, 160}, // b -> first of the 100 group (c)
        {-100, 150, 160, 100, 100},// c -> first of the previous group (a)
        {100, 120, 400, 100, 100}, // e wraps to a
        {1, 5, 5, 100, 100},       // no current candidate: the nearest
    };
    for (const TabCase& c : tabs) {
        ASSERT_TRUE(m.SelectByTab(c.step, c.px, c.py, -1, x, y));
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.step << " from " << c.px << "," << c.py;
    }
}

// ---- through a running thread ------------------------------------------------------------------

// A message window whose state the test sets, and a button with four values.
class TFakeWindow : public TZuvObjectDataCustom, public IZuvMessageWindowObject {
public:
    explicit TFakeWindow(const std::string& n) : TZuvObjectDataCustom(n, 7, 2) { last = this; }
    int MessageWindowState() const override { return state; }
    bool Click(int, int, int32_t layer) override {
        ++clicks;
        layerSeen = layer;
        return true;
    }
    int state = 0, clicks = 0;
    int32_t layerSeen = 0;
    static inline TFakeWindow* last = nullptr;
};

class TFakeButton : public TZuvObjectDataCustom, public IZuvButtonObject {
public:
    explicit TFakeButton(const std::string& n) : TZuvObjectDataCustom(n, 8, 3) {}
    bool HitTest(int x, int y, int32_t) override { return x >= 10 && x < 20 && y >= 10 && y < 20; }
    bool Click(int x, int y, int32_t m) override { return HitTest(x, y, m); }
    int32_t ButtonInt(int i) const override { return 10 + i; }
    std::string ButtonStr(int i) const override { return "s" + std::to_string(i); }
};

class TFakeSystemButton : public TZuvObjectDataCustom, public IZuvSystemButtonObject {
public:
    explicit TFakeSystemButton(const std::string& n) : TZuvObjectDataCustom(n, 20, 8) {}
    int32_t Priority() const override { return 1000; }
    bool Click(int x, int y, int32_t) override { return x < 50 && y < 50; }
    bool SystemButtonClick(TZuvScript& s) override {
        s.RequestAction(TActionRequest::Menu, "");
        return true;
    }
};

// Replaces kinds of the current game's table for one test and puts the previous entries back.
struct KindOverride {
    std::vector<TZuvObjectKind> saved;
    void Set(uint8_t code, TObjectFactory f, TObjectCommandHandler h = &RejectAllCommands) {
        auto& table = TZuvObjectKindTable::Instance();
        saved.push_back(*table.ByCode(code));
        TZuvObjectKind k = saved.back();
        k.create = f;
        k.handler = h;
        table.Register(k);
    }
    ~KindOverride() {
        for (auto& k : saved) TZuvObjectKindTable::Instance().Register(k);
    }
};

struct Objects : ::testing::Test {
    // The game comes first: the kinds a test overrides belong to its table.
    std::unique_ptr<TTestGame> game = std::make_unique<TTestGame>();
    KindOverride kinds;
    std::unique_ptr<TTestThread> t;
    void Start(const std::string& top) {
        game->AddText("StartUp.s", "@@top\n" + top + "\n");
        game->AddText("a.txt", "alpha=1\n");
        game->AddText("b.txt", "beta=2\n");
        ASSERT_TRUE(game->Build()) << game->BuildError();
        t = std::make_unique<TTestThread>(*game);
        t->Go();
        t->Frame();
    }
    void TearDown() override { t.reset(); }
};

TEST_F(Objects, MessageWaitFollowsTheWindowsAndClicksReachThem) {
    kinds.Set(7, [](TZuvScript&, const std::string& n) -> std::unique_ptr<TZuvObjectDataCustom> {
        return std::make_unique<TFakeWindow>(n);
    });
    Start("\\gvar,msg,w\n\\gvar,int,n\n\\msg\n\\cal,n=1\n\\clk");
    TFakeWindow* w = TFakeWindow::last;
    ASSERT_NE(w, nullptr);
    w->state = 1;
    t->Frame();
    EXPECT_EQ(t->State(), TRoutineState::Message);
    w->state = 2;
    t->Frame();
    EXPECT_EQ(t->State(), TRoutineState::MessagePage);
    t->Click();
    EXPECT_EQ(w->clicks, 1);
    EXPECT_EQ(w->layerSeen, -1);
    w->state = 0;
    t->Frame();
    EXPECT_EQ(t->Int("n"), 1);
}

TEST_F(Objects, ButtonWaitReportsTheChosenButtonOrNothingOnTimeout) {
    kinds.Set(8, [](TZuvScript&, const std::string& n) -> std::unique_ptr<TZuvObjectDataCustom> {
        return std::make_unique<TFakeButton>(n);
    });
    Start("\\gvar,btn,b\n\\btn\n\\btn,200\n\\clk");
    t->Click(100, 100);  // misses the button
    EXPECT_EQ(t->State(), TRoutineState::Button);
    t->Click(15, 15);
    EXPECT_EQ(t->State(), TRoutineState::Running);
    EXPECT_EQ(t->Str("ResultBtn"), "0_b,0");
    EXPECT_EQ(t->Int("ResultBtnInt[3]"), 13);
    EXPECT_EQ(t->Str("ResultBtnStr[2]"), "s2");
    t->Frame(100);
    t->Frame(100);
    t->Frame(100);
    EXPECT_EQ(t->State(), TRoutineState::Click);
    EXPECT_EQ(t->Str("ResultBtn"), "");
    EXPECT_EQ(t->Int("ResultBtnInt[0]"), 0);
}

TEST_F(Objects, SystemButtonsTakePositionedClicksOnly) {
    kinds.Set(20, [](TZuvScript&, const std::string& n) -> std::unique_ptr<TZuvObjectDataCustom> {
        return std::make_unique<TFakeSystemButton>(n);
    });
    Start("\\gvar,sbtn,menu\n\\clk");
    t->Click(10, 10);
    EXPECT_EQ(t->Script().ActionRequest(), TActionRequest::Menu);
    EXPECT_EQ(t->State(), TRoutineState::Click);
    EXPECT_EQ(t->Script().ClickCoolDown(), 0);
    t->Click(-65536, -65536);
    EXPECT_EQ(t->State(), TRoutineState::Running);
}

TEST_F(Objects, DispatchStopsWhenACommandReplacesTheThreadState) {
    static int calls = 0;
    calls = 0;
    kinds.Set(
        22, [](TZuvScript&, const std::string& n) -> std::unique_ptr<TZuvObjectDataCustom> {
            return std::make_unique<TZuvObjectDataCustom>(n, 22, 0);
        },
        [](TZuvScript& s, int32_t, const TCommandElements&, TZuvObjectDataCustom&) {
            ++calls;
            s.Reset();  // what loading a game does: every object of the old state is freed
            return true;
        });
    Start("");
    t->Run("\\scp,path\\a,\"bg\"\\scp,tcp,path,tcp");
    t->Command("\\i");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(t->Error()) << game->ErrorLog();
}

TEST_F(Objects, SwapExchangesContentsOfSameKindObjectsOnly) {
    Start("\\gvar,file,a,b\n\\scp,a\n\\l,\"a.txt\"\n\\scp,b\n\\l,\"b.txt\"\n\\swap,a,b\n\\scp,a\n\\?l");
    EXPECT_EQ(t->ResultStr(), "b.txt");
    EXPECT_FALSE(t->Error()) << game->ErrorLog();
    t->Run("\\gvar,img,p\\swap,a,p");
    EXPECT_NE(game->ErrorLog().find("オブジェクトのスワップに失敗しました:a/p"), std::string::npos) << game->ErrorLog();
    game->ClearErrors();
    t->Run("\\gvar,int,i\\swap,a,i");
    EXPECT_NE(game->ErrorLog().find("型が異なります:a"), std::string::npos) << game->ErrorLog();
}

}  // namespace
