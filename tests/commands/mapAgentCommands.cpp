// The map commands that involve agents, run as CAOS: enumerating what an agent sees and
// touches, the room of an agent, GRID, WALL, PERM and the CA emission and change commands.
#include "world/agentFixture.h"

namespace {

/// Rooms 0, 1 and 2 side by side from x 0 to 300 (0 and 1 joined by a door of 40, 1 and 2
/// by one of 60), room 3 apart at x 500 to 600.
class CaosAgents : public MapAgentTest {
protected:
    void SetUp() override {
        MapAgentTest::SetUp();
        MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
        for (uint32_t left : {0u, 100u, 200u, 500u})
            addBox(m, left, left + 100, 0, 100);
        Map::setDoor(world.map.getRoom(0), world.map.getRoom(1), 40);
        Map::setDoor(world.map.getRoom(1), world.map.getRoom(2), 60);
    }
    static caosVar agentValue(const std::shared_ptr<Agent>& a) { return caosVar(AgentRef(a)); }
};

// Enumerations. WALL reads the tag each test agent was given, so it names TARG.

TEST_F(CaosAgents, eseeVisitsWhatOwnrSeesAndLeavesTargAsOwnr) {
    auto owner = spawn(2, 1, 1, 50, 50, 9);
    owner->perm = 40;
    spawn(2, 1, 2, 20, 50, 1);
    spawn(2, 1, 3, 150, 50, 2);
    spawn(2, 1, 4, 250, 50, 3); // beyond two doors
    spawn(3, 1, 5, 30, 50, 4);
    spawn(2, 1, 6, 550, 50, 5); // in a room of its own
    // The agents are pushed newest first, so the loop visits the oldest first.
    EXPECT_EQ(runAs("esee 0 0 0 outv wall next outs \" \" outv wall", owner, AgentRef()), "1234 9");
    EXPECT_EQ(runAs("esee 2 0 0 outv wall next", owner, AgentRef()), "123");
    EXPECT_EQ(runAs("esee 2 1 3 outv wall next", owner, AgentRef()), "2");
    EXPECT_EQ(runAs("esee 7 0 0 outv wall next outv wall", owner, AgentRef()), "9");
    // The door of 40 stops a looker of 50.
    owner->perm = 50;
    EXPECT_EQ(runAs("esee 2 0 0 outv wall next", owner, AgentRef()), "1");
}

TEST_F(CaosAgents, eseeLooksFromTargWithoutAnOwner) {
    auto looker = spawn(2, 1, 1, 50, 50, 9);
    spawn(2, 1, 2, 20, 50, 1);
    // Without an owner NEXT leaves TARG empty.
    EXPECT_EQ(runAs("esee 0 0 0 outv wall next", AgentRef(), looker), "1");
    EXPECT_EQ(runAs("esee 0 0 0 outv wall next", AgentRef(), looker, caosVar(), caosVar(), "c2"), "1");
    EXPECT_TRUE(failedAgent(runAs("esee 0 0 0 next", AgentRef(), AgentRef()), "seeing", "caosVM_flow.cpp"));
}

TEST_F(CaosAgents, enumerationsCheckTheClassifierSpeciesFirst) {
    auto owner = spawn(2, 1, 1, 50, 50);
    const std::pair<const char*, const char*> cases[] = {
        {"esee 256 0 -1 next", "species >= 0"}, {"etch 256 0 65536 next", "species <= 65535"},
        {"esee 256 -1 0 next", "genus >= 0"},   {"etch 256 256 0 next", "genus <= 255"},
        {"esee -1 0 0 next", "family >= 0"},    {"etch 256 0 0 next", "family <= 255"},
    };
    for (auto [text, condition] : cases)
        EXPECT_TRUE(failedCheck(runAs(text, owner, AgentRef()), condition, "caosVM_flow.cpp")) << text;
}

TEST_F(CaosAgents, etchVisitsTheMatchingAgentsThatTouchOwnr) {
    auto owner = spawn(2, 1, 1, 50, 50, 9);
    spawn(2, 1, 2, 50, 50, 1);
    spawn(3, 1, 3, 50, 50, 2);
    spawn(2, 1, 4, 60, 50, 3);   // near, but not touching
    spawn(2, 1, 5, 250, 250, 4); // touching, although outside every room
    owner->x = owner->y = 250;
    EXPECT_EQ(runAs("etch 0 0 0 outv wall next outs \" \" outv wall", owner, AgentRef()), "4 9");
    owner->x = owner->y = 50;
    EXPECT_EQ(runAs("etch 0 0 0 outv wall next", owner, AgentRef()), "12");
    EXPECT_EQ(runAs("etch 3 0 0 outv wall next", owner, AgentRef()), "2");
    EXPECT_TRUE(failedAgent(runAs("etch 0 0 0 next", AgentRef(), AgentRef()), "touching", "caosVM_flow.cpp"));
}

// The room of an agent, room centres and GRID.

TEST_F(CaosAgents, roomFindsTheRoomAtTheAgentsCentre) {
    auto inFirst = spawn(2, 1, 1, 50, 50);
    auto onWall = spawn(2, 1, 1, 100, 50);
    auto outside = spawn(2, 1, 1, 400, 50);
    EXPECT_EQ(runAs("outv room _p1_", AgentRef(), AgentRef(), agentValue(inFirst)), "0");
    EXPECT_EQ(runAs("outv room _p1_", AgentRef(), AgentRef(), agentValue(onWall)), "0");
    EXPECT_EQ(runAs("outv room _p1_", AgentRef(), AgentRef(), agentValue(outside)), "-1");
    EXPECT_TRUE(failedAgent(runAs("outv room _p1_", AgentRef(), AgentRef(), caosVar(AgentRef())), "agent"));
}

TEST_F(CaosAgents, torxAndToryMeasureFromTargsCorner) {
    clearMap();
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    addBox(m, 100, 300, 100, 300);
    m.addRoom(std::make_shared<Room>(100, 300, 100, 140, 300, 340));
    auto targ = spawn(2, 1, 1, 150, 180);
    EXPECT_EQ(runAs("outv torx 0 outs \" \" outv tory 0 outs \" \" outv tory 1", AgentRef(), targ),
              "50.000000 20.000000 40.000000");
    EXPECT_TRUE(failedCheck(runAs("outv torx 7", AgentRef(), targ), "r"));
    EXPECT_TRUE(failedCheck(runAs("outv tory 7", AgentRef(), AgentRef()), "r"));
    EXPECT_TRUE(failedAgent(runAs("outv torx 0", AgentRef(), AgentRef()), "targ"));
    EXPECT_TRUE(failedAgent(runAs("outv tory 0", AgentRef(), AgentRef()), "targ"));
}

TEST_F(CaosAgents, gridFindsTheRoomBeyondTheNearestWallWithinRange) {
    auto agent = spawn(2, 1, 1, 150, 50);
    caosVar a = agentValue(agent);
    // Right: through the door of 60 into room 2; left: the door of 40 stops a mover of 50.
    EXPECT_EQ(runAs("outv grid _p1_ rght outs \" \" outv grid _p1_ left", AgentRef(), AgentRef(), a), "2 -1");
    agent->perm = 40;
    EXPECT_EQ(runAs("outv grid _p1_ 0", AgentRef(), AgentRef(), a), "0");
    // Above and below there is no room; a range too short reaches no wall.
    EXPECT_EQ(runAs("outv grid _p1_ _up_ outv grid _p1_ down", AgentRef(), AgentRef(), a), "-1-1");
    agent->range = caosVar(49.0f);
    EXPECT_EQ(runAs("outv grid _p1_ 0", AgentRef(), AgentRef(), a), "-1");
    // Rooms that meet without a door let everything through.
    world.map.getRoom(0)->doors.clear();
    world.map.getRoom(1)->doors.erase(world.map.getRoom(0));
    agent->range = caosVar(500);
    agent->perm = 100;
    EXPECT_EQ(runAs("outv grid _p1_ 0", AgentRef(), AgentRef(), a), "0");
}

TEST_F(CaosAgents, gridChecksTheDirectionBeforeTheAgent) {
    EXPECT_TRUE(failedCheck(runAs("outv grid _p1_ 4", AgentRef(), AgentRef()), "direction <= 3"));
    EXPECT_TRUE(failedCheck(runAs("outv grid _p1_ -1", AgentRef(), AgentRef()), "direction >= 0"));
    EXPECT_TRUE(failedAgent(runAs("outv grid _p1_ 1", AgentRef(), AgentRef(), caosVar(AgentRef())), "agent"));
}

TEST_F(CaosAgents, gridOutsideTheRoomSystemSaysSoAndGivesMinusOne) {
    auto agent = spawn(2, 1, 1, 400, 50);
    testing::internal::CaptureStderr();
    std::string out = runAs("outv grid _p1_ 1", AgentRef(), AgentRef(), agentValue(agent));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "-1");
    EXPECT_EQ(err, "2 1 1 tried using GRID but isn't in the room system!\n");
}

