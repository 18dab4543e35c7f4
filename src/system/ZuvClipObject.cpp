// The `clip` kind: text, list lines and pictures to and from the desktop clipboard. Texts are
// code page 932 in the engine and UTF-8 on the clipboard.
#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uKeyValueText.h"
#include "graphics/uImageFile.h"
#include "platform/Clipboard.h"
#include "platform/TextCodec.h"
#include "script/ZuvCommandKit.h"
#include "script/ZuvCommandThread.h"
#include "script/uZuvPath.h"
#include "system/ZuvSystemObjects.h"

namespace zuv {
namespace {

// Borrowed and never deleted here. It is null until SetScriptClipboard is called, so the commands
// that use it test it first.
platform::IClipboard* gClipboard = nullptr;

// Gives null both for an unknown name and for an object of another kind, so callers need a single
// test.
IZuvLineListObject* ListNamed(TZuvCommand& c, const std::string& name) {
    TZuvObjectDataCustom* o = CommandThread(c, TKindCode::kClip).Objects().Find(name);
    return o && o->Kind() == TKindCode::kList ? dynamic_cast<IZuvLineListObject*>(o) : nullptr;
}

void PutText(TZuvCommand& c, TZuvObjectDataCustom&) {
    // The argument is read before the clipboard is tested, so it is read even when there is no
    // clipboard.
    const std::string text = c.Text(1);
    if (gClipboard) gClipboard->SetText(platform::Cp932ToUtf8(text));
}
void GetText(TZuvCommand& c, TZuvObjectDataCustom&) {
    c.ReturnText(gClipboard && gClipboard->HasText() ? platform::Utf8ToCp932(gClipboard->Text()) : std::string());
}
void Holds(TZuvCommand& c, TZuvObjectDataCustom&) {
    // The picture is tested first, so a clipboard holding both answers 2. Text alone gives 1;
    // nothing, or no clipboard, gives 0.
    c.ReturnInt(!gClipboard ? 0 : gClipboard->HasPicture() ? 2 : gClipboard->HasText() ? 1 : 0);
}
void PutList(TZuvCommand& c, TZuvObjectDataCustom&) {
    IZuvLineListObject* list = ListNamed(c, c.ObjectName(1));
    if (!list || !gClipboard) return;
    std::string text;
    // The last line gets its line end too: "a" and "b" become "a\r\nb\r\n", and an empty list puts
    // an empty text.
    for (const std::string& l : list->Lines()) text += l + "\r\n";
    gClipboard->SetText(platform::Cp932ToUtf8(text));
}
void GetList(TZuvCommand& c, TZuvObjectDataCustom&) {
    IZuvLineListObject* list = ListNamed(c, c.ObjectName(1));
    // Without text on the clipboard the list keeps its lines and is not emptied.
    if (!list || !gClipboard || !gClipboard->HasText()) return;
    list->AssignLines(SplitTextLines(platform::Utf8ToCp932(gClipboard->Text())));
}
// A picture that cannot be opened or decoded puts nothing; a clipboard that takes no pictures
// says so in the log.
void PutPicture(TZuvCommand& c, TZuvObjectDataCustom&) {
    const std::string name = c.Text(1);
    const std::string found = CommandThread(c, TKindCode::kClip).Path().FindFile(name, true, true);
    TMemoryStreamPtr data = found.empty() ? nullptr : OpenData(found);
    if (!data || !gClipboard) return;
    TPixelBuffer picture;
    try {
        // A decoder that returns false ends the command silently, while one that throws is logged
        // below.
        if (!DecodePictureFile(*data, ExtensionOf(found), picture)) return;
    } catch (const EZuvError& e) {
        LogLine("\\cb: " + found + ": " + e.what());
        return;
    }
    const int32_t w = picture.PictureWidth(), h = picture.PictureHeight();
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(w) * size_t(h));
    // Copied row by row, so the pixels lie packed from the top row down without gaps. In a picture
    // 3 wide and 2 high, the pixel at x 1, y 1 lands at index 4.
    for (int32_t y = 0; y < h; ++y) pixels.insert(pixels.end(), picture.Row(y), picture.Row(y) + w);
    if (!gClipboard->SetPicture(w, h, pixels)) LogLine("\\cb: the desktop clipboard takes no pictures: " + found);
}
// Lets the table accept "ci" without any effect.
void Nothing(TZuvCommand&, TZuvObjectDataCustom&) {}

constexpr auto kCommands = MakeCommandTable({
    {"ct", &PutText}, {"pt", &GetText}, {"gt", &Holds}, {"cl", &PutList}, {"pl", &GetList}, {"cb", &PutPicture},
    {"ci", &Nothing},
});

}  // namespace

// Ownership stays with the caller, who must set another clipboard or null before destroying this
// one.
void SetScriptClipboard(platform::IClipboard* clipboard) { gClipboard = clipboard; }

void RegisterClipObjectKind(TZuvObjectKindTable& table) {
    table.SetCommands(TKindCode::kClip, &RunCommandTable<kCommands>);
}

}  // namespace zuv
