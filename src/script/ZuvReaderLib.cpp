/*
 * Loads a script and its includes into one flat list of comment-free lines, hands them out command
 * by command and moves between places by label. A load strips the lines and records where labels
 * stand; a jump or a step then makes one line current, with replacement rules and prefixes
 * applied, and the scan cuts the next command from it at the current column. The current text is a
 * view into either the stored line or a private buffer. The scan cache and label indices describe
 * the stored lines, so they are dropped together with them. A saved state names a label and an
 * offset, and restoring it reads the script again.
 */
#include "script/ZuvReaderLib.h"

#include <algorithm>
#include <cstdio>

#include "extensions/uBregExpLib.h"
#include "extensions/uScriptReplaceDLL.h"
#include "foundation/ErrorLogLib.h"
#include "foundation/uDataSource.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvNameFold.h"

namespace zuv {
namespace {

// The reader's own texts, converted to code page 932 once.
struct TReaderTexts {
    std::string prefix = "ScriptLoad:";
    std::string notFound = Cp932(u8"指定されたファイルが見つかりません:");
    std::string selfInclude = Cp932(u8"自分のファイルをインクルードしようとしました:");
    std::string includeLoop = Cp932(u8"インクルードファイルの無限循環エラーです。");
    std::string readFailed = Cp932(u8"ファイル読み込みに失敗しました。");
    std::string lineUnit = Cp932(u8"行");
    std::string includeSite = Cp932(u8"[インクルード元]:");
    std::string loadedFile = Cp932(u8"[読み込み中のファイル]:");
    std::string columnUnit = Cp932(u8"桁");
};

// Built on the first call, so the code page conversions do not run during static initialisation.
const TReaderTexts& Texts() {
    static const TReaderTexts texts;
    return texts;
}

// The message itself stays as it is byte for byte; where it happened follows as a raw context
// line, as the interpreter's own context lines follow its errors.
void ReportLoad(const std::string& message, const std::string& context = {}) {
    LogError(Texts().prefix + message);
    if (!context.empty()) LogLine(context);
}

// Where an include directive stands, for the messages about it.
std::string IncludeSite(const std::string& file, int32_t line) {
    // `line` counts from 0 and the message from 1; widening to 64 bits first keeps the addition
    // from overflowing.
    return Texts().includeSite + file + " (" + std::to_string(static_cast<int64_t>(line) + 1) + Texts().lineUnit + ")";
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string CutText(std::string_view s, size_t limit) {
    // A two-byte character that would cross the limit is dropped whole: three such characters with
    // a limit of 5 give 4 bytes.
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = CharLength(s, i);
        if (i + n > limit) break;
        i += n;
    }
    return std::string(s.substr(0, i));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) { return namefold::SameName(a, b); }

// A character of two bytes starts at t[i]: the same test as CharLength(t, i) == 2.
inline bool DoubleByteAt(std::string_view t, size_t i) {
    return IsLeadByte(static_cast<uint8_t>(t[i])) && i + 1 < t.size();
}

// Removes comments and tabs from one physical line. `block` carries the block-comment state from
// line to line; the quote state starts outside on every line and toggles inside block comments too.
std::string StripLine(std::string_view line, bool& block) {
    std::string out;
    out.reserve(line.size());
    bool quote = false;
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        const size_t n = CharLength(line, i);
        // Two-byte characters are taken whole, so a trail byte is never compared with the quote or
        // comment signs.
        if (n == 2) {
            if (!block) out.append(line.substr(i, 2));
            i += 2;
            continue;
        }
        // Tabs go even inside quotes.
        if (c == '\t') {
            ++i;
            continue;
        }
        if (c == '"') {
            quote = !quote;
        } else if (!quote && i + 1 < line.size()) {
            const char next = line[i + 1];
            if (c == '/' && next == '/') break;
            if (c == '/' && next == '*') {
                block = true;
                i += 2;
                continue;
            }
            if (c == '*' && next == '/') {
                block = false;
                i += 2;
                continue;
            }
        }
        if (!block) out += c;
        ++i;
    }
    return out;
}

std::string RemoveCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the pair is removed; a lone CR or LF stays in the text.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Writes a length byte and then exactly kFieldText bytes, the text followed by zeros, which is the
// fixed size ReadField consumes. The text is cut on a character boundary, so a stored field never
// ends in half a character.
void WriteField(TStreamWriter& w, std::string_view text) {
    const std::string t = CutText(text, TZuvReader::kFieldText);
    w.U8(static_cast<uint8_t>(t.size()));
    w.Bytes(t);
    w.Bytes(std::string(TZuvReader::kFieldText - t.size(), '\0'));
}

// A 128-byte field of a stored state: the length byte is clamped to the field, and the whole
// field is consumed whatever the length says.
std::string ReadField(TStreamReader& r) {
    r.Need(TZuvReader::kFieldText + 1);
    const size_t n = std::min<size_t>(r.U8(), TZuvReader::kFieldText);
    std::string s = r.Bytes(n);
    r.Skip(TZuvReader::kFieldText - n);
    return s;
}

// Adds in unsigned arithmetic, so the largest value wraps to the smallest instead of overflowing,
// which is undefined for signed integers. SetLine then refuses the negative index.
int32_t Increment(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

}  // namespace

// Shared by the mutual recursion of ReadFile and Include during one load. A name is entered before
// its file is opened and again on each repeat, so the size of `includes` counts attempts in the
// whole load, not the nesting depth.
struct TZuvReader::TLoad {
    std::vector<std::string> includes;  // every file opened during this load
    bool block = false;                 // block-comment state
};

TZuvReader::TZuvReader(TDataSource* source) : source_(source) {}

// Without a source of its own the reader asks for the current one at each use, so a change of the
// current source applies from the next file on.
TDataSource* TZuvReader::Source() const { return source_ ? source_ : CurrentDataSource(); }

// Forgets the script and the position but keeps the replacement rules, the replacement switch and
// the constructor's source. Clearing the file name makes the next unforced LoadScript read its
// file even if it is the same one.
void TZuvReader::Reset() {
    lines_.clear();
    scans_.clear();
    lastNote_ = nullptr;
    labels_.clear();
    labelIndex_.Clear();
    recentLabels_.fill(-1);
    fileName_.clear();
    labelName_.clear();
    labelOffset_ = savedOffset_ = savedColumn_ = 0;
    textLinePrefix_.clear();
    emptyLinePrefix_.clear();
    lineText_ = {};
    currentLine_ = -1;
    column_ = 0;
    currentLabel_ = -1;
}

// Replaces the loaded script. Without `force`, the name already loaded returns at once and nothing
// is read. The current line number and column are not touched, so the caller has to jump
// afterwards to be at a defined place in the new script.
bool TZuvReader::LoadScript(const std::string& name, bool force) {
    if (!force && namefold::SameName(name, fileName_)) return true;
    // Must come before the lines are cleared: the current text may be a view into one of them and
    // would be left dangling.
    KeepLineText();
    lines_.clear();
    scans_.clear();
    // The note lives inside an element of `scans_`, so the pointer must go when the scans do.
    lastNote_ = nullptr;
    labels_.clear();
    labelIndex_.Clear();
    recentLabels_.fill(-1);
    currentLabel_ = -1;
    TLoad load;
    const bool ok = ReadFile(load, name);
    // Tested before `ok`, because Include ignores the result of the nested ReadFile: a load that
    // hit the limit deep inside can still return true here.
    if (load.includes.size() >= kIncludeLimit) {
        ReportLoad(Texts().includeLoop, Texts().loadedFile + name);
        return ok;
    }
    if (!ok) {
        ReportLoad(Texts().readFailed);
        return false;
    }
    fileName_ = CutText(name, kFieldText);
    return true;
}

// Appends the lines of one file to `lines_`, descending into each include at the point where its
// directive stands. False means that this file could not be opened or the limit was passed; a
// failed include does not make its includer fail.
bool TZuvReader::ReadFile(TLoad& load, const std::string& name) {
    // Ends circular includes. Include itself catches only a file that names itself, so two files
    // including each other recurse until this count stops them.
    if (load.includes.size() > kIncludeLimit) return false;
    load.includes.push_back(name);
    TDataSource* source = Source();
    TMemoryStreamPtr stream = source ? source->OpenData(name) : nullptr;
    if (!stream) {
        ReportLoad(Texts().notFound + name);
        return false;
    }
    std::string_view content = stream->Bytes();
    // The script ends at the first zero byte; without one, `find` gives npos and the whole content
    // is kept.
    content = content.substr(0, content.find('\0'));
    load.block = false;
    int32_t lineNumber = 0;
    size_t i = 0;
    // Line breaks are found byte by byte: CR and LF are never trail bytes, and a stray lead byte
    // at the end of a line must not swallow the break.
    while (i < content.size()) {
        size_t e = i;
        while (e < content.size() && content[e] != '\r' && content[e] != '\n') ++e;
        const std::string_view physical = content.substr(i, e - i);
        // CR LF counts as one break, a lone CR or LF also as one. A break at the very end of the
        // file adds no empty line after it.
        if (e < content.size()) e += (content[e] == '\r' && e + 1 < content.size() && content[e + 1] == '\n') ? 2 : 1;
        i = e;

        std::string text = StripLine(physical, load.block);
        const std::string_view t = TrimBlanks(text);
        if (t.size() >= 4 && t.substr(0, 3) == "@@@") {
            if (t[3] != '!')
                Include(load, name, std::string(t.substr(3)), false, lineNumber);
            else
                Include(load, name, std::string(t.substr(4)), true, lineNumber);
        } else {
            // Must run before the push: AddLabel takes the current size of `lines_` as the index
            // of the label's own line.
            if (t.size() >= 2 && t.substr(0, 2) == "@@") AddLabel(std::string(t), name, lineNumber);
            lines_.push_back(std::move(text));
        }
        lineNumber = Increment(lineNumber);
    }
    return true;
}

// Looks for the file beside the includer first and then under the name as written. With `once`, a
// file already listed in this load, the main script included, is skipped without a message.
void TZuvReader::Include(TLoad& load, const std::string& includer, const std::string& text, bool once,
                         int32_t line) {
    TDataSource* source = Source();
    std::string resolved;
    if (source) {
        const std::string folder(DirectoryPart(includer, "\\/"));
        if (!folder.empty()) resolved = source->ResolveDataName(folder + text);
        if (resolved.empty()) resolved = source->ResolveDataName(text);
    }
    if (resolved.empty()) {
        ReportLoad(Texts().notFound + text, IncludeSite(includer, line));
        return;
    }
    if (LowerCaseName(resolved) == LowerCaseName(includer)) {
        ReportLoad(Texts().selfInclude + resolved, IncludeSite(includer, line));
        return;
    }
    if (once && std::any_of(load.includes.begin(), load.includes.end(),
                            [&](const std::string& n) { return CompareNames(n, resolved) == 0; }))
        return;
    ReadFile(load, resolved);
}

// The whole trimmed line, marks included, becomes the lower-case name, so callers look a label up
// with its `@@`. A `!` as third character makes it silent: SetLine then takes the lines below it
// unprepared and does not call OnLineEnter.
void TZuvReader::AddLabel(const std::string& trimmed, const std::string& file, int32_t fileLine) {
    TLabelData label;
    label.name = LowerCaseName(trimmed);
    label.hash = static_cast<int32_t>(TextHash(label.name));
    label.lineIndex = static_cast<int32_t>(lines_.size());
    label.file = LowerCaseName(file);
    label.fileLine = fileLine;
    label.silent = (trimmed.size() >= 3 && trimmed[2] == '!') ? 1 : 0;
    label.key = label.file + label.name;
    // A later label of the same name is never found: the first one registered wins.
    if (!labelIndex_.Find(label.name)) labelIndex_.Insert(label.name, static_cast<int32_t>(labels_.size()));
    // Duplicates are stored as well, though the index leads only to the first; their lines still
    // stand in the script and can be run through.
    labels_.push_back(std::move(label));
}

int32_t TZuvReader::FindLabelText(std::string_view name) const {
    // The lowest index whose name equals the lowered name; the index holds it for each name.
    auto found = [&](std::string_view lower) {
        const int32_t* i = labelIndex_.Find(lower);
        return i ? *i : -1;
    };
    // The short list below is compared byte for byte with lower-case names, so only names that
    // need no folding may use it.
    if (!namefold::IsFolded(name)) return found(LowerCaseName(name));
    // Scripts jump to the same few labels again and again (loops, calls and returns).
    for (const int32_t r : recentLabels_)
        if (r >= 0 && static_cast<size_t>(r) < labels_.size() && SameText(labels_[static_cast<size_t>(r)].name, name))
            return r;
    const int32_t i = found(name);
    if (i >= 0) {
        // A ring of indices: the newest hit overwrites the oldest entry. Misses are not
        // remembered. A load fills the ring with -1, since the indices would mean other labels
        // afterwards.
        recentLabels_[recentNext_] = i;
        recentNext_ = static_cast<uint8_t>((recentNext_ + 1) % recentLabels_.size());
    }
    return i;
}

// Makes a line current and prepares its text. An index outside the script returns false with an
// empty text, while the line number and column stay as they were. The label and its offset must be
// set before the call, because the callback reports them.
bool TZuvReader::SetLine(int32_t index, int32_t column) {
    lineText_ = {};
    if (lines_.empty() || index < 0 || static_cast<size_t>(index) >= lines_.size()) return false;
    const bool haveLabel = currentLabel_ >= 0 && static_cast<size_t>(currentLabel_) < labels_.size();
    const bool silent = haveLabel && labels_[static_cast<size_t>(currentLabel_)].silent == 1;
    // When a label's own line is entered, this still reports the label before it: the label
    // changes only once ReadCommandView has read that line.
    if (!silent && haveLabel && OnLineEnter) {
        const TLabelData& l = labels_[static_cast<size_t>(currentLabel_)];
        OnLineEnter(l.key, labelOffset_);
    }
    currentLine_ = index;
    // A column from a damaged save must not point before the line.
    column_ = std::max(column, 0);
    const std::string& line = lines_[static_cast<size_t>(index)];
    // An unchanged line is viewed in place, not copied. ReadCommandView recognises this by the
    // address and caches the scan only for such lines.
    if (silent || PreparationKeeps(line)) {
        lineText_ = line;
    } else {
        ownText_.assign(line);
        PrepareLine(ownText_);
        lineText_ = ownText_;
    }
    return true;
}

namespace {
// Keeping `@` in this list leaves label lines beginning with `@@`, which is how ReadCommandView
// recognises them.
bool TakesNoTextLinePrefix(char c) { return c == '\\' || c == ' ' || c == '\t' || c == '/' || c == '@'; }
}  // namespace

// True only when PrepareLine would leave the line as it is. The two must change together: a step
// added there but not here would be skipped for lines that this test lets through.
bool TZuvReader::PreparationKeeps(const std::string& line) const {
    if (replaceEnabled_ == 1 && (!replace_.empty() || ScriptReplaceLoaded())) return false;
    if (line.empty()) return emptyLinePrefix_.empty();
    return textLinePrefix_.empty() || TakesNoTextLinePrefix(line[0]);
}

// The order matters: replacements may empty a line, which then gets the empty-line prefix, and
// that text may in turn get the text-line prefix. With the prefixes `abc` and `\x `, an empty line
// becomes `\x abc`; a line of blanks gets neither.
void TZuvReader::PrepareLine(std::string& text) const {
    if (replaceEnabled_ == 1 && ScriptReplaceLoaded()) text = ScriptReplace(text);
    if (replaceEnabled_ == 1 && !replace_.empty()) text = ApplyReplaceTable(std::move(text));
    if (text.empty()) text.assign(emptyLinePrefix_);
    if (!text.empty() && !TakesNoTextLinePrefix(text[0])) text.insert(0, textLinePrefix_);
}

// Moves the current text into the reader's own buffer so that it outlives the stored lines. Text
// already in the buffer is left alone.
void TZuvReader::KeepLineText() {
    if (lineText_.empty() || lineText_.data() == ownText_.data()) return;
    ownText_.assign(lineText_);
    lineText_ = ownText_;
}

// Each rule works on the result of the one before, in table order. One regular rule is enough for
// plain rules to see the added line break as well.
std::string TZuvReader::ApplyReplaceTable(std::string text) const {
    if (replaceEnabled_ != 1 || replace_.empty()) return text;
    const bool regular = std::any_of(replace_.begin(), replace_.end(), [](const TReplaceData& r) { return r.kind > 0; });
    // Regular rules see the line with its break, as in the file.
    if (regular) text += "\r\n";
    for (const TReplaceData& r : replace_) {
        if (r.pattern.empty()) continue;
        switch (r.kind) {
            case 0:
                text = ReplaceAllNoCase(text, r.pattern, r.replacement);
                break;
            case 1:
                // A match only puts the replacement in front; the matched text stays.
                if (!RegexMatch(r.pattern, text).empty()) text = r.replacement + text;
                break;
            case 2:
            case 4:
                // The replacement field is not used here; the pattern text alone is handed over.
                text = RegexSubst(r.pattern, text);
                break;
            case 3: {
                const std::vector<std::string> pieces = RegexSplit(r.pattern, text, 32);
                if (!pieces.empty()) {
                    std::string joined;
                    // Every piece gets the replacement in front, the first one too: the pieces `a`
                    // and `b` with `X` give `XaXb`.
                    for (const std::string& p : pieces) joined += r.replacement + p;
                    text = std::move(joined);
                }
                break;
            }
            default:
                break;
        }
    }
    // Takes off the added break, and also any CR LF pair that a rule put into the text.
    if (regular) text = RemoveCrLf(text);
    return text;
}

std::string TZuvReader::ReadCommand() { return std::string(ReadCommandView()); }

void TZuvReader::ReadCommand(std::string& command) { command.assign(ReadCommandView()); }

namespace {

// Byte classes of the command scan.
enum : uint8_t { kScanPlain, kScanLead, kScanOpen, kScanClose, kScanQuote, kScanBackslash };
struct TCommandScan {
    uint8_t of[256] = {};
    constexpr TCommandScan() {
        for (unsigned b = 0; b < 256; ++b) of[b] = IsLeadByte(b) ? kScanLead : kScanPlain;
        of[static_cast<uint8_t>('{')] = kScanOpen;
        of[static_cast<uint8_t>('}')] = kScanClose;
        of[static_cast<uint8_t>('"')] = kScanQuote;
        of[static_cast<uint8_t>('\\')] = kScanBackslash;
    }
};
constexpr TCommandScan kCommandScan;

}  // namespace

// Returns the next command, stepping to the following line when the current one is used up. An
// empty result means an empty or blank piece as well as the end of the script. The view points
// into the stored line or the reader's buffer, so it must be used or copied before the next step,
// jump or load.
std::string_view TZuvReader::ReadCommandView() {
    lastNote_ = nullptr;
    if (lines_.empty()) return {};
    if (static_cast<size_t>(column_) >= lineText_.size()) StepLine();
    if (lineText_.empty()) return {};
    const std::string_view t = lineText_;
    const size_t from = std::min(static_cast<size_t>(column_), t.size());
    // A line taken as it stands in the script scans the same way every time from the same
    // column: the last scan of each such line is kept.
    TLineScan* kept = nullptr;
    // (After a load the current line text may still be that of the script before.)
    if (currentLine_ >= 0 && static_cast<size_t>(currentLine_) < lines_.size() &&
        lineText_.data() == lines_[static_cast<size_t>(currentLine_)].data()) {
        if (scans_.size() != lines_.size()) scans_.assign(lines_.size(), TLineScan{});
        kept = &scans_[static_cast<size_t>(currentLine_)];
        if (kept->from == static_cast<int32_t>(from)) {
            lastNote_ = &kept->note;
            return TakeScan(*kept, t);
        }
    }
    size_t stop = t.size();
    int depth = 0, backslashes = 0;
    bool quote = false;
    const size_t n = t.size();
    for (size_t i = from; i < n;) {
        // Bytes that play no part in the scan are passed over in a tight loop.
        const uint8_t cls = kCommandScan.of[static_cast<uint8_t>(t[i])];
        if (cls == kScanPlain) {
            ++i;
            continue;
        }
        // Skipping the trail byte keeps one with the value of a backslash or brace from counting;
        // a lead byte at the very end moves on by one.
        if (cls == kScanLead) {
            i += i + 1 < n ? 2 : 1;
            continue;
        }
        if (cls == kScanOpen) {
            ++depth;
        } else if (cls == kScanClose) {
            --depth;
        } else if (depth == 0) {
            if (cls == kScanQuote) {
                quote = !quote;
            } else if (!quote && ++backslashes == 2) {  // a backslash
                // The first backslash belongs to this command and the second starts the next. In
                // `\foo 1\bar 2` the scan from 0 stops at 6 and gives `\foo 1`; the next call
                // starts at 6 and runs to the end, 12. Backslashes within quotes or braces do not
                // count.
                stop = i;
                break;
            }
        }
        ++i;
    }
    const std::string_view command = TrimBlanks(t.substr(from, stop - from));
    TLineScan scan;
    // Offsets are stored instead of a view, so a kept scan can be applied to the line again later.
    scan.from = static_cast<int32_t>(from);
    scan.stop = static_cast<int32_t>(stop);
    scan.begin = static_cast<int32_t>(command.data() - t.data());
    scan.size = static_cast<int32_t>(command.size());
    // -2 marks a command that is no label, -1 a label that was not found. A repeated label yields
    // the index of the first one of that name.
    scan.label = (command.size() >= 2 && command[0] == '@' && command[1] == '@') ? FindLabelText(command) : -2;
    if (kept) {
        *kept = scan;  // (with an empty note: the command may differ from the one before)
        lastNote_ = &kept->note;
    }
    return TakeScan(scan, t);
}

// Applies a fresh or a kept scan alike, so a cached line moves the column and changes the label
// just as the first scan did.
std::string_view TZuvReader::TakeScan(const TLineScan& scan, std::string_view line) {
    column_ = scan.stop;
    if (scan.label != -2) {
        currentLabel_ = scan.label;
        labelOffset_ = 0;
    }
    return line.substr(static_cast<size_t>(scan.begin), static_cast<size_t>(scan.size));
}

bool TZuvReader::StepLine() {
    // Raised before SetLine, so that OnLineEnter gets the offset of the line being entered.
    labelOffset_ = Increment(labelOffset_);
    return SetLine(Increment(currentLine_), 0);
}

// Goes to the line `offset` lines from the label; a negative offset lies before it. An unknown
// label changes nothing. A target outside the script returns false too, but the label and offset
// are then already set and the current text is empty.
bool TZuvReader::JumpToLabel(const std::string& name, int32_t offset, int32_t column) {
    const int32_t i = FindLabel(name);
    if (i < 0) return false;
    currentLabel_ = i;
    labelOffset_ = offset;
    // Summed in 64 bits: index 5 with offset 2147483647 would overflow 32 bits before the range
    // test could refuse it.
    const int64_t line = int64_t(labels_[static_cast<size_t>(i)].lineIndex) + offset;
    if (line < 0 || line >= static_cast<int64_t>(lines_.size())) {
        lineText_ = {};
        return false;
    }
    return SetLine(static_cast<int32_t>(line), column);
}

// `self`, in any case of letters, stays in the loaded script. Any other name is read again even if
// it is the loaded file.
bool TZuvReader::LoadAndJump(const std::string& file, const std::string& label) {
    if (!EqualIgnoringCase(file, "self") && !LoadScript(file, true)) return false;
    return JumpToLabel(label, 0, 0);
}

const std::string& TZuvReader::CurrentLabel() const {
    static const std::string none;
    if (currentLabel_ < 0 || static_cast<size_t>(currentLabel_) >= labels_.size()) return none;
    return labels_[static_cast<size_t>(currentLabel_)].name;
}

const std::string& TZuvReader::CurrentLabelFile() const {
    // The current label is always the first of its name (it is only ever set from FindLabel),
    // so its file is what LabelFile(CurrentLabel()) finds.
    static const std::string none;
    if (currentLabel_ < 0 || static_cast<size_t>(currentLabel_) >= labels_.size()) return none;
    return labels_[static_cast<size_t>(currentLabel_)].file;
}

int32_t TZuvReader::LabelOffset() const {
    if (currentLabel_ < 0 || static_cast<size_t>(currentLabel_) >= labels_.size()) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(currentLine_) -
                                static_cast<uint32_t>(labels_[static_cast<size_t>(currentLabel_)].lineIndex));
}

