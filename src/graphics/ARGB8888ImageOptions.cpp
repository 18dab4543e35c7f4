// The option text of a picture: "\"-separated image options, each a name and its integer
// arguments, turned into the effect operations of TARGB8888 on a working copy.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/uLowerCase.h"
#include "foundation/uMisc.h"
#include "graphics/ARGB8888Effects.h"

namespace zuv {

namespace {

class TOptionArguments {
public:
    explicit TOptionArguments(const std::vector<std::string>& items) : items_(items) {}
    // Argument n (1-4) as a 32-bit integer, or the default.
    int32_t Int(size_t n, int32_t fallback) const {
        int64_t v;
        return ParseIntegerText(Item(n), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)
                   ? int32_t(v)
                   : fallback;
    }
    // Argument n read as a 64-bit integer and cut to its low 32 bits (colours with the top bit set).
    uint32_t Word(size_t n, uint32_t fallback) const {
        int64_t v;
        return ParseIntegerText(Item(n), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), v)
                   ? uint32_t(uint64_t(v))
                   : fallback;
    }
    // A percentage argument as the 32-bit factor it stands for.
    float Factor(size_t n, int32_t fallback) const { return Percent(Int(n, fallback)); }
    static float Percent(int32_t v) { return static_cast<float>(double(v) / 100.0); }

private:
    const std::string& Item(size_t n) const { return n < items_.size() ? items_[n] : kEmpty; }
    inline static const std::string kEmpty;
    const std::vector<std::string>& items_;
};

void ApplyOption(TARGB8888& image, const std::vector<std::string>& items) {
    const std::string& name = items.empty() ? std::string() : items[0];
    const TOptionArguments a(items);
    if (name == "zoom" || name == "zoom2") {
        const int32_t px = a.Int(3, 100);
        const float sx = TOptionArguments::Percent(px), sy = a.Factor(4, px);
        if (name == "zoom")
            image.Zoom(a.Int(1, 0), a.Int(2, 0), sx, sy);
        else
            image.ZoomAround(a.Int(1, 0), a.Int(2, 0), sx, sy);
    } else if (name == "stretch") {
        image.StretchRect(a.Int(1, 0), a.Int(2, 0), a.Int(3, 0), a.Int(4, 0));
    } else if (name == "blur") {
        const int32_t w = a.Int(1, 4);
        image.BoxBlur(w, a.Int(2, w));
    } else if (name == "bright") {
        image.BrightContrast(a.Factor(1, 0), a.Factor(2, 0));
    } else if (name == "gamma") {
        image.Gamma(a.Factor(1, 100));
    } else if (name == "range") {
        image.LevelRange(a.Int(1, 0), a.Int(2, 255));
    } else if (name == "toneline") {
        image.ToneLine(a.Int(1, 0), a.Int(2, 0), a.Int(3, 255), a.Int(4, 255));
    } else if (name == "color") {
        image.ColorBlend(a.Word(1, 0), a.Int(2, 0));
    } else if (name == "chroma") {
        image.Chroma(a.Factor(1, 0));
    } else if (name == "mirror") {
        image.Mirror(a.Int(1, 0) == 1, a.Int(2, 0) == 1);
    }
}

}  // namespace

std::unique_ptr<TARGB8888> ApplyImageOptions(const TARGB8888* unfiltered, std::string_view options) {
    if (options.empty() || !unfiltered) return nullptr;
    auto image = std::make_unique<TARGB8888>();
    image->Assign(unfiltered);
    const std::string text = LowerCaseName(options);
    for (const std::string& piece : SplitText(text, '\\', true, 0, true))
        ApplyOption(*image, SplitText(piece, ',', true, 16, true));
    image->RecomputeTransparency();
    return image;
}

void ApplyImageOptionsTo(TARGB8888& image, const std::string& options) {
    if (auto filtered = ApplyImageOptions(&image, options)) image.Assign(filtered.get());
}

}  // namespace zuv