TEST_F(CaosAgents, wallGivesTheSideTargLastHit) {
    auto targ = spawn(2, 1, 1, 50, 50, 3);
    EXPECT_EQ(runAs("outv wall", AgentRef(), targ), "3");
    EXPECT_EQ(runAs("outv wall", AgentRef(), targ, caosVar(), caosVar(), "c2"), "3");
    EXPECT_TRUE(failedAgent(runAs("outv wall", AgentRef(), AgentRef()), "targ"));
}

// Agent permeability.

TEST_F(CaosAgents, permIsKeptWithinZeroToOneHundred) {
    auto targ = spawn(2, 1, 1, 50, 50);
    EXPECT_EQ(runAs("outv perm", AgentRef(), targ), "50");
    const std::pair<const char*, int> cases[] = {{"150", 100}, {"-3", 0}, {"49.5", 50}, {"40", 40}};
    for (auto [value, stored] : cases) {
        EXPECT_EQ(runAs(std::string("perm ") + value + " outv perm", AgentRef(), targ),
                  std::to_string(stored));
        EXPECT_EQ(targ->perm, stored) << value;
    }
    EXPECT_TRUE(failedAgent(runAs("perm 10", AgentRef(), AgentRef()), "targ"));
    EXPECT_TRUE(failedAgent(runAs("outv perm", AgentRef(), AgentRef()), "targ"));
}

