// Tests of the c2e brain: lobes, tracts, dendrite set-up, ordering, migration and brain loci.
#include "creatures/c2eBrain.h"
#include "creatureFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace creaturetest {
namespace {

/// Rule bytes from (opcode, operand type, operand byte) lines; the rest are stops.
std::array<uint8_t, 48> ruleBytes(const std::vector<std::array<uint8_t, 3>>& lines) {
    // The array starts as zeros and takes three bytes per line. The two lines of setVariable0 give
    // 3, 10, 0, 2, 3, 0 and leave 42 zero bytes. More than 16 lines would not fit.
    std::array<uint8_t, 48> bytes{};
    for (size_t i = 0; i < lines.size(); i++)
        for (size_t j = 0; j < 3; j++)
            bytes[i * 3 + j] = lines[i][j];
    return bytes;
}

// Reads four characters, so a shorter id has to be padded, as in "kid ".
std::array<uint8_t, 4> lobeId(const char* id) {
    return {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
}

c2eBrainLobeGene& addLobe(GenomeBuilder& b, const char* id, uint8_t width, uint8_t height,
                          uint16_t updateTime = 1, uint8_t tissue = 0) {
    auto& g = b.add<c2eBrainLobeGene>();
    g.id = lobeId(id);
    g.width = width;
    g.height = height;
    g.updateTime = updateTime;
    g.tissue = tissue;
    return g;
}

// The counts are connections per neuron, and both ranges include their upper bound. A caller that
// wants a migrating tract sets migrates on the returned gene, which has to happen before the
// creature is built.
c2eBrainTractGene& addTract(GenomeBuilder& b, const char* from, uint16_t lower, uint16_t upper,
                            uint16_t count, const char* to, uint16_t destLower, uint16_t destUpper,
                            uint16_t destCount) {
    auto& g = b.add<c2eBrainTractGene>();
    g.updateTime = 1;
    g.sourceLobe = lobeId(from);
    g.sourceLower = lower;
    g.sourceUpper = upper;
    g.sourceConnections = count;
    g.destinationLobe = lobeId(to);
    g.destinationLower = destLower;
    g.destinationUpper = destUpper;
    g.destinationConnections = destCount;
    return g;
}

// Sets neuron variable 0 to 1 on every tick.
const std::vector<std::array<uint8_t, 3>> setVariable0 = {{3, 10, 0}, {2, 3, 0}};

// Builds a c2e creature from a genome put together in the test. The rules' shared state is reset
// before the base class tears down, so that it does not carry over into the next test.
class C2eBrainTest : public CreatureTest {
protected:
    void TearDown() override {
        c2eSVRule::resetSharedState();
        CreatureTest::TearDown();
    }
    c2eCreature& build(GenomeBuilder& b) { return make<c2eCreature>(b.genome, agent); }

    /// The neuron index pairs of a tract's dendrites, in order.
    static std::vector<std::pair<int, int>> pairs(c2eBrain& brain, const c2eTract& tract) {
        // The lobe names are fixed, so this works for tracts from srce to dest. Subtracting the
        // address of neuron 0 gives an index because a lobe's neurons lie in one array.
        c2eLobe* from = brain.lobeById("srce");
        c2eLobe* to = brain.lobeById("dest");
        std::vector<std::pair<int, int>> out;
        for (const c2eDendrite& d : tract.getDendrites())
            out.emplace_back(int(d.source - &from->getNeuron(0)), int(d.dest - &to->getNeuron(0)));
        return out;
    }

    std::shared_ptr<TestCreatureAgent> agent;
};

// A side of 0 counts as 1, so 0 by 5 gives five neurons and 0 by 0 gives one.
TEST_F(C2eBrainTest, lobesHaveAtLeastOneNeuronPerSide) {
    GenomeBuilder b(3);
    addLobe(b, "none", 0, 0);
    addLobe(b, "tall", 0, 5);
    addLobe(b, "grid", 4, 3);
    c2eBrain& brain = *build(b).getBrain();
    EXPECT_EQ(brain.lobeById("none")->getNoNeurons(), 1u);
    EXPECT_EQ(brain.lobeById("tall")->getNoNeurons(), 5u);
    EXPECT_EQ(brain.lobeById("grid")->getNoNeurons(), 12u);
    EXPECT_EQ(brain.lobeById("miss"), nullptr);
}

// The first tract's upper bound of 65535 is cut to the last neuron, 9, which leaves ten sources.
// The others cannot be joined: 5-4 holds no neuron, gone is no lobe, and two counts of 0 make no
// connection.
TEST_F(C2eBrainTest, tractRangesStopAtTheLobesEnd) {
    GenomeBuilder b(3);
    addLobe(b, "srce", 10, 1);
    addLobe(b, "dest", 2, 1);
    addTract(b, "srce", 0, 65535, 1, "dest", 0, 1, 1);
    addTract(b, "srce", 5, 4, 1, "dest", 0, 1, 1);
    addTract(b, "srce", 0, 1, 1, "gone", 0, 1, 1);
    addTract(b, "srce", 0, 1, 0, "dest", 0, 1, 0);
    testing::internal::CaptureStdout();
    c2eBrain& brain = *build(b).getBrain();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "brain debug: failed to create dendrites for tract srce->dest, src neurons 5-4 #cons 1, dest "
              "neurons 0-1 #cons 1 (no neurons)\n"
              "brain debug: failed to create dendrites for tract srce->gone, src neurons 0-1 #cons 1, dest "
              "neurons 0-1 #cons 1 (missing lobe)\n"
              "brain debug: failed to create dendrites for tract srce->dest, src neurons 0-1 #cons 0, dest "
              "neurons 0-1 #cons 0 (no connections)\n");
    // Failed tracts stay in the list without dendrites, so the indexes still follow the genome.
    ASSERT_EQ(brain.getTracts().size(), 4u);
    EXPECT_EQ(brain.getTracts()[0]->getSourceNeurons().size(), 10u);
    for (size_t i = 1; i < 4; i++)
        EXPECT_TRUE(brain.getTracts()[i]->getDendrites().empty());
    // Failed tracts tick harmlessly.
    brain.tick();
}

// With counts 1 and 1 both lists step after each dendrite, and three sources against two
// destinations meet again after 6. With a source count of 2 the destination moves after every
// second dendrite: (0,0), (1,0), (2,1), (0,1). The next pair, (1,0), is already there, so the walk
// ends at four.
TEST_F(C2eBrainTest, fixedTractsWalkBothListsInStep) {
    struct walkCase {
        uint16_t sourceCount, destCount;
        std::vector<std::pair<int, int>> expected;
    };
    const std::vector<walkCase> cases = {
        {1, 1, {{0, 0}, {1, 1}, {2, 0}, {0, 1}, {1, 0}, {2, 1}}},
        {2, 1, {{0, 0}, {1, 0}, {2, 1}, {0, 1}}},
    };
    for (const walkCase& c : cases) {
        GenomeBuilder b(3);
        addLobe(b, "srce", 3, 1);
        addLobe(b, "dest", 2, 1);
        addTract(b, "srce", 0, 2, c.sourceCount, "dest", 0, 1, c.destCount);
        c2eBrain& brain = *build(b).getBrain();
        EXPECT_EQ(pairs(brain, *brain.getTracts()[0]), c.expected) << c.sourceCount << " " << c.destCount;
    }
}

namespace {
/// A fixed tract's walk done as a plain search: from the first source and destination of
/// the ranges, the destination steps on after every `sourceCount` dendrites and the source
/// after every `destCount`, until a pair comes round again. Pairs of lobe neuron indexes.
std::vector<std::pair<int, int>> plainWalk(int sourceLower, int sources, int destLower, int dests,
                                           int sourceCount, int destCount) {
    // Gives the expected result for the tract's own walk, at the price of a linear search per
    // pair. Both list sizes must be at least 1 for the wrap by remainder. The loop ends because no
    // more than sources * dests pairs exist.
    std::vector<std::pair<int, int>> walked;
    int s = 0, d = 0, sourceStep = 0, destStep = 0;
    while (std::find(walked.begin(), walked.end(), std::pair(sourceLower + s, destLower + d)) ==
           walked.end()) {
        walked.emplace_back(sourceLower + s, destLower + d);
        if (++sourceStep == sourceCount) {
            sourceStep = 0;
            d = (d + 1) % dests;
        }
        if (++destStep == destCount) {
            destStep = 0;
            s = (s + 1) % sources;
        }
    }
    return walked;
}
} // namespace

TEST_F(C2eBrainTest, fixedTractWalksEndWhereAPairComesRoundAgain) {
    struct shapeCase {
        const char* what;
        uint8_t sourceWidth, sourceHeight, destWidth, destHeight;
        uint16_t sourceLower, sourceUpper, destLower, destUpper;
        uint16_t sourceCount, destCount;
        bool sameLobe;
    };
    // In "many sources", 32 * 20 = 640 sources against 40 destinations with counts 1 and 1 close
    // after 640 dendrites, the least common multiple. The largest lobes have 255 * 255 = 65025
    // neurons each, which makes over four thousand million pairs, while the ranges take just ten
    // sources and five destinations.
    const shapeCase cases[] = {
        {"one to one", 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, false},
        {"unequal lists", 7, 1, 5, 1, 0, 6, 0, 4, 2, 3, false},
        {"many sources", 32, 20, 40, 1, 0, 65535, 0, 65535, 1, 1, false},
        {"many destinations", 40, 1, 32, 20, 0, 65535, 0, 65535, 1, 1, false},
        {"long steps", 10, 1, 10, 1, 0, 9, 0, 9, 3, 7, false},
        {"ranges inside the lobes", 10, 1, 6, 1, 2, 8, 1, 3, 2, 1, false},
        {"within one lobe", 6, 1, 6, 1, 0, 3, 2, 5, 1, 2, true},
        // Lobes whose grid of pairs is too large to mark bit by bit.
        {"the largest lobes", 255, 255, 255, 255, 100, 109, 60000, 60004, 2, 3, false},
    };
    for (const shapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        GenomeBuilder b(3);
        addLobe(b, "srce", c.sourceWidth, c.sourceHeight);
        if (!c.sameLobe)
            addLobe(b, "dest", c.destWidth, c.destHeight);
        addTract(b, "srce", c.sourceLower, c.sourceUpper, c.sourceCount, c.sameLobe ? "srce" : "dest",
                 c.destLower, c.destUpper, c.destCount);
        c2eBrain& brain = *build(b).getBrain();
        const c2eLobe& from = *brain.lobeById("srce");
        const c2eLobe& to = *brain.lobeById(c.sameLobe ? "srce" : "dest");
        const c2eTract& tract = *brain.getTracts()[0];
        std::vector<std::pair<int, int>> walked;
        // The helper pairs() expects a lobe called dest, so the indexes are worked out here from
        // the lobes in use.
        for (const c2eDendrite& d : tract.getDendrites())
            walked.emplace_back(int(d.source - &from.getNeuron(0)), int(d.dest - &to.getNeuron(0)));
        // Repeats the cut at the lobe's end to size the lists: for 640 neurons and the range 0 to
        // 65535, min(65535, 639) - 0 + 1 = 640.
        const int sources = std::min<int>(c.sourceUpper, int(from.getNoNeurons()) - 1) - c.sourceLower + 1;
        const int dests = std::min<int>(c.destUpper, int(to.getNoNeurons()) - 1) - c.destLower + 1;
        EXPECT_EQ(walked, plainWalk(c.sourceLower, sources, c.destLower, dests, c.sourceCount, c.destCount));
    }
}

// Update times count modulo 256: 258 becomes 2 and 256 becomes 0. The order is thus nevr (0), wrap
// and agai (both 2, in genome order), late (3). With a time of 0 the component is set up but does
// not tick.
TEST_F(C2eBrainTest, componentsTickInUpdateTimeOrderByTheLowByte) {
    GenomeBuilder b(3);
    auto& late = addLobe(b, "late", 1, 1, 3);
    late.updateRule = ruleBytes(setVariable0);
    auto& wrapped = addLobe(b, "wrap", 1, 1, 258);
    wrapped.updateRule = ruleBytes(setVariable0);
    auto& never = addLobe(b, "nevr", 1, 1, 256);
    never.updateRule = ruleBytes(setVariable0);
    auto& again = addLobe(b, "agai", 1, 1, 2);
    again.updateRule = ruleBytes(setVariable0);
    c2eBrain& brain = *build(b).getBrain();
    std::vector<std::string> order;
    for (const auto& c : brain.getComponents()) {
        EXPECT_TRUE(c->isInitialised());
        order.push_back(static_cast<c2eLobe*>(c.get())->idString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"nevr", "wrap", "agai", "late"}));
    brain.tick();
    EXPECT_EQ(brain.lobeById("wrap")->getNeuron(0).variables[0], 1.0f);
    EXPECT_EQ(brain.lobeById("late")->getNeuron(0).variables[0], 1.0f);
    EXPECT_EQ(brain.lobeById("nevr")->getNeuron(0).variables[0], 0.0f);
}

