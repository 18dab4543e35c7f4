// Loads random bytes as the system data file. The first byte chooses what the rest is: 0 a whole
// file, 1 the payload inside the seal (sealed here), 2 a bare shared-variable store that is packed
// into an otherwise valid file. A load that fails must leave the shared variables and the logs
// exactly as they were; one that succeeds must save again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMiscCodec.h"
#include "platform/GameFiles.h"
#include "script/ZuvScriptLib.h"
#include "script/uLabelLog.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"

using namespace zuv;

namespace {

TLabelLog gReadLog, gPathLog;

TZuvScript& Thread() {
    static TZuvScript* script = [] {
        const auto root = std::filesystem::temp_directory_path() / "zuv-fuzz-system-data";
        std::filesystem::create_directories(root);
        platform::SetGameRoot(root);
        SetErrorLogFileName("");
        auto* s = new TZuvScript("GameThread");
        TZuvScriptParts parts;
        parts.readLog = &gReadLog;
        parts.pathLog = &gPathLog;
        s->Initialise(parts);
        return s;
    }();
    return *script;
}

void ListLog(TLabelLog& log, std::string& out) {
    log.Table().ForEach([&out](const std::string& name, const uint8_t* value) {
        out += name;
        out.append(reinterpret_cast<const char*>(value), 4);
        out += '\n';
    });
}

std::string Snapshot(TZuvScript& s) {
    TMemoryStream out;
    TStreamWriter(out).U8(s.Calc().SharedStore().SaveToStream(out) ? 1 : 0);
    std::string all = out.Bytes();
    ListLog(gReadLog, all);
    ListLog(gPathLog, all);
    return all;
}

// A valid file around a given (serialised) shared store.
std::string FileWithStore(const std::string& store) {
    const uint32_t key = SystemData().CodeKey;
    std::string packed = PairCompressBytes(store);
    BlockScramble(packed.data(), packed.size(), false, key);
    TMemoryStream payload, file;
    TStreamWriter w(payload);
    std::string magic(16, '\0');
    magic.replace(0, kSystemDataMagic.size(), kSystemDataMagic);
    w.Bytes(magic);
    w.Bytes(SignatureBlock(key));
    w.Bytes(std::string(256, '\0'));
    w.U32(static_cast<uint32_t>(packed.size()));
    w.Bytes(packed);
    static const std::string emptyLog = [] {
        TMemoryStream m;
        TLabelLog().SaveToStream(m);
        return m.Bytes();
    }();
    for (int i = 0; i < 2; ++i) {
        w.U32(static_cast<uint32_t>(emptyLog.size()));
        w.Bytes(emptyLog);
    }
    WriteSealedBlock(&payload, &file);
    return file.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZuvScript& s = Thread();
    ResetErrorLog();
    ClearErrorRaised();
    if (size < 1) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: break;
    case 1: {
        TMemoryStream payload(rest), file;
        WriteSealedBlock(&payload, &file);
        rest = file.Bytes();
        break;
    }
    default: rest = FileWithStore(rest); break;
    }
    const std::string before = Snapshot(s);
    TMemoryStream file(rest);
    std::string why;
    if (!ReadSystemData(s, file, &why)) {
        if (Snapshot(s) != before) std::abort();
        return 0;
    }
    TMemoryStream again;
    if (!WriteSystemData(s, again)) std::abort();
    return 0;
}