// Emission and direct changes of CA levels.

TEST_F(CaosAgents, emitFeedsTheRoomAtTheCornerEveryTick) {
    auto targ = spawn(2, 1, 1, 150, 50);
    EXPECT_EQ(runAs("rtyp 1 1 rate 1 4 1 0 0 emit 4 0.25", AgentRef(), targ), "");
    EXPECT_EQ(targ->emitca_index, 4);
    EXPECT_FLOAT_EQ(targ->emitca_amount, 0.25f);
    world.tick();
    EXPECT_FLOAT_EQ(world.map.getRoom(1)->ca[4], 0.25f);
    EXPECT_FLOAT_EQ(world.map.getRoom(0)->ca[4], 0.0f);
    // A paused agent emits nothing; its room's level just decays (here: not at all).
    targ->paused = true;
    world.tick();
    EXPECT_FLOAT_EQ(world.map.getRoom(1)->ca[4], 0.25f);
    targ->paused = false;
    EXPECT_EQ(runAs("emit -1 0.5", AgentRef(), targ), "");
    EXPECT_EQ(targ->emitca_index, -1);
    EXPECT_TRUE(failedCheck(runAs("emit 20 1", AgentRef(), targ),
                            "(0 <= caindex && caindex <= 19) || caindex == -1"));
    EXPECT_TRUE(failedAgent(runAs("emit 3 1", AgentRef(), AgentRef()), "targ"));
    EXPECT_EQ(targ->emitca_index, -1);
}

// The rates' worked example, fed by emitting agents: decay and gain in one room, and a level
// spreading through a door of 50 into a room whose type diffuses it fully.
TEST_F(CaosAgents, emittedAmountsDecayRiseAndSpreadInOneTick) {
    auto decaying = spawn(2, 1, 1, 50, 50);
    auto low = spawn(2, 1, 2, 60, 50);
    auto high = spawn(2, 1, 3, 150, 50);
    EXPECT_EQ(runAs("rtyp 0 1 rtyp 1 2 door 0 1 50 rate 1 3 0.5 0.1 0 rate 1 0 1 0 1 rate 2 0 1 0 0 "
                    "prop 0 3 0.4 emit 3 0.8",
                    AgentRef(), decaying),
              "");
    EXPECT_EQ(runAs("emit 0 0.1", AgentRef(), low), "");
    EXPECT_EQ(runAs("emit 0 0.8", AgentRef(), high), "");
    world.tick();
    EXPECT_EQ(
        runAs("outv prop 0 3 outs \" \" outv prop 0 0 outs \" \" outv prop 1 0", AgentRef(), AgentRef()),
        "0.580000 0.400000 0.800000");
}

TEST_F(CaosAgents, altrAddsAndKeepsTheLevelWithinZeroToOne) {
    auto targ = spawn(2, 1, 1, 150, 50);
    EXPECT_EQ(
        runAs("prop 2 0 0.9 altr 2 0 0.25 outv prop 2 0 outs \" \" altr 2 0 -2 outv prop 2 0 outs \" \" "
              "altr -1 5 0.125 outv prop 1 5",
              AgentRef(), targ),
        "1.000000 0.000000 0.125000");
    EXPECT_TRUE(failedCheck(runAs("altr 2 20 0.1", AgentRef(), targ), "0 <= caindex && caindex <= 19"));
    EXPECT_TRUE(failedCheck(runAs("altr 9 0 0.1", AgentRef(), targ), "room"));
    EXPECT_TRUE(failedAgent(runAs("altr -1 0 0.1", AgentRef(), AgentRef()), "targ"));
    targ->x = 400;
    EXPECT_TRUE(failedCheck(runAs("altr -1 0 0.1", AgentRef(), targ), "room"));
}

} // namespace
