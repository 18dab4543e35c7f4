// Loads random bytes as a save file. The first byte chooses what the rest is: 0 a whole file, 1
// the payload inside the seal (sealed here, so that the header, the lengths and the state get
// past the checksum), 2 a bare game state restored into a running thread. Whatever loads must
// leave a thread that can be saved again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMemoryDataSource.h"
#include "foundation/uMiscCodec.h"
#include "platform/GameFiles.h"
#include "script/ZuvScriptLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"

using namespace zuv;

namespace {

TZuvScript& Thread() {
    static TMemoryDataSource source;
    static TZuvScript* script = [] {
        const auto root = std::filesystem::temp_directory_path() / "zuv-fuzz-save-file";
        std::filesystem::create_directories(root);
        platform::SetGameRoot(root);
        SetErrorLogFileName("");
        source.add("StartUp.s", "@@top\r\n\\gvar,int,n\r\n\\sub,@@inner\r\n\\clk\r\n@@inner\r\n\\var,str,t\r\n\\clk\r\n\\ret\r\n");
        SetDataSource(&source);
        auto* s = new TZuvScript("GameThread");
        s->Initialise(TZuvScriptParts{});
        return s;
    }();
    return *script;
}

// Both layouts: the header's byte chooses for whole files, the state's length for bare states.
TGameStateLayout LayoutOf(uint8_t byte) { return (byte & 1) ? TGameStateLayout::FramedParts : TGameStateLayout::Plain; }

void Restore(TZuvScript& s, const std::string& state, TGameStateLayout layout) {
    TMemoryStream in(state);
    s.Reset();
    std::string why;
    if (!ReadGameState(s, in, &why, layout)) {
        s.Reset();
        return;
    }
    TMemoryStream again;
    if (!WriteGameState(s, again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZuvScript& s = Thread();
    ResetErrorLog();
    ClearErrorRaised();
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint32_t key = SystemData().CodeKey;
    TZuvSaveData save(key);
    switch (data[0] % 3) {
    case 0: {
        TMemoryStream file(rest);
        if (save.LoadFromStream(file, true, true) && save.State())
            Restore(s, save.State()->Bytes(), LayoutOf(save.StateLayoutByte()));
        break;
    }
    case 1: {
        TMemoryStream payload(rest), file;
        WriteSealedBlock(&payload, &file);
        file.Seek(0);
        if (save.LoadFromStream(file, true, true) && save.State())
            Restore(s, save.State()->Bytes(), LayoutOf(save.StateLayoutByte()));
        break;
    }
    default:
        Restore(s, rest, LayoutOf(uint8_t(rest.size())));
        break;
    }
    return 0;
}
