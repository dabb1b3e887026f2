// CAOS expressions for where agents are, how big, what they touch and see, and their limits.
#include "commands/agentCommandsFixture.h"

#include "world/SimpleAgent.h"
#include "world/Vehicle.h"

using namespace worldtest;

// Places agents of known size at chosen points and checks what CAOS says about their edges,
// limits, contact, distance and sight. The helper sets x and y directly, so no movement command or
// room check comes between a test and its numbers. Most agents are found again by species, which
// is why it is the helper's first operand. Rooms exist only where a test adds them, and the limits
// and sight results depend on that.
class AgentGeometry : public AgentCommandsTest {
protected:
    void SetUp() override {
        AgentCommandsTest::SetUp();
        useSprites();
    }

    /// A simple agent showing "box" (40 x 20) at (x, y).
    static std::shared_ptr<SimpleAgent> box(uint16_t species, float x, float y) {
        auto agent = std::make_shared<SimpleAgent>(2, 1, species, 0, "box", 0);
        agent->finishInit();
        agent->x = x;
        agent->y = y;
        return agent;
    }
};

TEST_F(AgentGeometry, EdgesCentreAndSizeFollowTheShownFrame) {
    auto agent = box(1, 100.5f, 200.25f);
    const std::string edges =
        "outv posl outs \" \" outv post outs \" \" outv posr outs \" \" outv posb outs \" \" "
        "outv posx outs \" \" outv posy outs \" \" outv wdth outs \" \" outv hght";
    // Right and bottom are left and top plus the frame's size, and the centre adds half of it:
    // 100.5 + 20 = 120.5.
    EXPECT_EQ(run(edges, agent), "100.500000 200.250000 140.500000 220.250000 120.500000 210.250000 40 20");
    // Frame 5 is 41 x 30.
    EXPECT_EQ(run("pose 5 " + edges, agent),
              "100.500000 200.250000 141.500000 230.250000 121.000000 215.250000 41 30");
    agent->x = 0;
    // Half of the odd width 41 is kept as 20.5 and not cut to a whole number.
    EXPECT_EQ(run("outv posx", agent), "20.500000");
    EXPECT_EQ(condition(run("outv posl")), "### EXCEPTION: Invalid agent handle: targ");
}

TEST_F(AgentGeometry, OldGamesLimitsComeFromTheCabinTheRoomOrFixedBounds) {
    useGame("c2");
    auto agent = box(1, 150, 100);
    auto vehicle = std::make_shared<Vehicle>(2, 1, 9, 0, "box", 0);
    vehicle->finishInit();
    const std::string limits = "outv liml outs \" \" outv limr outs \" \" outv limt outs \" \" outv limb";
    // There is no room and no vehicle yet, so the fixed bounds apply.
    EXPECT_EQ(run(limits, agent), "0 8352 0 1200");
    addRoom(100, 300, 50, 400);
    EXPECT_EQ(run(limits, agent), "100 300 50 400");
    // The fractions show how the cabin's limits are rounded. The position is cut toward zero
    // before the cabin edge is added: 10 + 5 = 15 and -3 + 6 = 3, where adding first would give
    // 2.3 for the top.
    vehicle->x = 10.7f;
    vehicle->y = -3.7f;
    vehicle->cabinleft = 5;
    vehicle->cabintop = 6;
    vehicle->cabinright = 50;
    vehicle->cabinbottom = 60;
    // The agent still stands in the room, so this shows that the cabin takes precedence over it.
    agent->invehicle = AgentRef(vehicle);
    EXPECT_EQ(run(limits, agent), "15 60 3 57");
    useGame("c1");
    agent->invehicle.clear();
    // Far outside the only room, so the fixed bounds return.
    agent->x = 5000;
    EXPECT_EQ(run(limits, agent), "0 8352 0 1200");
}

