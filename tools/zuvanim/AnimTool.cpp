/*
 * Converts animations between their binary form and a JSON description, and reports what is
 * inconsistent in a binary one. Building sends the JSON through ParseDescription into a TABMPFile
 * and hands that to WriteAnimationFile; dumping reads the binary into a TABMPFile and passes it to
 * DescribeAnimation. Both directions share the KeyFields table and the kind name arrays, so a name
 * stands for the same number either way. Errors in a description carry a TPath that grows as the
 * reader descends, and surface as EZuvError, which RunZuvAnim turns into a message and an exit
 * status. CheckAnimation instead gathers problems as text and carries on.
 */
#include "AnimTool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "animation/AnimationBmpImages.h"
#include "animation/AnimationBmpLib.h"
#include "animation/AnimationBmpWriter.h"
#include "foundation/ErrorLogLib.h"
#include "platform/GameFiles.h"
#include "platform/TextCodec.h"

namespace zuv::animtool {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using platform::Cp932ToUtf8;
using platform::IsValidCp932;
using platform::IsValidUtf8;
using platform::Utf8ToCp932;

// --- key fields by name ---------------------------------------------------------------------------

struct TField {
    // The JSON member name, matched exactly. The accessors below go through int64_t so that
    // members of different integer types fit one table. The setter narrows without checking, so a
    // value has to pass ReadNumber with this entry's min and max first.
    const char* name;
    std::function<int64_t(const TABMPKey&)> get;
    std::function<void(TABMPKey&, int64_t)> set;
    int64_t min, max;
    // Makes the field print as "#RRGGBB" and lets ReadNumber take that text as well as a number.
    bool colour = false;
};

// Builds a table entry from a member pointer. The limits come from the member's own type, so a
// uint8_t member would accept 0 to 255, while a colour is capped at 0xFFFFFF (16777215) whatever
// its type can hold.
template <class T>
TField Field(const char* name, T TABMPKey::*member, bool colour = false) {
    return {name, [member](const TABMPKey& k) { return int64_t(k.*member); },
            [member](TABMPKey& k, int64_t v) { k.*member = T(v); }, int64_t(std::numeric_limits<T>::min()),
            colour ? int64_t(0xFFFFFF) : int64_t(std::numeric_limits<T>::max()), colour};
}

// The order here is the order in which a dump prints the fields, because ordered_json keeps
// insertion order. A key member without an entry is neither dumped nor accepted, apart from
// "reserved", which both directions handle by themselves. Renaming an entry makes existing
// descriptions that use the old name fail with "unknown field". The list is built once, on the
// first call, so iterators into it stay valid from one call to the next.
const std::vector<TField>& KeyFields() {
    static const std::vector<TField> fields = {
        Field("time", &TABMPKey::time),           Field("kind", &TABMPKey::kind),
        Field("blend", &TABMPKey::blend),         Field("imageA", &TABMPKey::imageA),
        Field("imageB", &TABMPKey::imageB),       Field("srcX", &TABMPKey::srcX),
        Field("srcY", &TABMPKey::srcY),           Field("srcW", &TABMPKey::srcW),
        Field("srcH", &TABMPKey::srcH),           Field("frameA", &TABMPKey::frameA),
        Field("frameB", &TABMPKey::frameB),       Field("x", &TABMPKey::x),
        Field("y", &TABMPKey::y),                 Field("width", &TABMPKey::width),
        Field("height", &TABMPKey::height),       Field("depth", &TABMPKey::depth),
        Field("rotation", &TABMPKey::rotation),   Field("addColor", &TABMPKey::addColor, true),
        Field("tint", &TABMPKey::tint, true),     Field("alpha", &TABMPKey::alpha),
        Field("rectCurve", &TABMPKey::rectCurve), Field("rectPercent", &TABMPKey::rectPercent),
        Field("srcAnchor", &TABMPKey::srcAnchor), Field("posCurve", &TABMPKey::posCurve),
        Field("posPercent", &TABMPKey::posPercent), Field("quadAnchor", &TABMPKey::quadAnchor),
        Field("colorCurve", &TABMPKey::colorCurve), Field("action", &TABMPKey::action),
        Field("arg1", &TABMPKey::arg1),           Field("arg2", &TABMPKey::arg2),
        Field("arg3", &TABMPKey::arg3),           Field("arg4", &TABMPKey::arg4),
        Field("blendFactor", &TABMPKey::blendFactor), Field("blendParam", &TABMPKey::blendParam),
        Field("colorPercent", &TABMPKey::colorPercent), Field("frameCurve", &TABMPKey::frameCurve),
        Field("framePercent", &TABMPKey::framePercent), Field("imageCurve", &TABMPKey::imageCurve),
        Field("imagePercent", &TABMPKey::imagePercent), Field("srcBX", &TABMPKey::srcBX),
        Field("srcBY", &TABMPKey::srcBY),         Field("srcBW", &TABMPKey::srcBW),
        Field("srcBH", &TABMPKey::srcBH),
    };
    return fields;
}

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // The loop variable is unsigned, as a signed char from 0x80 up would give a negative index.
    // The high digit comes first: 0xAF becomes "af".
    for (unsigned char c : bytes) s += digits[c >> 4], s += digits[c & 15];
    return s;
}

