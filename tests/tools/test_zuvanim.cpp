// The animation tool, run in-process: descriptions built, dumped and built again, the check of
// damaged and inconsistent files, and its errors.
#include "../../tools/zuvanim/AnimTool.cpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "animation/animation_fixtures.h"

using namespace zuv;
using namespace zuv::test;
namespace fs = std::filesystem;

namespace {

// The exit code is 0 for success, 1 when a file cannot be used or has problems, and 2 for a
// command line that makes no sense.
struct TRun {
    int code;
    std::string out, err;
};

// The arguments start with the subcommand, without a program name. Both outputs are collected in
// strings, so a test can tell what went to which.
TRun Tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = animtool::RunZuvAnim(args, out, err);
    return {code, out.str(), err.str()};
}

class ZuvAnim : public ::testing::Test {
protected:
    void SetUp() override {
        // A random name keeps test processes running at the same time out of each other's folders.
        dir_ = fs::temp_directory_path() / ("zuv_anim_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        // ASSERT leaves only this helper; the test that called it goes on, already marked as
        // failed.
        ASSERT_TRUE(platform::WriteFileAtomic(dir_ / name, bytes));
    }
    std::string Read(const std::string& name) const {
        std::string bytes;
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_TRUE(platform::ReadFileBytes(dir_ / name, bytes)) << name;
        return bytes;
    }
    fs::path dir_;
};

}  // namespace

