// An animation for image-object tests that records what the object asks of it. A "file" is text:
// "width,height[,motion names...]"; it draws one solid quad of its size in `colour` at the
// placement and is hit inside that quad or inside a registered hit rectangle.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "foundation/uLowerCase.h"
#include "foundation/uMisc.h"
#include "graphics/ARGB8888CellDrawLib.h"
#include "scene/ImageAnimation.h"

namespace zuv::test {

// Holds the whole state in public fields: the setters overwrite them, the getters return them, and
// tests read or write them directly. Loading sets the size and the motion list, and picking a
// motion restarts the layer clocks. A step advances those clocks, stores the placement and drops
// the old hit rectangles, so rectangles have to be added after it and hit tests answer for the
// last step. Drawing works from the placement it is handed and keeps that apart from the stepped
// one.
class TFakeImageAnimation : public IImageAnimation {
public:
    static inline TFakeImageAnimation* last = nullptr;
    TFakeImageAnimation() { last = this; }

    // Resets the picture only: counters, clocks, placement and options keep their values, so
    // counts run on across loads.
    void Clear() override {
        width = height = 0;
        motions = {"*default"};
        current = 0;
        loaded.clear();
        extra.clear();
    }
    bool Load(TMemoryStream& stream, const std::string& name) override {
        const std::vector<std::string> items = SplitText(stream.Bytes(), ',');
        // Fails before any field changes, so the previous picture stays. With "100,50,*OnMouse"
        // the size becomes 100 x 50 and "*OnMouse" gets index 1, after "*default".
        if (items.size() < 2) return false;
        width = std::stoi(items[0]);
        height = std::stoi(items[1]);
        motions = {"*default"};
        for (size_t i = 2; i < items.size(); ++i) motions.push_back(items[i]);
        current = 0;
        loaded = name;
        return true;
    }
    bool LoadExtraImage(int slot, TMemoryStream& stream, const std::string& name) override {
        extra.push_back(std::to_string(slot) + ":" + name + "=" + stream.Bytes());
        return true;
    }
    void LoadSolidRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) override {
        // Must come first, because it zeroes the size and the name set below.
        Clear();
        rect = {x, y, w, h, int32_t(c)};
        // The size reaches from the origin to the far edge: x 1 and w 30 give a width of 31.
        width = x + w;
        height = y + h;
        loaded = "rect";
    }
    int32_t Width() const override { return width; }
    int32_t Height() const override { return height; }
    bool ImageSize(int index, int32_t& w, int32_t& h) const override {
        if (index != 0 || width == 0) return false;
        w = width;
        h = height;
        return true;
    }
    std::string MemoText() const override { return "memo of " + loaded; }
    int32_t FrameCount() const override { return 7; }
    // Case is ignored, so "*enable" finds "*Enable"; the first match wins and -1 means no such
    // motion.
    int MotionIndex(const std::string& name) const override {
        for (size_t i = 0; i < motions.size(); ++i)
            if (LowerCaseName(motions[i]) == LowerCaseName(name)) return int(i);
        return -1;
    }
    std::string MotionName(int index) const override {
        return index >= 0 && size_t(index) < motions.size() ? motions[size_t(index)] : std::string();
    }
    int CurrentMotion() const override { return current; }
    void SetMotion(int index) override {
        // A bad index changes nothing, but picking the current motion again counts as a start and
        // zeroes the clocks.
        if (index < 0 || size_t(index) >= motions.size()) return;
        current = index;
        ++motionStarts;
        clocks.fill(0);
    }
    // The mask keeps the index in the array: 300 reads slot 44. Setters fill every slot for such a
    // layer, so the value written comes back.
    float LayerTime(int layer) const override { return clocks[size_t(layer & 255)]; }
    float LayerWait(int layer) const override { return waits[size_t(layer & 255)]; }
    void SetLayerTime(int layer, float ms) override {
        if (layer < 0 || layer > 255) clocks.fill(ms); else clocks[size_t(layer)] = ms;
        // Setting a time also clears the wait, so a wait meant to last must be set afterwards.
        if (layer < 0 || layer > 255) waits.fill(0); else waits[size_t(layer)] = 0;
    }
    void SetLayerWait(int layer, float ms) override {
        if (layer < 0 || layer > 255) waits.fill(ms); else waits[size_t(layer)] = ms;
    }
    void RefreshLayers() override { ++refreshes; }
    float Speed() const override { return speed; }
    void SetSpeed(float f) override { speed = f; }
    void SetLevelGain(float f) override { levelGain = f; }
    void SetVolume(int32_t v) override { volume = v; }
    void SetSoundCategory(int32_t c) override { category = c; }
    void SetChannels(int32_t s, int32_t b) override {
        streamChannel = s;
        bufferChannel = b;
    }
    void Step(int32_t ms, bool absolute, const TImagePlacement& at) override {
        steps.push_back({ms, absolute});
        // Absolute time ignores the speed; otherwise 10 ms at speed 2 adds 20 to each clock. Waits
        // hold nothing back.
        if (absolute) clocks.fill(float(ms)); else for (float& c : clocks) c += float(ms) * speed;
        placed = at;
        hitRects.clear();
    }
    void AddHitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t) override {
        hitRects.push_back({x1, y1, x2, y2});
    }
    bool HitTest(int32_t x, int32_t y) const override {
        // Rectangles are compared as given, without placement or scale; right and bottom edges are
        // outside.
        for (const auto& r : hitRects)
            if (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) return true;
        // Rotation is ignored. Placed at x 100 with width 100 and scale 1, 199 hits and 200
        // misses.
        return width > 0 && x >= placed.x && x < placed.x + float(width) * placed.scaleX && y >= placed.y &&
               y < placed.y + float(height) * placed.scaleY;
    }
    void Draw(TARGB8888CellDraw& renderer, int32_t, const TImagePlacement& at, int32_t alpha) override {
        drawn = at;
        drawnAlpha = alpha;
        ++draws;
        const float w = float(width) * at.scaleX, h = float(height) * at.scaleY;
        TQuad q{};
        // Corners run from top left through top right and bottom right to bottom left; rotation is
        // recorded in `drawn` but does not turn the quad.
        const float xs[4] = {at.x, at.x + w, at.x + w, at.x}, ys[4] = {at.y, at.y, at.y + h, at.y + h};
        for (int i = 0; i < 4; ++i) {
            q.x[i] = xs[i];
            q.y[i] = ys[i];
        }
        TDrawStyle style;
        style.mode = 1;
        style.tint = colour;
        style.opacity = alpha;
        renderer.QueueQuad(q, TDrawImage{}, style, at.depth);
    }
    // The slot must be 0 to 15, as the index is not checked.
    void SetImageOptions(int slot, const std::string& options) override { this->options[size_t(slot)] = options; }

    int32_t width = 0, height = 0;
    std::vector<std::string> motions{"*default"};
    int current = 0, motionStarts = 0, refreshes = 0, draws = 0;
    std::string loaded;
    std::vector<std::string> extra;
    std::array<int32_t, 5> rect{};
    std::array<float, 256> clocks{}, waits{};
    float speed = 1, levelGain = 1;
    int32_t volume = 255, category = 2, streamChannel = -1, bufferChannel = -1;
    std::vector<std::pair<int32_t, bool>> steps;
    std::vector<std::array<int32_t, 4>> hitRects;
    TImagePlacement placed, drawn;
    // Stays -1 until the first draw.
    int32_t drawnAlpha = -1;
    uint32_t colour = 0xFF0000;
    std::array<std::string, 16> options;
};

}  // namespace zuv::test
