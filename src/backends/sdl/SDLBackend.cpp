// The SDL2 backend: window, software renderer, clock, input events and image drawing.
#include "backends/sdl/SDLBackend.h"

#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "images/creaturesImage.h"

#include <SDL2_gfxPrimitives.h>

#include <iostream>
#include <iterator>
#include <string>

namespace {

struct KeyMapEntry {
    SDL_Scancode scancode;
    int vk;
};

/// SDL scancodes and the Windows virtual-key codes the games know them by, searched in order.
/// Keys missing here (the keypad, punctuation, Alt, the Windows keys) give no key events.
constexpr KeyMapEntry keyMap[] = {
    {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9},       {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_RETURN, 13},   {SDL_SCANCODE_RSHIFT, 16},   {SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_RCTRL, 17},    {SDL_SCANCODE_LCTRL, 17},    {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20}, {SDL_SCANCODE_ESCAPE, 27},   {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},   {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36},     {SDL_SCANCODE_LEFT, 37},     {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},    {SDL_SCANCODE_DOWN, 40},     {SDL_SCANCODE_PRINTSCREEN, 42},
    {SDL_SCANCODE_INSERT, 45},   {SDL_SCANCODE_DELETE, 46},   {SDL_SCANCODE_0, 48},
    {SDL_SCANCODE_1, 49},        {SDL_SCANCODE_2, 50},        {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52},        {SDL_SCANCODE_5, 53},        {SDL_SCANCODE_6, 54},
    {SDL_SCANCODE_7, 55},        {SDL_SCANCODE_8, 56},        {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_A, 65},        {SDL_SCANCODE_B, 66},        {SDL_SCANCODE_C, 67},
    {SDL_SCANCODE_D, 68},        {SDL_SCANCODE_E, 69},        {SDL_SCANCODE_F, 70},
    {SDL_SCANCODE_G, 71},        {SDL_SCANCODE_H, 72},        {SDL_SCANCODE_I, 73},
    {SDL_SCANCODE_J, 74},        {SDL_SCANCODE_K, 75},        {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77},        {SDL_SCANCODE_N, 78},        {SDL_SCANCODE_O, 79},
    {SDL_SCANCODE_P, 80},        {SDL_SCANCODE_Q, 81},        {SDL_SCANCODE_R, 82},
    {SDL_SCANCODE_S, 83},        {SDL_SCANCODE_T, 84},        {SDL_SCANCODE_U, 85},
    {SDL_SCANCODE_V, 86},        {SDL_SCANCODE_W, 87},        {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 89},        {SDL_SCANCODE_Z, 90},        {SDL_SCANCODE_F1, 112},
    {SDL_SCANCODE_F2, 113},      {SDL_SCANCODE_F3, 114},      {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116},      {SDL_SCANCODE_F6, 117},      {SDL_SCANCODE_F7, 118},
    {SDL_SCANCODE_F8, 119},      {SDL_SCANCODE_F9, 120},      {SDL_SCANCODE_F10, 121},
    {SDL_SCANCODE_F11, 122},     {SDL_SCANCODE_F12, 123},     {SDL_SCANCODE_NUMLOCKCLEAR, 144},
};
static_assert(std::size(keyMap) == 72);

[[noreturn]] void failInit() {
    throw creaturesException(std::string("SDL error during initialization: ") + SDL_GetError());
}

/// SDL's held-button mask as the engine's: left 1, right 2, middle 4.
int32_t heldButtons(Uint32 state) {
    int32_t mask = 0;
    if (state & SDL_BUTTON_LMASK)
        mask |= buttonLeft;
    if (state & SDL_BUTTON_RMASK)
        mask |= buttonRight;
    if (state & SDL_BUTTON_MMASK)
        mask |= buttonMiddle;
    return mask;
}

/// An SDL surface over the frame's pixels, without copying them, or null when SDL refuses.
/// The pixels must outlive the surface.
SDL_Surface* wrapFrame(const creaturesImage& image, unsigned frame,
                       const std::array<SDL_Color, 256>& palette) {
    int w = image.width(frame), h = image.height(frame);
    // SDL only reads through the pointer: the surface becomes a texture and is freed.
    void* pixels = const_cast<uint8_t*>(image.data(frame).data());
    switch (image.format()) {
    case if_8bit: {
        SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels, w, h, 8, w, 0, 0, 0, 0);
        if (!surface)
            return nullptr;
        std::array<SDL_Color, 256> colours = palette;
        if (image.hasCustomPalette()) {
            // The fourth byte of an image's palette is no alpha value (bitmaps leave it 0),
            // so every colour is opaque.
            const uint8_t* custom = image.getCustomPalette();
            for (unsigned i = 0; i < 256; i++)
                colours[i] = {custom[4 * i], custom[4 * i + 1], custom[4 * i + 2], 255};
        }
        SDL_SetPaletteColors(surface->format->palette, colours.data(), 0, 256);
        return surface;
    }
    case if_16bit_555: return SDL_CreateRGBSurfaceFrom(pixels, w, h, 16, 2 * w, 0x7C00, 0x03E0, 0x001F, 0);
    case if_16bit_565: return SDL_CreateRGBSurfaceFrom(pixels, w, h, 16, 2 * w, 0xF800, 0x07E0, 0x001F, 0);
    case if_24bit: return SDL_CreateRGBSurfaceFrom(pixels, w, h, 24, 3 * w, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    }
    return nullptr;
}

} // namespace

