/*
 * Turns the bytes of an animation file into motions, layers and keys, with the image and sound
 * records kept as raw bytes. ReadAnimationFile recognises the container signature and hands the
 * stream to TAnimationReader, which consumes the fields strictly in stored order. The data block
 * comes from the cache or is expanded and parsed in a stream of its own, where "*rep" layers are
 * replaced by copies. FixLegacyAnimation is a separate later pass, because centring scaled keys
 * needs picture sizes that the caller supplies. It changes the keys in place and leaves no mark,
 * so a second run over the same data would convert them again.
 */
#include "animation/AnimationBmpReader.h"

#include <algorithm>
#include <cstring>

#include "animation/AnimationBmpCache.h"
#include "foundation/uLowerCase.h"
#include "foundation/uMiscCodec.h"

namespace zuv {
namespace {

// The 16 stored signature bytes equal the text padded with zeros.
bool SignatureIs(const std::string& stored, std::string_view text) {
    // The size test keeps the comparison and the iterator below within the 16 bytes. "abmp10"
    // matches when ten zeros follow it; any other byte there refuses the signature.
    if (stored.size() != kABMPSignatureSize || text.size() > kABMPSignatureSize) return false;
    if (stored.compare(0, text.size(), text) != 0) return false;
    return std::all_of(stored.begin() + std::ptrdiff_t(text.size()), stored.end(), [](char c) { return c == 0; });
}

// Parses one file. The nesting of the calls follows the nesting of the blocks, and `where` carries
// the path so far, such as "motion 2, layer 5", into the error messages.
class TAnimationReader {
public:
    TAnimationReader(const std::string& fileName, const TABMPReadOptions& options)
        : fileName_(fileName), options_(options) {}

    void Signature(TStreamReader& r, std::string_view expected, const std::string& where) {
        const std::string stored = r.Bytes(kABMPSignatureSize);
        if (!SignatureIs(stored, expected))
            r.Fail(where + ": the block signature is not \"" + std::string(expected) + "\"");
    }

    std::string String(TStreamReader& r) {
        const uint16_t n = r.U16();
        return r.Bytes(n);  // checked against the bytes left
    }

    // Parses the expanded block through its own reader, so lengths are checked against the
    // expanded bytes and not against the rest of the file. Version 10 data has no length or text,
    // and both keep their defaults.
    TABMPDataPtr Data(const std::string& bytes, uint8_t dataVersion) {
        TMemoryStream s(bytes);
        TStreamReader r(s, fileName_ + ": animation data");
        auto data = std::make_shared<TABMPData10>();
        data->version = dataVersion;
        data->name = String(r);
        data->width = r.I32();
        data->height = r.I32();
        if (dataVersion >= 11) {
            data->length = r.I32();
            data->text = String(r);
        }
        const uint8_t motions = r.U8();
        data->motions.resize(motions);
        for (size_t m = 0; m < motions; ++m) Motion(r, data->motions[m], m);
        // Runs once all motions are read, since a reference may name a later motion. The copies
        // exist before FixLegacyAnimation, which then converts each copied layer separately from
        // its source.
        if (dataVersion >= 11 && !options_.raw) ResolveRepeatLayers(*data);
        return data;
    }

    void Motion(TStreamReader& r, TABMPMotion10& motion, size_t index) {
        const std::string where = "motion " + std::to_string(index);
        Signature(r, kABMotion10, where);
        motion.name = String(r);
        const uint8_t layers = r.U8();
        motion.layers.resize(layers);
        for (size_t l = 0; l < layers; ++l) Layer(r, motion.layers[l], where + ", layer " + std::to_string(l));
    }