// Two lobes share the id "same". Lookup by id gives the later one, which its 2 neurons tell apart,
// but both remain components and tick.
TEST_F(C2eBrainTest, lobesAreFoundByIdAndByTissue) {
    GenomeBuilder b(3);
    auto& first = addLobe(b, "same", 1, 1, 1, 4);
    first.updateRule = ruleBytes(setVariable0);
    auto& second = addLobe(b, "same", 2, 1, 1, 5);
    second.updateRule = ruleBytes(setVariable0);
    addLobe(b, "zzzz", 1, 1, 1, 7);
    addLobe(b, "aaaa", 3, 1, 1, 7);
    c2eBrain& brain = *build(b).getBrain();
    c2eLobe* found = brain.lobeById("same");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getNoNeurons(), 2u);
    brain.tick();
    int ticked = 0;
    for (const auto& c : brain.getComponents()) {
        auto* lobe = static_cast<c2eLobe*>(c.get());
        if (lobe->idString() == "same" && lobe->getNeuron(0).variables[0] == 1.0f)
            ticked++;
    }
    EXPECT_EQ(ticked, 2);
    // The lobe zzzz has the same tissue and comes earlier in the genome, yet aaaa is the one
    // returned.
    EXPECT_EQ(brain.lobeByTissue(7), brain.lobeById("aaaa"));
    // The earlier "same" lobe left the map, so its tissue finds nothing.
    EXPECT_EQ(brain.lobeByTissue(4), nullptr);
    EXPECT_EQ(brain.lobeByTissue(5), found);
}

