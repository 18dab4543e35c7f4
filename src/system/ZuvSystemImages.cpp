// The pictures of a thread's scene that scripts load by name: "$$$gamethreadimage" and
// "$$$systemthreadimage" with the cursor choice, a depth limit or a camera, drawn when asked for
// and handed over as a bitmap.
#include <string_view>
#include <vector>

#include "foundation/uLowerCase.h"
#include "foundation/uMisc.h"
#include "graphics/ZuvGraphicLib.h"
#include "script/ZuvScriptLib.h"
#include "script/ZuvValueLib.h"
#include "system/SystemConfigLib.h"
#include "system/ZuvSystemLib.h"

namespace zuv {
namespace {

// Recognises a picture name, draws the named thread's scene with the options in it and returns the
// result as a bitmap stream. ParseThreadImage does the reading for both entry points:
// ThreadImageExists stops after it, while ThreadImage goes on to draw into the thread's own
// screen, so it must redraw the normal scene afterwards. Both are reached through the data hooks,
// which let scripts load such a name like a file.
constexpr std::string_view kGameImage = "$$$gamethreadimage";
constexpr std::string_view kSystemImage = "$$$systemthreadimage";
constexpr std::string_view kBitmapSuffix = ".bmp";
constexpr int32_t kNoDepthLimit = 65535;

struct TThreadImageRequest {
    bool systemThread = false;
    bool cursor = true;
    bool camera = false;
    int32_t depth = kNoDepthLimit;
    // The camera: centre, zooms in percent, angle in degrees; an empty value takes the default.
    std::vector<std::string> values;
};

int32_t ValueOr(const std::vector<std::string>& values, size_t i, int32_t otherwise) {
    return i < values.size() && !values[i].empty() ? TextToInteger(values[i]) : otherwise;
}

bool ParseThreadImage(const std::string& name, TThreadImageRequest& out) {
    std::string lower = LowerCaseAscii(name);
    // The length is tested first, since the subtraction would wrap around for a name shorter than
    // the suffix.
    if (lower.size() < kBitmapSuffix.size() || lower.compare(lower.size() - kBitmapSuffix.size(), kBitmapSuffix.size(), kBitmapSuffix) != 0)
        return false;
    lower.resize(lower.size() - kBitmapSuffix.size());
    std::string_view rest = lower;
    if (rest.starts_with(kGameImage)) {
        rest.remove_prefix(kGameImage.size());
    } else if (rest.starts_with(kSystemImage)) {
        rest.remove_prefix(kSystemImage.size());
        out.systemThread = true;
    } else {
        return false;
    }
    // Accepts a kind only when the name ends after it or a comma follows, then splits the
    // remainder into values.
    auto arguments = [&](std::string_view kind) {
        if (!rest.starts_with(kind)) return false;
        rest.remove_prefix(kind.size());
        if (!rest.empty() && rest.front() != ',') return false;
        if (!rest.empty()) rest.remove_prefix(1);
        out.values = SplitText(rest, ',');
        return true;
    };
    if (arguments("cam")) {
        out.camera = true;
        // The depth is the fifth value and the angle the sixth, so a name that gives an angle
        // needs the place of the depth too, though it may be empty.
        out.depth = ValueOr(out.values, 4, kNoDepthLimit);
        return true;
    }
    if (arguments("z")) {
        out.depth = ValueOr(out.values, 0, kNoDepthLimit);
        return true;
    }
    if (!arguments("")) return false;
    // "0" draws the cursor images; anything else leaves them out.
    out.cursor = !out.values.empty() && out.values[0] == "0";
    return true;
}

}  // namespace

TMemoryStreamPtr TZuvSystem::ThreadImage(const std::string& name) {
    TThreadImageRequest request;
    if (!ParseThreadImage(name, request)) return nullptr;
    TZuvScript* thread = request.systemThread ? system_.get() : game_.get();
    TZuvGraphic* screen = thread ? thread->Graphic().Screen() : nullptr;
    if (!screen) return nullptr;
    TCameraTransform camera;
    if (request.camera) {
        const int32_t width = screen->Width(), height = screen->Height();
        const std::vector<std::string>& v = request.values;
        // The centre is given in screen pixels but stored as an offset from the middle: on a
        // screen 800 wide, 500 becomes 100, and a missing value becomes 0.
        camera.x = ValueOr(v, 0, width / 2) - width / 2;
        camera.y = ValueOr(v, 1, height / 2) - height / 2;
        camera.sx = ValueOr(v, 2, 100) / 100.0;
        camera.sy = ValueOr(v, 3, 100) / 100.0;
        // Degrees become fractions of a full turn, so 90 is stored as 0.25.
        camera.angle = ValueOr(v, 5, 0) / 360.0;
    }
    thread->ThreadDraw(false, request.cursor, request.camera ? &camera : nullptr, request.depth);
    auto stream = std::make_unique<TMemoryStream>();
    screen->SaveScreenPicture(*stream);
    // Rewound so that the reader starts at the head of the bitmap, not behind its last byte.
    stream->Seek(0);
    // The scene as it is shown again, whole.
    screen->MarkAllDirty();
    RedrawThread(*thread);
    return stream;
}

bool TZuvSystem::ThreadImageExists(const std::string& name) const {
    TThreadImageRequest request;
    return ParseThreadImage(name, request) && (request.systemThread ? system_ : game_) != nullptr;
}

}  // namespace zuv
