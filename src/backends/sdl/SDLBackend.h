// The SDL2 render and input backend and its render targets.
#pragma once

#include "backends/Backend.h"
#include "backends/sdl/NetworkPort.h"

#include <SDL.h>

#include <array>
#include <memory>

class SDLBackend;

/// The window (no texture) or an off-screen texture of an `SDLBackend`.
class SDLRenderTarget : public RenderTarget {
public:
    SDLRenderTarget(SDLBackend* parent, SDL_Texture* texture, int width, int height);

    void renderImage(const std::shared_ptr<creaturesImage>& image, unsigned frame, int32_t x, int32_t y,
                     bool trans, uint8_t transparency, bool mirror, bool background) override;
    /// Drawn with SDL2_gfx's antialiased line.
    void renderLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override;
    void blitRenderTarget(RenderTarget* source, int32_t x, int32_t y, int32_t width, int32_t height) override;
    uint32_t getWidth() const override { return uint32_t(width); }
    uint32_t getHeight() const override { return uint32_t(height); }
    void renderClear() override;
    void renderDone() override;

    SDLBackend* parent;
    /// Null for the window itself.
    SDL_Texture* texture;
    int width, height;
    /// The colours of 8-bit images without a palette of their own.
    std::array<SDL_Color, 256> palette;

private:
    /// Points the renderer at this target; drawing ends by pointing it back at the window.
    void beginDrawing();
    void endDrawing();
};

/// A window drawn by SDL's software renderer, so that the picture is always in the window's
/// surface (the Qt backend, built on this one, reads it from there).
class SDLBackend : public Backend {
public:
    SDLBackend();
    SDLBackend(const SDLBackend&) = delete;
    SDLBackend& operator=(const SDLBackend&) = delete;

    /// Opens the window; throws `creaturesException` when SDL, the window or the renderer
    /// cannot be set up.
    void init() override;
    /// Opens the CAOS network port on the first free port from 20001 to 20050 and gives its
    /// number; throws `creaturesException` when none is free.
    int networkInit() override;
    void shutdown() override;
    uint32_t ticks() override { return SDL_GetTicks(); }
    bool pollEvent(BackendEvent& event) override;
    /// Serves the network port.
    void handleEvents() override;
    /// True for 16 while either Shift key is held and for 17 while either Ctrl key is.
    bool keyDown(int key) override;
    bool selfRender() override { return false; }
    void requestRender() override {}
    /// Sizes the window and records the size as the main target's.
    void resize(int width, int height) override;
    RenderTarget* getMainRenderTarget() override { return &mainrendertarget; }
    /// A BGRA8888 texture target; when SDL cannot make the texture, a target that draws into
    /// the window.
    RenderTarget* newRenderTarget(int width, int height) override;
    void freeRenderTarget(RenderTarget* target) override;
    /// Sets the main target's palette only.
    void setPalette(const uint8_t* palette) override;
    void delay(uint32_t milliseconds) override { SDL_Delay(milliseconds); }

    /// Bits per pixel the game should believe the screen has: 0 in C1, 16 otherwise.
    virtual int screenDepth();

    /// The Windows virtual-key code of a scancode, or -1 for keys the games do not know.
    static int translateKey(SDL_Scancode scancode);

    /// Moves the network port's connections on without waiting, running each request that has
    /// arrived in full through the engine.
    void serviceNetwork();

protected:
    friend class SDLRenderTarget;

    /// Set once the network library is running.
    bool networkingup = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    /// Destroys the renderer and the window, when there are any.
    void destroyWindow();
    /// The window's target; its size is the window's, also before the window exists.
    SDLRenderTarget mainrendertarget;
    /// The CAOS network port; null until `networkInit`.
    std::unique_ptr<NetworkPort> listensocket;
};
