// The desktop clipboard: text (UTF-8 here; the engine converts from and to code page 932) and
// pictures where the desktop takes them. The real clipboard goes through SDL, which carries text
// only, so it refuses pictures; the in-memory twin keeps both, for headless runs and tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuv::platform {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual bool HasText() const = 0;
    // Empty when the clipboard holds no text.
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& utf8) = 0;
    virtual bool HasPicture() const = 0;
    // ARGB pixels, rows top down; false when the clipboard takes no pictures.
    virtual bool SetPicture(int32_t width, int32_t height, const std::vector<uint32_t>& argb) = 0;
};

class TSdlClipboard final : public IClipboard {
public:
    bool HasText() const override;
    std::string Text() const override;
    void SetText(const std::string& utf8) override;
    bool HasPicture() const override { return false; }
    bool SetPicture(int32_t, int32_t, const std::vector<uint32_t>&) override { return false; }
};

// Putting text keeps a picture already there (as a desktop clipboard holding both forms would
// after two copies from one program); putting a picture keeps the text.
class TMemoryClipboard final : public IClipboard {
public:
    bool HasText() const override { return hasText_; }
    std::string Text() const override { return text_; }
    void SetText(const std::string& utf8) override {
        text_ = utf8;
        hasText_ = true;
    }
    bool HasPicture() const override { return width_ > 0; }
    bool SetPicture(int32_t width, int32_t height, const std::vector<uint32_t>& argb) override {
        width_ = width;
        height_ = height;
        pixels_ = argb;
        return true;
    }
    int32_t PictureWidth() const { return width_; }
    int32_t PictureHeight() const { return height_; }
    const std::vector<uint32_t>& PicturePixels() const { return pixels_; }

private:
    std::string text_;
    bool hasText_ = false;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

}  // namespace zuv::platform
