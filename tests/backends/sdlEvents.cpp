// The SDL backend's start-up, input events, held keys and window size.
#include "backends/sdlFixture.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"

#include <cstring>
#include <string>

namespace {

// Feeds made-up SDL events into SDL's real queue and checks the backend events that come out of
// pollEvent, along with start-up, the clock, held keys and resizing. Small builders fill in only
// the fields a test needs, push queues the event, and a final poll that returns false shows that
// nothing was left over. Tests on the fixture share its started backend setup, while the start-up
// tests make their own backends and restore the engine settings or environment they change.
void push(SDL_Event event) {
    // SDL returns 1 only when the event was queued; 0 means an event filter dropped it. A failed
    // assertion leaves this helper but not the calling test.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = type;
    // Only the scancode is filled in, so these tests depend on translation by physical key, not by
    // SDL's layout-dependent key symbol.
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event buttonEvent(Uint32 type, Uint8 button, Sint32 x, Sint32 y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event wheelEvent(Sint32 y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    // Positive is away from the user, which the backend reports as wheel up.
    event.wheel.y = y;
    return event;
}

SDL_Event quitEvent() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

/// Holds keys in SDL's own keyboard state for the length of a test. SDL gives no public way to
/// press a key without a real keyboard, so this writes the state array it reads from.
struct HeldKeys {
    // SDL hands out a pointer to its internal array, so a write here is seen by later reads of the
    // keyboard state.
    Uint8* state = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    std::vector<SDL_Scancode> held;
    void hold(SDL_Scancode key) {
        state[key] = 1;
        held.push_back(key);
    }
    // Releasing in the destructor also covers a test that returns early on a failed assertion;
    // otherwise the keys would stay down for later tests.
    ~HeldKeys() {
        for (SDL_Scancode key : held)
            state[key] = 0;
    }
};

} // namespace

TEST_F(SDLFixture, OpensAResizableSoftwareWindowWithoutCursorAndWithTextInput) {
    int w = 0, h = 0;
    SDL_GetWindowSize(backend.sdlWindow(), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_TRUE(SDL_GetWindowFlags(backend.sdlWindow()) & SDL_WINDOW_RESIZABLE);
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(backend.sdlRenderer(), &info), 0);
    EXPECT_TRUE(info.flags & SDL_RENDERER_SOFTWARE);
    EXPECT_TRUE(info.flags & SDL_RENDERER_TARGETTEXTURE);
    // SDL_QUERY reads the cursor state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(screen->getWidth(), 800u);
    EXPECT_EQ(screen->getHeight(), 600u);
}

// With an empty game name the separator goes too, leaving only the engine's own part of the title.
TEST(SDLBackendStart, WindowTitleNamesTheGameWhenThereIsOne) {
    const std::string saved = engine.gamename;
    for (auto [name, title] : {std::pair{"Creatures 3", "Creatures 3 - bramvel (development build)"},
                               std::pair{"", "bramvel (development build)"}}) {
        engine.gamename = name;
        // The title is checked after init, so each name gets a newly started backend, shut down
        // before the next round.
        TestSDLBackend backend;
        backend.init();
        EXPECT_STREQ(SDL_GetWindowTitle(backend.sdlWindow()), title);
        backend.shutdown();
    }
    engine.gamename = saved;
}

TEST(SDLBackendStart, SizeSetBeforeStartIsTheWindowSize) {
    TestSDLBackend backend;
    // Before init there is no window to resize, so the size has to be remembered until the window
    // is made.
    backend.resize(320, 200);
    backend.init();
    int w = 0, h = 0;
    SDL_GetWindowSize(backend.sdlWindow(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    backend.shutdown();
}

TEST(SDLBackendStart, FailureToStartSDLThrowsWithSDLsMessage) {
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    // Copied because changing the environment may invalidate the pointer that getenv returned.
    const std::string savedValue = saved ? saved : "";
    // An unknown driver name makes SDL's video start-up fail on any machine.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    SDLBackend backend;
    try {
        backend.init();
        ADD_FAILURE() << "init did not throw";
    } catch (const creaturesException& e) {
        std::string message = e.what();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The length check below then requires some text from SDL after it.
        EXPECT_EQ(message.rfind("SDL error during initialization: ", 0), 0u) << message;
        EXPECT_GT(message.size(), std::strlen("SDL error during initialization: "));
    }
    // A variable that was unset must be removed again, since an empty value is not the same as
    // none.
    if (saved)
        setenv("SDL_VIDEODRIVER", savedValue.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

TEST(SDLBackendStart, ScreenDepthIsZeroInC1And16Otherwise) {
    const int saved = engine.version;
    // Never started: the depth needs no window and follows engine.version at the time of each
    // call.
    SDLBackend backend;
    for (auto [version, depth] : {std::pair{1, 0}, std::pair{2, 16}, std::pair{3, 16}}) {
        engine.version = version;
        EXPECT_EQ(backend.screenDepth(), depth) << "version " << version;
    }
    engine.version = saved;
}

TEST_F(SDLFixture, ClockRunsInMilliseconds) {
    uint32_t start = backend.ticks();
    backend.delay(20);
    // Only a lower bound is checked, as a delay may overrun. Unsigned subtraction stays right even
    // if the counter wraps.
    EXPECT_GE(backend.ticks() - start, 20u);
}

TEST_F(SDLFixture, QuitEvent) {
    push(quitEvent());
    BackendEvent e;
    // Starts as another type, so the check shows that the poll really wrote it.
    e.type = eventMouseMove;
    ASSERT_TRUE(backend.pollEvent(e));
    EXPECT_EQ(e.type, eventQuit);
    EXPECT_FALSE(backend.pollEvent(e));
}

// Letters and digits have their ASCII codes, as A gives 65 and 0 gives 48. Left and right Shift
// share code 16, so the code alone cannot tell them apart.
TEST_F(SDLFixture, KeysBecomeVirtualKeyCodes) {
    struct Case {
        SDL_Scancode scancode;
        int vk;
    };
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_RETURN, 13},
        {SDL_SCANCODE_RSHIFT, 16},   {SDL_SCANCODE_LSHIFT, 16},
        {SDL_SCANCODE_LCTRL, 17},    {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_SPACE, 32},    {SDL_SCANCODE_PAGEUP, 33},
        {SDL_SCANCODE_LEFT, 37},     {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_INSERT, 45},   {SDL_SCANCODE_DELETE, 46},
        {SDL_SCANCODE_0, 48},        {SDL_SCANCODE_1, 49},
        {SDL_SCANCODE_9, 57},        {SDL_SCANCODE_A, 65},
        {SDL_SCANCODE_Z, 90},        {SDL_SCANCODE_F1, 112},
        {SDL_SCANCODE_F12, 123},     {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    };
    for (const Case& c : cases) {
        push(keyEvent(SDL_KEYDOWN, c.scancode));
        push(keyEvent(SDL_KEYUP, c.scancode));
        BackendEvent e;
        ASSERT_TRUE(backend.pollEvent(e));
        EXPECT_EQ(e.type, eventKeyDown);
        EXPECT_EQ(e.key, c.vk) << SDL_GetScancodeName(c.scancode);
        ASSERT_TRUE(backend.pollEvent(e));
        EXPECT_EQ(e.type, eventKeyUp);
        EXPECT_EQ(e.key, c.vk) << SDL_GetScancodeName(c.scancode);
        // One press and one release give exactly two events, with no extra one such as text input.
        EXPECT_FALSE(backend.pollEvent(e));
    }
}

// The unmapped keys are queued ahead of B, so the first poll must pass over all five in one call
// instead of returning false at the first. Returning false early would end an event pump with
// input still waiting.
TEST_F(SDLFixture, KeysOutsideTheMapAreSkipped) {
    for (SDL_Scancode unmapped :
         {SDL_SCANCODE_KP_5, SDL_SCANCODE_LALT, SDL_SCANCODE_COMMA, SDL_SCANCODE_LGUI})
        push(keyEvent(SDL_KEYDOWN, unmapped));
    push(keyEvent(SDL_KEYUP, SDL_SCANCODE_KP_ENTER));
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_B));
    BackendEvent e;
    ASSERT_TRUE(backend.pollEvent(e));
    EXPECT_EQ(e.type, eventKeyDown);
    EXPECT_EQ(e.key, 66);
    EXPECT_FALSE(backend.pollEvent(e));
}

// translateKey is static and gives -1 for an unmapped scancode, so the whole range can be walked
// without a window. Adding or removing a mapping means changing the expected count too.
TEST(SDLKeyMap, MapsExactly72ScancodesAndEachNameToItsCode) {
    int mapped = 0;
    for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
        if (SDLBackend::translateKey(SDL_Scancode(s)) != -1)
            mapped++;
    }
    EXPECT_EQ(mapped, 72);
    // SDL finds the scancode by the letter's name, and the expected code is the character's own
    // value.
    for (char c = 'A'; c <= 'Z'; c++)
        EXPECT_EQ(SDLBackend::translateKey(SDL_GetScancodeFromName(std::string(1, c).c_str())), c);
    EXPECT_EQ(SDLBackend::translateKey(SDL_SCANCODE_CLEAR), 12);
    EXPECT_EQ(SDLBackend::translateKey(SDL_SCANCODE_PAUSE), 19);
    EXPECT_EQ(SDLBackend::translateKey(SDL_SCANCODE_CAPSLOCK), 20);
    EXPECT_EQ(SDLBackend::translateKey(SDL_SCANCODE_PRINTSCREEN), 42);
    EXPECT_EQ(SDLBackend::translateKey(SDL_SCANCODE_RCTRL), 17);
}

TEST_F(SDLFixture, TextInputCarriesUTF8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Two bytes that make up one UTF-8 character; both must arrive unchanged.
    std::strcpy(event.text.text, "\xC3\xA9");
    push(event);
    BackendEvent e;
    ASSERT_TRUE(backend.pollEvent(e));
    EXPECT_EQ(e.type, eventTextInput);
    EXPECT_EQ(e.text, "\xC3\xA9");
}

// Held buttons are combined as bits, so left and middle together give both masks. An extra button
// adds no bit, but the motion itself is still reported.
TEST_F(SDLFixture, MouseMotionCarriesPositionMotionAndHeldButtons) {
    struct Case {
        Uint32 sdlState;
        int32_t mask;
    };
    const Case cases[] = {
        {0, 0},
        {SDL_BUTTON_LMASK, buttonLeft},
        {SDL_BUTTON_RMASK, buttonRight},
        {SDL_BUTTON_MMASK, buttonMiddle},
        {SDL_BUTTON_LMASK | SDL_BUTTON_MMASK, buttonLeft | buttonMiddle},
        {SDL_BUTTON_X1MASK, 0},
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = 120;
        event.motion.y = 340;
        event.motion.xrel = -5;
        event.motion.yrel = 7;
        event.motion.state = c.sdlState;
        push(event);
        BackendEvent e;
        ASSERT_TRUE(backend.pollEvent(e));
        EXPECT_EQ(e.type, eventMouseMove);
        EXPECT_EQ(e.x, 120);
        EXPECT_EQ(e.y, 340);
        EXPECT_EQ(e.xrel, -5);
        EXPECT_EQ(e.yrel, 7);
        EXPECT_EQ(e.button, c.mask) << "SDL state " << c.sdlState;
        EXPECT_FALSE(backend.pollEvent(e));
    }
}

// Events of the extra buttons stand before and between the wanted ones, which shows that skipping
// them neither ends polling nor disturbs the order.
TEST_F(SDLFixture, ButtonsLeftMiddleRightAndNoOthers) {
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
    push(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 1, 1));
    push(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 30, 40));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 50, 60));
    struct Expected {
        BackendEventType type;
        int32_t button, x, y;
    };
    for (Expected want :
         {Expected{eventButtonDown, buttonLeft, 10, 20}, Expected{eventButtonUp, buttonMiddle, 30, 40},
          Expected{eventButtonDown, buttonRight, 50, 60}}) {
        BackendEvent e;
        ASSERT_TRUE(backend.pollEvent(e));
        EXPECT_EQ(e.type, want.type);
        EXPECT_EQ(e.button, want.button);
        EXPECT_EQ(e.x, want.x);
        EXPECT_EQ(e.y, want.y);
    }
    BackendEvent e;
    EXPECT_FALSE(backend.pollEvent(e));
}

