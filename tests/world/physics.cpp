// Agent physics: the C2 and c2e steps against rooms built in code, the agent's box and its
// test points, and the searches for a place in the room system.
#include "world/CompoundAgent.h"
#include "world/Map.h"
#include "world/Vehicle.h"
#include "world/worldFixture.h"

#include "support/errors.h"
#include "support/runProgram.h"

#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <string>

using namespace worldtest;

namespace {

/// A clean map around each test, rooms made in code and agents without parts placed by hand.
class Physics : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        clearPhysicsMap();
        // Collisions are only queued for agents with a script for them.
        install("scrp 2 1 1 6 endm");
    }
    void TearDown() override {
        clearPhysicsMap();
        WorldTest::TearDown();
    }
    static void clearPhysicsMap() {
        world.map.reset();
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
    }

    static MetaRoom& metaroom(uint32_t width = 1000, uint32_t height = 1000, bool wraps = false) {
        int32_t id =
            world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, width, height, "", nullptr, wraps));
        return *world.map.getMetaRoom(id);
    }
    /// A room with straight walls from (left, top) to (right, bottom).
    static std::shared_ptr<Room> box(MetaRoom& m, uint32_t left, uint32_t right, uint32_t top,
                                     uint32_t bottom) {
        auto room = std::make_shared<Room>(left, right, top, top, bottom, bottom);
        m.addRoom(room);
        return room;
    }

    /// A placed test agent at (x, y) with the attributes; it has no part, so its box is a point.
    static std::shared_ptr<TestAgent> agentAt(float x, float y, uint32_t attr) {
        auto agent = spawn(2, 1, 1);
        agent->attr = attr;
        agent->moveTo(x, y);
        return agent;
    }
    /// Gives the agent a box of width by height at its position.
    static void giveBox(Agent& agent, float width, float height) {
        agent.has_custom_core = true;
        agent.custom_core[0] = agent.custom_core[1] = 0;
        agent.custom_core[2] = width;
        agent.custom_core[3] = height;
    }

    /// The collision events queued so far, as "p1 p2" texts in queue order.
    static std::vector<std::string> collisions() {
        std::vector<std::string> found;
        for (const QueuedScript& q : world.scriptEventQueue) {
            if (q.event == 6)
                found.push_back(q.p1.dump() + "/ " + q.p2.dump());
        }
        return found;
    }
};

constexpr uint32_t physicsOnly = Agent::attrSufferPhysics;
constexpr uint32_t collisionsOnly = Agent::attrSufferCollisions;
constexpr uint32_t physicsAndCollisions = Agent::attrSufferPhysics | Agent::attrSufferCollisions;

// The box and its test points.

TEST_F(Physics, boxPointsAreTheMiddlesOfTheSides) {
    auto agent = agentAt(10, 20, 0);
    const Point expected[] = {Point(10, 35), Point(50, 35), Point(30, 20), Point(30, 50)};
    for (int side = 0; side < 4; side++)
        EXPECT_EQ(agent->boundingBoxPoint(side, Point(10, 20), 40, 30), expected[side]) << side;
    EXPECT_EQ(errorOf([&] { agent->boundingBoxPoint(4, Point(0, 0), 1, 1); }),
              "Agent::boundingBoxPoint got unknown direction");
    EXPECT_EQ(errorOf([&] { agent->boundingBoxPoint(-1); }), "Agent::boundingBoxPoint got unknown direction");

    // The agent's own box is its custom core, moved with it.
    agent->has_custom_core = true;
    agent->custom_core[0] = 5;
    agent->custom_core[1] = -10;
    agent->custom_core[2] = 25;
    agent->custom_core[3] = 30;
    const Point core[] = {Point(15, 30), Point(35, 30), Point(25, 10), Point(25, 50)};
    for (int side = 0; side < 4; side++)
        EXPECT_EQ(agent->boundingBoxPoint(side), core[side]) << side;
}

