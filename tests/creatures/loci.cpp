// Creature loci: the addresses of each generation for receptors and emitters, the organ loci,
// and the lines printed for addresses that name nothing.
#include "creatures/Creature.h"
#include "creatures/creatureFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace creaturetest;

namespace {
/// The address as a receptor and as an emitter, with what each should resolve to.
struct OldAddress {
    int organ, tissue, locus;
    // Both pointers aim into a live creature, so a table of these has to be filled after make has
    // built the creature and must not outlive it. Null stands for an address that names nothing in
    // that direction.
    uint8_t* receptor;
    uint8_t* emitter;
};

/// Resolves the address and checks it; a null expectation means the failure line.
template <class C>
void expectOldLocus(C& c, const char* model, const OldAddress& a) {
    SCOPED_TRACE(testing::Message() << "(" << a.organ << ", " << a.tissue << ", " << a.locus << ")");
    // The same three numbers can name different places for a receptor and an emitter, so the
    // address is looked up both ways.
    for (bool receptor : {true, false}) {
        uint8_t* expected = receptor ? a.receptor : a.emitter;
        // The capture encloses just the lookup and ends before the checks. A message from a failed
        // EXPECT_EQ is therefore not swallowed, and the text compared below belongs to this
        // address and direction alone.
        testing::internal::CaptureStdout();
        uint8_t* found = c.getLocusPointer(receptor, a.organ, a.tissue, a.locus);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(found, expected) << (receptor ? "receptor" : "emitter");
        if (expected)
            EXPECT_EQ(printed, "");
        else
            EXPECT_EQ(printed, std::string(model) + "::getLocusPointer failed to interpret locus (" +
                                   std::to_string(a.organ) + ", " + std::to_string(a.tissue) + ", " +
                                   std::to_string(a.locus) + ") of " + (receptor ? "receptor" : "emitter") +
                                   "\n");
    }
}
} // namespace

TEST_F(CreatureTest, C1LociByAddress) {
    useGame("c1");
    GenomeBuilder g(1);
    std::shared_ptr<TestCreatureAgent> agent;
    c1Creature& c = make<c1Creature>(g.genome, agent);
    // In tissue 4 a receptor passes through two arrays laid end to end: loci 0 to 7 are
    // involuntaryLoci and 8 to 15 are gaitLoci, so locus 9 is gaitLoci[9 - 8] and 16 is past the
    // end. An emitter reads sensorimotorLoci at the same numbers instead, and locus 7 is already
    // beyond it. Tissue 0 also splits: a receptor reaches ageingLoci, while the emitter at locus 0
    // shares tissue1Loci[8] with address (1, 1, 8).
    const OldAddress addresses[] = {
        {1, 0, 0, &c.ageingLoci[0], &c.tissue1Loci[8]},
        {1, 0, 6, &c.ageingLoci[6], nullptr},
        {1, 0, 7, nullptr, nullptr},
        {1, 1, 0, &c.tissue1Loci[0], &c.tissue1Loci[0]},
        {1, 1, 8, &c.tissue1Loci[8], &c.tissue1Loci[8]},
        {1, 1, 9, nullptr, nullptr},
        {1, 2, 0, &c.tissue2Locus0, &c.tissue2Locus0},
        {1, 2, 1, &c.tissue2ReceptorLocus1, &c.tissue2EmitterLocus1},
        {1, 2, 2, nullptr, nullptr},
        {1, 3, 0, &c.deathLocus, &c.deathLocus},
        {1, 3, 1, nullptr, nullptr},
        {1, 4, 0, &c.involuntaryLoci[0], &c.sensorimotorLoci[0]},
        {1, 4, 5, &c.involuntaryLoci[5], &c.sensorimotorLoci[5]},
        {1, 4, 7, &c.involuntaryLoci[7], nullptr},
        {1, 4, 9, &c.gaitLoci[1], nullptr},
        {1, 4, 15, &c.gaitLoci[7], nullptr},
        {1, 4, 16, nullptr, nullptr},
        {1, 5, 15, &c.driveLoci[15], &c.driveLoci[15]},
        {1, 5, 16, nullptr, nullptr},
        {1, 6, 0, nullptr, nullptr},
        {2, 0, 0, nullptr, nullptr},
        // The old brain does not exist yet: its addresses name nothing.
        {0, 0, 0, nullptr, nullptr},
    };
    for (const OldAddress& a : addresses)
        expectOldLocus(c, "c1Creature", a);
}

