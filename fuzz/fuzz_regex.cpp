// Random patterns on random text. The first byte chooses how the pattern is used; the pattern and
// the text are separated by the first NUL byte. Every call must come back, within the match
// limits, with results made of the text's own bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "extensions/uBregExpLib.h"

using namespace zuv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t op = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = rest.find('\0');
    std::string pattern(rest.substr(0, cut));
    const std::string text(cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1));
    // Wrap the raw bytes in the notation now and then, so that the engine itself gets exercised
    // and not only the notation parser.
    if (op & 8) pattern = ((op & 16) ? "s/" : "m/") + pattern + ((op & 16) ? "/$1$&/g" : "/");

    TBRegExp& re = SharedRegExp();
    switch (op & 3) {
        case 0: {
            const auto found = re.Match(pattern, text);
            if (!found.empty() && found[0].size() > text.size()) std::abort();
            break;
        }
        case 1: {
            const auto pieces = re.Split(pattern, text, (op & 4) ? 0 : 32);
            size_t bytes = 0;
            for (const std::string& p : pieces) bytes += p.size();
            if (bytes > text.size()) std::abort();
            if (!(op & 4) && pieces.size() > 32) std::abort();
            break;
        }
        default: {
            const std::string out = re.Subst(pattern, text);
            if (re.ResultMode() == 0 && out != text) std::abort();
            break;
        }
    }
    return 0;
}