TEST_F(Physics, anAgentWithoutPartsIsAPointInEveryBoxAndSearch) {
    for (const char* game : {"c2", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        clearPhysicsMap();
        MetaRoom& m = metaroom();
        box(m, 0, 200, 0, 200);
        // A C1/C2 compound agent of a saved world before the import gives it its first part.
        auto agent = std::make_shared<CompoundAgent>("spritefile", 0, 1);
        agent->finishInit();
        agent->attr = collisionsOnly;
        agent->moveTo(50, 60);
        EXPECT_EQ(agent->partSize(), Point(0, 0));
        for (int side = 0; side < 4; side++)
            EXPECT_EQ(agent->boundingBoxPoint(side), Point(50, 60)) << side;
        EXPECT_TRUE(agent->validInRoomSystem());
        // A point fits right on the floor, so the search needs no rise.
        EXPECT_TRUE(agent->tryMoveToPlaceAround(120, 200));
        EXPECT_EQ(agent->x, 120);
        EXPECT_EQ(agent->y, 200);
        EXPECT_FALSE(agent->validInRoomSystem(Point(2500, 100), 0, 0, 0));
        // It falls onto the floor as a point, and without a bounce stays there.
        agent->attr = physicsAndCollisions;
        agent->rest = caosVar(100);
        agent->moveTo(60, 150);
        agent->falling = true;
        for (int i = 0; i < 40; i++)
            agent->physicsTick();
        EXPECT_EQ(agent->x, 60);
        EXPECT_EQ(agent->y, 200);
        EXPECT_FALSE(agent->falling);
        EXPECT_FALSE(agent->displaycore);
        agent->kill();
    }
}

// C2: whole pixels, integer velocities.

TEST_F(Physics, c2AirResistanceTakesAFifthButAtLeastOnePixel) {
    useGame("c2");
    struct Case {
        int velx, left;
    };
    for (Case c : {Case{10, 8}, Case{3, 2}, Case{-3, -2}, Case{-10, -8}, Case{1, 0}}) {
        auto agent = agentAt(100, 100, physicsOnly);
        agent->accg = caosVar(0);
        agent->velx = caosVar(c.velx);
        agent->physicsTick();
        EXPECT_EQ(agent->x, 100.0f + static_cast<float>(c.velx)) << c.velx;
        EXPECT_EQ(agent->velx.dump(), caosVar(c.left).dump()) << c.velx;
        EXPECT_EQ(agent->vely.dump(), caosVar(0).dump()) << c.velx;
        agent->kill();
    }
}

TEST_F(Physics, c2GravityCancellingAnUpwardSpeedHoldsTheAgentForATick) {
    useGame("c2");
    auto agent = agentAt(100, 100, physicsOnly);
    ASSERT_EQ(agent->accg.getInt(), 10);
    agent->vely = caosVar(-10);
    agent->physicsTick();
    EXPECT_EQ(agent->y, 100);
    EXPECT_EQ(agent->vely.dump(), caosVar(0).dump());
    EXPECT_TRUE(agent->falling);
    agent->physicsTick();
    EXPECT_EQ(agent->y, 110);
    EXPECT_EQ(agent->vely.getInt(), 8);
    EXPECT_TRUE(agent->falling);
}

TEST_F(Physics, c2AnAgentAtRestStaysAtRest) {
    useGame("c2");
    auto agent = agentAt(100, 100, physicsAndCollisions);
    EXPECT_FALSE(agent->falling);
    agent->physicsTick();
    EXPECT_EQ(agent->y, 100);
    EXPECT_FALSE(agent->falling);
}

TEST_F(Physics, c2BouncesOnlyAfterAMovingStep) {
    useGame("c2");
    MetaRoom& m = metaroom();
    box(m, 0, 200, 0, 200);

    // Landing after a free fall: the step that reaches the floor moves, the next one bounces.
    auto faller = agentAt(100, 180, physicsAndCollisions);
    faller->accg = caosVar(0);
    faller->aero = caosVar(0);
    faller->vely = caosVar(21);
    faller->physicsTick();
    EXPECT_EQ(faller->y, 200);
    EXPECT_EQ(faller->lastcollidedirection, 3);
    EXPECT_EQ(faller->vely.getInt(), 20);
    EXPECT_TRUE(collisions().empty());
    faller->physicsTick();
    EXPECT_EQ(faller->y, 200);
    EXPECT_EQ(faller->vely.dump(), caosVar(-12).dump());
    EXPECT_EQ(collisions(), std::vector<std::string>{"Int 0 / Int 0 "});
    EXPECT_TRUE(faller->falling);
    // Rising again from the floor.
    faller->physicsTick();
    EXPECT_EQ(faller->y, 188);
    faller->kill();
    world.scriptEventQueue.clear();

    // Already lying on the floor: no bounce, no event, and it comes to rest.
    auto resting = agentAt(100, 200, physicsAndCollisions);
    resting->accg = caosVar(0);
    resting->vely = caosVar(20);
    resting->physicsTick();
    EXPECT_EQ(resting->y, 200);
    EXPECT_EQ(resting->vely.dump(), caosVar(0).dump());
    EXPECT_FALSE(resting->falling);
    EXPECT_TRUE(collisions().empty());
}

TEST_F(Physics, c2WallsAndDoorsStopAWalkOfTheAgentsSize) {
    useGame("c2");
    MetaRoom& m = metaroom();
    auto left = box(m, 0, 100, 0, 200);
    auto right = box(m, 100, 300, 0, 200);
    Map::setDoor(left, right, 60);
    struct Case {
        int size;
        float endX;
        int wall;
    };
    // A door lets through agents no bigger than its permeability.
    for (Case c : {Case{61, 100, 1}, Case{60, 150, -1}, Case{0, 150, -1}}) {
        auto agent = agentAt(50, 100, collisionsOnly);
        agent->size = caosVar(c.size);
        agent->lastcollidedirection = -1;
        agent->velx = caosVar(100);
        agent->physicsTick();
        EXPECT_EQ(agent->x, c.endX) << c.size;
        EXPECT_EQ(agent->lastcollidedirection, c.wall) << c.size;
        agent->kill();
    }
}

TEST_F(Physics, c2PassengersStayInsideTheCabin) {
    useGame("c2");
    MetaRoom& m = metaroom();
    box(m, 0, 1000, 0, 1000);
    auto vehicle = std::make_shared<Vehicle>("spritefile", 0, 1);
    vehicle->finishInit();
    vehicle->moveTo(200, 100);
    vehicle->cabinleft = 10;
    vehicle->cabintop = 5;
    vehicle->cabinright = 110;
    vehicle->cabinbottom = 55;
    struct Case {
        int velx, vely;
        float endX, endY;
        int wall;
    };
    // The cabin spans x 210 to 310 and y 105 to 155 in the world.
    for (Case c : {Case{100, 0, 310, 130, 1}, Case{-100, 0, 210, 130, 0}, Case{0, -50, 250, 105, 2},
                   Case{0, 50, 250, 155, 3}, Case{20, 10, 270, 140, -1}}) {
        auto agent = agentAt(250, 130, collisionsOnly);
        agent->invehicle = AgentRef(vehicle);
        agent->lastcollidedirection = -1;
        agent->velx = caosVar(c.velx);
        agent->vely = caosVar(c.vely);
        agent->physicsTick();
        EXPECT_EQ(agent->x, c.endX) << c.velx << " " << c.vely;
        EXPECT_EQ(agent->y, c.endY) << c.velx << " " << c.vely;
        EXPECT_EQ(agent->lastcollidedirection, c.wall) << c.velx << " " << c.vely;
        agent->kill();
    }
}

TEST_F(Physics, c2OutsideTheMetaroomIsReportedOnce) {
    useGame("c2");
    metaroom();
    // Beyond the bottom edge: moves wrap x round the metaroom, but not y.
    auto agent = agentAt(100, 2000, collisionsOnly);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) {
        agent->velx = caosVar(5);
        agent->physicsTick();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "2 1 1 caused an exception: out of room system at (100.000000, 2000.000000)\n");
    EXPECT_TRUE(agent->displaycore);
    EXPECT_FALSE(agent->falling);
    EXPECT_EQ(agent->x, 100);
}