TEST_F(CreatureTest, C2LociByAddress) {
    useGame("c2");
    GenomeBuilder g(2);
    std::shared_ptr<TestCreatureAgent> agent;
    c2Creature& c = make<c2Creature>(g.genome, agent);
    // The rows sit on the edges that differ from C1: emitters of tissue 4 reach locus 13, gait
    // receptors run to locus 23 (gaitLoci[23 - 8]), and tissue 5 has one more drive, index 16.
    const OldAddress addresses[] = {
        {1, 0, 0, &c.ageingLoci[0], &c.tissue1Loci[8]},
        {1, 1, 8, &c.tissue1Loci[8], &c.tissue1Loci[8]},
        {1, 4, 7, &c.involuntaryLoci[7], &c.sensorimotorLoci[7]},
        {1, 4, 8, &c.gaitLoci[0], &c.sensorimotorLoci[8]},
        {1, 4, 13, &c.gaitLoci[5], &c.sensorimotorLoci[13]},
        {1, 4, 14, &c.gaitLoci[6], nullptr},
        {1, 4, 23, &c.gaitLoci[15], nullptr},
        {1, 4, 24, nullptr, nullptr},
        {1, 5, 16, &c.driveLoci[16], &c.driveLoci[16]},
        {1, 5, 17, nullptr, nullptr},
        {0, 3, 59, nullptr, nullptr},
        // Organ loci belong to organs; the creature has none.
        {2, 0, 0, nullptr, nullptr},
    };
    for (const OldAddress& a : addresses)
        expectOldLocus(c, "c2Creature", a);
}

TEST_F(CreatureTest, C2eLociByAddress) {
    GenomeBuilder g(3);
    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    struct Address {
        int organ, tissue, locus;
        float* receptor;
        float* emitter;
    };
    // Tissue 2 is one array read at two offsets: a receptor locus n is tissue2Loci[n + 2] and an
    // emitter locus n is tissue2Loci[n], so receptor 3 and emitter 5 meet at element 5. Emitters
    // of tissue 4 pass through three arrays in turn, with involuntaryLoci starting at locus 14 and
    // gaitLoci at 22, hence locus 37 is gaitLoci[37 - 22]. Receptors there start gaitLoci at locus
    // 8, so locus 22 is gaitLoci[14].
    const Address addresses[] = {
        {1, 0, 0, &c.ageingLoci[0], &c.tissue0EmitterLocus},
        {1, 0, 6, &c.ageingLoci[6], nullptr},
        {1, 1, 31, &c.tissue1Loci[31], &c.tissue1Loci[31]},
        {1, 1, 32, nullptr, nullptr},
        {1, 2, 0, &c.tissue2Loci[2], &c.tissue2Loci[0]},
        {1, 2, 3, &c.tissue2Loci[5], &c.tissue2Loci[3]},
        {1, 2, 5, nullptr, &c.tissue2Loci[5]},
        {1, 3, 0, &c.deathLocus, &c.deathLocus},
        {1, 4, 0, &c.involuntaryLoci[0], &c.sensorimotorLoci[0]},
        {1, 4, 14, &c.gaitLoci[6], &c.involuntaryLoci[0]},
        {1, 4, 21, &c.gaitLoci[13], &c.involuntaryLoci[7]},
        {1, 4, 22, &c.gaitLoci[14], &c.gaitLoci[0]},
        {1, 4, 37, nullptr, &c.gaitLoci[15]},
        {1, 4, 38, nullptr, nullptr},
        {1, 5, 19, &c.drives[19], &c.drives[19]},
        {1, 5, 20, nullptr, nullptr},
        {0, 2, 0, nullptr, nullptr},
        {4, 0, 0, nullptr, nullptr},
    };
    for (const Address& a : addresses) {
        SCOPED_TRACE(testing::Message() << "(" << a.organ << ", " << a.tissue << ", " << a.locus << ")");
        for (bool receptor : {true, false}) {
            float* expected = receptor ? a.receptor : a.emitter;
            testing::internal::CaptureStdout();
            float* found = c.getLocusPointer(receptor, a.organ, a.tissue, a.locus);
            std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(found, expected) << (receptor ? "receptor" : "emitter");
            if (expected)
                EXPECT_EQ(printed, "");
            else
                EXPECT_EQ(printed, "c2eCreature::getLocusPointer failed to interpret locus (" +
                                       std::to_string(a.organ) + ", " + std::to_string(a.tissue) + ", " +
                                       std::to_string(a.locus) + ") of " +
                                       (receptor ? "receptor" : "emitter") + "\n");
        }
    }
}

