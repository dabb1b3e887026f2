// Biochemistry: chemicals, half-lives, C1 receptors, emitters and reactions, C2 and c2e organs
// with their clocks, energy and life forces, and the genome bytes that would divide by zero.
#include "creatures/Creature.h"
#include "creatures/creatureFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

using namespace creaturetest;

// Amounts are bytes in the C1 model, so 100 + 200 stops at 255 instead of wrapping to 44, and 20 -
// 50 stops at 0. Chemical 0 ignores additions; empty slots in receptor and reaction genes can
// therefore name it without effect.
TEST_F(CreatureTest, OldChemicalsSaturateAndChemicalZeroNeverChanges) {
    useGame("c1");
    GenomeBuilder g(1);
    std::shared_ptr<TestCreatureAgent> agent;
    c1Creature& c = make<c1Creature>(g.genome, agent);
    c.addChemical(4, 100);
    c.addChemical(4, 200);
    EXPECT_EQ(c.getChemical(4), 255);
    // Taking 0 from a chemical that is still at 0 must be harmless, so the 20 added next is the
    // whole amount.
    c.subChemical(5, 0);
    c.addChemical(5, 20);
    c.subChemical(5, 50);
    EXPECT_EQ(c.getChemical(5), 0);
    c.addChemical(0, 9);
    EXPECT_EQ(c.getChemical(0), 0);
}

// Amounts are floats from 0 to 1 here, and one signed call both adds and removes: 0.9 + 0.3 ends
// at 1 and 0.9 - 2 at 0. The clamp assigns the bound itself, so exact comparison works.
TEST_F(CreatureTest, C2eChemicalsClampToOne) {
    GenomeBuilder g(3);
    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    c.adjustChemical(4, 0.9f);
    c.adjustChemical(4, 0.3f);
    EXPECT_EQ(c.getChemical(4), 1.0f);
    c.adjustChemical(5, 0.9f);
    c.adjustChemical(5, -2.0f);
    EXPECT_EQ(c.getChemical(5), 0.0f);
    c.adjustChemical(0, 0.5f);
    EXPECT_EQ(c.getChemical(0), 0.0f);
}

