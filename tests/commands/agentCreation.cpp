// CAOS commands that create agents: NEW: SIMP, NEW: COMP and NEW: VHCL in both generations.
#include "commands/agentCommandsFixture.h"

#include "world/CompoundAgent.h"
#include "world/SimpleAgent.h"
#include "world/Vehicle.h"

using namespace worldtest;

// Creates agents through the NEW: commands of both generations, then inspects the newest agent, at
// the front of the world's list, in C++. The later games take the classifier as operands and queue
// the constructor script, while the old ones start at classifier 0 0 0 and have it set afterwards.
// Sprites are written before each test because creation fails without them. Failures must leave
// the world's list empty.
class AgentCreation : public AgentCommandsTest {
protected:
    void SetUp() override {
        AgentCommandsTest::SetUp();
        useSprites();
    }
};

TEST_F(AgentCreation, NewC2eAgentsWaitOutsideTheWorld) {
    // No owner is given, so the positions and plane are read from the new agent, which NEW: has
    // made TARG.
    EXPECT_EQ(run("new: simp 2 1 3 \"box\" 10 0 100 outv posl outs \" \" outv post outs \" \" outv plne"),
              "-9856.000000 -9866.000000 100");
    ASSERT_EQ(world.agents.size(), 1u);
    auto* simple = dynamic_cast<SimpleAgent*>(world.agents.front().get());
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->family, 2);
    EXPECT_EQ(simple->species, 3);
    // The agent exists and can be addressed, but does not yet count as placed in the world.
    EXPECT_FALSE(simple->placed);

    EXPECT_EQ(run("new: comp 2.5 1 4 \"box\" 10 2 0 outv fmly"), "3"); // rounded half away from zero
    auto* compound = dynamic_cast<CompoundAgent*>(world.agents.front().get());
    ASSERT_TRUE(compound);
    ASSERT_EQ(compound->parts.size(), 1u);
    EXPECT_EQ(compound->parts[0]->id, 0u);

    EXPECT_EQ(run("new: vhcl 2 1 5 \"dots\" 3 1 0 outv wdth"), "8");
    auto* vehicle = dynamic_cast<Vehicle*>(world.agents.front().get());
    ASSERT_TRUE(vehicle);
    // The cabin starts out as large as the vehicle's 8 x 8 sprite.
    EXPECT_EQ(vehicle->cabinright, 8);
    EXPECT_EQ(vehicle->cabinbottom, 8);
    EXPECT_EQ(vehicle->cabinplane, 1);
    EXPECT_TRUE(vehicle->passengers.empty());
    // 0 matches any family and species, so all three agents of genus 1 are counted.
    EXPECT_EQ(run("outv totl 0 1 0"), "3");
}

TEST_F(AgentCreation, BadSpritesCreateNothing) {
    // Images count from 0, so 10 is already beyond a file of 10. A first image of -1 is taken as
    // unsigned and appears in the message as 4294967295.
    expect({
        {"c3", "new: simp 2 1 3 \"nosuchfile\" 1 0 0", "### EXCEPTION: sprite"},
        {"c3", "new: simp 2 1 3 \"box\" 10 10 0",
         "### EXCEPTION: Failed to create sprite part: first sprite 10 is beyond 10 sprite(s) in file"},
        {"c3", "new: comp 2 1 3 \"dots\" 10 -1 0",
         "### EXCEPTION: Failed to create sprite part: first sprite 4294967295 is beyond 3 sprite(s) in "
         "file"},
        {"c2", "new: simp nosuchfile 1 0 0 0", "### EXCEPTION: sprite"},
    });
    // A sprite part that could not be made leaves no half-built agent behind.
    EXPECT_TRUE(world.agents.empty());
    // Creatures Village shows the first frame instead.
    EXPECT_EQ(runIn("cv", "new: simp 2 1 3 \"box\" 10 12 0 outv totl 2 1 3"), "1");
}

TEST_F(AgentCreation, ClassifierAndTypeErrorsComeInOperandOrder) {
    // When two operands are wrong the later one is reported: species -1 before family 300, and the
    // text given as a plane before species 70000.
    expect({
        {"c3", "new: simp 300 1 -1 \"box\" 1 0 0", "### EXCEPTION: species >= 0"},
        {"c3", "new: simp 2 1 70000 \"box\" 1 0 0", "### EXCEPTION: species <= 65535"},
        {"c3", "new: comp 2 256 1 \"box\" 1 0 0", "### EXCEPTION: genus <= 255"},
        {"c3", "new: vhcl 256 1 1 \"box\" 1 0 0", "### EXCEPTION: family <= 255"},
        {"c3", "new: simp 2 1 \"a\" \"box\" 1 0 0",
         "### EXCEPTION: Wrong caosVar type: Expected int, got std::string"},
        {"c3", "new: simp 2 1 70000 \"box\" 1 0 \"x\"",
         "### EXCEPTION: Wrong caosVar type: Expected int, got std::string"},
    });
    EXPECT_TRUE(world.agents.empty());
}

TEST_F(AgentCreation, TheConstructorScriptRunsAfterTheCreatingScript) {
    // Event 10 is the constructor, and the script must be installed for the exact classifier
    // created below.
    install("scrp 2 1 3 10 dbg: outv 7 endm");
    EXPECT_EQ(run("new: simp 2 1 3 \"box\" 10 0 0 outv totl 2 1 3"), "1");
    // The creating script has run to its end and the agent is counted, but its constructor has
    // only been queued.
    EXPECT_TRUE(outv.empty());
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    EXPECT_EQ(world.scriptEventQueue.front().event, 10);
    // Queued events are taken up as the world ticks, so the constructor's output appears now.
    ticks(2);
    EXPECT_EQ(outv, std::vector<int>({7}));
}

TEST_F(AgentCreation, OldGamesSetTheClassifierAfterwards) {
    // The classifier reads 0 0 0 until CLAS packs it into one number: 33752064 is 0x02030400, one
    // byte each for family 2, genus 3 and species 4 above an unused low byte.
    EXPECT_EQ(runIn("c1",
                    "new: simp box 10 2 300 0 outv fmly outv gnus outv spcs setv clas 33752064 outv fmly "
                    "outv gnus outv spcs"),
              "000234");
    auto* simple = dynamic_cast<SimpleAgent*>(world.agents.front().get());
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->zorder, 300);
    EXPECT_EQ(simple->x, 0.0f); // not moved away in the old games
    // Setting the classifier afterwards does not queue a constructor script either.
    EXPECT_TRUE(world.scriptEventQueue.empty());

    // Compound agents and vehicles start without parts, keeping the sprite for NEW: PART.
    EXPECT_EQ(runIn("c2", "new: comp box 10 3 0 outv wdth outv hght"), "00");
    auto* compound = dynamic_cast<CompoundAgent*>(world.agents.front().get());
    ASSERT_TRUE(compound);
    EXPECT_TRUE(compound->parts.empty());
    EXPECT_EQ(compound->spritefile, "box");
    EXPECT_EQ(compound->firstimage, 3u);
    // CLS2 takes the three numbers separately, and TOTL then finds the agent under its new
    // classifier.
    EXPECT_EQ(runIn("c2", "new: vhcl dots 3 1 setv cls2 2 9 9 outv totl 2 9 9"), "1");
    auto* vehicle = dynamic_cast<Vehicle*>(world.agents.front().get());
    ASSERT_TRUE(vehicle);
    EXPECT_TRUE(vehicle->parts.empty());
    EXPECT_EQ(vehicle->cabinplane, 1);
}
