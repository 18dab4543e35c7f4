// The `misc` kind: identifiers, checksums, the scrambled hex code, file-name parts, disk-file
// tests, the user's special folders, the millisecond clock, data-pack slots, exporting a data
// file to disk, system information and opening a file with the desktop's handler.
#include <cstdint>

#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/Cp932Chars.h"
#include "platform/Desktop.h"
#include "platform/TextCodec.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvCommandThread.h"
#include "script/ZuvGeneralKinds.h"
#include "script/uZuvPath.h"

namespace zuv {
namespace {

// The mask of the identifier mixing and the text key of `\code`: fixed values of this engine.
constexpr uint32_t kIdMask = 0x5A3C96E1u;
constexpr uint32_t kCodeKey = 0x7E1D2B4Cu;

const std::string& NotFoundMessage() {
    static const std::string m = Cp932(u8"\\fout:指定されたファイルが見つかりません");
    return m;
}

}  // namespace

// 31 rounds of: XOR with the mask, then a right rotation of the word by 5. (Rotating the word
// through a carry bit that each round clears, as the first form of this mixing did, drops one
// bit a round and leaves two possible values per word: sixteen identifiers in all.)
uint32_t MixIdentifierWord(uint32_t w) {
    for (int i = 0; i < 31; ++i) {
        w ^= kIdMask;
        w = (w >> 5) | (w << 27);
    }
    return w;
}

// Four mixed words in eight upper-case hexadecimal digits each, from the 16 bytes of a GUID.
std::string IdentifierText(const std::array<uint8_t, 16>& b) {
    auto word = [](uint32_t a, uint32_t x, uint32_t y, uint32_t z) { return a << 24 | x << 16 | y << 8 | z; };
    const uint32_t data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    const uint32_t data2 = uint32_t(b[4]) | uint32_t(b[5]) << 8;
    const uint32_t data3 = uint32_t(b[6]) | uint32_t(b[7]) << 8;
    const uint32_t words[4] = {word(b[8], b[11], b[15], b[14]), word(b[9], b[12], b[10], b[13]), data3 << 16 | data2, data1};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint32_t w : words) {
        w = MixIdentifierWord(w);
        for (int s = 28; s >= 0; s -= 4) out += kDigits[(w >> s) & 0xF];
    }
    return out;
}

namespace {

// The position after the last "\" or ":" of a name (characters, so a trail byte 0x5C is none).
size_t NameStart(std::string_view name) {
    size_t start = 0;
    for (size_t i = 0; i < name.size(); i += CharLength(name, i))
        if (name[i] == '\\' || name[i] == ':') start = i + 1;
    return start;
}
// The position of the extension's dot, or npos.
size_t ExtensionDot(std::string_view name) {
    size_t dot = std::string_view::npos;
    for (size_t i = NameStart(name); i < name.size(); i += CharLength(name, i))
        if (name[i] == '.') dot = i;
    return dot;
}

void Identifier(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnText(IdentifierText(platform::NewGuidBytes())); }
void Crc(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnText(Crc16Hex(c.Text(1))); }
// The mode is read before the text.
void Code(TZuvCommand& c, TZuvObjectDataCustom&) {
    const int32_t mode = c.Int(2);
    const std::string text = c.Text(1);
    c.ReturnText(mode == 0 ? BytesToHex(TextScramble(text, kCodeKey)) : TextScramble(HexToBytes(text), kCodeKey));
}
void CurrentFolder(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ReturnText(platform::Utf8ToCp932(platform::CurrentFolder()) + "\\");
}
void ChangeExtension(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string file = c.Text(1), ext = c.Text(2);
    const size_t dot = ExtensionDot(file);
    c.ReturnText((dot == std::string::npos ? file : file.substr(0, dot)) + ext);
}
void Extension(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string file = c.Text(1);
    const size_t dot = ExtensionDot(file);
    c.ReturnText(dot == std::string::npos ? std::string() : file.substr(dot));
}
void FileName(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string file = c.Text(1);
    c.ReturnText(file.substr(NameStart(file)));
}
void FolderPart(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string file = c.Text(1);
    c.ReturnText(file.substr(0, NameStart(file)));
}
void DiskFileExists(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ReturnInt(platform::ScriptDiskFileExists(c.Text(1)) ? 1 : 0);
}
// The folder as a path with "/" between folders and a final "\", so that a script appends a file
// name to it as it always has.
void SpecialFolder(TZuvCommand& c, TZuvObjectDataCustom&) {
    const auto folder = platform::SpecialFolder(c.Int(1));
    c.ReturnText(folder ? platform::Utf8ToCp932(folder->string()) + "\\" : std::string("\\"));
}
void Clock(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(static_cast<int32_t>(platform::MonotonicMs())); }
void PackOpen(TZuvCommand& c, TZuvObjectDataCustom&) { c.ReturnInt(HasDataPack(c.Int(1)) ? 1 : 0); }
// A refused name or a failed write goes to the log as a plain line and never stops the script.
void ExportFile(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string name = c.Text(1), file = c.Text(2);
    const std::string found = CommandThread(c, TKindCode::kMisc).Path().FindFile(name, true, true);
    TMemoryStreamPtr data = found.empty() ? nullptr : OpenData(found);
    if (!data) return LogError(NotFoundMessage());
    std::string why;
    if (!platform::WriteScriptDiskFile(file, data->Bytes(), &why)) LogLine("\\ptof: " + platform::Utf8ToCp932(why));
}
TSystemInformation gSystemInformation = nullptr;

// Memory and drive sizes come in bytes and go to scripts in units of 1,048,576 bytes.
void Information(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string key = c.Text(1);
    std::string answer = gSystemInformation ? gSystemInformation(key) : std::string();
    std::string lower = key;
    LowerAsciiInPlace(lower);
    for (const char* sized : {"mem,avail", "mem,total", "drive,avail", "drive,total"}) {
        if (lower.find(sized) == std::string::npos) continue;
        int64_t bytes = 0;
        if (!ParseIntegerText(answer, INT64_MIN, INT64_MAX, bytes)) bytes = 0;
        answer = std::to_string(bytes / 1024 / 1024);
        break;
    }
    c.ReturnText(answer);
}
void ShellOpen(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string file = c.Text(1), params = c.Text(2);
    if (!platform::ShellOpen(platform::Cp932ToUtf8(file), platform::Cp932ToUtf8(params)))
        LogLine("\\exct: xdg-open could not be started for " + file);
}

constexpr auto kCommands = MakeCommandTable({
    {"id", &Identifier},    {"crc", &Crc},          {"code", &Code},        {"gcd", &CurrentFolder},
    {"cfe", &ChangeExtension}, {"efe", &Extension}, {"efn", &FileName},     {"exp", &FolderPart},
    {"gfe", &DiskFileExists}, {"gsf", &SpecialFolder}, {"tgt", &Clock},     {"glpk", &PackOpen},
    {"ptof", &ExportFile},  {"info", &Information}, {"exct", &ShellOpen},
});

}  // namespace

void SetSystemInformation(TSystemInformation query) { gSystemInformation = query; }

void RegisterMiscObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kMisc, &RunCommandTable<kCommands>);
}

}  // namespace zuv