std::string TZuvReader::LabelFile(const std::string& name) const {
    const int32_t i = FindLabel(name);
    return i < 0 ? std::string() : labels_[static_cast<size_t>(i)].file;
}

int32_t TZuvReader::LabelFileLine(const std::string& name) const {
    const int32_t i = FindLabel(name);
    return i < 0 ? -1 : labels_[static_cast<size_t>(i)].fileLine;
}

std::string TZuvReader::PositionText() const {
    // Also the answer while no label has been reached yet.
    if (currentLabel_ < 0 || static_cast<size_t>(currentLabel_) >= labels_.size()) return "EOF";
    const TLabelData& l = labels_[static_cast<size_t>(currentLabel_)];
    const int64_t line = int64_t(l.fileLine) + labelOffset_ + 1;
    return l.file + " " + l.name + "(" + std::to_string(line) + Texts().lineUnit + "," + std::to_string(column_) +
           Texts().columnUnit + ")";
}


// The order and sizes of the fields are the record format and must match LoadState. The column
// lies behind the last command read, so a restored script goes on with the next one.
void TZuvReader::SaveState(TMemoryStream& stream) {
    labelName_ = CurrentLabel();
    savedOffset_ = LabelOffset();
    savedColumn_ = column_;
    TStreamWriter w(stream);
    WriteField(w, fileName_);
    WriteField(w, labelName_);
    w.I32(savedOffset_);
    w.I32(savedColumn_);
    w.U8(replaceEnabled_);
    WriteField(w, textLinePrefix_);
    WriteField(w, emptyLinePrefix_);
    WriteWordString(w, lineText_);
    w.I32(static_cast<int32_t>(replace_.size()));
    for (const TReplaceData& r : replace_) {
        WriteWordString(w, r.pattern);
        WriteWordString(w, r.replacement);
        w.I32(r.kind);
    }
}