// Neuron 3 claims, then neuron 7, and a claim is seen from the next neuron on: neurons 0 to 3 read
// 0.0, 4 to 7 read neuron 3's value 0.3, and 8 and 9 read 0.7.
TEST_F(C2eBrainTest, theLastClaimingNeuronIsTheSpareAndLaterNeuronsSeeIt) {
    GenomeBuilder b(3);
    auto& g = addLobe(b, "pick", 10, 1);
    // Claims when the input is 1; then copies the spare neuron's variable 2 into variable 3.
    g.updateRule = ruleBytes({{4, 10, 0}, {31, 0, 0}, {3, 4, 2}, {2, 3, 3}});
    c2eLobe& lobe = *build(b).getBrain()->lobeById("pick");
    // The neurons get different values, so the copy in variable 3 tells which of them was the
    // spare at that moment.
    for (unsigned int i = 0; i < 10; i++)
        lobe.getNeuron(i).variables[2] = 0.1f * float(i);
    lobe.setNeuronInput(3, 1.0f);
    lobe.setNeuronInput(7, 1.0f);
    lobe.tick();
    EXPECT_EQ(lobe.getSpareNeuron(), 7u);
    const std::vector<float> seen = {0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 0.3f, 0.3f, 0.7f, 0.7f};
    for (unsigned int i = 0; i < 10; i++) {
        EXPECT_FLOAT_EQ(lobe.getNeuron(i).variables[3], seen[i]) << i;
        EXPECT_EQ(lobe.getNeuron(i).input, 0.0f);
    }
    lobe.wipe();
    EXPECT_EQ(lobe.getNeuron(8).variables[3], 0.0f);
}

