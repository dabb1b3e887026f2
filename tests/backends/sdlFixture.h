// A started SDL backend on the dummy video driver, with the window's pixels readable.
#pragma once

#include "backends/sdl/SDLBackend.h"
#include "images/creaturesImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

/// An SDL backend that lets tests see its window and main target, and counts calls of its
/// own resize (a derived backend's resize must not run for SDL's resize events).
class TestSDLBackend : public SDLBackend {
public:
    SDL_Window* sdlWindow() const { return window; }
    SDL_Renderer* sdlRenderer() const { return renderer; }
    SDLRenderTarget& mainTarget() { return mainrendertarget; }

    void resize(int width, int height) override {
        resizeCalls++;
        SDLBackend::resize(width, height);
    }
    int resizeCalls = 0;
};

struct Colour {
    int r, g, b;
    friend bool operator==(Colour, Colour) = default;
    friend std::ostream& operator<<(std::ostream& out, Colour c) {
        return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    }
};

constexpr Colour black{0, 0, 0};

/// True when each channel differs by at most `tolerance`: for colours that pass through
/// SDL's bit widening or blending, whose last bit is SDL's own business.
inline bool near(Colour a, Colour b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

struct SDLFixture : testing::Test {
    TestSDLBackend backend;
    RenderTarget* screen = nullptr;

    void SetUp() override {
        backend.init();
        screen = backend.getMainRenderTarget();
        drainEvents();
    }
    void TearDown() override { backend.shutdown(); }

    /// Discards what SDL queued by itself (window shown, exposed...), so a test sees only
    /// the events it pushes.
    static void drainEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }

    /// The window's pixel after the frame is finished, as the Qt backend reads it.
    Colour pixel(int x, int y) {
        screen->renderDone();
        SDL_Surface* surface = SDL_GetWindowSurface(backend.sdlWindow());
        const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        return {p[2], p[1], p[0]};
    }
};

/// One frame of the given format and size over raw pixel bytes.
inline std::shared_ptr<creaturesImage> makeImage(imageFormat format, uint16_t width, uint16_t height,
                                                 std::vector<uint8_t> bytes) {
    return std::make_shared<creaturesImage>("test", format,
                                            std::vector<std::vector<uint8_t>>{std::move(bytes)},
                                            std::vector<uint16_t>{width}, std::vector<uint16_t>{height});
}

/// A 16-bit frame from its pixel values.
inline std::shared_ptr<creaturesImage> image16(imageFormat format, uint16_t width, uint16_t height,
                                               const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> bytes;
    for (uint16_t p : pixels) {
        bytes.push_back(uint8_t(p));
        bytes.push_back(uint8_t(p >> 8));
    }
    return makeImage(format, width, height, std::move(bytes));
}

/// A 24-bit frame of one colour.
inline std::shared_ptr<creaturesImage> solid24(uint16_t width, uint16_t height, Colour c) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < width * height; i++) {
        bytes.push_back(uint8_t(c.b));
        bytes.push_back(uint8_t(c.g));
        bytes.push_back(uint8_t(c.r));
    }
    return makeImage(if_24bit, width, height, std::move(bytes));
}
