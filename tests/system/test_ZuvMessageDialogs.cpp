#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "platform/ScriptedDialogHost.h"
#include "platform/TextCodec.h"
#include "system/ZuvMessageDialogs.h"

using namespace zuv;
using platform::TScriptedDialogHost;

namespace {

struct TitleGuard {
    explicit TitleGuard(std::string_view t) { SetApplicationTitle(t); }
    ~TitleGuard() { SetApplicationTitle(""); }
};

std::string S(const char8_t* u) { return Cp932(u); }

}  // namespace

TEST(MessageDialogs, ResultsByButtonAndClose) {
    struct Case {
        const char* name;
        int (*ask)(platform::IDialogHost&);
        const char* answer;  // nullptr: nothing queued (the window is closed)
        int expected;
    };
    auto q = [](platform::IDialogHost& h) { return AskQuestion(h, std::nullopt, "body"); };
    auto c = [](platform::IDialogHost& h) { return AskChoice(h, std::nullopt, "body"); };
    auto e = [](platform::IDialogHost& h) { return AskExit(h, std::nullopt, "body"); };
    const Case cases[] = {
        {"question yes", q, "Yes", 1}, {"question no", q, "No", 0}, {"question closed", q, nullptr, 0},
        {"choice yes", c, "Yes", 1},   {"choice no", c, "No", 0},   {"choice cancel", c, "Cancel", -1},
        {"choice closed", c, nullptr, 0},
        // The exit question's buttons: exit text "Yes", reset "No", cancel "Cancel".
        {"exit exit", e, "Yes", 1},    {"exit reset", e, "No", 0},  {"exit cancel", e, "Cancel", -1},
        {"exit closed", e, nullptr, -1}, {"by number", c, "-1", -1},
    };
    for (const auto& k : cases) {
        TScriptedDialogHost host;
        if (k.answer) host.QueueAnswer(k.answer);
        EXPECT_EQ(k.ask(host), k.expected) << k.name;
        ASSERT_EQ(host.Shown().size(), 1u) << k.name;
        EXPECT_EQ(host.Shown()[0].answered, k.answer != nullptr) << k.name;
    }
}

TEST(MessageDialogs, EmptyBodyShowsNothingAndAnswersYes) {
    TScriptedDialogHost host;
    host.QueueAnswer("No");
    EXPECT_EQ(AskQuestion(host, std::nullopt, ""), 1);
    EXPECT_EQ(AskChoice(host, std::nullopt, ""), 1);
    EXPECT_EQ(AskExit(host, std::nullopt, ""), 1);
    ShowNotice(host, std::nullopt, "");
    EXPECT_TRUE(host.Shown().empty());
    EXPECT_EQ(host.PendingAnswers(), 1u);
}