TEST_F(AgentGeometry, TouchingIncludesSharedEdgesButNotItself) {
    auto a = box(1, 0, 0);
    auto b = box(2, 40, 20); // shares only the corner (40, 20)
    auto far = box(3, 41, 0);
    // The first pair shares a single corner point and counts as touching. The agent itself does
    // not, nor does the one that starts a unit past the right edge.
    EXPECT_EQ(run("outv touc ownr ncls null 2 1 2 outv touc ownr ownr outv touc ownr ncls null 2 1 3", a),
              "100");
    EXPECT_EQ(run("outv touc null ownr", a), "0");
    // TTAR never picks OWNR itself.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(run("ttar 2 1 0 outv spcs", a), "2");
    // When nothing suitable touches OWNR, TARG becomes null instead of staying on the old target.
    EXPECT_EQ(run("ttar 2 1 3 doif targ eq null outs \"none\" endi", a), "none");
    EXPECT_EQ(condition(run("ttar 2 1 0")), "### EXCEPTION: Invalid agent handle: owner");
    (void)b;
    (void)far;
}

TEST_F(AgentGeometry, SquaredDistanceOfCentres) {
    auto a = box(1, 0, 0);
    // The returned pointer is dropped, yet NCLS finds the agent below, because the world keeps it
    // alive.
    box(2, 30, 40);
    // Equal sizes make the centres differ by 30 and 40 as well: 900 + 1600 = 2500, with no square
    // root taken.
    EXPECT_EQ(run("outv disq ncls null 2 1 2 outs \" \" outv disq ownr", a), "2500.000000 0.000000");
    expect({
        {"c3", "outv disq null", "### EXCEPTION: Invalid agent handle: other"},
        {"c3", "outv disq ncls null 2 1 1", "### EXCEPTION: Invalid agent handle: targ"},
    });
}

TEST_F(AgentGeometry, SightNeedsRoomsRangeAndOpenWalls) {
    auto seer = box(1, 100, 100);
    auto near = box(2, 200, 100);
    auto distant = box(3, 800, 100);
    const std::string sees =
        "outv seee ownr ncls null 2 1 2 outv seee ownr ncls null 2 1 3 outv seee ownr ownr";
    // Neither near agent nor far one is seen while they stand outside any room, even within range.
    EXPECT_EQ(run(sees, seer), "000"); // no rooms yet
    EXPECT_EQ(run("star 2 1 0 doif targ eq null outs \"none\" endi", seer), "none");
    // One room now holds all three agents, so range alone decides: the centres are 100 and 700
    // away.
    addRoom(0, 999, 0, 999);
    EXPECT_EQ(run(sees, seer), "100"); // the third is beyond the range of 500
    seer->range = caosVar(1000.0f);
    EXPECT_EQ(run(sees, seer), "110");
    // STAR may pick any agent in sight, so it is repeated to make a wrong choice of OWNR likely to
    // show.
    for (int i = 0; i < 10; i++)
        EXPECT_NE(run("star 2 1 0 outv spcs", seer), "1");
    // With both operands null the second is reported, so it is checked first. STAR and TTAR check
    // the classifier before looking for an agent.
    expect({
        {"c3", "outv seee null null", "### EXCEPTION: Invalid agent handle: second"},
        {"c3", "outv seee null ncls null 2 1 1", "### EXCEPTION: Invalid agent handle: first"},
        {"c3", "star 2 1 0", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "star 2 1 -1", "### EXCEPTION: species >= 0"},
        {"c3", "ttar 256 1 1", "### EXCEPTION: family <= 255"},
    });
    (void)near;
    (void)distant;
}

TEST_F(AgentGeometry, MvtoPlacesAnAgentUnlessItIsCarried) {
    auto agent = box(1, 0, 0);
    auto carrier = box(2, 0, 0);
    EXPECT_EQ(run("mvto 10.5 -20 outv posl outs \" \" outv post", agent), "10.500000 -20.000000");
    EXPECT_TRUE(agent->placed);
    agent->carriedby = AgentRef(carrier);
    // Cleared by hand so that the check below proves the second MVTO set it again, although it
    // left a carried agent's position at 10.5.
    agent->placed = false;
    EXPECT_EQ(run("mvto 99 99 outv posl", agent), "10.500000");
    EXPECT_TRUE(agent->placed);
    EXPECT_EQ(condition(run("mvto 1 1")), "### EXCEPTION: Invalid agent handle: targ");
}
