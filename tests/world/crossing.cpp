// The walk of a movement through the rooms: walls, doors and their permeability.
#include "world/mapFixture.h"

#include "support/runProgram.h"

#include <chrono>
#include <fmt/format.h>
#include <string>

namespace {

// Two rooms side by side, joined at x 100, and one above the left room with no door.
class Crossing : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
        // The box bounds are left, right, top, bottom, and y grows downwards, so the room spanning
        // y 0 to 100 touches this one along its ceiling at y 100.
        left = addBox(m, 0, 100, 100, 200);
        right = addBox(m, 100, 200, 100, 200);
        above = addBox(m, 0, 100, 0, 100);
    }
    std::shared_ptr<Room> left, right, above;
};

TEST_F(Crossing, aMovementThatEndsInsideTheRoomReachesItsTarget) {
    WallCrossing out;
    // False means that no wall was met on the way; the target is then written to where, and
    // newRoom stays null.
    EXPECT_FALSE(world.map.findWallCrossing(Point(10, 150), Point(90, 160), *left, out, 50));
    EXPECT_EQ(out.where, Point(90, 160));
    EXPECT_EQ(out.newRoom, nullptr);

    // The walk takes the room by reference and moves it on to the room reached, so it gets a local
    // copy and the fixture's pointer keeps its value.
    std::shared_ptr<Room> room = left;
    EXPECT_FALSE(world.map.moveThroughRooms(Point(10, 150), Point(90, 160), room, out, 50));
    EXPECT_EQ(out.where, Point(90, 160));
    EXPECT_EQ(room, left);
}

TEST_F(Crossing, noMovementWritesNothing) {
    WallCrossing out;
    // A marker that is neither the start nor the target, so that any write to where would show.
    out.where = Point(-1, -1);
    EXPECT_FALSE(world.map.findWallCrossing(Point(10, 150), Point(10, 150), *left, out, 50));
    EXPECT_EQ(out.where, Point(-1, -1));
}

TEST_F(Crossing, aDoorStopsMoversLessPermeableThanItIs) {
    Map::setDoor(left, right, 50);
    struct Case {
        int perm;
        bool blocked;
    };
    // A mover passes when its value is at most the door's: against 50, a mover of 60 is stopped,
    // while 50, the equal case, and 0 go through.
    for (Case c : {Case{60, true}, Case{50, false}, Case{0, false}}) {
        WallCrossing out;
        // The crossing is reported whether or not the door lets the mover through; only newRoom
        // tells the two apart, being null when it is blocked.
        ASSERT_TRUE(world.map.findWallCrossing(Point(50, 150), Point(150, 150), *left, out, c.perm));
        EXPECT_EQ(out.where, Point(100, 150));
        EXPECT_EQ(out.direction, wall_right);
        EXPECT_EQ(out.newRoom, c.blocked ? nullptr : right) << c.perm;

        std::shared_ptr<Room> room = left;
        // Here the result means stopped: true leaves where on the wall and the room unchanged,
        // false carries the walk on to the target in the next room.
        EXPECT_EQ(world.map.moveThroughRooms(Point(50, 150), Point(150, 150), room, out, c.perm), c.blocked);
        EXPECT_EQ(out.where, c.blocked ? Point(100, 150) : Point(150, 150)) << c.perm;
        EXPECT_EQ(room, c.blocked ? left : right);
    }
}

TEST_F(Crossing, roomsWithoutADoorLetEveryMoverThrough) {
    WallCrossing out;
    std::shared_ptr<Room> room = left;
    // No door was set between these two rooms, yet a mover of 100 goes up through the shared edge
    // at y 100.
    EXPECT_FALSE(world.map.moveThroughRooms(Point(50, 150), Point(50, 50), room, out, 100));
    EXPECT_EQ(out.where, Point(50, 50));
    EXPECT_EQ(room, above);
}

TEST_F(Crossing, theWallDirectionNamesTheWallHit) {
    // Remove the neighbours so that every wall of the left room is solid.
    world.map.reset();
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    auto box = addBox(m, 0, 100, 100, 200);
    struct Case {
        Point target;
        int direction;
        Point where;
    };
    const Case cases[] = {
        {Point(-50, 150), wall_left, Point(0, 150)},
        {Point(150, 150), wall_right, Point(100, 150)},
        {Point(50, 50), wall_ceiling, Point(50, 100)},
        {Point(50, 250), wall_floor, Point(50, 200)},
    };
    for (const auto& c : cases) {
        WallCrossing out;
        std::shared_ptr<Room> room = box;
        // Fails only if a crossing is reported together with a room behind it; either one alone is
        // accepted.
        EXPECT_FALSE(world.map.findWallCrossing(Point(50, 150), c.target, *box, out, 50) && out.newRoom);
        EXPECT_TRUE(world.map.moveThroughRooms(Point(50, 150), c.target, room, out, 50));
        EXPECT_EQ(out.direction, c.direction);
        EXPECT_EQ(out.where, c.where);
        // The direction doubles as the index into the room's walls, so the constants and the order
        // of that array must agree.
        EXPECT_EQ(out.wall.start, box->walls[static_cast<size_t>(c.direction)].start);
    }
}

