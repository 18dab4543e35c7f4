// The packed sample game: the engine starts on its pack without a logged line, every script reads
// cleanly, every file a script names is found through the data lookup, every jump finds its label,
// and every picture, animation, movie and sound in the pack decodes with the engine's own readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "animation/AnimationBmpLib.h"
#include "animation/uMovieDecoder.h"
#include "audio/uWaveDataManager.h"
#include "foundation/ErrorLogLib.h"
#include "foundation/uDataLookup.h"
#include "foundation/uFilePack.h"
#include "graphics/uARGB8888Manager.h"
#include "headless/ZuvTestGame.h"
#include "script/ZuvReaderLib.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;
using test::Sjis;
using test::TTestGame;
using test::Utf8;

std::string ReadDisk(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : Lower(name.substr(dot));
}

// The script text without its comments (a "//" outside double quotes ends the line's text).
std::string WithoutComments(const std::string& text) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') quoted = false;
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            out += '\n';
            continue;
        }
        out += c;
    }
    return out;
}

class DemoGame : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef ZUV_DEMO_PACK
        GTEST_SKIP() << "the sample game is not packed in this build (python3 or oggenc missing)";
#else
        const std::string pack = ReadDisk(ZUV_DEMO_PACK);
        ASSERT_FALSE(pack.empty()) << ZUV_DEMO_PACK;
        // The harness's own pack holds only an empty settings file; the demo's pack, numbered
        // above it, is searched first, so the start reads the demo's own settings and messages.
        game_.AddDiskFile("GameData/data1.pack", pack);
        ASSERT_TRUE(game_.Build()) << game_.BuildError();
        ASSERT_TRUE(HasDataPack(1));
        std::unique_ptr<TFilePack> archive = TFilePack::FromBytes(pack);
        ASSERT_FALSE(archive->OpenFailed()) << archive->OpenError();
        for (uint32_t i = 0; i < archive->EntryCount(); ++i) entries_.push_back(Utf8(archive->EntryName(i)));
        ASSERT_FALSE(entries_.empty());
#endif
    }

    std::vector<std::string> Entries(const std::set<std::string>& extensions) const {
        std::vector<std::string> out;
        for (const std::string& e : entries_)
            if (extensions.count(Extension(e))) out.push_back(e);
        return out;
    }

    TTestGame game_;
    std::vector<std::string> entries_;
};

TEST_F(DemoGame, StartsOnItsOwnSettingsWithoutALoggedLine) {
    EXPECT_EQ(Utf8(ApplicationTitle()), "ひかりの庭 - The Garden of Light");
    EXPECT_EQ(Utf8(MessageText("Cancel")), "キャンセル");
    EXPECT_FALSE(ResolveDataName("StartUp.s").empty());
    EXPECT_TRUE(ErrorLogLines().empty()) << game_.ErrorLog();
}

TEST_F(DemoGame, EveryScriptReadsAndEveryNameItUsesExists) {
    const std::vector<std::string> scripts = Entries({".s"});
    ASSERT_GE(scripts.size(), 3u);
    const std::regex quotedFile("\"([^\"]+\\.(png|jpg|bmp|b|m|ogg|wav|s))\"", std::regex::icase);
    // The file of a jump is "self" or a quoted text: anything else is an expression to the engine.
    const std::regex jump("\\\\(go|jmp|sub),(@@[^,\\\\]+),(\"[^\"]*\"|[^,\\\\\\s]+)");
    size_t names = 0, jumps = 0;
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        TZuvReader reader;
        ASSERT_TRUE(reader.LoadScript(Sjis(script), true));
        TMemoryStreamPtr stream = OpenData(Sjis(script));
        ASSERT_TRUE(stream);
        const std::string text = WithoutComments(Utf8(std::string(reinterpret_cast<const char*>(stream->Data()), stream->Size())));
        for (std::sregex_iterator m(text.begin(), text.end(), quotedFile), end; m != end; ++m, ++names)
            EXPECT_FALSE(ResolveDataName(Sjis((*m)[1])).empty()) << "missing: " << (*m)[1];
        for (std::sregex_iterator m(text.begin(), text.end(), jump), end; m != end; ++m, ++jumps) {
            const std::string label = (*m)[2], given = (*m)[3];
            const bool quoted = given.size() >= 2 && given.front() == '"';
            EXPECT_TRUE(quoted || given == "self") << "jump file neither quoted nor self: " << given;
            const std::string file = quoted ? given.substr(1, given.size() - 2) : given;
            TZuvReader target;
            if (file != "self") {
                ASSERT_TRUE(target.LoadScript(Sjis(file), true)) << file;
            }
            const TZuvReader& holder = file == "self" ? reader : target;
            EXPECT_GE(holder.FindLabel(Sjis(Lower(label))), 0) << label << " in " << file;
        }
    }
    // The scripts name the game's pictures, sounds, animations and movie, and jump between files.
    EXPECT_GE(names, 20u);
    EXPECT_GE(jumps, 4u);
    EXPECT_TRUE(ErrorLogLines().empty()) << game_.ErrorLog();
}

TEST_F(DemoGame, EveryMediaFileDecodesWithTheEnginesReaders) {
    for (const std::string& name : Entries({".png"})) {
        SCOPED_TRACE(name);
        TMemoryStreamPtr s = OpenData(Sjis(name));
        ASSERT_TRUE(s);
        TARGB8888Manager::TImagePtr image = ImageCache().AcquireImage(*s, int32_t(s->Size()), Sjis(name));
        ASSERT_TRUE(image);
        EXPECT_GT(image->Width(), 0);
        ImageCache().ReleaseImage(image);
    }
    for (const std::string& name : Entries({".b"})) {
        SCOPED_TRACE(name);
        TMemoryStreamPtr s = OpenData(Sjis(name));
        ASSERT_TRUE(s);
        TAnimationBMP animation;
        ASSERT_TRUE(animation.Load(*s, Sjis(name)));
        EXPECT_GT(animation.MotionCount(), 0);
    }
    for (const std::string& name : Entries({".m"})) {
        SCOPED_TRACE(name);
        TMotionMovie movie;
        ASSERT_TRUE(movie.Open(OpenData(Sjis(name))));
        ASSERT_GT(movie.FrameCount(), 1);
        for (int32_t f = 0; f < movie.FrameCount(); ++f) {
            movie.SeekFrame(f);
            ASSERT_NE(movie.Decode(), nullptr) << "frame " << f;
        }
    }
    const std::vector<std::string> sounds = Entries({".ogg", ".wav"});
    EXPECT_GE(sounds.size(), 9u);
    for (const std::string& name : sounds) {
        SCOPED_TRACE(name);
        TMemoryStreamPtr s = OpenData(Sjis(name));
        ASSERT_TRUE(s);
        TWaveDataManager decoder;
        TWaveDataManager::TObjectPtr pcm = decoder.Get(*s, 0, Sjis(name));
        ASSERT_TRUE(pcm);
        // At least a tenth of a second of 44100 Hz 16-bit stereo.
        EXPECT_GT(pcm->Size(), 44100 * 4 / 10);
    }
    EXPECT_TRUE(ErrorLogLines().empty()) << game_.ErrorLog();
}

}  // namespace
}  // namespace zuv
