// One running copy per game: an exclusive flock on a lock file named after the game root, in
// $XDG_RUNTIME_DIR (or the temporary folder). The lock is taken atomically and goes with the
// process, so a crashed run leaves nothing that refuses the next one.
#pragma once
#include <filesystem>
#include <string>

namespace zuv::platform {

class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock() { Release(); }
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    enum class TResult { kAcquired, kHeldElsewhere, kFailed };
    // `why` names the lock file and the reason when the result is not kAcquired.
    TResult Acquire(const std::filesystem::path& gameRoot, std::string* why = nullptr);
    void Release();
    bool Held() const { return fd_ >= 0; }

    // The lock file of a game root (the root made absolute and canonical where it exists).
    static std::filesystem::path LockFileFor(const std::filesystem::path& gameRoot);

private:
    int fd_ = -1;
};

}  // namespace zuv::platform