TEST_F(CreatureTest, GenesBindToTheirLociWhenExpressed) {
    useGame("c1");
    GenomeBuilder g(1);
    g.receptor(1, 4, 9, 3);
    g.emitter(1, 4, 9, 3); // no such emitter locus: kept, without a locus
    std::shared_ptr<TestCreatureAgent> agent;
    // Loci are resolved while the creature is being made, so the capture has to start before make.
    testing::internal::CaptureStdout();
    c1Creature& c = make<c1Creature>(g.genome, agent);
    // The exact match also shows that the receptor with the same address was bound without a
    // message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "c1Creature::getLocusPointer failed to interpret locus (1, 4, 9) of emitter\n");
    ASSERT_EQ(c.receptors.size(), 1u);
    EXPECT_EQ(c.receptors[0].locus, &c.gaitLoci[1]);
    ASSERT_EQ(c.emitters.size(), 1u);
    EXPECT_EQ(c.emitters[0].locus, nullptr);
    // An emitter without a locus does nothing.
    c.addChemical(3, 10);
    // The tick has to pass over the null locus without reading through it; chemical 3 staying at
    // 10 shows that nothing was emitted.
    c.tickBiochemistry();
    EXPECT_EQ(c.getChemical(3), 10);
}

TEST_F(CreatureTest, OrganLociComeBeforeTheCreatures) {
    useGame("c2");
    GenomeBuilder g(2);
    organGene& organ = g.organ();
    organ.clockRate = 17;
    // Two receptors share address (2, 0, 0), so the organ has to count both of them on its clock
    // rate. The last receptor below names organ 1, which is not one of the organ's own loci, and
    // so has to fall through to the creature.
    g.receptor(2, 0, 0, 5, &organ);
    g.receptor(2, 0, 0, 6, &organ);
    g.receptor(2, 0, 2, 6, &organ);
    g.emitter(2, 0, 1, 6, &organ);
    g.receptor(1, 1, 2, 6, &organ);
    std::shared_ptr<TestCreatureAgent> agent;
    c2Creature& c = make<c2Creature>(g.genome, agent);
    ASSERT_EQ(c.organs.size(), 1u);
    c2Organ& o = *c.organs[0];
    EXPECT_EQ(o.clockRate, 17);
    ASSERT_EQ(o.receptors.size(), 4u);
    EXPECT_EQ(o.receptors[0].locus, &o.clockRate);
    // A receptor on an organ locus also points at that locus's counter, which holds how many
    // receptors are bound there: 2 for the clock rate, 1 for the injury and 0 for the repair rate,
    // which only an emitter uses.
    EXPECT_EQ(o.receptors[0].count, &o.clockRateCount);
    EXPECT_EQ(o.receptors[1].locus, &o.clockRate);
    EXPECT_EQ(o.receptors[2].locus, &o.injury);
    EXPECT_EQ(o.receptors[3].locus, &c.tissue1Loci[2]);
    // Loci of the creature keep no such counter, so count stays null and code using it has to
    // allow for that.
    EXPECT_EQ(o.receptors[3].count, nullptr);
    EXPECT_EQ(o.clockRateCount, 2);
    EXPECT_EQ(o.repairRateCount, 0);
    EXPECT_EQ(o.injuryCount, 1);
    ASSERT_EQ(o.emitters.size(), 1u);
    EXPECT_EQ(o.emitters[0].locus, &o.repairRate);
}

TEST_F(CreatureTest, AReactionRateReceptorBindsToTheNewestReaction) {
    GenomeBuilder g(3);
    organGene& organ = g.organ();
    g.receptor(3, 0, 0, 5, &organ); // before any reaction: nothing to bind to
    // Gene order decides the binding. After these two genes the newest reaction is index 1, so the
    // next receptor binds there and not to index 0.
    g.reaction({1, 0, 2, 0}, {1, 0, 1, 0}, 0, &organ);
    g.reaction({3, 0, 4, 0}, {1, 0, 1, 0}, 0, &organ);
    // The written value is nominal over 255, and 51 / 255 is 0.2.
    g.receptor(3, 0, 0, 5, &organ).nominal = 51; // writes 0.2 whatever the chemical
    g.emitter(2, 0, 0, 6, &organ);
    std::shared_ptr<TestCreatureAgent> agent;
    testing::internal::CaptureStdout();
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "c2eOrgan::getLocusPointer failed to find a reaction\n");
    c2eOrgan& o = *c.organs[0];
    // The receptor that found no reaction is kept with a null locus, so the later one is still at
    // index 1.
    ASSERT_EQ(o.receptors.size(), 2u);
    EXPECT_EQ(o.receptors[0].locus, nullptr);
    EXPECT_EQ(o.receptors[1].locus, &o.reactions[1]->rate);
    EXPECT_EQ(o.receptors[1].count, &o.reactions[1]->receptorCount);
    EXPECT_EQ(o.emitters[0].locus, &o.clockRate);

    // The tick must cope with the unbound receptor and write through the bound one. Only reaction
    // 1 changes; reaction 0 keeps its rate of 1.
    o.tick();
    EXPECT_FLOAT_EQ(o.reactions[1]->rate, 0.2f);
    EXPECT_FLOAT_EQ(o.reactions[0]->rate, 1.0f);
}
