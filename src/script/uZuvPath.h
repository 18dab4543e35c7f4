// The script path object of a thread: turns a file name written in a script into the name under
// which the data exists (beside the current script, as written, or in one of the search folders),
// normalises names and reports path mistakes, and tells the thread which files were used.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

// A list of texts looked up without regard to letter case.
class TZuvStringList {
public:
    virtual ~TZuvStringList() = default;
    virtual void Clear();
    // Appends the text unless an equal entry exists.
    virtual void AddEntry(const std::string& text);
    // Removes the first equal entry, if any.
    virtual void DeleteEntry(const std::string& text);
    virtual bool SaveToStream(TMemoryStream& s);
    // Clears and reads the entries as they are (no duplicate test). Throws EZuvError on short or
    // damaged data.
    virtual bool LoadFromStream(TMemoryStream& s);

    const std::vector<std::string>& Entries() const { return entries_; }
    int IndexOf(const std::string& text) const;

protected:
    std::vector<std::string> entries_;
};

class TZuvPath : public TZuvStringList {
public:
    using TExistsHook = std::function<bool(const std::string& name)>;
    using TUsedHook = std::function<void(const std::string& name)>;
    using TBaseFolderHook = std::function<std::string()>;

    // Also clears the lock flag.
    void Clear() override;
    // Search folders are stored with a trailing "\"; an empty folder is ignored.
    void AddEntry(const std::string& folder) override;
    // The list, then the lock flag.
    bool SaveToStream(TMemoryStream& s) override;
    bool LoadFromStream(TMemoryStream& s) override;

    std::string Normalize(const std::string& name, bool report) const;
    // The name under which the file exists, or empty.
    std::string FindFile(const std::string& name, bool notify, bool report) const;

    bool Locked() const { return lock_ != 0; }
    void SetLocked(bool v) { lock_ = v ? 1 : 0; }
    bool Quiet() const { return quiet_ != 0; }
    void SetQuiet(bool v) { quiet_ = v ? 1 : 0; }

    TExistsHook existsHook;
    TUsedHook usedHook;
    TBaseFolderHook baseFolderHook;

private:
    void Report(const std::string& message, const std::string& name, bool report) const;

    uint8_t lock_ = 0;
    uint8_t quiet_ = 0;
};

// True when the text's last character is a single-byte "\" (a trail byte 0x5C of a double-byte
// character does not count; an empty text does not end with one).
bool EndsWithPathSeparator(const std::string& text);
// The folder part of a name: up to and including its last "\" (empty when there is none).
std::string DirectoryPart(const std::string& name);

}  // namespace zuv
