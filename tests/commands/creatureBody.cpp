// The creature body commands run as CAOS: the direction a creature faces, walking, and the
// appearance commands that take their operands and give fixed answers.
#include "commands/creatureCommandsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace creaturecommands;

// Runs the body commands on creatures of both kinds and checks the printed answers together with
// the state of the body behind them. Most tests use creature(), whose body is not skeletal, while
// FACE and MVFT are tested on skeletal(). Each command is also tried without a TARG or on a plain
// agent where that matters, because commands differ in which test fails first. Poses follow the
// model only when the body ticks, so the FACE test must tick between a change and its reading.
TEST_F(CreatureCommandsTest, dirnSetsAndReadsTheDirection) {
    auto c = creature();
    // Three readings printed without separators: 0 at birth, 3, then 0 again.
    EXPECT_EQ(run("outv dirn dirn 3 outv dirn dirn 0 outv dirn", c), "030");
    EXPECT_EQ(creatureAgent(c).getFaceCode(), 0);
    EXPECT_EQ(run("dirn 2", c), "");
    EXPECT_EQ(creatureAgent(c).getFaceCode(), 2);
    // Tried without a TARG first: the range message then shows that the direction is tested before
    // TARG.
    for (const char* script : {"dirn 4", "dirn -1"}) {
        EXPECT_TRUE(failsCheck(run(script), "direction >= 0 && direction <= 3")) << script;
        EXPECT_TRUE(failsCheck(run(script, c), "direction >= 0 && direction <= 3")) << script;
    }
    // The refused directions left the earlier 2 in place.
    EXPECT_EQ(creatureAgent(c).getFaceCode(), 2);
    EXPECT_TRUE(failsAgent(run("dirn 1"), "targ"));
    EXPECT_TRUE(failsCheck(run("dirn 1", thing()), "c"));
    EXPECT_TRUE(failsCheck(run("outv dirn", thing()), "c"));
    play("c2");
    auto older = creature();
    creatureAgent(older).setFaceCode(1);
    EXPECT_EQ(run("outv dirn", older), "1");
}

TEST_F(CreatureCommandsTest, walkStartsTheBodyWalking) {
    for (const char* game : {"c1", "c2", "c3", "cv"}) {
        SCOPED_TRACE(game);
        play(game);
        auto c = creature();
        // Checked first, so that the walking seen afterwards must come from WALK.
        EXPECT_FALSE(creatureAgent(c).isWalking());
        EXPECT_EQ(run("walk", c), "");
        EXPECT_TRUE(creatureAgent(c).isWalking());
        EXPECT_TRUE(failsAgent(run("walk"), "targ"));
        EXPECT_TRUE(failsCheck(run("walk", thing()), "c"));
    }
}

TEST_F(CreatureCommandsTest, stepAndLimbTestTheirCreature) {
    auto c = creature();
    // The bar is the whole output, which shows that LIMB gives an empty string and STEP prints
    // nothing.
    EXPECT_EQ(run("step 2 outs limb 1 2 3 4 5 outs \"|\"", c), "|");
    // STEP reports a missing TARG through its creature check, whereas LIMB has a TARG test of its
    // own.
    EXPECT_TRUE(failsCheck(run("step 2"), "c"));
    EXPECT_TRUE(failsCheck(run("step 2", thing()), "c"));
    EXPECT_TRUE(failsAgent(run("outs limb 1 2 3 4 5"), "targ"));
    EXPECT_TRUE(failsCheck(run("outs limb 1 2 3 4 5", thing()), "c"));
}

TEST_F(CreatureCommandsTest, appearanceCommandsNeedNoTargAndGiveFixedAnswers) {
    struct answer {
        const char* script;
        const char* expected;
    };
    for (const answer& a : std::vector<answer>{
             {"body 1 2 nude hair 3 dyed 1 2 3 4 swap 1 2 3 tntc 1 2 3 tnto 1 2 3 4 wear 1 2 3 expr 1 2", ""},
             {"outv body 4", "-1"},
             {"outv wear 1 2", "-1"},
             {"outv bred 3", "0"},
             {"outv bvar", "0"},
             {"outv expr", "0"},
             {"outv hedx 3 outs \" \" outv hedy 3", "0.000000 0.000000"},
             {"outv mthx outs \" \" outv mthy outs \" \" outv dftx outs \" \" outv dfty outs \" \" outv uftx "
              "outs \" \" outv ufty",
              "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000"}}) {
        EXPECT_EQ(run(a.script), a.expected) << a.script;
        // The same answers are expected with a creature as TARG, so its appearance plays no part
        // in them.
        EXPECT_EQ(run(a.script, creature()), a.expected) << a.script;
    }
    // Their operands are still read as numbers.
    EXPECT_EQ(run("sets va00 \"x\" hair va00"),
              "### EXCEPTION: Wrong caosVar type: Expected int, got std::string");
    EXPECT_EQ(run("sets va00 \"x\" outv body va00"),
              "### EXCEPTION: Wrong caosVar type: Expected int, got std::string");
}