TEST_F(Physics, c2BentFloorsHoldUpAgentsBiggerThanTheRoomsFloorValue) {
    useGame("c2");
    MetaRoom& m = metaroom();
    auto room = box(m, 0, 200, 0, 200);
    // A floor 50 pixels up, all the way across.
    room->floorpoints = {{0, 50}, {200, 50}};
    room->properties[rp_floorvalue] = caosVar(100);
    struct Case {
        int size;
        float endY;
    };
    for (Case c : {Case{101, 150}, Case{100, 200}}) {
        auto agent = agentAt(100, 120, collisionsOnly);
        agent->size = caosVar(c.size);
        agent->vely = caosVar(100);
        agent->physicsTick();
        EXPECT_EQ(agent->y, c.endY) << c.size;
        agent->kill();
    }
}

TEST_F(Physics, c1HasNoPhysicsAndCarriedAgentsNone) {
    useGame("c1");
    auto agent = agentAt(100, 100, physicsOnly);
    agent->velx = caosVar(5);
    agent->physicsTick();
    EXPECT_EQ(agent->x, 100);

    useGame("c2");
    auto carrier = agentAt(0, 0, 0);
    agent->carriedby = AgentRef(carrier);
    agent->physicsTick();
    EXPECT_EQ(agent->x, 100);
    agent->carriedby.clear();
    agent->physicsTick();
    EXPECT_EQ(agent->x, 105);
}

