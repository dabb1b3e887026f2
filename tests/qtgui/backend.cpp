// The Qt backend: Qt keys and input-method text to queued events and held keys, the viewport's
// resize reaching SDL, the queue against SDL's own events, and the shutdown before set-up.
#include "qtgui/qtFixture.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include <SDL.h>

#include <gtest/gtest.h>

using namespace qttest;

namespace {

/// One event's fields side by side, for readable comparisons.
struct Record {
    // Positions are left out, so two events that differ only in x or y compare equal here. The
    // defaulted operator== is what lets whole vectors of records be compared.
    int type, key;
    std::string text;
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{type " << r.type << ", key " << r.key << ", text \"" << r.text << "\"}";
}

// Copies each event without filtering, so an event of an unexpected type makes a comparison fail
// instead of going unnoticed.
std::vector<Record> keyRecords(const std::vector<BackendEvent>& events) {
    std::vector<Record> records;
    for (const BackendEvent& e : events)
        records.push_back({e.type, e.key, e.text});
    return records;
}

using QtBackendTest = QtTest;

} // namespace

TEST_F(QtBackendTest, PressingAndReleasingAQueuesKeyDownTextKeyUpAndHoldsTheKeyBetween) {
    auto view = plainView();
    drain();
    QTest::keyPress(view.get(), Qt::Key_A);
    // Read before the queue is drained: the held state has to follow the Qt event itself, not the
    // polling of the queue.
    EXPECT_TRUE(backend->keyDown(65));
    QTest::keyRelease(view.get(), Qt::Key_A);
    EXPECT_FALSE(backend->keyDown(65));
    // QTest supplies lower-case text for a letter key pressed without modifiers, hence "a" beside
    // key code 65. The release adds only the key up.
    std::vector<Record> expected = {{eventKeyDown, 65, ""}, {eventTextInput, 0, "a"}, {eventKeyUp, 65, ""}};
    EXPECT_EQ(keyRecords(drain()), expected);
}

TEST_F(QtBackendTest, KeyPressesGiveKeyRecordsForMappedKeysAndTextWhereQtHasSome) {
    auto view = plainView();
    // The expected list covers the press alone. held is the code that must then read as down, or
    // -1 when the key has none, in which case the release must queue nothing either.
    struct Case {
        Qt::Key key;
        const char* text;
        std::vector<Record> expected;
        int held;
    };
    const Case cases[] = {
        {Qt::Key_A, "A", {{eventKeyDown, 65, ""}, {eventTextInput, 0, "A"}}, 65},
        {Qt::Key_Space, " ", {{eventTextInput, 0, " "}}, -1},
        {Qt::Key_Shift, "", {{eventKeyDown, 16, ""}}, 16},
        {Qt::Key_F5, "", {{eventKeyDown, 116, ""}}, 116},
        {Qt::Key_NumLock, "", {{eventKeyDown, 144, ""}}, 144},
        {Qt::Key_Alt, "", {}, -1},
        {Qt::Key_Tab, "\t", {{eventKeyDown, 9, ""}, {eventTextInput, 0, "\t"}}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        drain();
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromUtf8(c.text));
        QCoreApplication::sendEvent(view.get(), &press);
        EXPECT_EQ(keyRecords(drain()), c.expected);
        if (c.held != -1) {
            EXPECT_TRUE(backend->keyDown(c.held));
        }
        // Releases never carry text.
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, QString::fromUtf8(c.text));
        QCoreApplication::sendEvent(view.get(), &release);
        // Stays empty for Space and Alt, whose held is -1. For the others it gets a single key up,
        // although the release event carries the same text as the press.
        std::vector<Record> up;
        if (c.held != -1)
            up.push_back({eventKeyUp, c.held, ""});
        EXPECT_EQ(keyRecords(drain()), up);
    }
    EXPECT_FALSE(backend->keyDown(32)) << "Space is no key of the games";
}

