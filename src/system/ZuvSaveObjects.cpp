// The `dat` kind (saving, loading, copying, deleting saved games and reading their headers) and
// the `sdat` kind (the shared system data). Every name is a file directly inside "SaveData\";
// SaveFileName refuses any other.
#include "foundation/ErrorLogLib.h"
#include "platform/TextCodec.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvCommandThread.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"
#include "system/ZuvSystemObjects.h"

namespace zuv {
namespace {

TZuvScript& Thread(TZuvCommand& c, uint8_t kind) { return CommandThread(c, kind); }

void Save(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string name = c.Text(1);
    c.ReturnInt(SaveGame(Thread(c, TKindCode::kDat), name, true) ? 1 : 0);
}
// The load replaces the thread's state, this object included: the object dispatch keeps the
// retired object alive until this handler returns and stops walking the scope after it, and the
// result is written into the restored variables.
void Load(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string name = c.Text(1);
    const bool loaded = LoadGame(Thread(c, TKindCode::kDat), name);
    c.ReturnInt(loaded ? 1 : 0);
}
void Delete(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(DeleteSave(c.Text(1)) ? 1 : 0); }

// The header of a save, without its state and thumbnail; false when it does not load.
bool ReadHeader(const std::string& name, TZuvSaveData& data) {
    std::string file;
    return SaveExists(name) && SaveFileName(name, file) && data.LoadFromFile(file, false, false);
}
void HeaderLoads(TZuvCommand& c, TZuvObjectDataCustom&) {
    TZuvSaveData data(SystemData().CodeKey);
    c.ReturnInt(ReadHeader(c.Text(1), data) ? 1 : 0);
}
void HeaderFields(TZuvCommand& c, TZuvObjectDataCustom&) {
    TZuvSaveData data(SystemData().CodeKey);
    const bool loaded = ReadHeader(c.Text(1), data);
    c.ClearResults();
    if (!loaded) return;
    const TSaveTime t = DecodeSaveTime(data.SaveTime());
    const int fields[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) c.Set(ResultInt, i, fields[i]);
    for (int i = 0; i < 4; ++i) c.Set(ResultStr, i, data.SaveText(i));
}
// The file is written again through a temporary file renamed over it, so a failed write keeps
// the old save whole.
void Rewrite(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string name = c.Text(1);
    std::array<std::string, 4> texts;
    for (size_t i = 0; i < 4; ++i) texts[i] = c.Text(i + 2).substr(0, TZuvSaveData::kTextMax);
    c.ReturnInt(RewriteSaveTexts(name, texts) ? 1 : 0);
}
void Copy(TZuvCommand& c, TZuvObjectDataCustom&) {
    static const std::string kNoNames = Cp932(u8"コピー元、コピー先ファイルを指定してください。");
    const std::string from = c.Text(1), to = c.Text(2);
    if (from.empty() || to.empty()) return LogError(kNoNames);
    c.ReturnInt(CopySave(from, to) ? 1 : 0);
}

constexpr auto kDatCommands = MakeCommandTable({
    {"s", &Save},          {"l", &Load},          {"d", &Delete},   {"g", &HeaderLoads},  {"?g", &HeaderLoads},
    {"gd", &HeaderFields}, {"?gd", &HeaderFields}, {"c", &Rewrite}, {"cp", &Copy},
});

// ---- sdat --------------------------------------------------------------------------------------

void ClearShared(TZuvCommand& c, TZuvObjectDataCustom&) { Thread(c, TKindCode::kSdat).Calc().SharedStore().Clear(); }
void LoadShared(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string name = c.Text(1);
    (void)LoadSystemData(Thread(c, TKindCode::kSdat), name);
}
void SaveShared(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string name = c.Text(1);
    (void)SaveSystemData(Thread(c, TKindCode::kSdat), name);
}

constexpr auto kSdatCommands = MakeCommandTable({{"i", &ClearShared}, {"l", &LoadShared}, {"s", &SaveShared}});

}  // namespace

void RegisterSaveObjectKinds(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kDat, &RunCommandTable<kDatCommands>);
    table.SetCommands(TKindCode::kSdat, &RunCommandTable<kSdatCommands>);
}

}  // namespace zuv
