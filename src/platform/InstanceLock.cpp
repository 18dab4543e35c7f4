#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zuv::platform {
namespace {

std::filesystem::path LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime == '/' && std::filesystem::is_directory(runtime, ec)) return runtime;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

// The folder's last name, readable, followed by a hash of the whole path, so that two games of the
// same folder name in different places do not refuse each other.
std::string LockName(const std::filesystem::path& root) {
    std::string full = root.string();
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : full) h = (h ^ c) * 1099511628211ull;
    std::string base = root.filename().string();
    if (base.empty()) base = "root";
    for (char& c : base)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) c = '_';
    if (base.size() > 64) base.resize(64);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "zuv-" + base + "-" + hex + ".lock";
}

}  // namespace

std::filesystem::path TInstanceLock::LockFileFor(const std::filesystem::path& gameRoot) {
    std::error_code ec;
    std::filesystem::path root = std::filesystem::weakly_canonical(std::filesystem::absolute(gameRoot, ec), ec);
    if (ec) root = gameRoot.lexically_normal();
    if (root.has_relative_path() && root.filename().empty()) root = root.parent_path();
    return LockFolder() / LockName(root);
}

TInstanceLock::TResult TInstanceLock::Acquire(const std::filesystem::path& gameRoot, std::string* why) {
    Release();
    std::filesystem::path file = LockFileFor(gameRoot);
    // No following a link planted in a shared temporary folder; private to the user.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why) *why = file.string() + ": cannot open the lock file: " + std::strerror(errno);
        return TResult::kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            if (why) *why = file.string() + ": the game " + gameRoot.string() + " is already running";
            return TResult::kHeldElsewhere;
        }
        if (why) *why = file.string() + ": cannot lock: " + std::strerror(err);
        return TResult::kFailed;
    }
    fd_ = fd;
    return TResult::kAcquired;
}

void TInstanceLock::Release() {
    if (fd_ < 0) return;
    // The file stays: removing it would let a third run lock a new file while a second still
    // waits on the old one.
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace zuv::platform