// c2e: float velocities through the segment walk.

TEST_F(Physics, c2eElasticityAtAVerticalWall) {
    MetaRoom& m = metaroom();
    box(m, 0, 200, 0, 200);
    struct Case {
        int elas;
        float vely, endVelx, endVely;
    };
    for (Case c : {Case{50, 0, -3, 0}, Case{100, 3, -6, 3}, Case{0, 3, 6, 0}}) {
        auto agent = agentAt(196, 100, collisionsOnly);
        agent->elas = c.elas;
        agent->velx = caosVar(6.0f);
        agent->vely = caosVar(c.vely);
        agent->physicsTick();
        EXPECT_EQ(agent->x, 200) << c.elas;
        EXPECT_FLOAT_EQ(agent->velx.getFloat(), c.endVelx) << c.elas;
        EXPECT_FLOAT_EQ(agent->vely.getFloat(), c.endVely) << c.elas;
        EXPECT_EQ(agent->lastcollidedirection, 1);
        // The event carries the velocities from before the bounce.
        EXPECT_EQ(collisions(), std::vector<std::string>{"Float 6.000000 / " + caosVar(c.vely).dump()});
        world.scriptEventQueue.clear();
        agent->kill();
    }
}

TEST_F(Physics, c2eBouncesOffAFloorAndFallsFreelyWithGravity) {
    MetaRoom& m = metaroom();
    box(m, 0, 200, 0, 200);
    auto agent = agentAt(100, 190, physicsAndCollisions);
    agent->accg = caosVar(2.0f);
    agent->elas = 100;
    agent->vely = caosVar(4.0f);
    // Free: moves by the speed and gravity, then gravity is added to the speed.
    agent->physicsTick();
    EXPECT_EQ(agent->y, 196);
    EXPECT_FLOAT_EQ(agent->vely.getFloat(), 6.0f);
    // A horizontal wall turns the vertical speed round.
    agent->physicsTick();
    EXPECT_EQ(agent->y, 200);
    EXPECT_FLOAT_EQ(agent->vely.getFloat(), -6.0f);
    EXPECT_EQ(agent->lastcollidedirection, 3);
    EXPECT_TRUE(agent->falling);
    // Air resistance takes its share after the move.
    agent->aero = caosVar(50);
    agent->physicsTick();
    EXPECT_EQ(agent->y, 196);
    EXPECT_FLOAT_EQ(agent->vely.getFloat(), -2.0f);
}

TEST_F(Physics, c2eBouncesOffSlopedFloors) {
    struct Case {
        uint32_t floorLeft, floorRight;
        float startY, floorY;
        int elas;
        float endVelx;
    };
    // Falling straight down onto a floor that descends to the right sends the agent right,
    // onto one that rises to the right sends it left.
    for (Case c : {Case{100, 200, 115, 130, 100, 20}, Case{200, 100, 155, 170, 100, -20},
                   Case{100, 200, 115, 130, 50, 10}}) {
        clearPhysicsMap();
        MetaRoom& m = metaroom();
        m.addRoom(std::make_shared<Room>(0, 100, 0, 0, c.floorLeft, c.floorRight));
        auto agent = agentAt(30, c.startY, collisionsOnly);
        agent->elas = c.elas;
        agent->vely = caosVar(20.0f);
        agent->physicsTick();
        EXPECT_FLOAT_EQ(agent->x, 30);
        EXPECT_NEAR(agent->y, c.floorY, 0.001);
        EXPECT_NEAR(agent->velx.getFloat(), c.endVelx, 0.001) << c.floorLeft << " " << c.elas;
        EXPECT_NEAR(agent->vely.getFloat(), 0.0f, 0.001) << c.floorLeft << " " << c.elas;
        EXPECT_EQ(agent->lastcollidedirection, 3);
        agent->kill();
    }
}