TEST(MessageDialogs, ButtonOrderAndDefaults) {
    TScriptedDialogHost host;
    ShowNotice(host, std::string("c"), "b");
    AskChoice(host, std::string("c"), "b");
    AskExit(host, std::string("c"), "b");
    ASSERT_EQ(host.Shown().size(), 3u);
    EXPECT_EQ(host.Shown()[0].formName, "TDialog1Button");
    EXPECT_EQ(host.Shown()[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(host.Shown()[1].buttons, (std::vector<std::string>{"Cancel", "Yes", "No"}));
    EXPECT_EQ(host.Shown()[2].formName, "TExitDialog");
    EXPECT_EQ(host.Shown()[2].buttons, (std::vector<std::string>{"No", "Yes", "Cancel"}));  // reset, exit, cancel
    TMessageDialog exitDlg(TMessageDialogKind::kExit, "c", "b", {"x", "r", "c"});
    platform::TMessageForm f = exitDlg.Form();
    EXPECT_EQ(f.buttons[f.focusButton].result, -1);  // cancel has the focus
    EXPECT_TRUE(f.closeBox);
    EXPECT_EQ(f.width, 425);
}

TEST(MessageDialogs, Placeholders) {
    TitleGuard title(S(u8"ゲーム"));
    // Ordinary dialogs: %%%app only in the caption, %%%n only in the body.
    TMessageDialog q(TMessageDialogKind::kTwoButton, "%%%app:%%%n", "a%%%nb %%%app", {"Y%%%n", "N"});
    EXPECT_EQ(q.Caption(), S(u8"ゲーム") + ":%%%n");
    EXPECT_EQ(q.Body(), "a\r\nb %%%app");
    EXPECT_EQ(q.Buttons()[0].caption, "Y%%%n");
    // The exit dialog replaces both everywhere.
    TMessageDialog e(TMessageDialogKind::kExit, "%%%app", "%%%app%%%N!", {"%%%app", "r%%%n", "c"});
    EXPECT_EQ(e.Caption(), S(u8"ゲーム"));
    EXPECT_EQ(e.Body(), S(u8"ゲーム") + "\r\n!");
    EXPECT_EQ(e.Buttons()[1].caption, S(u8"ゲーム"));
    EXPECT_EQ(e.Buttons()[0].caption, "r\r\n");
    // An absent caption is the title.
    TScriptedDialogHost host;
    ShowNotice(host, std::nullopt, "x");
    EXPECT_EQ(host.Shown().at(0).caption, S(u8"ゲーム"));
}

TEST(MessageDialogs, HotKeys) {
    EXPECT_EQ(HotKeyOf("Yes(Y)"), "Y");
    EXPECT_EQ(HotKeyOf("none"), "");
    EXPECT_EQ(HotKeyOf("a(b(c)"), "b");
    EXPECT_EQ(HotKeyOf(S(u8"はい(は)")), S(u8"は"));
    EXPECT_EQ(HotKeyOf(S(u8"表(")), "");

    TMessageDialog two(TMessageDialogKind::kTwoButton, "", "b", {"Yes(Y)", "No(N)"});
    struct Case {
        const char* key;
        std::optional<int> result;
    } cases[] = {{"y", 1}, {"Y", 1}, {"n", 0}, {"N", 0}, {"x", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(two.KeyTyped(c.key), c.result) << c.key;

    // Every match clicks its button, so with the same key on several buttons the last in the
    // kind's order stands: two buttons try no, yes; three no, yes, cancel; exit cancel, exit, reset.
    EXPECT_EQ(TMessageDialog(TMessageDialogKind::kTwoButton, "", "b", {"(a)", "(A)"}).KeyTyped("a"), 1);
    EXPECT_EQ(TMessageDialog(TMessageDialogKind::kThreeButton, "", "b", {"(a)", "(a)", "(a)"}).KeyTyped("a"), -1);
    EXPECT_EQ(TMessageDialog(TMessageDialogKind::kExit, "", "b", {"(a)", "(a)", "(a)"}).KeyTyped("a"), 0);
    // Double-byte hot key.
    EXPECT_EQ(TMessageDialog(TMessageDialogKind::kThreeButton, "", "b", {S(u8"はい(は)"), "No", "C"}).KeyTyped(S(u8"は")), 1);

    // The scripted host takes an answer that names no button as a typed key.
    TScriptedDialogHost host;
    host.QueueAnswer("n");
    EXPECT_EQ(AskQuestion(host, std::nullopt, "b", std::string("Yes(Y)"), std::string("No(N)")), 0);
    host.QueueAnswer("Yes");  // a caption before its hot-key part
    EXPECT_EQ(AskQuestion(host, std::nullopt, "b", std::string("Yes(Y)"), std::string("No(N)")), 1);
}

TEST(ScriptedDialogHost, UnansweredStopsHeadlessRunNamingTheDialog) {
    TScriptedDialogHost tests;  // not a headless run: answers as closed, goes on
    EXPECT_EQ(AskExit(tests, std::string("c"), "b"), -1);
    EXPECT_FALSE(tests.RunStopped());

    TScriptedDialogHost headless(true);
    EXPECT_TRUE(headless.QueueAnswers("# comment\n\nYes\r\n", nullptr));
    EXPECT_EQ(AskQuestion(headless, std::string("Q"), "first"), 1);
    EXPECT_FALSE(headless.RunStopped());
    EXPECT_EQ(AskQuestion(headless, std::string("Q"), S(u8"保存しますか？%%%n二行目")), 0);
    ASSERT_TRUE(headless.RunStopped());
    EXPECT_EQ(headless.StopMessage(),
              "no answer queued for the dialog TDialog2Button \"Q\": 保存しますか？  二行目");

    std::string why;
    EXPECT_FALSE(headless.QueueAnswers("ok\n\xff\n", &why));
    EXPECT_EQ(why, "line 2: not UTF-8 text");
}
