/*
 * Loads an animation file or a single picture into one player and advances its playback. Loading
 * fills the motion data, images and sounds, then ResetPlayback puts the clocks at the start. Step
 * cuts the elapsed time into short slices; Slice moves each layer's clock, finds the key in force
 * and lets KeyAction jump, wait, play sounds or change the motion. After the clocks have moved,
 * Step rebuilds the hit areas with a walk over the layers. The motion data may be shared through a
 * cache, so dataCached_ records whether it has to be released there.
 */
#include "animation/AnimationBmpLib.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationSoundChannels.h"
#include "animation/uARGB8888Movie.h"
#include "foundation/uLowerCase.h"
#include "graphics/uImageFile.h"
#include "graphics/uMotionTables.h"

namespace zuv {
namespace {

// data_ is given an empty object instead of null, because methods such as MotionCount read through
// it without a test.
TABMPDataPtr EmptyData() { return std::make_shared<TABMPData10>(); }

// The image kind a single picture file is shown as, by its extension.
int SinglePictureKind(const std::string& ext) {
    // Callers treat the negative result as failure: LoadSinglePicture throws, LoadImage records a
    // problem.
    if (ext == ".bmp") return aiBmp;
    if (ext == ".jpg") return aiJpg;
    if (ext == ".png") return aiPng;
    if (ext == ".m") return aiMovie;
    if (ext == ".argb") return aiArgb;
    return -1;
}

}  // namespace

TAnimationBMP::TAnimationBMP() : data_(EmptyData()) { ResetPlayback(); }

TAnimationBMP::~TAnimationBMP() { ReleaseData(); }

// Gives the data back to the cache only when this player holds it from there, then clears the flag
// so that a second call does not release it again.
void TAnimationBMP::ReleaseData() {
    images_.clear();
    sounds_.clear();
    layerFlags_.clear();
    if (dataCached_) AnimationDataCache().Release(data_);
    dataCached_ = false;
    data_ = EmptyData();
}

void TAnimationBMP::Clear() {
    ReleaseData();
    name_.clear();
    lastError_.clear();
    problems_.clear();
    ResetPlayback();
}

// Must run after data_ changes, since layerFlags_ mirrors its motions and layers index by index.
// lastMotion_ of -1 differs from motion 0, so the first slice treats the key in force on each
// layer as newly entered.
void TAnimationBMP::ResetPlayback() {
    motion_ = 0;
    lastMotion_ = -1;
    clocks_.fill(0);
    waits_.fill(0);
    lastKey_.fill(-1);
    hits_.Clear();
    // Names with a meaning, looked up once so that drawing compares no texts.
    layerFlags_.clear();
    for (const TABMPMotion10& m : data_->motions) {
        std::vector<uint8_t> flags;
        for (const TABMPLayer10& l : m.layers) {
            uint8_t f = 0;
            if (!l.name.empty() && l.name[0] == '*') {
                const std::string lower = LowerCaseName(l.name);
                if (lower.find("*message") != std::string::npos || lower.find("*mesalpha") != std::string::npos)
                    f |= kLayerMessageAlpha;
                if (lower.find("*messurface") != std::string::npos) f |= kLayerMessageSurface;
            }
            // Layers without a special name get a 0 too, which keeps the flag index equal to the
            // layer index.
            flags.push_back(f);
        }
        layerFlags_.push_back(std::move(flags));
    }
}

bool TAnimationBMP::Load(TMemoryStream& stream, const std::string& name) { return LoadAt(stream, name, 0); }

bool TAnimationBMP::LoadNested(TMemoryStream& stream, const std::string& name, int nesting) {
    return LoadAt(stream, name, nesting);
}

// The old content is dropped before reading starts, so a failed load leaves an empty player, not
// the previous animation. Both loaders report fatal errors by throwing EZuvError, which is turned
// into false and LastError here.
bool TAnimationBMP::LoadAt(TMemoryStream& stream, const std::string& name, int nesting) {
    Clear();
    nesting_ = nesting;
    try {
        if (nesting > kMaxNesting)
            throw EZuvError(name + ": animations nested more than " + std::to_string(kMaxNesting) + " deep");
        if (ExtensionOf(name) == ".b") LoadAnimationFile(stream, name, nesting);
        else LoadSinglePicture(stream, name, nesting);
    } catch (const EZuvError& e) {
        // Clear also empties lastError_, so the message is stored after it.
        Clear();
        lastError_ = e.what();
        return false;
    }
    name_ = name;
    ResetPlayback();
    return true;
}

// An image that cannot be decoded does not stop the load: it is listed in problems_ and its entry
// is still added, because keys and links refer to positions in the list.
void TAnimationBMP::LoadAnimationFile(TMemoryStream& stream, const std::string& name, int nesting) {
    TABMPFile file;
    TABMPReadOptions options;
    options.cache = &AnimationDataCache();
    if (!ReadAnimationFile(stream, name, options, file))
        throw EZuvError(name + ": not an animation (the file begins with none of \"abmp10\", \"abmp11\", \"abmp12\")");
    data_ = file.data;
    dataCached_ = file.dataFromCache;
    for (size_t i = 0; i < file.images.size(); ++i) {
        TABMPMediaRecord& record = file.images[i];
        auto image = std::make_unique<TABMPImageData10>();
        // The name is settled before the record is moved into Decode.
        const std::string own = record.name.empty() ? DefaultImageName(i) : record.name;
        std::string error;
        if (!image->Decode(std::move(record), name + "_" + own, nesting, error)) problems_.push_back(name + ": " + error);
        images_.push_back(std::move(image));
    }
    for (size_t i = 0; i < file.sounds.size(); ++i) {
        const TABMPMediaRecord& record = file.sounds[i];
        if (!record.bytes.empty() && SoundKindExtension(record.kind).empty())
            problems_.push_back(name + ": sound \"" + record.name + "\" has the unknown kind " + std::to_string(record.kind));
        sounds_.push_back({record.name.empty() ? DefaultSoundName(i) : record.name, record.kind, record.bytes});
    }
    // Runs after the images are decoded because the fix asks for their sizes, and before Add so
    // that the cache receives the fixed data. Data that came from the cache skips this and is not
    // fixed a second time.
    if (!file.dataFromCache) {
        FixLegacyAnimation(*data_, file.containerVersion, [this](size_t n) {
            TABMPImageData10* image = Image(n);
            return image ? std::make_pair(image->Width(), image->Height()) : std::make_pair(0, 0);
        });
        // The size is capped at the largest int32_t before the cast. The result of Add decides
        // whether ReleaseData must hand the data back.
        dataCached_ = AnimationDataCache().Add(data_, int32_t(std::min<size_t>(stream.Size(), 0x7FFFFFFF)),
                                               AnimationDataKey(name));
    }
}

void TAnimationBMP::LoadSinglePicture(TMemoryStream& stream, const std::string& name, int nesting) {
    const std::string ext = ExtensionOf(name);
    const int kind = SinglePictureKind(ext);
    if (kind < 0) throw EZuvError(name + ": \"" + ext + "\" is not a picture or animation kind the engine shows");
    TABMPMediaRecord record;
    record.name = DefaultImageName(0);
    record.kind = uint8_t(kind);
    // Takes everything from the current position on; the min keeps substr from throwing when the
    // position lies past the end. The stream is then moved to its end, as if it had been read.
    record.bytes = stream.Bytes().substr(std::min(stream.Position(), stream.Size()));
    stream.Seek(stream.Size());
    auto image = std::make_unique<TABMPImageData10>();
    std::string error;
    // Decode adds the kind's extension itself, so "hero.png" is passed as "hero".
    const std::string stem = name.substr(0, name.size() - ext.size());
    const bool empty = record.bytes.empty();
    // Emptiness is tested here because Decode accepts a record without bytes as a bare name and
    // returns true.
    if (empty || !image->Decode(std::move(record), stem, nesting, error))
        throw EZuvError(name + ": " + (empty ? std::string("the file is empty") : error));
    data_ = SinglePictureAnimation(name, image->Width(), image->Height(), image->Length());
    images_.push_back(std::move(image));
}

// Builds an animation of one motion, one layer and one fill key. The top byte of the colour
// becomes the alpha: 0x80FF0000 gives alpha 128 and tint 0xFF0000. Position and size are clamped
// because the key stores them in 16 bits.
void TAnimationBMP::SetSolidRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    Clear();
    auto data = std::make_shared<TABMPData10>();
    data->name = "rect";
    data->width = w;
    data->height = h;
    TABMPKey key;
    key.kind = akFill;
    key.blend = 1;
    key.x = int16_t(std::clamp(x, -32768, 32767));
    key.y = int16_t(std::clamp(y, -32768, 32767));
    key.width = int16_t(std::clamp(w, -32768, 32767));
    key.height = int16_t(std::clamp(h, -32768, 32767));
    key.tint = colour & 0xFFFFFF;
    key.addColor = 0;
    key.alpha = uint8_t(colour >> 24);
    TABMPLayer10 layer;
    layer.keys.push_back(key);
    TABMPMotion10 motion;
    motion.layers.push_back(std::move(layer));
    data->motions.push_back(std::move(motion));
    data_ = data;
    name_ = "rect";
    ResetPlayback();
}