// Two neurons a side with one connection each give the dendrites 0 to 0 and 1 to 1. Source neuron
// 1 at 0.5 times the dendrite's 1.0 must reach destination neuron 1 alone.
TEST_F(C2eBrainTest, tractsRunTheirRulesFromSourceToDestination) {
    GenomeBuilder b(3);
    addLobe(b, "srce", 2, 1);
    addLobe(b, "dest", 2, 1);
    auto& t = addTract(b, "srce", 0, 1, 1, "dest", 0, 1, 1);
    // Init: dendrite variable 1 := 1. Update: destination variable 2 := acc (source variable 0)
    // times dendrite variable 1.
    t.initRule = ruleBytes({{3, 10, 0}, {2, 2, 1}});
    t.updateRule = ruleBytes({{19, 2, 1}, {2, 3, 2}});
    c2eBrain& brain = *build(b).getBrain();
    c2eTract& tract = *brain.getTracts()[0];
    ASSERT_EQ(tract.getDendrites().size(), 2u);
    EXPECT_EQ(tract.getDendrites()[0].variables[1], 1.0f);
    brain.lobeById("srce")->getNeuron(1).variables[0] = 0.5f;
    brain.tick();
    EXPECT_EQ(brain.lobeById("dest")->getNeuron(1).variables[2], 0.5f);
    EXPECT_EQ(brain.lobeById("dest")->getNeuron(0).variables[2], 0.0f);
    EXPECT_EQ(
        tract.getDendriteFromTo(&brain.lobeById("srce")->getNeuron(1), &brain.lobeById("dest")->getNeuron(1)),
        &tract.getDendrites()[1]);
    // Both neurons belong to the tract, but no dendrite joins this pair.
    EXPECT_EQ(
        tract.getDendriteFromTo(&brain.lobeById("srce")->getNeuron(0), &brain.lobeById("dest")->getNeuron(1)),
        nullptr);
}

