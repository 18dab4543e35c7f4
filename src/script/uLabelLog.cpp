/*
 * Stores numbers in a hash table as four bytes each, lowest byte first, so the saved table does
 * not depend on the machine's byte order. 300 becomes 2C 01 00 00.
 */
#include "script/uLabelLog.h"

#include <cstring>

namespace zuv {

TLabelLog::TLabelLog() : table_(256, 4) {}

bool TLabelLog::SetNumber(const std::string& key, int32_t n, bool force) {
    // An unforced -1 never adds a key, because an absent key also reads as -1.
    if (!force && GetNumber(key) >= n) return false;
    uint8_t bytes[4];
    uint32_t u = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    return table_.Add(key, bytes, 4);
}

int32_t TLabelLog::GetNumber(const std::string& key) {
    uint8_t bytes[4];
    if (!table_.Get(key, bytes, 4)) return -1;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

void TLabelLog::Clear() { table_.Clear(); }

bool TLabelLog::SaveToStream(TMemoryStream& s) const { return table_.SaveToStream(&s); }

bool TLabelLog::LoadFromStream(TMemoryStream& s) { return table_.LoadFromStream(s); }

}  // namespace zuv
