// CAOS that asks the room system where TARG could go: MVSF, TMVT, TMVB and OBST; and the
// metaroom wrap of MVTO in the old games.
#include "commands/agentCommandsFixture.h"

#include "support/runProgram.h"
#include "world/SimpleAgent.h"

#include <chrono>
#include <string>

using namespace worldtest;

namespace {

class RoomSystemSearch : public AgentCommandsTest {
protected:
    void SetUp() override {
        AgentCommandsTest::SetUp();
        useSprites();
    }

    /// A simple agent showing "box" (40 x 20) at (x, y), with the attributes.
    static std::shared_ptr<SimpleAgent> boxAt(float x, float y, uint32_t attr = Agent::attrSufferCollisions) {
        auto agent = std::make_shared<SimpleAgent>(2, 1, 1, 0, "box", 0);
        agent->finishInit();
        agent->attr = attr;
        agent->x = x;
        agent->y = y;
        return agent;
    }

    static constexpr const char* position = "outv posl outs \" \" outv post";
};

TEST_F(RoomSystemSearch, mvsfMovesToTheNearestPlaceSidewaysOrAbove) {
    addRoom(0, 1000, 0, 500);
    auto agent = boxAt(7, 7);
    const std::pair<const char*, const char*> cases[] = {
        // The box fits: exactly there.
        {"mvsf 100.5 200.25", "100.500000 200.250000"},
        // Its bottom 10 pixels below the floor: the smallest rise.
        {"mvsf 100 490", "100.000000 480.000000"},
        // Its right side 10 pixels beyond the right wall: the smallest step aside.
        {"mvsf 970 100", "960.000000 100.000000"},
        {"mvsf -15 100", "0.000000 100.000000"},
    };
    for (auto [command, expected] : cases)
        EXPECT_EQ(run(std::string(command) + " " + position, agent), expected) << command;
}

TEST_F(RoomSystemSearch, mvsfFailsWhenOnlyPlacesBelowFit) {
    // The room lies below the requested place; the search never looks down.
    addRoom(0, 1000, 400, 500);
    auto agent = boxAt(7, 8);
    EXPECT_EQ(run("mvsf 100.7 300.9", agent),
              "### EXCEPTION: MVSF failed to find a safe place around (100, 300)");
    EXPECT_EQ(run(position, agent), "7.000000 8.000000");
    EXPECT_EQ(run("mvsf -3.5 2000", agent),
              "### EXCEPTION: MVSF failed to find a safe place around (-3, 2000)");
    EXPECT_EQ(run(position, agent), "7.000000 8.000000");
    EXPECT_EQ(condition(run("mvsf 1 2")), "### EXCEPTION: Invalid agent handle: targ");
}

TEST_F(RoomSystemSearch, mvsfWithoutCollisionsMovesAnywhere) {
    addRoom(0, 1000, 400, 500);
    auto agent = boxAt(7, 8, Agent::attrSufferPhysics);
    EXPECT_EQ(run(std::string("mvsf 5000 -20 ") + position, agent), "5000.000000 -20.000000");
}

TEST_F(RoomSystemSearch, tmvtAndTmvbTestTheBoxWithoutMovingIt) {
    auto left = addRoom(0, 100, 0, 200);
    auto right = addRoom(100, 300, 0, 200);
    Map::setDoor(left, right, 60);
    auto agent = boxAt(7, 8, 0);
    agent->perm = 60;
    const std::pair<const char*, const char*> cases[] = {
        {"outv tmvt 10 10", "1"}, {"outv tmvt 60 180", "1"},        {"outv tmvt 60 181", "0"},
        {"outv tmvt 80 10", "1"}, {"outv tmvt 270 10", "0"},        {"outv tmvt 5000 5000", "0"},
        {"outv tmvb 0 0", "1"},   {"outv tmvb 53 172", "1"},        {"outv tmvb 53 173", "0"},
        {"outv tmvb -8 0", "0"},  {"perm 61 outv tmvt 80 10", "0"},
    };
    for (auto [command, expected] : cases) {
        EXPECT_EQ(run(std::string(command) + " outs \" \" " + position, agent),
                  std::string(expected) + " 7.000000 8.000000")
            << command;
    }
    EXPECT_EQ(condition(run("outv tmvt 1 2")), "### EXCEPTION: Invalid agent handle: targ");
    EXPECT_EQ(condition(run("outv tmvb 1 2")), "### EXCEPTION: Invalid agent handle: targ");
}

TEST_F(RoomSystemSearch, obstMeasuresToTheWallWithinTheRange) {
    addRoom(0, 1000, 0, 500);
    // The box's sides: left x 100, right x 140, top y 100, bottom y 120.
    auto agent = boxAt(100, 100);
    EXPECT_EQ(run("outv obst 0 outs \" \" outv obst 1 outs \" \" outv obst 2 outs \" \" outv obst 3", agent),
              "100.000000 500.000000 100.000000 380.000000");
    EXPECT_EQ(run("rnge 50 outv obst 1 outs \" \" outv obst 3", agent), "50.000000 50.000000");
    // A custom core is the box.
    EXPECT_EQ(run("rnge 500 core 10 20 10 20 outv obst 0 outs \" \" outv obst 3", agent),
              "110.000000 380.000000");
    agent->x = 2000;
    EXPECT_EQ(run("outv obst 1", agent), "0.000000");
}

TEST_F(RoomSystemSearch, obstChecksTheDirectionBeforeTarg) {
    expect({
        {"c3", "outv obst -1", "### EXCEPTION: direction >= 0"},
        {"c3", "outv obst 4", "### EXCEPTION: direction <= 3"},
        {"c3", "outv obst 0", "### EXCEPTION: Invalid agent handle: targ"},
        {"c2", "outv obst 4", "### EXCEPTION: Invalid agent handle: targ"},
    });
    auto agent = boxAt(100, 100);
    EXPECT_EQ(condition(run("outv obst 4", agent)), "### EXCEPTION: false");
    // In c2 TARG must stand in a metaroom.
    useGame("c2");
    EXPECT_EQ(condition(run("outv obst 0", agent)), "### EXCEPTION: m");
    EXPECT_TRUE(
        run("outv obst -1", agent).starts_with("### EXCEPTION: false thrown from caosVM_motion.cpp:"));
}

TEST_F(RoomSystemSearch, c2ObstWalksToTheFirstWallThatStopsTheAgent) {
    useGame("c2");
    addRoom(0, 200, 0, 200);
    // Box sides: left x 50, right x 90, top y 100, bottom y 120.
    auto agent = boxAt(50, 100);
    EXPECT_EQ(run("outv obst 0 outs \" \" outv obst 1 outs \" \" outv obst 2 outs \" \" outv obst 3", agent),
              "50 110 100 80");
    // The walk leaves WALL alone.
    agent->lastcollidedirection = 2;
    run("outv obst 1", agent);
    EXPECT_EQ(agent->lastcollidedirection, 2);
}

TEST_F(RoomSystemSearch, c2ObstWithoutAWallGivesTheLargestInteger) {
    useGame("c2");
    // Two rooms round a wrapping metaroom, one door between them that the agent passes: a
    // walk sideways goes round and round.
    world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 400, 400, "", nullptr, true));
    auto west = addRoom(0, 200, 0, 400);
    auto east = addRoom(200, 400, 0, 400);
    Map::setDoor(west, east, 100);
    auto agent = boxAt(50, 100);
    agent->size = caosVar(100);
    EXPECT_EQ(run("outv obst 0 outs \" \" outv obst 1 outs \" \" outv obst 3", agent),
              "2147483647 2147483647 280");
    // A door too narrow for the agent is a wall.
    agent->size = caosVar(101);
    EXPECT_EQ(run("outv obst 1", agent), "110");
}

