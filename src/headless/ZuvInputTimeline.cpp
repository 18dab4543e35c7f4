/*
 * Turns the text of an input timeline into events sorted by frame, then feeds them to a running
 * script one frame at a time. The parser works line by line through a local failure helper and
 * hands back either the whole timeline or an empty list. The second function keeps no position of
 * its own: it picks out the events whose frame matches, so the caller must pass each frame once,
 * before stepping it.
 */
#include "headless/ZuvInputTimeline.h"

#include <algorithm>
#include <sstream>

#include "platform/MemoryInput.h"
#include "script/ZuvScriptLib.h"

namespace zuv {

bool ParseInputTimeline(const std::string& text, std::vector<TTimelineEvent>& out, std::string* why) {
    out.clear();
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // Returning false from here lets each check leave with a single return. Clearing the list
    // drops the events of earlier lines, so a caller never sees half a timeline.
    auto fail = [&](const std::string& reason) {
        if (why) *why = "line " + std::to_string(lineNo) + ": " + reason;
        out.clear();
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        TTimelineEvent e;
        try {
            size_t used = 0;
            e.frame = std::stoll(first, &used);
            // stoll stops at the first character that is not a digit, so "12abc" would pass as 12;
            // comparing the used length with the word's length rejects it.
            if (used != first.size() || e.frame < 1) return fail("the frame must be a number from 1");
        } catch (const std::exception&) {
            return fail("the frame must be a number from 1");
        }
        std::string kind;
        words >> kind;
        std::vector<long long> nums;
        std::string word;
        std::string state;
        // Arguments are sorted by form, not by place: numbers go to nums, and a word stoll throws
        // on may be the key state. "key 13 down" gives nums {13} and state "down", and "key down
        // 13" gives the same.
        while (words >> word) {
            try {
                size_t used = 0;
                long long v = std::stoll(word, &used);
                // The range keeps the later casts from long long to int free of loss.
                if (used != word.size() || v < -1000000 || v > 1000000) return fail("bad number \"" + word + "\"");
                nums.push_back(v);
            } catch (const std::exception&) {
                // The empty-state test admits one state word, so "key 13 down up" fails on "up".
                if (kind == "key" && state.empty() && (word == "down" || word == "up")) {
                    state = word;
                    continue;
                }
                return fail("bad argument \"" + word + "\"");
            }
        }
        // A click takes no numbers or two; "click 120" matches no branch and ends in the error at
        // the bottom.
        if (kind == "click" && (nums.empty() || nums.size() == 2)) {
            e.kind = TTimelineEvent::TKind::kClick;
            e.hasPosition = nums.size() == 2;
            if (e.hasPosition) e.x = int(nums[0]), e.y = int(nums[1]);
        } else if (kind == "move" && nums.size() == 2) {
            e.kind = TTimelineEvent::TKind::kMove;
            e.hasPosition = true;
            e.x = int(nums[0]), e.y = int(nums[1]);
        } else if (kind == "key" && nums.size() == 1 && !state.empty() && nums[0] >= 0 && nums[0] < 256) {
            e.kind = TTimelineEvent::TKind::kKey;
            e.x = int(nums[0]);
            e.y = state == "down";
        } else if (kind == "wheel" && nums.size() == 1) {
            e.kind = TTimelineEvent::TKind::kWheel;
            e.delta = int(nums[0]);
        } else {
            return fail("expected \"click [X Y]\", \"move X Y\", \"key CODE down|up\" or \"wheel STEPS\"");
        }
        out.push_back(e);
    }
    // Lines may stand in any frame order. The sort must be stable because events of one frame have
    // to keep their order in the text, such as a move followed by a key press.
    std::stable_sort(out.begin(), out.end(), [](const TTimelineEvent& a, const TTimelineEvent& b) { return a.frame < b.frame; });
    return true;
}

void ApplyInputEvents(const std::vector<TTimelineEvent>& events, int64_t frame, TZuvScript& thread,
                      platform::TMemoryInput* input) {
    for (const auto& e : events) {
        if (e.frame != frame) continue;
        switch (e.kind) {
            case TTimelineEvent::TKind::kClick:
                // A click without a position is the decision key's click.
                thread.Click(e.hasPosition ? e.x : -65536, e.hasPosition ? e.y : -65536, false);
                break;
            case TTimelineEvent::TKind::kMove:
                // Without an in-memory device, moves, keys and wheel steps are dropped, while
                // clicks still reach the thread.
                if (input) input->MoveTo(e.x, e.y);
                break;
            case TTimelineEvent::TKind::kKey:
                if (input) e.y ? input->Press(e.x) : input->Release(e.x);
                break;
            case TTimelineEvent::TKind::kWheel:
                if (input) input->Wheel(e.delta);
                break;
        }
    }
}

}  // namespace zuv
