// The null render backend: no window, no clock, no input; lets the engine run headless.
#pragma once

#include "backends/Backend.h"

#include <chrono>
#include <thread>

/// Reports 800 by 600 and draws nothing.
class NullRenderTarget : public RenderTarget {
public:
    void renderImage(const std::shared_ptr<creaturesImage>&, unsigned, int32_t, int32_t, bool, uint8_t, bool,
                     bool) override {}
    void renderLine(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void blitRenderTarget(RenderTarget*, int32_t, int32_t, int32_t, int32_t) override {}
    uint32_t getWidth() const override { return 800; }
    uint32_t getHeight() const override { return 600; }
    void renderClear() override {}
    void renderDone() override {}
    bool drawsNothing() const override { return true; }
};

/// A backend without a display: its clock reads 0, so every pass of the engine's loop runs
/// a tick, and it never produces input events.
class NullBackend : public Backend {
public:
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
    RenderTarget* getMainRenderTarget() override { return &target; }
    RenderTarget* newRenderTarget(int, int) override { return nullptr; }
    void freeRenderTarget(RenderTarget*) override {}
    void setPalette(const uint8_t*) override {}
    /// Sleeps: the loop waits here only while the world is paused, and should not spin then.
    void delay(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    NullRenderTarget target;
};