    void Layer(TStreamReader& r, TABMPLayer10& layer, const std::string& where) {
        const std::string stored = r.Bytes(kABMPSignatureSize);
        uint8_t version = 0;
        // Tries the five possible signatures in turn; a version still 0 afterwards means that none
        // matched.
        for (uint8_t v = 10; v <= 14; ++v)
            if (SignatureIs(stored, std::string(kABLayerPrefix) + std::to_string(v))) version = v;
        if (version == 0) r.Fail(where + ": the block signature is not \"ablayer10\" to \"ablayer14\"");
        layer.version = version;
        layer.name = String(r);
        const uint8_t count = r.U8();
        // The stacking byte follows the key count and is present from layer version 11 on. Reading
        // it for version 10 would shift all the keys by one byte.
        layer.stacking = version >= 11 ? r.U8() : 0;
        const size_t keySize = version == 14 ? kABMPKeySize : kABMPLegacyKeySize;
        // Checks for all the keys at once, before the list is allocated, so a cut file fails here
        // and not halfway through the keys.
        r.Need(size_t(count) * keySize);
        layer.keys.resize(count);
        uint8_t bytes[kABMPKeySize];
        for (size_t k = 0; k < count; ++k) {
            r.Read(bytes, keySize);
            TABMPKey key = TABMPKey::FromBytes(bytes, keySize);
            // Before version 12 the smooth change and the hit rectangle were kinds 4 and 5; both
            // move up at once (4 becomes 5 and 5 becomes 6, never 4 to 6).
            if (version <= 11 && !options_.raw) {
                if (key.kind == 4) key.kind = akSmoothChange;
                else if (key.kind == 5) key.kind = akHitRect;
            }
            layer.keys[k] = key;
        }
    }

    // Reads one media block: its signature, a one-byte count, then the records. The kind byte is
    // passed on unchecked, and nothing is decoded here.
    std::vector<TABMPMediaRecord> Media(TStreamReader& r, std::string_view block, std::string_view record,
                                        const char* what) {
        Signature(r, block, std::string(what) + " block");
        const uint8_t count = r.U8();
        std::vector<TABMPMediaRecord> list(count);
        for (size_t i = 0; i < count; ++i) {
            Signature(r, record, std::string(what) + " " + std::to_string(i));
            TABMPMediaRecord& m = list[i];
            m.name = String(r);
            m.kind = r.U8();
            const uint32_t n = r.U32();
            // Tested before the bytes are read so that the error can give the record's number,
            // name and claimed length.
            if (n > r.Remaining())
                r.Fail(std::string(what) + " " + std::to_string(i) + " (\"" + m.name + "\"): its length " +
                       std::to_string(n) + " passes the end of the file");
            m.bytes = r.Bytes(n);
        }
        return list;
    }

