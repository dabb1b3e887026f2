// A skeletal creature's foot physics: walking from room to room, steps down, falls, doors,
// finding a room anew and losing every room.
#include "creatures/skeletalFixture.h"

#include "support/runProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fmt/format.h>
#include <string>
#include <vector>

using namespace creaturetest;

namespace {
/// The world position of the creature's down foot.
Point footOf(const SkeletalCreature& c) {
    return Point(c.x + static_cast<float>(c.attachPointX(c.downFoot(), 1)),
                 c.y + static_cast<float>(c.attachPointY(c.downFoot(), 1)));
}

/// Moves the creature so that its down foot is at (fx, fy).
void putFootAt(SkeletalCreature& c, float fx, float fy) {
    c.moveTo(fx - static_cast<float>(c.attachPointX(c.downFoot(), 1)),
             fy - static_cast<float>(c.attachPointY(c.downFoot(), 1)));
}
} // namespace

class FootPhysicsTest : public SkeletalTest {
protected:
    MetaRoom* metaroom = nullptr;
    std::shared_ptr<Room> home;

    /// A metaroom of 1000 x 2000 with the room `home` from x 0 to 200, floor at 300.
    void SetUp() override {
        SkeletalTest::SetUp();
        metaroom = &addMetaRoom(0, 0, 1000, 2000);
        home = addBox(*metaroom, 0, 200, 0, 300);
    }

    /// A creature standing in `home` with its foot at x 190.
    std::shared_ptr<SkeletalCreature> standing() {
        std::shared_ptr<SkeletalCreature> c = standard();
        putFootAt(*c, 190, 290);
        c->footPhysics();
        EXPECT_EQ(c->getDownFootRoom(), home);
        EXPECT_EQ(footOf(*c).y, 300.0f);
        return c;
    }
};

TEST_F(FootPhysicsTest, StepsDownAreWalkedAndDeepOnesFallenExceptInC1) {
    struct Case {
        const char* game;
        uint32_t drop;
        bool falls;
    };
    const Case cases[] = {{"c3", 10, false}, {"c2", 10, false}, {"c1", 10, false}, {"c3", 30, true},
                          {"c2", 30, true},  {"c1", 30, false}, {"c3", 20, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.game) + " down " + std::to_string(k.drop));
        useGame(k.game);
        std::filesystem::remove_all(data.path);
        std::shared_ptr<Room> next = addBox(*metaroom, 201, 400, 0, 300 + k.drop);
        Map::setDoor(home, next, 255); // wide enough for a C2 creature's size
        std::shared_ptr<SkeletalCreature> c = standing();
        c->falling = false;
        const float y0 = c->y;
        c->moveTo(c->x + 20, c->y);
        c->footPhysics();
        EXPECT_EQ(c->getDownFootRoom(), next);
        EXPECT_EQ(c->falling, k.falls);
        if (k.falls) {
            EXPECT_EQ(c->y, y0) << "left where it was";
        } else {
            EXPECT_EQ(footOf(*c).y, 300.0f + static_cast<float>(k.drop));
            EXPECT_EQ(c->getLastFootX(), 210);
        }
        world.map.reset();
        metaroom = &addMetaRoom(0, 0, 1000, 2000);
        home = addBox(*metaroom, 0, 200, 0, 300);
    }
}

TEST_F(FootPhysicsTest, AC2DoorNarrowerThanTheCreatureIsNeverUsed) {
    useGame("c2");
    install("scrp 4 0 0 6 endm");
    std::shared_ptr<Room> narrow = addBox(*metaroom, 201, 400, 0, 300);
    Map::setDoor(home, narrow, 100); // the creature's size is 224
    std::shared_ptr<SkeletalCreature> c = standing();
    const float x0 = c->x;
    c->moveTo(c->x + 20, c->y);
    c->footPhysics();
    EXPECT_EQ(c->x, x0) << "put back where its foot last stood";
    EXPECT_EQ(c->getDownFootRoom(), home);

    Map::setDoor(home, narrow, 224);
    c->moveTo(c->x + 20, c->y);
    c->footPhysics();
    EXPECT_EQ(c->getDownFootRoom(), narrow);
}

TEST_F(FootPhysicsTest, TheNearestFloorAmongTheNeighboursWins) {
    std::shared_ptr<Room> low = addBox(*metaroom, 201, 400, 0, 600);
    std::shared_ptr<Room> near = addBox(*metaroom, 201, 400, 0, 305);
    Map::setDoor(home, low, 100);
    Map::setDoor(home, near, 100);
    std::shared_ptr<SkeletalCreature> c = standing();
    c->moveTo(c->x + 20, c->y);
    c->footPhysics();
    EXPECT_EQ(c->getDownFootRoom(), near);
    EXPECT_EQ(footOf(*c).y, 305.0f);
}

