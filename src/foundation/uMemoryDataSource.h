// A data source over files held in memory, for tests, fuzz targets and benchmarks. Names are
// looked up like the pack lookup does: "/" counts as "\", leading and doubled separators vanish,
// ".." folds away a preceding folder, and ASCII letter case is ignored.
#pragma once
#include <map>
#include <string>

#include "foundation/uDataSource.h"

namespace zuv {

class TMemoryDataSource : public TDataSource {
public:
    // Adds or replaces the file `name` with the given content.
    void add(const std::string& name, std::string bytes);
    void remove(const std::string& name);
    void clear() { files_.clear(); }
    size_t size() const { return files_.size(); }

    TMemoryStreamPtr OpenData(const std::string& name) override;
    // The normalised name (letter case kept), or empty when no file of that name was added.
    std::string ResolveDataName(const std::string& name) override;

    // The name with separators and ".." folded, letter case kept.
    static std::string NormalizeName(const std::string& name);

private:
    std::map<std::string, std::string> files_;  // key: normalised, lower-cased name
};

}  // namespace zuv
