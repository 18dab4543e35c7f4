// The sample game played headless through the zuv executable, from the title through both
// branches of its choice to the ending and back to the title, then out through the exit
// confirmation: the exit status, the error log, the variables at the end and screenshots of
// chosen frames against approved pictures. A second run quick-loads in the middle of a branch
// and must then show the frames of the uninterrupted run.
//
// The approved pictures are tests/app/approved/demo/<frame>.png. After a change that alters what
// the game shows, look at the new pictures and approve them with
//     ZUV_APPROVE_DEMO=1 build/dev/tests/test_DemoPlaythrough
// (the run writes them into the source tree and skips its comparisons), then commit them with
// the change and the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/uStream.h"
#include "graphics/ARGB8888Lib.h"
#include "platform/GameFiles.h"

namespace fs = std::filesystem;

namespace {

#if defined(ZUV_EXE) && defined(ZUV_DEMO_ROOT) && defined(ZUV_DEMO_TEST_DIR)

const fs::path kTestDir = ZUV_DEMO_TEST_DIR;
const fs::path kApproved = kTestDir / "approved" / "demo";

// Per channel, the difference that compilers' rounding of the engine's float paths may make.
constexpr int kTolerance = 3;

std::string ReadOrEmpty(const fs::path& p) {
    std::string s;
    zuv::platform::ReadFileBytes(p, s);
    return s;
}

bool ReadPicture(const fs::path& p, zuv::TARGB8888& picture) {
    std::string bytes;
    if (!zuv::platform::ReadFileBytes(p, bytes)) return false;
    zuv::TMemoryStream stream(bytes);
    picture.LoadFromStream(stream, p.filename().string());
    return picture.Width() > 0 && picture.Height() > 0;
}

// Empty when the two pictures have the same size and every channel of every pixel is within the
// tolerance; otherwise what differs, with the first pixel out of it.
std::string Differences(const zuv::TARGB8888& actual, const zuv::TARGB8888& expected, int tolerance) {
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
        return "size " + std::to_string(actual.Width()) + "x" + std::to_string(actual.Height()) + ", expected " +
               std::to_string(expected.Width()) + "x" + std::to_string(expected.Height());
    size_t off = 0;
    int worst = 0;
    std::string first;
    for (int y = 0; y < actual.Height(); ++y) {
        for (int x = 0; x < actual.Width(); ++x) {
            const uint32_t a = actual.Row(y)[x], e = expected.Row(y)[x];
            int d = 0;
            for (int shift = 0; shift < 32; shift += 8) d = std::max(d, std::abs(int((a >> shift) & 255) - int((e >> shift) & 255)));
            if (d <= tolerance) continue;
            worst = std::max(worst, d);
            if (off++ == 0) {
                std::ostringstream o;
                o << std::hex << "first at (" << std::dec << x << ", " << y << "): " << std::hex << a << " for " << e;
                first = o.str();
            }
        }
    }
    if (off == 0) return {};
    return std::to_string(off) + " pixels differ by more than " + std::to_string(tolerance) + " (at most " +
           std::to_string(worst) + "), " + first;
}

// Empty when the picture shows something: many colours and a real spread of brightness, so
// that a black, blank or one-colour screen never passes as a scene.
std::string Blankness(const zuv::TARGB8888& p) {
    std::set<uint32_t> colours;
    int lo = 255 * 3, hi = 0;
    for (int y = 0; y < p.Height(); y += 3) {
        for (int x = 0; x < p.Width(); x += 3) {
            const uint32_t c = p.Row(y)[x];
            if (colours.size() < 64) colours.insert(c & 0xFFFFFFu);
            const int sum = int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255);
            lo = std::min(lo, sum);
            hi = std::max(hi, sum);
        }
    }
    if (colours.size() < 16) return "only " + std::to_string(colours.size()) + " colours";
    if (hi - lo < 60) return "brightness spread only " + std::to_string(hi - lo);
    return {};
}

// One timeline event line, kept as text, with its frame.
struct TLine {
    int frame;
    std::string rest;
};

std::vector<TLine> ReadTimeline(const fs::path& p) {
    std::vector<TLine> lines;
    std::istringstream in(ReadOrEmpty(p));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        TLine l;
        words >> l.frame;
        std::getline(words, l.rest);
        lines.push_back(l);
    }
    return lines;
}

std::string TimelineText(const std::vector<TLine>& lines) {
    std::string out;
    for (const TLine& l : lines) out += std::to_string(l.frame) + l.rest + "\n";
    return out;
}

struct TPlay {
    int status = -1;
    std::string err, log;
    std::map<std::string, std::string> vars;  // name -> "kind\tvalue"
    fs::path shots;
};

