// The stream channels (TSSound).
#include <algorithm>
#include <cmath>

#include "audio/uSoundLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

// The clamp comes before the cast because converting a double outside the int32_t range is
// undefined: 3000000 seconds gives 2147483647, not a wrapped number.
int32_t RoundMs(double seconds) {
    const double v = std::round(seconds * 1000.0);
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

bool ValidCategory(int c) { return c >= 0 && c < kCategoryCount; }
// An actor out of range falls back to 0, whereas callers of ValidCategory keep the old category or
// refuse the new one.
int ValidActor(int a) { return a >= 0 && a < kActorIndexCount ? a : 0; }

}  // namespace

TSSound::TSSound(platform::IAudioDevice& device, size_t ringBytes, TSoundFiles files)
    : player_(device, ringBytes), files_(std::move(files)) {
    categoryVolumes_.fill(255);
}

// On failure the channel is reset but keeps the requested name in its record. lastError_ then
// holds that name if it could not be resolved, or the message if the file could not be opened or
// decoded.
bool TSSound::Load(int ch, const std::string& name, int actor, bool force, int category) {
    if (!Valid(ch)) return false;
    static const std::string kOpenFailed = Cp932(u8"ファイルの読み込みに失敗");
    const std::string found = files_.resolve ? files_.resolve(name) : std::string();
    if (found.empty()) {
        Reset(ch);
        records_[size_t(ch)].name = name;
        lastError_ = name;
        return false;
    }
    TOggData& s = Stream(ch);
    // The record stores the resolved name, so the comparison is with found and not with name. A
    // file that is already open is left as it is, and this return comes before the category and
    // actor are stored.
    if (!force && s.Loaded() && records_[size_t(ch)].name == found) return true;
    TMemoryStreamPtr data = files_.open ? files_.open(found) : nullptr;
    std::string error = kOpenFailed;
    if (!data || !s.Open(std::move(data), &error)) {
        Reset(ch);
        records_[size_t(ch)].name = name;
        lastError_ = error;
        return false;
    }
    TStreamRecord& r = records_[size_t(ch)];
    r.name = found;
    if (ValidCategory(category)) r.category = category;
    r.actor = ValidActor(actor);
    return true;
}

// The category indexes the table without a check here, so every writer of a record must keep it
// within 0-255. A category volume of 128 gives a gain of 128 / 255, about 0.5.
void TSSound::ApplyCategory(int ch) {
    Stream(ch).SetCategoryGain(double(categoryVolumes_[size_t(records_[size_t(ch)].category)]) / 255.0);
}

void TSSound::Play(int ch, bool repeat) {
    if (!Valid(ch)) return;
    // SetCategory only stores the number, so the gain is brought up to date here before the sound
    // starts.
    ApplyCategory(ch);
    Stream(ch).Play(repeat);
}

void TSSound::Pause(int ch) {
    if (Valid(ch)) Stream(ch).Halt();
}

void TSSound::Stop(int ch) {
    if (Valid(ch)) Stream(ch).Stop();
}

// The record takes the target volume and the fade length in their script units, while the stream
// takes seconds and a factor: volume 51 over 500 ms becomes 0.2 over 0.5 s.
void TSSound::SetVolume(int ch, int volume, int fadeMs) {
    if (!Valid(ch)) return;
    ApplyCategory(ch);
    records_[size_t(ch)].volume = volume;
    records_[size_t(ch)].fadeTime = fadeMs;
    Stream(ch).SetVolume(fadeMs / 1000.0, volume / 255.0);
}

void TSSound::Seek(int ch, int32_t ms) {
    if (!Valid(ch)) return;
    records_[size_t(ch)].startOffset = ms;
    Stream(ch).SeekTime(ms / 1000.0);
}

void TSSound::SkipSilence(int ch, int32_t threshold) {
    if (!Valid(ch)) return;
    records_[size_t(ch)].skipThreshold = threshold;
    if (threshold > 0) Stream(ch).SkipSilence(threshold);
}

void TSSound::SetGainControl(int ch, int32_t gain, int32_t rate, int32_t target, int32_t floor) {
    if (!Valid(ch)) return;
    TStreamRecord& r = records_[size_t(ch)];
    // All four values must be non-zero. A single zero switches the control off and clears all four
    // in the record, so a saved game never holds half a setting. With target 51, rate 500 and gain
    // 255 the stream gets a target of 6000, 0.5 s and a factor of 1.0.
    if (gain != 0 && rate != 0 && target != 0 && floor != 0) {
        Stream(ch).SetGainControl(static_cast<int32_t>(std::lround(target / 255.0 * 30000)),
                                  static_cast<int32_t>(std::lround(floor / 255.0 * 30000)), rate / 1000.0, gain / 255.0);
        r.agcGain = gain;
        r.agcRate = rate;
        r.agcTarget = target;
        r.agcFloor = floor;
    } else {
        Stream(ch).GainControlOff();
        r.agcGain = r.agcRate = r.agcTarget = r.agcFloor = 0;
    }
}

void TSSound::SetEqualiser4(int ch, int32_t fadeMs, const std::array<int32_t, 4>& p) {
    if (!Valid(ch)) return;
    double points[4];
    for (size_t i = 0; i < 4; ++i) points[i] = p[i] / 255.0;
    Stream(ch).SetCurve4(fadeMs / 1000.0, points);
}

void TSSound::SetEqualiser8(int ch, int32_t fadeMs, const std::array<int32_t, 8>& p) {
    if (!Valid(ch)) return;
    double points[8];
    for (size_t i = 0; i < 8; ++i) points[i] = p[i] / 255.0;
    Stream(ch).SetCurve8(fadeMs / 1000.0, points);
}