TEST_F(SDLFixture, WheelIsAButtonPressThatLeavesThePositionAlone) {
    // A vertical movement of zero gives no event, so the first poll already returns the wheel-up
    // press.
    push(wheelEvent(0));
    push(wheelEvent(1));
    // Only the sign counts: three steps down in one SDL event become a single press.
    push(wheelEvent(-3));
    BackendEvent e; // one record for the whole pump, as the engine keeps it
    e.x = 123;
    e.y = 456;
    ASSERT_TRUE(backend.pollEvent(e));
    EXPECT_EQ(e.type, eventButtonDown);
    EXPECT_EQ(e.button, buttonWheelUp);
    ASSERT_TRUE(backend.pollEvent(e));
    EXPECT_EQ(e.type, eventButtonDown);
    EXPECT_EQ(e.button, buttonWheelDown);
    // The wheel events leave x and y unwritten, so the record still holds the last known pointer
    // position.
    EXPECT_EQ(e.x, 123);
    EXPECT_EQ(e.y, 456);
    EXPECT_FALSE(backend.pollEvent(e));
}

TEST_F(SDLFixture, ResizeEventResizesTheMainTargetFirst) {
    SDL_Event moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    moved.window.windowID = SDL_GetWindowID(backend.sdlWindow());
    // A window event other than a resize is skipped, so the first poll returns the resize queued
    // after it.
    push(moved);
    SDL_Event resized = moved;
    resized.window.event = SDL_WINDOWEVENT_RESIZED;
    resized.window.data1 = 640;
    resized.window.data2 = 480;
    push(resized);

    BackendEvent e;
    ASSERT_TRUE(backend.pollEvent(e));
    EXPECT_EQ(e.type, eventResize);
    EXPECT_EQ(e.x, 640);
    EXPECT_EQ(e.y, 480);
    // The target already has its new size when the poll returns, so whoever handles the event can
    // draw at once.
    EXPECT_EQ(screen->getWidth(), 640u);
    EXPECT_EQ(screen->getHeight(), 480u);
    int w = 0, h = 0;
    SDL_GetWindowSize(backend.sdlWindow(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(backend.resizeCalls, 0);  // the SDL backend's own resize, not a derived one
    EXPECT_FALSE(backend.pollEvent(e)); // the size change SDL reports in turn is skipped

    // Drawing goes on in the resized window.
    screen->renderImage(solid24(1, 1, {255, 0, 0}), 0, 639, 479, false, 0, false, false);
    // This is the last pixel of a 640 by 480 target, and it lies outside the old height of neither
    // size but at the new right and bottom edges.
    EXPECT_EQ(pixel(639, 479), (Colour{255, 0, 0}));
}

TEST_F(SDLFixture, KeyDownAnswersForEitherShiftOrCtrlKey) {
    EXPECT_FALSE(backend.keyDown(16));
    {
        // Each block has its own holder, so its keys are released at the closing brace, before the
        // next check.
        HeldKeys keys;
        keys.hold(SDL_SCANCODE_RSHIFT);
        EXPECT_TRUE(backend.keyDown(16));
        EXPECT_FALSE(backend.keyDown(17));
    }
    {
        HeldKeys keys;
        keys.hold(SDL_SCANCODE_LSHIFT);
        keys.hold(SDL_SCANCODE_LCTRL);
        keys.hold(SDL_SCANCODE_KP_4); // not in the map, so no code answers for it
        EXPECT_TRUE(backend.keyDown(16));
        EXPECT_TRUE(backend.keyDown(17));
        EXPECT_FALSE(backend.keyDown(100));
        // Code 37 belongs to the left arrow, and holding keypad 4 must not count as that key.
        EXPECT_FALSE(backend.keyDown(37));
    }
    // No key is held once both blocks have ended, so the answer follows the current state and is
    // not remembered.
    EXPECT_FALSE(backend.keyDown(16));
}
