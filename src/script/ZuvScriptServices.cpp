/*
 * Supplies do-nothing implementations of the service interfaces, so that a script thread can call
 * its graphic, sound, input and other parts without testing for null. Calls that would change
 * something are ignored, and queries give fixed answers such as 0, false or a default transform.
 * The classes stay private to this unit and are reached through the functions at the end, which
 * either hand over a new object or lend a shared one.
 */
#include "script/ZuvScriptServices.h"

namespace zuv {
namespace {

class TNullGraphic final : public IZuvGraphic {
public:
    // The size is the one thing kept: code that asks for the screen's dimensions gets the values
    // given here, even though nothing is composed.
    TNullGraphic(int w, int h) : w_(w), h_(h) {}
    void Reset() override {}
    void UpdateTransition(int32_t) override {}
    int ScreenWidth() const override { return w_; }
    int ScreenHeight() const override { return h_; }
    void ComposeFrame(bool, int) override {}
    void Redraw() override {}

private:
    int w_, h_;
};

class TNullCamera final : public IZuvCamera {
public:
    void Reset() override {}
    void UpdateCamera(int32_t) override {}
    TCameraTransform Current() const override { return {}; }
};

class TNullCursorImage final : public IZuvCursorImage {
public:
    void Reset() override {}
    void Update(int32_t, int32_t) override {}
    void Draw(TARGB8888CellDraw&, int32_t) override {}
    bool PlayMotion(const std::string&, bool) override { return false; }
};

class TNullTextDialog final : public IZuvTextDialog {
public:
    void Reset() override {}
};

class TNullSound final : public IZuvSound {
public:
    int StreamChannelState(int) const override { return 0; }
    int32_t StreamChannelPositionMs(int) const override { return 0; }
};

class TNullInput final : public IZuvInput {
public:
    void Reset() override {}
    bool Query(int32_t) override { return false; }
    int PointerX() const override { return 0; }
    int PointerY() const override { return 0; }
    int ButtonFlags() const override { return 0; }
    void SetPointerPosition(int, int) override {}
    void SetCursorShown(bool) override {}
    void SetCursorHideTime(int32_t) override {}
};

class TNullMainWindow final : public IZuvMainWindow {
public:
    void ShowNotice(const std::string&, const std::string&) override {}
};

}  // namespace

std::unique_ptr<IZuvGraphic> MakeNullGraphic(int width, int height) {
    return std::make_unique<TNullGraphic>(width, height);
}
std::unique_ptr<IZuvCamera> MakeNullCamera() { return std::make_unique<TNullCamera>(); }
std::unique_ptr<IZuvCursorImage> MakeNullCursorImage() { return std::make_unique<TNullCursorImage>(); }
std::unique_ptr<IZuvTextDialog> MakeNullTextDialog() { return std::make_unique<TNullTextDialog>(); }

// This and the next two functions return a reference to one static object, built on the first
// call. Callers share it and must not delete it, unlike the unique_ptr results above, which belong
// to the caller; sharing works because these classes hold no state.
IZuvSound& NullSound() {
    static TNullSound s;
    return s;
}
IZuvInput& NullInput() {
    static TNullInput s;
    return s;
}
IZuvMainWindow& NullMainWindow() {
    static TNullMainWindow s;
    return s;
}

}  // namespace zuv
