// Simple and compound agents: their parts, hotspots, clicks and refused activations.
#include "world/partsFixture.h"

using namespace partstest;

// Parts are added with planes 5, 1, -1 and 3, so insertion order and plane order differ. Sorted by
// plane, 1, 3 and 5 give ids 2, 4, 1; -1 becomes the largest unsigned value and puts part 3 last,
// where a signed comparison would put it first.
TEST_F(PartsTest, CompoundAgentKeepsItsPartsSortedByUnsignedPlane) {
    auto agent = compound(0);
    addDull(*agent, 1, 0, 0, 5);
    addDull(*agent, 2, 0, 0, 1);
    addDull(*agent, 3, 0, 0, -1); // 4294967295
    addDull(*agent, 4, 0, 0, 3);
    std::vector<unsigned int> ids;
    for (const auto& p : agent->parts)
        ids.push_back(p->id);
    EXPECT_EQ(ids, (std::vector<unsigned int>{0, 2, 4, 1, 3}));
    EXPECT_EQ(agent->part(4)->zorder, 3);
    // An id that no part has gives null here instead of an exception, so callers must check the
    // result.
    EXPECT_EQ(agent->part(7), nullptr);
}

TEST_F(PartsTest, CompoundAgentRefusesToDeletePartZeroOrAnUnknownPart) {
    auto agent = compound(0);
    addDull(*agent, 1, 0, 0, 5);
    try {
        agent->delPart(0);
        FAIL() << "part 0 was deleted";
    } catch (caosException& e) {
        // The message goes on with a line number, so rfind with position 0 tests only how the text
        // begins.
        EXPECT_EQ(std::string(e.what()).rfind("id != 0 thrown from CompoundAgent.cpp:", 0), 0u) << e.what();
    }
    try {
        agent->delPart(6);
        FAIL() << "an unknown part was deleted";
    } catch (caosException& e) {
        EXPECT_EQ(std::string(e.what()), "delPart got a bad id");
    }
    // Both refusals must leave the list as it was: part 0 and part 1 are still there.
    EXPECT_EQ(agent->parts.size(), 2u);
    agent->delPart(1);
    EXPECT_EQ(agent->parts.size(), 1u);
}

// A simple agent ignores the id it is asked for, whereas a compound agent gives null for an
// unknown one.
TEST_F(PartsTest, SimpleAgentAnswersEveryIdWithItsOnePart) {
    auto agent = simple(0);
    ASSERT_NE(agent->part(0), nullptr);
    EXPECT_EQ(agent->part(7), agent->part(0));
    EXPECT_EQ(agent->part(0)->creationNumber, 0u);
}

// Half of the 40 by 20 sprite is 20 by 10. Taking that from the expected position gives -9876 on
// both axes, the corner where the picture starts.
TEST_F(PartsTest, NewC2eAgentsWaitOutsideTheWorldCentredOnTheirFirstPart) {
    writeSprite("big", 1, 40, 20);
    auto agent = make<SimpleAgent>(2, 3, 4, 0, "big", 0);
    EXPECT_EQ(agent->x, -9856.0f);
    EXPECT_EQ(agent->y, -9866.0f);
}

TEST_F(PartsTest, RotatableAgentsPickTheirBaseFromTheirSpin) {
    auto agent = simple(0);
    agent->attr = Agent::attrRotatable;
    agent->spritesperrotation = 2;
    agent->numberrotations = 4;
    agent->spin = 0.5f; // (0.5 - 0.125) * 4 = 1.5: rotation 1
    agent->tick();
    auto* part = static_cast<SpritePart*>(agent->part(0));
    // Rotation 1 with 2 sprites per rotation starts at sprite 1 * 2 = 2.
    EXPECT_EQ(part->getBase(), 2u);
}

TEST_F(PartsTest, C1ClicksUseTheHandsFunctionsWithFixedMessages) {
    useGame("c1");
    auto agent = compound(0, 100, 100);
    agent->attr = Agent::attrActivateable;
    agent->setHotspotLoc(1, 0, 0, 9, 9);
    agent->setHotspotLoc(2, 20, 0, 29, 9);
    agent->setHotspotFunc(4, 2);
    agent->setHotspotFuncDetails(4, 0, 1); // C1 ignores what KMSG stored
    agent->setHotspotFunc(0, 1);           // creatures' function: never clicked in C1
    // The agent stands at (100, 100), so this click is at (25, 5) within it. That lies in hotspot
    // 2, which function 4 names.
    EXPECT_EQ(agent->handleClick(125, 105), 2) << "message 1";
    EXPECT_EQ(agent->handleClick(105, 105), -1);
    EXPECT_EQ(agent->handleClick(135, 105), -1) << "outside every hotspot";
}

