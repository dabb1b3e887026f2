// Drawing the world: background tiles with their margin and wrapped copy, missing metarooms
// and backgrounds, the debug room outlines, the main view, and a target that shows nothing.
#include "world/viewFixture.h"

#include "backends/null/NullBackend.h"
#include "fileformats/creaturesException.h"
#include "world/AgentPort.h"
#include "world/PointerAgent.h"
#include "world/Room.h"

#include <tuple>

using namespace worldtest;

namespace {
using Tile = std::tuple<unsigned, int32_t, int32_t>; // frame, x, y

class DrawTest : public ViewTest {
protected:
    /// 600 by 300 at (100, 50), drawn from 100 by 100 tiles: 6 columns of 3 rows.
    int32_t addTiledMetaRoom(bool wraps = false) {
        return addMetaRoom(100, 50, 600, 300, wraps, image("back", 18, 100, 100));
    }

    static std::vector<Tile> tiles(const RecordingTarget& target) {
        std::vector<Tile> found;
        for (const DrawCall& call : target.images()) {
            EXPECT_TRUE(call.background);
            found.emplace_back(call.frame, call.x, call.y);
        }
        return found;
    }

    /// The lines as (x1, y1, x2, y2, colour).
    static std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t>>
    lines(const RecordingTarget& t) {
        std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t>> found;
        for (const DrawCall& call : callsOf(t, DrawCall::line))
            found.emplace_back(call.x, call.y, call.x2, call.y2, call.colour);
        return found;
    }
};
} // namespace

TEST_F(DrawTest, TheBackgroundIsDrawnAsItsTilesColumnByColumn) {
    PartCamera camera(600, 300);
    camera.setMetaRoom(addTiledMetaRoom());
    RecordingTarget target(600, 300);
    world.drawWorld(camera, target);

    ASSERT_FALSE(target.calls.empty());
    EXPECT_EQ(target.calls.front().kind, DrawCall::clear);
    EXPECT_EQ(target.calls.back().kind, DrawCall::done);
    // Rows from the top, each from its last column back to the first; the frame of column j,
    // row i is j x 3 + i.
    std::vector<Tile> expected;
    for (int i = 0; i < 3; i++)
        for (int j = 5; j >= 0; j--)
            expected.emplace_back(j * 3 + i, j * 100, i * 100);
    EXPECT_EQ(tiles(target), expected);
}

TEST_F(DrawTest, TilesMoreThanATileOutsideTheTargetAreSkipped) {
    const int32_t room = addTiledMetaRoom();
    struct Case {
        int32_t cameraX, cameraY;
        int firstColumn, lastColumn, firstRow, lastRow;
    };
    // The target is 250 by 150: a tile at x is drawn from x = -100 to x = 350.
    const Case cases[] = {
        {100, 50, 0, 3, 0, 2},  // the right-hand columns lie beyond the margin
        {300, 150, 1, 5, 0, 2}, // column 0 lies at x -200
        {450, 200, 3, 5, 1, 2}, // column 2 at x -150 and row 0 at y -150 are skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cameraX << "," << c.cameraY);
        PartCamera camera(250, 150);
        camera.setMetaRoom(room);
        camera.moveTo(c.cameraX, c.cameraY);
        ASSERT_EQ(camera.x, c.cameraX);
        ASSERT_EQ(camera.y, c.cameraY);
        RecordingTarget target(250, 150);
        world.drawWorld(camera, target);
        std::vector<Tile> expected;
        for (int i = c.firstRow; i <= c.lastRow; i++)
            for (int j = c.lastColumn; j >= c.firstColumn; j--)
                expected.emplace_back(j * 3 + i, 100 + j * 100 - c.cameraX, 50 + i * 100 - c.cameraY);
        EXPECT_EQ(tiles(target), expected);
    }
}

TEST_F(DrawTest, AWrappingMetaroomIsDrawnAgainPastItsRightEdge) {
    PartCamera camera(600, 300);
    camera.setMetaRoom(addTiledMetaRoom(true));
    camera.moveTo(600, 50);
    RecordingTarget target(600, 300);
    world.drawWorld(camera, target);
    // Tile x = j x 100 - 500, and its copy 600 further right; only row 0 shown here.
    std::vector<Tile> drawn = tiles(target);
    std::vector<Tile> row0(drawn.begin(), drawn.begin() + 8);
    const std::vector<Tile> expected = {
        {15, 0, 0},  {15, 600, 0}, {12, -100, 0}, {12, 500, 0},
        {9, 400, 0}, {6, 300, 0},  {3, 200, 0},   {0, 100, 0},
    };
    EXPECT_EQ(row0, expected);
    EXPECT_EQ(drawn.size(), 24u);
}

