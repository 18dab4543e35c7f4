// Animation playback through a virtual clock: the key actions, waits over long elapsed times,
// motion changes, key sounds and lip movement through a fake sound system, and the curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "animation/AnimationBmpEval.h"
#include "animation/animation_fixtures.h"
#include "graphics/uMotionTables.h"

using namespace zuv;
using namespace zuv::test;

namespace {

const TAnimTransform kIdentity;

// A replayable random table of spread values.
void SpreadRandomTable() {
    std::string bytes(4096, '\0');
    for (size_t i = 0; i < 1024; ++i) {
        const uint32_t v = uint32_t(i + 1) * 2654435761u;
        std::memcpy(&bytes[i * 4], &v, 4);
    }
    LoadRandomTable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TABMPKey Act(int32_t time, uint8_t action, uint8_t arg1 = 0, uint8_t arg2 = 0, uint8_t arg3 = 0, uint8_t arg4 = 0) {
    TABMPKey k = Key(time);
    k.action = action, k.arg1 = arg1, k.arg2 = arg2, k.arg3 = arg3, k.arg4 = arg4;
    return k;
}

struct TPlayer {
    TAnimationBMP p;
    TPlayer(const TABMPFile& f, const std::string& name) {
        EXPECT_TRUE(LoadInto(p, WriteAnimationFile(f), name)) << p.LastError();
    }
    void Run(double ms, double frame = 16) {
        for (double t = 0; t + 1e-9 < ms; t += frame) p.Step(float(std::min(frame, ms - t)), false, kIdentity);
    }
};

}  // namespace

TEST(AnimationPlayback, AJumpBackLoopsForEverWithoutDrift) {
    TPlayer a(FileOf({{LayerOf({Key(0), Act(1000, aaJump, 0)})}}), "play\\loop.b");
    for (int i = 0; i < 1000; ++i) a.p.Step(17, false, kIdentity);
    EXPECT_NEAR(a.p.LayerTime(0), std::fmod(17000.0, 1000.0), 0.05);
    // A jump to a key that does not exist is no jump: the layer ends at its last key.
    TPlayer b(FileOf({{LayerOf({Key(0), Act(1000, aaJump, 7)})}}), "play\\nojump.b");
    b.Run(3000);
    EXPECT_EQ(b.p.LayerTime(0), 1000.0f);
    EXPECT_TRUE(b.p.AtEnd());
}

TEST(AnimationPlayback, WaitsHoldTheLayerAlsoAcrossOneLargeStep) {
    const TABMPFile f = FileOf({{LayerOf({Act(0, aaWaitSeconds, 6), Act(1000, aaWait10ms, 50), Key(2000)})}});
    for (double frame : {20.0, 7000.0}) {
        TPlayer a(f, "play\\wait.b");
        a.Run(5900, frame);
        EXPECT_LE(a.p.LayerTime(0), 50.0f) << frame;  // held for six seconds after its first slice
        a.Run(7000 - 5900, frame);
        // 6000 ms of waiting, then 1000 ms to key 1, whose 500 ms wait holds it there.
        EXPECT_EQ(a.p.LayerTime(0), 1000.0f) << frame;
        a.Run(1000, frame);
        EXPECT_EQ(a.p.LayerTime(0), 1500.0f) << frame;
    }
    TPlayer once(f, "play\\wait.b");
    once.p.Step(8000, false, kIdentity);
    EXPECT_EQ(once.p.LayerTime(0), 1500.0f);
}

TEST(AnimationPlayback, RandomWaitsStayBelowTheirBound) {
    SpreadRandomTable();
    float sum = 0;
    for (int i = 0; i < 20; ++i) {
        TPlayer a(FileOf({{LayerOf({Act(0, aaRandomWait10ms, 30), Key(1000)}),
                           LayerOf({Act(0, aaRandomWaitSeconds, 2), Key(5000)})}}),
                  "play\\random.b");
        a.p.Step(1, false, kIdentity);
        EXPECT_LT(a.p.LayerWait(0), 300.0f);
        EXPECT_LT(a.p.LayerWait(1), 2000.0f);
        sum += a.p.LayerWait(0) + a.p.LayerWait(1);
    }
    EXPECT_GT(sum, 0.0f);
}

TEST(AnimationPlayback, ActionsOnAllLayersEndMoveAndAlign) {
    struct TCase {
        TABMPKey actor;
        float clock1, clock2;  // of the other two layers after 120 ms
    } cases[] = {
        {Act(100, aaEndAll), 3000, 5000},
        {Act(100, aaMoveAll, 2), 2000 + 20, 2000 + 20},
        {Act(100, aaAlignAll), 120, 120},
    };
    for (const TCase& c : cases) {
        TPlayer a(FileOf({{LayerOf({Key(0), c.actor, Key(4000)}), LayerOf({Key(0), Key(3000)}),
                           LayerOf({Key(0), Key(5000)})}}),
                  "play\\all" + std::to_string(c.actor.action) + ".b");
        a.Run(120, 40);
        EXPECT_EQ(a.p.LayerTime(1), c.clock1) << int(c.actor.action);
        EXPECT_EQ(a.p.LayerTime(2), c.clock2) << int(c.actor.action);
    }
}

TEST(AnimationPlayback, AMotionChangeKeepsTheOvershootAndFiresTheNewMotionsKeys) {
    TFakeSound sound;
    TPlayer a(FileOf({{LayerOf({Key(0), Act(100, aaChangeMotion, 1)})},
                      {LayerOf({Act(0, aaPlaySound, 0, 0, 0, 1), Key(1000)}), LayerOf({Key(0), Key(1000)})},
                      {}},
                     {}, {{"bell", asWav, "RIFF"}}),
              "play\\motion.b");
    a.p.SetSoundSystem(&sound);
    a.Run(130, 40);  // slices end at 40, 80, 120 and 130 ms
    EXPECT_EQ(a.p.CurrentMotion(), 1);
    // The change happened at 120 ms, 20 ms past the key; 10 ms more ran since.
    EXPECT_FLOAT_EQ(a.p.LayerTime(1), 30);
    EXPECT_EQ(sound.channels[1].plays, 1);
    a.Run(200);
    EXPECT_EQ(sound.channels[1].plays, 1);  // a key's sound starts once, when it is entered
    EXPECT_EQ(a.p.MotionIndex("m1"), 1);
    EXPECT_EQ(a.p.MotionIndex("none"), -1);
    a.p.SetMotion(2);
    EXPECT_EQ(a.p.CurrentMotion(), 2);
    a.Run(100);  // a motion without layers
    a.p.SetMotion(7);
    EXPECT_EQ(a.p.CurrentMotion(), 2);
    EXPECT_TRUE(a.p.AtEnd());
}

TEST(AnimationPlayback, KeySoundsLoadOncePlayAtTheirVolumeAndStop) {
    TFakeSound sound;
    TPlayer a(FileOf({{LayerOf({Act(0, aaPlaySound, 0, 128, 1, 2), Act(100, aaPlaySound, 1, 0, 0, 2),
                                Act(200, aaPlaySound, 0, 0, 0, 2), Act(300, aaStopSound, 2),
                                Act(400, aaPlaySound, 5, 0, 0, 2),  // no sound 5
                                Act(500, aaPlaySound, 2, 0, 0, 2),  // sound 2 has no data
                                Act(600, aaPlaySound, 0, 0, 0, 9),  // channel 9 + 3 is not a buffer channel
                                Key(700)})}},
                     {}, {{"a", asWav, "RIFF"}, {"b", asOgg, "OggS"}, {"c", asOgg, ""}}),
              "play\\sound.b");
    a.p.SetSoundSystem(&sound);
    a.p.SetSoundChannelOffset(3);
    a.p.SetVolume(200);
    a.p.Step(10, false, kIdentity);
    TFakeSound::TChannel& ch = sound.channels[5];
    EXPECT_EQ(ch.name, "play\\sound.ba");
    EXPECT_EQ(ch.volume, 128 * 200 / 255);
    EXPECT_TRUE(ch.loop);
    EXPECT_EQ(ch.category, 2);  // effects, unless the owner says otherwise
    a.Run(100);
    EXPECT_EQ(ch.name, "play\\sound.bb");
    EXPECT_EQ(ch.volume, 200);
    EXPECT_FALSE(ch.loop);
    a.Run(800);
    EXPECT_EQ(ch.plays, 3);
    EXPECT_EQ(ch.loads, 3);
    EXPECT_EQ(ch.stops, 1);
    EXPECT_EQ(sound.channels.size(), 1u);
}

TEST(AnimationPlayback, AMouthOpensWhileTheVoiceIsLouderThanTheThreshold) {
    TFakeSound sound;
    // Key 0 closed (jumps to 1 when loud), key 1 open (jumps back to 0 every slice).
    TPlayer a(FileOf({{LayerOf({Act(0, aaJumpOnLevel, 1, 100), Act(1000, aaJump, 0), Key(2000)})}}), "play\\lip.b");
    a.p.SetSoundSystem(&sound);
    a.p.SetLevelChannel(4);
    a.p.SetLevelGain(2.0f);
    sound.level = 0.1f;  // 0.1 x 2 x 255 = 51: quiet
    a.Run(500);
    EXPECT_LT(a.p.LayerTime(0), 1000.0f);
    EXPECT_EQ(sound.levelChannel, 4);
    sound.level = 0.3f;  // 153: loud
    a.p.Step(16, false, kIdentity);
    EXPECT_GE(a.p.LayerTime(0), 1000.0f);
    a.p.Step(16, false, kIdentity);  // back to the closed key
    EXPECT_LT(a.p.LayerTime(0), 1000.0f);
}

TEST(AnimationPlayback, SpeedScalesTimeAndANegativeSpeedStandsStill) {
    TPlayer a(FileOf({{LayerOf({Key(0), Key(10000)})}}), "play\\speed.b");
    a.p.SetSpeed(2.5f);
    a.Run(400, 20);
    EXPECT_NEAR(a.p.LayerTime(0), 1000.0f, 0.01);
    a.p.SetSpeed(-3);
    a.Run(400);
    EXPECT_NEAR(a.p.LayerTime(0), 1000.0f, 0.01);
    // Jump mode sets the clocks to the time given.
    a.p.Step(4321, true, kIdentity);
    EXPECT_EQ(a.p.LayerTime(0), 4321.0f);
    a.p.SetLayerTime(-1, 50);
    a.p.SetLayerWait(0, 30);
    a.p.SetSpeed(1);
    a.p.Step(40, false, kIdentity);
    EXPECT_EQ(a.p.LayerTime(0), 60.0f);
    // A huge stall is cut to ten minutes of play.
    a.p.Step(1e12f, false, kIdentity);
    EXPECT_EQ(a.p.LayerTime(0), 10000.0f);
}

TEST(AnimationCurves, EachCurveAtChosenFractions) {
    struct TCase {
        uint8_t curve, percent;
        double f, expected;
    } cases[] = {
        {0, 100, 0.7, 0},        {7, 100, 0.7, 0},          {0x81, 100, 0.5, 50},  // the top bit is ignored
        {1, 100, 0.25, 25},      {1, 50, 0.2, 0},           {1, 50, 0.3, 50},      {1, 90, 0.5, 55},
        {2, 100, 0.0, 100 / 6.0}, {2, 100, 1.0, 500 / 6.0}, {3, 100, 0.5, 100 * (1 - std::pow(0.5, 2.4))},
        {4, 100, 0.5, 100 * std::pow(0.5, 2.4)},            {5, 100, 0.5, 50},     {5, 0, 0.25, 15.625},
        {6, 100, 0.5, 100 * (1 - std::pow(0.5, 2.4))},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(CurveValue(c.curve, c.percent, 0, 0, 100, 100, c.f, false), c.expected, 1e-4)
            << int(c.curve) << "/" << int(c.percent) << " at " << c.f;
    // The spline mixes toward linear below 100 % and toward Hermite above.
    EXPECT_NEAR(CurveValue(2, 50, 0, 0, 100, 100, 0.0, false), 0.5 * 100 / 6.0, 1e-4);
    EXPECT_NEAR(CurveValue(2, 150, 0, 0, 100, 100, 0.0, false), 0.5 * 100 / 6.0, 1e-4);
    // Equal values quarter the Hermite tangents.
    EXPECT_NEAR(CurveValue(5, 100, 0, 50, 50, 100, 0.5, false), 50 + 12.5 * 0.125 - 12.5 * 0.125, 1e-4);
    // The shake trembles around the ease-out path, fading to nothing at the key.
    SpreadRandomTable();
    const double base = CurveValue(3, 100, 0, 0, 100, 100, 0.5, false);
    bool trembled = false;
    for (int i = 0; i < 50; ++i) {
        const double v = CurveValue(6, 100, 0, 0, 100, 100, 0.5, true);
        EXPECT_GE(v, base - 10 - 1e-4);
        EXPECT_LE(v, base + 10 + 1e-4);
        trembled = trembled || std::abs(v - base) > 0.5;
    }
    EXPECT_TRUE(trembled);
    EXPECT_DOUBLE_EQ(CurveValue(6, 100, 0, 0, 100, 100, 1.0, true), 100);
}

TEST(AnimationCurves, ALayerInterpolatesItsFieldsBetweenKeys) {
    TABMPKey a = Key(1000), b = Key(2000);
    a.posCurve = 1, a.colorCurve = 1, a.imageCurve = 1, a.rectCurve = 1, a.frameCurve = 1;
    a.x = 0, b.x = 200;
    a.rotation = 0, b.rotation = 180;
    a.tint = 0x000000, b.tint = 0xFF8040;
    a.alpha = 0, b.alpha = 255;
    a.imageA = 0, b.imageA = 9;
    a.srcW = 10, b.srcW = 30;
    a.frameA = 0, b.frameA = 1000;
    a.kind = akScale, a.width = 100, b.width = 300;
    const TABMPLayer10 layer = LayerOf({a, b});
    EXPECT_EQ(EvaluateLayer(layer, 999.4f).key, -1);  // nothing before the first key
    const TLayerState s = EvaluateLayer(layer, 1250.2f);
    EXPECT_EQ(s.key, 0);
    EXPECT_EQ(s.kind, akScale);
    EXPECT_FLOAT_EQ(s.x, 50);
    EXPECT_FLOAT_EQ(s.rotation, 45.0f / 360);
    EXPECT_EQ(s.tint, 0x402010u);
    EXPECT_EQ(s.alpha, 64);
    EXPECT_EQ(s.imageA, 2);
    EXPECT_FLOAT_EQ(s.srcW, 15);
    EXPECT_EQ(s.frameA, 250);
    EXPECT_FLOAT_EQ(s.width, 1.5f);  // a factor for the scaled kinds
    // Times at the ends of the 32-bit range (a damaged file) still give a fraction within 0-1.
    TABMPKey early = Key(INT32_MIN), late = Key(INT32_MAX);
    early.posCurve = 1, late.x = 100;
    EXPECT_NEAR(EvaluateLayer(LayerOf({early, late}), 0).x, 50, 0.01);
    const TLayerState end = EvaluateLayer(layer, 5000);
    EXPECT_EQ(end.key, 1);
    EXPECT_FLOAT_EQ(end.x, 200);
}
