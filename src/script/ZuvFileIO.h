// The file object wrapped by script objects of kind `file`: a text file of the game data read as
// lines, with name=value look-up.
#pragma once
#include <string>
#include <vector>

namespace zuv {

class TFileIOLib {
public:
    void Clear();
    // Resolves the name through the data lookup and reads the file as lines (broken at CR LF, CR
    // or LF). False, with nothing changed, when the file cannot be found or opened.
    bool LoadFile(const std::string& name);
    // The text after the first "=" of the first line whose part before its first "=" equals the
    // name (without regard to case); empty when there is none.
    std::string ValueOf(const std::string& name) const;
    // Line index, or empty when the index is negative or past the last line.
    std::string LineAt(int index) const;
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& FileName() const { return fileName_; }
    void Swap(TFileIOLib& other) {
        lines_.swap(other.lines_);
        fileName_.swap(other.fileName_);
    }

private:
    std::vector<std::string> lines_;
    std::string fileName_;
};

// Splits bytes into lines at CR LF, CR or LF; a final line break does not add an empty line.
std::vector<std::string> SplitLines(const std::string& bytes);

}  // namespace zuv