// Masks down to four bits itself, so ColourText can pass a value that is shifted but not trimmed.
char HexColourDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

std::string ColourText(uint32_t c) {
    std::string s = "#";
    // Six digits, from bits 20-23 down to bits 0-3, so leading zeros are kept: 0x00FF80 becomes
    // "#00FF80", which has the seven characters ReadNumber insists on.
    for (int shift = 20; shift >= 0; shift -= 4) s += HexColourDigit(c >> shift);
    return s;
}

// --- description errors -----------------------------------------------------------------------------

struct TPath {
    // Held by reference, so the string with the file name has to outlive every path derived from
    // it. ParseDescription meets this by using its own descName parameter throughout.
    const std::string& file;
    std::string at;
    // An empty place takes the name without a dot. From the root, Sub("motions"), Index(0) and
    // Sub("layers") give "motions[0].layers".
    TPath Sub(const std::string& name) const { return {file, at.empty() ? name : at + "." + name}; }
    TPath Index(size_t i) const { return {file, at + "[" + std::to_string(i) + "]"}; }
    // Being noreturn, it may end a function that returns a value, as ReadText does, with no return
    // statement after it.
    [[noreturn]] void Fail(const std::string& why) const { throw EZuvError(file + ": " + at + ": " + why); }
};

// Texts are code page 932 inside the engine, UTF-8 in the description; bytes that are not valid
// code page 932 are kept as {"hex": "..."} so that a dump always builds back to the same file.
ordered_json TextValue(const std::string& cp932) {
    // Valid text becomes a plain JSON string and other bytes an object, and ReadText tells the two
    // forms apart by that JSON type.
    if (IsValidCp932(cp932)) return Cp932ToUtf8(cp932);
    return ordered_json{{"hex", Hex(cp932)}};
}

// The reverse of TextValue: a string is converted to code page 932, and an object with a "hex"
// string gives its bytes unchanged, with no check that they form valid text. A value of another
// type is refused. The key field "reserved" also comes through here to have its hex digits
// decoded.
std::string ReadText(const ordered_json& v, const TPath& path) {
    if (v.is_string()) {
        const std::string utf8 = v.get<std::string>();
        if (!IsValidUtf8(utf8)) path.Fail("not UTF-8 text");
        return Utf8ToCp932(utf8);
    }
    if (v.is_object() && v.contains("hex") && v["hex"].is_string()) {
        const std::string h = v["hex"].get<std::string>();
        // Has to come before the loop, which reads h[i + 1] for every i and relies on the digits
        // coming in pairs.
        if (h.size() % 2) path.Fail("an odd number of hex digits");
        std::string out;
        for (size_t i = 0; i < h.size(); i += 2) {
            auto digit = [&](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                path.Fail("\"" + h + "\" is not hex");
            };
            // Two digits make one byte, the high one first: "8f" gives 8 * 16 + 15 = 143. Upper
            // and lower case are both accepted, though Hex writes lower case.
            out += char(digit(h[i]) * 16 + digit(h[i + 1]));
        }
        return out;
    }
    path.Fail("needs a text");
}

// Both limits are inclusive. A number written with a fraction, even 3.0, is not an integer to the
// JSON library and is refused. Text is considered only for a colour, and its value goes through
// the same range check as a number.
int64_t ReadNumber(const ordered_json& v, const TPath& path, int64_t min, int64_t max, bool colour = false) {
    int64_t n = 0;
    if (v.is_number_integer()) {
        n = v.get<int64_t>();
    } else if (colour && v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s.size() != 7 || s[0] != '#') path.Fail("a colour is \"#RRGGBB\" or a number");
        try {
            size_t used = 0;
            // Base 16 turns "#FF0000" into 16711680. stoll stops quietly at the first character
            // that is no digit, so the count in used is compared as well: "#12G456" stops after 2
            // characters and fails. When there is no digit at all it throws invalid_argument, a
            // logic_error, which is caught below.
            n = std::stoll(s.substr(1), &used, 16);
            if (used != 6) path.Fail("a colour is \"#RRGGBB\"");
        } catch (const std::logic_error&) {
            path.Fail("a colour is \"#RRGGBB\"");
        }
    } else {
        path.Fail(colour ? "needs a colour (\"#RRGGBB\" or a number)" : "needs a whole number");
    }
    if (n < min || n > max) path.Fail(std::to_string(n) + " is outside " + std::to_string(min) + " to " + std::to_string(max));
    return n;
}