TEST_F(QtBackendTest, TranslatesQtKeysToVirtualKeyCodes) {
    // Pairs of Qt key and expected code, with -1 for keys that have none. Return and Enter share
    // 13, so the code does not tell them apart.
    const std::pair<int, int> table[] = {
        {Qt::Key_0, 48},        {Qt::Key_9, 57},        {Qt::Key_A, 65},        {Qt::Key_Z, 90},
        {Qt::Key_Escape, 27},   {Qt::Key_Tab, 9},       {Qt::Key_Backspace, 8}, {Qt::Key_Return, 13},
        {Qt::Key_Enter, 13},    {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},   {Qt::Key_Pause, 19},
        {Qt::Key_Print, 42},    {Qt::Key_Clear, 12},    {Qt::Key_Home, 36},     {Qt::Key_End, 35},
        {Qt::Key_Left, 37},     {Qt::Key_Up, 38},       {Qt::Key_Right, 39},    {Qt::Key_Down, 40},
        {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_Shift, 16},    {Qt::Key_Control, 17},
        {Qt::Key_CapsLock, 20}, {Qt::Key_NumLock, 144}, {Qt::Key_F1, 112},      {Qt::Key_F12, 123},
        {Qt::Key_Space, -1},    {Qt::Key_Alt, -1},      {Qt::Key_Meta, -1},     {Qt::Key_F13, -1},
        {Qt::Key_Colon, -1},    {Qt::Key_At, -1},       {Qt::Key_Backtab, -1},  {Qt::Key_ScrollLock, -1},
    };
    for (auto [qtkey, vk] : table)
        EXPECT_EQ(QtBackend::translateQtKey(qtkey), vk) << std::hex << qtkey;
    // These lie between the digits, which end at 57, and the letters, which start at 65. They
    // would slip through if one range check spanned both groups.
    for (int between = 58; between <= 64; between++)
        EXPECT_EQ(QtBackend::translateQtKey(between), -1) << between;
}

TEST_F(QtBackendTest, KeyDownOutsideTheTableReadsAsNotHeld) {
    auto view = plainView();
    QTest::keyPress(view.get(), Qt::Key_Shift);
    EXPECT_TRUE(backend->keyDown(16));
    // -1 is also what translateQtKey returns for an unmapped key, so asking about such a code has
    // to read as not held.
    EXPECT_FALSE(backend->keyDown(-1));
    EXPECT_FALSE(backend->keyDown(256));
    EXPECT_FALSE(backend->keyDown(1000));
}

TEST_F(QtBackendTest, InputMethodCommitsQueueTheirTextAsUtf8AndEmptyOnesNothing) {
    auto view = plainView();
    drain();
    QInputMethodEvent accented;
    accented.setCommitString(QString::fromUtf8("\xC3\xA9"));
    QCoreApplication::sendEvent(view.get(), &accented);
    QInputMethodEvent empty;
    QCoreApplication::sendEvent(view.get(), &empty);
    std::vector<Record> expected = {{eventTextInput, 0, "\xC3\xA9"}};
    EXPECT_EQ(keyRecords(drain()), expected);
}

TEST_F(QtBackendTest, ResizingTheViewportSizesTheSurfaceAndTheMainTargetAndQueuesAResize) {
    auto view = plainView();
    view->show();
    view->resize(640, 480);
    EXPECT_EQ(view->viewport()->size(), QSize(640, 480));
    EXPECT_EQ(backend->surfaceSize(), std::make_pair(640, 480));
    EXPECT_EQ(backend->getMainRenderTarget()->getWidth(), 640u);
    EXPECT_EQ(backend->getMainRenderTarget()->getHeight(), 480u);
    std::vector<BackendEvent> events = drain();
    ASSERT_FALSE(events.empty());
    // Only the last event is checked, because showing the view may queue a resize of its own
    // first.
    EXPECT_EQ(events.back().type, eventResize);
    EXPECT_EQ(events.back().x, 640);
    EXPECT_EQ(events.back().y, 480);
}