TEST_F(Physics, c2eRestingAgentsStopFallingOnlyUnderGravity) {
    MetaRoom& m = metaroom();
    box(m, 0, 200, 0, 200);
    for (uint32_t attr : {physicsAndCollisions, collisionsOnly}) {
        auto agent = agentAt(100, 200, attr);
        agent->physicsTick();
        EXPECT_EQ(agent->y, 200) << attr;
        EXPECT_EQ(agent->falling, attr == collisionsOnly) << attr;
        EXPECT_EQ(agent->velx.dump(), caosVar(0.0f).dump());
        EXPECT_EQ(agent->vely.dump(), caosVar(0.0f).dump());
        agent->kill();
    }
    // Only falling, placed agents outside vehicles move.
    auto agent = agentAt(100, 100, physicsOnly);
    agent->placed = false;
    agent->physicsTick();
    EXPECT_EQ(agent->y, 100);
    agent->placed = true;
    agent->falling = false;
    agent->physicsTick();
    EXPECT_EQ(agent->y, 100);
    agent->falling = true;
    agent->physicsTick();
    EXPECT_FLOAT_EQ(agent->y, 100.3f);
    EXPECT_FLOAT_EQ(agent->vely.getFloat(), 0.3f);
}

TEST_F(Physics, c2eLongMovesKeepTheShortestCandidate) {
    struct Case {
        uint32_t floor;
        float endY;
        bool hit;
    };
    // A 40 x 20 box falling 1,200 pixels in one tick. Onto a floor, its bottom point stops
    // 1,180 pixels down, shorter than the others; with no floor in reach all go the full way.
    for (Case c : {Case{1300, 1280, true}, Case{5000, 1300, false}}) {
        clearPhysicsMap();
        MetaRoom& m = metaroom(1000, 6000);
        box(m, 0, 1000, 0, c.floor);
        auto agent = agentAt(100, 100, physicsAndCollisions);
        giveBox(*agent, 40, 20);
        agent->accg = caosVar(0.0f);
        agent->vely = caosVar(1200.0f);
        agent->lastcollidedirection = -1;
        agent->physicsTick();
        EXPECT_EQ(agent->x, 100) << c.floor;
        EXPECT_EQ(agent->y, c.endY) << c.floor;
        EXPECT_EQ(agent->lastcollidedirection, c.hit ? 3 : -1) << c.floor;
        agent->kill();
    }
}

TEST_F(Physics, c2eFarOutsideEveryRoomIsReportedOnce) {
    MetaRoom& m = metaroom();
    box(m, 0, 1000, 0, 500);
    auto agent = agentAt(5000, 5000, physicsAndCollisions);
    testing::internal::CaptureStderr();
    ticks(5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "2 1 1 caused an exception: out of room system at (5000.000000, 5000.000000)\n");
    EXPECT_TRUE(agent->displaycore);
    EXPECT_FALSE(agent->falling);
    EXPECT_EQ(agent->x, 5000);
    EXPECT_EQ(agent->y, 5000);
    // Falling again changes nothing: the report was made.
    agent->falling = true;
    testing::internal::CaptureStderr();
    agent->physicsTick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(agent->falling);
}

TEST_F(Physics, c2eJustOutsideIsPutBackFirst) {
    MetaRoom& m = metaroom();
    box(m, 0, 1000, 0, 500);
    // 20 pixels below the floor: the nearest place is straight above, on the floor.
    auto agent = agentAt(100, 520, physicsAndCollisions);
    testing::internal::CaptureStderr();
    agent->physicsTick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(agent->x, 100);
    EXPECT_EQ(agent->y, 500);
    EXPECT_FALSE(agent->displaycore);
    // The step ran again from there: on the floor without speed it comes to rest.
    EXPECT_FALSE(agent->falling);
}

TEST_F(Physics, c2eWithoutCollisionsMovesAnywhere) {
    auto agent = agentAt(100, 100, physicsOnly);
    agent->velx = caosVar(3.0f);
    agent->physicsTick();
    EXPECT_FLOAT_EQ(agent->x, 103);
    EXPECT_FLOAT_EQ(agent->y, 100.3f);
    EXPECT_FLOAT_EQ(agent->vely.getFloat(), 0.3f);
    EXPECT_FALSE(agent->displaycore);
}

