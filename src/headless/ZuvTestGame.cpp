/*
 * Builds a throwaway game in a temporary folder and drives it from a test. Files are queued in
 * memory, Build packs them and starts the engine on the pack, and from there a test either steps
 * the engine's whole frame loop or attaches a script thread of its own with fake sound, input and
 * window. Text crosses between UTF-8 and code page 932 at this border. The error flag and the log
 * are shared by all of it, so an error stops the attached threads until it is cleared.
 */
#include "headless/ZuvTestGame.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uFilePackWriter.h"
#include "platform/GameFiles.h"
#include "platform/MemoryInput.h"
#include "platform/TextCodec.h"
#include "system/SystemConfigLib.h"

namespace fs = std::filesystem;

namespace zuv::test {

std::string Sjis(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }
std::string Utf8(const std::string& sjis) { return platform::Cp932ToUtf8(sjis); }

// A channel the test has not set answers 0, the "none" state; find is used so that a query adds no
// entry to the map.
int TFakeSound::StreamChannelState(int channel) const {
    auto it = state.find(channel);
    return it == state.end() ? 0 : it->second;
}

int32_t TFakeSound::StreamChannelPositionMs(int channel) const {
    auto it = positionMs.find(channel);
    return it == positionMs.end() ? 0 : it->second;
}

// ---- TTestGame ---------------------------------------------------------------------------------

namespace {

// The process tag keeps parallel processes apart and the serial keeps games within one process
// apart. Anything left under the same name is removed first, so the game starts from an empty
// GameData folder.
std::filesystem::path FreshRoot() {
    static std::atomic<int> serial{0};
    // Processes running tests side by side each draw their own tag.
    static const std::string tag = std::to_string(std::random_device{}());
    fs::path root = fs::temp_directory_path() / ("zuv-game-" + tag + "-" + std::to_string(serial++));
    fs::remove_all(root);
    fs::create_directories(root / "GameData");
    return root;
}

// Compares names in the form the pack gives them, so another spelling of the same entry counts as
// equal.
bool SameName(const std::string& a, const std::string& b) {
    return PackEntryName(Sjis(a)) == PackEntryName(Sjis(b));
}

}  // namespace

TTestGame::TTestGame() : TTestGame(platform::MakeHeadlessPlatform()) {}

// The members are initialised in the order the class declares them: the folder must exist before
// the system is given it, and the two log references point into the system.
TTestGame::TTestGame(platform::TPlatformBundle platform)
    : root_(FreshRoot()),
      system_(std::make_unique<TZuvSystem>(std::move(platform), root_)),
      readLog(system_->ReadLog()),
      pathLog(system_->PathLog()) {}

TTestGame::~TTestGame() {
    // The system goes first, while its folder and the confirmations it was given still exist. The
    // error code overload keeps a failed removal from throwing out of a destructor.
    system_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TTestGame::AddText(const std::string& name, const std::string& utf8) { files_.emplace_back(name, Sjis(utf8)); }

void TTestGame::AddBytes(const std::string& name, const std::string& bytes) { files_.emplace_back(name, bytes); }

// Written at once rather than queued, so it does not wait for Build. The folders are made from the
// "/" form, while the engine's file call gets the name with backslashes.
void TTestGame::AddDiskFile(const std::string& relative, const std::string& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::string engineName = relative;
    std::replace(engineName.begin(), engineName.end(), '/', '\\');
    platform::WriteGameFileAtomic(engineName, bytes);
}

bool TTestGame::Build(int version) {
    // Packs left open by an earlier build are closed before data0.pack is written again.
    CloseDataPacks();
    TFilePackWriter writer(version);
    fs::path pack = root_ / "GameData" / "data0.pack";
    if (!writer.BeginFile(pack, &buildError_)) return false;
    bool haveSettings = false;
    for (auto& [name, bytes] : files_) {
        haveSettings = haveSettings || SameName(name, kGameSettingsFile);
        // Contents were already converted when they were queued; the name is still UTF-8 and is
        // converted here.
        if (!writer.Add(Sjis(name), bytes, true, false, &buildError_)) return false;
    }
    if (!haveSettings && !writer.Add(kGameSettingsFile, "", true, false, &buildError_)) return false;
    // The pack must be finished before Start, which reads it.
    if (!writer.Finish(&buildError_)) return false;
    return system_->Start(&buildError_);
}

bool TTestGame::StartGame() {
    system_->SetConfirmations(&confirmations);
    return system_->StartGame(&buildError_);
}

TSystemState TTestGame::Step(int frames) {
    // With zero frames the current state is returned and nothing moves.
    TSystemState s = system_->State();
    for (int i = 0; i < frames; ++i) s = system_->Step();
    return s;
}

uint32_t TTestGame::Now() const {
    // A platform bundle without a virtual clock reads as time 0.
    const platform::TVirtualClock* clock = system_->Platform().virtualClock;
    return clock ? clock->NowMs() : 0;
}

void TTestGame::PressKey(int vkey) {
    if (platform::TMemoryInput* in = system_->Platform().memoryInput) in->Press(vkey);
}

void TTestGame::ReleaseKey(int vkey) {
    if (platform::TMemoryInput* in = system_->Platform().memoryInput) in->Release(vkey);
}

std::string TTestGame::ErrorLog() const {
    std::string all;
    for (const std::string& line : ErrorLogLines()) all += Utf8(line) + "\n";
    return all;
}

void TTestGame::ClearErrors() {
    ResetErrorLog();
    // The flag has to go together with the log, since TTestThread::Frame skips stepping for as
    // long as it is set.
    ClearErrorRaised();
}

// ---- TTestThread -------------------------------------------------------------------------------

TTestThread::TTestThread(TTestGame& game, const std::string& name, TTestThread* partner, IZuvSound* realSound)
    : game_(game), script_(std::make_unique<TZuvScript>(name)) {
    TZuvScriptParts parts;
    parts.mainWindow = &window;
    parts.sound = realSound ? realSound : &sound;
    parts.input = &input;
    // A partner thread is linked by address and its shared part is used in place, so both scripts
    // work on the same one.
    if (partner) {
        parts.partner = &partner->Script();
        parts.shared = &partner->Script().Shared();
    }
    game.System().AttachThread(*script_, parts);
}

// Detached in the destructor's body, while the script and the fakes it points to are still alive.
TTestThread::~TTestThread() { game_.System().DetachThread(*script_); }

void TTestThread::Go(const std::string& label, const std::string& file) {
    script_->ExecuteLine(Sjis("\\go,\"" + label + "\",\"" + file + "\""));
}

void TTestThread::Run(const std::string& utf8Line) { script_->ExecuteLine(Sjis(utf8Line)); }

void TTestThread::Command(const std::string& utf8Command) { script_->ExecuteCommand(Sjis(utf8Command)); }

void TTestThread::Frame(int32_t ms) {
    // A negative time counts as 0 here; cast directly, -5 would move the clock on by 4294967291
    // ms.
    if (platform::TVirtualClock* clock = game_.System().Platform().virtualClock) clock->Advance(uint32_t(ms > 0 ? ms : 0));
    if (!ErrorRaised()) script_->Step(ms, true, true);
}

void TTestThread::Frames(int n, int32_t ms) {
    for (int i = 0; i < n; ++i) Frame(ms);
}

// Evaluates with the log diverted into a local string, so a bad expression leaves no trace in the
// game's log. The first message is kept, as later ones may just follow from it.
TReturnValue TTestThread::Read(const std::string& utf8Expression) {
    std::string problem;
    TLogObserver previous = DivertLog([&](const std::string& line) {
        if (problem.empty()) problem = Utf8(line);
    });
    TReturnValue v = script_->Evaluate(Sjis(utf8Expression));
    // The former observer is put back before the throw below, because the diversion refers to a
    // local variable of this call.
    DivertLog(std::move(previous));
    if (!problem.empty()) throw std::runtime_error("reading \"" + utf8Expression + "\": " + problem);
    return v;
}

int32_t TTestThread::Int(const std::string& utf8Expression) { return Read(utf8Expression).number; }

std::string TTestThread::Str(const std::string& utf8Expression) { return Utf8(Read(utf8Expression).text); }

bool TTestThread::Error() const { return ErrorRaised(); }

}  // namespace zuv::test
