// The script reader: loads a script file with its includes into a flat list of lines, registers
// its labels, keeps the reading position and hands the interpreter one command at a time. Each
// line is prepared as it becomes current (line hook, replacement rules, text-line prefixes).
//
// Script text is code page 932: every scan takes a lead byte and the byte after it as one
// character that is never a delimiter, because trail bytes can equal "\", "{", "}", "[", "]".
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/uStream.h"
#include "script/ZuvTextTable.h"

namespace zuv {

class TDataSource;

struct TLabelData {
    std::string name;      // lower-cased trimmed label line, e.g. "@@start"
    int32_t hash = 0;      // TextHash of the name
    int32_t lineIndex = 0;  // index of the label line in the reader's lines
    std::string file;      // lower-cased name of the file holding the label line
    int32_t fileLine = 0;  // 0-based physical line of the label line inside that file
    uint8_t silent = 0;    // 1 for "@@!name": no line hook, replacement or prefixes below it
    std::string key;       // file followed by name: the label key of the line hook
};

struct TReplaceData {
    std::string pattern;
    std::string replacement;
    // 0 plain replacement, 1 prefix on match, 2 and 4 regular substitution, 3 split and join.
    int32_t kind = 0;
};

class TZuvReader {
public:
    // Longest text of the fixed 128-byte fields (file name, prefixes, saved label name).
    static constexpr size_t kFieldText = 127;
    // Loading more files than this during one load is taken for an include cycle.
    static constexpr size_t kIncludeLimit = 100;
    // Size of the fixed part of the saved state.
    static constexpr size_t kStateFixedSize = 521;

    // `source` null: the process-wide data source at the time of each load.
    explicit TZuvReader(TDataSource* source = nullptr);

    // Called with the label key (label's file + label name) and the label offset before a line of
    // a non-silent section becomes current. May be unset.
    std::function<void(const std::string& labelKey, int32_t offset)> OnLineEnter;

    // Frees the lines and labels and clears the position, file name and prefixes; the
    // replacement table stays.
    void Reset();

    // Loads `name` with its includes. Without `force`, the file already loaded is kept. The
    // position is not changed: the caller jumps next.
    bool LoadScript(const std::string& name, bool force);
    // Loads `file` (unless it is "self") and jumps to `label` at offset 0, column 0.
    bool LoadAndJump(const std::string& file, const std::string& label);
    // Makes line (label line + offset) current at `column`; false (position unchanged) when the
    // label does not exist.
    bool JumpToLabel(const std::string& name, int32_t offset, int32_t column);
    // The next command at the position, trimmed; empty when there is none.
    std::string ReadCommand();
    // The same into `command`, whose capacity is reused.
    void ReadCommand(std::string& command);
    // The same as a view into the current line text, valid until the reader moves on.
    std::string_view ReadCommandView();
    // A place where the caller may keep something of its own with the command the last
    // ReadCommandView gave, for the next time that command is read: the reader keeps it while the
    // line stands unchanged in the loaded script and the command is the same. Null when the
    // command came from a changed line (replacement rules, prefixes) or nothing was read.
    struct TCommandNote {
        const void* value = nullptr;
        uint64_t epoch = 0;  // the caller's, to tell whether `value` still stands
    };
    TCommandNote* LastCommandNote() { return lastNote_; }
    bool StepLine();

    int32_t FindLabel(const std::string& name) const { return FindLabelText(name); }
    const std::string& CurrentLabel() const;
    // The lower-cased file of the current label, empty without one (what LabelFile of the
    // current label gives).
    const std::string& CurrentLabelFile() const;
    // Current line minus the current label's line; 0 without a current label.
    int32_t LabelOffset() const;
    int32_t CurrentColumn() const { return column_; }
    int32_t CurrentLine() const { return currentLine_; }
    const std::string& CurrentFile() const { return fileName_; }
    // The prepared text of the current line; valid until the reader moves on.
    std::string_view CurrentLineText() const { return lineText_; }
    std::string LabelFile(const std::string& name) const;
    int32_t LabelFileLine(const std::string& name) const;
    // "file label(line行,column桁)" for messages, or "EOF" without a current label.
    std::string PositionText() const;
    bool AtEnd() const {
        if (lines_.empty()) return true;
        return int64_t(currentLine_) >= int64_t(lines_.size()) - 1 && column_ >= 0 &&
               static_cast<size_t>(column_) >= lineText_.size();
    }

