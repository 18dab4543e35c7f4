// zuvmovie: makes a motion movie (".m") from a folder of pictures, one frame per picture in name
// order, with the engine's own encoders so that what it writes the engine plays.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "animation/uMovieWriter.h"
#include "graphics/uImageFile.h"
#include "platform/GameFiles.h"

namespace fs = std::filesystem;
using namespace zuv;

namespace {

const char kHelp[] =
    "usage: zuvmovie [options] FOLDER OUTPUT.m\n"
    "\n"
    "Makes a motion movie from the pictures in FOLDER (.png, .jpg, .bmp, .argb), one frame per\n"
    "picture, in the byte order of their file names. Frames may differ in size.\n"
    "\n"
    "options:\n"
    "  --encoding E     how each frame is stored (default jpeg):\n"
    "                     jpeg (0)        colour JPEG, opaque\n"
    "                     grey (1)        grey JPEG of the luminance, opaque\n"
    "                     jpeg-alpha (2)  colour JPEG plus a grey JPEG of the alpha\n"
    "                     raw24 (16)      blue, green, red bytes, opaque\n"
    "                     raw32 (17)      blue, green, red, alpha bytes\n"
    "                     rgb565 (18)     16-bit 5-6-5, opaque\n"
    "                     argb4444 (19)   16-bit 4-4-4-4 with alpha\n"
    "  --quality Q      JPEG quality 0-100 (default 85)\n"
    "  --fps F          frames per second (default 30); sets the duration\n"
    "  --duration MS    the movie's length in milliseconds (overrides --fps)\n"
    "  --index-every K  a seek index entry every K frames (default 10; 0 for none)\n"
    "  --no-links       store a repeated picture again instead of linking to its first copy\n"
    "  --sound FILE     keep FILE's bytes in the movie's sound block (the engine does not play it)\n"
    "  --quiet          print nothing but errors\n"
    "  --help           show this text\n";

// Prints one line on stderr and returns 1, so that main can end with "return Fail(...)" wherever
// it meets an error.
int Fail(const std::string& message) {
    std::fprintf(stderr, "zuvmovie: %s\n", message.c_str());
    return 1;
}

// Accepts the text only if strtol used up all of it, so "12x" is refused. An empty text needs its
// own test, because strtol then leaves `end` on the terminator just as a full match does. `out` is
// written only on success, so a default already in it survives a refused value.
bool ParseInt(const std::string& text, long min, long max, long& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

// Looks the text up as a name first and then as a number. The number must also be one that a name
// stands for: by the help text 16 is raw24, while 5 passes the 0 to 19 range and is still refused
// because no entry of the map has it.
bool ParseEncoding(const std::string& text, int32_t& out) {
    static const std::map<std::string, int32_t> kNames = {
        {"jpeg", kMovieJpeg},   {"grey", kMovieGreyJpeg},  {"gray", kMovieGreyJpeg},
        {"jpeg-alpha", kMovieJpegAlpha}, {"raw24", kMovieRaw24}, {"raw32", kMovieRaw32},
        {"rgb565", kMovieRaw565}, {"argb4444", kMovieRaw4444},
    };
    if (auto it = kNames.find(text); it != kNames.end()) {
        out = it->second;
        return true;
    }
    long v = 0;
    if (!ParseInt(text, 0, 19, v)) return false;
    for (const auto& [name, value] : kNames)
        if (value == v) {
            out = value;
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kHelp, stderr);
        return 1;
    }
    TMovieWriter writer;
    int32_t encoding = kMovieJpeg;
    long fps = 30, duration = 0;
    bool quiet = false;
    std::string soundFile;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` past it, so that the loop
        // does not read it again as an option or a path. It is false when the option is the last
        // argument. The value is not examined here, so "--sound --quiet" takes "--quiet" as the
        // file name.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--encoding") {
            if (!value(v) || !ParseEncoding(v, encoding)) return Fail("--encoding needs one of the encodings --help lists");
        } else if (a == "--quality") {
            if (!value(v) || !ParseInt(v, 0, 100, n)) return Fail("--quality needs a number from 0 to 100");
            writer.quality = int32_t(n);
        } else if (a == "--fps") {
            if (!value(v) || !ParseInt(v, 1, 1000, fps)) return Fail("--fps needs a number from 1 to 1000");
        } else if (a == "--duration") {
            if (!value(v) || !ParseInt(v, 1, 0x7FFFFFFF, duration)) return Fail("--duration needs a positive number of milliseconds");
        } else if (a == "--index-every") {
            if (!value(v) || !ParseInt(v, 0, 0x7FFFFFFF, n)) return Fail("--index-every needs a number of frames");
            writer.indexSpacing = int32_t(n);
        } else if (a == "--no-links") {
            writer.linkRepeats = false;
        } else if (a == "--sound") {
            if (!value(soundFile)) return Fail("--sound needs a file");
        } else if (a == "--quiet") {
            // A lone "-" is too short for the option test that follows and counts as a path.
            quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Fail("unknown option " + a + " (see --help)");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return Fail("needs a picture folder and an output file (see --help)");
    const fs::path folder = positional[0], output = positional[1];

    if (!platform::IsFolder(folder)) return Fail(folder.string() + ": not a folder");
    std::vector<fs::path> found, files;
    std::string listError;
    if (!platform::ListFiles(folder, false, found, &listError)) return Fail(listError);
    for (const fs::path& file : found) {
        // Files with other extensions are passed over without a message; it is an error only when
        // no picture is left.
        const std::string ext = ExtensionOf(file.filename().string());
        if (ext == ".png" || ext == ".jpg" || ext == ".bmp" || ext == ".argb") files.push_back(file);
    }
    if (files.empty()) return Fail(folder.string() + ": no .png, .jpg, .bmp or .argb pictures");
    // This order is the frame order. Names compare byte by byte, so "frame10.png" comes before
    // "frame2.png"; numbered pictures need leading zeros to play in sequence.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });

    // One picture is read, decoded and handed to the writer at a time. The first that fails ends
    // the run, and since the output is written only at the very end, a movie already at that path
    // is then left as it was.
    for (const fs::path& file : files) {
        std::string bytes;
        if (!platform::ReadFileBytes(file, bytes)) return Fail(file.string() + ": cannot be read");
        TMemoryStream stream(std::move(bytes));
        TPixelBuffer picture;
        try {
            if (!DecodePictureFile(stream, ExtensionOf(file.filename().string()), picture) || picture.Empty())
                return Fail(file.string() + ": not a picture the engine reads");
            writer.AddFrame(picture, encoding);
            if (!quiet && writer.FrameCount() % 50 == 0)
                std::printf("%d frames\n", int(writer.FrameCount()));
        } catch (const std::exception& e) {
            return Fail(file.string() + ": " + e.what());
        }
    }
    if (!soundFile.empty() && !platform::ReadFileBytes(soundFile, writer.sound))
        return Fail(soundFile + ": cannot be read");
    // A duration of 0 means that --duration was not given, since the option accepts nothing below
    // 1. The length from --fps is rounded up: 10 frames at 30 fps give (10 * 1000 + 29) / 30 = 334
    // ms, not 333. The product is taken in 64 bits because frames times 1000 passes 32 bits after
    // about 2.1 million frames.
    writer.duration = duration > 0 ? int32_t(duration)
                                   : int32_t((int64_t(writer.FrameCount()) * 1000 + fps - 1) / fps);
    // By now the writer holds all frames, the sound and the duration; set anything else it should
    // store before Finish is called.
    std::string movie;
    try {
        movie = writer.Finish();
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    std::string error;
    if (!platform::WriteFileAtomic(output, movie, &error)) return Fail(output.string() + ": " + error);
    if (!quiet)
        std::printf("%s: %d frames, %d ms, %zu bytes\n", output.string().c_str(), int(writer.FrameCount()),
                    int(writer.duration), movie.size());
    return 0;
}