bool TZuvReader::LoadState(TMemoryStream& stream) {
    // Everything is read before anything changes, so a damaged record leaves the reader intact.
    TStreamReader r(stream, "script reader state");
    std::string file = ReadField(r);
    std::string label = ReadField(r);
    const int32_t offset = r.I32();
    const int32_t column = r.I32();
    const uint8_t enabled = r.U8();
    std::string textPrefix = ReadField(r);
    std::string emptyPrefix = ReadField(r);
    ReadWordString(r);  // the line text is prepared again after the jump
    const int32_t count = r.I32();
    // Each entry takes at least two word-string lengths and a kind.
    if (count < 0 || static_cast<size_t>(count) > r.Remaining() / 8)
        r.Fail("replacement entry count " + std::to_string(count));
    // Sized only after the count was checked against the bytes left: with 80 bytes remaining, at
    // most 10 entries can be real.
    std::vector<TReplaceData> table(static_cast<size_t>(count));
    for (TReplaceData& e : table) {
        e.pattern = ReadWordString(r);
        e.replacement = ReadWordString(r);
        e.kind = r.I32();
    }

    fileName_ = std::move(file);
    labelName_ = std::move(label);
    savedOffset_ = offset;
    savedColumn_ = column;
    replaceEnabled_ = enabled;
    // The prefixes and rules must be in place before the jump below, since SetLine prepares the
    // target line with them.
    textLinePrefix_ = std::move(textPrefix);
    emptyLinePrefix_ = std::move(emptyPrefix);
    replace_ = std::move(table);
    const std::string name = fileName_;
    // The load is forced because `fileName_` already holds the saved name, and an unforced one
    // would return without reading anything.
    if (LoadScript(name, true) && JumpToLabel(labelName_, savedOffset_, savedColumn_)) return true;
    // The saved place is gone: stop at the end rather than run lines of another place.
    currentLabel_ = -1;
    labelOffset_ = 0;
    // One past the last line: the next step goes beyond the script and fails, so reading yields
    // nothing.
    currentLine_ = static_cast<int32_t>(std::min<size_t>(lines_.size(), INT32_MAX));
    column_ = 0;
    lineText_ = {};
    return false;
}