    // Writes the state record: 521 fixed bytes, the line text and the replacement table.
    void SaveState(TMemoryStream& stream);
    // Reads a state record, reloads its file and jumps back to the saved position. A damaged or
    // short record throws EZuvError and leaves the reader as it was. When the saved label no
    // longer exists the reader is left at the end of the script (no commands to run) and the
    // result is false.
    bool LoadState(TMemoryStream& stream);

    bool AddReplace(const std::string& pattern, const std::string& replacement, int32_t kind);
    bool DeleteReplace(const std::string& pattern);
    void ClearReplace();
    const std::vector<TReplaceData>& ReplaceTable() const { return replace_; }

    uint8_t ReplaceEnabled() const { return replaceEnabled_; }
    void SetReplaceEnabled(uint8_t v) { replaceEnabled_ = v; }
    const std::string& TextLinePrefix() const { return textLinePrefix_; }
    const std::string& EmptyLinePrefix() const { return emptyLinePrefix_; }
    void SetTextLinePrefix(const std::string& text);
    void SetEmptyLinePrefix(const std::string& text);

    const std::vector<std::string>& Lines() const { return lines_; }
    const std::vector<TLabelData>& Labels() const { return labels_; }

private:
    struct TLoad;
    bool ReadFile(TLoad& load, const std::string& name);
    void Include(TLoad& load, const std::string& includer, const std::string& text, bool once, int32_t line);
    void AddLabel(const std::string& trimmed, const std::string& file, int32_t fileLine);
    int32_t FindLabelText(std::string_view name) const;
    bool SetLine(int32_t index, int32_t column);
    // Where the command read from a column of a line lies, and the label it names (-2: it is no
    // label line; -1: a label that does not exist).
    struct TLineScan {
        int32_t from = -1;  // the column the scan started at; -1 for none
        int32_t stop = 0;
        int32_t begin = 0;
        int32_t size = 0;
        int32_t label = -2;
        TCommandNote note;
    };
    std::string_view TakeScan(const TLineScan& scan, std::string_view line);
    // True when preparing the line would leave it as it is.
    bool PreparationKeeps(const std::string& line) const;
    // Prepares a line text in place.
    void PrepareLine(std::string& text) const;
    // Moves the current line text into the reader's own buffer (before the lines change).
    void KeepLineText();
    std::string ApplyReplaceTable(std::string text) const;
    TDataSource* Source() const;

    TDataSource* source_;
    std::vector<std::string> lines_;
    std::vector<TLabelData> labels_;
    std::vector<TLineScan> scans_;  // per line, the last scan of the line as it stands
    TCommandNote* lastNote_ = nullptr;
    // Label name -> the first label of that name.
    TTextTable<int32_t> labelIndex_;
    // The last labels found (by their lower-case names), tried before the index.
    mutable std::array<int32_t, 4> recentLabels_{-1, -1, -1, -1};
    mutable uint8_t recentNext_ = 0;
    int32_t currentLabel_ = -1;
    int32_t labelOffset_ = 0;
    int32_t currentLine_ = -1;
    int32_t column_ = 0;
    std::vector<TReplaceData> replace_;
    std::string fileName_;
    std::string labelName_;
    int32_t savedOffset_ = 0;
    int32_t savedColumn_ = 0;
    uint8_t replaceEnabled_ = 1;
    std::string textLinePrefix_;
    std::string emptyLinePrefix_;
    // The current line text: the line itself while preparing leaves it as it is (the usual
    // case), else the prepared copy in ownText_.
    std::string_view lineText_;
    std::string ownText_;
};

// Splits a command into its elements at top-level separators: not inside braces, quotes, square
// brackets or parentheses. Elements are trimmed; quotes and braces stay in them. A trailing
// separator adds nothing; empty elements are appended up to `minimum`.
std::vector<std::string> SplitArguments(std::string_view text, char separator, size_t minimum);
// The same with a one-byte separator given as a text (its first byte; an empty text splits nothing).
std::vector<std::string> SplitArguments(std::string_view text, std::string_view separator, size_t minimum);
// The same into `out`, whose elements' capacity is reused; `out` ends with exactly the elements
// the other forms return.
void SplitArguments(std::string_view text, char separator, size_t minimum, std::vector<std::string>& out);

}  // namespace zuv