TEST_F(DrawTest, WithoutABackgroundOnlyTheClearIsDrawn) {
    PartCamera camera(100, 100);
    camera.setMetaRoom(addMetaRoom(0, 0, 600, 300));
    RecordingTarget target;
    world.drawWorld(camera, target);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].kind, DrawCall::clear);
}

TEST_F(DrawTest, ACameraWithoutAMetaroomMovesToTheFirstOne) {
    RecordingTarget target;
    PartCamera camera(100, 100);
    camera.metaroomId = 7;
    try {
        world.drawWorld(camera, target);
        FAIL() << "drawing without metarooms";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "drawWorld() couldn't find any metarooms");
    }

    const int32_t first = addMetaRoom(300, 400, 600, 300);
    addTiledMetaRoom();
    camera.x = camera.y = 5;
    world.drawWorld(camera, target);
    EXPECT_EQ(camera.metaroomId, first);
    EXPECT_EQ(camera.x, 300);
    EXPECT_EQ(camera.y, 400);
}

TEST_F(DrawTest, TheDebugMapOutlinesThePointedRoomItsNeighboursAndTheRest) {
    const int32_t id = addTiledMetaRoom(true);
    MetaRoom* m = world.map.getMetaRoom(id);
    auto pointed = std::make_shared<Room>(100, 200, 60, 60, 150, 150);
    auto neighbour = std::make_shared<Room>(200, 300, 60, 70, 150, 160);
    auto other = std::make_shared<Room>(300, 400, 60, 60, 150, 150);
    other->floorpoints = {{0, 0}, {50, 10}, {100, 0}};
    for (const auto& room : {other, pointed, neighbour})
        m->addRoom(room);
    Map::setDoor(pointed, neighbour, 0);

    writeSprite("box", 4, 50, 40);
    auto hand = std::make_shared<PointerAgent>("box");
    hand->finishInit();
    hand->x = 150;
    hand->y = 100;
    world.hand = hand.get();
    world.showDebugMap = true;

    PartCamera camera(600, 300);
    camera.setMetaRoom(id);
    camera.moveTo(150, 50);
    RecordingTarget target(600, 300);
    world.drawWorld(camera, target);
    world.hand = nullptr;

    const uint32_t yellow = 0xFFFF00CC, magenta = 0xFF00FFCC, cyan = 0x00FFFFCC;
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t>> expected;
    // Ceiling, floor, left wall, right wall, then the floor points; once at the camera's
    // offset and once more a metaroom's width to the right.
    auto outline = [&](const Room& r, uint32_t colour) {
        for (int32_t ox : {-150, -150 + 600}) {
            const int32_t left = int32_t(r.x_left) + ox, right = int32_t(r.x_right) + ox, oy = -50;
            const int32_t ceilL = int32_t(r.y_left_ceiling) + oy, ceilR = int32_t(r.y_right_ceiling) + oy;
            const int32_t floorL = int32_t(r.y_left_floor) + oy, floorR = int32_t(r.y_right_floor) + oy;
            expected.emplace_back(left, ceilL, right, ceilR, colour);
            expected.emplace_back(left, floorL, right, floorR, colour);
            expected.emplace_back(left, ceilL, left, floorL, colour);
            expected.emplace_back(right, ceilR, right, floorR, colour);
            for (size_t i = 1; i < r.floorpoints.size(); i++)
                expected.emplace_back(left + r.floorpoints[i - 1].first, floorL - r.floorpoints[i - 1].second,
                                      left + r.floorpoints[i].first, floorL - r.floorpoints[i].second,
                                      colour);
        }
    };
    outline(*other, yellow);
    outline(*pointed, magenta);
    outline(*neighbour, cyan);
    ASSERT_EQ(expected.size(), 28u);
    EXPECT_EQ(lines(target), expected);

    // Without a hand no room is the pointed one.
    target.calls.clear();
    world.drawWorld(camera, target);
    for (const auto& line : lines(target))
        EXPECT_EQ(std::get<4>(line), yellow);
    world.showDebugMap = false;
    target.calls.clear();
    world.drawWorld(camera, target);
    EXPECT_TRUE(lines(target).empty());
}