// A pattern that differs only in letter case replaces the old rule in place, which keeps the order
// because both have the same length. The current line keeps its text; the rule applies from the
// next line entered.
bool TZuvReader::AddReplace(const std::string& pattern, const std::string& replacement, int32_t kind) {
    for (TReplaceData& r : replace_) {
        if (EqualIgnoringCase(r.pattern, pattern)) {
            r.pattern = pattern;
            r.replacement = replacement;
            r.kind = kind;
            return true;
        }
    }
    replace_.push_back({pattern, replacement, kind});
    // One pass that moves the new entry up to its place: longest patterns first.
    for (size_t i = 0; i < replace_.size(); ++i) {
        for (size_t k = i; k < replace_.size(); ++k) {
            // Lengths 5, 3, 1 with a new 4 at the end become 5, 4, 1, 3 and then 5, 4, 3, 1. A
            // long pattern thus runs before a shorter one contained in it. Rules of equal length
            // can change places on the way.
            if (replace_[k].pattern.size() > replace_[i].pattern.size()) {
                std::swap(replace_[i], replace_[k]);
                break;
            }
        }
    }
    return true;
}

bool TZuvReader::DeleteReplace(const std::string& pattern) {
    for (size_t i = 0; i < replace_.size(); ++i) {
        if (EqualIgnoringCase(replace_[i].pattern, pattern)) {
            replace_.erase(replace_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Drops the prefixes along with the rules and switches replacement on again, whatever it was
// before.
void TZuvReader::ClearReplace() {
    replace_.clear();
    textLinePrefix_.clear();
    emptyLinePrefix_.clear();
    replaceEnabled_ = 1;
}

// Cut to the field size of the saved state, so that saving and loading give back the same prefix.
void TZuvReader::SetTextLinePrefix(const std::string& text) { textLinePrefix_ = CutText(text, kFieldText); }
void TZuvReader::SetEmptyLinePrefix(const std::string& text) { emptyLinePrefix_ = CutText(text, kFieldText); }

namespace {
// `separator` < 0: no separator. Elements already in `out` are overwritten in place.
void SplitAt(std::string_view text, int separator, size_t minimum, std::vector<std::string>& out) {
    size_t count = 0;
    auto add = [&](std::string_view element) {
        const std::string_view trimmed = TrimBlanks(element);
        if (count == out.size()) out.emplace_back();
        if (trimmed.empty())
            out[count].clear();
        else
            out[count].assign(trimmed);
        ++count;
    };
    const std::string_view t = TrimBlanks(text);
    size_t start = 0;
    int braces = 0, brackets = 0;
    bool quote = false;
    for (size_t i = 0; i < t.size();) {
        const char c = t[i];
        // A trail byte must not be taken for a bracket or the separator.
        if (DoubleByteAt(t, i)) {
            i += 2;
            continue;
        }
        if (c == '{') {
            ++braces;
        } else if (c == '}') {
            --braces;
        } else if (braces == 0 && c == '"') {
            quote = !quote;
        } else if (!quote && (c == '[' || c == '(')) {
            ++brackets;
        } else if (!quote && (c == ']' || c == ')')) {
            // The separator counts only outside braces, brackets and quotes: `a,(b,c),"d,e"` gives
            // three elements.
            --brackets;
        } else if (static_cast<uint8_t>(c) == separator && braces == 0 && brackets == 0 && !quote) {
            add(t.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    // Nothing is added after a final separator: `a,b,` gives two elements, `a,,b` three with an
    // empty one between. Padding up to `minimum` follows.
    if (start < t.size()) add(t.substr(start));
    while (count < minimum) add({});
    // Drops elements left over from an earlier, longer split.
    out.resize(count);
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view text, char separator, size_t minimum) {
    std::vector<std::string> out;
    out.reserve(std::max<size_t>(minimum, 4));
    // The cast keeps a separator byte above 127 from turning negative, which would mean no
    // separator.
    SplitAt(text, static_cast<uint8_t>(separator), minimum, out);
    return out;
}

std::vector<std::string> SplitArguments(std::string_view text, std::string_view separator, size_t minimum) {
    std::vector<std::string> out;
    out.reserve(std::max<size_t>(minimum, 4));
    // Only the first byte of the separator counts; an empty one gives the whole trimmed text as a
    // single element.
    SplitAt(text, separator.empty() ? -1 : static_cast<uint8_t>(separator[0]), minimum, out);
    return out;
}

// Reuses the strings in `out`, which saves allocations in repeated calls. `text` must not point
// into those strings, as they are overwritten while it is still being read.
void SplitArguments(std::string_view text, char separator, size_t minimum, std::vector<std::string>& out) {
    SplitAt(text, static_cast<uint8_t>(separator), minimum, out);
}

}  // namespace zuv