// A dendrite with variable 7 at 0 is loose and goes to the strongest source, 2 at 0.9, and
// destination, 1 at 0.8. If another dendrite joins that pair, the source is kept and the next
// destination, 0 at 0.3, is taken, although source 0 at 0.5 with destination 1 is still free.
// Without a positive variable it stays.
TEST_F(C2eBrainTest, looseDendritesMigrateToTheStrongestFreePair) {
    struct migrateCase {
        const char* what;
        float variable7;
        bool neuronsActive;
        bool otherAlreadyJoins;
        std::pair<int, int> expected;
    };
    const std::vector<migrateCase> cases = {
        {"loose", 0.0f, true, false, {2, 1}},
        {"held", 0.5f, true, false, {0, 0}},
        {"nothing positive", 0.0f, false, false, {0, 0}},
        {"best pair taken", 0.0f, true, true, {2, 0}},
    };
    for (const migrateCase& c : cases) {
        GenomeBuilder b(3);
        addLobe(b, "srce", 3, 1);
        addLobe(b, "dest", 3, 1);
        auto& t = addTract(b, "srce", 0, 2, 1, "dest", 0, 2, 0);
        t.migrates = 1;
        t.sourceVariable = 1;
        t.destinationVariable = 2;
        // A moved dendrite is re-initialised: variable 3 := 1.
        t.initRule = ruleBytes({{3, 10, 0}, {2, 2, 3}});
        c2eBrain& brain = *build(b).getBrain();
        c2eLobe& from = *brain.lobeById("srce");
        c2eLobe& to = *brain.lobeById("dest");
        c2eTract& tract = *brain.getTracts()[0];
        std::vector<c2eDendrite>& dendrites = tract.getDendrites();
        ASSERT_EQ(dendrites.size(), 3u);
        for (size_t i = 0; i < 3; i++) {
            // A variable 7 above 0 holds dendrites 1 and 2 in place, so dendrite 0 is the one that
            // can move. They start at 1 to 0, a pair that no case expects.
            dendrites[i].variables[7] = 1.0f;
            // The init rule set this to 1 during the build. Cleared, it shows whether the rule ran
            // again.
            dendrites[i].variables[3] = 0.0f;
            dendrites[i].source = &from.getNeuron(1);
            dendrites[i].dest = &to.getNeuron(0);
        }
        dendrites[0].source = &from.getNeuron(0);
        dendrites[0].variables[7] = c.variable7;
        if (c.otherAlreadyJoins) {
            dendrites[1].source = &from.getNeuron(2);
            dendrites[1].dest = &to.getNeuron(1);
        }
        if (c.neuronsActive) {
            from.getNeuron(0).variables[1] = 0.5f;
            from.getNeuron(2).variables[1] = 0.9f;
            to.getNeuron(0).variables[2] = 0.3f;
            to.getNeuron(1).variables[2] = 0.8f;
        }
        tract.migrateDendrites();
        EXPECT_EQ(pairs(brain, tract)[0], c.expected) << c.what;
        const bool moved = c.expected != std::make_pair(0, 0);
        EXPECT_EQ(dendrites[0].variables[3], moved ? 1.0f : 0.0f) << c.what;
    }
}

