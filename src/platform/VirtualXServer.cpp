/*
 * Runs two outside programs, Xvfb for a private display and ImageMagick's import for reading
 * pixels back, and talks to each through a pipe. Both paths open the pipe, spawn the child, close
 * the parent's copy of the write end and then read with a time limit; that order lets the end of
 * the data be seen when the child exits. A started server belongs to its object, whose destructor
 * stops the process, whereas a capture waits for its child before returning.
 */
#include "platform/VirtualXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <sstream>

// POSIX leaves this declaration to the program. Spawn passes it on, so children see the current
// environment, including a DISPLAY set by MakeDefault.
extern char** environ;

namespace zuv::platform {

namespace {

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty entries are skipped, not read as the current directory.
        if (dir.empty()) continue;
        const std::string p = dir + "/" + program;
        if (access(p.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Starts `argv` (found on the search path, no shell) with stdin and stderr on /dev/null, stdout
// on `stdoutFd` (or /dev/null when -1) and `closeInChild` closed. Other descriptors without
// close-on-exec are inherited. Returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd, int closeInChild) {
    // These actions run in the child, in the order added, before the program starts; the parent's
    // own descriptors stay as they are.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (closeInChild >= 0) posix_spawn_file_actions_addclose(&fa, closeInChild);
    std::vector<char*> args;
    // The pointers refer to the strings in `argv`, which must outlive the spawn call; the closing
    // null marks the end of the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so success is tested against 0.
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Reads from `fd` until `done` says so, the end of the data, or the time is up.
template <class Done>
bool ReadUntil(int fd, std::string& out, int timeoutMs, Done done) {
    // A fixed end time on the steady clock keeps interrupted or repeated polls from extending the
    // limit, and changes to the wall clock do not matter.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    while (!done(out)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // At the end of the data or on a read error, `done` has the last word. What was read so
        // far stays in `out`, whatever the result.
        if (n <= 0) return done(out);
        out.append(buf, size_t(n));
    }
    return true;
}

// Asks politely, polls for up to 200 × 10 ms = 2 s, then kills. Waiting for the child also reaps
// it, so no zombie remains.
void StopChild(pid_t pid) {
    // To kill(), 0 means the caller's own process group and -1 every process it may signal, so
    // neither may get through.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

bool TVirtualXServer::Available() { return OnPath("Xvfb"); }

std::unique_ptr<TVirtualXServer> TVirtualXServer::Start(int width, int height, std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("Xvfb: pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // Xvfb picks a free display number and writes it to the descriptor it is given.
    const std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                           std::to_string(width) + "x" + std::to_string(height) + "x24",
                                           "-nolisten", "tcp", "-noreset"};
    // The write end has no close-on-exec flag, so Xvfb inherits it under the same number as given
    // in `argv`; with the flag set it would have nowhere to report.
    const pid_t pid = Spawn(argv, -1, fds[0]);
    // With this copy closed, an Xvfb that exits early ends the read at once instead of using up
    // the 15 s.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        error = "Xvfb: cannot start the program";
        return nullptr;
    }
    std::string got;
    // The newline shows that the number is complete: the "1" of a half-arrived "12" is not taken
    // for display 1.
    const bool ok = ReadUntil(fds[0], got, 15000, [](const std::string& s) { return s.find('\n') != std::string::npos; });
    close(fds[0]);
    const int number = ok ? std::atoi(got.c_str()) : -1;
    // atoi gives 0 for text that is no number, and 0 is a valid display, so the first character is
    // checked as well.
    if (!ok || number < 0 || got.empty() || got[0] < '0' || got[0] > '9') {
        // No object owns the process yet, so it has to be stopped here.
        StopChild(pid);
        error = "Xvfb: no display number reported within 15 s";
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. From here on the object's
    // destructor ends the process.
    return std::unique_ptr<TVirtualXServer>(new TVirtualXServer(pid, ":" + std::to_string(number)));
}

TVirtualXServer::~TVirtualXServer() { StopChild(pid_); }

// The last argument replaces a DISPLAY that is already set. The change affects the whole process,
// and the destructor does not undo it.
void TVirtualXServer::MakeDefault() const { setenv("DISPLAY", name_.c_str(), 1); }

namespace {

// `window`: an id as import takes it ("0x…") or "root".
bool CaptureX(const std::string& displayName, const std::string& window, int width, int height,
              std::vector<uint32_t>& out, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "window capture: empty size";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("window capture: pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string& id = window;
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "+0+0";
    const std::vector<std::string> argv = {"import", "-display", displayName, "-window", id,
                                           "-crop", geometry, "-depth", "8", "rgb:-"};
    const pid_t pid = Spawn(argv, fds[1], fds[0]);
    // While the parent held this end open, the read below would never meet the end of the data and
    // would run to its time limit.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        error = "window capture: cannot start ImageMagick's import";
        return false;
    }
    // Three bytes per pixel without row padding: 640 × 480 needs 921600.
    const size_t want = size_t(width) * size_t(height) * 3;
    std::string bytes;
    // The condition never holds, so reading goes on to the end of the data or for 30 s. The result
    // is ignored because the exit status and the byte count decide.
    ReadUntil(fds[0], bytes, 30000, [](const std::string&) { return false; });
    // Closed before the wait, so that an import still writing after the time limit gets a broken
    // pipe rather than blocking on a full one.
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "window capture: import of window " + id + " on " + displayName + " failed";
        return false;
    }
    // A window smaller than the requested area gives fewer bytes; rejecting them keeps rows from
    // being shifted. `out` is untouched up to this point.
    if (bytes.size() != want) {
        error = "window capture: got " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(want);
        return false;
    }
    out.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < out.size(); ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + i * 3;
        // Bytes 12 34 56 (hex) become 0xFF123456, with alpha always opaque.
        out[i] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    return true;
}

}  // namespace

bool CaptureXWindow(const std::string& displayName, uint64_t windowId, int width, int height,
                    std::vector<uint32_t>& out, std::string& error) {
    char id[32];
    // import takes the id in hexadecimal: 4194307 becomes 0x400003. The longest 64-bit id needs 19
    // characters with its terminator.
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(windowId));
    return CaptureX(displayName, id, width, height, out, error);
}

bool CaptureXScreen(const std::string& displayName, int width, int height, std::vector<uint32_t>& out,
                    std::string& error) {
    return CaptureX(displayName, "root", width, height, out, error);
}

}  // namespace zuv::platform