// Brings the stream back to the state a default record describes: closed, full volume, flat bands
// and no gain control. Load relies on this when it fails, and LoadState when it starts.
void TSSound::Reset(int ch) {
    if (!Valid(ch)) return;
    TOggData& s = Stream(ch);
    s.Halt();
    s.Close();
    s.SetVolume(0, 1.0);
    for (int b = 0; b < kBandCount; ++b) s.SetBandGain(b, 0, 1.0);
    s.GainControlOff();
    records_[size_t(ch)] = TStreamRecord{};
}

void TSSound::Swap(int a, int b) {
    if (!Valid(a) || !Valid(b) || a == b) return;
    // The record and the stream describe one channel, so both have to change places together.
    std::swap(records_[size_t(a)], records_[size_t(b)]);
    player_.Swap(a, b);
}

int TSSound::Status(int ch) const {
    return Valid(ch) ? Stream(ch).ReportedStatus() : 0;
}

int32_t TSSound::TotalTime(int ch) const {
    return Valid(ch) ? RoundMs(Stream(ch).TotalTime()) : 0;
}

int32_t TSSound::Position(int ch) const {
    return Valid(ch) ? RoundMs(Stream(ch).Tell()) : 0;
}

int32_t TSSound::HeardPosition(int ch) const {
    return Valid(ch) ? RoundMs(Stream(ch).HeardPosition()) : 0;
}

double TSSound::Level(int ch, int which) const {
    return Valid(ch) ? Stream(ch).Level(which) : 0.0;
}

bool TSSound::SetCategory(int ch, int category) {
    if (!Valid(ch) || !ValidCategory(category)) return false;
    records_[size_t(ch)].category = category;
    return true;
}

void TSSound::FadeVoices(int actor) {
    for (int ch = 0; ch < kStreamChannelCount; ++ch) {
        const TStreamRecord& r = records_[size_t(ch)];
        // SetVolume also stores 0 as the channel's volume, so a faded voice stays silent until its
        // volume is set again.
        if (r.category == 1 && r.actor == actor && Status(ch) == 2) SetVolume(ch, 0, 500);
    }
}

bool TSSound::VoicePlaying() const {
    for (int ch = 0; ch < kStreamChannelCount; ++ch)
        if (records_[size_t(ch)].category == 1 && Status(ch) >= 2) return true;
    return false;
}

void TSSound::SetCategoryVolume(int category, int volume) {
    if (ValidCategory(category)) categoryVolumes_[size_t(category)] = std::clamp(volume, 0, 255);
}

int TSSound::CategoryVolume(int category) const {
    return ValidCategory(category) ? categoryVolumes_[size_t(category)] : 0;
}

void TSSound::ApplyCategoryVolumes() {
    for (int ch = 0; ch < kStreamChannelCount; ++ch) ApplyCategory(ch);
}

// The stream is the authority for whatever changes while it plays, so volume, status, position and
// band gains are copied into the record just before it is written.
void TSSound::SaveState(TMemoryStream& s) {
    for (int ch = 0; ch < kStreamChannelCount; ++ch) {
        TStreamRecord& r = records_[size_t(ch)];
        TOggData& o = Stream(ch);
        // The target is saved, not the momentary volume, so a game saved in the middle of a fade
        // comes back at the level the fade was heading for.
        r.volume = static_cast<int32_t>(std::lround(o.TargetVolume() * 255));
        r.status = static_cast<uint8_t>(o.Status());
        r.position = static_cast<float>(o.Tell());
        for (int b = 0; b < kBandCount; ++b) r.gains[size_t(b)] = o.BandGain(b);
        r.Write(s);
    }
}

void TSSound::LoadState(TMemoryStream& s) {
    for (int ch = 0; ch < kStreamChannelCount; ++ch) Reset(ch);
    for (int ch = 0; ch < kStreamChannelCount; ++ch) {
        // A local copy is needed because the calls below change records_[ch]: Seek sets the
        // offset, SetVolume the volume, and a failed Load resets the whole entry. The later steps
        // still read the saved values from r.
        TStreamRecord r;
        r.Read(s);
        // A category or actor index outside its table is not taken from a damaged save.
        if (!ValidCategory(r.category)) r.category = 0;
        r.actor = ValidActor(r.actor);
        records_[size_t(ch)] = r;
        TOggData& o = Stream(ch);
        o.SetVolume(0, r.volume / 255.0);
        SetGainControl(ch, r.agcGain, r.agcRate, r.agcTarget, r.agcFloor);
        // A channel saved with status 0 gets its record, volume and gain control back, but its
        // file is not opened.
        if (r.status == 0) continue;
        Load(ch, r.name, r.actor, true, r.category);
        // A damaged position that is infinite or not a number starts the sound from 0.
        Seek(ch, RoundMs(std::isfinite(r.position) ? r.position : 0.0f));
        // Silence is set at once so that the two-second fade rises from 0 and not from the volume
        // already set above.
        SetVolume(ch, 0, 0);
        SetVolume(ch, r.volume, 2000);
        SetGainControl(ch, r.agcGain, r.agcRate, r.agcTarget, r.agcFloor);
        for (int b = 0; b < kBandCount; ++b) Stream(ch).SetBandGain(b, 0, r.gains[size_t(b)]);
        // Status 2 resumes as a single play and 3 as a repeating one. With any other non-zero
        // status the file is opened and positioned but not started.
        if (r.status == 2) Play(ch, false);
        if (r.status == 3) Play(ch, true);
    }
}

}  // namespace zuv
