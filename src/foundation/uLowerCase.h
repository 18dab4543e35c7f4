// Case folding of code page 932 names. Every name lookup of the engine (pack entries, hash table
// keys, cache keys, labels, variables, file extensions) folds through LowerCaseName, so the folding
// here decides which names are the same name.
#pragma once
#include <string>
#include <string_view>

namespace zuv {

// Chooses the folding of LowerCaseName: true (the initial value) folds ASCII letters only; false
// selects the code page's own lower-casing. Start-up sets it from the game settings.
extern bool AsciiNameMode;

// Lower-cases the ASCII capitals that stand as characters of their own; double-byte characters
// are copied whole, so a trail byte that happens to be 'A'..'Z' is never touched.
std::string LowerCaseAscii(std::string_view text);
// The code page's own lower-casing. Code page 932 has no cased one-byte characters besides the
// ASCII letters (half-width katakana have no case) and double-byte characters stay intact, so it
// gives the same bytes as LowerCaseAscii; packs built in either mode therefore stay readable.
std::string LowerCaseSystem(std::string_view text);
// LowerCaseAscii when AsciiNameMode is set, otherwise LowerCaseSystem.
std::string LowerCaseName(std::string_view text);

}  // namespace zuv