TEST_F(FootPhysicsTest, AC2eCreatureDropsThroughAFloorDoorAsPermeableAsItself) {
    std::shared_ptr<Room> below = addBox(*metaroom, 0, 200, 300, 600);
    std::shared_ptr<SkeletalCreature> c = standard();
    ASSERT_EQ(c->perm, 50);
    for (const auto& [door, falls] : {std::pair{49, false}, std::pair{50, true}}) {
        Map::setDoor(home, below, static_cast<uint16_t>(door));
        c->falling = false;
        putFootAt(*c, 100, 290);
        c->footPhysics();
        EXPECT_EQ(c->falling, falls) << "door " << door;
        EXPECT_EQ(footOf(*c).y, 300.0f);
    }
}

TEST_F(FootPhysicsTest, AFootBelowEveryRoomFindsTheRoomUpTo500PixelsAbove) {
    std::shared_ptr<SkeletalCreature> c = standard();
    putFootAt(*c, 100, 800);
    c->footPhysics();
    EXPECT_EQ(c->getDownFootRoom(), home);
    EXPECT_EQ(footOf(*c).y, 300.0f) << "put on the floor";
    EXPECT_EQ(c->getLastFootY(), 299) << "one pixel above where the room was found";

    std::shared_ptr<SkeletalCreature> deep = standard();
    putFootAt(*deep, 100, 801);
    const float y0 = deep->y;
    testing::internal::CaptureStderr();
    deep->footPhysics();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Creature out of room system at (100, 801)!\n");
    EXPECT_EQ(deep->getDownFootRoom(), nullptr);
    EXPECT_EQ(deep->y, y0);
}

TEST_F(FootPhysicsTest, ASmallStepOutOfEveryRoomGoesBackAndQueuesEventSix) {
    install("scrp 4 0 0 6 endm");
    std::shared_ptr<SkeletalCreature> c = standing();
    c->footPhysics(); // the foot stands on the floor now
    const float x0 = c->x;
    world.scriptEventQueue.clear();
    c->moveTo(c->x + 15, c->y - 5);
    c->footPhysics();
    EXPECT_EQ(c->x, x0);
    EXPECT_EQ(footOf(*c).y, 300.0f);
    EXPECT_EQ(c->getDownFootRoom(), home);
    EXPECT_EQ(queuedFor(c), std::vector<int>{6});

    // Where the last foot position lies in no room any more, the creature says so and stays.
    home->setEdges(0, 50, 0, 0, 300, 300);
    c->moveTo(c->x + 15, c->y);
    testing::internal::CaptureStderr();
    c->footPhysics();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no down foot room! (190, 300)\n");
    EXPECT_EQ(c->x, x0);
}

TEST_F(FootPhysicsTest, AMoveOfMoreThanFiftyPixelsSearchesAnew) {
    std::shared_ptr<Room> far = addBox(*metaroom, 600, 800, 0, 400);
    std::shared_ptr<SkeletalCreature> c = standing();
    putFootAt(*c, 700, 390);
    c->footPhysics();
    EXPECT_EQ(c->getDownFootRoom(), far);
    EXPECT_EQ(footOf(*c).y, 400.0f);

    putFootAt(*c, 500, 390); // in no room
    testing::internal::CaptureStderr();
    c->footPhysics();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Creature out of room system at (500, 390)!\n");
}