TEST_F(RoomSystemSearch, oldGamesMvtoWrapsRoundTheMetaroom) {
    struct Case {
        const char* game;
        const char* expected;
    };
    for (Case c : {Case{"c1", "395.000000"}, Case{"c2", "395.000000"}, Case{"c3", "95.000000"}}) {
        useGame(c.game);
        world.map.reset();
        world.map.addMetaRoom(std::make_unique<MetaRoom>(100, 0, 300, 400, "", nullptr, false));
        auto agent = std::make_shared<Agent>(2, 1, 1);
        agent->finishInit();
        agent->x = 200;
        EXPECT_EQ(run("mvto 95 50 outv posl", agent), c.expected) << c.game;
        agent->kill();
    }
}

TEST_F(RoomSystemSearch, obstLooksAcrossTheSeamOfOneRoomAsOfTwo) {
    struct Case {
        const char* game;
        const char* map;
        const char* expected;
    };
    // The box at the left edge measures leftwards, the one at the right edge rightwards. C2
    // walks on round the seam and finds no wall; c2e looks up to the seam.
    const char* const c2e = "setv va00 addm 0 0 1000 1000 \"\" setv wrap va00 1 ";
    const Case cases[] = {
        {"c2", "one", "2147483647 2147483647"},
        {"c2", "two, open door", "2147483647 2147483647"},
        {"c2", "two, closed door", "30 60"},
        {"c3", "setv va01 addr va00 0 1000 0 0 500 500", "30.000000 60.000000"},
        {"c3", "setv va01 addr va00 0 500 0 0 500 500 setv va02 addr va00 500 1000 0 0 500 500",
         "30.000000 60.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << ": " << c.map);
        useGame(c.game);
        world.map.reset();
        world.map.nextMetaRoomId = 0;
        if (engine.version == 3) {
            ASSERT_EQ(run(std::string(c2e) + c.map), "");
        } else {
            world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "", nullptr, true));
            if (std::string(c.map) == "one") {
                addRoom(0, 1000, 0, 500);
            } else {
                // The agents' SIZE is 127.
                Map::setDoor(addRoom(0, 500, 0, 500), addRoom(500, 1000, 0, 500),
                             std::string(c.map) == "two, open door" ? 255 : 100);
            }
        }
        auto west = boxAt(30, 100), east = boxAt(900, 100);
        auto measure = [&] { return run("outv obst 0", west) + " " + run("outv obst 1", east); };
        // First in a copy of the process: a walk that never ends fails instead of hanging.
        ASSERT_TRUE(testsupport::endsWithin([&] { measure(); }, std::chrono::seconds(60)));
        EXPECT_EQ(measure(), c.expected);
        west->kill();
        east->kill();
    }
}

} // namespace
