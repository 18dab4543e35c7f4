/*
 * Holds one image record in one of three forms: a picture from the shared image cache, a movie, or
 * a nested animation with its own player. Decode chooses the form from the record's kind, and the
 * size, length and picture queries answer from whichever form is present. Option texts work on a
 * private filtered copy, so the picture shared through the cache keeps its pixels. Replacing the
 * picture drops the old form and applies the kept options again.
 */
#include "animation/AnimationBmpImages.h"

#include "animation/AnimationBmpLib.h"
#include "animation/uARGB8888Movie.h"
#include "foundation/uLowerCase.h"

namespace zuv {
namespace {
TImageOptionsApplier gApplier = nullptr;
}  // namespace

void SetImageOptionsApplier(TImageOptionsApplier applier) { gApplier = applier; }

TABMPImageData10::TABMPImageData10() = default;

TABMPImageData10::~TABMPImageData10() {
    if (picture_) ImageCache().ReleaseImage(picture_);
}

bool TABMPImageData10::Decode(TABMPMediaRecord record, const std::string& fullName, int nesting,
                              std::string& error) {
    name_ = record.name;
    kind_ = record.kind;
    if (!name_.empty() && name_[0] == '*') {
        const std::string lower = LowerCaseName(name_);
        messageAlpha_ = lower.find("*mesalpha") != std::string::npos;
        messageSurface_ = lower.find("*messurface") != std::string::npos;
        // The prefix is tested on the lower-case name but the rest is cut from the original, so
        // "*Link,Hero" gives "Hero" with its case kept.
        if (lower.rfind("*link,", 0) == 0) linkName_ = name_.substr(6);
    }
    const std::string_view ext = ImageKindExtension(kind_);
    fileName_ = fullName + std::string(ext);
    // Tested before the kind, so a record without bytes succeeds even when its kind is unknown.
    if (record.bytes.empty()) return true;  // a name only
    if (ext.empty()) {
        error = "image \"" + name_ + "\" has the unknown kind " + std::to_string(kind_);
        return false;
    }
    // The length is taken first because the next line moves the bytes away.
    const int32_t length = int32_t(record.bytes.size());
    TMemoryStream stream(std::move(record.bytes));
    if (kind_ == aiMovie) {
        movie_ = std::make_unique<TARGB8888Movie>();
        if (!movie_->Open(stream, length)) {
            // Picture and Length look at movie_ first, so a movie that failed to open must not
            // stay behind.
            movie_.reset();
            error = "image \"" + name_ + "\": the motion movie cannot be opened";
            return false;
        }
        return true;
    }
    if (kind_ == aiNested) {
        nested_ = std::make_unique<TAnimationBMP>();
        // The depth grows by one for each level; the nested player refuses to load past its limit,
        // which ends the recursion for files that nest too deeply.
        if (!nested_->LoadNested(stream, fileName_, nesting + 1)) {
            // The message is copied before the reset destroys the player that owns it.
            error = "image \"" + name_ + "\": " + nested_->LastError();
            nested_.reset();
            return false;
        }
        return true;
    }
    picture_ = ImageCache().AcquireImage(stream, length, fileName_);
    if (!picture_) {
        error = "image \"" + name_ + "\": the " + std::string(ext) + " picture cannot be decoded";
        return false;
    }
    return true;
}

void TABMPImageData10::ReplacePicture(const TARGB8888& picture) {
    if (picture_) ImageCache().ReleaseImage(picture_);
    movie_.reset();
    nested_.reset();
    picture_ = std::make_shared<TARGB8888>();
    picture_->Assign(&picture);
    filtered_.reset();
    const std::string options = options_;
    // Cleared first, because SetOptions returns at once when the text is unchanged and would then
    // leave the new picture unfiltered.
    options_.clear();
    SetOptions(options);
}

TARGB8888* TABMPImageData10::Picture() {
    if (filtered_) return filtered_.get();
    if (movie_) return &movie_->Image();
    return picture_.get();
}

int32_t TABMPImageData10::Width() {
    if (nested_) return nested_->Width();
    TARGB8888* p = Picture();
    return p ? p->Width() : 0;
}

int32_t TABMPImageData10::Height() {
    if (nested_) return nested_->Height();
    TARGB8888* p = Picture();
    return p ? p->Height() : 0;
}

int32_t TABMPImageData10::Length() {
    if (movie_) return movie_->Duration();
    if (nested_) return nested_->Length();
    return 0;
}

void TABMPImageData10::SetOptions(const std::string& options) {
    if (options == options_) return;
    options_ = options;
    filtered_.reset();
    // For a movie, a nested animation or an empty entry the text is remembered but no working copy
    // is made.
    if (options_.empty() || !picture_) return;
    filtered_ = std::make_unique<TARGB8888>();
    filtered_->Assign(picture_.get());
    if (gApplier) gApplier(*filtered_, options_);
}

}  // namespace zuv
