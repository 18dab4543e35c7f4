// The buffer channels (TDSound): effects decoded whole into device buffers on channels 0-14.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "audio/OggDataLib.h"
#include "audio/uSoundLib.h"
#include "platform/TextCodec.h"

namespace zuv {
namespace {

// Halved so that subtracting it from an ordinary clock reading cannot overflow, while the
// difference still far exceeds the replay guard.
constexpr int64_t kNeverPlayed = INT64_MIN / 2;
constexpr int64_t kReplayGuardMs = 25;

bool ValidCategory(int c) { return c >= 0 && c < kCategoryCount; }

}  // namespace

TDSound::TDSound(platform::IAudioDevice& device, TSoundFiles files) : device_(device), files_(std::move(files)) {
    lastPlay_.fill(kNeverPlayed);
    categoryVolumes_.fill(255);
}

// Names starting with $$$ never count as the same, so such a sound is replaced on each load.
bool TDSound::SameName(int ch, const std::string& name, bool force) const {
    return !force && buffers_[size_t(ch)] && records_[size_t(ch)].name == name && name.rfind("$$$", 0) != 0;
}

// The pointer is kept here as well as handed to the device because Status, BufferBytes and Swap
// work from buffers_; a null pcm empties the channel.
void TDSound::Attach(int ch, platform::TSoundPcm pcm) {
    buffers_[size_t(ch)] = pcm;
    device_.AttachBuffer(ch, std::move(pcm));
}

bool TDSound::Load(int ch, const std::string& name, int actor, bool force, int category) {
    if (!Valid(ch)) return false;
    static const std::string kOpenFailed = Cp932(u8"ファイルの読み込みに失敗");
    const std::string found = files_.resolve ? files_.resolve(name) : std::string();
    if (found.empty()) {
        lastError_ = name;
        return false;
    }
    const int keepCategory = ValidCategory(category) ? category : records_[size_t(ch)].category;
    const int keepActor = actor >= 0 && actor < kActorIndexCount ? actor : 0;
    // Stored before the name check, so loading the sound already present still updates category
    // and actor without interrupting it. Reset below wipes the record, hence the second store.
    records_[size_t(ch)].category = keepCategory;
    records_[size_t(ch)].actor = keepActor;
    if (SameName(ch, found, force)) return true;
    Reset(ch);
    records_[size_t(ch)].category = keepCategory;
    records_[size_t(ch)].actor = keepActor;
    if (forceMode_) return true;
    TMemoryStreamPtr data = files_.open ? files_.open(found) : nullptr;
    std::vector<int16_t> pcm;
    std::string error;
    // The channel was already reset, so a failure here leaves it empty; an unresolved name above
    // leaves the old sound in place.
    if (!data || !DecodeWholeOgg(*data, pcm, &error)) {
        lastError_ = kOpenFailed;
        return false;
    }
    Attach(ch, std::make_shared<const std::vector<int16_t>>(std::move(pcm)));
    records_[size_t(ch)].name = found;
    return true;
}

bool TDSound::LoadFromMemory(int ch, const TMemoryStream& pcm, int category, const std::string& name, bool force) {
    if (!Valid(ch)) return false;
    if (SameName(ch, name, force)) return true;
    Reset(ch);
    std::vector<int16_t> samples(pcm.Size() / 4 * 2);
    std::memcpy(samples.data(), pcm.Data(), samples.size() * 2);
    Attach(ch, std::make_shared<const std::vector<int16_t>>(std::move(samples)));
    TBufferRecord& r = records_[size_t(ch)];
    r.name = name;
    if (ValidCategory(category)) r.category = category;
    r.fromMemory = 1;
    return true;
}

int32_t TDSound::Attenuation(int volume, int categoryVolume) {
    const double factor = double(volume) * categoryVolume / 255.0 / 255.0;
    if (!(factor >= 0.0001)) return platform::kAudioVolumeMin;
    const double db = std::round(1000.0 * std::log10(factor));
    return static_cast<int32_t>(std::clamp(db, double(platform::kAudioVolumeMin), 0.0));
}

void TDSound::Play(int ch, bool loop, int32_t startMs) {
    if (!Valid(ch) || !buffers_[size_t(ch)]) return;
    const int64_t now = device_.ClockMs();
    // A repeat within 25 ms is dropped and leaves lastPlay_ untouched, so of plays at 0, 10 and 26
    // ms the first and third start.
    if (now - lastPlay_[size_t(ch)] < kReplayGuardMs) return;
    lastPlay_[size_t(ch)] = now;
    device_.Stop(ch);
    const TBufferRecord& r = records_[size_t(ch)];
    device_.SetVolume(ch, Attenuation(r.volume, categoryVolumes_[size_t(r.category)]));
    device_.SetPan(ch, 0);
    const double start = std::round(double(std::max(startMs, 0)) / 1000.0 * platform::kAudioBytesPerSecond);
    // Rounded down to a four-byte stereo frame, so an offset of 1002 becomes 1000; starting
    // mid-frame would split samples or swap left and right.
    device_.Play(ch, static_cast<size_t>(start) / 4 * 4, loop);
}

void TDSound::Stop(int ch) {
    if (Valid(ch)) device_.Stop(ch);
}

void TDSound::SetVolume(int ch, int volume) {
    // Only the record changes; the device gets the new value at the next Play.
    if (Valid(ch)) records_[size_t(ch)].volume = volume;
}

int TDSound::Status(int ch) const {
    if (!Valid(ch) || !buffers_[size_t(ch)]) return 0;
    const platform::TAudioChannelStatus s = device_.Status(ch);
    return s.looping ? 3 : s.playing ? 2 : 1;
}

void TDSound::Reset(int ch) {
    if (!Valid(ch)) return;
    device_.Stop(ch);
    Attach(ch, nullptr);
    records_[size_t(ch)] = TBufferRecord{};
    // Clears the replay guard so a newly loaded sound can start at once.
    lastPlay_[size_t(ch)] = kNeverPlayed;
}

void TDSound::Swap(int a, int b) {
    if (!Valid(a) || !Valid(b) || a == b) return;
    device_.Stop(a);
    device_.Stop(b);
    std::swap(records_[size_t(a)], records_[size_t(b)]);
    std::swap(lastPlay_[size_t(a)], lastPlay_[size_t(b)]);
    // Both pointers are copied first because the first Attach overwrites buffers_[a]. Neither
    // channel resumes after the swap.
    platform::TSoundPcm pa = buffers_[size_t(a)], pb = buffers_[size_t(b)];
    Attach(a, pb);
    Attach(b, pa);
}

bool TDSound::SetCategory(int ch, int category) {
    if (!Valid(ch) || !ValidCategory(category)) return false;
    records_[size_t(ch)].category = category;
    return true;
}

void TDSound::SetCategoryVolume(int category, int volume) {
    if (ValidCategory(category)) categoryVolumes_[size_t(category)] = std::clamp(volume, 0, 255);
}

int TDSound::CategoryVolume(int category) const {
    return ValidCategory(category) ? categoryVolumes_[size_t(category)] : 0;
}

void TDSound::StopAll() {
    for (int ch = 0; ch < kBufferChannelCount; ++ch) device_.Stop(ch);
}

size_t TDSound::BufferBytes(int ch) const {
    return Valid(ch) && buffers_[size_t(ch)] ? buffers_[size_t(ch)]->size() * 2 : 0;
}

void TDSound::SaveState(TMemoryStream& s) {
    for (int ch = 0; ch < kBufferChannelCount; ++ch) {
        TBufferRecord& r = records_[size_t(ch)];
        // Captured at save time, since LoadState decides from it which sounds to restart.
        r.status = static_cast<uint8_t>(Status(ch));
        r.Write(s);
    }
}

void TDSound::LoadState(TMemoryStream& s) {
    for (int ch = 0; ch < kBufferChannelCount; ++ch) Reset(ch);
    for (int ch = 0; ch < kBufferChannelCount; ++ch) {
        TBufferRecord r;
        r.Read(s);
        const int category = ValidCategory(r.category) ? r.category : 2;
        if (r.fromMemory != 0) {
            // Animation sounds come back when their animation loads them again.
            Reset(ch);
        } else if (!r.name.empty()) {
            Load(ch, r.name, r.actor, true, category);
        }
        TBufferRecord& live = records_[size_t(ch)];
        // Restored after Load, whose Reset cleared the record, and before Play, which reads volume
        // and category.
        live.volume = r.volume;
        live.reservedValue = r.reservedValue;
        live.category = category;
        // One-shot sounds restart, from the beginning, only above 882000 bytes, which is 5 seconds
        // at 176400 bytes per second; loops restart at any length.
        if (r.status == 2 && BufferBytes(ch) > 882000) Play(ch, false, 0);
        if (r.status == 3) Play(ch, true, 0);
    }
}

}  // namespace zuv