// Puts a picture or nested animation in place of one image of the loaded animation. The list grows
// with empty entries up to the index, and the limit on the index bounds that growth. On failure
// the old image is replaced as well, and the reason goes to problems_.
bool TAnimationBMP::LoadImage(size_t index, TMemoryStream& stream, const std::string& name) {
    if (index >= kABMPMaxImages) return false;
    const std::string ext = ExtensionOf(name);
    const int kind = ext == ".b" ? int(aiNested) : SinglePictureKind(ext);
    while (images_.size() <= index) images_.push_back(std::make_unique<TABMPImageData10>());
    auto image = std::make_unique<TABMPImageData10>();
    bool ok = false;
    std::string error = "\"" + ext + "\" is not a picture kind";
    if (kind >= 0) {
        TABMPMediaRecord record{DefaultImageName(index), uint8_t(kind),
                                stream.Bytes().substr(std::min(stream.Position(), stream.Size()))};
        stream.Seek(stream.Size());
        ok = !record.bytes.empty() &&
             image->Decode(std::move(record), name.substr(0, name.size() - ext.size()), nesting_, error);
    }
    if (!ok) problems_.push_back(name + ": " + error);
    images_[index] = std::move(image);
    return ok;
}

// --- motions and clocks -------------------------------------------------------------------------

