// Code page 932 <-> UTF-8 conversion at the platform boundary (window title, file names on disk,
// dialogs, fonts). Inside the engine every text is code page 932.
#pragma once
#include <string>
#include <string_view>

namespace zuv::platform {

// Converts code page 932 bytes to UTF-8. Bytes that do not form a character become U+FFFD.
std::string Cp932ToUtf8(std::string_view sjis);
// Converts UTF-8 to code page 932. Characters without a code page 932 form become "?".
std::string Utf8ToCp932(std::string_view utf8);
// The same, answering false when any character had no code page 932 form (or the input was not
// UTF-8); `out` then holds the text with "?" in those places.
bool Utf8ToCp932Exact(std::string_view utf8, std::string& out);
// True when the bytes are valid UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view s);
// True when the bytes convert from code page 932 without a single invalid sequence.
bool IsValidCp932(std::string_view s);

}  // namespace zuv::platform

namespace zuv {
// The engine's own Japanese texts are written in the source as UTF-8 literals and converted once:
//   static const std::string kText = Cp932(u8"...");
inline std::string Cp932(const char8_t* utf8) {
    return platform::Utf8ToCp932(reinterpret_cast<const char*>(utf8));
}
}  // namespace zuv
