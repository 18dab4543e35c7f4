// The rows of a back buffer written since the last presentation, handed out as merged ranges.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zuv::platform {

struct TRowSpan {
    int top = 0;
    int bottom = 0;  // exclusive
    bool operator==(const TRowSpan&) const = default;
};

class TDirtyRows {
public:
    void Resize(int height) { rows_.assign(size_t(std::max(0, height)), 1); }
    void Mark(int top, int bottom) {
        top = std::max(top, 0);
        bottom = std::min(bottom, int(rows_.size()));
        for (int y = top; y < bottom; ++y) rows_[size_t(y)] = 1;
    }
    void MarkAll() { std::fill(rows_.begin(), rows_.end(), uint8_t(1)); }
    // The marked rows as ascending, non-touching ranges; the marks are cleared.
    std::vector<TRowSpan> Take() {
        std::vector<TRowSpan> out;
        const int h = int(rows_.size());
        for (int y = 0; y < h;) {
            if (!rows_[size_t(y)]) { ++y; continue; }
            int e = y;
            while (e < h && rows_[size_t(e)]) rows_[size_t(e++)] = 0;
            out.push_back({y, e});
            y = e;
        }
        return out;
    }

private:
    std::vector<uint8_t> rows_;
};

}  // namespace zuv::platform