const TABMPMotion10* TAnimationBMP::Motion() const {
    return size_t(motion_) < data_->motions.size() ? &data_->motions[size_t(motion_)] : nullptr;
}

int32_t TAnimationBMP::MotionCount() const { return int32_t(data_->motions.size()); }

// An index out of range changes nothing. Setting lastMotion_ to -1 makes the next slice enter the
// keys afresh, so choosing the current motion again restarts it and repeats its entry actions.
void TAnimationBMP::SetMotion(int32_t index) {
    if (index < 0 || index >= MotionCount()) return;
    motion_ = index;
    lastMotion_ = -1;
    clocks_.fill(0);
}

int32_t TAnimationBMP::MotionIndex(const std::string& name) const {
    const std::string lower = LowerCaseName(name);
    for (size_t i = 0; i < data_->motions.size(); ++i)
        if (LowerCaseName(data_->motions[i].name) == lower) return int32_t(i);
    return -1;
}

std::string TAnimationBMP::MotionName(int32_t index) const {
    return index >= 0 && index < MotionCount() ? data_->motions[size_t(index)].name : std::string();
}

// A layer outside the slots, such as -1, addresses every slot. Setting a time also cancels a
// pending wait.
void TAnimationBMP::SetLayerTime(int32_t layer, float ms) {
    if (layer >= 0 && layer < kLayerSlots) {
        clocks_[size_t(layer)] = ms;
        waits_[size_t(layer)] = 0;
    } else {
        clocks_.fill(ms);
        waits_.fill(0);
    }
}

void TAnimationBMP::SetLayerWait(int32_t layer, float ms) {
    if (layer >= 0 && layer < kLayerSlots) waits_[size_t(layer)] = ms;
    else waits_.fill(ms);
}

// True once each layer with a clock has reached its last key; a player without a motion counts as
// ended.
bool TAnimationBMP::AtEnd() const {
    const TABMPMotion10* m = Motion();
    if (!m) return true;
    const size_t n = std::min(m->layers.size(), size_t(kLayerSlots));
    for (size_t l = 0; l < n; ++l)
        if (clocks_[l] < float(m->layers[l].LastKeyTime())) return false;
    return true;
}

// --- stepping -----------------------------------------------------------------------------------

