// zuv: plays the game in a game root, in a window or headless (virtual clock, scripted dialog
// answers) for automatic tests. Exit status: 0 the game ended itself or the frames ran out, 1 a
// thread stopped in the script-error state or a dialog found no scripted answer, 2 a usage error,
// 3 a game root that cannot be used (its start-up failed, a pack entry failed its checksum, or its
// game is already running).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/uStream.h"
#include "graphics/uImageFile.h"
#include "headless/ZuvInputTimeline.h"
#include "platform/GameFiles.h"
#include "platform/GtkDialogHost.h"
#include "platform/GtkTrayIcon.h"
#include "platform/InstanceLock.h"
#include "platform/MemoryDisplay.h"
#include "platform/ManualAudioDevice.h"
#include "platform/PlatformBundle.h"
#include "platform/ScriptedDialogHost.h"
#include "platform/SdlDisplay.h"
#include "platform/TextCodec.h"
#include "script/ZuvScriptLib.h"
#include "system/ZuvMainWindow.h"
#include "system/ZuvSystemLib.h"

namespace fs = std::filesystem;
using namespace zuv;

#if defined(__SANITIZE_ADDRESS__)
// SDL keeps a session-bus connection whose buffer the bus library never frees; it is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

enum TExit { kOk = 0, kScriptError = 1, kUsage = 2, kBadRoot = 3 };

struct TOptions {
    std::string gameDir;
    bool headless = false;
    int frames = -1;
    bool untilExit = false;
    int maxFrames = 100000;
    int stepMs = 0;  // 0: the game's frame length
    std::string inputFile, answersFile, audioOut, dumpVars, screenshotEvery;
    std::vector<std::string> screenshots;
    bool log = false;
    // The window.
    std::string scale = "1";
    bool smooth = false;
    bool fullScreen = false;
};

platform::TScalingChoice ScalingOf(const TOptions& o) {
    platform::TScalingChoice c;
    c.smooth = o.smooth;
    if (o.scale == "2") c.scale = platform::TWindowScale::Two;
    else if (o.scale == "3") c.scale = platform::TWindowScale::Three;
    else if (o.scale == "fit") c.scale = platform::TWindowScale::Fit;
    return c;
}

// Error-log lines on standard error while it lives (--log).
class TLogEcho {
public:
    explicit TLogEcho(bool on) : on_(on) {
        if (on_) SetLogObserver([](const std::string& line) { std::cerr << platform::Cp932ToUtf8(line) << "\n"; });
    }
    ~TLogEcho() {
        if (on_) SetLogObserver(nullptr);
    }
    TLogEcho(const TLogEcho&) = delete;
    TLogEcho& operator=(const TLogEcho&) = delete;

private:
    bool on_;
};

// Why the start-up ended the run, for the terminal: the reason and the notice that was shown.
void ReportStartupFailure(const TZuvMainWindow& window, const fs::path& root, const platform::TScriptedDialogHost* shown) {
    std::cerr << "zuv: cannot start the game in " << root.string() << ": " << platform::Cp932ToUtf8(window.Startup().reason) << "\n";
    if (shown && !shown->Shown().empty()) std::cerr << "zuv: notice: " << platform::Cp932ToUtf8(shown->Shown().back().body) << "\n";
}

// The game root: the one given, else the folder beside the executable when it holds GameData/,
// else the current folder.
fs::path ChooseGameRoot(const TOptions& o, const char* argv0) {
    if (!o.gameDir.empty()) return o.gameDir;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0, ec);
    if (!self.empty() && platform::IsFolder(self.parent_path() / "GameData")) return self.parent_path();
    return fs::current_path(ec);
}

// What is wrong with a game root before anything of it is read, or nothing.
std::optional<std::string> CheckGameRoot(const fs::path& root) {
    if (!platform::IsFolder(root)) return root.string() + ": no such folder";
    fs::path data = root / "GameData";
    if (!platform::IsFolder(data)) return data.string() + ": no GameData folder";
    for (int n = 0; n < 16; ++n)
        if (platform::IsRegularFile(data / ("data" + std::to_string(n) + ".pack"))) return std::nullopt;
    return data.string() + ": no data pack (data0.pack ... data15.pack)";
}

// "N:TEXT" with N a whole number of at least `least`; false when the text is not of that form.
bool SplitCountAndText(const std::string& given, int least, int& n, std::string& text) {
    const size_t colon = given.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == given.size()) return false;
    n = 0;
    for (size_t i = 0; i < colon; ++i) {
        if (given[i] < '0' || given[i] > '9' || n > 100000000) return false;
        n = n * 10 + (given[i] - '0');
    }
    text = given.substr(colon + 1);
    return n >= least;
}

