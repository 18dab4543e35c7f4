// A private virtual X server (Xvfb) for tests and benchmarks that need a real window without a
// desktop, and a read-back of a window's pixels from the X server itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuv::platform {

class TVirtualXServer {
public:
    // True when an Xvfb program is on the search path.
    static bool Available();
    // Starts Xvfb on a display number it picks itself, with one screen of width × height at 24
    // bits. Null, with the reason in `error`, when it cannot be started.
    static std::unique_ptr<TVirtualXServer> Start(int width, int height, std::string& error);
    ~TVirtualXServer();
    TVirtualXServer(const TVirtualXServer&) = delete;
    TVirtualXServer& operator=(const TVirtualXServer&) = delete;

    // The display name, such as ":3".
    const std::string& Name() const { return name_; }
    // Points DISPLAY at this server, so that SDL windows opened from now on appear on it.
    void MakeDefault() const;

private:
    TVirtualXServer(int pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    int pid_;
    std::string name_;
};

// Reads what an X server shows of a window (its top-left width × height pixels) as 0xFFRRGGBB
// words, through ImageMagick's "import". False with the reason in `error` when that fails.
bool CaptureXWindow(const std::string& displayName, uint64_t windowId, int width, int height,
                    std::vector<uint32_t>& out, std::string& error);
// The same for the top-left width × height pixels of the whole screen (for windows of another
// process, whose id the caller does not know).
bool CaptureXScreen(const std::string& displayName, int width, int height, std::vector<uint32_t>& out,
                    std::string& error);

}  // namespace zuv::platform