TEST_F(FootPhysicsTest, OutOfTheRoomSystemIsSaidOnceUntilTheFootStandsInARoomAgain) {
    for (const char* game : {"c1", "c2", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        std::filesystem::remove_all(data.path);
        std::shared_ptr<SkeletalCreature> c = standing();
        c->falling = false;
        // How many lines the creature's physics step writes to the error stream over so many
        // ticks, and the last of them.
        auto said = [&c](int ticks) {
            testing::internal::CaptureStderr();
            for (int i = 0; i < ticks; i++)
                c->physicsTick();
            const std::vector<std::string> lines =
                testsupport::outputLines(testing::internal::GetCapturedStderr());
            return lines.empty() ? std::string("nothing")
                                 : fmt::format("{} x {}", lines.size(), lines.back());
        };
        putFootAt(*c, 500, 390); // in the metaroom, in no room, far from where it stood
        EXPECT_EQ(said(200), "1 x Creature out of room system at (500, 390)!");
        EXPECT_EQ(c->getDownFootRoom(), nullptr);

        // Back on the floor of a room, then out again: said again, once.
        putFootAt(*c, 150, 290);
        EXPECT_EQ(said(1), "nothing");
        EXPECT_EQ(c->getDownFootRoom(), home);
        putFootAt(*c, 600, 390);
        EXPECT_EQ(said(200), "1 x Creature out of room system at (600, 390)!");
        c->kill();
    }
}

TEST_F(FootPhysicsTest, ThePhysicsStepHandsFallsToTheCommonPhysicsAndStandsOtherwise) {
    std::shared_ptr<SkeletalCreature> c = standard();
    // Outside the room system a falling c2e creature stops falling and stands.
    putFootAt(*c, 100, 290);
    c->falling = true;
    c->y += 2000;
    c->physicsTick();
    EXPECT_FALSE(c->falling);

    c->moveTo(c->x, c->y - 2000);
    c->physicsTick();
    EXPECT_EQ(c->getDownFootRoom(), home);
    EXPECT_EQ(footOf(*c).y, 300.0f);

    // Carried: no foot physics, and the room is forgotten.
    std::shared_ptr<SkeletalCreature> carrier = standard();
    c->carriedby = AgentRef(carrier);
    c->physicsTick();
    EXPECT_EQ(c->getDownFootRoom(), nullptr);
    c->carriedby = AgentRef();
}

TEST_F(FootPhysicsTest, AWalkingCreatureStridesAlongTheFloor) {
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    // In frame 1 the first thigh reaches 4 forward and 2 lower, in frame 2 the second.
    std::vector<std::vector<int>> first(16, {3, 0, 3, 10}), second(16, {3, 0, 3, 10});
    first[1] = {3, 0, 7, 12};
    second[2] = {3, 0, 7, 12};
    testsupport::writeAttFile(data.path, "c00a", first);
    testsupport::writeAttFile(data.path, "f00a", second);
    GenomeBuilder g = genome();
    for (uint8_t n : {1, 2}) {
        auto& pose = g.add<creaturePoseGene>();
        pose.poseNumber = n;
        pose.pose = std::string("2") + std::string(15, static_cast<char>('0' + n));
    }
    auto& gait = g.add<creatureGaitGene>();
    gait.gait = 0;
    gait.poses = {1, 2, 0, 0, 0, 0, 0, 0};
    std::shared_ptr<SkeletalCreature> c = skeletal(g.genome);
    c->falling = false;
    putFootAt(*c, 50, 300);
    c->footPhysics();
    const float x0 = c->x;
    c->startWalking();
    for (int i = 1; i <= 9; i++) {
        c->tick();
        EXPECT_EQ(footOf(*c).y, 300.0f) << "tick " << i;
        EXPECT_EQ(c->getDownFootRoom(), home);
    }
    // Each change of pose after the first moves the body 4 forward over the foot that stays.
    EXPECT_EQ(c->x, x0 + 16.0f);
}

TEST_F(FootPhysicsTest, AStepOverTheSeamOfOneRoomEndsAsOverTheSeamOfTwo) {
    // Where the down foot is after each of four steps of 8 pixels towards the seam of a
    // wrapping metaroom, from 10 pixels before it. Each step runs first in a copy of the
    // process, so that a search that never ends fails the test instead of hanging it.
    auto steps = [this](bool oneRoom, float direction) {
        world.map.reset();
        int32_t id = world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 2000, "", nullptr, true));
        MetaRoom& m = *world.map.getMetaRoom(id);
        if (oneRoom)
            addBox(m, 0, 1000, 0, 300);
        else
            Map::setDoor(addBox(m, 0, 500, 0, 300), addBox(m, 500, 1000, 0, 300), 255);
        std::shared_ptr<SkeletalCreature> c = standard();
        c->falling = false;
        putFootAt(*c, direction > 0 ? 990 : 10, 290);
        c->footPhysics();
        std::string trace;
        auto step = [&] {
            c->moveTo(c->x + 8 * direction, c->y);
            c->footPhysics();
        };
        for (int i = 0; i < 4; i++) {
            if (!testsupport::endsWithin(step, std::chrono::seconds(60)))
                return trace + "the step did not end";
            step();
            trace += fmt::format("({}, {}) ", footOf(*c).x, footOf(*c).y);
        }
        c->kill();
        return trace;
    };
    for (const char* game : {"c2", "c3"}) {
        useGame(game);
        std::filesystem::remove_all(data.path);
        for (float direction : {1.0f, -1.0f}) {
            const std::string one = steps(true, direction);
            EXPECT_EQ(one.find("did not end"), std::string::npos) << game << " " << direction << ": " << one;
            EXPECT_EQ(one, steps(false, direction)) << game << " " << direction;
        }
    }
}
