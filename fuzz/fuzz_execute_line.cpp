// Executes random command text on a script thread of a small game, then runs a few frames (so
// that waits, jumps and frame events the text set up are exercised too). The game lives in memory
// and the game root is a temporary folder (left behind by a fuzzing run), so anything a command
// writes stays there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMemoryDataSource.h"
#include "platform/GameFiles.h"
#include "script/ZuvScriptLib.h"
#include "script/uLabelLog.h"

using namespace zuv;

namespace {

struct TSandbox {
    std::filesystem::path root;
    TMemoryDataSource data;
    TLabelLog readLog, pathLog;
    std::unique_ptr<TZuvScript> thread;

    TSandbox() {
        root = std::filesystem::temp_directory_path() / ("zuv-fuzz-line-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        platform::SetGameRoot(root);
        SetErrorLogFileName("");
        data.add("StartUp.s",
                 "@@top\n\\gvar,int,n\n\\for,n=0,n<3,n++\n\\sub,@@f,self,n,\"a\"\n\\next\n\\clk\n"
                 "@@f\n\\len,ParamStr[1]\n\\ret\n@@OnFrameEvent\n\\cal,n=n\n\\ret\n");
        data.add("scn\\Other.s", "@@o\n\\wait,20\n\\ret\n");
        data.add("list.txt", "a=1\nb=2\n");
        SetDataSource(&data);
        thread = std::make_unique<TZuvScript>("GameThread");
        TZuvScriptParts parts;
        parts.readLog = &readLog;
        parts.pathLog = &pathLog;
        thread->Initialise(parts);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Never destroyed: the thread must not outlive the engine's own statics at exit.
    static TSandbox& box = *new TSandbox;
    TZuvScript& t = *box.thread;
    ResetErrorLog();
    ClearErrorRaised();
    t.Calc().SharedStore().Clear();
    box.readLog.Clear();
    box.pathLog.Clear();
    t.Reset();
    t.ExecuteLine("\\go,@@top,\"StartUp.s\"");
    std::string text(reinterpret_cast<const char*>(bytes), size);
    t.ExecuteLine(text);
    t.ExecuteCommand(text);
    for (int frame = 0; frame < 3 && !ErrorRaised(); ++frame) {
        t.Step(16, true, true);
        t.Click(-65536, -65536, false);
    }
    return 0;
}
