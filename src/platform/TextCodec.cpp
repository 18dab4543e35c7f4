#include "platform/TextCodec.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace zuv::platform {
namespace {

// One converter per direction, opened on first use. iconv descriptors are not thread-safe, so
// each call holds the lock; conversions are short.
struct Converter {
    iconv_t cd;
    std::mutex lock;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
};

Converter& ToUtf8() {
    static Converter c("UTF-8", "CP932");
    return c;
}
Converter& FromUtf8() {
    static Converter c("CP932", "UTF-8");
    return c;
}

// Converts with iconv, replacing each unconvertible or invalid input unit by `replacement`.
// Returns the number of replacements made.
size_t Convert(Converter& c, std::string_view in, std::string& out, std::string_view replacement,
               bool utf8Input) {
    out.clear();
    if (c.cd == reinterpret_cast<iconv_t>(-1)) {
        out.assign(in);
        return 0;
    }
    std::lock_guard<std::mutex> guard(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    size_t bad = 0;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(c.cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one input character and put the replacement in its place.
            ++bad;
            out.append(replacement);
            size_t skip = 1;
            if (utf8Input) {
                unsigned char b = static_cast<unsigned char>(*src);
                size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                // Skip a whole (possibly unconvertible but valid) UTF-8 sequence.
                size_t k = 1;
                while (k < len && k < srcLeft && (static_cast<unsigned char>(src[k]) & 0xC0) == 0x80) ++k;
                skip = k;
            }
            if (skip > srcLeft) skip = srcLeft;
            src += skip;
            srcLeft -= skip;
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(c.cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, dst - buf);
    return bad;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view sjis) {
    std::string out;
    Convert(ToUtf8(), sjis, out, "\xEF\xBF\xBD", false);
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    Convert(FromUtf8(), utf8, out, "?", true);
    return out;
}

bool Utf8ToCp932Exact(std::string_view utf8, std::string& out) {
    return Convert(FromUtf8(), utf8, out, "?", true) == 0;
}

bool IsValidCp932(std::string_view s) {
    std::string out;
    return Convert(ToUtf8(), s, out, "", false) == 0;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        if (len == 2 && b < 0xC2) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace zuv::platform
