// The composed pictures of a thread's next frames, for tests that compare a game with a copy of
// it (a saved game loaded, say) frame by frame.
#pragma once
#include <string>
#include <vector>

#include "headless/ZuvTestGame.h"
#include "headless/ZuvTestGraphic.h"

namespace zuv::test {

// Runs `n` frames of `ms` each; after each one every band is redrawn and the screen's pixels kept.
inline std::vector<std::string> NextComposedFrames(TTestThread& t, TTestGraphic& graphic, int n, int32_t ms) {
    std::vector<std::string> frames;
    for (int i = 0; i < n; ++i) {
        t.Frame(ms);
        graphic.Cells().MarkAllDirty();
        t->ThreadDraw(false, true, nullptr, 100000);
        const TARGB8888& screen = graphic.Cells().Screen();
        frames.emplace_back(reinterpret_cast<const char*>(screen.Pixels()),
                            size_t(screen.Width()) * size_t(screen.Height()) * 4);
    }
    return frames;
}

}  // namespace zuv::test
