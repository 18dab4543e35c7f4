/*
 * Checks the message table, placeholder expansion and the error log through their public
 * functions, with real files under a temporary game root. The log, its error flag, the message
 * table and the application title are process-wide, so the fixture resets them before each test;
 * the placeholder cases need none of that state and run without it. Table tests load text and then
 * look keys up in any letter case. Log tests write lines and compare what reached the file, the
 * lines kept in memory and the observer.
 */
#include "foundation/ErrorLogLib.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/uDataSource.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;
using namespace zuv;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh game root per test, and the process-wide state put back to its start values.
struct LogFixture : ::testing::Test {
    fs::path root;
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests of one
        // process share the path, so it is removed and created anew here even if an earlier run
        // left files behind.
        root = fs::temp_directory_path() / ("zuv-errorlog-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        platform::SetGameRoot(root);
        // One test sets an empty name, which keeps lines out of the file, so the usual name has to
        // be put back before the next test reads it.
        SetErrorLogFileName("ERRORLOG.txt");
        ResetErrorLog();
        ClearErrorRaised();
        MessageTable().Clear();
        SetApplicationTitle("");
    }
    void TearDown() override {
        // The observer a test installs captures that test's locals by reference, so it must be
        // gone before anything else is logged.
        SetLogObserver(nullptr);
        ResetErrorLog();
        ClearErrorRaised();
        // The root is pointed at a folder that still exists before the temporary one is deleted.
        platform::SetGameRoot(fs::current_path());
        fs::remove_all(root);
    }
    std::string LogFile() const { return ReadAll(root / "ERRORLOG.txt"); }
};

struct FakeSource : TDataSource {
    std::map<std::string, std::string> files;
    TMemoryStreamPtr OpenData(const std::string& name) override {
        auto it = files.find(name);
        return it == files.end() ? nullptr : std::make_unique<TMemoryStream>(it->second);
    }
    // The map compares names byte for byte, so this source answers only to the exact spelling. An
    // empty string means not found.
    std::string ResolveDataName(const std::string& name) override { return files.count(name) ? name : ""; }
};

}  // namespace

// ---- message table -------------------------------------------------------------------------------

TEST_F(LogFixture, MessageTableLoadsFromTheStreamPosition) {
    TMemoryStream s(std::string("skipped=1\r\nok=Close\r\nEXIT_Text=Quit? a=b\r\n"));
    // "skipped=1" and its line end take 9 + 2 = 11 bytes, so loading starts at "ok=Close" and the
    // first line never reaches the table.
    s.Seek(11);
    LoadMessageTable(&s);
    EXPECT_EQ(MessageText("OK"), "Close");
    // Only the first "=" separates key from text; the second one stays in the value.
    EXPECT_EQ(MessageText("exit_text"), "Quit? a=b");
    EXPECT_EQ(MessageText("skipped"), "");
    EXPECT_EQ(MessageText("EXIT_no"), "");

    LoadMessageTable(nullptr);  // leaves the table as it was
    EXPECT_EQ(MessageText("OK"), "Close");
    TMemoryStream other(std::string("RESET_Text=Again"));
    LoadMessageTable(&other);  // replaces the whole table
    EXPECT_EQ(MessageText("OK"), "");
    EXPECT_EQ(MessageText("reset_text"), "Again");
}

TEST_F(LogFixture, EarlyTableIsTheLooseFileInAnyLetterCase) {
    EXPECT_FALSE(LoadEarlyMessageTable());
    fs::create_directories(root / "gamedata" / "SYSTEM");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded below.
    std::ofstream(root / "gamedata" / "SYSTEM" / "message.dat", std::ios::binary)
        << "OK=" << Cp932(u8"はい") << "\r\n";
    EXPECT_TRUE(LoadEarlyMessageTable());
    EXPECT_EQ(MessageText("ok"), Cp932(u8"はい"));
}

TEST_F(LogFixture, GameTablePrefersMessageDatOverMessageTxt) {
    FakeSource src;
    MessageTable().Load("OK=early");
    // A source without either file, and no source at all, report false and must leave the early
    // table in place.
    EXPECT_FALSE(LoadGameMessageTable(&src));
    EXPECT_FALSE(LoadGameMessageTable(nullptr));
    EXPECT_EQ(MessageText("OK"), "early");

    src.files["System\\etc\\Message.txt"] = "OK=txt";
    EXPECT_TRUE(LoadGameMessageTable(&src));
    EXPECT_EQ(MessageText("OK"), "txt");
    // Message.txt is still present, so getting "dat" proves the order of preference and not just
    // that the file was found.
    src.files["System\\etc\\Message.dat"] = "OK=dat";
    EXPECT_TRUE(LoadGameMessageTable(&src));
    EXPECT_EQ(MessageText("OK"), "dat");
}