TEST_F(Physics, c2eRotationMovesAlongTheHeading) {
    auto agent = agentAt(100, 100, Agent::attrRotatable);
    agent->velx = caosVar(7.0f);
    // A quarter turn: forward is to the right, sideways is up.
    agent->spin = 0.25f;
    agent->fvel = 10;
    agent->svel = 2;
    agent->avel = 0.8f;
    agent->admp = 0.5f;
    agent->fdmp = 0.1f;
    agent->sdmp = 1;
    agent->physicsTick();
    EXPECT_NEAR(agent->x, 110, 0.001);
    EXPECT_NEAR(agent->y, 98, 0.001);
    EXPECT_FLOAT_EQ(agent->velx.getFloat(), 0.0f);
    EXPECT_NEAR(agent->spin, 0.05f, 0.0001);
    EXPECT_FLOAT_EQ(agent->avel, 0.4f);
    EXPECT_FLOAT_EQ(agent->fvel, 9);
    EXPECT_FLOAT_EQ(agent->svel, 0);
    // A spin that turns below 0 comes round from 1.
    agent->avel = -0.1f;
    agent->physicsTick();
    EXPECT_NEAR(agent->spin, 0.95f, 0.0001);
}

// Where a box can stand.

TEST_F(Physics, validPlacesNeedTheWholeBoxInsideRoomsAndDoors) {
    MetaRoom& m = metaroom();
    auto left = box(m, 0, 100, 0, 200);
    auto right = box(m, 100, 300, 0, 200);
    Map::setDoor(left, right, 60);
    auto agent = agentAt(0, 0, collisionsOnly);
    struct Case {
        float x, y;
        int perm;
        bool valid;
    };
    for (Case c : {Case{10, 10, 50, true}, Case{60, 180, 50, true}, Case{60, 181, 50, false},
                   Case{80, 10, 60, true}, Case{80, 10, 61, false}, Case{-5, 10, 50, false},
                   Case{270, 10, 50, false}, Case{2000, 10, 50, false}}) {
        EXPECT_EQ(agent->validInRoomSystem(Point(c.x, c.y), 40, 20, c.perm), c.valid)
            << c.x << ", " << c.y << " perm " << c.perm;
    }
}

TEST_F(Physics, thePlaceSearchGoesSidewaysThenUpNeverDown) {
    MetaRoom& m = metaroom();
    box(m, 0, 200, 100, 300);
    auto agent = agentAt(0, 0, collisionsOnly);
    // With no part the box is a point; the search still spans 100 by 100.
    struct Case {
        float x, y;
        bool found;
        float endX, endY;
    };
    for (Case c : {Case{50, 150, true, 50, 150}, Case{50, 320, true, 50, 300}, Case{230, 150, true, 200, 150},
                   Case{-10, 150, true, 0, 150}, Case{50, 50, false, 7, 7}, Case{50, 500, false, 7, 7}}) {
        agent->moveTo(7, 7);
        EXPECT_EQ(agent->tryMoveToPlaceAround(c.x, c.y), c.found) << c.x << ", " << c.y;
        EXPECT_EQ(agent->x, c.endX) << c.x << ", " << c.y;
        EXPECT_EQ(agent->y, c.endY) << c.x << ", " << c.y;
    }
    // Without collisions any place will do.
    agent->attr = 0;
    EXPECT_TRUE(agent->tryMoveToPlaceAround(5000, -5000));
    EXPECT_EQ(agent->x, 5000);
}

// The seam of a wrapping metaroom.

/// How the rooms of a wrapping metaroom 1000 wide meet at its seam (x 1000 is x 0 again): one
/// room spans the whole width, or two rooms meet in the middle and at the seam, joined by a
/// door wide enough for every agent or by one narrower than them.
enum class SeamRooms { one, twoOpen, twoClosed };

class Seam : public Physics {
protected:
    static void seamMetaroom(SeamRooms rooms) {
        clearPhysicsMap();
        MetaRoom& m = metaroom(1000, 1000, true);
        if (rooms == SeamRooms::one) {
            box(m, 0, 1000, 0, 1000);
            return;
        }
        auto west = box(m, 0, 500, 0, 1000);
        auto east = box(m, 500, 1000, 0, 1000);
        // Agents have SIZE 127.
        Map::setDoor(west, east, rooms == SeamRooms::twoOpen ? 255 : 100);
    }

