#include "support/ZuvTestGame.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uFilePackWriter.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace zuv::test {

std::string Sjis(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }
std::string Utf8(const std::string& sjis) { return platform::Cp932ToUtf8(sjis); }

// Uses find because operator[] would insert an entry; a channel that no test has set reads as 0.
int TFakeSound::StreamChannelState(int channel) const {
    auto it = state.find(channel);
    return it == state.end() ? 0 : it->second;
}

int32_t TFakeSound::StreamChannelPositionMs(int channel) const {
    auto it = positionMs.find(channel);
    return it == positionMs.end() ? 0 : it->second;
}

// ---- TTestGame ---------------------------------------------------------------------------------

TTestGame::TTestGame() {
    static std::atomic<int> serial{0};
    // The process id separates parallel test runs, the serial number separates games within one
    // run.
    root_ = fs::temp_directory_path() /
            ("zuv-game-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // Process ids get reused, so a directory left by an aborted run may already have this name.
    fs::remove_all(root_);
    fs::create_directories(root_ / "GameData");
    previousRoot_ = platform::GameRoot();
    platform::SetGameRoot(root_);
    // The log stays in memory, so tests read exactly what this game logged.
    SetErrorLogFileName("");
    ClearErrors();
}

TTestGame::~TTestGame() {
    // Packs are closed before their directory is deleted, and the log is emptied before it gets a
    // file name again.
    CloseDataPacks();
    ClearErrors();
    SetErrorLogFileName("ERRORLOG.txt");
    platform::SetGameRoot(previousRoot_);
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// Only the content is converted here; Build converts the name. AddBytes stores its content
// unchanged.
void TTestGame::AddText(const std::string& name, const std::string& utf8) { files_.emplace_back(name, Sjis(utf8)); }

void TTestGame::AddBytes(const std::string& name, const std::string& bytes) { files_.emplace_back(name, bytes); }

void TTestGame::AddDiskFile(const std::string& relative, const std::string& bytes) {
    fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Can be called again after more files are added: the list is kept and the pack is written anew,
// which is why open packs are closed first. The first failing step ends it, with the reason in
// buildError_.
bool TTestGame::Build(int version) {
    CloseDataPacks();
    TFilePackWriter writer(version);
    fs::path pack = root_ / "GameData" / "data0.pack";
    if (!writer.BeginFile(pack, &buildError_)) return false;
    for (auto& [name, bytes] : files_)
        if (!writer.Add(Sjis(name), bytes, true, false, &buildError_)) return false;
    if (!writer.Finish(&buildError_)) return false;
    if (!OpenDataPacks("GameData\\")) {
        buildError_ = DataPackError();
        return false;
    }
    return true;
}

std::string TTestGame::ErrorLog() const {
    std::string all;
    for (const std::string& line : ErrorLogLines()) all += Utf8(line) + "\n";
    return all;
}

// The logged lines and the raised flag are separate states, so both need a reset.
void TTestGame::ClearErrors() {
    ResetErrorLog();
    ClearErrorRaised();
}

// ---- TTestThread -------------------------------------------------------------------------------

TTestThread::TTestThread(TTestGame& game, const std::string& name, TTestThread* partner, IZuvSound* realSound)
    : script_(std::make_unique<TZuvScript>(name)) {
    TZuvScriptParts parts;
    parts.mainWindow = &window;
    parts.sound = realSound ? realSound : &sound;
    parts.input = &input;
    parts.readLog = &game.readLog;
    parts.pathLog = &game.pathLog;
    // With a partner, both scripts work on the partner's shared state, so the partner must be
    // created first and stay alive.
    if (partner) {
        parts.partner = &partner->Script();
        parts.shared = &partner->Script().Shared();
    }
    script_->Initialise(parts);
}

TTestThread::~TTestThread() = default;

// Go("top", "StartUp.s") runs \go,"top","StartUp.s". Quotes inside either argument are not
// escaped.
void TTestThread::Go(const std::string& label, const std::string& file) {
    script_->ExecuteLine(Sjis("\\go,\"" + label + "\",\"" + file + "\""));
}

void TTestThread::Run(const std::string& utf8Line) { script_->ExecuteLine(Sjis(utf8Line)); }

void TTestThread::Command(const std::string& utf8Command) { script_->ExecuteCommand(Sjis(utf8Command)); }

void TTestThread::Frame(int32_t ms) { script_->Step(ms, true, true); }

// Frames(50, 10) makes 50 steps of 10 ms, not one of 500 ms, so work done per frame happens 50
// times.
void TTestThread::Frames(int n, int32_t ms) {
    for (int i = 0; i < n; ++i) Frame(ms);
}

int32_t TTestThread::Int(const std::string& utf8Expression) { return script_->Evaluate(Sjis(utf8Expression)).number; }

std::string TTestThread::Str(const std::string& utf8Expression) { return Utf8(script_->Evaluate(Sjis(utf8Expression)).text); }

// Reads the process-wide flag, so an error raised by a partner thread shows here too.
bool TTestThread::Error() const { return ErrorRaised(); }

}  // namespace zuv::test