void TAnimationBMP::Step(float elapsed, bool jump, const TAnimTransform& parent, float depth) {
    // A jump places the clocks directly, and the slice of zero length then runs the actions of the
    // keys found there.
    if (jump) {
        clocks_.fill(std::isfinite(elapsed) ? elapsed : 0.0f);
        Slice(0);
    } else {
        // A negative speed would run time backwards, which the clocks cannot do: it stands still.
        double total = double(elapsed) * double(std::max(speed_, 0.0f));
        // Written as a negated test so that NaN is also turned into 0. The cap on the next line
        // bounds the number of slices, even for an infinite elapsed time.
        if (!(total > 0)) total = 0;
        total = std::min(total, kMaxStepMs);
        while (total > 0) {
            const float x = float(std::min<double>(total, kSliceMs));
            Slice(x);
            total -= x;
        }
    }
    // The areas are collected after the clocks have moved, so hit tests match the new positions.
    hits_.Clear();
    TWalk walk;
    walk.hitMode = true;
    walk.transform = parent;
    walk.depth = depth;
    walk.hits = &hits_;
    Walk(walk);
}

// Works in three passes: move the clocks, run key actions, then hold the clocks to the last key. A
// clock may pass the last key during the first two passes, so that a jump can carry the surplus
// over and a loop loses no time.
void TAnimationBMP::Slice(float x) {
    const TABMPMotion10* m = Motion();
    if (!m) {
        lastMotion_ = motion_;
        return;
    }
    const size_t n = std::min(m->layers.size(), size_t(kLayerSlots));
    for (size_t l = 0; l < n; ++l) {
        const float last = float(m->layers[l].LastKeyTime());
        if (clocks_[l] < last) {
            // A wait is used up first and the rest of the slice moves the clock: with 30 ms left
            // to wait and a slice of 50, the clock moves 20.
            if (waits_[l] > x) {
                waits_[l] -= x;
            } else {
                clocks_[l] += x - waits_[l];
                waits_[l] = 0;
            }
        } else {
            clocks_[l] = last;
        }
    }
    for (size_t l = 0; l < n; ++l) {
        const auto& keys = m->layers[l].keys;
        int32_t k = -1;
        // Relies on keys in time order, as EvaluateLayer does.
        for (size_t i = 0; i < keys.size() && float(keys[i].time) <= clocks_[l]; ++i) k = int32_t(i);
        if (k < 0) continue;
        // The key index alone is not enough: after a change of motion the same index stands for
        // another key.
        const bool entered = lastMotion_ != motion_ || lastKey_[l] != k;
        // An action may move other layers' clocks. Layers later in this loop see the change at
        // once, earlier ones in the next slice.
        if (KeyAction(l, k, entered)) return;  // the motion changed: this slice ends here
        lastKey_[l] = k;
    }
    for (size_t l = 0; l < n; ++l) clocks_[l] = std::min(clocks_[l], float(m->layers[l].LastKeyTime()));
    lastMotion_ = motion_;
}

IAnimationSound* TAnimationBMP::SoundSystem() const { return sound_ ? sound_ : DefaultAnimationSound(); }

int32_t TAnimationBMP::VoiceLevel() const {
    IAnimationSound* sound = SoundSystem();
    if (!sound) return 0;
    return int32_t(std::lround(double(sound->VoiceLevel(levelChannel_)) * levelGain_ * 255.0));
}

