// The Qt backend: the SDL backend on SDL's dummy video driver, painted into a Qt widget, with
// its input coming from Qt events.
#pragma once

#include "backends/sdl/SDLBackend.h"

#include <array>
#include <cstdint>
#include <deque>
#include <exception>

class QInputMethodEvent;
class QKeyEvent;
class QWidget;

/// Draws the world with SDL's software renderer into an invisible window surface and paints
/// that surface into the world view. Qt's event loop is the main loop: the main window's
/// timer runs the engine's passes, and the view turns Qt's input into queued events.
class QtBackend : public SDLBackend {
public:
    QtBackend();
    ~QtBackend() override;

    /// Nothing: SDL starts when the view exists, in `setup`.
    void init() override {}
    /// SDL's shutdown once `setup` has run; nothing before.
    void shutdown() override;
    /// The next event queued from Qt; SDL's own events are drained and dropped.
    bool pollEvent(BackendEvent& event) override;
    /// Whether the key is held, from the key presses and releases Qt delivered.
    bool keyDown(int key) override;
    bool selfRender() override { return true; }
    void requestRender() override { needsrender = true; }
    /// Builds the application and the main window and runs Qt's event loop; gives its result.
    /// An error that stopped the loop is raised again here, after the window is gone.
    int run(int argc, char** argv) override;
    /// The main window and Qt's event loop in an application that exists already; the part of
    /// `run` after the application is built.
    int runWindow();
    /// 16 when the view's colour depth is 16, else 24.
    int screenDepth() override;

    /// Starts SDL's video on the dummy driver for the view's viewport, and hides the
    /// system's pointer over it (the world draws its own). Called once, by the view.
    void setup(QWidget* viewport);
    /// Appends a copy of the event to the queue.
    void pushEvent(const BackendEvent& event);
    /// Key down or up for keys with a virtual-key code, then the typed text of a press.
    void handleKeyEvent(QKeyEvent* event, bool pressed);
    /// Typed text that an input method committed.
    void handleInputMethodEvent(QInputMethodEvent* event);
    /// The viewport has a new size: the window surface and the main target follow, and the
    /// engine hears of it.
    void resized(int width, int height);
    /// Paints the window surface into the viewport; only from the view's paint event.
    void renderToWidget();
    /// The Windows virtual-key code of a Qt key, or -1 for keys the games do not know.
    static int translateQtKey(int qtkey);

    /// Records the first error raised inside the event loop and ends the loop; `run` raises
    /// it again once the loop has returned.
    void failInsideLoop(std::exception_ptr error);
    /// True once an error has stopped the event loop.
    bool failed() const { return loopError != nullptr; }

    /// Events from Qt, oldest first.
    std::deque<BackendEvent> events;
    /// 1 while the key with that virtual-key code is held.
    std::array<uint8_t, 256> keystate{};
    /// Set when the engine asks for a frame, cleared when one is painted.
    bool needsrender = false;

    /// The widget painted into; null until `setup`.
    QWidget* viewport() const { return widget; }
    /// The SDL window surface's size, for checks; 0 by 0 before `setup`.
    std::pair<int, int> surfaceSize() const;

private:
    QWidget* widget = nullptr;
    std::exception_ptr loopError;
};
