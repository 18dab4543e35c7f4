// The kept compiled forms of script texts: the interpreter keeps split commands and the
// calculator compiled expressions, both by their exact text. A story script runs most of its texts
// once, so a text is kept only from the second time it is met on (texts met once are remembered
// by their hashes in a small table where a later text may take an earlier one's place). The store
// is bounded: when it is full it is emptied, but only while none of its forms is in use, and a
// form that finds no room is simply not kept. Every emptying moves the epoch on, so a pointer to a
// form remembered elsewhere (a recent look-up by the text's address, the reader's note of a
// command) is good exactly while the epoch it was taken in stands.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "script/ZuvTextTable.h"

namespace zuv {

// Whether a text (by its TextKeyHash) was met before, remembering it now: a table of hashes in
// which a later text may take the place of an earlier one (that one then counts as new again).
template <size_t N>
bool SeenBefore(std::array<uint64_t, N>& seen, uint64_t hash) {
    static_assert((N & (N - 1)) == 0, "a power of two");
    const uint64_t mark = hash | 1;  // 0 marks an empty place
    uint64_t& at = seen[(hash >> 7) & (N - 1)];
    if (at == mark) return true;
    at = mark;
    return false;
}

// A small memory of recent look-ups by where a text lies (its address and length): texts met
// again and again at the same place (a line of a script, an element of a kept command) skip the
// hashing. A hit is confirmed by comparing the text itself with the value's `text`, and the
// values must outlive the epoch they were remembered in (the owner changes the epoch whenever it
// frees values).
template <typename T>
class TRecentTexts {
public:
    T* Find(std::string_view text, uint64_t epoch) const {
        const Slot& s = slots_[SlotOf(text)];
        if (s.data == text.data() && s.size == text.size() && s.epoch == epoch && SameText(s.value->text, text))
            return s.value;
        return nullptr;
    }
    void Remember(std::string_view text, uint64_t epoch, T* value) { slots_[SlotOf(text)] = {text.data(), text.size(), epoch, value}; }

private:
    static constexpr size_t kSlots = 256;
    static size_t SlotOf(std::string_view t) {
        const auto p = reinterpret_cast<uintptr_t>(t.data());
        return ((p >> 3) ^ (p >> 11) ^ t.size()) & (kSlots - 1);
    }
    struct Slot {
        const char* data = nullptr;
        size_t size = 0;
        uint64_t epoch = 0;  // 0: empty (epochs start at 1)
        T* value = nullptr;
    };
    Slot slots_[kSlots];
};

// T: the form, with a `text` member holding the text it was made from. Texts longer than MaxText
// bytes are never kept, and the store holds at most MaxForms forms.
template <typename T, size_t MaxText, size_t MaxForms>
class TKeptForms {
public:
    // The kept form of `text`, or null. Sets *hash to the text's TextKeyHash when it had to be
    // worked out (0 when the form was found by where the text lies).
    const T* Find(std::string_view text, uint64_t* hash) {
        if (const T* recent = recent_.Find(text, epoch_)) {
            *hash = 0;
            return recent;
        }
        return FindStored(text, hash);
    }

    // Whether a text that Find did not find is to be kept now (short enough and met before); it
    // is remembered as met either way.
    bool MetBefore(std::string_view text, uint64_t hash) {
        return text.size() <= MaxText && SeenBefore(seen_, hash);
    }

    // Whether Keep may add a form. A full store is emptied first unless `inUse` says some of its
    // forms are being used right now.
    bool MakeRoom(bool inUse) {
        if (table_.Size() >= MaxForms && !inUse) Clear();
        return table_.Size() < MaxForms;
    }

    // Keeps `form` for a text Find did not find, after MakeRoom said there is room.
    T& Keep(std::string_view text, uint64_t hash, std::unique_ptr<T> form) {
        T* kept = table_.Insert(text, hash, std::move(form)).get();
        recent_.Remember(text, epoch_, kept);
        return *kept;
    }

    // Frees every form (callers make sure none is in use) and moves the epoch on.
    void Clear() {
        table_.Clear();
        ++epoch_;
    }

    uint64_t Epoch() const { return epoch_; }
    size_t Size() const { return table_.Size(); }

private:
    // The look-up by the text itself, when the recent look-ups by place missed.
    const T* FindStored(std::string_view text, uint64_t* hash) {
        *hash = TextKeyHash(text);
        if (const std::unique_ptr<T>* stored = table_.Find(text, *hash)) {
            recent_.Remember(text, epoch_, stored->get());
            return stored->get();
        }
        return nullptr;
    }

    uint64_t epoch_ = 1;  // 0 marks an empty place of the recent look-ups
    TTextTable<std::unique_ptr<T>> table_;
    TRecentTexts<const T> recent_;
    std::array<uint64_t, 1024> seen_{};
};

}  // namespace zuv
