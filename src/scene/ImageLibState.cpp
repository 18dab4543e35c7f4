// The saved state of an image object: the 4776-byte record, the 16 filter texts and the memory
// pictures behind it.
#include <algorithm>
#include <cmath>

#include "foundation/uMisc.h"
#include "graphics/ARGB8888Lib.h"
#include "graphics/uImageFile.h"
#include "graphics/uMotionTables.h"
#include "scene/ImageLib.h"

namespace zuv {

namespace {

constexpr size_t kFileNameBytes = 127;
constexpr size_t kUserStringBytes = 63;
// Pads the record to its fixed size. A new field must take its bytes from here, in WriteRecord and
// ReadRecord alike, or the size check in SaveState fails.
constexpr size_t kReservedBytes = 1206;
// Where the memory flags start in the record: the sum of all that WriteRecord puts before them.
// Moving or resizing an earlier field means changing this too, because LoadState picks the flags
// out of the raw bytes.
constexpr size_t kMemoryFlagsOffset = 3112;

// Writes one length byte and then exactly `capacity` bytes, zero-filled, so a field has the same
// size whatever the text. Longer text is cut: 130 bytes in a 127-byte field keep the first 127.
void WriteShortString(TStreamWriter& w, const std::string& s, size_t capacity) {
    const size_t n = std::min(s.size(), capacity);
    w.U8(uint8_t(n));
    w.Bytes(std::string_view(s).substr(0, n));
    w.Bytes(std::string(capacity - n, '\0'));
}

std::string ReadShortString(TStreamReader& r, size_t capacity) {
    const size_t n = r.U8();
    if (n > capacity) r.Fail("a name longer than its field");
    // The whole field is read even for a short text, so that the next read starts at the next
    // field; the padding is cut off afterwards.
    std::string s = r.Bytes(capacity);
    s.resize(n);
    return s;
}

// Values stored as -1 for 0, with 0 meaning "written before the value existed".
void WriteNonZero(TStreamWriter& w, int32_t v) { w.I32(v == 0 ? -1 : v); }
int32_t ReadNonZero(TStreamReader& r, int32_t older) {
    const int32_t v = r.I32();
    // With `older` at 100, a stored 0 gives 100, a stored -1 gives 0 and a stored 250 stays 250.
    return v == 0 ? older : (v == -1 ? 0 : v);
}

bool IsJpeg(const std::string& bytes) {
    // The bytes are cast because plain char may be signed, and 0xFF would then compare as -1.
    return bytes.size() >= 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

std::string WithExtension(const std::string& name, const char* extension) {
    const std::string ext = ExtensionOf(name);
    // "face.jpg" with ".bmp" becomes "face.bmp": the old extension is cut by its length, dot
    // included.
    return name.substr(0, name.size() - ext.size()) + extension;
}

// A picture's bytes as a 32-bit bitmap; empty when they cannot be decoded.
std::string AsBitmap(const std::string& bytes, const std::string& decodeName) {
    TARGB8888 picture;
    TMemoryStream in(bytes);
    try {
        picture.LoadFromStream(in, decodeName);
    } catch (const EZuvError&) {
        return {};
    }
    TMemoryStream out;
    return picture.SaveBmp(&out) ? out.Bytes() : std::string();
}

// The bytes a memory picture is saved as. Opaque bitmaps and JPEG pictures (screen captures,
// thumbnails) go as JPEG at quality 90 to keep saves small; anything else keeps its own bytes,
// so that alpha survives and the picture reads back in the format its name says.
std::string SavedPictureBytes(const std::string& bytes, const std::string& name) {
    const std::string ext = ExtensionOf(name);
    if (ext != ".bmp" && ext != ".jpg") return bytes;
    TARGB8888 picture;
    TMemoryStream in(bytes);
    try {
        picture.LoadFromStream(in, name);
    } catch (const EZuvError&) {
        // Bytes that do not decode are saved as they are, so a picture this code cannot read does
        // not make the save fail.
        return bytes;
    }
    if (picture.Empty()) return bytes;
    // HasTransparency is asked only after the recount, so the answer rests on the pixels just
    // decoded.
    picture.RecomputeTransparency();
    if (picture.HasTransparency()) return bytes;
    TMemoryStream out;
    picture.SaveJpeg(&out, 90);
    // If the encoder yields nothing, the original bytes are kept. A JPEG can end up under a ".bmp"
    // name here; LoadState recognises it by its first bytes and turns it back into a bitmap.
    return out.Size() > 0 ? out.Bytes() : bytes;
}

}  // namespace

// Writes the fields in a fixed order without names or tags. ReadRecord must read the same fields
// with the same widths in the same order, since one shifted byte garbles all that follows.
void TImageLib::WriteRecord(TStreamWriter& w) const {
    w.U8(visible_);
    w.U8(enabled_);
    w.I32(volume_);
    w.I32(motion_);
    for (int32_t v : layerClocks_) w.I32(v);
    for (int32_t v : layerHolds_) w.I32(v);
    for (int32_t v : {x_, y_, z_, alpha_, streamChannel_, bufferChannel_}) w.I32(v);
    WriteShortString(w, files_[0], kFileNameBytes);
    WriteShortString(w, files_[1], kFileNameBytes);
    for (int32_t v : {hitX1, hitY1, hitX2, hitY2, pointerX_, pointerY_, hoverX1, hoverY1, hoverX2, hoverY2, startX_,
                      startY_, startZ_, targetX_, targetY_, targetZ_, moveRemaining_, moveDuration_, alphaStart_,
                      alphaTarget_, alphaRemaining_, alphaDuration_})
        w.I32(v);
    w.U8(curveType);
    for (int32_t v : userInts) w.I32(v);
    for (const std::string& s : userStrings) WriteShortString(w, s, kUserStringBytes);
    for (int32_t v : {alignH, alignV, inputMask, outputMask, navDx, navDy, lastMotion_}) w.I32(v);
    w.U8(hold ? 1 : 0);
    for (int i = 2; i < 5; ++i) WriteShortString(w, files_[size_t(i)], kFileNameBytes);
    for (const auto& m : memory_) w.U8(m ? 1 : 0);
    WriteNonZero(w, speedPercent_);
    w.U8(soundSync ? 1 : 0);
    w.I32(loopLength);
    w.I32(loopStart);
    w.I32(levelGain_);
    w.U8(pointerBlocking ? 1 : 0);
    w.I32(navOrder);
    // Stored one up, wrapping as 32-bit words do, so any category a script set comes back.
    w.U32(uint32_t(category_) + 1u);
    WriteNonZero(w, curveParameter);
    for (int32_t v : {scaleX_, startScaleX_, targetScaleX_, scaleY_, startScaleY_, targetScaleY_}) WriteNonZero(w, v);
    for (int32_t v : {rotation_, startRotation_, targetRotation_}) w.I32(v);
    for (int i = 5; i < 8; ++i) WriteShortString(w, files_[size_t(i)], kFileNameBytes);
    w.Bytes(std::string(kReservedBytes, '\0'));
}

void TImageLib::ReadRecord(TStreamReader& r) {
    visible_ = r.U8();
    enabled_ = r.U8();
    volume_ = r.I32();
    motion_ = r.I32();
    for (int32_t& v : layerClocks_) v = r.I32();
    for (int32_t& v : layerHolds_) v = r.I32();
    for (int32_t* v : {&x_, &y_, &z_, &alpha_}) *v = r.I32();
    const int32_t stream = r.I32(), buffer = r.I32();
    // Channels the commands would refuse mean a damaged record.
    if (stream < 0 || stream >= streamChannels_ || buffer < 0 || buffer >= bufferChannels_)
        r.Fail("a sound channel outside the channels there are");
    streamChannel_ = stream;
    bufferChannel_ = buffer;
    files_[0] = ReadShortString(r, kFileNameBytes);
    files_[1] = ReadShortString(r, kFileNameBytes);
    for (int32_t* v : {&hitX1, &hitY1, &hitX2, &hitY2, &pointerX_, &pointerY_, &hoverX1, &hoverY1, &hoverX2, &hoverY2,
                       &startX_, &startY_, &startZ_, &targetX_, &targetY_, &targetZ_, &moveRemaining_, &moveDuration_,
                       &alphaStart_, &alphaTarget_, &alphaRemaining_, &alphaDuration_})
        *v = r.I32();
    curveType = r.U8();
    for (int32_t& v : userInts) v = r.I32();
    for (std::string& s : userStrings) s = ReadShortString(r, kUserStringBytes);
    for (int32_t* v : {&alignH, &alignV, &inputMask, &outputMask, &navDx, &navDy, &lastMotion_}) *v = r.I32();
    hold = r.U8() != 0;
    for (int i = 2; i < 5; ++i) files_[size_t(i)] = ReadShortString(r, kFileNameBytes);
    r.Skip(kMemoryImageCount);  // the flags, read by LoadState
    speedPercent_ = ReadNonZero(r, 100);
    soundSync = r.U8() != 0;
    loopLength = r.I32();
    loopStart = r.I32();
    levelGain_ = r.I32();
    pointerBlocking = r.U8() != 0;
    navOrder = r.I32();
    const uint32_t category = r.U32();
    // Undoes the shift by one: a stored 1 is category 0 and a stored 3 is category 2. A stored 0
    // is treated as 3 and so also gives 2.
    category_ = int32_t((category == 0 ? 3u : category) - 1u);
    curveParameter = ReadNonZero(r, 100);
    for (int32_t* v : {&scaleX_, &startScaleX_, &targetScaleX_, &scaleY_, &startScaleY_, &targetScaleY_})
        *v = ReadNonZero(r, kUnitScale);
    for (int32_t* v : {&rotation_, &startRotation_, &targetRotation_}) *v = r.I32();
    for (int i = 5; i < 8; ++i) files_[size_t(i)] = ReadShortString(r, kFileNameBytes);
    r.Skip(kReservedBytes);
}

bool TImageLib::SaveState(TMemoryStream& stream) {
    // WriteRecord only sees the fields, while the running times live in the animation, so they are
    // copied over first, rounded to whole numbers. A speed of 1.25 is kept as 125.
    if (animation_) {
        for (int i = 0; i < 256; ++i) {
            layerClocks_[size_t(i)] = RoundHalfAway(animation_->LayerTime(i));
            layerHolds_[size_t(i)] = RoundHalfAway(animation_->LayerWait(i));
        }
        motion_ = lastMotion_ = animation_->CurrentMotion();
        speedPercent_ = RoundHalfAway(animation_->Speed() * 100);
    }
    TStreamWriter w(stream);
    const size_t start = stream.Size();
    WriteRecord(w);
    // The loader takes exactly kRecordSize bytes, so a record of another size is refused here.
    // What was already written stays in the stream.
    if (stream.Size() - start != kRecordSize) return false;
    for (const std::string& f : filters_) WriteWordString(w, f);
    for (int i = 0; i < kMemoryImageCount; ++i) {
        // Empty slots write nothing; the flag bytes in the record tell the loader which slots
        // follow, in slot order.
        if (!memory_[size_t(i)]) continue;
        const std::string& name = memoryNames_[size_t(i)];
        const std::string bytes = SavedPictureBytes(*memory_[size_t(i)], name);
        WriteWordString(w, name);
        w.U32(uint32_t(bytes.size()));
        w.Bytes(bytes);
    }
    return true;
}

// Rebuilds the image in stages and applies the same record three times: first to learn the file
// names, again after Load, and once more after Show. Each later pass puts the saved values back
// over whatever the step before it changed. A read error resets the image and is passed on to the
// caller.
bool TImageLib::LoadState(TMemoryStream& stream) {
    Reset();
    TStreamReader r(stream, "image record");
    // The record is kept as bytes so that it can be parsed repeatedly without moving back in the
    // stream, which goes on to the filters and pictures.
    const std::string record = r.Bytes(kRecordSize);
    auto readRecord = [&] {
        TMemoryStream rs(record);
        TStreamReader rr(rs, "image record");
        ReadRecord(rr);
    };
    try {
        readRecord();
        std::array<std::string, kFilterCount> filters;
        for (std::string& f : filters) f = ReadWordString(r);
        for (int i = 0; i < kMemoryImageCount; ++i) {
            if (record[kMemoryFlagsOffset + size_t(i)] == 0) continue;
            std::string name = ReadWordString(r);
            const uint32_t count = r.U32();
            r.Need(count);
            std::string bytes = r.Bytes(count);
            // Needs the file names from the first readRecord. A ".jpg" name that the image really
            // uses is left alone; "shot.jpg" beside a file entry "shot.bmp" gets its ".bmp" name
            // back.
            const bool named = std::find(files_.begin(), files_.end(), name) != files_.end();
            if (!named && ExtensionOf(name) == ".jpg") {
                // Written by older versions, which changed the name's extension to ".jpg" and
                // restored the picture as a bitmap under ".bmp".
                name = WithExtension(name, ".bmp");
                bytes = AsBitmap(bytes, "picture.jpg");
            } else if (IsJpeg(bytes) && ExtensionOf(name) != ".jpg") {
                bytes = AsBitmap(bytes, "picture.jpg");
            }
            memory_[size_t(i)] = std::make_shared<const std::string>(std::move(bytes));
            memoryNames_[size_t(i)] = name;
        }
        filters_ = filters;
    } catch (const EZuvError&) {
        Reset();
        throw;
    }
    // Runs after the memory pictures are in their slots, so they are present while the files load.
    // An image without a main file skips this step.
    if (!files_[0].empty()) Load(files_, true, true);
    readRecord();
    if (animation_) {
        animation_->SetVolume(volume_);
        animation_->SetSoundCategory(category_);
        animation_->SetChannels(streamChannel_, bufferChannel_);
        animation_->SetSpeed(float(double(speedPercent_) / 100));
        // A stored gain of 0 stands for no change and gives 1.0; 150 gives 1.5.
        animation_->SetLevelGain(levelGain_ == 0 ? 1.0f : float(double(levelGain_) / 100));
        // The motion is chosen before the layer times are set, so that the saved times have the
        // last word over anything the change of motion does to the layers.
        if (motion_ != animation_->CurrentMotion()) animation_->SetMotion(motion_);
        for (int i = 0; i < 256; ++i) {
            animation_->SetLayerTime(i, float(layerClocks_[size_t(i)]));
            animation_->SetLayerWait(i, float(layerHolds_[size_t(i)]));
        }
        animation_->RefreshLayers();
    }
    if (visible_) Show();
    readRecord();
    return true;
}

}  // namespace zuv
