/*
 * Keeps the message table, the application title and the error log in one state object behind a
 * service slot, so a fresh service replaces all of them together. Log text takes a single path:
 * LogError raises the flag and hands its line to LogLine, which gives it either to the diversion
 * alone or to memory, the file and the observer in that order. The file name and the title stay
 * empty until they are set from outside.
 */
#include "foundation/ErrorLogLib.h"

#include <exception>

#include "foundation/uDataSource.h"
#include "foundation/uMisc.h"
#include "foundation/uServiceSlot.h"
#include "platform/GameFiles.h"

namespace zuv {

namespace {

}  // namespace

struct TErrorLogState {
    std::vector<std::string> lines;
    bool raised = false;
    // Empty (lines kept in memory only) until the assembly names the game's log file, so the
    // libraries used on their own never write into whatever folder they run in.
    std::string fileName;
    TLogObserver observer;
    TLogObserver diversion;
    TKeyValueText messages;
    std::string title;
};

namespace {

TServiceSlot<TErrorLogState> gLog;

TErrorLogState& Log() { return gLog.Get(); }
std::string& Title() { return Log().title; }

}  // namespace

TServiceLifetime CreateErrorLogService() { return TServiceLifetime::Create(gLog); }

// ---- message table -------------------------------------------------------------------------------

TKeyValueText& MessageTable() { return Log().messages; }

std::string MessageText(std::string_view key) { return MessageTable().Value(key); }

void LoadMessageTable(TMemoryStream* stream) {
    if (!stream) return;
    const std::string& bytes = stream->Bytes();
    // Clamped because substr throws when its start lies past the end: with 10 bytes and position
    // 12 it starts at 10 and loads an empty table.
    const size_t from = stream->Position() < bytes.size() ? stream->Position() : bytes.size();
    MessageTable().Load(std::string_view(bytes).substr(from));
    stream->Seek(bytes.size());
}

bool LoadEarlyMessageTable() {
    // Reading into a local string leaves the current table untouched when the read fails halfway.
    std::string bytes;
    try {
        if (!platform::ReadGameFile("GameData\\System\\Message.Dat", bytes)) return false;
    } catch (const std::exception&) {
        return false;  // an unreadable folder is the same as a missing file here
    }
    MessageTable().Load(bytes);
    return true;
}

bool LoadGameMessageTable(TDataSource* source) {
    if (!source) return false;
    for (const char* name : {"System\\etc\\Message.dat", "System\\etc\\Message.txt"}) {
        TMemoryStreamPtr s = source->OpenData(name);
        // Opening decides, not content: an empty first file still counts as found and the second
        // name is not tried.
        if (s) {
            LoadMessageTable(s.get());
            return true;
        }
    }
    return false;
}

// ---- placeholders --------------------------------------------------------------------------------

std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder, std::string_view value) {
    return ReplaceAllNoCase(text, placeholder, value);
}

void SetApplicationTitle(std::string_view title) { Title().assign(title); }
const std::string& ApplicationTitle() { return Title(); }

std::string ExpandAppName(std::string_view text) { return ReplacePlaceholder(text, "%%%app", Title()); }

// ---- error log -----------------------------------------------------------------------------------

void LogLine(std::string_view line) {
    TErrorLogState& s = Log();
    // Returning before lines grows means a diverted line never counts as the first one that
    // restarts the file. A diversion must not log, or it would call itself without end.
    if (s.diversion) {
        s.diversion(std::string(line));
        return;
    }
    // Must precede the write, which restarts the file when the count is exactly one.
    s.lines.emplace_back(line);
    if (!s.fileName.empty()) {
        // The log must never disturb the caller: a read-only game folder or a full disk loses
        // the line and nothing more.
        try {
            std::string bytes(line);
            bytes += "\r\n";
            (void)platform::AppendGameFile(s.fileName, bytes, s.lines.size() == 1);
        } catch (const std::exception&) {
        }
    }
    if (s.observer) s.observer(std::string(line));
}

void LogError(std::string_view message) {
    // Raised before the line goes out, so an observer that asks ErrorRaised already sees true.
    if (!Log().diversion) Log().raised = true;
    std::string line = "[ERROR]:";
    line.append(message);
    LogLine(line);
}

// Leaves the raised flag, the file name and the observer as they are; the file keeps its old text
// until the next line is written.
void ResetErrorLog() { Log().lines.clear(); }

const std::vector<std::string>& ErrorLogLines() { return Log().lines; }

bool ErrorRaised() { return Log().raised; }
void ClearErrorRaised() { Log().raised = false; }

// Set this before the first line: once lines are kept in memory the count is past one, and writing
// appends to whatever the file holds.
void SetErrorLogFileName(std::string_view engineName) { Log().fileName.assign(engineName); }
const std::string& ErrorLogFileName() { return Log().fileName; }

// An empty function ends the diversion. Nested diversions must be undone in reverse order, each by
// passing back the value returned here.
TLogObserver DivertLog(TLogObserver diversion) {
    TLogObserver previous = std::move(Log().diversion);
    Log().diversion = std::move(diversion);
    return previous;
}

TLogObserver SetLogObserver(TLogObserver observer) {
    TLogObserver previous = std::move(Log().observer);
    Log().observer = std::move(observer);
    return previous;
}

}  // namespace zuv