// The pictures to write: after chosen frames, and every K frames into a folder.
struct TScreenshots {
    std::vector<std::pair<int, std::string>> at;
    int every = 0;
    fs::path folder;

    bool Parse(const TOptions& o, std::string& why) {
        for (const std::string& s : o.screenshots) {
            int n;
            std::string file;
            if (!SplitCountAndText(s, 0, n, file)) {
                why = "--screenshot " + s + ": expected N:FILE.png";
                return false;
            }
            at.emplace_back(n, file);
        }
        if (!o.screenshotEvery.empty()) {
            std::string dir;
            if (!SplitCountAndText(o.screenshotEvery, 1, every, dir)) {
                why = "--screenshot-every " + o.screenshotEvery + ": expected K:DIR with K at least 1";
                return false;
            }
            folder = dir;
        }
        return true;
    }
};

// The picture on the in-memory display, as an opaque PNG of the game's screen size.
bool WriteScreenshot(const platform::TMemoryDisplay& display, const fs::path& file, std::string& why) {
    const platform::TSize size = display.CurrentSize();
    if (display.PresentCount() == 0 || size.width <= 0 || size.height <= 0) {
        why = "nothing has been shown yet";
        return false;
    }
    std::vector<uint32_t> pixels(size_t(size.width) * size_t(size.height));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) pixels[size_t(y) * size_t(size.width) + size_t(x)] = display.ShownPixel(x, y);
    TMemoryStream png;
    EncodePng(png, pixels.data(), size.width, size.height, size_t(size.width), false);
    return platform::WriteFileAtomic(file, png.Bytes(), &why);
}

// The variables of a store as "name<TAB>kind<TAB>value" lines in UTF-8: an array's elements as
// name[i] by their position, tabs, line breaks and backslashes in texts escaped.
void DumpStore(const TValue& store, std::string& out) {
    auto escaped = [](const std::string& cp932) {
        std::string r;
        for (char ch : platform::Cp932ToUtf8(cp932)) {
            if (ch == '\\') r += "\\\\";
            else if (ch == '\t') r += "\\t";
            else if (ch == '\n') r += "\\n";
            else if (ch == '\r') r += "\\r";
            else r += ch;
        }
        return r;
    };
    for (int i = 0; i < store.Count(); ++i) {
        const TValueArrayCustom* a = store.Variable(i).elements.get();
        if (!a) continue;
        const char* kind = a->ElementKind() == TValueKind::Integer ? "int" : a->ElementKind() == TValueKind::Text ? "str" : "obj";
        for (int32_t j = 0; j < a->Count(); ++j) {
            TReturnValue v;
            if (!a->GetElement(j, v)) continue;
            out += escaped(a->variableName);
            if (a->Count() > 1) out += "[" + std::to_string(j) + "]";
            out += std::string("\t") + kind + "\t";
            out += a->ElementKind() == TValueKind::Integer ? std::to_string(v.number) : escaped(v.text);
            out += "\n";
        }
    }
}

// One idle step of the main window, that is one frame of the engine's frame loop. The loop paces
// itself on the virtual clock by the game's frame length; a step of our own moves the clock
// first, so the frame sees that much time. True when the window is to close.
bool StepFrame(TZuvSystem& system, TZuvMainWindow& window, int stepMs) {
    if (platform::TVirtualClock* clock = system.Platform().virtualClock; clock && stepMs > 0) clock->Advance(uint32_t(stepMs));
    return window.Idle() == TZuvMainWindow::TIdle::Close;
}