// The source count is 0, so loose dendrite 0 would try to migrate, but the move is refused with a
// message and it keeps both ends.
TEST_F(C2eBrainTest, migrationWithoutSourceCountsOnlyComplains) {
    GenomeBuilder b(3);
    addLobe(b, "srce", 2, 1);
    addLobe(b, "dest", 2, 1);
    auto& t = addTract(b, "srce", 0, 1, 0, "dest", 0, 1, 1);
    t.migrates = 1;
    c2eBrain& brain = *build(b).getBrain();
    c2eTract& tract = *brain.getTracts()[0];
    ASSERT_EQ(tract.getDendrites().size(), 2u);
    EXPECT_EQ(tract.dump(), "tract srce->dest, src neurons 0-1 #cons 0, dest neurons 0-1 #cons 1, migratory");
    // Holding dendrite 1 leaves one loose dendrite, so the message comes once.
    tract.getDendrites()[1].variables[7] = 1.0f;
    const c2eDendrite before = tract.getDendrites()[0];
    testing::internal::CaptureStdout();
    brain.tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "wah, you used something which isn't in the standard brain model, meanie\n");
    EXPECT_EQ(tract.getDendrites()[0].source, before.source);
    EXPECT_EQ(tract.getDendrites()[0].dest, before.dest);
}

// The tissue picks the lobe, and the last number does not pick a neuron: 9 and 0 both give
// variable 0 of neuron 0, with either value of the first argument.
TEST_F(C2eBrainTest, brainLociReachTheFirstNeuronOfTheLobeOfThatTissue) {
    GenomeBuilder b(3);
    addLobe(b, "driv", 4, 1, 1, 3);
    c2eCreature& c = build(b);
    EXPECT_EQ(c.getLocusPointer(true, 0, 3, 9), &c.getBrain()->lobeById("driv")->getNeuron(0).variables[0]);
    EXPECT_EQ(c.getLocusPointer(false, 0, 3, 0), &c.getBrain()->lobeById("driv")->getNeuron(0).variables[0]);
    testing::internal::CaptureStdout();
    // No lobe has tissue 8, so the result is null and the locus is reported.
    EXPECT_EQ(c.getLocusPointer(true, 0, 8, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "c2eCreature::getLocusPointer failed to interpret locus (0, 8, 0) of receptor\n");
}

// Reaching stage 1 adds the lobe to the brain that already exists. The count of 2 shows that baby
// was not built a second time.
TEST_F(C2eBrainTest, genesThatSwitchOnLaterJoinTheRunningBrain) {
    GenomeBuilder b(3);
    addLobe(b, "baby", 1, 1);
    addLobe(b, "kid ", 1, 1).switchOnStage = 1;
    c2eCreature& c = build(b);
    EXPECT_EQ(c.getBrain()->lobeById("kid "), nullptr);
    c.advanceLifeStage();
    ASSERT_NE(c.getBrain()->lobeById("kid "), nullptr);
    EXPECT_EQ(c.getBrain()->getComponents().size(), 2u);
}

} // namespace
} // namespace creaturetest