TEST_F(QtBackendTest, TheQueueKeepsTheViewsOrderAndDropsSdlsOwnEvents) {
    auto view = plainView();
    drain();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_PushEvent returns 1 when the event was queued, so the false from pollEvent below is not
    // due to a missing event.
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    BackendEvent e;
    EXPECT_FALSE(backend->pollEvent(e)) << "SDL's quit request is not passed on";

    for (int i = 1; i <= 3; i++) {
        BackendEvent pushed;
        pushed.type = eventButtonDown;
        pushed.x = i;
        backend->pushEvent(pushed);
    }
    // SDL's queue now holds a quit while the three pushed events are waiting. A count of three
    // shows it was dropped and not mixed in with them.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    std::vector<BackendEvent> events = drain();
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(events[size_t(i)].x, i + 1);
}

TEST_F(QtBackendTest, AFrameIsAskedForUntilOneIsPaintedAndNothingPaintsBeforeTheFirstResize) {
    cameraMetaRoom(0, 1000, 1000, false);
    auto view = plainView();
    EXPECT_FALSE(backend->needsrender);
    backend->requestRender();
    EXPECT_TRUE(backend->needsrender);
    EXPECT_TRUE(backend->selfRender());

    // Not shown yet, so no resize has reached the backend: a paint request paints nothing.
    EXPECT_EQ(view->lastWidth(), 0);
    // Sent directly to the viewport, because Qt gives a hidden widget no paint event of its own.
    // The request for a frame has to survive it.
    QPaintEvent early(QRect(0, 0, 320, 200));
    QCoreApplication::sendEvent(view->viewport(), &early);
    EXPECT_TRUE(backend->needsrender);

    view->show();
    view->resize(320, 200);
    // Drawn through the viewport's paint event, as an exposed window would be.
    EXPECT_EQ(view->lastWidth(), 320);
    EXPECT_EQ(view->viewport()->width(), 320);
    // grab() renders the widget at once, which runs the paint event without an event loop or an
    // exposed window.
    view->viewport()->grab();
    EXPECT_FALSE(backend->needsrender);
    EXPECT_FALSE(backend->failed());
}

TEST_F(QtBackendTest, ThePaintedFrameIsTheSurfaceMadeOpaque) {
    cameraMetaRoom(0, 1000, 1000, false);
    auto view = plainView();
    view->show();
    view->resize(64, 48);
    // The metaroom has no picture: the frame is the cleared surface, black and fully opaque.
    backend->requestRender();
    QImage shot = view->viewport()->grab().toImage();
    EXPECT_FALSE(backend->needsrender);
    EXPECT_FALSE(backend->failed());
    ASSERT_EQ(shot.size(), QSize(64, 48));
    // qRgb gives an alpha of 255, so this comparison covers opacity as well as colour.
    EXPECT_EQ(shot.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(shot.pixel(63, 47)), 255);
}

TEST_F(QtBackendTest, AnErrorWhilePaintingStopsTheLoopInsteadOfLeavingThePaintEvent) {
    // No metaroom at all: drawing the world fails.
    auto view = plainView();
    view->show();
    view->resize(64, 48);
    // The failure has to be caught inside the paint event, since Qt does not support exceptions
    // thrown through its event dispatch. Outside, it shows only as failed().
    view->viewport()->grab();
    EXPECT_TRUE(backend->failed());
}

TEST_F(QtBackendTest, ShutdownBeforeSetUpLeavesSdlAlone) {
    auto view = plainView();
    // Guards the test itself: unless video is already running, the check after shutdown() would
    // prove nothing.
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    QtBackend neverSetUp;
    neverSetUp.shutdown();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(neverSetUp.viewport(), nullptr);
    EXPECT_EQ(backend->viewport(), view->viewport());
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::BlankCursor);
}
