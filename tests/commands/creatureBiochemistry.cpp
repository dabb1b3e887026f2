// The chemical, drive, locus and organ commands run as CAOS on creatures of both
// representations: float levels in the c2e games, byte levels in C1 and C2.
#include "commands/creatureCommandsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace creaturecommands;

namespace {

/// What OUTV writes for a float.
std::string floatText(float value) {
    // Expected texts are made from the creature's own floats, so the tests need no hand-rounded
    // literals.
    return caosNumberText(caosVar(value));
}

} // namespace

TEST_F(CreatureCommandsTest, chemAdjustsAC2eLevelWithinZeroAndOne) {
    auto a = creature();
    c2e(a).adjustChemical(5, 0.5f);
    struct chemCase {
        const char* script;
        const char* expected;
    };
    // The rows build on each other and must keep their order: 0.5 + 0.7 stops at 1, less 0.25
    // gives 0.75, less 0.7 gives 0.05, and less 0.7 again stops at 0.
    for (const chemCase& c : std::vector<chemCase>{{"chem 5 0.7 outv chem 5", "1.000000"},
                                                   {"chem 5 -0.25 outv chem 5", "0.750000"},
                                                   {"chem 5 -0.7 outv chem 5", "0.050000"},
                                                   {"chem 5 -0.7 outv chem 5", "0.000000"},
                                                   {"chem 255 0.125 outv chem 255", "0.125000"},
                                                   {"chem 0 0.5 outv chem 0", "0.000000"}}) {
        EXPECT_EQ(run(c.script, a), c.expected) << c.script;
    }
    EXPECT_EQ(c2e(a).getChemical(0), 0.0f) << "chemical 0 never changes";
}

TEST_F(CreatureCommandsTest, chemChecksTheNumberBeforeTarg) {
    auto a = creature();
    // Each script runs both without a TARG and with a creature. The same message both times shows
    // that the number is tested first.
    for (const char* script : {"chem 300 0.5", "chem -1 0.5", "outv chem 256", "outv chem -1"}) {
        EXPECT_TRUE(failsCheck(run(script), "chemical_id >= 0 && chemical_id < 256")) << script;
        EXPECT_TRUE(failsCheck(run(script, a), "chemical_id >= 0 && chemical_id < 256")) << script;
    }
    // 3 is a valid number, so these scripts get past the range check and fail on the missing TARG
    // instead.
    EXPECT_TRUE(failsAgent(run("chem 3 0.5"), "targ"));
    EXPECT_TRUE(failsAgent(run("outv chem 3"), "targ"));
    EXPECT_TRUE(failsAgent(run("driv 3 0.5"), "targ"));
    play("c2");
    EXPECT_TRUE(failsCheck(run("chem 300 5"), "chemical_id >= 0 && chemical_id < 256"));
    EXPECT_TRUE(failsAgent(run("chem 3 5"), "targ"));
    EXPECT_TRUE(failsAgent(run("outv chem 3"), "targ"));
}

TEST_F(CreatureCommandsTest, statementsLeaveOtherAgentsAloneWhileExpressionsFail) {
    auto t = thing();
    play("c2");
    // Born while C2 is played and then used under C3, this creature has the older representation,
    // which the C3 commands must tell apart from their own.
    auto older = creature();
    play("c3");
    EXPECT_EQ(run("chem 5 0.5 driv 3 0.5", t), "");
    EXPECT_EQ(run("chem 5 0.5 driv 3 0.5", older), "");
    EXPECT_EQ(old(older).getChemical(5), 0);
    // LOCI fails in its storing form too, so it is not among the statements that quietly skip
    // other agents.
    for (const char* script : {"outv chem 5", "outv driv 3", "outv loci 0 1 1 0", "loci 0 1 1 0 0.5",
                               "outv orgf 0 0", "outv orgi 0 0", "outv orgn"}) {
        EXPECT_TRUE(failsCheck(run(script, t), "c")) << script;
        EXPECT_TRUE(failsCheck(run(script, older), "c")) << script;
    }
    // The reverse case: a creature born under C3 and used under C2. The CHEM statement leaves its
    // level at 0 and the expression fails.
    auto modern = creature();
    play("c2");
    EXPECT_EQ(run("chem 5 20", modern), "");
    EXPECT_EQ(c2e(modern).getChemical(5), 0.0f);
    EXPECT_TRUE(failsCheck(run("outv chem 5", modern), "c"));
    EXPECT_TRUE(failsCheck(run("outv driv 3", t), "c"));
}

