// The Qt backend: SDL's picture painted into the view, Qt's input queued for the engine, and
// Qt's event loop as the main loop.
#include "backends/qtgui/QtBackend.h"

#include "backends/AudioBackend.h"
#include "backends/qtgui/QtBramvel.h"
#include "engine/Engine.h"
#include "engine/platform.h"
#include "fileformats/creaturesException.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace {

struct QtKeyMapEntry {
    int qtkey;
    int vk;
};

/// Qt's keys that are not letters or digits, and the Windows virtual-key codes the games
/// know them by. Keys missing here (Space, Alt, Meta, punctuation) give no key events.
constexpr QtKeyMapEntry qtKeyMap[] = {
    {Qt::Key_Escape, 27},   {Qt::Key_Tab, 9},       {Qt::Key_Backspace, 8}, {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},    {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},   {Qt::Key_Pause, 19},
    {Qt::Key_Print, 42},    {Qt::Key_Clear, 12},    {Qt::Key_Home, 36},     {Qt::Key_End, 35},
    {Qt::Key_Left, 37},     {Qt::Key_Up, 38},       {Qt::Key_Right, 39},    {Qt::Key_Down, 40},
    {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_Shift, 16},    {Qt::Key_Control, 17},
    {Qt::Key_CapsLock, 20}, {Qt::Key_NumLock, 144},
};
static_assert(std::size(qtKeyMap) == 22);

const char* const fatalCaption = "bramvel - Fatal exception encountered:";

/// Qt ends the process when its platform plugin cannot start. While the application is being
/// built that ending goes through the same report as every other fatal error.
void reportQtStartFailure(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    if (engine.audio)
        engine.audio->shutdown();
    platform::showFatalError(fatalCaption, "The Qt window could not be opened (" + message.toStdString() +
                                               "); run without a window with -k null");
    std::_Exit(1);
}

/// Throws when Qt would find no display to open its window on.
void requireDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY"))
        return;
    throw creaturesException("The Qt backend found no display (DISPLAY is not set); run without a window "
                             "with -k null, or set QT_QPA_PLATFORM=offscreen");
}

} // namespace

/// Read by LeakSanitizer in sanitizer builds, unused otherwise. Qt's platform plugins and the
/// system libraries under them keep a few objects until the process ends (the offscreen screen,
/// X connections, fonts); leaks of anything the engine allocates itself are still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n"
           "leak:libqxcb.so\n"
           "leak:libQt5XcbQpa.so\n"
           "leak:libQt5Gui.so\n"
           "leak:libQt5Core.so\n"
           "leak:libQt5Widgets.so\n"
           "leak:libQt5DBus.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libxcb\n"
           "leak:libX11.so\n";
}

QtBackend::QtBackend() = default;

QtBackend::~QtBackend() {
    events.clear();
}

void QtBackend::shutdown() {
    if (widget)
        SDLBackend::shutdown();
}

bool QtBackend::pollEvent(BackendEvent& event) {
    if (widget) {
        // SDL's dummy driver has no input worth reading: drain its queue, quit requests too.
        BackendEvent dropped;
        while (SDLBackend::pollEvent(dropped)) {
        }
    }
    if (events.empty())
        return false;
    event = std::move(events.front());
    events.pop_front();
    return true;
}

bool QtBackend::keyDown(int key) {
    if (key < 0 || key > 255)
        return false;
    return keystate[size_t(key)] != 0;
}

int QtBackend::screenDepth() {
    return widget && widget->depth() == 16 ? 16 : 24;
}

void QtBackend::setup(QWidget* viewport) {
    widget = viewport;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDLBackend::init();
    widget->setCursor(Qt::BlankCursor);
}

void QtBackend::pushEvent(const BackendEvent& event) {
    events.push_back(event);
}

void QtBackend::handleKeyEvent(QKeyEvent* event, bool pressed) {
    int vk = translateQtKey(event->key());
    if (vk != -1) {
        keystate[size_t(vk)] = pressed ? 1 : 0;
        BackendEvent key;
        key.type = pressed ? eventKeyDown : eventKeyUp;
        key.key = vk;
        pushEvent(key);
    }
    if (pressed) {
        QByteArray text = event->text().toUtf8();
        if (!text.isEmpty()) {
            BackendEvent typed;
            typed.type = eventTextInput;
            typed.text = text.toStdString();
            pushEvent(typed);
        }
    }
}

void QtBackend::handleInputMethodEvent(QInputMethodEvent* event) {
    QByteArray text = event->commitString().toUtf8();
    if (text.isEmpty())
        return;
    BackendEvent typed;
    typed.type = eventTextInput;
    typed.text = text.toStdString();
    pushEvent(typed);
}

void QtBackend::resized(int width, int height) {
    resize(width, height);
    BackendEvent event;
    event.type = eventResize;
    event.x = width;
    event.y = height;
    pushEvent(event);
}

std::pair<int, int> QtBackend::surfaceSize() const {
    if (!window)
        return {0, 0};
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return {0, 0};
    return {surface->w, surface->h};
}

void QtBackend::renderToWidget() {
    needsrender = false;
    if (!window || !widget)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return;
    // Qt's RGB32 wants the unused top byte of every pixel at 0xFF; SDL leaves it as it likes.
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < surface->h; y++) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(surface->pitch));
        for (int x = 0; x < surface->w; x++)
            row[x] |= 0xFF000000u;
    }
    // Wrapped, not copied: the image lives only while it is painted.
    QImage image(pixels, surface->w, surface->h, surface->pitch, QImage::Format_RGB32);
    QPainter painter(widget);
    painter.drawImage(0, 0, image);
}

int QtBackend::translateQtKey(int qtkey) {
    if ((qtkey >= Qt::Key_0 && qtkey <= Qt::Key_9) || (qtkey >= Qt::Key_A && qtkey <= Qt::Key_Z))
        return qtkey;
    if (qtkey >= Qt::Key_F1 && qtkey <= Qt::Key_F12)
        return 112 + (qtkey - Qt::Key_F1);
    for (const QtKeyMapEntry& entry : qtKeyMap) {
        if (entry.qtkey == qtkey)
            return entry.vk;
    }
    return -1;
}

void QtBackend::failInsideLoop(std::exception_ptr error) {
    if (!loopError)
        loopError = std::move(error);
    QCoreApplication::exit(1);
}

int QtBackend::run(int argc, char** argv) {
    requireDisplay();
    // QApplication keeps a reference to the count for its whole life.
    int qtArgc = argc;
    QtMessageHandler previous = qInstallMessageHandler(reportQtStartFailure);
    QApplication application(qtArgc, argv);
    qInstallMessageHandler(previous);

    return runWindow();
}

int QtBackend::runWindow() {
    auto self = std::dynamic_pointer_cast<QtBackend>(engine.backend);
    if (!self)
        throw creaturesException("The Qt main loop was started for another backend.");
    int result = 0;
    {
        QtBramvel window(self);
        window.show();
        result = QApplication::exec();
    }
    if (loopError) {
        std::exception_ptr error = std::exchange(loopError, nullptr);
        std::rethrow_exception(error);
    }
    return result;
}