// ---- placeholders --------------------------------------------------------------------------------

TEST(Placeholders, OneCaseFreePassOverWholeCharacters) {
    struct Case {
        std::string text, placeholder, value, want;
    };
    const std::string a = Cp932(u8"ア");  // 83 41: its trail byte is "A"
    const std::string so = Cp932(u8"ソ");  // 83 5C: its trail byte is "\"
    const Case cases[] = {
        {"%%%app - %%%APP!", "%%%app", "Game", "Game - Game!"},
        {"%%%App%%%aPp", "%%%app", "G", "GG"},
        // The inserted text is never searched again.
        {"%%%app", "%%%app", "%%%APP%%%app", "%%%APP%%%app"},
        {"x%%%apy", "%%%app", "G", "x%%%apy"},
        {"line%%%nnext", "%%%n", "\r\n", "line\r\nnext"},
        {a + "A", "a", "_", a + "_"},
        {so + "\\", "\\", "/", so + "/"},
        // A placeholder that ends in a lone lead byte must not take half of a character.
        {"x" + a, "x\x83", "_", "x" + a},
        {"abc", "", "_", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplacePlaceholder(c.text, c.placeholder, c.value), c.want) << c.text;
}

TEST_F(LogFixture, ExpandAppNameUsesTheTitle) {
    SetApplicationTitle(Cp932(u8"物語"));
    EXPECT_EQ(ExpandAppName("%%%APP - %%%app"), Cp932(u8"物語 - 物語"));
    EXPECT_EQ(ApplicationTitle(), Cp932(u8"物語"));
}

// ---- error log -----------------------------------------------------------------------------------

TEST_F(LogFixture, FirstLineTruncatesLaterLinesAppend) {
    std::ofstream(root / "ERRORLOG.txt", std::ios::binary) << "old run\r\n";
    LogLine("first");
    EXPECT_EQ(LogFile(), "first\r\n");
    LogError(Cp932(u8"未定義の命令"));
    // An empty line still writes its line end and counts as a line, hence the doubled line end and
    // the count of three.
    LogLine("");
    EXPECT_EQ(LogFile(), "first\r\n[ERROR]:" + Cp932(u8"未定義の命令") + "\r\n\r\n");
    EXPECT_EQ(ErrorLogLines().size(), 3u);

    // The reset empties the lines in memory and also makes the next line truncate the file again,
    // so "first" is gone from it below.
    ResetErrorLog();
    EXPECT_TRUE(ErrorLogLines().empty());
    LogLine("after reset");
    LogLine("more");
    EXPECT_EQ(LogFile(), "after reset\r\nmore\r\n");
}

TEST_F(LogFixture, LogErrorRaisesTheFlag) {
    EXPECT_FALSE(ErrorRaised());
    LogLine("plain lines do not raise it");
    EXPECT_FALSE(ErrorRaised());
    LogError("bad");
    EXPECT_TRUE(ErrorRaised());
    EXPECT_EQ(ErrorLogLines().back(), "[ERROR]:bad");
    ClearErrorRaised();
    EXPECT_FALSE(ErrorRaised());
}

TEST_F(LogFixture, FileErrorsAreSwallowed) {
    // A folder where the log should be makes every open fail (also when running as root).
    fs::create_directories(root / "ERRORLOG.txt");
    EXPECT_NO_THROW(LogError("lost"));
    EXPECT_NO_THROW(LogLine("lost too"));
    // The flag and the lines in memory do not depend on the file: both are updated although
    // nothing could be written.
    EXPECT_TRUE(ErrorRaised());
    EXPECT_EQ(ErrorLogLines().size(), 2u);

    platform::SetGameRoot(root / "does" / "not" / "exist");
    EXPECT_NO_THROW(LogLine("no folder"));
}

TEST_F(LogFixture, ObserverSeesLinesAndAnEmptyNameKeepsThemInMemory) {
    SetErrorLogFileName("");
    std::vector<std::string> seen;
    SetLogObserver([&](const std::string& line) { seen.push_back(line); });
    LogError("x");
    LogLine("y");
    EXPECT_EQ(seen, (std::vector<std::string>{"[ERROR]:x", "y"}));
    EXPECT_FALSE(fs::exists(root / "ERRORLOG.txt"));
    // Restoring returns the observer that was installed.
    const TLogObserver previous = SetLogObserver(nullptr);
    ASSERT_TRUE(previous);
    // Calling the returned observer directly adds to the same vector, which shows it is the one
    // installed above.
    previous("z");
    EXPECT_EQ(seen.back(), "z");
}