// A file is dumped to a description with its media and built again, and the result must equal the
// original byte for byte. This runs for all nine pairs of container and layer version, so a field
// lost or added for just one format shows up.
TEST_F(ZuvAnim, BuildDumpBuildIsAFixedPointForEveryVersionAndMedium) {
    const std::string inner = WriteAnimationFile(FileOf({{LayerOf({Key(0)})}}));
    for (uint8_t container : {10, 11, 12})
        for (uint8_t layerVersion : {10, 12, 14}) {
            // Values unlike those of a new key, so that a field the dump left out would come back
            // changed. srcBW and reserved are filled for layer version 14 alone.
            TABMPKey busy = Key(500, akScale);
            busy.x = -3, busy.tint = 0x102030, busy.action = aaJump, busy.arg1 = 0;
            if (layerVersion == 14) busy.srcBW = 9, busy.reserved[3] = 7;
            TABMPLayer10 layer = LayerOf({Key(0), busy}, layerVersion == 10 ? 0 : 1, "\x83\x41\x83\x6A");  // katakana
            layer.version = layerVersion;
            // The awkward contents are deliberate: a layer name of the bytes FF 01, which is not
            // readable text, a nested animation, and an image with a name but no data. Each has to
            // survive the way through the description.
            TABMPFile f = FileOf({{layer}, {LayerOf({Key(0)}, 0, std::string("\xFF\x01", 2))}},
                                 {{"pic", aiPng, OpaquePng(3, 2)}, {"movie", aiMovie, "M"}, {"nest", aiNested, inner},
                                  {"name only", aiJpg, ""}},
                                 {{"se", asWav, "RIFF...."}, {"bgm", asOgg, "OggS...."}});
            f.containerVersion = container;
            // The data version follows the container: 10 for container 10, otherwise 11. The memo
            // text is set for version 11 only.
            f.data->version = container == 10 ? 10 : 11;
            if (f.data->version == 11) f.data->text = "memo \x82\xA0";
            const std::string original = WriteAnimationFile(f);
            Write("a.b", original);
            // The folder "desc" does not exist yet, so dump has to create it. The build that
            // follows finds the media through the description's place.
            ASSERT_EQ(Tool({"dump", Path("a.b"), "--out", Path("desc/a.json")}).code, 0);
            const TRun build = Tool({"build", Path("desc/a.json"), Path("b.b")});
            ASSERT_EQ(build.code, 0) << build.err;
            // The versions are cast to int because a uint8_t would be printed as a character.
            EXPECT_EQ(Read("b.b"), original) << int(container) << "/" << int(layerVersion);
        }
    // The description is readable: UTF-8 names, kinds and colours by name.
    const TRun dump = Tool({"dump", Path("a.b")});
    EXPECT_NE(dump.out.find("\"name\": \"アニ\""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("\"tint\": \"#102030\""), std::string::npos);
    EXPECT_NE(dump.out.find("\"kind\": \"png\""), std::string::npos);
    // Both sounds are 8 bytes long, "RIFF...." and "OggS....". Without --out the dump goes to the
    // output stream and no media are written.
    EXPECT_NE(dump.out.find("\"size\": 8"), std::string::npos);  // no media folder: sizes only
}

TEST_F(ZuvAnim, DescriptionsTakeNewKeyValuesForMissingFieldsAndNameTheFieldInErrors) {
    Write("face.png", OpaquePng(4, 4));
    Write("ok.json", R"({"width": 4, "height": 4, "motions": [{"name": "idle", "layers": [{"keys": [
        {"time": 0, "kind": 2}, {"time": 100, "kind": 2, "tint": "#FF0000", "action": 1}]}]}],
        "images": [{"name": "face", "kind": "png", "file": "face.png"}]})");
    // The image is given as "face.png" while the description is passed with its full path, so
    // media names are resolved from the description's folder.
    ASSERT_EQ(Tool({"build", Path("ok.json"), Path("ok.b")}).code, 0);
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, Read("ok.b"), Path("ok.b")));
    // This key gives no alpha or width in the description, so 255 and 100 are the values of a new
    // key and not zeros.
    const TABMPKey& k = p.Data().motions[0].layers[0].keys[1];
    EXPECT_EQ(k.tint, 0xFF0000u);
    EXPECT_EQ(k.alpha, 255);
    EXPECT_EQ(k.width, 100);
    EXPECT_EQ(p.Image(0)->Width(), 4);

    struct TCase {
        const char* json;
        // A part of the expected error: the path to the field, with indices counted from 0, and
        // the start of the reason. The last case is not JSON at all and so has no field to name.
        const char* message;
    } cases[] = {
        {R"({"motions": [{"layers": [{"keys": [{"kind": 300}]}]}]})", "motions[0].layers[0].keys[0].kind: 300 is outside"},
        {R"({"motions": [{"layers": [{"keys": [{"colour": 1}]}]}]})", "keys[0]: unknown field \"colour\""},
        {R"({"motions": [{"layers": [{"layer": "ablayer15"}]}]})", "layers[0].layer: needs"},
        {R"({"images": [{"kind": "gif"}]})", "images[0].kind: \"gif\" is not a kind"},
        {R"({"images": [{"kind": "png", "file": "missing.png"}]})", "images[0].file: "},
        {R"({"container": "abmp13"})", "container: needs"},
        {R"({"motions": [)", "not JSON"},
    };
    for (const TCase& c : cases) {
        Write("bad.json", c.json);
        const TRun r = Tool({"build", Path("bad.json"), Path("bad.b")});
        EXPECT_EQ(r.code, 1) << c.json;
        // The description's own path must be in the error too, so that the field path can be
        // traced to a file.
        EXPECT_NE(r.err.find(Path("bad.json")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// One file carries all the faults, and each must be reported in a single run, so the check may not
// stop at the first.
TEST_F(ZuvAnim, CheckReportsEveryProblemThePlayerWouldMeet) {
    TABMPKey badImage = Key(100, akImage);
    badImage.imageA = 5;
    TABMPKey badJump = Key(200, akHidden);
    // The layer has keys 0 to 4, so 9 is past the end. The sound fault below uses index 0, which
    // is already too high in a file without sounds.
    badJump.action = aaJump, badJump.arg1 = 9;
    TABMPKey badSound = Key(300, akHidden);
    badSound.action = aaPlaySound, badSound.arg1 = 0;
    // Two faults in one key: it has the same time, 300, as the key before it, and it changes to
    // motion 4 where motion 0 is the only one.
    TABMPKey badMotion = Key(300, akHidden);
    badMotion.action = aaChangeMotion, badMotion.arg1 = 4;
    const TABMPFile f = FileOf({{LayerOf({Key(0), badImage, badJump, badSound, badMotion}), LayerOf({}, 2)}},
                               {{"broken", aiPng, "not a png"}});
    // The writer stores these contradictions as they are; finding them is the work of the check.
    Write("bad.b", WriteAnimationFile(f));
    const TRun r = Tool({"check", Path("bad.b")});
    EXPECT_EQ(r.code, 1);
    for (const char* problem : {"key 1: image 5 does not exist", "key 2: jumps to key 9", "key 3: plays sound 0",
                                "key 4: time 300 is not after", "key 4: changes to motion 4",
                                "layer 1 (\"L\"): no keys", "closes a group that no layer opened",
                                "image 0: image \"broken\""})
        EXPECT_NE(r.out.find(problem), std::string::npos) << problem << "\n" << r.out;

    Write("good.b", WriteAnimationFile(FileOf({{LayerOf({Key(0), Key(10)})}}, {{"p", aiPng, OpaquePng(1, 1)}})));
    EXPECT_EQ(Tool({"check", Path("good.b")}).code, 0);
    // Cut off after 40 bytes, the file can no longer be loaded. This is reported as a finding on
    // the normal output with the file's path, like the problems above.
    Write("cut.b", Read("good.b").substr(0, 40));
    const TRun cut = Tool({"check", Path("cut.b")});
    EXPECT_EQ(cut.code, 1);
    EXPECT_NE(cut.out.find(Path("cut.b")), std::string::npos);
}

TEST_F(ZuvAnim, EachCommandHasHelpAndBadCommandLinesSaySo) {
    for (const char* sub : {"build", "dump", "check"}) {
        const TRun r = Tool({sub, "--help"});
        EXPECT_EQ(r.code, 0) << sub;
        EXPECT_NE(r.out.find(std::string("zuvanim ") + sub), std::string::npos) << r.out;
    }
    EXPECT_EQ(Tool({"--help"}).code, 0);
    // A missing argument and an unknown command give 2. A well-formed command whose file does not
    // exist gives 1, so a caller can tell wrong use from failed work.
    EXPECT_EQ(Tool({"build", "only-one"}).code, 2);
    EXPECT_EQ(Tool({"frobnicate"}).code, 2);
    EXPECT_EQ(Tool({"dump", Path("missing.b")}).code, 1);
}