int RunHeadless(const TOptions& o, const fs::path& root) {
    platform::TPlatformBundle bundle = platform::MakeHeadlessPlatform();
    platform::TScriptedDialogHost* dialogs = bundle.scriptedDialogs;
    platform::TManualAudioDevice* audio = bundle.manualAudio;
    if (!o.answersFile.empty()) {
        std::string text, why;
        if (!platform::ReadFileBytes(o.answersFile, text, &why)) {
            std::cerr << "zuv: --answers: " << why << "\n";
            return kUsage;
        }
        if (!dialogs->QueueAnswers(text, &why)) {
            std::cerr << "zuv: " << o.answersFile << ": " << why << "\n";
            return kUsage;
        }
    }
    std::vector<TTimelineEvent> events;
    if (!o.inputFile.empty()) {
        std::string text, why;
        if (!platform::ReadFileBytes(o.inputFile, text, &why) || !ParseInputTimeline(text, events, &why)) {
            std::cerr << "zuv: --input " << o.inputFile << ": " << why << "\n";
            return kUsage;
        }
    }
    TScreenshots shots;
    {
        std::string why;
        if (!shots.Parse(o, why)) {
            std::cerr << "zuv: " << why << "\n";
            return kUsage;
        }
        if (!shots.folder.empty()) {
            std::error_code ec;
            fs::create_directories(shots.folder, ec);
            if (ec) {
                std::cerr << "zuv: --screenshot-every: " << shots.folder.string() << ": " << ec.message() << "\n";
                return kUsage;
            }
        }
    }
    platform::TMemoryDisplay* display = bundle.memoryDisplay;
    platform::TMemoryInput* input = bundle.memoryInput;
    if (!o.audioOut.empty()) audio->SetRecording(true);

    TZuvSystem system(std::move(bundle), root);
    TZuvMainWindow window(system);
    TLogEcho echo(o.log);
    std::string why;
    if (!window.Start()) {
        ReportStartupFailure(window, root, dialogs);
        return kBadRoot;
    }
    TZuvScript& thread = *system.GameThread();
    const int limit = o.untilExit ? o.maxFrames : (o.frames >= 0 ? o.frames : o.maxFrames);
    int status = kOk;
    auto shoot = [&](const fs::path& file) {
        if (!WriteScreenshot(*display, file, why)) {
            std::cerr << "zuv: screenshot " << file.string() << ": " << why << "\n";
            if (status == kOk) status = kUsage;
        }
    };
    for (const auto& [n, file] : shots.at)
        if (n == 0) shoot(file);
    for (int frame = 0; frame < limit; ++frame) {
        ApplyInputEvents(events, frame + 1, thread, input);
        const bool leaving = StepFrame(system, window, o.stepMs);
        for (const auto& [n, file] : shots.at)
            if (n == frame + 1) shoot(file);
        if (shots.every > 0 && (frame + 1) % shots.every == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%06d.png", frame + 1);
            shoot(shots.folder / name);
        }
        if (leaving) {
            // A damaged pack entry ends the run as an unusable game does.
            if (ChecksumFailed()) {
                std::cerr << "zuv: frame " << frame + 1 << ": a pack entry failed its checksum\n";
                status = kBadRoot;
            }
            break;
        }
        if (dialogs->RunStopped()) {
            std::cerr << "zuv: frame " << frame + 1 << ": " << dialogs->StopMessage() << "\n";
            status = kScriptError;
            break;
        }
        if (system.Halt() == THaltState::ScriptError) {
            std::cerr << "zuv: frame " << frame + 1 << ": the game stopped on a script error\n";
            status = kScriptError;
            break;
        }
    }
    if (status == kScriptError && system.Halt() == THaltState::ScriptError && !o.log) {
        std::string logText;
        if (platform::ReadFileBytes(root / "ERRORLOG.txt", logText)) std::cerr << platform::Cp932ToUtf8(logText);
    }
    if (!o.audioOut.empty() && !audio->SaveRecording(o.audioOut, &why)) {
        std::cerr << "zuv: --audio-out: " << why << "\n";
        if (status == kOk) status = kUsage;
    }
    if (!o.dumpVars.empty()) {
        // The thread's store first: a name in both stores is the thread's to the scripts.
        std::string out;
        DumpStore(thread.Calc().ThreadStore(), out);
        DumpStore(thread.Calc().SharedStore(), out);
        if (!platform::WriteFileAtomic(o.dumpVars, out, &why)) {
            std::cerr << "zuv: --dump-vars: " << why << "\n";
            if (status == kOk) status = kUsage;
        }
    }
    window.Shutdown();
    return status;
}

