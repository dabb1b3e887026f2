// A render target that records what is drawn into it, and a headless backend whose
// off-screen targets record too, for tests of drawing.
#pragma once

#include "backends/Backend.h"
#include "backends/RenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class creaturesImage;

namespace testsupport {

/// One call made on a recording target.
struct DrawCall {
    enum Kind { image, line, blit, clear, done };
    Kind kind = image;
    /// The image drawn (kind image) and its frame.
    std::shared_ptr<creaturesImage> picture;
    unsigned frame = 0;
    /// image: the top-left corner; line: the start; blit: the rectangle's corner.
    int32_t x = 0, y = 0;
    /// line: the end; blit: the rectangle's size.
    int32_t x2 = 0, y2 = 0;
    uint32_t colour = 0;
    bool trans = false;
    uint8_t transparency = 0;
    bool mirror = false;
    bool background = false;
    /// blit: the target copied.
    RenderTarget* source = nullptr;
};

/// Records every call in order; its size is fixed at construction.
class RecordingTarget : public RenderTarget {
public:
    explicit RecordingTarget(uint32_t width = 800, uint32_t height = 600) : width(width), height(height) {}

    std::vector<DrawCall> calls;

    void renderImage(const std::shared_ptr<creaturesImage>& picture, unsigned frame, int32_t x, int32_t y,
                     bool trans, uint8_t transparency, bool mirror, bool background) override {
        DrawCall call;
        call.kind = DrawCall::image;
        call.picture = picture;
        call.frame = frame;
        call.x = x;
        call.y = y;
        call.trans = trans;
        call.transparency = transparency;
        call.mirror = mirror;
        call.background = background;
        calls.push_back(std::move(call));
    }
    void renderLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override {
        DrawCall call;
        call.kind = DrawCall::line;
        call.x = x1;
        call.y = y1;
        call.x2 = x2;
        call.y2 = y2;
        call.colour = colour;
        calls.push_back(std::move(call));
    }
    void blitRenderTarget(RenderTarget* source, int32_t x, int32_t y, int32_t w, int32_t h) override {
        DrawCall call;
        call.kind = DrawCall::blit;
        call.source = source;
        call.x = x;
        call.y = y;
        call.x2 = w;
        call.y2 = h;
        calls.push_back(std::move(call));
    }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    void renderClear() override { record(DrawCall::clear); }
    void renderDone() override { record(DrawCall::done); }

    /// The images drawn, in order.
    std::vector<DrawCall> images() const {
        std::vector<DrawCall> found;
        for (const DrawCall& call : calls)
            if (call.kind == DrawCall::image)
                found.push_back(call);
        return found;
    }

private:
    void record(DrawCall::Kind kind) {
        DrawCall call;
        call.kind = kind;
        calls.push_back(std::move(call));
    }

    uint32_t width, height;
};

/// A backend without a window or clock whose main target and off-screen targets record.
/// With `offscreen` false it makes no off-screen targets, as the null backend does.
class RecordingBackend : public Backend {
public:
    explicit RecordingBackend(bool offscreen = true) : offscreen(offscreen) {}

    RecordingTarget mainTarget;
    /// Every off-screen target made, freed ones included, in order of creation.
    std::vector<std::unique_ptr<RecordingTarget>> made;
    /// Off-screen targets made and not yet freed.
    int live = 0;

    void init() override {}
    int networkInit() override { return -1; }
    void shutdown() override {}
    uint32_t ticks() override { return 0; }
    bool pollEvent(BackendEvent&) override { return false; }
    void handleEvents() override {}
    bool keyDown(int) override { return false; }
    bool selfRender() override { return false; }
    void requestRender() override {}
    void resize(int, int) override {}
    RenderTarget* getMainRenderTarget() override { return &mainTarget; }
    RenderTarget* newRenderTarget(int width, int height) override {
        if (!offscreen)
            return nullptr;
        made.push_back(
            std::make_unique<RecordingTarget>(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
        live++;
        return made.back().get();
    }
    void freeRenderTarget(RenderTarget*) override { live--; }
    void setPalette(const uint8_t*) override {}
    void delay(uint32_t) override {}

private:
    bool offscreen;
};

} // namespace testsupport