    /// Where a point agent without gravity starting at (x, 500) with the speed is after each
    /// of four physics steps ("x/velx"), then the number of collisions. The steps run first in
    /// a copy of the process, so that a walk that never ends fails the test instead of
    /// hanging it.
    static std::string fourSteps(float x, float speed) {
        auto agent = agentAt(x, 500, collisionsOnly);
        agent->velx = engine.version == 2 ? caosVar(static_cast<int32_t>(speed)) : caosVar(speed);
        auto steps = [&] {
            for (int i = 0; i < 4; i++)
                agent->physicsTick();
        };
        if (!testsupport::endsWithin(steps, std::chrono::seconds(60))) {
            agent->kill();
            return "the walk did not end";
        }
        std::string trace;
        for (int i = 0; i < 4; i++) {
            agent->physicsTick();
            trace +=
                fmt::format("{}/{} ", agent->x, agent->velx.hasDecimal() ? agent->velx.getFloat() : 0.0f);
        }
        trace += std::to_string(collisions().size()) + " collisions";
        world.scriptEventQueue.clear();
        agent->kill();
        return trace;
    }
};

TEST_F(Seam, oneRoomAcrossTheWholeWidthIsCrossedAsTwoRoomsWithAnOpenDoor) {
    struct Case {
        const char* game;
        float x, speed;
        SeamRooms rooms;
        const char* expected;
    };
    const Case cases[] = {
        // C2 positions wrap, so the agent comes out on the other side at full speed.
        {"c2", 975, 10, SeamRooms::one, "985/10 995/10 5/10 15/10 0 collisions"},
        {"c2", 975, 10, SeamRooms::twoOpen, "985/10 995/10 5/10 15/10 0 collisions"},
        {"c2", 25, -10, SeamRooms::one, "15/-10 5/-10 995/-10 985/-10 0 collisions"},
        {"c2", 25, -10, SeamRooms::twoOpen, "15/-10 5/-10 995/-10 985/-10 0 collisions"},
        // A door narrower than the agent is a wall: it bounces, REST 40 keeping 6 of 10.
        {"c2", 975, 10, SeamRooms::twoClosed, "985/10 995/10 1000/-6 994/-6 1 collisions"},
        {"c2", 25, -10, SeamRooms::twoClosed, "15/-10 5/-10 0/6 6/6 1 collisions"},
        // c2e positions do not wrap: the walk ends at the seam without a collision, and the
        // agent stays there.
        {"c3", 975, 10, SeamRooms::one, "985/10 995/10 1000/10 1000/0 0 collisions"},
        {"c3", 975, 10, SeamRooms::twoOpen, "985/10 995/10 1000/10 1000/0 0 collisions"},
        {"c3", 25, -10, SeamRooms::one, "15/-10 5/-10 0/-10 0/0 0 collisions"},
        {"c3", 25, -10, SeamRooms::twoOpen, "15/-10 5/-10 0/-10 0/0 0 collisions"},
    };
    for (const Case& c : cases) {
        useGame(c.game);
        seamMetaroom(c.rooms);
        EXPECT_EQ(fourSteps(c.x, c.speed), c.expected)
            << c.game << " from " << c.x << " rooms " << static_cast<int>(c.rooms);
    }
}

TEST_F(Seam, aBoxAcrossTheSeamOfOneRoomFitsAsAcrossAnOpenDoor) {
    struct Case {
        const char* game;
        SeamRooms rooms;
        bool fits;
    };
    // C2 walks the box's outline round the seam; c2e stops at the seam, short of the corner.
    const Case cases[] = {{"c2", SeamRooms::one, true},
                          {"c2", SeamRooms::twoOpen, true},
                          {"c2", SeamRooms::twoClosed, false},
                          {"c3", SeamRooms::one, false},
                          {"c3", SeamRooms::twoOpen, false}};
    for (const Case& c : cases) {
        useGame(c.game);
        seamMetaroom(c.rooms);
        auto agent = agentAt(0, 0, collisionsOnly);
        // 40 x 20 from x 990: the outline from its left side to its bottom crosses the seam.
        auto fits = [&] { return agent->validInRoomSystem(Point(990, 400), 40, 20, 50); };
        ASSERT_TRUE(testsupport::endsWithin([&] { fits(); }, std::chrono::seconds(60))) << c.game;
        EXPECT_EQ(fits(), c.fits) << c.game << " rooms " << static_cast<int>(c.rooms);
        agent->kill();
    }
}

} // namespace