// Refuses a member that is not in the list, so a misspelt name gives an error instead of silently
// leaving the default in place. Key objects don't use this; their names are looked up in
// KeyFields.
void OnlyKnownMembers(const ordered_json& o, const TPath& path, std::initializer_list<const char*> known) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
            path.Fail("unknown field \"" + it.key() + "\"");
    }
}

// --- media kinds by name ------------------------------------------------------------------------------

const char* kImageKindNames[] = {"bmp", "jpg", "png", "png3", "m", "argb", "b"};
// In this array and the one above, the position is the kind number in the file: "wav" is 0 and
// "ogg" is 1, as "bmp" is 0 and "b" is 6. Reordering the entries, or inserting one before the end,
// would change what existing descriptions build.
const char* kSoundKindNames[] = {"wav", "ogg"};

// A kind past the end of the names stays a plain number, which ReadKind accepts, so it survives a
// dump and a rebuild. For images, 5 gives "argb" and 9 gives 9.
ordered_json KindValue(uint8_t kind, const char* const* names, size_t count) {
    if (kind < count) return names[kind];
    return kind;
}

// A name has to match exactly, including case. A number may be anything from 0 to 255, named or
// not; whether the kind can be used is left to CheckAnimation.
uint8_t ReadKind(const ordered_json& v, const TPath& path, const char* const* names, size_t count) {
    if (v.is_string()) {
        for (size_t i = 0; i < count; ++i)
            if (v.get<std::string>() == names[i]) return uint8_t(i);
        // The names are listed in the message so that the user sees the accepted spellings.
        std::string list;
        for (size_t i = 0; i < count; ++i) list += std::string(i ? ", " : "") + names[i];
        path.Fail("\"" + v.get<std::string>() + "\" is not a kind (" + list + ", or a number)");
    }
    return uint8_t(ReadNumber(v, path, 0, 255));
}

// Replaces control characters and the characters that Windows forbids in file names, so "a/b:c"
// becomes "a_b_c". The name is converted to UTF-8 first because the second byte of a code page 932
// character can equal a backslash; in UTF-8 the bytes of a multibyte character are all 0x80 or
// above and pass through untouched.
std::string SafeFileName(const std::string& name) {
    std::string out;
    for (unsigned char c : Cp932ToUtf8(name))
        out += (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                c == '>' || c == '|')
                   ? '_'
                   : char(c);
    return out.empty() ? std::string("unnamed") : out;
}