// Plays a fresh copy of the packed game with the timeline and the dialog answers, keeping the
// screenshots of the given frames as <frame>.png.
TPlay Play(const std::string& name, const std::string& timeline, const std::string& answers, const std::vector<int>& frames,
          int runFrames = 0) {
    const fs::path work = fs::temp_directory_path() / ("zuv-demo-" + name + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(work);
    fs::create_directories(work / "game" / "GameData");
    fs::create_directories(work / "shots");
    fs::copy_file(fs::path(ZUV_DEMO_ROOT) / "GameData" / "data0.pack", work / "game" / "GameData" / "data0.pack");
    zuv::platform::WriteFileAtomic(work / "timeline.txt", timeline);
    zuv::platform::WriteFileAtomic(work / "answers.txt", answers);
    const std::string length = runFrames > 0 ? "--frames " + std::to_string(runFrames) : "--until-exit --max-frames 20000";
    std::string cmd = std::string("'") + ZUV_EXE + "' --headless " + length + " --input '" +
                      (work / "timeline.txt").string() + "' --answers '" + (work / "answers.txt").string() +
                      "' --dump-vars '" + (work / "vars.txt").string() + "'";
    for (int f : frames) cmd += " --screenshot " + std::to_string(f) + ":'" + (work / "shots" / (std::to_string(f) + ".png")).string() + "'";
    cmd += " '" + (work / "game").string() + "' 2>'" + (work / "stderr.txt").string() + "' >/dev/null";
    const int raw = std::system(cmd.c_str());
    TPlay r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = ReadOrEmpty(work / "stderr.txt");
    r.log = ReadOrEmpty(work / "game" / "ERRORLOG.txt");
    r.shots = work / "shots";
    std::istringstream vars(ReadOrEmpty(work / "vars.txt"));
    std::string line;
    while (std::getline(vars, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) r.vars.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return r;
}

// The frames whose pictures are approved: the title's hover, press and lock looks, each scene
// and each kind of transition on the way (see demo/playthrough.txt).
const std::vector<int> kApprovedFrames = {70, 82, 330, 480, 615, 700, 870, 990, 1065, 1125, 1230, 1560, 2210, 2290, 2345, 2690};

bool Approving() { return std::getenv("ZUV_APPROVE_DEMO") != nullptr; }

// Every branch: the pond first (read by clicks, with a quick save), then the hill (in auto
// mode, with skipping); the exit key's confirmation answered "no" in the story, the title's
// exit button's answered "yes".
TEST(DemoPlaythrough, EveryBranchToTheEndingWithTheApprovedPictures) {
    const std::string timeline = ReadOrEmpty(kTestDir / "demo" / "playthrough.txt");
    ASSERT_FALSE(timeline.empty());
    // A picture asked for after the game should have ended is never taken: the run ended itself
    // (through the exit button's confirmation), not by running out of frames.
    constexpr int kAfterTheEnd = 3000;
    std::vector<int> frames = kApprovedFrames;
    frames.push_back(kAfterTheEnd);
    TPlay run = Play("full", timeline, ReadOrEmpty(kTestDir / "demo" / "answers.txt"), frames);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(run.shots / (std::to_string(kAfterTheEnd) + ".png"))) << "the game did not end";
    EXPECT_EQ(run.log, "") << "the error log has lines";
    const std::map<std::string, std::string> expected = {
        {"visits", "int\t2"}, {"pond", "int\t1"}, {"hill", "int\t1"}, {"route", "int\t2"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(run.vars[name], value) << name;

    if (Approving()) fs::create_directories(kApproved);
    for (int f : kApprovedFrames) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const fs::path shot = run.shots / (std::to_string(f) + ".png");
        zuv::TARGB8888 actual, approved;
        ASSERT_TRUE(ReadPicture(shot, actual)) << shot;
        EXPECT_EQ(Blankness(actual), "");
        if (Approving()) {
            fs::copy_file(shot, kApproved / shot.filename(), fs::copy_options::overwrite_existing);
            continue;
        }
        ASSERT_TRUE(ReadPicture(kApproved / shot.filename(), approved)) << "no approved picture " << shot.filename();
        EXPECT_EQ(Differences(actual, approved, kTolerance), "") << shot;
    }
    if (Approving()) GTEST_SKIP() << "approved pictures written to " << kApproved;
}

// The timeline's quick save (F5 down) is taken while a page waits for its click; a second run
// goes on past it for a while, quick-loads (F9) and then gets the rest of the timeline shifted
// by the frames it spent, so each of its frames after the load must show what the uninterrupted
// run showed.
TEST(DemoPlaythrough, QuickLoadShowsTheFramesOfTheUninterruptedRun) {
    const std::vector<TLine> full = ReadTimeline(kTestDir / "demo" / "playthrough.txt");
    const auto save = std::find_if(full.begin(), full.end(), [](const TLine& l) { return l.rest == " key 116 down"; });
    ASSERT_NE(save, full.end()) << "the timeline has no quick save";
    const auto release = std::find_if(save, full.end(), [](const TLine& l) { return l.rest == " key 116 up"; });
    ASSERT_NE(release, full.end());
    const int saved = save->frame, released = release->frame, loaded = saved + 100, shift = loaded - saved;

    // Up to the load as before; then what followed the quick save, again.
    std::vector<TLine> again;
    int replayedExits = 0;
    for (const TLine& l : full)
        if (l.frame < loaded) again.push_back(l);
    again.push_back({loaded, " key 120 down"});
    again.push_back({loaded + 2, " key 120 up"});
    for (const TLine& l : full) {
        if (l.frame <= released) continue;
        again.push_back({l.frame + shift, l.rest});
        if (l.frame < loaded && l.rest == " key 27 down") ++replayedExits;
    }
    std::stable_sort(again.begin(), again.end(), [](const TLine& a, const TLine& b) { return a.frame < b.frame; });

    std::vector<int> before, after;
    for (int k : {4, 30, 90, 200, 400, 700}) {
        before.push_back(saved + k);
        after.push_back(saved + k + shift);
    }
    // An exit confirmation between the save and the load is asked twice in the second run; "no"
    // both times, as in the first.
    const std::string answers = ReadOrEmpty(kTestDir / "demo" / "answers.txt");
    std::string answersAgain;
    for (int i = 0; i < replayedExits; ++i) answersAgain += "いいえ\n";
    TPlay a = Play("uninterrupted", TimelineText(full), answers, before);
    TPlay b = Play("reloaded", TimelineText(again), answersAgain + answers, after);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.log, "");
    for (const char* name : {"visits", "pond", "hill", "route"}) EXPECT_EQ(b.vars[name], a.vars[name]) << name;
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(before[i]) + " against " + std::to_string(after[i]));
        zuv::TARGB8888 pa, pb;
        ASSERT_TRUE(ReadPicture(a.shots / (std::to_string(before[i]) + ".png"), pa));
        ASSERT_TRUE(ReadPicture(b.shots / (std::to_string(after[i]) + ".png"), pb));
        EXPECT_EQ(Blankness(pa), "");
        EXPECT_EQ(Differences(pb, pa, kTolerance), "");
    }
}

