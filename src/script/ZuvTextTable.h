// A hash table from texts to values for the interpreter's look-ups by exact text (the kept
// compiled forms of script/ZuvKeptForms.h, labels, variables). Open addressing with linear probing and a cheap hash of
// whole 8-byte words: the keys are short script texts, looked up many times per frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuv {

inline uint64_t TextKeyHash(std::string_view s) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = (s.size() + 1) * k;
    size_t i = 0;
    auto mix = [&](uint64_t w) {
        h = (h ^ w) * k;
        h ^= h >> 29;
    };
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        mix(w);
    }
    if (i < s.size()) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        mix(w);
    }
    return h ^ (h >> 32);
}

// a == b for the short texts of scripts, compared a word at a time without a library call.
inline bool SameText(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    auto word = [](const char* s) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        return w;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8)
            if (word(p + i) != word(q + i)) return false;
        return word(p + n - 8) == word(q + n - 8);  // the tail, overlapping the last word
    }
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

template <typename V>
class TTextTable {
public:
    // The value of the key, or null. The pointer is good until the next Insert or Clear.
    const V* Find(std::string_view key) const { return Find(key, TextKeyHash(key)); }
    // The same with the key's TextKeyHash given.
    const V* Find(std::string_view key, uint64_t h) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.hash == h && SameText(s.key, key)) return &s.value;
        }
    }
    V* Find(std::string_view key) { return const_cast<V*>(std::as_const(*this).Find(key)); }
    V* Find(std::string_view key, uint64_t h) { return const_cast<V*>(std::as_const(*this).Find(key, h)); }

    // Adds a key that is not in the table yet.
    V& Insert(std::string_view key, V value) { return Insert(key, TextKeyHash(key), std::move(value)); }
    // The same with the key's TextKeyHash given.
    V& Insert(std::string_view key, uint64_t h, V value) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = h & mask_;
        while (slots_[i].used) i = (i + 1) & mask_;
        Slot& s = slots_[i];
        s.used = true;
        s.hash = h;
        s.key.assign(key);
        s.value = std::move(value);
        ++count_;
        return s.value;
    }

    size_t Size() const { return count_; }
    void Clear() {
        slots_.clear();
        mask_ = 0;
        count_ = 0;
    }

private:
    struct Slot {
        bool used = false;
        uint64_t hash = 0;
        std::string key;
        V value{};
    };

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        const size_t size = old.empty() ? 16 : old.size() * 2;
        slots_.clear();
        slots_.resize(size);
        mask_ = size - 1;
        for (Slot& s : old) {
            if (!s.used) continue;
            size_t i = s.hash & mask_;
            while (slots_[i].used) i = (i + 1) & mask_;
            slots_[i] = std::move(s);
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace zuv