// The first switch acts in each slice while the key is in force, the second only when the key has
// just been entered. Returns true only when the motion was changed, since the caller's layers then
// belong to the old motion.
bool TAnimationBMP::KeyAction(size_t layer, int32_t k, bool entered) {
    const TABMPMotion10& m = *Motion();
    const size_t n = std::min(m.layers.size(), size_t(kLayerSlots));
    const auto& keys = m.layers[layer].keys;
    const TABMPKey& key = keys[size_t(k)];
    // The time by which the clock has passed the key; jumps add it so that playback keeps its pace
    // whatever the slice length.
    const float c = clocks_[layer] - float(key.time);
    const bool targetExists = key.arg1 < keys.size();
    switch (key.action) {
        case aaJump:
            // With a key at 1000, a target at 200 and the clock at 1010, the clock becomes 210. A
            // key that jumps to itself drops the surplus, which pins the clock at its own time
            // instead of letting it run on.
            if (targetExists) clocks_[layer] = float(keys[key.arg1].time) + (key.arg1 == k ? 0.0f : c);
            break;
        case aaJumpOnLevel:
            // An arg2 of 0 stands for a threshold of 32, and the level must be above the
            // threshold, not equal to it.
            if (targetExists && (key.arg2 ? key.arg2 : 32) < VoiceLevel())
                clocks_[layer] = float(keys[key.arg1].time) + c;
            break;
        case aaEndAll:
            for (size_t l = 0; l < n; ++l) clocks_[l] = float(m.layers[l].LastKeyTime());
            break;
        default:
            break;
    }
    if (!entered) return false;
    switch (key.action) {
        // The wait starts to count in the next slice. An arg1 of 3 asks NextRandom with 3000.
        case aaRandomWaitSeconds: waits_[layer] = float(NextRandom(int32_t(key.arg1) * 1000)); break;
        case aaChangeMotion:
            if (key.arg1 < MotionCount()) {
                SetMotion(key.arg1);
                // SetMotion has put the clocks at 0, so the surplus is added again to start the
                // new motion without losing time.
                for (float& clock : clocks_) clock += c;
                return true;
            }
            break;
        case aaWaitSeconds: waits_[layer] = float(key.arg1) * 1000; break;
        case aaPlaySound: PlayKeySound(key); break;
        case aaRandomWait10ms: waits_[layer] = float(NextRandom(int32_t(key.arg1) * 10)); break;
        case aaWait10ms: waits_[layer] = float(key.arg1) * 10; break;
        case aaStopSound:
            if (IAnimationSound* sound = SoundSystem(); sound && sound->IsBufferChannel(key.arg1 + channelOffset_))
                sound->Stop(key.arg1 + channelOffset_);
            break;
        case aaMoveAll:
            // arg1 counts seconds: with arg1 = 2 and a surplus of 5 ms, the layers go to 2005.
            for (size_t l = 0; l < n; ++l) clocks_[l] = c + float(key.arg1) * 1000;
            break;
        case aaAlignAll: {
            const float clock = clocks_[layer];
            for (size_t l = 0; l < n; ++l) clocks_[l] = clock;
            break;
        }
        default: break;
    }
    return false;
}

// Does nothing without a sound system, on a channel that is not a buffer channel, or when the
// sound is absent or has no bytes. The sound is loaded before its volume is set and it is played.
void TAnimationBMP::PlayKeySound(const TABMPKey& key) {
    IAnimationSound* system = SoundSystem();
    if (!system) return;
    const int32_t channel = key.arg4 + channelOffset_;
    if (!system->IsBufferChannel(channel)) return;
    if (key.arg1 >= sounds_.size() || sounds_[key.arg1].bytes.empty()) return;
    const TABMPSoundData10& sound = sounds_[key.arg1];
    system->LoadFromMemory(channel, name_ + sound.name, sound.bytes, sound.kind, category_);
    // The key's volume, 255 when arg2 is 0, is scaled by the player's own: 128 with a player
    // volume of 128 gives 128 * 128 / 255 = 64.
    system->SetVolume(channel, (key.arg2 ? key.arg2 : 255) * std::clamp(volume_, 0, 255) / 255);
    system->Play(channel, key.arg3 != 0);
}

// The corners run round the rectangle from (x1, y1) through (x2, y1). No image is set, so the
// entry is tested as a plain shape and not by alpha.
void TAnimationBMP::AddHitRect(float x1, float y1, float x2, float y2, float depth) {
    TCollusionEntry e;
    e.quad.x[0] = e.quad.x[3] = x1;
    e.quad.x[1] = e.quad.x[2] = x2;
    e.quad.y[0] = e.quad.y[1] = y1;
    e.quad.y[2] = e.quad.y[3] = y2;
    e.depth = depth;
    hits_.Push(e);
}

// Searches this player's own images before going down into nested animations, so a near match wins
// over a deeper one. The "@" is added at each level, so the recursion passes the bare name. Letter
// case is ignored, and null means no match.
TABMPImageData10* TAnimationBMP::FindLinkTarget(const std::string& name) {
    const std::string target = LowerCaseName("@" + name);
    for (auto& image : images_)
        if (LowerCaseName(image->Name()) == target) return image.get();
    for (auto& image : images_)
        if (TAnimationBMP* nested = image->Nested())
            if (TABMPImageData10* found = nested->FindLinkTarget(name)) return found;
    return nullptr;
}

}  // namespace zuv
