// Two process-wide services of the main thread: the message table, which holds every text of the
// engine's own dialogs as key=value lines supplied by the game, and the error log "ERRORLOG.txt"
// in the game root with the flag that stops script execution after an error.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uKeyValueText.h"
#include "foundation/uServiceSlot.h"
#include "foundation/uStream.h"

namespace zuv {

class TDataSource;

// ---- message table -------------------------------------------------------------------------------

// The table itself (empty at start).
TKeyValueText& MessageTable();
// The value of `key` (ASCII case ignored, first line wins), or empty.
std::string MessageText(std::string_view key);
// Replaces the whole table with the lines from the stream's position to its end; a null stream
// leaves the table unchanged.
void LoadMessageTable(TMemoryStream* stream);
// The loose early table "GameData\System\Message.Dat" under the game root, read before any pack
// is open. False (table unchanged) when the file is missing or unreadable.
bool LoadEarlyMessageTable();
// The game's table: "System\etc\Message.dat" through the data source, else "System\etc\Message.txt".
// False (table unchanged) when neither is found or the source is null.
bool LoadGameMessageTable(TDataSource* source);

// Replaces every occurrence of `placeholder` (matched without regard to ASCII case, whole
// characters only) in one left-to-right pass; inserted text is never searched again.
std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder, std::string_view value);
// The application title that "%%%app" stands for (the game title; empty until start-up sets it).
void SetApplicationTitle(std::string_view title);
const std::string& ApplicationTitle();
// ReplacePlaceholder(text, "%%%app", ApplicationTitle()).
std::string ExpandAppName(std::string_view text);

// ---- error log -----------------------------------------------------------------------------------

// Appends one raw line (code page 932, CR LF added) to the log. The first line after start or
// after ResetErrorLog truncates the file; later lines append. File errors are swallowed.
void LogLine(std::string_view line);
// Sets ErrorRaised, then logs "[ERROR]:" followed by the message.
void LogError(std::string_view message);
// Forgets the lines written so far, so that the next line rewrites the file (game reset).
void ResetErrorLog();
// The lines written since start or the last ResetErrorLog.
const std::vector<std::string>& ErrorLogLines();

// Set by LogError; the frame loop stops the game while it is set and clears it on entering its
// error state.
bool ErrorRaised();
void ClearErrorRaised();

// The engine name of the log file under the game root: "ERRORLOG.txt" once the engine's assembly
// has set it up. An empty name (the default) keeps the lines in memory only.
void SetErrorLogFileName(std::string_view engineName);
const std::string& ErrorLogFileName();

// Called with every line LogLine receives (after it is written). Returns the previous observer,
// so that a capture can restore it.
using TLogObserver = std::function<void(const std::string& line)>;
TLogObserver SetLogObserver(TLogObserver observer);
// While a diversion is set, every line goes to it instead of the log (nothing is written, kept or
// observed, and LogError leaves ErrorRaised alone): for reading values on behalf of a test or a
// tool without disturbing the game. Returns the previous diversion.
TLogObserver DivertLog(TLogObserver diversion);

// ---- lifetime ------------------------------------------------------------------------------------

// A fresh log (no lines, flag clear, no file name yet, no observer), message table and
// application title, current while the result lives (uServiceSlot.h).
TServiceLifetime CreateErrorLogService();

}  // namespace zuv