// "Continue" on the title loads the quick save: the frames after it are those that followed the
// quick save in the first run (until that run's next input), and the variables are the saved ones.
TEST(DemoPlaythrough, ContinueOnTheTitleLoadsTheQuickSave) {
    const std::vector<TLine> full = ReadTimeline(kTestDir / "demo" / "playthrough.txt");
    const auto save = std::find_if(full.begin(), full.end(), [](const TLine& l) { return l.rest == " key 116 down"; });
    ASSERT_NE(save, full.end()) << "the timeline has no quick save";
    const auto next = std::find_if(std::next(save), full.end(), [](const TLine& l) { return l.rest.find(" up") == std::string::npos; });
    ASSERT_NE(next, full.end());
    // The title after the first ending, as in the playthrough; "continue" is clicked instead of "start".
    const auto title = std::find_if(full.begin(), full.end(), [](const TLine& l) { return l.rest == " move 400 354" && l.frame > 1000; });
    ASSERT_NE(title, full.end()) << "the timeline does not come back to the title";
    std::vector<TLine> lines(full.begin(), title);
    const int click = title->frame + 24;
    lines.push_back({title->frame, " move 400 414"});
    lines.push_back({click - 4, " key 1 down"});
    lines.push_back({click, " key 1 up"});
    // The load comes one frame later than with the F9 key: the request is made by the title's
    // script once its button wait has ended, not by the key poll.
    const int saved = save->frame, shift = click - saved + 1;
    std::vector<int> before, after;
    for (int f = saved + 4; f < next->frame; f += 16) {
        before.push_back(f);
        after.push_back(f + shift);
    }
    ASSERT_FALSE(after.empty()) << "no frame between the quick save and the next input";
    const std::string answers = ReadOrEmpty(kTestDir / "demo" / "answers.txt");
    TPlay a = Play("saved", TimelineText(full), answers, before);
    TPlay b = Play("continued", TimelineText(lines), answers, after, after.back() + 1);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.log, "");
    EXPECT_EQ(b.vars["visits"], "int\t1");  // as saved in the first visit
    EXPECT_EQ(b.vars["pond"], "int\t0");
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(before[i]) + " against " + std::to_string(after[i]));
        zuv::TARGB8888 pa, pb;
        ASSERT_TRUE(ReadPicture(a.shots / (std::to_string(before[i]) + ".png"), pa));
        ASSERT_TRUE(ReadPicture(b.shots / (std::to_string(after[i]) + ".png"), pb));
        EXPECT_EQ(Differences(pb, pa, kTolerance), "");
    }
}

#else
TEST(DemoPlaythrough, NeedsThePackedGame) { GTEST_SKIP() << "the sample game is not packed in this build"; }
#endif

}  // namespace