TEST_F(CreatureCommandsTest, faceIsTheFrontHeadPoseOfASkeletalBody) {
    auto c = skeletal();
    EXPECT_EQ(run("outv face", c), "9");
    model(c).setAsleep(true);
    EXPECT_EQ(run("outv face", c), "9") << "the eyes close on the body's next tick";
    // The pose changes from 9 to 25 only here, when the body takes up the model's sleep.
    c->tick();
    // The FACE statement prints nothing and its 3 is not kept: the pose reads 9 once the creature
    // wakes.
    EXPECT_EQ(run("outv face face 3", c), "25");
    model(c).setAsleep(false);
    c->tick();
    EXPECT_EQ(run("outv face", c), "9");
    // Death closes the eyes as sleep does, and also needs a tick to show.
    model(c).die();
    c->tick();
    EXPECT_EQ(run("outv face", c), "25");
}

TEST_F(CreatureCommandsTest, faceAsAStringNamesTheHeadSprite) {
    auto g = genome();
    auto& head = g.add<creatureAppearanceGene>();
    head.part = 0;
    head.species = 0;
    head.breed = 2;
    head.switchOnStage = 3; // read although not yet expressed, so the body keeps variant 0
    auto female = skeletal(g.genome, true);
    // The first letter stands for part 0, the 4 for species 0 in a female, and the final c for
    // breed 2, counting from a.
    EXPECT_EQ(run("outs face", female), "a40c");
    EXPECT_EQ(run("sets va00 face outv strl va00", female), "4");

    auto headless = skeletal();
    // The exception text goes on after the colon, so only its beginning is compared.
    std::string out = run("outs face", headless);
    EXPECT_EQ(out.rfind("### EXCEPTION: false thrown from SkeletalCreature.cpp:", 0), 0u) << out;
}

TEST_F(CreatureCommandsTest, faceAndMvftNeedASkeletalBody) {
    auto c = creature();
    for (const char* script : {"outv face", "outs face", "face 1", "mvft 10 20"}) {
        SCOPED_TRACE(script);
        // The TARG test here is a plain check on `targ`, so failsCheck applies and not failsAgent.
        EXPECT_TRUE(failsCheck(run(script), "targ"));
        EXPECT_TRUE(failsCheck(run(script, thing()), "c"));
        EXPECT_TRUE(failsCheck(run(script, c), "c")) << "a creature whose body is not skeletal";
    }
}

TEST_F(CreatureCommandsTest, mvftPutsPointZeroOfTheDownFootOnThePoint) {
    auto c = skeletal();
    // Taken once before the moves, so every position is measured at the same foot.
    const unsigned int foot = c->downFoot();
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{100, 200}, {350.5f, 420}, {0, 0}}) {
        EXPECT_EQ(run("mvft " + std::to_string(x) + " " + std::to_string(y), c), "");
        // The body's position plus the attachment offset is where the point lies in the world, and
        // that must equal the operands.
        EXPECT_FLOAT_EQ(c->x + static_cast<float>(c->attachPointX(foot, 0)), x);
        EXPECT_FLOAT_EQ(c->y + static_cast<float>(c->attachPointY(foot, 0)), y);
    }
    // Point 0 of the foot is not the point the body stands on.
    EXPECT_NE(c->attachPointY(foot, 0), c->attachPointY(foot, 1));

    // A carried creature stays where it is.
    auto carrier = thing(500, 500);
    c->carriedby = AgentRef(carrier);
    const float beforeX = c->x, beforeY = c->y;
    EXPECT_EQ(run("mvft 100 200", c), "");
    EXPECT_EQ(c->x, beforeX);
    EXPECT_EQ(c->y, beforeY);
    // The link is cleared so that the creature is no longer carried when teardown begins.
    c->carriedby = AgentRef();
}
