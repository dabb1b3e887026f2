// The world view: painting at the backend's size, input events to the backend's queue, and
// scroll bars that follow and move the main camera.
#include "backends/qtgui/bramvelView.h"

#include "backends/qtgui/QtBackend.h"
#include "engine/Engine.h"
#include "world/MetaRoom.h"
#include "world/World.h"

#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <exception>

namespace {

/// The engine's bit for one Qt mouse button; 0 for buttons the games do not know.
int32_t engineButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return buttonLeft;
    case Qt::RightButton: return buttonRight;
    case Qt::MiddleButton: return buttonMiddle;
    default: return 0;
    }
}

} // namespace

bramvelView::bramvelView(QWidget* parent, std::shared_ptr<QtBackend> b)
    : QAbstractScrollArea(parent), backend(std::move(b)) {
    // The frame covers the whole viewport, so nothing needs erasing before it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    backend->setup(viewport());
    setFocusPolicy(Qt::StrongFocus);
    // Moves arrive without a held button too: the hand follows the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    QPoint at = mapFromGlobal(QCursor::pos());
    lastx = at.x();
    lasty = at.y();
}

bramvelView::~bramvelView() = default;

template <class Work>
void bramvelView::guarded(Work&& work) {
    try {
        work();
    } catch (...) {
        backend->failInsideLoop(std::current_exception());
    }
}

bramvelView::MetaRoomShape bramvelView::shapeOfCameraMetaRoom() {
    MetaRoomShape shape;
    if (MetaRoom* m = engine.camera->getMetaRoom()) {
        shape.present = true;
        shape.id = m->id;
        shape.x = m->x;
        shape.y = m->y;
        shape.width = m->width;
        shape.height = m->height;
        shape.wraps = m->wraps;
    }
    return shape;
}

void bramvelView::followMetaRoom() {
    MetaRoomShape now = shapeOfCameraMetaRoom();
    if (now == current)
        return;
    current = now;
    updateScrollbars();
}

void bramvelView::updateScrollbars() {
    MetaRoom* m = engine.camera->getMetaRoom();
    if (!m)
        return;
    // Qt keeps a maximum below the minimum at the minimum.
    int width = int(m->width), height = int(m->height);
    horizontalScrollBar()->setRange(0, m->wraps ? width : width - viewport()->width());
    verticalScrollBar()->setRange(0, height - viewport()->height());
}

void bramvelView::setScrollValues(int horizontal, int vertical) {
    // Set one at a time, the first bar would move the camera with the other's old value.
    settingValues = true;
    horizontalScrollBar()->setValue(horizontal);
    verticalScrollBar()->setValue(vertical);
    settingValues = false;
    if (horizontalScrollBar()->value() != horizontal || verticalScrollBar()->value() != vertical)
        moveCameraToBars();
}

void bramvelView::scrollContentsBy(int, int) {
    // Nothing in the viewport scrolls: the next frame shows the camera's new place.
    if (settingValues)
        return;
    moveCameraToBars();
}

void bramvelView::moveCameraToBars() {
    if (!current.present)
        return;
    guarded([&] {
        MetaRoom* m = world.map.getMetaRoom(current.id);
        if (!m)
            return;
        engine.camera->moveTo(int32_t(m->x) + horizontalScrollBar()->value(),
                              int32_t(m->y) + verticalScrollBar()->value(), false);
    });
}

void bramvelView::queueButton(QMouseEvent* event, bool pressed) {
    int32_t button = engineButton(event->button());
    if (!button)
        return;
    BackendEvent e;
    e.type = pressed ? eventButtonDown : eventButtonUp;
    e.x = event->pos().x();
    e.y = event->pos().y();
    e.button = button;
    backend->pushEvent(e);
}

void bramvelView::mousePressEvent(QMouseEvent* event) {
    guarded([&] { queueButton(event, true); });
}

void bramvelView::mouseReleaseEvent(QMouseEvent* event) {
    guarded([&] { queueButton(event, false); });
}

void bramvelView::mouseMoveEvent(QMouseEvent* event) {
    guarded([&] {
        BackendEvent e;
        e.type = eventMouseMove;
        e.x = event->pos().x();
        e.y = event->pos().y();
        e.xrel = e.x - lastx;
        e.yrel = e.y - lasty;
        Qt::MouseButtons held = event->buttons();
        e.button = (held & Qt::LeftButton ? buttonLeft : 0) | (held & Qt::RightButton ? buttonRight : 0) |
                   (held & Qt::MiddleButton ? buttonMiddle : 0);
        lastx = e.x;
        lasty = e.y;
        backend->pushEvent(e);
    });
}

void bramvelView::wheelEvent(QWheelEvent* event) {
    guarded([&] {
        QPoint delta = event->angleDelta();
        int amount = delta.y() != 0 ? delta.y() : delta.x();
        BackendEvent e;
        e.type = eventButtonDown;
        e.button = amount < 0 ? buttonWheelDown : buttonWheelUp;
        e.x = int32_t(event->position().x());
        e.y = int32_t(event->position().y());
        backend->pushEvent(e);
    });
}

void bramvelView::keyPressEvent(QKeyEvent* event) {
    guarded([&] { backend->handleKeyEvent(event, true); });
}

void bramvelView::keyReleaseEvent(QKeyEvent* event) {
    guarded([&] { backend->handleKeyEvent(event, false); });
}

void bramvelView::inputMethodEvent(QInputMethodEvent* event) {
    guarded([&] { backend->handleInputMethodEvent(event); });
}

bool bramvelView::focusNextPrevChild(bool) {
    return false;
}

void bramvelView::resizeEvent(QResizeEvent*) {
    guarded([&] {
        int w = viewport()->width(), h = viewport()->height();
        backend->resized(w, h);
        lastwidth = w;
        lastheight = h;
        updateScrollbars();
        horizontalScrollBar()->setPageStep(width());
        verticalScrollBar()->setPageStep(height());
    });
}

void bramvelView::paintEvent(QPaintEvent*) {
    // A frame at any other size than the SDL surface's would be cut or stretched; the resize
    // that brings the sizes together comes with a paint of its own.
    if (lastwidth == 0 || viewport()->width() != lastwidth || viewport()->height() != lastheight)
        return;
    guarded([&] {
        engine.drawMainView();
        backend->renderToWidget();
    });
}