    void Container(TStreamReader& r, uint8_t version, TABMPFile& out) {
        out.containerVersion = version;
        const std::string stored = r.Bytes(kABMPSignatureSize);
        uint8_t dataVersion = 0;
        if (SignatureIs(stored, kABData10)) dataVersion = 10;
        else if (SignatureIs(stored, kABData11)) dataVersion = 11;
        else r.Fail("the data block signature is not \"abdata10\" or \"abdata11\"");
        const uint32_t n = r.U32();
        if (n > r.Remaining())
            r.Fail("the data block length " + std::to_string(n) + " passes the end of the file");
        const std::string key = AnimationDataKey(fileName_);
        TABMPDataPtr cached;
        // A raw read bypasses the cache, whose data is already fixed up and so no longer shows the
        // stored values.
        if (options_.cache && !options_.raw) cached = options_.cache->Lookup(key, true, true);
        if (cached) {
            // The compressed block must still be stepped over on a cache hit, because the image
            // and sound blocks follow it in the stream.
            r.Skip(n);
            out.data = cached;
            out.dataFromCache = true;
        } else {
            std::string expanded;
            if (!PairExpandBytes(r.Bytes(n), expanded))
                r.Fail("the compressed animation data is damaged (it does not expand)");
            // The new data is not entered in the cache here, as it may still have to go through
            // FixLegacyAnimation.
            out.data = Data(expanded, dataVersion);
        }
        out.images = Media(r, kABImage10, kABImgDat10, "image");
        out.sounds = Media(r, kABSound10, kABSndDat10, "sound");
    }

private:
    // Both members are references, so the file name and the options must outlive the reader.
    const std::string& fileName_;
    const TABMPReadOptions& options_;
};

// The column and row of a 0-8 anchor.
int AnchorColumn(uint8_t anchor) { return anchor % 3; }
// Anchors run row by row: 5 is column 2, row 1, and 4 is the centre.
int AnchorRow(uint8_t anchor) { return anchor / 3; }

// Brings a size into the range of its 16-bit field. The callers subtract in 32 bits, so 32767 -
// (-100) gives 32867 and is cut to 32767, while reversed corners such as 10 - 30 become 0.
int16_t ClampToZero(int32_t v) { return int16_t(std::clamp(v, 0, 32767)); }

// Turns the right and bottom edges held in srcW and srcH into a width and height: srcX 16 with
// srcW 48 becomes a width of 32. A second call would subtract again and leave 16.
void SourceCorner(TABMPKey& k) {
    k.srcW = ClampToZero(int32_t(k.srcW) - k.srcX);
    k.srcH = ClampToZero(int32_t(k.srcH) - k.srcY);
}

void SizeCorner(TABMPKey& k) {
    k.width = ClampToZero(int32_t(k.width) - k.x);
    k.height = ClampToZero(int32_t(k.height) - k.y);
}

bool IsSizedKind(uint8_t kind) { return kind == akFill || kind == akStretch || kind == akHitRect || kind == akHitImage; }

// Rectangles of layers before version 13 were stored as two corners.
void ConvertCorners(TABMPLayer10& layer) {
    // What a key's rectangle fields mean can depend on the key before it, so its kind and curves
    // are carried along. The conversion changes none of these three, so they can be taken after
    // the switch.
    uint8_t prevKind = 0, prevRectCurve = 0, prevPosCurve = 0;
    for (TABMPKey& k : layer.keys) {
        k.rectPercent = 100;
        k.posPercent = 100;
        switch (k.kind) {
            // A hidden key is converted only where the previous key has a curve set. After a fill
            // with posCurve 1 and rectCurve 0, its width and height are converted but its source
            // rectangle stays. After another hidden key nothing is converted.
            case akHidden:
                if (prevKind == akImage || IsSizedKind(prevKind)) {
                    if (prevRectCurve) SourceCorner(k);
                    if (prevPosCurve) SizeCorner(k);
                } else if (prevKind == akScale) {
                    if (prevRectCurve) SourceCorner(k);
                }
                break;
            case akImage:
                SourceCorner(k);
                if (IsSizedKind(prevKind) && prevPosCurve) SizeCorner(k);
                break;
            case akScale:
                SourceCorner(k);
                // With the centre anchor set here, CentreScaledKeys later leaves the position of
                // this key as it is.
                k.quadAnchor = 4;
                break;
            case akFill:
            case akStretch:
            case akHitRect:
            case akHitImage:
                SourceCorner(k);
                SizeCorner(k);
                break;
            default:
                break;
        }
        prevKind = k.kind;
        prevRectCurve = k.rectCurve;
        prevPosCurve = k.posCurve;
    }
    // Blend numbers move up by one for keys of all kinds, so a stored 0 becomes 1.
    for (TABMPKey& k : layer.keys) k.blend = uint8_t(k.blend + 1);
}

// Scaled keys used to be placed by their centre: move them by half the picture toward the anchor.
void CentreScaledKeys(TABMPLayer10& layer, const TImageSizeQuery& imageSize) {
    for (size_t i = 0; i < layer.keys.size(); ++i) {
        TABMPKey& k = layer.keys[i];
        // A hidden key counts as scaled when the scaled key before it has a position curve, so
        // that both ends of the movement shift alike.
        const bool afterScaled = i > 0 && layer.keys[i - 1].kind == akScale && layer.keys[i - 1].posCurve != 0;
        if (!(k.kind == akScale || (k.kind == akHidden && afterScaled))) continue;
        // Without a size query the picture counts as 0 x 0: the position stays, but the anchor
        // still becomes 4.
        auto [w, h] = imageSize ? imageSize(k.imageA) : std::pair<int32_t, int32_t>(0, 0);
        // A size of (0, 0) means unscaled (it becomes 100 % below).
        if (k.width != 0 || k.height != 0) {
            // Width and height are percentages here, and the 64-bit product cannot overflow. A 200
            // x 100 picture at 50 % gives 100 x 50 and halves of 50 and 25, so a key at (10, 10)
            // with anchor 0 moves to (60, 35).
            w = int32_t(int64_t(w) * k.width / 100);
            h = int32_t(int64_t(h) * k.height / 100);
        }
        const int32_t hw = w / 2, hh = h / 2;
        int32_t x = k.x, y = k.y;
        if (AnchorColumn(k.quadAnchor) == 0) x += hw;
        else if (AnchorColumn(k.quadAnchor) == 2) x -= hw;
        if (AnchorRow(k.quadAnchor) == 0) y += hh;
        else if (AnchorRow(k.quadAnchor) == 2) y -= hh;
        k.x = int16_t(std::clamp(x, -32768, 32767));
        k.y = int16_t(std::clamp(y, -32768, 32767));
        k.quadAnchor = 4;
    }
}

// Gives scaled and nested keys without a size 100 %, and also a hidden or image key that follows
// one with a position curve. Both values must be 0: a width of 0 with a height of 50 is kept.
void DefaultScaledSizes(TABMPLayer10& layer) {
    for (size_t i = 0; i < layer.keys.size(); ++i) {
        TABMPKey& k = layer.keys[i];
        bool applies = k.kind == akScale || k.kind == akNested;
        if (!applies && (k.kind == akHidden || k.kind == akImage) && i > 0) {
            const TABMPKey& p = layer.keys[i - 1];
            applies = (p.kind == akScale || p.kind == akNested) && p.posCurve != 0;
        }
        if (applies && k.width == 0 && k.height == 0) k.width = k.height = 100;
    }
}

// A layer reference of "*rep": a number is an index, anything else a name.
int FindByToken(const std::string& token, size_t count, const std::function<const std::string&(size_t)>& nameOf) {
    if (!token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Limiting the digits keeps std::stoi from overflowing. Leading zeros count, so "0012" is
        // entry 12 but "00012" is refused.
        if (token.size() > 4) return -1;
        const int n = std::stoi(token);
        return size_t(n) < count ? n : -1;
    }
    // Names are compared without regard to case, and the first match wins. A token made of digits
    // never gets here, so an entry named "12" cannot be reached by its name.
    const std::string lower = LowerCaseName(token);
    for (size_t i = 0; i < count; ++i)
        if (LowerCaseName(nameOf(i)) == lower) return int(i);
    return -1;
}

}  // namespace

std::string AnimationDataKey(const std::string& fileName) { return fileName + "_Data"; }

bool ReadAnimationFile(TMemoryStream& stream, const std::string& fileName, const TABMPReadOptions& options,
                       TABMPFile& out) {
    const size_t start = stream.Position();
    TStreamReader r(stream, fileName);
    if (stream.Remaining() < kABMPSignatureSize) {
        // Still refuse the legacy signature by name when only its 12-byte header is there.
        if (stream.Remaining() >= 8 && std::memcmp(stream.Data() + start, "ABMP7\0\0\0", 8) == 0)
            r.Fail("\"ABMP7\" animations are not supported (their key layout is unknown)");
        return false;
    }
    const std::string signature = r.Bytes(kABMPSignatureSize);
    uint8_t version = 0;
    if (SignatureIs(signature, kABMP12)) version = 12;
    else if (SignatureIs(signature, kABMP11)) version = 11;
    else if (SignatureIs(signature, kABMP10)) version = 10;
    else if (signature.compare(0, 8, std::string("ABMP7\0\0\0", 8)) == 0) {
        stream.Seek(start);
        r.Fail("\"ABMP7\" animations are not supported (their key layout is unknown)");
    }
    if (version == 0) {
        // Puts the 16 bytes back, so the caller can try the stream as another format.
        stream.Seek(start);
        return false;
    }
    TAnimationReader reader(fileName, options);
    // From here on a damaged file throws; false is returned only for an unrecognised signature.
    reader.Container(r, version, out);
    return true;
}

void FixLegacyAnimation(TABMPData10& data, uint8_t containerVersion, const TImageSizeQuery& imageSize) {
    if (containerVersion >= 12) return;
    // The first layer of the first motion decides for the whole file whether rectangles are stored
    // as corners.
    const bool corners = !data.motions.empty() && !data.motions[0].layers.empty() &&
                         data.motions[0].layers[0].version < 13;
    for (TABMPMotion10& motion : data.motions) {
        for (TABMPLayer10& layer : motion.layers) {
            // Must come before CentreScaledKeys, which relies on the anchor that the conversion
            // gives to scaled keys.
            if (corners) ConvertCorners(layer);
            CentreScaledKeys(layer, imageSize);
            DefaultScaledSizes(layer);
        }
        if (containerVersion == 10 && !motion.layers.empty()) motion.layers[0].stacking = 1;
    }
}

// Works in place and in order: a reference to an earlier "*rep" layer copies its resolved keys,
// one to a later "*rep" layer copies the keys it holds at that moment.
void ResolveRepeatLayers(TABMPData10& data) {
    for (TABMPMotion10& motion : data.motions) {
        for (TABMPLayer10& layer : motion.layers) {
            if (layer.name.empty() || layer.name[0] != '*') continue;
            const std::string lower = LowerCaseName(layer.name);
            const size_t at = lower.find("*rep,");
            if (at == std::string::npos) continue;
            // The position found in the lowered name is applied to the original. "*rep,1,Body,x"
            // leaves "1,Body,x", hence motion 1 and layer "Body"; anything from the next comma on
            // is dropped.
            const std::string rest = layer.name.substr(at + 5);
            const size_t comma = rest.find(',');
            if (comma == std::string::npos) continue;
            const std::string motionToken = rest.substr(0, comma);
            std::string layerToken = rest.substr(comma + 1);
            if (const size_t end = layerToken.find(','); end != std::string::npos) layerToken.resize(end);
            const int m = FindByToken(motionToken, data.motions.size(),
                                      [&](size_t i) -> const std::string& { return data.motions[i].name; });
            if (m < 0) continue;
            const auto& source = data.motions[size_t(m)].layers;
            const int l = FindByToken(layerToken, source.size(),
                                      [&](size_t i) -> const std::string& { return source[i].name; });
            if (l < 0 || &source[size_t(l)] == &layer) continue;
            // The copy brings the source's version, stacking flag and keys, so only the layer's
            // own name has to be put back.
            TABMPLayer10 copy = source[size_t(l)];
            copy.name = layer.name;
            layer = std::move(copy);
        }
    }
}

// Builds one motion with one layer of two image keys, the second of which jumps back to 0 so that
// the picture keeps showing.
TABMPDataPtr SinglePictureAnimation(const std::string& fileName, int32_t width, int32_t height, int32_t length) {
    auto data = std::make_shared<TABMPData10>();
    data->name = fileName;
    data->width = width;
    data->height = height;
    data->length = length;
    TABMPKey first;
    first.kind = akImage;
    // This is the value a stored blend of 0 has after the legacy conversion.
    first.blend = 1;
    first.width = first.height = 0;
    TABMPKey second = first;
    // The loop lasts at least 1000 ms: a length of 600 gives 1000, a length of 4200 gives 4200.
    // frameA takes the length itself, so it stays 600 in the first case.
    second.time = length > 50 ? std::max(1000, length) : 1000;
    second.frameA = length;
    second.action = aaJump;
    second.arg1 = 0;
    TABMPLayer10 layer;
    layer.keys = {first, second};
    TABMPMotion10 motion;
    motion.layers.push_back(std::move(layer));
    data->motions.push_back(std::move(motion));
    return data;
}

}  // namespace zuv