TEST_F(PartsTest, C2ClicksUseEveryFunctionWithItsMessageUnlessFlaggedOne) {
    useGame("c2");
    auto agent = compound(0, 100, 100);
    agent->attr = Agent::attrActivateable;
    agent->setHotspotLoc(2, 0, 0, 10, 10);
    agent->setHotspotFunc(0, 2);
    EXPECT_EQ(agent->handleClick(110, 110), 1) << "message 0 gives event 1; bounds are inclusive";
    EXPECT_EQ(agent->handleClick(111, 110), -1);
    agent->setHotspotFuncDetails(0, 0, 1);
    EXPECT_EQ(agent->handleClick(105, 105), -1);
    agent->attr = 0;
    // The flag is changed from 1 so that the missing attribute alone explains the refusal.
    agent->setHotspotFuncDetails(0, 0, 3);
    EXPECT_EQ(agent->handleClick(105, 105), -1) << "not activateable";
}

TEST_F(PartsTest, HotspotIndexesOutsideTheTablesAreRefused) {
    auto agent = compound(0);
    EXPECT_THROW(agent->setHotspotLoc(6, 0, 0, 1, 1), caosException);
    EXPECT_THROW(agent->setHotspotFunc(6, 0), caosException);
    EXPECT_THROW(agent->setHotspotFuncDetails(100, 0, 0), caosException);
}

TEST_F(PartsTest, C1RefusesTheActivationTheAgentIsAlreadyIn) {
    useGame("c1");
    install("scrp 2 3 5 1 dbg: outv 1 endm scrp 2 3 5 2 dbg: outv 2 endm");
    auto agent = compound(0);
    agent->actv = caosVar(1);
    EXPECT_FALSE(agent->fireScript(1, nullptr, caosVar(0), caosVar(0)));
    EXPECT_TRUE(agent->fireScript(2, nullptr, caosVar(0), caosVar(0)));
    // No tick comes between, so fireScript has run the script of event 2 by the time it returns,
    // and the refused event 1 has written nothing.
    EXPECT_EQ(worldtest::outv, std::vector<int>{2});
}

TEST_F(PartsTest, C2eDoesNotRefuseRepeatedActivations) {
    install("scrp 2 3 5 1 dbg: outv 1 endm");
    auto agent = compound(0);
    agent->actv = caosVar(1);
    EXPECT_TRUE(agent->fireScript(1, nullptr, caosVar(0), caosVar(0)));
}

TEST_F(PartsTest, PartsAreNotAnimatedWhileTheAgentIsPaused) {
    auto agent = compound(0);
    auto* part = static_cast<SpritePart*>(agent->part(0));
    part->animation = {3, 4};
    agent->paused = true;
    agent->tick();
    EXPECT_EQ(part->getCurrentSprite(), 0u);
    agent->paused = false;
    agent->tick();
    // The first tick after the pause shows 3, the first entry of the animation, so the paused tick
    // used up no step.
    EXPECT_EQ(part->getCurrentSprite(), 3u);
}

TEST_F(PartsTest, TheSavedWorldConstructorMakesNoPart) {
    auto agent = std::make_shared<CompoundAgent>("spr", 3, 7);
    EXPECT_EQ(agent->family, 0);
    EXPECT_EQ(agent->genus, 0);
    EXPECT_EQ(agent->species, 0);
    EXPECT_EQ(agent->zorder, 0);
    EXPECT_TRUE(agent->parts.empty());
    EXPECT_EQ(agent->part(0), nullptr);
    EXPECT_EQ(agent->spritefile, "spr");
    EXPECT_EQ(agent->firstimage, 3u);
    EXPECT_EQ(agent->imagecount, 7u);
    // A hotspot that is not set has -1 as its left edge, and a function without a hotspot refers
    // to -1.
    for (const auto& spot : agent->hotspots)
        EXPECT_EQ(spot.left, -1);
    for (const auto& function : agent->hotspotfunctions)
        EXPECT_EQ(function.hotspot, -1);
    EXPECT_TRUE(world.renderSet.empty());
}
