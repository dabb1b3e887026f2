// Perception: sight along the room system, touching boxes and the room of an agent.
#include "world/agentFixture.h"

#include "world/Perception.h"

namespace {

/// Rooms 0 and 1 side by side, joined by a door of permeability 40; room 2 further right
/// with a gap before it; metaroom 1 beside metaroom 0 with room 3.
class Perception : public MapAgentTest {
protected:
    void SetUp() override {
        MapAgentTest::SetUp();
        MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
        left = addBox(m, 0, 100, 0, 100);
        right = addBox(m, 100, 200, 0, 100);
        apart = addBox(m, 300, 400, 0, 100);
        Map::setDoor(left, right, 40);
        MetaRoom& other = addMetaRoom(1000, 0, 1000, 1000);
        beyond = addBox(other, 1000, 1100, 0, 100);
    }
    std::shared_ptr<Room> left, right, apart, beyond;
};

TEST_F(Perception, aDoorLetsOnlyLookersThroughThatCouldPassIt) {
    auto looker = spawn(2, 1, 1, 50, 50);
    auto target = spawn(2, 1, 2, 150, 50);
    looker->perm = 50;
    EXPECT_FALSE(agentCanSee(*looker, *target));
    looker->perm = 40;
    EXPECT_TRUE(agentCanSee(*looker, *target));
    // The door is the looker's obstacle, not the target's.
    target->perm = 100;
    EXPECT_TRUE(agentCanSee(*looker, *target));
    EXPECT_FALSE(agentCanSee(*target, *looker));
}

TEST_F(Perception, wallsAndGapsBetweenRoomsBlockSight) {
    auto looker = spawn(2, 1, 1, 50, 50);
    looker->perm = 0;
    auto acrossTheGap = spawn(2, 1, 2, 350, 50);
    auto inTheGap = spawn(2, 1, 3, 250, 50);
    auto inAnotherMetaroom = spawn(2, 1, 4, 1050, 50);
    looker->range = caosVar(5000);
    EXPECT_FALSE(agentCanSee(*looker, *acrossTheGap));
    EXPECT_FALSE(agentCanSee(*looker, *inTheGap));
    EXPECT_FALSE(agentCanSee(*looker, *inAnotherMetaroom));
}

TEST_F(Perception, aTargetOutsideEveryRoomIsNeverSeenEvenRightNextToTheLooker) {
    auto looker = spawn(2, 1, 1, 200, 50);
    auto target = spawn(2, 1, 2, 200.5f, 50);
    EXPECT_FALSE(agentCanSee(*looker, *target));
    // From outside every room nothing is seen at all.
    EXPECT_FALSE(agentCanSee(*target, *looker));
    EXPECT_TRUE(visibleAgents(*target, 0, 0, 0).empty());
}

TEST_F(Perception, theRangeIsInclusive) {
    auto looker = spawn(2, 1, 1, 0, 0);
    auto atRange = spawn(2, 1, 2, 60, 80);
    auto beyondRange = spawn(2, 1, 3, 60, 80.5f);
    looker->range = caosVar(100);
    EXPECT_TRUE(agentCanSee(*looker, *atRange));
    EXPECT_FALSE(agentCanSee(*looker, *beyondRange));
    // RNGE may hold a float.
    looker->range = caosVar(99.9f);
    EXPECT_FALSE(agentCanSee(*looker, *atRange));
}

TEST_F(Perception, visibleAgentsMatchTheClassifierInListOrderWithoutTheLooker) {
    auto looker = spawn(2, 1, 1, 50, 50);
    auto a = spawn(2, 1, 7, 10, 10);
    auto b = spawn(2, 3, 7, 20, 20);
    auto c = spawn(4, 3, 8, 30, 30);
    auto hidden = spawn(2, 1, 7, 350, 50);
    using list = std::vector<std::shared_ptr<Agent>>;
    // The world's list holds the newest agent first.
    EXPECT_EQ(visibleAgents(*looker, 0, 0, 0), (list{c, b, a}));
    EXPECT_EQ(visibleAgents(*looker, 2, 0, 0), (list{b, a}));
    EXPECT_EQ(visibleAgents(*looker, 0, 3, 0), (list{c, b}));
    EXPECT_EQ(visibleAgents(*looker, 0, 0, 7), (list{b, a}));
    EXPECT_EQ(visibleAgents(*looker, 2, 1, 7), (list{a}));
    EXPECT_TRUE(visibleAgents(*looker, 9, 0, 0).empty());
    c->kill();
    EXPECT_EQ(visibleAgents(*looker, 0, 0, 0), (list{b, a}));
}

TEST(Touching, boxesThatShareOnlyAnEdgeTouch) {
    struct box {
        Point corner, size;
    };
    const struct {
        box a, b;
        bool touching;
    } cases[] = {
        {{{0, 0}, {10, 10}}, {{10, 0}, {5, 5}}, true},     // right edge on left edge
        {{{10, 0}, {5, 5}}, {{0, 0}, {10, 10}}, true},     // the same, the other way round
        {{{0, 0}, {10, 10}}, {{0, 10}, {5, 5}}, true},     // bottom edge on top edge
        {{{0, 0}, {10, 10}}, {{10, 10}, {5, 5}}, true},    // corners only
        {{{0, 0}, {10, 10}}, {{10.5f, 0}, {5, 5}}, false}, // a gap to the right
        {{{20, 0}, {5, 5}}, {{0, 0}, {10, 10}}, false},    // a gap to the left
        {{{0, 0}, {10, 10}}, {{5, 10.5f}, {5, 5}}, false}, // a gap below
        {{{0, 20}, {10, 10}}, {{0, 0}, {10, 10}}, false},  // a gap above
        {{{0, 0}, {10, 10}}, {{2, 2}, {3, 3}}, true},      // one inside the other
        {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true},        // two points in one place
    };
    for (const auto& c : cases)
        EXPECT_EQ(boxesTouching(c.a.corner, c.a.size, c.b.corner, c.b.size), c.touching)
            << c.a.corner.x << "," << c.a.corner.y << " / " << c.b.corner.x << "," << c.b.corner.y;
}

TEST_F(Perception, agentsTouchOthersButNotThemselves) {
    auto a = spawn(2, 1, 1, 50, 50);
    auto b = spawn(2, 1, 2, 50, 50);
    auto c = spawn(2, 1, 3, 51, 50);
    EXPECT_TRUE(agentsTouching(*a, *b));
    EXPECT_TRUE(agentsTouching(*b, *a));
    EXPECT_FALSE(agentsTouching(*a, *a));
    EXPECT_FALSE(agentsTouching(*a, *c));
}

TEST_F(Perception, theRoomOfAnAgentIsLookedUpInTheMetaroomAtItsCorner) {
    EXPECT_EQ(roomOfAgent(*spawn(2, 1, 1, 50, 50)), left);
    // On the shared wall the room added first holds it.
    EXPECT_EQ(roomOfAgent(*spawn(2, 1, 1, 100, 50)), left);
    EXPECT_EQ(roomOfAgent(*spawn(2, 1, 1, 1050, 50)), beyond);
    EXPECT_EQ(roomOfAgent(*spawn(2, 1, 1, 250, 50)), nullptr);
    // A new agent is parked outside every metaroom.
    auto parked = std::make_shared<Agent>(2, 1, 1);
    parked->finishInit();
    EXPECT_EQ(roomOfAgent(*parked), nullptr);
}

} // namespace
