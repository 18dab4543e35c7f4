// Where a script may write the disk files it names: inside the game root and inside the user
// folders only, never through "..", a drive, a NUL or a link that leads out; and the user folders
// read from the XDG configuration.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Desktop.h"
#include "platform/GameFiles.h"

namespace zuv::platform {
namespace {
namespace fs = std::filesystem;

// Builds a throwaway game root, home and outside folder under one temporary base, then points the
// process at them through SetGameRoot and HOME. The process id in the name keeps parallel runs
// apart.
struct ScriptPaths : ::testing::Test {
    fs::path base, root, home, elsewhere;
    std::string oldHome;
    void SetUp() override {
        base = fs::temp_directory_path() / ("zuv-desktop-" + std::to_string(::getpid()));
        root = base / "game";
        home = base / "home";
        elsewhere = base / "elsewhere";
        for (const fs::path& p : {root / "SaveData", home / ".config", home / "Pictures", elsewhere}) fs::create_directories(p);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it. One entry uses $HOME and the other an absolute path, to cover both
        // forms; the docs folder is named here but not created.
        std::ofstream(home / ".config" / "user-dirs.dirs") << "# comment\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
                                                          << "XDG_DOCUMENTS_DIR=\"" << (base / "docs").string() << "\"\n";
        // Both links sit inside permitted folders but lead to a forbidden one, so a check on the
        // text of the path alone would let them through.
        fs::create_directory_symlink(elsewhere, root / "out");
        fs::create_directory_symlink(elsewhere, home / "Pictures" / "away");
        if (const char* h = std::getenv("HOME")) oldHome = h;
        setenv("HOME", home.c_str(), 1);
        // With these unset, lookups fall back to the folders under the test's HOME rather than the
        // developer's own settings.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        SetGameRoot(root);
    }
    void TearDown() override {
        if (!oldHome.empty()) setenv("HOME", oldHome.c_str(), 1);
        // remove_all deletes the links themselves and does not follow them.
        fs::remove_all(base);
    }
};

TEST_F(ScriptPaths, WritesStayInsideTheRootAndTheUserFolders) {
    // The name is a std::string, not a char pointer, so that the case with an embedded NUL keeps
    // its full length. The third field is a part of the expected reason, and is compared for
    // refused names.
    const struct {
        std::string name;
        bool allowed;
        const char* why;
    } cases[] = {
        {"list.txt", true, ""},
        {"SaveData\\list.txt", true, ""},
        {"savedata/sub.txt", true, ""},
        {(home / "Pictures" / "wall.png").string(), true, ""},
        {(home / "Pictures").string() + "\\wall.png", true, ""},  // the form \gsf gives, plus a name
        {(base / "docs" / "x.txt").string(), true, ""},           // an absolute user folder
        {(elsewhere / "x.txt").string(), false, "outside the game folder"},
        {(home / "x.txt").string(), false, "outside the game folder"},  // home itself is no user folder
        {"..\\x.txt", false, "climbs out"},
        {"SaveData\\..\\..\\x.txt", false, "climbs out"},
        {(home / "Pictures" / ".." / "x.txt").string(), false, "climbs out"},
        {"out\\x.txt", false, "outside the game folder"},              // a link inside the root leading out
        {(home / "Pictures" / "away" / "x.txt").string(), false, "outside the game folder"},
        {"c:\\x.txt", false, "drive"},
        {"\\x.txt", false, "root folder"},
        {std::string("a\0b", 3), false, "NUL"},
        {"", false, "no file name"},
    };
    // Checking the reason as well as the refusal shows that the intended rule fired:
    // Pictures/../x.txt must fail for its "..", although the place it resolves to is forbidden
    // too.
    for (const auto& k : cases) {
        std::string why;
        const auto p = ScriptWritePath(k.name, &why);
        EXPECT_EQ(p.has_value(), k.allowed) << k.name << ": " << why;
        if (!k.allowed) {
            EXPECT_NE(why.find(k.why), std::string::npos) << k.name << ": " << why;
        }
    }
    std::string why;
    ASSERT_TRUE(WriteScriptDiskFile("SaveData\\w.txt", "abc", &why)) << why;
    // Read back through the real path rather than the tested functions, which proves where the
    // bytes landed.
    std::ifstream in(root / "SaveData" / "w.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(WriteScriptDiskFile("out\\w.txt", "abc", &why));
    // The refusal has to come before the file is opened, or an empty file would be left behind the
    // link.
    EXPECT_FALSE(fs::exists(elsewhere / "w.txt"));
}

TEST_F(ScriptPaths, SpecialFoldersComeFromTheUserFolderFile) {
    EXPECT_EQ(SpecialFolder(TSpecialFolder::kPictures), home / "Pictures");
    EXPECT_EQ(SpecialFolder(TSpecialFolder::kDocuments), base / "docs");
    // A folder missing from the file yields no value; there is no guessed default such as
    // home/Music.
    EXPECT_FALSE(SpecialFolder(TSpecialFolder::kMusic)) << "not set";
    EXPECT_EQ(SpecialFolder(TSpecialFolder::kAppData), home / ".local" / "share");
    EXPECT_FALSE(SpecialFolder(12345));
    // This folder does not exist, so the lookup must come back empty instead of falling back to
    // home/.config.
    setenv("XDG_CONFIG_HOME", (base / "none").c_str(), 1);
    EXPECT_FALSE(SpecialFolder(TSpecialFolder::kPictures)) << "the file is looked up under XDG_CONFIG_HOME";
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zuv::platform
