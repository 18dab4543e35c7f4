// The file operations on saves that scripts and screens name: the names are checked so that a
// script can never reach a file outside "SaveData\".
#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSaveData.h"
#include "system/ZuvSaveGame.h"

namespace zuv {
namespace {

const std::string& BadNameMessage() {
    static const std::string m = Cp932(u8"セーブデータのファイル名が不正です（SaveDataフォルダの中のファイル名だけが使えます）：");
    return m;
}

bool NameStaysInside(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    // "/" and NUL are never trail bytes, and on disk they end a name wherever they stand: after a
    // lead byte too. A name that is no valid code page 932 has no one name on disk at all.
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    if (!platform::IsValidCp932(name)) return false;
    for (size_t i = 0; i < name.size();) {
        const size_t n = CharLength(name, i);
        if (n == 1) {
            const unsigned char b = static_cast<unsigned char>(name[i]);
            if (b == '\\' || b == '/' || b == ':' || b < 0x20 || b == 0x7F) return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

bool SaveFileName(const std::string& name, std::string& engineName) {
    if (!NameStaysInside(name)) {
        LogError(BadNameMessage() + name);
        return false;
    }
    engineName = "SaveData\\" + name;
    return true;
}

bool DeleteSave(const std::string& name) {
    std::string file;
    return SaveFileName(name, file) && platform::GameFileExists(file) && platform::DeleteGameFile(file);
}

bool SaveExists(const std::string& name) {
    std::string file;
    return SaveFileName(name, file) && platform::GameFileExists(file);
}

bool CopySave(const std::string& from, const std::string& to) {
    std::string source, target, bytes;
    if (!SaveFileName(from, source) || !SaveFileName(to, target)) return false;
    if (!platform::GameFileExists(source) || !platform::ReadGameFile(source, bytes)) return false;
    return platform::WriteGameFileAtomic(target, bytes);
}

bool RewriteSaveTexts(const std::string& name, const std::array<std::string, 4>& texts) {
    std::string file;
    if (!SaveFileName(name, file)) return false;
    TZuvSaveData data(SystemData().CodeKey);
    if (!data.LoadFromFile(file, true, true)) return false;
    for (int i = 0; i < 4; ++i) data.SetSaveText(i, texts[static_cast<size_t>(i)]);
    return data.SaveToFile(file, true, true);
}

}  // namespace zuv
