// Process-wide services whose state the engine's assembly owns. Every loader reaches the data
// lookup and every handler may log an error, so these services stay reachable through free
// functions; what those functions reach is the state in the service's slot. The assembly makes a
// fresh state current for each game (TServiceLifetime) and drops it at teardown, so nothing of
// one game is left for the next. Used without an assembly (the unit tests of the lower layers),
// a slot hands out a default state of its own, made on first use.
#pragma once
#include <memory>
#include <utility>

namespace zuv {

template <class T>
class TServiceSlot {
public:
    constexpr TServiceSlot() = default;
    TServiceSlot(const TServiceSlot&) = delete;
    TServiceSlot& operator=(const TServiceSlot&) = delete;

    T& Get() {
        if (current_) return *current_;
        if (!fallback_) fallback_ = std::make_unique<T>();
        return *fallback_;
    }
    bool Installed() const { return current_ != nullptr; }
    // Destroys the default state (a later Get makes a new one).
    void DropDefault() { fallback_.reset(); }
    // Makes `state` current (null: back to the default state); answers the one it replaces.
    T* Install(T* state) { return std::exchange(current_, state); }

private:
    T* current_ = nullptr;
    std::unique_ptr<T> fallback_;
};

// Owns one state of a service and keeps it current while it lives; destroying it puts back the
// state that was current before and then destroys its own. Move-only.
class TServiceLifetime {
public:
    TServiceLifetime() = default;
    TServiceLifetime(TServiceLifetime&&) noexcept = default;
    TServiceLifetime& operator=(TServiceLifetime&& other) noexcept {
        holder_.reset();  // the current one goes first, so the order of put-backs stays nested
        holder_ = std::move(other.holder_);
        return *this;
    }
    ~TServiceLifetime() = default;

    template <class T, class... Args>
    static TServiceLifetime Create(TServiceSlot<T>& slot, Args&&... args) {
        TServiceLifetime life;
        life.holder_ = std::make_unique<THolder<T>>(slot, std::make_unique<T>(std::forward<Args>(args)...));
        return life;
    }
    bool Active() const { return holder_ != nullptr; }

private:
    struct TBase {
        virtual ~TBase() = default;
    };
    template <class T>
    struct THolder final : TBase {
        THolder(TServiceSlot<T>& s, std::unique_ptr<T> st) : slot(s), state(std::move(st)), previous(s.Install(state.get())) {}
        ~THolder() override {
            slot.Install(previous);
            state.reset();
        }
        TServiceSlot<T>& slot;
        std::unique_ptr<T> state;
        T* previous;
    };
    std::unique_ptr<TBase> holder_;
};

}  // namespace zuv