TEST_F(CreatureCommandsTest, oldChemAddsTheAmountsLowByteAndSaturates) {
    play("c2");
    struct oldChemCase {
        int start;
        const char* amount;
        int level;
    };
    // The amount is cut to its low byte before it is added. -1 becomes 255, and 100 + 255 stops at
    // 255; -256 becomes 0 and changes nothing; 300 becomes 300 - 256 = 44.
    for (const oldChemCase& c : std::vector<oldChemCase>{
             {100, "200", 255}, {100, "-1", 255}, {100, "-256", 100}, {100, "5", 105}, {0, "300", 44}}) {
        SCOPED_TRACE(c.amount);
        // A new creature for each row, so one row's level does not carry into the next.
        auto a = creature();
        old(a).addChemical(5, static_cast<uint8_t>(c.start));
        EXPECT_EQ(run(std::string("chem 5 ") + c.amount + " outv chem 5", a), std::to_string(c.level));
    }
    play("c1");
    auto a = creature();
    // Chemical 0 stays at 0 in C1 as well, while 9 takes the full amount.
    EXPECT_EQ(run("chem 0 20 chem 9 20 outv chem 0 outs \" \" outv chem 9", a), "0 20");
}

TEST_F(CreatureCommandsTest, drivAdjustsAndReadsC2eDrives) {
    auto a = creature();
    // 0.25 + 2 stops at 1, and drive 19 less 1 stops at 0. 19 is the highest valid drive, as the
    // check on 20 below confirms.
    EXPECT_EQ(
        run("driv 3 0.25 outv driv 3 driv 3 2 outs \" \" outv driv 3 driv 19 -1 outs \" \" outv driv 19", a),
        "0.250000 1.000000 0.000000");
    EXPECT_EQ(c2e(a).getDrive(3), 1.0f);
    for (const char* script : {"driv 20 0.1", "driv -1 0.1", "outv driv 20"})
        EXPECT_TRUE(failsCheck(run(script, a), "drive_id >= 0 && drive_id < 20")) << script;
    EXPECT_TRUE(failsCheck(run("driv 20 0.1"), "drive_id >= 0 && drive_id < 20")) << "before TARG";
    // Without a TARG the expression fails on the creature check, unlike the DRIV statement, which
    // reports the missing TARG.
    EXPECT_TRUE(failsCheck(run("outv driv 3"), "c")) << "no TARG test of its own";
}

TEST_F(CreatureCommandsTest, oldDrivReadsTheDriveBytes) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        play(game);
        auto a = creature();
        // The two creature classes each hold their own driveLoci, so the cast must match the game
        // being played. A cast to the wrong class would throw and end the test.
        if (engine.version == 1)
            dynamic_cast<c1Creature&>(old(a)).driveLoci[15] = 77;
        else
            dynamic_cast<c2Creature&>(old(a)).driveLoci[15] = 77;
        EXPECT_EQ(run("outv driv 15 outs \" \" outv driv 0", a), "77 0");
        // 16 and -1 lie just outside the valid 0 to 15.
        for (const char* script : {"outv driv 16", "outv driv -1"})
            EXPECT_TRUE(failsCheck(run(script, a), "drive < 16")) << script;
        EXPECT_TRUE(failsCheck(run("outv driv 2"), "c"));
    }
}

TEST_F(CreatureCommandsTest, drvAnswersZeroForEveryCreature) {
    for (const char* game : {"c1", "c2", "c3", "cv"}) {
        SCOPED_TRACE(game);
        play(game);
        EXPECT_EQ(run("outv drv!", creature()), "0");
        // The fixed 0 is given only for a creature: a plain agent fails the creature check, and a
        // missing TARG fails before that.
        EXPECT_TRUE(failsCheck(run("outv drv!", thing()), "c"));
        EXPECT_TRUE(failsAgent(run("outv drv!"), "targ"));
    }
}

TEST_F(CreatureCommandsTest, lociStoresAndReadsTheAddressedFloat) {
    auto a = creature();
    c2eCreature& c = c2e(a);
    // The operands are type, organ, tissue and locus, followed by a value when storing. Type 0
    // addresses a receptor locus, and organ 1, tissue 0, locus 3 is ageingLoci[3].
    EXPECT_EQ(run("loci 0 1 0 3 3.5 outv loci 0 1 0 3", a), "3.500000");
    EXPECT_EQ(c.ageingLoci[3], 3.5f) << "unclamped";
    // Every type but 0 is an emitter: tissue 0 locus 0 is then the emitter locus.
    EXPECT_EQ(run("loci 7 1 0 0 0.25 outv loci 1 1 0 0 outs \" \" outv loci 0 1 0 0", a),
              "0.250000 0.000000");
    EXPECT_EQ(c.tissue0EmitterLocus, 0.25f);
    // Organ, tissue and locus are cut to their low byte.
    EXPECT_EQ(run("loci 0 257 259 256 0.75", a), "");
    // 257, 259 and 256 are cut to 1, 3 and 0, so the script above addressed organ 1, tissue 3,
    // locus 0.
    EXPECT_EQ(c.deathLocus, 0.75f);
    EXPECT_EQ(run("outv loci 0 1 5 19", a), floatText(c.drives[19]));
}

