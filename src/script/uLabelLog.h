// A label log: a map from keys (lower-cased by the table) to the largest number recorded for
// them. The engine keeps two, shared by both threads: the read-text log (label key -> furthest
// line offset read) and the path log (file name -> number of uses). Both are saved with the
// system data as hash table files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/uHashTable.h"

namespace zuv {

class TLabelLog {
public:
    TLabelLog();
    // Unless forced, keeps the larger number: when the stored number (or -1 when the key is
    // absent) is >= n nothing changes and the result is false. Otherwise the key's number := n.
    bool SetNumber(const std::string& key, int32_t n, bool force);
    // The stored number, or -1 when the key is absent.
    int32_t GetNumber(const std::string& key);
    void Clear();
    // The table file. SaveToStream is false when the table cannot be written; LoadFromStream
    // raises EHashTableError on a damaged table, which then leaves the log empty.
    bool SaveToStream(TMemoryStream& s) const;
    bool LoadFromStream(TMemoryStream& s);
    THashTable& Table() { return table_; }

private:
    THashTable table_;
};

}  // namespace zuv
