// The world view: mouse and wheel records, scroll ranges from the camera's metaroom, scroll
// bars that move the camera, and a metaroom replaced under the view.
#include "qtgui/qtFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace qttest;

namespace {

using WorldViewTest = QtTest;

// Delivers the event synchronously through sendEvent, so whatever the view queues for it is there
// to drain as soon as this returns. `button` is the button that changed, NoButton for a plain
// move, while `held` is the set still down after the event.
void sendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, to->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

// The delta goes into the vertical angle with an empty pixel delta, as from an ordinary mouse
// wheel, where one notch is 120 and a positive value turns away from the user.
void sendWheel(QWidget* to, QPoint at, int delta) {
    QWheelEvent event(QPointF(at), QPointF(to->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(to, &event);
}

} // namespace

TEST_F(WorldViewTest, MovesCarryTheMotionSinceTheLastPositionAndTheHeldButtons) {
    auto view = plainView();
    QWidget* vp = view->viewport();
    sendMouse(vp, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    // The first move only fixes the last position at (10, 10); its own record is thrown away
    // because its relative motion depends on where the pointer was before.
    drain();
    sendMouse(vp, QEvent::MouseMove, {13, 8}, Qt::NoButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseMove, {20, 30}, Qt::NoButton, Qt::RightButton | Qt::MiddleButton);
    std::vector<BackendEvent> events = drain();
    // An assertion that stops the test, since the indexing below would run past the end of a
    // shorter vector.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, eventMouseMove);
    // From (10, 10) to (13, 8) is 3 right and 2 up, hence -2; the held left button is 1.
    EXPECT_EQ(std::vector<int>({events[0].x, events[0].y, events[0].xrel, events[0].yrel, events[0].button}),
              std::vector<int>({13, 8, 3, -2, 1}));
    // Motion counts from the previous move, not the first: 20 - 13 = 7 and 30 - 8 = 22. Held
    // buttons add up, right 2 plus middle 4 giving 6.
    EXPECT_EQ(std::vector<int>({events[1].x, events[1].y, events[1].xrel, events[1].yrel, events[1].button}),
              std::vector<int>({20, 30, 7, 22, 6}));
}

TEST_F(WorldViewTest, ButtonsQueuePressesAndReleasesOfLeftRightAndMiddleOnly) {
    auto view = plainView();
    QWidget* vp = view->viewport();
    drain();
    sendMouse(vp, QEvent::MouseButtonPress, {100, 50}, Qt::RightButton, Qt::RightButton);
    sendMouse(vp, QEvent::MouseButtonPress, {5, 6}, Qt::BackButton, Qt::BackButton);
    sendMouse(vp, QEvent::MouseButtonRelease, {5, 6}, Qt::BackButton, Qt::NoButton);
    sendMouse(vp, QEvent::MouseButtonPress, {7, 8}, Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(vp, QEvent::MouseButtonRelease, {9, 11}, Qt::LeftButton, Qt::NoButton);
    std::vector<BackendEvent> events = drain();
    // Five events went in; the back button's press and release must leave no record.
    ASSERT_EQ(events.size(), 3u);
    struct Expected {
        int type, x, y, button;
    };
    // The final release reports button 1 although no button is held any more, so the value has to
    // come from the button that changed.
    const Expected expected[] = {
        {eventButtonDown, 100, 50, 2}, {eventButtonDown, 7, 8, 4}, {eventButtonUp, 9, 11, 1}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, expected[i].type);
        EXPECT_EQ(events[i].x, expected[i].x);
        EXPECT_EQ(events[i].y, expected[i].y);
        EXPECT_EQ(events[i].button, expected[i].button);
    }
}

TEST_F(WorldViewTest, TheWheelForwardIsButton8AndBackButton16WithoutARelease) {
    auto view = plainView();
    drain();
    sendWheel(view->viewport(), {30, 40}, 120);
    sendWheel(view->viewport(), {31, 41}, -120);
    std::vector<BackendEvent> events = drain();
    // Exactly one record per wheel event: a release queued after each press would make four.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, eventButtonDown);
    EXPECT_EQ(events[0].button, 8);
    EXPECT_EQ(events[0].x, 30);
    EXPECT_EQ(events[0].y, 40);
    EXPECT_EQ(events[1].type, eventButtonDown);
    EXPECT_EQ(events[1].button, 16);
    EXPECT_EQ(events[1].x, 31);
}

TEST_F(WorldViewTest, ScrollRangesFollowTheMetaroomAndTheViewport) {
    struct Case {
        uint32_t width, height;
        bool wraps;
        int horizontal, vertical;
    };
    // With an 800 by 600 viewport a bar ends at the metaroom's size less the viewport's: 8352 -
    // 800 = 7552 and 1200 - 600 = 600. A wrapping metaroom keeps its full width of 8352 as the
    // horizontal maximum, but its height is still reduced. In the last case 500 - 600 is negative
    // and becomes 0.
    const Case cases[] = {
        {8352, 1200, true, 8352, 600},
        {8352, 1200, false, 7552, 600},
        // A viewport taller than the metaroom leaves 0 as the only value.
        {1000, 500, false, 200, 0},
    };
    auto view = plainView();
    view->show();
    view->resize(800, 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        world.map.reset();
        cameraMetaRoom(0, c.width, c.height, c.wraps);
        // Has to come after the camera enters the new metaroom, because the ranges are taken from
        // there.
        view->followMetaRoom();
        EXPECT_EQ(view->horizontalScrollBar()->minimum(), 0);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), c.horizontal);
        EXPECT_EQ(view->verticalScrollBar()->minimum(), 0);
        EXPECT_EQ(view->verticalScrollBar()->maximum(), c.vertical);
        EXPECT_EQ(view->horizontalScrollBar()->pageStep(), 800);
    }
}

TEST_F(WorldViewTest, DraggingTheBarsMovesTheCameraInsideTheMetaroom) {
    auto view = plainView();
    view->show();
    view->resize(800, 600);
    cameraMetaRoom(0, 8352, 1200, false);
    view->followMetaRoom();
    view->verticalScrollBar()->setValue(250);
    view->horizontalScrollBar()->setValue(1000);
    // Checked after both bars have moved, so the horizontal change must also have kept the y of
    // 250.
    EXPECT_EQ(engine.camera->x, 1000);
    EXPECT_EQ(engine.camera->y, 250);

    // In a metaroom further right the bars count from its left edge.
    world.map.reset();
    cameraMetaRoom(10000, 3000, 1200, false);
    view->followMetaRoom();
    view->horizontalScrollBar()->setValue(500);
    EXPECT_EQ(engine.camera->x, 10500);

    // Values set from the camera leave it alone, unless a bar had to bound one.
    view->setScrollValues(700, 300);
    // Had the bar's new value of 700 been passed on, the camera would now be at 10700.
    EXPECT_EQ(engine.camera->x, 10500);
    // The bar's maximum is 3000 - 800 = 2200, so 9000 is cut to that and the camera follows to
    // 10000 + 2200 = 12200, keeping bar and camera in agreement.
    view->setScrollValues(9000, 300);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 2200);
    EXPECT_EQ(engine.camera->x, 12200);
    EXPECT_EQ(engine.camera->y, 300);
}

TEST_F(WorldViewTest, AMetaroomRebuiltAfterTheMapIsClearedGetsNewScrollRanges) {
    auto view = plainView();
    view->show();
    view->resize(800, 600);
    cameraMetaRoom(0, 8352, 1200, false);
    view->followMetaRoom();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 7552);

    // What MAPK and then ADDM do: the old metaroom is freed and another one takes its place.
    world.map.reset();
    // Same origin as the freed metaroom, so the new size alone shows in the ranges: 2000 - 800 =
    // 1200 and 900 - 600 = 300.
    cameraMetaRoom(0, 2000, 900, false);
    view->followMetaRoom();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 1200);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 300);
    view->horizontalScrollBar()->setValue(700);
    EXPECT_EQ(engine.camera->x, 700);

    // Without any metaroom a bar's change is ignored.
    world.map.reset();
    view->followMetaRoom();
    // Read after followMetaRoom, so that the comparison covers the bar's change alone.
    int32_t before = engine.camera->x;
    view->horizontalScrollBar()->setValue(100);
    EXPECT_EQ(engine.camera->x, before);
}
