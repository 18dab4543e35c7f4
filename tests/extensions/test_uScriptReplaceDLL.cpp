// Loading the script-replacement library from the game root's DLL folder and rewriting lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "extensions/uScriptReplaceDLL.h"
#include "platform/GameFiles.h"
#include "platform/SharedLibrary.h"

namespace fs = std::filesystem;
using namespace zuv;

namespace {

struct ReplaceLibrary : ::testing::Test {
    fs::path root, previous;
    void SetUp() override {
        root = fs::temp_directory_path() / ("zuv-scrrep-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "DLL");
        previous = platform::GameRoot();
        platform::SetGameRoot(root);
    }
    void TearDown() override {
        FreeScriptReplace();
        platform::SetGameRoot(previous);
        fs::remove_all(root);
    }
    void Install(const char* built, const char* as) { fs::copy_file(built, root / "DLL" / as); }
};

TEST_F(ReplaceLibrary, WithoutALibraryLinesStayAsTheyAre) {
    EXPECT_FALSE(LoadScriptReplace(kScriptReplaceLibraryName));
    EXPECT_FALSE(ScriptReplaceLoaded());
    EXPECT_EQ(ScriptReplace("\\cal,a=1"), "\\cal,a=1");
}

TEST_F(ReplaceLibrary, LoadsOnlyABareNameFromTheDllFolder) {
    Install(ZUV_TEST_SCRREP, "SCRREP.so");
    fs::create_directories(root / "DLL" / "sub");
    fs::copy_file(ZUV_TEST_SCRREP, root / "DLL" / "sub" / "x.so");
    fs::copy_file(ZUV_TEST_SCRREP, root / "outside.so");
    for (const char* name : {"sub/x.so", "sub\\x.so", "../outside.so", "..", "", "/tmp/x.so"}) {
        EXPECT_FALSE(LoadScriptReplace(name)) << name;
        EXPECT_FALSE(ScriptReplaceLoaded()) << name;
    }
    ASSERT_TRUE(LoadScriptReplace("scrrep.SO"));  // the folder entry is matched without case
    EXPECT_TRUE(fs::path(ScriptReplaceModuleName()).is_absolute());
    platform::TSharedLibrary lib;
    EXPECT_FALSE(lib.Open("DLL/SCRREP.so"));  // relative paths are never handed to the loader
}

TEST_F(ReplaceLibrary, RewritesLinesInItsFixedBuffer) {
    Install(ZUV_TEST_SCRREP, "SCRREP.so");
    ASSERT_TRUE(LoadScriptReplace(kScriptReplaceLibraryName));
    EXPECT_EQ(ScriptReplace("\\cal,a=1"), "\\CAL,A=1");
    EXPECT_EQ(ScriptReplace("\\cal,SWAPME"), "\\cal,x=42");
    // Long lines reach the library cut to 1023 bytes.
    EXPECT_EQ(ScriptReplace(std::string(2000, 'a')), std::string(1023, 'A'));
    // A library that leaves no terminating zero gives the whole buffer, no more.
    EXPECT_EQ(ScriptReplace("FILL"), std::string(1024, 'f'));
    FreeScriptReplace();
    EXPECT_EQ(ScriptReplace("abc"), "abc");
}

TEST_F(ReplaceLibrary, ALibraryWithoutTheEntryPointIsRefused) {
    Install(ZUV_TEST_SCRREP_NOENTRY, "SCRREP.so");
    EXPECT_FALSE(LoadScriptReplace(kScriptReplaceLibraryName));
    EXPECT_FALSE(ScriptReplaceLoaded());
    // A loaded library is released when another load fails.
    fs::remove(root / "DLL" / "SCRREP.so");
    Install(ZUV_TEST_SCRREP, "SCRREP.so");
    ASSERT_TRUE(LoadScriptReplace(kScriptReplaceLibraryName));
    EXPECT_FALSE(LoadScriptReplace("missing.so"));
    EXPECT_FALSE(ScriptReplaceLoaded());
}

}  // namespace
