// The render and input backend interface: a window, a clock, a delay, input events and held keys.
#pragma once

#include "backends/BackendEvent.h"
#include "backends/RenderTarget.h"

#include <cstdint>

/// Everything the engine uses of the display, the clock and the input devices. Backends are
/// shared by the engine and the table of registered backends.
class Backend {
public:
    /// Opens the display.
    virtual void init() = 0;
    /// Opens the CAOS network port; its number, or -1 when the backend has none.
    virtual int networkInit() = 0;
    /// Releases everything `init` and `networkInit` acquired.
    virtual void shutdown() = 0;
    /// Milliseconds since an arbitrary start. 0 means the backend has no clock, and the
    /// engine then treats every pass of its loop as due for a tick.
    virtual uint32_t ticks() = 0;
    /// Fills `event` with the next input event; false when none is pending.
    virtual bool pollEvent(BackendEvent& event) = 0;
    /// Per-pass housekeeping, called before each pass's tick test.
    virtual void handleEvents() = 0;
    /// Whether the key with this Windows virtual-key code is held now.
    virtual bool keyDown(int key) = 0;
    /// True when the backend paints the world itself, on request.
    virtual bool selfRender() = 0;
    /// Asks a self-rendering backend to paint soon.
    virtual void requestRender() = 0;
    virtual void resize(int width, int height) = 0;
    /// The window's target; the backend owns it.
    virtual RenderTarget* getMainRenderTarget() = 0;
    /// A new off-screen target, or null when the backend cannot make one.
    virtual RenderTarget* newRenderTarget(int width, int height) = 0;
    /// Releases a target made by `newRenderTarget`.
    virtual void freeRenderTarget(RenderTarget* target) = 0;
    /// 768 bytes, 256 red, green, blue triples: the colours of 8-bit images that bring no
    /// palette of their own.
    virtual void setPalette(const uint8_t* palette) = 0;
    /// The main loop; its result is the program's exit code. The default sizes the window to
    /// 800 by 600, draws once, then runs the engine's passes until the engine is told to stop.
    virtual int run(int argc, char** argv);
    virtual void delay(uint32_t milliseconds) = 0;
    virtual ~Backend();
};