TEST_F(Crossing, aWalkCrossesSeveralRoomsAndStopsAtTheFirstClosedDoor) {
    MetaRoom& m = *world.map.getMetaRoom(0);
    auto third = addBox(m, 200, 300, 100, 200);
    Map::setDoor(left, right, 100);
    Map::setDoor(right, third, 20);
    WallCrossing out;
    std::shared_ptr<Room> room = left;
    // The mover of 50 passes the door of 100 at x 100, then meets the door of 20 at x 200 and
    // stays in the room before it.
    EXPECT_TRUE(world.map.moveThroughRooms(Point(50, 150), Point(250, 150), room, out, 50));
    EXPECT_EQ(out.where, Point(200, 150));
    EXPECT_EQ(room, right);

    // The first walk left this at the right room, which does not contain the starting point at x
    // 50.
    room = left;
    EXPECT_FALSE(world.map.moveThroughRooms(Point(50, 150), Point(250, 150), room, out, 20));
    EXPECT_EQ(out.where, Point(250, 150));
    EXPECT_EQ(room, third);
}

TEST_F(Crossing, aSlopedFloorIsHitWhereTheMovementMeetsIt) {
    world.map.reset();
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    auto sloped = std::make_shared<Room>(0, 100, 0, 0, 100, 200); // floor from (0, 100) to (100, 200)
    m.addRoom(sloped);
    WallCrossing out;
    std::shared_ptr<Room> room = sloped;
    // The floor lies at y = 100 + x, so a fall at x 50 meets it at y 150, short of the target at
    // 300. The comparison allows for rounding on the slope.
    EXPECT_TRUE(world.map.moveThroughRooms(Point(50, 50), Point(50, 300), room, out, 50));
    EXPECT_EQ(out.direction, wall_floor);
    EXPECT_NEAR(out.where.x, 50, 1e-4);
    EXPECT_NEAR(out.where.y, 150, 1e-4);
}

TEST_F(Crossing, aRoomOutsideTheMapEndsTheWalkAtItsSource) {
    // Never added to a metaroom. The walk returns false although the target lies past the right
    // wall at x 2100, so false alone does not prove that the target was reached.
    auto loose = std::make_shared<Room>(2000, 2100, 0, 0, 100, 100);
    WallCrossing out;
    std::shared_ptr<Room> room = loose;
    EXPECT_FALSE(world.map.moveThroughRooms(Point(2050, 50), Point(2150, 50), room, out, 50));
    EXPECT_EQ(out.where, Point(2050, 50));
    EXPECT_EQ(room, loose);
}

TEST_F(Crossing, aWalkAcrossTheSeamOfAWrappingMetaroomEndsThere) {
    // The walk is run in a copy of the process first: a walk that never ends fails the test
    // instead of hanging it.
    auto walk = [](Point from, Point to, std::shared_ptr<Room>& room, WallCrossing& out) {
        // The trial run works on its own room and crossing, leaving the caller's untouched for the
        // second walk, whose outcome is the one reported.
        auto copy = room;
        WallCrossing ignored;
        if (!testsupport::endsWithin([&] { world.map.moveThroughRooms(from, to, copy, ignored, 50); },
                                     std::chrono::seconds(60)))
            return std::string("the walk did not end");
        const bool hit = world.map.moveThroughRooms(from, to, room, out, 50);
        return fmt::format("{} at {}, {}", hit ? "stopped" : "ended", out.where.x, out.where.y);
    };
    struct Case {
        Point from, to;
        const char* expected;
    };
    // Each movement is 20 long and meets the seam halfway: 990 to 1010 at x 1000, and 10 to -10 at
    // x 0.
    const Case cases[] = {{Point(990, 150), Point(1010, 150), "ended at 1000, 150"},
                          {Point(10, 150), Point(-10, 150), "ended at 0, 150"}};

    // One room across the whole width: the walk ends at the seam, in the room it began in.
    world.map.reset();
    MetaRoom& one = addMetaRoom(0, 0, 1000, 1000, true);
    auto whole = addBox(one, 0, 1000, 100, 200);
    for (const Case& c : cases) {
        WallCrossing out;
        std::shared_ptr<Room> room = whole;
        EXPECT_EQ(walk(c.from, c.to, room, out), c.expected) << c.from.x;
        EXPECT_EQ(room, whole);
    }

    // Two rooms meeting at the seam: it ends there too, having entered the room beyond.
    world.map.reset();
    MetaRoom& two = addMetaRoom(0, 0, 1000, 1000, true);
    auto west = addBox(two, 0, 500, 100, 200);
    auto east = addBox(two, 500, 1000, 100, 200);
    for (const Case& c : cases) {
        WallCrossing out;
        // The starting room must contain the starting point: x 990 lies in the east room, x 10 in
        // the west one. The check after the walk expects the opposite room.
        std::shared_ptr<Room> room = c.from.x > 500 ? east : west;
        EXPECT_EQ(walk(c.from, c.to, room, out), c.expected) << c.from.x;
        EXPECT_EQ(room, c.from.x > 500 ? west : east);
    }
}

} // namespace