// The top five bits of a half-life byte are its code, so bytes 0 to 7 are all code 0 and 255 is
// code 31. A code sets both the factor in 65536ths kept by a decay and the steps on which the
// decay happens.
TEST_F(CreatureTest, OldHalfLivesActOnTheirStepsWithTheirFactors) {
    useGame("c1");
    GenomeBuilder g(1);
    auto& lives = g.add<bioHalfLivesGene>();
    // Filling with 255 first gives every chemical not set below the slowest code, and chemical 7
    // is left on it to be watched.
    lives.halflife.fill(255);
    lives.halflife[1] = 0;     // code 0: gone at the next step
    lives.halflife[2] = 7;     // still code 0
    lives.halflife[3] = 8 * 8; // code 8: every second step, 63897
    lives.halflife[4] = 8 * 1; // code 1: every step, 12965
    lives.halflife[5] = 8 * 6; // code 6: every step, 62300
    lives.halflife[6] = 8 * 9; // code 9: every fourth step
    std::shared_ptr<TestCreatureAgent> agent;
    c1Creature& c = make<c1Creature>(g.genome, agent);
    for (unsigned int i = 1; i <= 7; i++)
        c.addChemical(i, 200);

    c.tickBiochemistry(); // count 0: every code acts
    EXPECT_EQ(c.getChemical(1), 0);
    EXPECT_EQ(c.getChemical(2), 0);
    // The product is truncated, not rounded: 63897 x 200 / 65536 is 194.99 and gives 194. Code 9
    // below has the same factor as code 8 and differs only in how often it acts.
    EXPECT_EQ(c.getChemical(3), (63897 * 200) >> 16);
    EXPECT_EQ(c.getChemical(4), (12965 * 200) >> 16);
    EXPECT_EQ(c.getChemical(5), (62300 * 200) >> 16);
    EXPECT_EQ(c.getChemical(6), (63897 * 200) >> 16);
    EXPECT_EQ(c.getChemical(7), 199); // code 31 keeps 65535/65536

    // Each list holds the amount before a step, so entry 0 is what the tick with count 0 left
    // behind. The amount after a step is the next entry.
    std::vector<int> three, six, seven;
    for (int step = 1; step <= 8; step++) {
        three.push_back(c.getChemical(3));
        six.push_back(c.getChemical(6));
        seven.push_back(c.getChemical(7));
        c.tickBiochemistry();
    }
    // Tells whether the amount fell during a step. The last step has no next entry, so the
    // creature's amount after the loop stands in for it. Truncation makes every decay of a nonzero
    // amount lose at least 1, so an unchanged value means that the code did not act.
    auto decays = [](const std::vector<int>& values, unsigned int chemicalAfter, size_t step) {
        return step + 1 < values.size() ? values[step + 1] < values[step]
                                        : chemicalAfter < unsigned(values[step]);
    };
    // Steps 1 to 8 have counts 1 to 8: code 8 acts on the even counts, code 9 on 4 and 8.
    for (size_t step = 0; step < 8; step++) {
        // The first tick used up count 0, so index 0 in the lists belongs to count 1.
        const uint32_t count = static_cast<uint32_t>(step + 1);
        EXPECT_EQ(decays(three, c.getChemical(3), step), count % 2 == 0) << count;
        EXPECT_EQ(decays(six, c.getChemical(6), step), count % 4 == 0) << count;
    }
    // Each action of code 31 would drop a whole unit through truncation, so 199 after eight more
    // steps shows that it did not act on counts 1 to 8.
    EXPECT_EQ(c.getChemical(7), 199);
    // One tick before the loop and eight inside it.
    EXPECT_EQ(c.getBiochemTicks(), 9u);
}

// A nonzero byte b gives a half-life of 2.2^(b x 32 / 255) ticks. Byte 8 gives about 2.2 ticks, so
// one tick takes 0.8 to about 0.584, while byte 255 gives billions of ticks and no visible loss.
// Byte 0 is a case of its own and clears the chemical at once.
TEST_F(CreatureTest, C2eHalfLivesFollowTheirCurve) {
    GenomeBuilder g(3);
    auto& lives = g.add<bioHalfLivesGene>();
    // Byte i goes to chemical i + 1 because chemical 0 cannot hold anything.
    const uint8_t bytes[] = {0, 1, 8, 64, 128, 200, 255};
    for (unsigned int i = 0; i < std::size(bytes); i++)
        lives.halflife[i + 1] = bytes[i];
    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    for (unsigned int i = 0; i < std::size(bytes); i++)
        c.adjustChemical(i + 1, 0.8f);
    c.tickBiochemistry();
    for (unsigned int i = 0; i < std::size(bytes); i++) {
        const uint8_t b = bytes[i];
        SCOPED_TRACE(int(b));
        const double rate = b == 0 ? 1.0 : 1.0 - std::pow(0.5, 1.0 / std::pow(2.2, b * 32.0 / 255.0));
        EXPECT_NEAR(c.getChemical(i + 1), 0.8 - 0.8 * rate, 1e-5);
    }
    EXPECT_EQ(c.getChemical(1), 0.0f);
}