SDLRenderTarget::SDLRenderTarget(SDLBackend* parent, SDL_Texture* texture, int width, int height)
    : parent(parent), texture(texture), width(width), height(height) {
    // Until a game palette arrives, 8-bit images show as shades of grey: index 0 black,
    // 255 white, so they stay visible and distinguishable.
    for (unsigned i = 0; i < 256; i++)
        palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
}

void SDLRenderTarget::beginDrawing() {
    SDL_SetRenderTarget(parent->renderer, texture);
}

void SDLRenderTarget::endDrawing() {
    SDL_SetRenderTarget(parent->renderer, nullptr);
}

void SDLRenderTarget::renderImage(const std::shared_ptr<creaturesImage>& image, unsigned frame, int32_t x,
                                  int32_t y, bool trans, uint8_t transparency, bool mirror, bool background) {
    int32_t w = image->width(frame), h = image->height(frame);
    if (x >= width || y >= height || x + w <= 0 || y + h <= 0)
        return;

    SDL_Surface* surface = wrapFrame(*image, frame, palette);
    if (!surface)
        return;
    if (!background)
        SDL_SetColorKey(surface, SDL_TRUE, 0);
    SDL_Texture* drawn = SDL_CreateTextureFromSurface(parent->renderer, surface);
    SDL_FreeSurface(surface);
    if (!drawn)
        return;
    if (trans)
        SDL_SetTextureAlphaMod(drawn, uint8_t(255 - transparency));

    beginDrawing();
    SDL_Rect destination{x, y, w, h};
    SDL_RenderCopyEx(parent->renderer, drawn, nullptr, &destination, 0.0, nullptr,
                     mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    endDrawing();
    SDL_DestroyTexture(drawn);
}

void SDLRenderTarget::renderLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    beginDrawing();
    aalineRGBA(parent->renderer, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), uint8_t(colour >> 24),
               uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
    endDrawing();
}

void SDLRenderTarget::blitRenderTarget(RenderTarget* source, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* from = dynamic_cast<SDLRenderTarget*>(source);
    if (!from || from->parent != parent)
        throw creaturesException("Internal error: Tried to blit a render target of another backend.");
    beginDrawing();
    SDL_Rect destination{x, y, w, h};
    SDL_RenderCopy(parent->renderer, from->texture, nullptr, &destination);
    endDrawing();
}

void SDLRenderTarget::renderClear() {
    beginDrawing();
    SDL_SetRenderDrawColor(parent->renderer, 0, 0, 0, 255);
    SDL_RenderClear(parent->renderer);
    endDrawing();
}

void SDLRenderTarget::renderDone() {
    if (this == &parent->mainrendertarget)
        SDL_RenderPresent(parent->renderer);
}

SDLBackend::SDLBackend() : mainrendertarget(this, nullptr, 800, 600) {}

void SDLBackend::init() {
    // The engine catches SIGINT and SIGTERM itself and ends the run the same way on every
    // backend; SDL's own handlers would turn them into quit events instead.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        failInit();

    // A backend set up again (a new view on the same backend) replaces its window.
    destroyWindow();

    std::string title = engine.gamename.empty() ? std::string() : engine.gamename + " - ";
    title += "bramvel (development build)";
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              mainrendertarget.width, mainrendertarget.height, SDL_WINDOW_RESIZABLE);
    // The Qt backend reads the picture out of the window's surface, so the renderer must be
    // the software one, which draws there.
    if (window)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) {
        // Keep SDL's message before tearing down, then leave nothing half made behind.
        std::string error = SDL_GetError();
        if (window)
            SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw creaturesException("SDL error during initialization: " + error);
    }

    // The world draws the hand itself.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
}

