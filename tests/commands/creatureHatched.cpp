// The creature commands on creatures hatched by NEW: CRAG inside the same script: each script
// makes its creature from an egg's genome slot and then works on it as TARG.
#include "commands/creatureCommandsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace creaturecommands;

namespace {

/// NEW: CRAG from slot 1 of OWNR, the egg: a female (sex 2) or male (sex 1) Norn.
std::string hatch(int sex) {
    // The fixed operands are variant 0, two images from image 0 (the fixture's "crag" file has two
    // frames) and plane 1000. The trailing space lets callers append further commands directly.
    return "new: crag 4 ownr 1 " + std::to_string(sex) + " 0 \"crag\" 2 0 1000 ";
}

} // namespace

TEST_F(CreatureCommandsTest, hatchedCreaturesAgeDieSleepAndDream) {
    struct hatchedCase {
        std::string script;
        const char* expected;
    };
    // Six AGES steps reach stage 6 alive ("60"), the seventh kills and leaves the stage at 6
    // ("61"), and further steps change neither number. Starting to dream also puts the creature to
    // sleep, and waking it ends the dream.
    for (const hatchedCase& c : std::vector<hatchedCase>{
             {hatch(2) + "outv crea targ outv cage outv dead outv tage", "1000"},
             {hatch(1) + "ages 6 outv cage outv dead", "60"},
             {hatch(1) + "ages 7 outv cage outv dead", "61"},
             {hatch(2) + "born ages 9 outv cage outv dead", "61"},
             {hatch(2) + "dead outv dead outv cage", "10"},
             {hatch(1) + "drea 1 outv aslp aslp 0 outv drea outv zomb zomb 1 outv zomb", "1001"},
             {hatch(2) + "outv ins# outv soul 8 outv mind outv motr outv uncs", "01110"},
             {hatch(2) + "dirn 3 outv dirn walk step 1 outs limb 1 0 0 0 0", "3"}}) {
        SCOPED_TRACE(c.script);
        // Every case needs a fresh egg, because hatching empties slot 1.
        auto source = egg();
        EXPECT_EQ(run(c.script, nullptr, source), c.expected);
        source->kill();
    }
}

TEST_F(CreatureCommandsTest, aHatchedCreatureGoesThroughNineStagesToThreeDeaths) {
    auto source = egg();
    // Kept before hatching, since afterwards the slot no longer leads to the genome and its
    // record.
    std::shared_ptr<genomeFile> genome = source->genome_slots[1];
    EXPECT_EQ(run(hatch(1) + "ages 9", nullptr, source), "");
    const MonikerData& record = world.history.getMoniker(world.history.findMonikerOfGenome(genome));
    int stages = 0, deaths = 0;
    for (const HistoryEvent& e : record.events) {
        stages += e.type == 4;
        deaths += e.type == 7;
    }
    // Nine steps split into six stage events (type 4) and three deaths (type 7): each step beyond
    // the sixth records another death, though the creature is already dead.
    EXPECT_EQ(stages, 6);
    EXPECT_EQ(deaths, 3);
    Agent* body = record.owner.alive();
    ASSERT_NE(body, nullptr) << "the dead creature stays in the world";
    EXPECT_FALSE(dynamic_cast<CreatureAgent&>(*body).getCreature()->isAlive());
}

TEST_F(CreatureCommandsTest, hatchedCreaturesTakeChemicalsStimuliAndUrges) {
    struct hatchedCase {
        std::string script;
        const char* expected;
    };
    // Chemical 5 gets 0.5 and then 0.7 and stops at 1.0, while chemical 0 ignores additions. The
    // genome has no organs, so ORGN is 0 and organ queries give -1. An empty expected string means
    // that the commands ran without an error.
    for (const hatchedCase& c : std::vector<hatchedCase>{
             {hatch(1) + "chem 5 0.5 chem 5 0.7 outv chem 5 chem 0 1 outs \" \" outv chem 0",
              "1.000000 0.000000"},
             {hatch(1) + "driv 3 0.25 outv driv 3 outs \" \" outv drv!", "0.250000 0"},
             {hatch(2) + "loci 0 1 5 2 0.75 outv driv 2", "0.750000"},
             {hatch(2) + "outv orgn outs \" \" outv orgi 0 3 outs \" \" outv orgf 0 1",
              "0 -1.000000 -1.000000"},
             {hatch(1) + "stim writ targ 0 0 stim shou 1 1 ltcy 3 5 5", ""},
             {hatch(1) + "ltcy 3 5 5 outv attn outv decn doif iitt eq null outs \" none\" endi",
              "-1-1 none"}}) {
        SCOPED_TRACE(c.script);
        auto source = egg();
        EXPECT_EQ(run(c.script, nullptr, source), c.expected);
        source->kill();
    }
}

TEST_F(CreatureCommandsTest, aCompoundBodyHasNoFaceAndCannotBePlacedByItsFoot) {
    // TARG is a creature here, so what fails is the demand on its body. Reading the face as number
    // and as string, setting it and moving by the foot are each refused.
    for (const char* script : {"outv face", "outs face", "face 0", "mvft 10 10"}) {
        auto source = egg();
        EXPECT_TRUE(failsCheck(run(hatch(2) + script, nullptr, source), "c")) << script;
        source->kill();
    }
}