// The game in its window: the idle loop pumps the window's events into the main window, looks at
// its minimised state and steps it until it closes.
int RunWindow(const TOptions& o, const fs::path& root) {
    platform::TPlatformBundle bundle = platform::MakeSdlPlatform();
    platform::TSdlDisplay& display = *bundle.sdlDisplay;
    platform::IInputDevice& input = *bundle.input;
    platform::IClock& clock = *bundle.clock;
    platform::IDialogHost& dialogs = *bundle.dialogs;
    display.SetScaling(ScalingOf(o));
    TZuvSystem system(std::move(bundle), root);
    TStartupChoices choices;
    if (o.fullScreen) choices.fullScreen = true;
    // The notification-area icon where the desktop has such an area; without one the tray shows
    // nothing and the taskbar button stays.
    std::unique_ptr<platform::TGtkTrayIcon> trayIcon = platform::TGtkTrayIcon::Create();
    // The dialogs stay above the game's window, which keeps its picture while one is open.
    choices.windowReady = [&] {
        dialogs.SetOwner(display.NativeWindowId(), [&display] { display.Present(); });
        if (trayIcon) trayIcon->SetWindow(display.NativeWindowId());
    };
    TZuvMainWindow window(system, std::move(choices), trayIcon != nullptr);
    window.SetTrayIcon(trayIcon.get());
    TLogEcho echo(o.log);
    for (;;) {
        if (trayIcon) trayIcon->Pump();
        window.HandleWindowEvents(input.PumpEvents());
        window.PollMinimised(clock.NowMs(), display.Minimised());
        if (window.Idle() == TZuvMainWindow::TIdle::Close) break;
    }
    if (window.Startup().failure != TStartupFailure::None) {
        ReportStartupFailure(window, root, nullptr);
        return kBadRoot;
    }
    const int status = ChecksumFailed() ? kBadRoot : system.Halt() == THaltState::ScriptError ? kScriptError : kOk;
    window.Shutdown();
    dialogs.SetOwner(0, nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions o;
    CLI::App app{"zuv: plays a game from its game root (GameData/ with data0.pack ... data15.pack)", "zuv"};
    app.set_version_flag("--version", std::string("zuv ") + ZUV_VERSION);
    app.add_option("GAMEDIR", o.gameDir, "game root (default: beside the executable if it holds GameData/, else the current folder)");
    app.add_flag("--headless", o.headless, "no window or sound device; virtual clock and scripted dialog answers");
    auto* frames = app.add_option("--frames", o.frames, "headless: run N frames")->check(CLI::NonNegativeNumber);
    auto* until = app.add_flag("--until-exit", o.untilExit, "headless: run until the game ends itself");
    frames->excludes(until);
    app.add_option("--max-frames", o.maxFrames, "headless: frame limit of --until-exit (default 100000)")->check(CLI::PositiveNumber);
    app.add_option("--step-ms", o.stepMs, "headless: milliseconds the clock moves before each frame (default: the game's frame length)")->check(CLI::Range(1, 1000));
    app.add_option("--input", o.inputFile, "headless: input timeline, one event a line: \"FRAME click [X Y]\", \"FRAME move X Y\", \"FRAME key CODE down|up\", \"FRAME wheel STEPS\"");
    app.add_option("--answers", o.answersFile, "headless: dialog answers, one a line (UTF-8)");
    app.add_option("--screenshot", o.screenshots, "headless: N:FILE.png, the picture after frame N (repeatable)")
        ->allow_extra_args(false);  // one value each time, so GAMEDIR after it stays GAMEDIR
    app.add_option("--screenshot-every", o.screenshotEvery, "headless: K:DIR, a picture every K frames");
    app.add_option("--audio-out", o.audioOut, "headless: write what was mixed to FILE.wav");
    app.add_option("--dump-vars", o.dumpVars, "headless: write the thread and shared variables after the run to FILE, \"name<TAB>kind<TAB>value\" a line (UTF-8; the thread's first)");
    app.add_flag("--log", o.log, "error-log lines also on standard error (UTF-8)");
    app.add_option("--scale", o.scale, "window: the picture at 1, 2 or 3 times the game's size, or fit to a resizable window (default 1)")
        ->check(CLI::IsMember({"1", "2", "3", "fit"}));
    auto* smooth = app.add_flag("--smooth", o.smooth, "window: filtered scaling at any factor (default: sharp whole factors)");
    auto* fullScreen = app.add_flag("--fullscreen", o.fullScreen, "window: full screen, the picture fitted with bars, for this run");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? kOk : kUsage;
    }
    bool headlessOnly = o.frames >= 0 || o.untilExit || !o.inputFile.empty() || !o.answersFile.empty() ||
                        !o.screenshots.empty() || !o.screenshotEvery.empty() || !o.audioOut.empty() || !o.dumpVars.empty();
    if (headlessOnly && !o.headless) {
        std::cerr << "zuv: the headless options need --headless\n";
        return kUsage;
    }
    if (o.headless && (app.count("--scale") > 0 || smooth->count() > 0 || fullScreen->count() > 0)) {
        std::cerr << "zuv: --scale, --smooth and --fullscreen are for the window, not --headless\n";
        return kUsage;
    }

    fs::path root = ChooseGameRoot(o, argv[0]);
    if (auto problem = CheckGameRoot(root)) {
        std::cerr << "zuv: " << *problem << "\n";
        // A player who started the game from the desktop sees no terminal.
        if (!o.headless) ShowStartupNotice(*platform::MakeGtkDialogHost(), TStartupFailure::DataPacks);
        return kBadRoot;
    }
    platform::TInstanceLock lock;
    std::string why;
    if (lock.Acquire(root, &why) != platform::TInstanceLock::TResult::kAcquired) {
        std::cerr << "zuv: " << why << "\n";
        return kBadRoot;
    }
    return o.headless ? RunHeadless(o, root) : RunWindow(o, root);
}