TEST_F(CreatureCommandsTest, lociOfAnAddressTheCreatureLacksFailsAfterTheConsoleLine) {
    auto a = creature();
    // The diagnostic goes to standard output and not into the script's own output, so the two are
    // captured and checked apart.
    testing::internal::CaptureStdout();
    std::string output = run("loci 0 1 3 5 1.0", a);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failsCheck(output, "f"));
    EXPECT_EQ(console, "c2eCreature::getLocusPointer failed to interpret locus (1, 3, 5) of receptor\n");
    testing::internal::CaptureStdout();
    // Type 1 makes the console line say emitter where type 0 says receptor.
    EXPECT_TRUE(failsCheck(run("outv loci 1 1 0 1", a), "f"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "c2eCreature::getLocusPointer failed to interpret locus (1, 0, 1) of emitter\n");
}

TEST_F(CreatureCommandsTest, orgfGivesEachDatumOfAnOrgan) {
    auto g = genome();
    organGene& organ = g.organ();
    organ.damageRate = 51;
    organ.zeroEnergyDamage = 20;
    // Passing the organ gene ties the receptor and the reactions to this organ and not to another
    // one.
    g.receptor(1, 1, 0, 7, &organ);
    g.reaction({3, 0, 4, 0}, {1, 0, 1, 0}, 10, &organ);
    g.reaction({5, 0, 6, 0}, {1, 0, 1, 0}, 10, &organ);
    auto a = creature(g.genome);
    c2eCreature& c = c2e(a);
    // An assertion, because the next line indexes organs[0] and would be invalid on an empty list.
    ASSERT_EQ(c.organs.size(), 1u);
    c2eOrgan& o = *c.organs[0];
    // The initial, short-term and long-term values are all made different. Datum 1 is then 0.25,
    // the short-term force over the initial one; over the long-term force it would be 0.5.
    o.shortTermLifeForce = o.initialLifeForce / 4;
    o.longTermLifeForce = o.initialLifeForce / 2;
    o.repairRate = 0.125f;
    o.injury = 0.375f;
    // Listed in the order of the datum numbers 0 to 9, as the loop uses the index as ORGF's second
    // operand.
    const float expected[] = {o.clockRate,         0.25f,
                              o.repairRate,        o.injury,
                              o.initialLifeForce,  o.shortTermLifeForce,
                              o.longTermLifeForce, o.damageRate,
                              o.energyCost,        o.zeroEnergyDamage};
    for (int value = 0; value < 10; value++)
        EXPECT_EQ(run("outv orgf 0 " + std::to_string(value), a), floatText(expected[value])) << value;
    // An organ or datum out of range on either side answers -1 and raises no exception.
    for (const char* script : {"outv orgf -1 0", "outv orgf 1 0", "outv orgf 0 10", "outv orgf 0 -1"})
        EXPECT_EQ(run(script, a), "-1.000000") << script;
    EXPECT_EQ(run("outv orgn", a), "1");
    // A creature made without a genome has no organs.
    EXPECT_EQ(run("outv orgn", creature()), "0");
}

TEST_F(CreatureCommandsTest, orgfOfAnOrganBornWithoutLifeForceIsZero) {
    auto g = genome();
    g.organ().lifeForce = 0;
    auto a = creature(g.genome);
    // Datum 1 is a share of the initial life force, so with 0 a plain division would be 0 / 0. The
    // assertion makes sure that this case is really reached.
    ASSERT_EQ(c2e(a).organs[0]->initialLifeForce, 0.0f);
    EXPECT_EQ(run("outv orgf 0 1", a), "0.000000");
}

TEST_F(CreatureCommandsTest, orgiCountsAsIntegersAndFailsAsAFloat) {
    auto g = genome();
    organGene& organ = g.organ();
    g.receptor(1, 1, 0, 7, &organ);
    g.receptor(1, 1, 1, 7, &organ);
    g.emitter(1, 1, 2, 7, &organ);
    g.reaction({3, 0, 4, 0}, {1, 0, 1, 0}, 10, &organ);
    g.reaction({5, 0, 6, 0}, {1, 0, 1, 0}, 10, &organ);
    g.reaction({7, 0, 8, 0}, {1, 0, 1, 0}, 10, &organ);
    auto a = creature(g.genome);
    // Data 0, 1 and 2 count receptors, emitters and reactions. The genome above adds 2, 1 and 3,
    // unequal numbers that would reveal a mix-up.
    EXPECT_EQ(run("outv orgi 0 0 outv orgi 0 1 outv orgi 0 2", a), "213");
    // The failure value prints with decimals while the counts do not, so the type of the answer
    // depends on success.
    for (const char* script : {"outv orgi 0 3", "outv orgi 0 -1", "outv orgi 1 0", "outv orgi -1 0"})
        EXPECT_EQ(run(script, a), "-1.000000") << script;
}

TEST_F(CreatureCommandsTest, injrTestsTargAndChangesNothing) {
    play("c2");
    auto a = creature();
    EXPECT_EQ(run("injr 1 50", a), "");
    // A plain agent is accepted without complaint; only a missing TARG fails.
    EXPECT_EQ(run("injr 1 50", thing()), "");
    EXPECT_TRUE(failsAgent(run("injr 1 50"), "targ"));
}
