/*
 * Plays input from memory in place of a real window. State changes either at once through the
 * direct calls or through queued events, which PumpEvents applies while their time is at or before
 * the clock. Both routes end in the same key, pointer, wheel and focus state, so readers cannot
 * tell them apart. Focus changes wait in a list until the next pump hands them out.
 */
#include "platform/MemoryInput.h"

#include <algorithm>

namespace zuv::platform {

TMemoryInput::TMemoryInput(const IDisplay* display, TSize clientSize)
    : display_(display), clientSize_(clientSize) {}

void TMemoryInput::SetActive(bool active) {
    // Starts out true, so a first SetActive(true) raises no event.
    if (active == active_) return;
    active_ = active;
    // Keys held while the focus goes elsewhere are never seen released by this window.
    if (!active) keys_.Clear();
    raised_.push_back({active ? TWindowEventKind::FocusGained : TWindowEventKind::FocusLost});
}

void TMemoryInput::MoveTo(int windowX, int windowY) {
    windowX_ = windowX;
    windowY_ = windowY;
}

void TMemoryInput::Wheel(int delta) {
    if (wheel_) wheel_(delta);
}

void TMemoryInput::Schedule(const TInputEvent& e) {
    // Kept in time order; events of the same time keep the order they were given in.
    auto it = std::upper_bound(pending_.begin(), pending_.end(), e.atMs,
                               [](uint32_t t, const TInputEvent& x) { return t < x.atMs; });
    pending_.insert(it, e);
}

void TMemoryInput::Schedule(const std::vector<TInputEvent>& events) {
    for (const TInputEvent& e : events) Schedule(e);
}

void TMemoryInput::Apply(const TInputEvent& e, std::vector<TWindowEvent>& out) {
    switch (e.kind) {
    case TInputEvent::KeyDown: Press(e.a); break;
    case TInputEvent::KeyUp: Release(e.a); break;
    case TInputEvent::MoveTo: MoveTo(e.a, e.b); break;
    case TInputEvent::Wheel: Wheel(e.a); break;
    case TInputEvent::Focus:
        SetActive(e.a != 0);
        // Handed over at once so that the focus event keeps its place among the others of this
        // pump.
        out.insert(out.end(), raised_.begin(), raised_.end());
        raised_.clear();
        break;
    case TInputEvent::Close: out.push_back({TWindowEventKind::CloseRequested}); break;
    }
}

std::vector<TWindowEvent> TMemoryInput::PumpEvents() {
    std::vector<TWindowEvent> out;
    // Focus changes made directly since the last pump come before the scheduled events.
    out.swap(raised_);
    while (!pending_.empty() && pending_.front().atMs <= clock_) {
        // Copied and removed before it is applied: the wheel handler may call Schedule, and an
        // insertion into the deque invalidates references to its elements.
        const TInputEvent e = pending_.front();
        pending_.pop_front();
        Apply(e, out);
    }
    return out;
}

TSize TMemoryInput::ClientSize() const { return display_ ? display_->CurrentSize() : clientSize_; }

bool TMemoryInput::PointerPosition(int& x, int& y) const {
    if (!display_) {
        x = windowX_;
        y = windowY_;
        return true;
    }
    return display_->Geometry().WindowToClient(windowX_, windowY_, x, y);
}

TWheelHandler TMemoryInput::SetWheelHandler(TWheelHandler handler) {
    // The previous handler goes back to the caller, who can restore it later.
    TWheelHandler old = std::move(wheel_);
    wheel_ = std::move(handler);
    return old;
}

void TMemoryInput::SetCursorVisible(bool visible) {
    if (visible != cursorVisible_) ++cursorChanges_;
    cursorVisible_ = visible;
}

void TMemoryInput::WarpPointer(int clientX, int clientY) {
    // Without a display the two coordinate systems are the same, so the client position stands.
    int wx = clientX, wy = clientY;
    if (display_) display_->Geometry().ClientToWindow(clientX, clientY, wx, wy);
    warpX_ = wx;
    warpY_ = wy;
    MoveTo(wx, wy);
}

void TMemoryInput::SendKeyEvent(int vkey, bool down) {
    sentKeys_.push_back({vkey, down});
    keys_.Set(vkey, down);
}

void TMemoryInput::SendWheel(int delta) {
    sentWheel_.push_back(delta);
    Wheel(delta);
}

}  // namespace zuv::platform