TEST_F(DrawTest, TheMainViewIsDrawnIntoTheWindow) {
    engine.camera->setMetaRoom(addTiledMetaRoom());
    world.drawMainView();
    EXPECT_EQ(backend->mainTarget.images().size(), 18u);
    EXPECT_EQ(backend->mainTarget.calls.back().kind, DrawCall::done);
}

TEST_F(DrawTest, PartsAreDrawnBackToFrontOverTheBackground) {
    PartCamera camera(600, 300);
    const int32_t id = addTiledMetaRoom();
    camera.setMetaRoom(id);
    camera.moveTo(100, 50);
    auto front = simple(300, 100, 3000);
    auto back = simple(200, 100, 100);
    auto middle = simple(250, 100, 2000);
    RecordingTarget target(600, 300);
    world.drawWorld(camera, target);

    std::vector<DrawCall> images = target.images();
    ASSERT_EQ(images.size(), 18u + 3u);
    for (size_t i = 0; i < 18; i++)
        EXPECT_TRUE(images[i].background);
    std::vector<int32_t> xs;
    for (size_t i = 18; i < images.size(); i++) {
        EXPECT_FALSE(images[i].background);
        EXPECT_EQ(images[i].y, 50);
        xs.push_back(images[i].x);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{100, 150, 200}));
    EXPECT_EQ(target.calls.back().kind, DrawCall::done);

    // A new plane re-sorts the agent.
    back->setZOrder(5000);
    target.calls.clear();
    world.drawWorld(camera, target);
    images = target.images();
    xs.clear();
    for (size_t i = 18; i < images.size(); i++)
        xs.push_back(images[i].x);
    EXPECT_EQ(xs, (std::vector<int32_t>{150, 200, 100}));
}

TEST_F(DrawTest, CameraShyAgentsAreMissingFromPartCameras) {
    engine.camera->setMetaRoom(addTiledMetaRoom());
    auto shy = simple(150, 100);
    shy->attr |= Agent::attrCameraShy;
    auto bold = simple(300, 100);

    PartCamera remote(600, 300);
    remote.setMetaRoom(engine.camera->metaroomId);
    RecordingTarget target(600, 300);
    world.drawWorld(remote, target);
    ASSERT_EQ(target.images().size(), 18u + 1u);
    EXPECT_EQ(target.images().back().x, 200);

    world.drawWorld(*engine.camera, backend->mainTarget);
    EXPECT_EQ(backend->mainTarget.images().size(), 18u + 2u);
}

TEST_F(DrawTest, InAWrappingMetaroomPartsAreDrawnAtBothCopies) {
    PartCamera camera(600, 300);
    camera.setMetaRoom(addTiledMetaRoom(true));
    camera.moveTo(600, 50);
    auto agent = simple(120, 100);
    RecordingTarget target(600, 300);
    world.drawWorld(camera, target);
    std::vector<DrawCall> images = target.images();
    ASSERT_EQ(images.size(), 24u + 3u);
    // At the camera's offset, a metaroom's width to the right (the copy past the right
    // edge, which this view shows) and to the left.
    EXPECT_EQ(images[24].x, 120 - 600);
    EXPECT_EQ(images[25].x, 120 - 600 + 600);
    EXPECT_EQ(images[26].x, 120 - 600 - 600);
}

