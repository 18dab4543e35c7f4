// The input timeline of a headless run (zuv --input FILE): one event a line, applied before the
// frame it names is stepped. Frames count from 1; blank lines and lines starting with "#" are
// skipped.
//
//     10 click            a decision click (no position)
//     10 click 120 200    a click at a client position
//     12 move 100 100     the pointer moves to a client position
//     14 key 13 down      a virtual key goes down (or up)
//     16 wheel -120       wheel steps
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zuv {

class TZuvScript;
namespace platform {
class TMemoryInput;
}

struct TTimelineEvent {
    enum class TKind { kClick, kMove, kKey, kWheel };
    int64_t frame = 0;
    TKind kind = TKind::kClick;
    bool hasPosition = false;
    int x = 0, y = 0;   // click and move; key: x is the key code, y 1 for down
    int delta = 0;      // wheel
};

// False with "line N: reason" for a line that is not an event; events come out in frame order.
bool ParseInputTimeline(const std::string& text, std::vector<TTimelineEvent>& out, std::string* why);
// Applies the events of `frame` (clicks to the thread, the rest to the in-memory input device).
void ApplyInputEvents(const std::vector<TTimelineEvent>& events, int64_t frame, TZuvScript& thread,
                      platform::TMemoryInput* input);

}  // namespace zuv
