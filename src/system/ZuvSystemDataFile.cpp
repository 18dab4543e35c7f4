// The system data file: what outlives single games (the shared variables and the two label logs).
// A load checks the whole file before it changes anything, so a damaged file leaves the running
// values as they were and the caller can fall back to the backup copy.
#include "foundation/ErrorLogLib.h"
#include "foundation/uHashTable.h"
#include "foundation/uMiscCodec.h"
#include "platform/GameFiles.h"
#include "script/ZuvScriptLib.h"
#include "script/uLabelLog.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"

namespace zuv {
namespace {

constexpr size_t kMagicField = 16;
constexpr size_t kReserved = 256;

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

void WriteChunk(TStreamWriter& w, std::string_view bytes) {
    w.U32(static_cast<uint32_t>(bytes.size()));
    w.Bytes(bytes);
}

std::string ReadChunk(TStreamReader& r) {
    const uint32_t n = r.U32();
    r.Need(n);
    return r.Bytes(n);
}

bool LogBytes(const TLabelLog* log, std::string& out) {
    TMemoryStream s;
    const TLabelLog empty;
    if (!(log ? *log : empty).SaveToStream(s)) return false;
    out = std::move(s.Bytes());
    return true;
}

// Reads a label log from its chunk; false (the log may then be empty) when the table is damaged.
bool LoadLog(TLabelLog& log, const std::string& bytes) {
    try {
        TMemoryStream s(bytes);
        return log.LoadFromStream(s);
    } catch (const EZuvError&) {
        return false;
    }
}

}  // namespace

bool WriteSystemData(TZuvScript& script, TMemoryStream& file) {
    const uint32_t key = SystemData().CodeKey;
    TMemoryStream store;
    if (!script.Calc().SharedStore().SaveToStream(store)) return false;
    // A store the reader could not expand again must never replace a good file.
    if (store.Size() > kPairExpandLimit) return false;
    std::string shared = PairCompressBytes(store.Bytes());
    BlockScramble(shared.data(), shared.size(), false, key);
    std::string pathLog, readLog;
    if (!LogBytes(script.PathLog(), pathLog) || !LogBytes(script.ReadLog(), readLog)) return false;
    if (shared.size() > UINT32_MAX || pathLog.size() > UINT32_MAX || readLog.size() > UINT32_MAX) return false;

    TMemoryStream payload;
    TStreamWriter w(payload);
    std::string magic(kMagicField, '\0');
    magic.replace(0, kSystemDataMagic.size(), kSystemDataMagic);
    w.Bytes(magic);
    w.Bytes(SignatureBlock(key));
    w.Bytes(std::string(kReserved, '\0'));
    WriteChunk(w, shared);
    WriteChunk(w, pathLog);
    WriteChunk(w, readLog);
    file.Clear();
    return WriteSealedBlock(&payload, &file);
}

bool ReadSystemData(TZuvScript& script, TMemoryStream& file, std::string* why) {
    const uint32_t key = SystemData().CodeKey;
    TMemoryStreamPtr payload = ReadSealedBlock(file);
    if (!payload) return Fail(why, "the sealed block is damaged (magic, length or checksum)");
    std::string shared, pathBytes, readBytes;
    try {
        TStreamReader r(*payload, "system data");
        if (!MagicMatches(r.Bytes(kMagicField), kSystemDataMagic)) return Fail(why, "not a system data file (magic text)");
        if (!SignatureMatches(r.Bytes(32), key)) return Fail(why, "the signature does not match this game's key");
        r.Skip(kReserved);
        std::string packed = ReadChunk(r);
        pathBytes = ReadChunk(r);
        readBytes = ReadChunk(r);
        BlockScramble(packed.data(), packed.size(), true, key);
        if (!PairExpandBytes(packed, shared)) return Fail(why, "the shared variables are damaged (compressed chunk)");
    } catch (const EZuvError& e) {
        return Fail(why, e.what());
    }
    // Check both tables before anything changes.
    TLabelLog pathCheck, readCheck;
    if (!LoadLog(pathCheck, pathBytes)) return Fail(why, "the path log is damaged");
    if (!LoadLog(readCheck, readBytes)) return Fail(why, "the read-text log is damaged");

    TValue& store = script.Calc().SharedStore();
    TMemoryStream before;
    store.SaveToStream(before);
    TMemoryStream in(std::move(shared));
    std::string error;
    if (!store.LoadFromStream(in, &error)) {
        before.Seek(0);
        store.LoadFromStream(before);
        return Fail(why, "the shared variables are damaged: " + error);
    }
    // The tables were read once already, so these loads cannot fail.
    if (script.PathLog()) LoadLog(*script.PathLog(), pathBytes);
    if (script.ReadLog()) LoadLog(*script.ReadLog(), readBytes);
    return true;
}

bool SaveSystemData(TZuvScript& script, const std::string& name) {
    if (!script.Initialised()) return true;
    if (script.Partner()) return false;
    std::string engineName;
    if (!SaveFileName(name, engineName)) return false;
    TMemoryStream file;
    return WriteSystemData(script, file) && platform::WriteGameFileAtomic(engineName, file.Bytes());
}

bool LoadSystemData(TZuvScript& script, const std::string& name) {
    std::string engineName, bytes;
    if (!SaveFileName(name, engineName)) return false;
    if (!platform::GameFileExists(engineName) || !platform::ReadGameFile(engineName, bytes)) return false;
    TMemoryStream file(std::move(bytes));
    std::string why;
    if (ReadSystemData(script, file, &why)) return true;
    LogLine("[ERROR]:" + engineName + ": " + why);
    return false;
}

bool LoadSystemDataAtStart(TZuvScript& script) {
    return LoadSystemData(script, kSystemDataFile) || LoadSystemData(script, kSystemDataBackup);
}

void InstallSaveDataHooks(TZuvScript& script) {
    script.loadSystemData = [](TZuvScript& s) { return LoadSystemDataAtStart(s); };
}

}  // namespace zuv
