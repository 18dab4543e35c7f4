// Key sounds on the engine's sound system: decoded through the wave-data cache into a buffer
// channel, at the key's volume and category, and the default sound system of players.
#include <gtest/gtest.h>

#include "animation/AnimationSoundChannels.h"
#include "animation/animation_fixtures.h"
#include "audio/uSoundLib.h"
#include "platform/ManualAudioDevice.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// A RIFF WAVE of 16-bit stereo samples at 44100 Hz.
std::string Wave(size_t frames) {
    TMemoryStream s;
    TStreamWriter w(s);
    const uint32_t data = uint32_t(frames * 4);
    w.Bytes("RIFF");
    w.U32(36 + data);
    w.Bytes("WAVEfmt ");
    w.U32(16);
    w.U16(1), w.U16(2), w.U32(44100), w.U32(44100 * 4), w.U16(4), w.U16(16);
    w.Bytes("data");
    w.U32(data);
    for (size_t i = 0; i < frames * 2; ++i) w.U16(uint16_t(i * 97));
    return s.Bytes();
}

}  // namespace

TEST(AnimationSoundChannels, KeySoundsPlayInBufferChannelsOfTheSoundSystem) {
    platform::TManualAudioDevice device;
    std::string error;
    ASSERT_TRUE(device.Open(error)) << error;
    TSoundFiles none{[](const std::string&) { return std::string(); },
                     [](const std::string&) { return TMemoryStreamPtr(); }};
    TSound sound(device, 16384, none);
    TAnimationSoundChannels channels(sound);
    EXPECT_TRUE(channels.IsBufferChannel(0));
    EXPECT_FALSE(channels.IsBufferChannel(kBufferChannelCount));
    EXPECT_EQ(channels.VoiceLevel(0), 0.0f);  // nothing plays

    TABMPKey k = Key(0, akHidden);
    k.action = aaPlaySound, k.arg1 = 0, k.arg2 = 100, k.arg3 = 1, k.arg4 = 2;
    TABMPKey bad = Key(100, akHidden);
    bad.action = aaPlaySound, bad.arg1 = 1, bad.arg4 = 3;  // not a sound file: stays silent
    TAnimationBMP p;
    ASSERT_TRUE(LoadInto(p, WriteAnimationFile(FileOf({{LayerOf({k, bad, Key(200)})}}, {},
                                                      {{"se", asWav, Wave(4410)}, {"junk", asWav, "RIFF?"}})),
                         "sound\\key.b"));
    SetDefaultAnimationSound(&channels);  // no sound system of its own: the default plays
    p.SetSoundChannelOffset(1);
    p.SetSoundCategory(5);
    p.Step(10, false, {});
    const TBufferRecord& r = sound.Buffers().Record(3);
    EXPECT_EQ(r.name, "sound\\key.bse");
    EXPECT_EQ(r.fromMemory, 1);
    EXPECT_EQ(r.category, 5);
    EXPECT_EQ(r.volume, 100);
    EXPECT_EQ(sound.Buffers().Status(3), 3);  // looping
    p.Step(150, false, {});
    EXPECT_EQ(sound.Buffers().Status(4), 0);
    SetDefaultAnimationSound(nullptr);
}
