/*
 * Checks that one game folder can be locked by one holder at a time, using a throwaway runtime
 * folder that XDG_RUNTIME_DIR points to. Lock file names are compared first, then three lock
 * objects contend over games a and b, and last a symlink sits in the lock file's place. The
 * environment variable must be set before the first lock call and is put back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/InstanceLock.h"

using zuv::platform::TInstanceLock;
namespace fs = std::filesystem;

TEST(InstanceLock, SecondLockOfTheSameGameIsRefusedUntilReleased) {
    fs::path runtime = fs::temp_directory_path() / ("zuv-lock-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(runtime / "games" / "a");
    fs::create_directories(runtime / "games" / "b");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned; the pointer itself
    // later only tells unset from empty.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // The lock file sits in the runtime folder and names the same game the same way however
    // the path is written.
    fs::path file = TInstanceLock::LockFileFor(runtime / "games" / "a");
    EXPECT_EQ(file.parent_path(), runtime);
    // The empty last part adds a trailing slash, so this is b/../a/ and must name the same file as
    // a.
    EXPECT_EQ(file, TInstanceLock::LockFileFor(runtime / "games" / "b" / ".." / "a" / ""));
    EXPECT_NE(file, TInstanceLock::LockFileFor(runtime / "games" / "b"));

    TInstanceLock first, second, other;
    std::string why;
    EXPECT_EQ(first.Acquire(runtime / "games" / "a", &why), TInstanceLock::TResult::kAcquired) << why;
    // Both objects live in this process, so the refusal has to work between objects, not just
    // between processes.
    EXPECT_EQ(second.Acquire(runtime / "games" / "b" / ".." / "a", &why), TInstanceLock::TResult::kHeldElsewhere);
    EXPECT_NE(why.find("already running"), std::string::npos) << why;
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(other.Acquire(runtime / "games" / "b", &why), TInstanceLock::TResult::kAcquired) << why;
    first.Release();
    // The object refused earlier can be used again once the holder lets go.
    EXPECT_EQ(second.Acquire(runtime / "games" / "a", &why), TInstanceLock::TResult::kAcquired) << why;

    // A link planted where the lock file goes is not followed.
    TInstanceLock planted;
    fs::path victim = runtime / "victim";
    fs::path c = runtime / "games" / "c";
    fs::create_directories(c);
    // The link dangles, since victim is never created: an open that followed it and created the
    // file would make victim appear.
    fs::create_symlink(victim, TInstanceLock::LockFileFor(c));
    EXPECT_EQ(planted.Acquire(c, &why), TInstanceLock::TResult::kFailed);
    EXPECT_FALSE(fs::exists(victim));

    if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    second.Release();
    other.Release();
    fs::remove_all(runtime);
}