TEST_F(DrawTest, TilesTheBackgroundHasNoFrameForAreLeftOut) {
    struct Case {
        const char* name;
        unsigned frames;
        uint16_t width, height;
        size_t drawn;
    };
    const Case cases[] = {
        {"short", 10, 100, 100, 10}, // 18 tiles in the grid, frames for 10 of them
        {"huge", 1, 700, 400, 0},    // one tile larger than the metaroom: no whole tile
        {"empty", 0, 100, 100, 0},
        {"flat", 18, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartCamera camera(600, 300);
        camera.setMetaRoom(addMetaRoom(100, 50, 600, 300, false, image(c.name, c.frames, c.width, c.height)));
        RecordingTarget target(600, 300);
        world.drawWorld(camera, target);
        std::vector<DrawCall> images = target.images();
        ASSERT_EQ(images.size(), c.drawn);
        for (const DrawCall& call : images)
            EXPECT_LT(call.frame, c.frames);
        EXPECT_EQ(target.calls.back().kind, DrawCall::done);
    }
}

namespace {
/// A target that shows nothing, as the null backend's does, and records what it is asked to draw.
class SilentTarget : public NullRenderTarget {
public:
    RecordingTarget record{800, 600};
    void renderImage(const std::shared_ptr<creaturesImage>& picture, unsigned frame, int32_t x, int32_t y,
                     bool trans, uint8_t transparency, bool mirror, bool background) override {
        record.renderImage(picture, frame, x, y, trans, transparency, mirror, background);
    }
    void renderLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override {
        record.renderLine(x1, y1, x2, y2, colour);
    }
    void renderClear() override { record.renderClear(); }
    void renderDone() override { record.renderDone(); }
};

/// The part images of a drawing: what is not background.
std::vector<Tile> partImages(const RecordingTarget& target) {
    std::vector<Tile> found;
    for (const DrawCall& call : target.images())
        if (!call.background)
            found.emplace_back(call.frame, call.x, call.y);
    return found;
}
} // namespace

TEST_F(DrawTest, ATargetThatShowsNothingGetsOnlyWhatScriptsCanObserve) {
    // A village part whose sprite file has no frames reports its error whenever it is drawn.
    useGame("cv");
    const std::shared_ptr<creaturesImage> empty = image("empty", 0, 10, 10);
    world.gallery.addImage(empty);
    const int32_t id = addTiledMetaRoom(true);
    world.map.getMetaRoom(id)->addRoom(std::make_shared<Room>(100, 200, 60, 60, 150, 150));
    world.showDebugMap = true;
    auto box = simple(120, 100);
    auto broken = std::make_shared<SimpleAgent>(2, 1, 2, 0, "empty", 0);
    broken->finishInit();
    broken->x = 300;
    broken->y = 150;
    auto source = simple(200, 200);
    auto dest = simple(400, 200);
    source->outports.emplace(0, std::make_shared<OutputPort>(5, 4, "out", ""));
    dest->inports.emplace(1, std::make_shared<InputPort>(2, 3, "in", "", 0));
    ASSERT_TRUE(source->join(0, AgentRef(dest.get()), 1));
    // A wire held from an agent that has gone is let go of by drawing.
    writeSprite("hand", 1, 10, 10);
    auto hand = std::make_shared<PointerAgent>("hand");
    hand->finishInit();
    world.hand = hand.get();
    hand->wireState = 1;

    // A camera that has no metaroom is moved to the first one, also by a drawing nobody sees.
    PartCamera camera(600, 300);
    camera.metaroomId = 7;
    SilentTarget silent;
    testing::internal::CaptureStderr();
    world.drawWorld(camera, silent);
    const std::string silentErrors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(camera.metaroomId, id);
    EXPECT_EQ(hand->wireState, 0);

    hand->wireState = 1;
    RecordingTarget seen(800, 600);
    testing::internal::CaptureStderr();
    world.drawWorld(camera, seen);
    const std::string seenErrors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hand->wireState, 0);
    world.hand = nullptr;

    // Both drawings ask every part to draw itself at every copy of the wrapping metaroom, so
    // the broken part reports the same errors; only the seen one has a background, the wire
    // between the ports and the room outlines.
    const std::string error =
        "pose to be rendered 0 (firstimg 0, base 0) was past end of sprite file 'empty' (0 sprites)";
    size_t reports = 0;
    for (size_t at = silentErrors.find(error); at != std::string::npos; at = silentErrors.find(error, at + 1))
        reports++;
    EXPECT_EQ(reports, 3u) << silentErrors;
    EXPECT_EQ(silentErrors, seenErrors);
    EXPECT_EQ(partImages(silent.record), partImages(seen));
    EXPECT_EQ(partImages(seen).size(), 4u * 3u) << "the three whole agents and the hand, at three copies";
    EXPECT_EQ(silent.record.images().size(), partImages(silent.record).size());
    EXPECT_TRUE(callsOf(silent.record, DrawCall::line).empty());
    EXPECT_GT(seen.images().size(), partImages(seen).size());
    EXPECT_EQ(callsOf(seen, DrawCall::line).size(), 1u + 2u * 4u)
        << "the wire, then the room's four outlines at two copies";
    // The frame is still begun and finished.
    ASSERT_FALSE(silent.record.calls.empty());
    EXPECT_EQ(silent.record.calls.front().kind, DrawCall::clear);
    EXPECT_EQ(silent.record.calls.back().kind, DrawCall::done);
}
