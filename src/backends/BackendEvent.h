// The input event record that backends fill and the engine's event pump reads.
#pragma once

#include <cstdint>
#include <string>

/// Kinds of input event; the numbers are the ones the engine dispatches on.
enum BackendEventType : int32_t {
    eventQuit = 0,
    eventTextInput = 1,
    eventKeyUp = 2,
    eventKeyDown = 3,
    eventButtonDown = 4,
    eventButtonUp = 5,
    eventMouseMove = 6,
    eventResize = 7,
};

/// Mouse buttons of button events, and the held-button mask of mouse moves. The wheel
/// arrives as a button-down event of `buttonWheelUp` or `buttonWheelDown`.
enum BackendButton : int32_t {
    buttonLeft = 1,
    buttonRight = 2,
    buttonMiddle = 4,
    buttonWheelUp = 8,
    buttonWheelDown = 16,
};

/// One input event. A backend writes only the fields its kind uses, so the others keep
/// whatever the previous event of the same pump left in them.
struct BackendEvent {
    BackendEventType type = eventQuit;
    /// Mouse position in window pixels; the new window size for `eventResize`.
    int32_t x = 0, y = 0;
    /// Mouse motion since the previous motion event.
    int32_t xrel = 0, yrel = 0;
    /// Windows virtual-key code of a key event.
    int32_t key = 0;
    /// A `BackendButton` for button events; for mouse moves the mask of the held buttons.
    int32_t button = 0;
    /// UTF-8 text of a text-input event.
    std::string text;
};
