// Rooms: edge order, point containment and bent floors.
#include "world/Room.h"

#include <gtest/gtest.h>

namespace {

// The arguments are two x values, then the left and right y of one edge and of the other. The y
// values are ordered per side: 50 and 10 on the left give ceiling 10 and floor 50, 60 and 20 on
// the right give 20 and 60.
TEST(Room, ordersEachPairOfEdges) {
    Room r(100, 0, 50, 60, 10, 20);
    EXPECT_EQ(r.x_left, 0u);
    EXPECT_EQ(r.x_right, 100u);
    EXPECT_EQ(r.y_left_ceiling, 10u);
    EXPECT_EQ(r.y_left_floor, 50u);
    EXPECT_EQ(r.y_right_ceiling, 20u);
    EXPECT_EQ(r.y_right_floor, 60u);

    EXPECT_EQ(r.walls[wall_left].start, Point(0, 10));
    EXPECT_EQ(r.walls[wall_left].end, Point(0, 50));
    EXPECT_EQ(r.walls[wall_right].start, Point(100, 20));
    EXPECT_EQ(r.walls[wall_right].end, Point(100, 60));
    EXPECT_EQ(r.ceiling().start, Point(0, 10));
    EXPECT_EQ(r.ceiling().end, Point(100, 20));
    EXPECT_EQ(r.floor().start, Point(0, 50));
    EXPECT_EQ(r.floor().end, Point(100, 60));

    for (const caosVar& v : r.properties) {
        EXPECT_TRUE(v.hasInt());
        EXPECT_EQ(v.getInt(), 0);
    }
    for (float level : r.ca)
        EXPECT_EQ(level, 0);
}

TEST(Room, containsItsWallsCeilingAndFloor) {
    // Ceiling from (0, 10) to (100, 20), floor from (0, 50) to (100, 60).
    Room r(0, 100, 10, 20, 50, 60);
    struct Case {
        float x, y;
        bool inside;
    };
    // Points on the edges count as inside. At x = 50 the ceiling is at 10 + 10 * 50 / 100 = 15 and
    // the floor at 55, so 14.9 and 55.1 fall just outside.
    const Case cases[] = {
        {50, 30, true}, {0, 30, true},     {100, 30, true}, {-0.01f, 30, false}, {100.01f, 30, false},
        {0, 10, true},  {0, 9.9f, false},  {100, 20, true}, {50, 15, true},      {50, 14.9f, false},
        {0, 50, true},  {0, 50.1f, false}, {100, 60, true}, {50, 55, true},      {50, 55.1f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.containsPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(Room, floorFollowsTheFloorPointsWhereTheySpanX) {
    Room r(1000, 1100, 100, 100, 200, 210);
    EXPECT_FLOAT_EQ(r.floorYAtX(1050), 205); // straight floor line
    // Floor points are relative: x counts from the left edge, y upwards from the left floor
    // height. At 1025 the bend is halfway to 10, so the floor is at 200 - 5 = 195.
    r.floorpoints = {{0, 0}, {50, 10}, {100, 0}};
    EXPECT_FLOAT_EQ(r.floorYAtX(1050), 190);
    EXPECT_FLOAT_EQ(r.floorYAtX(1025), 195);
    EXPECT_FLOAT_EQ(r.floorYAtX(1075), 195);
    EXPECT_FLOAT_EQ(r.floorYAtX(1000), 200);

    r.floorpoints = {{20, 10}, {60, 10}};
    EXPECT_FLOAT_EQ(r.floorYAtX(1040), 190);
    EXPECT_FLOAT_EQ(r.floorYAtX(1010), 201); // left of the first point: the floor line
    EXPECT_FLOAT_EQ(r.floorYAtX(1080), 208); // right of the last point: the floor line

    r.floorpoints = {{50, 30}}; // a single point bends nothing
    EXPECT_FLOAT_EQ(r.floorYAtX(1050), 205);
}

TEST(Room, setEdgesReshapesTheWalls) {
    Room r(0, 10, 0, 0, 10, 10);
    // Both pairs come reversed, so the room becomes 100 to 300 by 50 to 250. The point (5, 5) lay
    // inside the old room and must now be outside.
    r.setEdges(300, 100, 250, 250, 50, 50);
    EXPECT_EQ(r.x_left, 100u);
    EXPECT_EQ(r.y_left_ceiling, 50u);
    EXPECT_EQ(r.y_right_floor, 250u);
    EXPECT_TRUE(r.containsPoint(200, 150));
    EXPECT_FALSE(r.containsPoint(5, 5));
}

} // namespace
