// A private X server for the tests that open real SDL windows. Include it from one source file
// of a test executable: it also carries that executable's leak suppression.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/VirtualXServer.h"

// SDL keeps a session-bus connection (screen saver, input methods) whose buffer the bus library
// never frees; it is not the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace zuv::testsupport {

// Starts Xvfb with one width x height screen and points SDL at it; null with the reason in `error`.
inline std::unique_ptr<platform::TVirtualXServer> StartXServerForSdl(int width, int height, std::string& error) {
    auto server = platform::TVirtualXServer::Start(width, height, error);
    if (!server) return server;
    server->MakeDefault();
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's GL driver deadlocks in its configuration parser under the address sanitizer;
    // SDL's software renderer shows the same picture.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
    return server;
}

}  // namespace zuv::testsupport