// The written value is nominal plus or minus a movement, clamped to a byte. Analog receptors move
// by (level - threshold) x gain / 255, which may be negative; digital ones move by the whole gain
// once the level is above the threshold. Inverted receptors subtract: 200 - 100 = 100 in the first
// case, and 10 - 30 stops at 0 in the last.
TEST_F(CreatureTest, C1ReceptorsWriteTheNominalMovedByTheGain) {
    useGame("c1");
    struct Case {
        bool digital, inverted;
        uint8_t nominal, threshold, gain, level, locusBefore;
        uint8_t written;
    };
    const Case cases[] = {
        {false, true, 200, 0, 255, 100, 7, 100},  // inverted analog
        {false, false, 200, 0, 255, 100, 7, 255}, // clamps high
        {false, false, 100, 200, 255, 50, 7, 0},  // below the threshold lowers, clamps at 0
        {false, false, 10, 40, 128, 140, 7, 60},  // (140 - 40) x 128 / 255 = 50
        {true, false, 10, 40, 30, 41, 7, 40},     // digital above the threshold
        {true, false, 10, 40, 30, 40, 7, 10},     // digital at the threshold: nothing added
        {true, true, 10, 40, 30, 41, 7, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "nominal " << int(k.nominal) << " level " << int(k.level));
        GenomeBuilder g(1);
        // The last two arguments are the locus and the chemical: this receptor reads chemical 9
        // and writes tissue1Loci[3].
        auto& r = g.receptor(1, 1, 3, 9);
        r.digital = k.digital;
        r.inverted = k.inverted;
        r.nominal = k.nominal;
        r.threshold = k.threshold;
        r.gain = k.gain;
        std::shared_ptr<TestCreatureAgent> agent;
        c1Creature& c = make<c1Creature>(g.genome, agent);
        c.addChemical(9, k.level);
        // The locus starts at 7, which no case expects, so a receptor that skipped its write or
        // added to the old value would fail.
        c.tissue1Loci[3] = k.locusBefore;
        c.tickBiochemistry();
        EXPECT_EQ(c.tissue1Loci[3], k.written);
    }
}

