// The images and sounds of one animation player: each image record of the file decoded into what
// the player draws (a cached picture, a motion movie or a nested animation), and the raw sound
// files that keys play.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationBmpData.h"
#include "graphics/uARGB8888Manager.h"

namespace zuv {

class TAnimationBMP;
class TARGB8888Movie;

// Applies an option text (the picture effects of the image object) to a working copy of a
// picture. Installed by the module that implements the effects; without one, option texts are
// kept but change nothing.
using TImageOptionsApplier = void (*)(TARGB8888& copy, const std::string& options);
void SetImageOptionsApplier(TImageOptionsApplier applier);

class TABMPImageData10 {
public:
    TABMPImageData10();
    ~TABMPImageData10();
    TABMPImageData10(const TABMPImageData10&) = delete;
    TABMPImageData10& operator=(const TABMPImageData10&) = delete;

    // Decodes the record's bytes under `fullName` (the owner's name, "_" and the image's name; the
    // kind's extension is added). `nesting` counts the nested animations above this one. False
    // (with `error` set) when the bytes cannot be decoded; the entry then stays empty.
    bool Decode(TABMPMediaRecord record, const std::string& fullName, int nesting, std::string& error);

    const std::string& Name() const { return name_; }
    uint8_t Kind() const { return kind_; }
    const std::string& FileName() const { return fileName_; }
    bool MessageAlpha() const { return messageAlpha_; }
    bool MessageSurface() const { return messageSurface_; }
    // For a name "*link,NAME": NAME ("@" + NAME is the image drawn instead); else empty.
    const std::string& LinkName() const { return linkName_; }

    // The picture to draw: the working copy when options are set, the movie's image for a movie
    // (its frame is chosen per draw), else the decoded picture. Null for a nested animation or an
    // empty entry.
    TARGB8888* Picture();
    // The movie, when the image is one.
    TARGB8888Movie* Movie() { return movie_.get(); }
    // The nested animation, when the image is one.
    TAnimationBMP* Nested() { return nested_.get(); }
    int32_t Width();
    int32_t Height();
    // The length in ms of a movie or nested animation; 0 for a still picture.
    int32_t Length();

    // Shows a copy of `picture` in place of what the entry held (a screen transition's first image
    // carries the frozen screen); the options are applied to it again.
    void ReplacePicture(const TARGB8888& picture);

    const std::string& Options() const { return options_; }
    // A changed text makes a new working copy of the unfiltered picture and applies the options.
    void SetOptions(const std::string& options);

private:
    std::string name_;
    uint8_t kind_ = 0;
    std::string fileName_;
    std::string linkName_;
    bool messageAlpha_ = false;
    bool messageSurface_ = false;
    TARGB8888Manager::TImagePtr picture_;
    std::unique_ptr<TARGB8888Movie> movie_;
    std::unique_ptr<TAnimationBMP> nested_;
    std::string options_;
    std::unique_ptr<TARGB8888> filtered_;
};

using TABMPImage10 = std::vector<std::unique_ptr<TABMPImageData10>>;

struct TABMPSoundData10 {
    std::string name;
    uint8_t kind = asWav;
    std::string bytes;
};
using TABMPSound10 = std::vector<TABMPSoundData10>;

}  // namespace zuv
