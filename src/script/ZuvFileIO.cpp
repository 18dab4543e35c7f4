/*
 * Holds a data file as lines and answers look-ups by scanning them on each call. LoadFile resolves
 * the name, opens the data and hands its bytes to SplitLines; the result stays until the next
 * successful load, Clear or Swap.
 */
#include "script/ZuvFileIO.h"

#include "foundation/uDataSource.h"
#include "foundation/uMisc.h"

namespace zuv {

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string cur;
    // Tells an unfinished last line from text that ended in a break: "a" and "a\n" both give one
    // line, while "a\n\n" gives "a" and an empty line.
    bool pending = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(cur));
            cur.clear();
            pending = false;
            // Without this skip the LF of a CR LF pair would add an empty line.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        cur += c;
        pending = true;
    }
    if (pending) lines.push_back(std::move(cur));
    return lines;
}

void TFileIOLib::Clear() {
    lines_.clear();
    fileName_.clear();
}

bool TFileIOLib::LoadFile(const std::string& name) {
    TDataSource* src = CurrentDataSource();
    if (!src || name.empty()) return false;
    std::string resolved = src->ResolveDataName(name);
    if (resolved.empty()) return false;
    TMemoryStreamPtr s = src->OpenData(resolved);
    if (!s) return false;
    // Stored after the last failure exit, so a failed load keeps the earlier lines and name.
    lines_ = SplitLines(s->Bytes());
    fileName_ = resolved;
    return true;
}

std::string TFileIOLib::ValueOf(const std::string& name) const {
    const std::string want = LowerCaseName(name);
    for (const std::string& line : lines_) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (LowerCaseName(line.substr(0, eq)) == want) return line.substr(eq + 1);
    }
    return {};
}

std::string TFileIOLib::LineAt(int index) const {
    if (index < 0 || index >= Count()) return {};
    return lines_[static_cast<size_t>(index)];
}

}  // namespace zuv
