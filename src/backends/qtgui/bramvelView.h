// The world view: the widget the world is painted into, whose scroll bars move the main camera.
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>

class QtBackend;

/// Shows the world in its viewport, turns Qt's mouse, wheel, key and input-method events into
/// the backend's queued events, and keeps its scroll bars on the main camera's place inside
/// the camera's metaroom.
class bramvelView : public QAbstractScrollArea {
    Q_OBJECT

public:
    /// Sets the backend's SDL part up for the viewport.
    bramvelView(QWidget* parent, std::shared_ptr<QtBackend> backend);
    ~bramvelView() override;

    /// Takes the main camera's metaroom as the current one, with new scroll ranges, when it
    /// is another metaroom than the current one.
    void followMetaRoom();
    /// Scroll ranges from the main camera's metaroom and the viewport's size.
    void updateScrollbars();
    /// Puts both bars on the camera's place in its metaroom. The camera moves only when a bar
    /// had to bound the value, and then once, to where both bars show.
    void setScrollValues(int horizontal, int vertical);

    /// The size last passed to the backend; 0 by 0 before the first resize.
    int lastWidth() const { return lastwidth; }
    int lastHeight() const { return lastheight; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    /// Tab and Backtab are game keys here, not focus moves.
    bool focusNextPrevChild(bool next) override;

private:
    /// What the scroll bars were set up for. A metaroom is known by its id and its bounds, not
    /// by its address: the map may replace its metarooms (MAPK, then ADDM) at any tick.
    struct MetaRoomShape {
        bool present = false;
        int32_t id = 0;
        uint32_t x = 0, y = 0, width = 0, height = 0;
        bool wraps = false;
        bool operator==(const MetaRoomShape&) const = default;
    };
    static MetaRoomShape shapeOfCameraMetaRoom();

    /// Queues a button press or release; other buttons than left, right and middle queue nothing.
    void queueButton(QMouseEvent* event, bool pressed);
    /// Moves the main camera to where the bars show in the current metaroom.
    void moveCameraToBars();
    /// Runs an event handler's work; an error ends the event loop and reaches the entry point.
    template <class Work>
    void guarded(Work&& work);

    std::shared_ptr<QtBackend> backend;
    int lastx = 0, lasty = 0;
    MetaRoomShape current;
    int lastwidth = 0, lastheight = 0;
    /// Set while `setScrollValues` moves the bars: the camera is there already.
    bool settingValues = false;
};