ordered_json DescribeMedia(const std::vector<TABMPMediaRecord>& list, const char* what, const char* const* kinds,
                           size_t kindCount, bool image, const std::string& mediaDir, const std::string& baseDir) {
    ordered_json out = ordered_json::array();
    for (size_t i = 0; i < list.size(); ++i) {
        const TABMPMediaRecord& m = list[i];
        ordered_json e;
        e["name"] = TextValue(m.name);
        e["kind"] = KindValue(m.kind, kinds, kindCount);
        // A record without bytes gets neither "size" nor "file", and ParseMedia reads such an
        // entry back as an empty record. The entry itself is still written, because keys refer to
        // media by position in the list.
        if (!m.bytes.empty()) {
            if (mediaDir.empty()) {
                e["size"] = m.bytes.size();
            } else {
                std::string ext(image ? ImageKindExtension(m.kind) : SoundKindExtension(m.kind));
                // A kind with no known extension is still written out, under a neutral one. The
                // extension plays no part in building; the "kind" member decides.
                if (ext.empty()) ext = ".bin";
                // The list position goes into the file name, so two records with the same name
                // don't overwrite each other: record 2 named "face" starts with "image2-face". The
                // prefix keeps images and sounds apart in the one folder.
                const fs::path file = fs::path(mediaDir) / (std::string(what) + std::to_string(i) + "-" +
                                                            SafeFileName(m.name) + ext);
                std::string error;
                if (!platform::WriteFileAtomic(file, m.bytes, &error))
                    throw EZuvError(file.string() + ": cannot be written (" + error + ")");
                // Written relative to the folder of the description, with forward slashes, because
                // ParseMedia joins it to its own baseDir. An empty baseDir means the current
                // folder.
                e["file"] = fs::relative(file, baseDir.empty() ? fs::path(".") : fs::path(baseDir)).generic_string();
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Turns the "images" or "sounds" list into records, reading the bytes of each named file. The
// order is kept, since keys address media by index. The name is optional and the kind is required.
std::vector<TABMPMediaRecord> ParseMedia(const ordered_json& list, const TPath& path, const char* const* kinds,
                                         size_t kindCount, const std::string& baseDir) {
    std::vector<TABMPMediaRecord> out;
    // The caller passes null when the description has no such list, which means no media and is
    // not an error.
    if (list.is_null()) return out;
    if (!list.is_array()) path.Fail("needs a list");
    for (size_t i = 0; i < list.size(); ++i) {
        const TPath at = path.Index(i);
        const ordered_json& e = list[i];
        if (!e.is_object()) at.Fail("needs an object with \"name\", \"kind\" and \"file\"");
        // "size" is let through here so that an entry from a dump without media reaches the more
        // helpful message further down.
        OnlyKnownMembers(e, at, {"name", "kind", "file", "size"});
        TABMPMediaRecord m;
        m.name = e.contains("name") ? ReadText(e["name"], at.Sub("name")) : std::string();
        if (!e.contains("kind")) at.Fail("needs a \"kind\"");
        m.kind = ReadKind(e["kind"], at.Sub("kind"), kinds, kindCount);
        if (e.contains("file")) {
            if (!e["file"].is_string()) at.Sub("file").Fail("needs a file name");
            // Joining with an absolute path discards baseDir, so a description may also name media
            // by absolute path.
            const fs::path file = fs::path(baseDir) / e["file"].get<std::string>();
            if (!platform::ReadFileBytes(file, m.bytes)) at.Sub("file").Fail(file.string() + " cannot be read");
        } else if (e.contains("size")) {
            at.Fail("has only a \"size\": dump with --media to get the file");
        }
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace

// --- description ------------------------------------------------------------------------------------------

std::string DescribeAnimation(const TABMPFile& file, const std::string& mediaDir, const std::string& baseDir) {
    // The data pointer has to be set already, as it is dereferenced here without a test.
    // ParseDescription creates it before filling anything in.
    const TABMPData10& d = *file.data;
    ordered_json j;
    // Versions are written with their prefix, such as "abmp12", and the parser compares the entire
    // text, so a prefix changed here has to change there too.
    j["container"] = "abmp" + std::to_string(file.containerVersion);
    j["data"] = "abdata" + std::to_string(d.version);
    j["name"] = TextValue(d.name);
    j["width"] = d.width;
    j["height"] = d.height;
    // Length and text are printed for data version 11 and up; at version 10 they are left out, and
    // the parser then uses 0 and an empty text.
    if (d.version >= 11) {
        j["length"] = d.length;
        j["text"] = TextValue(d.text);
    }
    ordered_json motions = ordered_json::array();
    for (const TABMPMotion10& m : d.motions) {
        ordered_json jm;
        jm["name"] = TextValue(m.name);
        ordered_json layers = ordered_json::array();
        for (const TABMPLayer10& l : m.layers) {
            ordered_json jl;
            jl["name"] = TextValue(l.name);
            jl["layer"] = "ablayer" + std::to_string(l.version);
            jl["stacking"] = l.stacking;
            ordered_json keys = ordered_json::array();
            // Fields equal to a new key's are left out (the bytes short records lack read back as
            // those values too).
            const TABMPKey base;
            for (const TABMPKey& k : l.keys) {
                ordered_json jk;
                for (const TField& f : KeyFields()) {
                    const int64_t v = f.get(k);
                    // The time is written even when it equals the default, so a dumped key always
                    // shows when it applies. The comparison builds a std::string because name is a
                    // plain char pointer, and == on two pointers would compare addresses.
                    if (f.name != std::string("time") && v == f.get(base)) continue;
                    if (f.colour) jk[f.name] = ColourText(uint32_t(v));
                    else jk[f.name] = v;
                }
                // Written in full as soon as one byte is not zero, because the parser accepts the
                // complete block and nothing shorter.
                if (std::any_of(k.reserved.begin(), k.reserved.end(), [](uint8_t b) { return b != 0; }))
                    jk["reserved"] = Hex(std::string_view(reinterpret_cast<const char*>(k.reserved.data()), k.reserved.size()));
                keys.push_back(std::move(jk));
            }
            jl["keys"] = std::move(keys);
            layers.push_back(std::move(jl));
        }
        jm["layers"] = std::move(layers);
        motions.push_back(std::move(jm));
    }
    j["motions"] = std::move(motions);
    j["images"] = DescribeMedia(file.images, "image", kImageKindNames, std::size(kImageKindNames), true, mediaDir, baseDir);
    j["sounds"] = DescribeMedia(file.sounds, "sound", kSoundKindNames, std::size(kSoundKindNames), false, mediaDir, baseDir);
    return j.dump(2) + "\n";
}

TABMPFile ParseDescription(const std::string& text, const std::string& descName, const std::string& baseDir) {
    const TPath root{descName, ""};
    ordered_json j;
    try {
        j = ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw EZuvError(descName + ": not JSON (" + e.what() + ")");
    }
    if (!j.is_object()) root.Fail("the description is an object");
    OnlyKnownMembers(j, TPath{descName, "description"},
                     {"container", "data", "name", "width", "height", "length", "text", "motions", "images", "sounds"});
    TABMPFile f;
    f.data = std::make_shared<TABMPData10>();
    TABMPData10& d = *f.data;
    // Compares the member with prefix + n for each n from lo to hi and returns the n that matches,
    // so "abmp11" gives 11. A missing member gives the fallback. Anything else fails, including
    // the bare number 11.
    auto version = [&](const char* member, const std::string& prefix, int lo, int hi, int fallback) {
        if (!j.contains(member)) return fallback;
        const TPath p = root.Sub(member);
        const ordered_json& v = j[member];
        for (int n = lo; n <= hi; ++n)
            if (v.is_string() && v.get<std::string>() == prefix + std::to_string(n)) return n;
        p.Fail("needs \"" + prefix + std::to_string(lo) + "\" to \"" + prefix + std::to_string(hi) + "\"");
    };
    // Left out, the versions default to the highest ones accepted: 12 for the container, 11 for
    // the data and, further down, 14 for a layer.
    f.containerVersion = uint8_t(version("container", "abmp", 10, 12, 12));
    d.version = uint8_t(version("data", "abdata", 10, 11, 11));
    d.name = j.contains("name") ? ReadText(j["name"], root.Sub("name")) : std::string();
    d.width = int32_t(j.contains("width") ? ReadNumber(j["width"], root.Sub("width"), INT32_MIN, INT32_MAX) : 0);
    d.height = int32_t(j.contains("height") ? ReadNumber(j["height"], root.Sub("height"), INT32_MIN, INT32_MAX) : 0);
    d.length = int32_t(j.contains("length") ? ReadNumber(j["length"], root.Sub("length"), INT32_MIN, INT32_MAX) : 0);
    d.text = j.contains("text") ? ReadText(j["text"], root.Sub("text")) : std::string();
    if (j.contains("motions")) {
        const TPath mp = root.Sub("motions");
        if (!j["motions"].is_array()) mp.Fail("needs a list");
        for (size_t mi = 0; mi < j["motions"].size(); ++mi) {
            const ordered_json& jm = j["motions"][mi];
            const TPath at = mp.Index(mi);
            if (!jm.is_object()) at.Fail("needs an object");
            OnlyKnownMembers(jm, at, {"name", "layers"});
            TABMPMotion10 m;
            // The default applies to a missing name, not an empty one. DescribeAnimation writes
            // the name in any case, so a motion with an empty name keeps it through a dump and a
            // rebuild. The same holds for the layer default "NoName".
            m.name = jm.contains("name") ? ReadText(jm["name"], at.Sub("name")) : std::string("Motion");
            if (jm.contains("layers")) {
                const TPath lp = at.Sub("layers");
                if (!jm["layers"].is_array()) lp.Fail("needs a list");
                for (size_t li = 0; li < jm["layers"].size(); ++li) {
                    const ordered_json& jl = jm["layers"][li];
                    const TPath lat = lp.Index(li);
                    if (!jl.is_object()) lat.Fail("needs an object");
                    OnlyKnownMembers(jl, lat, {"name", "layer", "stacking", "keys"});
                    TABMPLayer10 l;
                    l.name = jl.contains("name") ? ReadText(jl["name"], lat.Sub("name")) : std::string("NoName");
                    l.version = 14;
                    if (jl.contains("layer")) {
                        const ordered_json& v = jl["layer"];
                        // Zero marks "nothing matched yet"; it can't be mistaken for a result, as
                        // the accepted versions run from 10 to 14.
                        l.version = 0;
                        for (uint8_t n = 10; n <= 14; ++n)
                            if (v.is_string() && v.get<std::string>() == "ablayer" + std::to_string(n)) l.version = n;
                        if (!l.version) lat.Sub("layer").Fail("needs \"ablayer10\" to \"ablayer14\"");
                    }
                    // Any byte value is accepted here so that unusual files can be rebuilt;
                    // CheckAnimation is what reports values above 2.
                    l.stacking = uint8_t(jl.contains("stacking") ? ReadNumber(jl["stacking"], lat.Sub("stacking"), 0, 255) : 0);
                    if (jl.contains("keys")) {
                        const TPath kp = lat.Sub("keys");
                        if (!jl["keys"].is_array()) kp.Fail("needs a list");
                        for (size_t ki = 0; ki < jl["keys"].size(); ++ki) {
                            const ordered_json& jk = jl["keys"][ki];
                            const TPath kat = kp.Index(ki);
                            if (!jk.is_object()) kat.Fail("needs an object");
                            // Starts with a new key's values and is then overwritten field by
                            // field. This is the counterpart of DescribeAnimation leaving out
                            // fields that equal those of a new key; if the defaults of TABMPKey
                            // change, existing descriptions build differently.
                            TABMPKey k;
                            for (auto it = jk.begin(); it != jk.end(); ++it) {
                                if (it.key() == "reserved") {
                                    // Wrapped as a "hex" object so that ReadText does the digit
                                    // checks. A value that is not a string fails there too. The
                                    // length is compared before the copy, which would otherwise
                                    // run past the array or fill just part of it.
                                    const std::string bytes = ReadText(ordered_json{{"hex", it.value()}}, kat.Sub("reserved"));
                                    if (bytes.size() != k.reserved.size()) kat.Sub("reserved").Fail("needs 20 bytes in hex");
                                    std::copy(bytes.begin(), bytes.end(), k.reserved.begin());
                                    continue;
                                }
                                const auto f = std::find_if(KeyFields().begin(), KeyFields().end(),
                                                            [&](const TField& x) { return it.key() == x.name; });
                                if (f == KeyFields().end()) kat.Fail("unknown field \"" + it.key() + "\"");
                                // ReadNumber checks the range before set narrows the value to the
                                // member's type, so a number that is too large gives an error and
                                // doesn't wrap round.
                                f->set(k, ReadNumber(it.value(), kat.Sub(it.key()), f->min, f->max, f->colour));
                            }
                            l.keys.push_back(k);
                        }
                    }
                    m.layers.push_back(std::move(l));
                }
            }
            d.motions.push_back(std::move(m));
        }
    }
    f.images = ParseMedia(j.contains("images") ? j["images"] : ordered_json(), root.Sub("images"), kImageKindNames,
                          std::size(kImageKindNames), baseDir);
    f.sounds = ParseMedia(j.contains("sounds") ? j["sounds"] : ordered_json(), root.Sub("sounds"), kSoundKindNames,
                          std::size(kSoundKindNames), baseDir);
    return f;
}

// --- check -----------------------------------------------------------------------------------------------------

std::vector<std::string> CheckAnimation(const std::string& bytes, const std::string& name) {
    // Stops early if the file can't be read as an animation, since nothing after that would mean
    // anything. Otherwise each finding is added to the list and the checks go on, so one run can
    // report many problems.
    std::vector<std::string> problems;
    TMemoryStream s(bytes);
    TABMPFile file;
    try {
        // Failure comes in two forms: false for a file that does not begin like an animation, and
        // EZuvError for trouble met while reading. Either ends up as a single line in the result.
        if (!ReadAnimationFile(s, name, {}, file)) {
            problems.push_back(name + ": not an animation (the file begins with none of \"abmp10\", \"abmp11\", \"abmp12\")");
            return problems;
        }
    } catch (const EZuvError& e) {
        problems.push_back(e.what());
        return problems;
    }
    if (s.Remaining() > 0) problems.push_back(name + ": " + std::to_string(s.Remaining()) + " bytes follow the sound block");
    // Media as the player decodes them.
    std::vector<std::pair<int32_t, int32_t>> sizes;
    // The number of motions in each nested animation, or -1 for an image that is not one. This
    // list and sizes get an entry even when decoding fails, so that index n always belongs to
    // image n.
    std::vector<int32_t> nestedMotions;
    for (size_t i = 0; i < file.images.size(); ++i) {
        TABMPImageData10 image;
        std::string error;
        if (!image.Decode(file.images[i], name + "_" + file.images[i].name, 0, error))
            problems.push_back(name + ": image " + std::to_string(i) + ": " + error);
        sizes.emplace_back(image.Width(), image.Height());
        nestedMotions.push_back(image.Nested() ? image.Nested()->MotionCount() : -1);
    }
    // Sounds are not decoded here; a record that has bytes is judged by whether its kind has an
    // extension. Empty records pass, and are reported below if a key plays them.
    for (size_t i = 0; i < file.sounds.size(); ++i)
        if (!file.sounds[i].bytes.empty() && SoundKindExtension(file.sounds[i].kind).empty())
            problems.push_back(name + ": sound " + std::to_string(i) + " (\"" + file.sounds[i].name +
                               "\"): unknown kind " + std::to_string(file.sounds[i].kind));
    // Has to follow the image loop, because it asks for picture sizes through the lambda, which
    // answers 0 by 0 for an index out of range. It also has to precede the checks below, so that
    // they see the data as this call leaves it.
    FixLegacyAnimation(*file.data, file.containerVersion,
                       [&](size_t n) { return n < sizes.size() ? sizes[n] : std::make_pair(0, 0); });

    const TABMPData10& d = *file.data;
    if (d.motions.empty()) problems.push_back(name + ": the animation has no motions (it shows nothing)");
    for (size_t mi = 0; mi < d.motions.size(); ++mi) {
        const TABMPMotion10& m = d.motions[mi];
        const std::string mwhere = name + ": motion " + std::to_string(mi) + " (\"" + m.name + "\")";
        // The number of groups open at this point in the motion: flag 1 opens one and flag 2
        // closes one. For the flags 1, 2, 2 it goes to 1, then 0, and the third layer is reported.
        // That decrement leaves -1, so it is set back to 0 and a later opening layer counts
        // properly.
        int open = 0;
        for (size_t li = 0; li < m.layers.size(); ++li) {
            const TABMPLayer10& l = m.layers[li];
            const std::string where = mwhere + ", layer " + std::to_string(li) + " (\"" + l.name + "\")";
            if (l.keys.empty()) problems.push_back(where + ": no keys (the layer never shows)");
            if (l.stacking > 2) problems.push_back(where + ": stacking flag " + std::to_string(l.stacking) + " (0, 1 or 2)");
            if (l.stacking == 1) ++open;
            if (l.stacking == 2 && open-- <= 0) {
                problems.push_back(where + ": closes a group that no layer opened");
                open = 0;
            }
            for (size_t ki = 0; ki < l.keys.size(); ++ki) {
                const TABMPKey& k = l.keys[ki];
                const std::string at = where + ", key " + std::to_string(ki) + ": ";
                // Times have to rise strictly, so two keys with the same time are reported as
                // well.
                if (ki > 0 && k.time <= l.keys[ki - 1].time) problems.push_back(at + "time " + std::to_string(k.time) + " is not after the key before");
                if (k.kind > akMasked) problems.push_back(at + "kind " + std::to_string(k.kind) + " does not exist (0 to 11)");
                // Kinds outside this list make no use of imageA, so an odd index there is not
                // reported.
                const bool usesImage = k.kind == akImage || k.kind == akStretch || k.kind == akScale ||
                                       k.kind == akNested || k.kind >= akHitImage;
                if (usesImage && k.imageA >= file.images.size())
                    problems.push_back(at + "image " + std::to_string(k.imageA) + " does not exist");
                // For kinds from akCrossFade to akMasked imageB is a second picture. For akNested
                // the same member is a motion number and is checked against the nested animation
                // below.
                if (k.kind >= akCrossFade && k.kind <= akMasked && k.imageB >= file.images.size())
                    problems.push_back(at + "second image " + std::to_string(k.imageB) + " does not exist");
                // The index is tested again because nestedMotions is about to be read with it; an
                // index out of range was reported above. With 3 nested motions, imageB may be 0 to
                // 2.
                if (k.kind == akNested && k.imageA < file.images.size()) {
                    if (nestedMotions[k.imageA] < 0) problems.push_back(at + "image " + std::to_string(k.imageA) + " is not a nested animation");
                    else if (k.imageB >= nestedMotions[k.imageA])
                        problems.push_back(at + "the nested animation has no motion " + std::to_string(k.imageB));
                }
                // What arg1 means depends on the action: a key of the same layer for the jumps, a
                // motion of this file for aaChangeMotion, and a sound for aaPlaySound.
                const bool jumps = k.action == aaJump || k.action == aaJumpOnLevel;
                if (jumps && k.arg1 >= l.keys.size()) problems.push_back(at + "jumps to key " + std::to_string(k.arg1) + ", which does not exist");
                if (k.action == aaChangeMotion && k.arg1 >= d.motions.size())
                    problems.push_back(at + "changes to motion " + std::to_string(k.arg1) + ", which does not exist");
                // The size test comes first, so the sound list is not read with an index out of
                // range.
                if (k.action == aaPlaySound && (k.arg1 >= file.sounds.size() || file.sounds[k.arg1].bytes.empty()))
                    problems.push_back(at + "plays sound " + std::to_string(k.arg1) + ", which does not exist or is empty");
                // The accepted actions are 0 to 13 without 2, which is why this is a set and not a
                // range test.
                static const std::set<int> kActions = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
                if (!kActions.count(k.action)) problems.push_back(at + "action " + std::to_string(k.action) + " does not exist");
            }
        }
    }
    return problems;
}

// --- command line ---------------------------------------------------------------------------------------------

int RunZuvAnim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"zuvanim: makes, shows and checks \".b\" animations with the engine's own reader and writer.\n"
                 "A description is JSON: the container, data and layer versions, motions of layers of keys\n"
                 "(every key field by name; a field left out has a new key's value) and the embedded\n"
                 "pictures and sounds by file.",
                 "zuvanim"};
    app.require_subcommand(1);
    // Shared by the subcommands, which is fine because exactly one of them is required per run.
    // The parser fills these through references, so they have to outlive the parse.
    std::string in, output, media;

    CLI::App* build = app.add_subcommand("build", "Build OUT.b from the description DESC (media paths are relative to DESC)");
    build->add_option("DESC", in, "the JSON description")->required();
    build->add_option("OUT", output, "the animation to write")->required();

    CLI::App* dump = app.add_subcommand("dump", "Print the description of IN.b (building it again gives the same bytes)");
    dump->add_option("IN", in, "the animation")->required();
    dump->add_option("-o,--out", output, "write the description to this file instead of printing it");
    dump->add_option("--media", media,
                     "write the embedded pictures and sounds into this folder (default with --out: OUT's name + \".media\")");

    CLI::App* check = app.add_subcommand("check", "Report every problem the engine would meet loading and playing IN.b");
    check->add_option("IN", in, "the animation")->required();

    try {
        // This overload of CLI11's parse takes the arguments from the back of the vector, so they
        // have to be handed over in reverse.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            // A subcommand's --help.
            for (CLI::App* sub : {build, dump, check})
                if (sub->parsed()) {
                    out << sub->help();
                    return 0;
                }
            out << app.help();
            return 0;
        }
        err << "zuvanim: " << e.what() << " (see --help)\n";
        // Status 2 marks a wrong command line. Status 1 stands for a failed run or, with check,
        // for problems found.
        return 2;
    }

    try {
        if (build->parsed()) {
            std::string text;
            if (!platform::ReadFileBytes(in, text)) throw EZuvError(in + ": cannot be read");
            const TABMPFile file = ParseDescription(text, in, fs::path(in).parent_path().string());
            // The whole file is made in memory before anything is written, so an error in the
            // description leaves an existing OUT as it was.
            const std::string bytes = WriteAnimationFile(file);
            std::string error;
            if (!platform::WriteFileAtomic(output, bytes, &error)) throw EZuvError(output + ": cannot be written (" + error + ")");
            return 0;
        }
        std::string bytes;
        if (!platform::ReadFileBytes(in, bytes)) throw EZuvError(in + ": cannot be read");
        if (dump->parsed()) {
            TMemoryStream s(bytes);
            TABMPFile file;
            TABMPReadOptions raw;
            // Dump asks for a raw read and makes no call to FixLegacyAnimation, unlike check,
            // which reads with default options and then calls it.
            raw.raw = true;
            if (!ReadAnimationFile(s, in, raw, file))
                throw EZuvError(in + ": not an animation (the file begins with none of \"abmp10\", \"abmp11\", \"abmp12\")");
            std::string base = output.empty() ? std::string() : fs::path(output).parent_path().string();
            // With "-o a/x.json" the media go into "a/x.json.media" while base is "a", so the
            // description refers to them as "x.json.media/...". When printing without --media,
            // media stays empty and just the sizes are shown.
            if (media.empty() && !output.empty()) media = output + ".media";
            if (!media.empty()) {
                std::error_code ec;
                // The folder has to exist before DescribeAnimation writes into it. One that is
                // already there is no error.
                fs::create_directories(media, ec);
                if (ec) throw EZuvError(media + ": cannot be made (" + ec.message() + ")");
            }
            const std::string text = DescribeAnimation(file, media, base);
            if (output.empty()) {
                out << text;
            } else {
                std::string error;
                if (!platform::WriteFileAtomic(output, text, &error)) throw EZuvError(output + ": cannot be written (" + error + ")");
            }
            return 0;
        }
        const std::vector<std::string> problems = CheckAnimation(bytes, in);
        // Problems are the result of this command, so they go to out; err is kept for failures of
        // the tool itself.
        for (const std::string& p : problems) out << p << "\n";
        if (problems.empty()) out << in << ": no problems\n";
        return problems.empty() ? 0 : 1;
    } catch (const EZuvError& e) {
        err << "zuvanim: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace zuv::animtool