// A zero from a receptor leaves deathLocus as it was, while the same zero overwrites an ordinary
// locus. The second receptor is the control: without it, a receptor that never ran would pass too.
TEST_F(CreatureTest, AReceptorWritingZeroNeverClearsTheDeathLocus) {
    for (const char* game : {"c1", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        GenomeBuilder g(static_cast<uint8_t>(engine.version));
        // C1 genes belong to no organ, so only the version 3 genome gets one, and a null organ
        // adds the receptors straight to the creature.
        organGene* organ = engine.version == 3 ? &g.organ() : nullptr;
        g.receptor(1, 3, 0, 9, organ); // nominal 0, gain 0: always 0
        g.receptor(1, 1, 0, 9, organ); // the same value elsewhere is written
        std::shared_ptr<TestCreatureAgent> agent;
        if (engine.version == 1) {
            c1Creature& c = make<c1Creature>(g.genome, agent);
            c.deathLocus = 5;
            c.tissue1Loci[0] = 5;
            c.tickBiochemistry();
            EXPECT_EQ(c.deathLocus, 5);
            EXPECT_EQ(c.tissue1Loci[0], 0);
        } else {
            c2eCreature& c = make<c2eCreature>(g.genome, agent);
            c.deathLocus = 0.5f;
            c.tissue1Loci[0] = 0.5f;
            c.tickBiochemistry();
            EXPECT_EQ(c.deathLocus, 0.5f);
            EXPECT_EQ(c.tissue1Loci[0], 0.0f);
        }
        // Each round has to end its own game before useGame starts the next. GoogleTest calls
        // TearDown once more after the body, so it must stand being called repeatedly.
        TearDown();
    }
}

// An analog emitter adds (locus - threshold) x gain / 255 on each acting step, here 200 - 100 =
// 100, until the chemical saturates. Invert reads 255 - locus, so 200 counts as 55. A digital
// emitter adds its gain already at the threshold, unlike a digital receptor, which needs more than
// it. Below the threshold nothing is added or taken away.
TEST_F(CreatureTest, C1EmittersReadTheirLocusOnTheirSteps) {
    useGame("c1");
    struct Case {
        bool digital, invert, clear;
        uint8_t threshold, gain, rate, locus;
        std::vector<int> chemicalAfterSteps;
        uint8_t locusAfter;
    };
    // In the second case clear zeroes the locus once it has been read, so later steps find 0,
    // below the threshold of 100, and the chemical stays at 100. In the rate 2 case the three
    // ticks have counts 0, 1 and 2, so the emitter acts on the first and third.
    const Case cases[] = {
        {false, false, false, 100, 255, 1, 200, {100, 200, 255}, 200},
        {false, false, true, 100, 255, 1, 200, {100, 100, 100}, 0},
        {false, true, false, 0, 255, 1, 200, {55, 110, 165}, 200},
        {true, false, false, 200, 9, 1, 200, {9, 18, 27}, 200},
        {true, false, false, 201, 9, 1, 200, {0, 0, 0}, 200},
        {false, false, false, 201, 255, 1, 200, {0, 0, 0}, 200},
        // Rate 2 acts on even counts; a rate of 0 acts on every step like 1.
        {true, false, false, 0, 9, 2, 200, {9, 9, 18}, 200},
        {true, false, false, 0, 9, 0, 200, {9, 18, 27}, 200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << int(k.threshold) << " rate " << int(k.rate)
                                        << " invert " << k.invert << " clear " << k.clear);
        GenomeBuilder g(1);
        auto& e = g.emitter(1, 1, 4, 11);
        e.digital = k.digital;
        e.invert = k.invert;
        e.clear = k.clear;
        e.threshold = k.threshold;
        e.gain = k.gain;
        e.rate = k.rate;
        std::shared_ptr<TestCreatureAgent> agent;
        c1Creature& c = make<c1Creature>(g.genome, agent);
        // The locus is set once, before the loop, so its final value shows whether the emitter
        // itself changed it.
        c.tissue1Loci[4] = k.locus;
        std::vector<int> seen;
        for (int step = 0; step < 3; step++) {
            c.tickBiochemistry();
            seen.push_back(c.getChemical(11));
        }
        EXPECT_EQ(seen, k.chemicalAfterSteps);
        EXPECT_EQ(c.tissue1Loci[4], k.locusAfter);
    }
}

// The number of units is the smallest whole quotient of reactant and amount, reduced by the rate's
// half-life factor. In the first case 3 units take 6 and 9 and make 3 and 12. Rate 0 converts all
// units at once. With both reactant amounts 0 nothing limits the reaction, and the product fills
// to 255.
TEST_F(CreatureTest, OldReactionsConvertWholeUnits) {
    useGame("c1");
    struct Case {
        std::array<uint8_t, 4> chemicals, amounts;
        uint8_t rate;
        std::array<int, 4> before, after;
    };
    const Case cases[] = {
        // min(10 / 2, 9 / 3) = 3 units.
        {{1, 2, 3, 4}, {2, 3, 1, 4}, 0, {10, 9, 0, 0}, {4, 0, 3, 12}},
        // Code 1 keeps units - units x 12965 / 65536: 40 - 7 = 33.
        {{1, 0, 3, 0}, {1, 0, 1, 0}, 8, {40, 0, 0, 0}, {7, 0, 33, 0}},
        // No whole unit: nothing happens.
        {{1, 2, 3, 4}, {2, 3, 1, 4}, 0, {1, 9, 0, 0}, {1, 9, 0, 0}},
        // Products beyond a byte saturate.
        {{1, 0, 3, 4}, {1, 0, 200, 2}, 0, {3, 0, 100, 0}, {0, 0, 255, 6}},
        // A reactant amount of 0 never limits and is not used up.
        {{1, 2, 3, 0}, {0, 3, 1, 0}, 0, {10, 9, 0, 0}, {10, 0, 3, 0}},
        {{1, 2, 3, 0}, {0, 0, 1, 0}, 0, {10, 9, 0, 0}, {10, 9, 255, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "amounts " << int(k.amounts[0]) << " " << int(k.amounts[1])
                                        << " rate " << int(k.rate));
        GenomeBuilder g(1);
        g.reaction(k.chemicals, k.amounts, k.rate);
        std::shared_ptr<TestCreatureAgent> agent;
        c1Creature& c = make<c1Creature>(g.genome, agent);
        // Every case uses chemical i + 1 in slot i or leaves the slot at 0, so before and after
        // can be indexed by chemical and slot alike.
        for (int i = 0; i < 4; i++)
            c.addChemical(static_cast<unsigned int>(i + 1), static_cast<uint8_t>(k.before[i]));
        c.tickBiochemistry();
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(c.getChemical(static_cast<unsigned int>(i + 1)), k.after[i]) << "chemical " << i + 1;
    }
}

// An organ pays a base cost plus a share for its genes. In C2 the 25 receptors raise it from 2 to
// 4; in c2e each gene adds 1 / 2550 to a base of 0.0078125.
TEST_F(CreatureTest, OrgansCostEnergyByTheirGenes) {
    for (int version : {2, 3}) {
        useGame(version == 2 ? "c2" : "c3");
        GenomeBuilder g(static_cast<uint8_t>(version));
        organGene& busy = g.organ();
        for (int i = 0; i < 25; i++)
            g.receptor(1, 1, 0, 1, &busy);
        // The second organ has no genes and so shows the base cost alone.
        g.organ();
        std::shared_ptr<TestCreatureAgent> agent;
        if (version == 2) {
            c2Creature& c = make<c2Creature>(g.genome, agent);
            ASSERT_EQ(c.organs.size(), 2u);
            EXPECT_EQ(c.organs[0]->energyCost, 4);
            EXPECT_EQ(c.organs[1]->energyCost, 2);
        } else {
            c2eCreature& c = make<c2eCreature>(g.genome, agent);
            ASSERT_EQ(c.organs.size(), 2u);
            EXPECT_FLOAT_EQ(c.organs[0]->energyCost, 25.0f / 2550.0f + 0.0078125f);
            EXPECT_FLOAT_EQ(c.organs[1]->energyCost, 0.0078125f);
        }
        TearDown();
    }
}

// Chemical 99 is the energy and 100 is what it becomes when spent. This organ costs 2, so with 1
// unit it cannot pay: nothing is spent or emitted, but the biotick counts and both life forces
// wear down.
TEST_F(CreatureTest, AC2OrganWithoutEnergyAgesButDoesNotWork) {
    useGame("c2");
    GenomeBuilder g(2);
    organGene& organ = g.organ();
    auto& e = g.emitter(1, 1, 0, 12, &organ);
    e.digital = true;
    e.gain = 5;
    e.rate = 1;
    std::shared_ptr<TestCreatureAgent> agent;
    c2Creature& c = make<c2Creature>(g.genome, agent);
    c2Organ& o = *c.organs[0];
    const float initial = o.initialLifeForce;
    EXPECT_FLOAT_EQ(initial, 255 * 3921.5686f);
    c.addChemical(99, 1);
    c.tickBiochemistry();
    EXPECT_EQ(o.bioticks, 1u);
    EXPECT_EQ(c.getChemical(12), 0);
    EXPECT_EQ(c.getChemical(99), 1);
    EXPECT_EQ(c.getChemical(100), 0);
    EXPECT_LT(o.longTermLifeForce, initial);
    EXPECT_LT(o.shortTermLifeForce, initial);

    // The unit left over makes this 10, and paying 2 leaves 8 and turns 2 into chemical 100. Now
    // the emitter adds its gain of 5.
    c.addChemical(99, 9);
    c.tickBiochemistry();
    EXPECT_EQ(c.getChemical(12), 5);
    EXPECT_EQ(c.getChemical(99), 8);
    EXPECT_EQ(c.getChemical(100), 2);
}

// A C2 organ adds its clock rate on each call and has a biotick only when the sum passes 255: 100,
// 200, 300 gives the first on call 3.
TEST_F(CreatureTest, C2OrgansTickOnTheirClock) {
    useGame("c2");
    GenomeBuilder g(2);
    organGene& organ = g.organ();
    organ.clockRate = 100; // the clock passes 255 on the 3rd and 6th call
    auto& r = g.receptor(1, 1, 0, 12, &organ);
    r.nominal = 0;
    r.gain = 255;
    std::shared_ptr<TestCreatureAgent> agent;
    c2Creature& c = make<c2Creature>(g.genome, agent);
    c2Organ& o = *c.organs[0];
    // Plenty for both bioticks, so only the clock decides when the organ works.
    c.addChemical(99, 200);
    std::vector<uint32_t> bioticks;
    std::vector<int> locus;
    // The level is emptied and set to 10 times the call number, so the locus value tells on which
    // call the sample was taken: 30 from call 3 is still there on call 5, when the level is 50.
    for (int call = 1; call <= 6; call++) {
        // The receptor samples only on a biotick and reuses the sample between them.
        c.subChemical(12, 255);
        c.addChemical(12, static_cast<uint8_t>(call * 10));
        o.tick();
        bioticks.push_back(o.bioticks);
        locus.push_back(c.tissue1Loci[0]);
    }
    EXPECT_EQ(bioticks, (std::vector<uint32_t>{0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(locus, (std::vector<int>{0, 0, 30, 30, 30, 60}));
}

// When several receptors write one organ locus, each gives its value divided by their number: 100
// / 2 + 51 / 2 = 75 in whole numbers. Chemical 1 is absent, so they write their nominals. No
// energy is supplied, so receptors work in an organ that cannot pay.
TEST_F(CreatureTest, C2OrganLociShareTheirReceptorsValues) {
    useGame("c2");
    GenomeBuilder g(2);
    organGene& organ = g.organ();
    g.receptor(2, 0, 0, 1, &organ).nominal = 100;
    g.receptor(2, 0, 0, 1, &organ).nominal = 51;
    std::shared_ptr<TestCreatureAgent> agent;
    c2Creature& c = make<c2Creature>(g.genome, agent);
    c.tickBiochemistry();
    EXPECT_EQ(c.organs[0]->clockRate, 50 + 25);
}

// Nominal bytes are scaled by 255, so 51 and 102 are 0.2 and 0.4 and average 0.3. The lone
// receptor on the repair rate is divided by 1, not by the number of receptors in the organ.
TEST_F(CreatureTest, C2eOrganLociAverageTheirReceptors) {
    GenomeBuilder g(3);
    organGene& organ = g.organ();
    g.receptor(2, 0, 0, 1, &organ).nominal = 51;
    g.receptor(2, 0, 0, 1, &organ).nominal = 102;
    g.receptor(2, 0, 1, 1, &organ).nominal = 51;
    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    c2eOrgan& o = *c.organs[0];
    o.tick();
    EXPECT_FLOAT_EQ(o.clockRate, 0.3f);
    EXPECT_FLOAT_EQ(o.repairRate, 0.2f);
    EXPECT_EQ(o.injury, 0.0f);
    // The same again on the next tick, not added to what was there.
    o.tick();
    EXPECT_FLOAT_EQ(o.clockRate, 0.3f);
}

// The emitter lets as many bioticks pass as its rate says and acts on the next one: rate 2 acts on
// the 3rd and 6th, rate 0 on all. C1 differs, where rate 2 means every second step, starting with
// the first.
TEST_F(CreatureTest, C2eEmittersWaitTheirSampleRate) {
    for (uint8_t rate : {0, 2}) {
        SCOPED_TRACE(int(rate));
        useGame("c3");
        GenomeBuilder g(3);
        organGene& organ = g.organ();
        auto& e = g.emitter(1, 1, 0, 12, &organ);
        e.digital = true;
        e.gain = 51;
        e.rate = rate;
        std::shared_ptr<TestCreatureAgent> agent;
        c2eCreature& c = make<c2eCreature>(g.genome, agent);
        std::vector<int> acted;
        for (int biotick = 1; biotick <= 7; biotick++) {
            // Energy is refilled so that a missing payment cannot look like waiting, and chemical
            // 12 is emptied so that only this biotick's emission is seen.
            c.adjustChemical(35, 1.0f);
            c.adjustChemical(12, -1.0f);
            c.organs[0]->tick();
            if (c.getChemical(12) > 0.0f)
                acted.push_back(biotick);
        }
        EXPECT_EQ(acted, rate == 0 ? (std::vector<int>{1, 2, 3, 4, 5, 6, 7}) : (std::vector<int>{3, 6}));
        TearDown();
    }
}

// Chemical 35 is the energy, 36 what it becomes when spent, and 127 the injury chemical. A paid
// biotick moves the exact cost from 35 to 36 and lets the emitter add 51 / 255 = 0.2.
TEST_F(CreatureTest, C2eOrgansUseEnergyOrTakeDamage) {
    GenomeBuilder g(3);
    organGene& organ = g.organ();
    organ.zeroEnergyDamage = 255;
    auto& e = g.emitter(1, 1, 0, 12, &organ);
    e.digital = true;
    e.gain = 51;
    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    c2eOrgan& o = *c.organs[0];
    // One emitter gene's share plus the base cost, about 0.0082.
    const float cost = 1.0f / 2550.0f + 0.0078125f;

    c.adjustChemical(35, 0.5f);
    o.tick();
    EXPECT_FLOAT_EQ(c.getChemical(35), 0.5f - cost);
    EXPECT_FLOAT_EQ(c.getChemical(36), cost);
    EXPECT_FLOAT_EQ(c.getChemical(12), 0.2f);
    EXPECT_EQ(c.getChemical(127), 0.0f);

    // Without energy: no work, and the zero-energy damage hurts.
    c.adjustChemical(35, -1.0f);
    c.adjustChemical(12, -1.0f);
    // Taken after the paid biotick, whose wear is therefore already in it.
    const float before = o.shortTermLifeForce;
    o.tick();
    EXPECT_EQ(c.getChemical(12), 0.0f);
    // A damage byte of 255 takes 255 / 65025, that is 1 / 255, of the initial life force. Each
    // biotick also wears off a millionth.
    EXPECT_NEAR(o.shortTermLifeForce, (before - 255 * (o.initialLifeForce / 65025.0f)) * (1 - 0.000001f),
                1.0);
    // The injury chemical rises by the damage as a fraction of the initial life force, about
    // 0.0039.
    EXPECT_NEAR(c.getChemical(127), 255.0f / 65025.0f, 1e-6);
    EXPECT_GT(o.longTermLifeForce, o.shortTermLifeForce);
}

// With a life force of 0 the organ emits nothing even at full energy, and it does not pay either:
// the energy stays at exactly 1.
TEST_F(CreatureTest, ADeadOrganDoesNothing) {
    GenomeBuilder g(3);
    organGene& organ = g.organ();
    organ.lifeForce = 0;
    auto& e = g.emitter(1, 1, 0, 12, &organ);
    e.digital = true;
    e.gain = 51;
    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    c.adjustChemical(35, 1.0f);
    c.tickBiochemistry();
    EXPECT_EQ(c.getChemical(12), 0.0f);
    EXPECT_EQ(c.getChemical(35), 1.0f);
}

TEST_F(CreatureTest, C2eReactionsConvertByTheirRate) {
    struct Case {
        std::array<uint8_t, 4> chemicals, amounts;
        std::array<float, 2> before;
        float productAfter;
    };
    // Rate byte 0 is rate 1: half of the units react on each step.
    const Case cases[] = {
        {{1, 2, 3, 0}, {1, 2, 1, 0}, {0.6f, 0.4f}, 0.1f},
        // An empty slot counts as 1, so alone it limits nothing below 1.
        {{1, 0, 3, 0}, {1, 0, 1, 0}, {0.6f, 0.0f}, 0.3f},
        // An amount of 0 neither limits nor divides by zero, with or without the chemical.
        {{1, 2, 3, 0}, {0, 1, 1, 0}, {0.6f, 0.4f}, 0.2f},
        {{1, 2, 3, 0}, {0, 1, 1, 0}, {0.0f, 0.4f}, 0.2f},
        {{1, 2, 3, 0}, {0, 0, 1, 0}, {0.0f, 0.0f}, 0.5f},
    };
    // Units are the smallest of level / amount over the reactants, with 1 as the upper limit, and
    // half of them react. The first case gives min(0.6, 0.4 / 2) x 0.5 = 0.1. In the last case
    // neither reactant limits, so 1 x 0.5 = 0.5 is made from nothing.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "amounts " << int(k.amounts[0]) << " " << int(k.amounts[1])
                                        << " before " << k.before[0] << " " << k.before[1]);
        useGame("c3");
        GenomeBuilder g(3);
        organGene& organ = g.organ();
        g.reaction(k.chemicals, k.amounts, 0, &organ);
        std::shared_ptr<TestCreatureAgent> agent;
        c2eCreature& c = make<c2eCreature>(g.genome, agent);
        // Without energy the organ would skip its reactions, and every product would stay at 0.
        c.adjustChemical(35, 1.0f);
        c.adjustChemical(1, k.before[0]);
        c.adjustChemical(2, k.before[1]);
        c.organs[0]->tick();
        EXPECT_TRUE(std::isfinite(c.getChemical(3)));
        EXPECT_NEAR(c.getChemical(3), k.productAfter, 1e-6);
        // A reactant with amount 0 is not used up, so its level must match exactly.
        if (k.amounts[0] == 0) {
            EXPECT_EQ(c.getChemical(1), k.before[0]);
        }
        TearDown();
    }
}

// Short-term life force takes injuries and repairs at once, while the long-term one drifts towards
// it. Chemical 127 mirrors both changes as fractions of the initial life force.
TEST_F(CreatureTest, C2eOrganInjuryAndRepairMoveTheInjuryChemical) {
    GenomeBuilder g(3);
    organGene& organ = g.organ();
    organ.damageRate = 51; // long-term life force follows a fifth of the way down
    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    c2eOrgan& o = *c.organs[0];
    const float initial = o.initialLifeForce;
    const float keep = 1 - 0.000001f;

    // An injury locus hurts on every biotick.
    c.adjustChemical(35, 1.0f);
    // No receptor is bound to this locus, so the value set by hand is the one the tick uses.
    o.injury = initial / 10;
    o.tick();
    EXPECT_NEAR(o.shortTermLifeForce, initial * 0.9f * keep, 1.0);
    // The long-term life force follows the gap from before the injury, which was 0, so only wear
    // touches it on this biotick.
    EXPECT_NEAR(o.longTermLifeForce, initial * keep, 1.0);
    EXPECT_NEAR(c.getChemical(127), 0.1f, 1e-6);

    // Repair pulls the short-term life force halfway back and lowers the injury chemical;
    // the long-term life force follows the old gap by the damage rate.
    o.injury = 0;
    o.repairRate = 0.5f;
    // Both are saved before the tick because repair and drift are worked out from the gap as it
    // stands now, about a tenth of the initial life force.
    const float shortTerm = o.shortTermLifeForce, longTerm = o.longTermLifeForce;
    const float healed = (longTerm - shortTerm) * 0.5f;
    o.tick();
    EXPECT_NEAR(o.shortTermLifeForce, (shortTerm + healed) * keep, 1.0);
    // A fifth of the old gap, about 0.02 of the initial life force, is lost for good. Using the
    // gap left after healing would give only about 0.01.
    EXPECT_NEAR(o.longTermLifeForce, (longTerm - (longTerm - shortTerm) * 0.2f) * keep, 1.0);
    // Healing half of the gap takes about 0.05 off the injury chemical, which leaves about 0.05.
    EXPECT_NEAR(c.getChemical(127), 0.1f - healed / initial, 1e-5);
}