int SDLBackend::networkInit() {
    networkingup = true;
    listensocket = std::make_unique<NetworkPort>(
        [](const std::string& request) { return engine.runNetworkScript(request); }, std::cout);
    return listensocket->open();
}

void SDLBackend::handleEvents() {
    if (networkingup)
        serviceNetwork();
}

void SDLBackend::serviceNetwork() {
    if (listensocket)
        listensocket->service();
}

void SDLBackend::shutdown() {
    listensocket.reset();
    networkingup = false;
    destroyWindow();
    SDL_Quit();
}

void SDLBackend::destroyWindow() {
    if (renderer)
        SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    if (window)
        SDL_DestroyWindow(window);
    window = nullptr;
}

bool SDLBackend::pollEvent(BackendEvent& e) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: e.type = eventQuit; return true;

        case SDL_WINDOWEVENT:
            if (event.window.event != SDL_WINDOWEVENT_RESIZED)
                break;
            // The main target has the new size before the engine hears of it. Called
            // directly: a derived backend's resize is for its own view changes.
            SDLBackend::resize(event.window.data1, event.window.data2);
            e.type = eventResize;
            e.x = event.window.data1;
            e.y = event.window.data2;
            return true;

        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int key = translateKey(event.key.keysym.scancode);
            if (key == -1)
                break;
            e.type = event.type == SDL_KEYDOWN ? eventKeyDown : eventKeyUp;
            e.key = key;
            return true;
        }

        case SDL_TEXTINPUT:
            e.type = eventTextInput;
            e.text = event.text.text;
            return true;

        case SDL_MOUSEMOTION:
            e.type = eventMouseMove;
            e.x = event.motion.x;
            e.y = event.motion.y;
            e.xrel = event.motion.xrel;
            e.yrel = event.motion.yrel;
            e.button = heldButtons(event.motion.state);
            return true;

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int32_t button = 0;
            switch (event.button.button) {
            case SDL_BUTTON_LEFT: button = buttonLeft; break;
            case SDL_BUTTON_MIDDLE: button = buttonMiddle; break;
            case SDL_BUTTON_RIGHT: button = buttonRight; break;
            default: break;
            }
            if (!button)
                break;
            e.type = event.type == SDL_MOUSEBUTTONDOWN ? eventButtonDown : eventButtonUp;
            e.x = event.button.x;
            e.y = event.button.y;
            e.button = button;
            return true;
        }

        case SDL_MOUSEWHEEL:
            // The games know the wheel as a button press; the position stays as it was.
            if (event.wheel.y == 0)
                break;
            e.type = eventButtonDown;
            e.button = event.wheel.y > 0 ? buttonWheelUp : buttonWheelDown;
            return true;

        default: break;
        }
    }
    return false;
}

int SDLBackend::translateKey(SDL_Scancode scancode) {
    for (const KeyMapEntry& entry : keyMap) {
        if (entry.scancode == scancode)
            return entry.vk;
    }
    return -1;
}

bool SDLBackend::keyDown(int key) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (const KeyMapEntry& entry : keyMap) {
        if (entry.vk == key && entry.scancode < count && state[entry.scancode])
            return true;
    }
    return false;
}

void SDLBackend::resize(int w, int h) {
    if (window)
        SDL_SetWindowSize(window, w, h);
    mainrendertarget.width = w;
    mainrendertarget.height = h;
}

RenderTarget* SDLBackend::newRenderTarget(int w, int h) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGRA8888, SDL_TEXTUREACCESS_TARGET, w, h);
    auto* target = new SDLRenderTarget(this, texture, w, h);
    // Off-screen targets start with the colours the window has now; the game palette is set
    // once at start-up, before anything draws off screen.
    target->palette = mainrendertarget.palette;
    return target;
}

void SDLBackend::freeRenderTarget(RenderTarget* target) {
    auto* sdlTarget = static_cast<SDLRenderTarget*>(target);
    // Textures go with their renderer, so after shutdown there is nothing left to destroy.
    if (sdlTarget && sdlTarget->texture && renderer)
        SDL_DestroyTexture(sdlTarget->texture);
    delete sdlTarget;
}

void SDLBackend::setPalette(const uint8_t* colours) {
    for (unsigned i = 0; i < 256; i++)
        mainrendertarget.palette[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2], 255};
}

int SDLBackend::screenDepth() {
    return engine.version == 1 ? 0 : 16;
}
