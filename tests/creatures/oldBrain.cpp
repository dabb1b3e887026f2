// The C1/C2 brain: byte rules, lobe sizing and dendrite counts, the lobe tick, learning,
// migration, instinct training, brain loci, and long runs of well-formed and broken genomes.
#include "creatures/oldBrain.h"

#include "creatures/Creature.h"
#include "creatures/creatureFixture.h"
#include "world/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace creaturetest;

namespace {
/// A rule of the listed bytes, the rest 0.
oldRule brainRule(std::initializer_list<uint8_t> bytes) {
    // The braces zero the whole rule first, which gives the trailing zeros. The loop below does
    // not check the length, so the list must fit in a rule.
    oldRule r{};
    size_t i = 0;
    for (uint8_t b : bytes)
        r[i++] = b;
    return r;
}

/// A lobe gene of that size with no dendrites, rest 0, threshold 0 and no leakage steps
/// after the first tick (rate code 31 acts only on tick 0 in any short run).
oldBrainLobeGene& brainLobe(GenomeBuilder& b, uint8_t width, uint8_t height, uint8_t perceptible = 0) {
    // The genome holds its genes by pointer, so the returned reference stays usable when more
    // genes are added, for as long as the genome lives.
    auto& g = b.add<oldBrainLobeGene>();
    g.width = width;
    g.height = height;
    g.perceptible = perceptible;
    // The rate code is the leakage byte divided by 8, so 248 gives code 31.
    g.leakage = 248;
    // Sums are scaled by gain / 255, so a gain of 255 leaves them as they are.
    g.inputGain = 255;
    for (oldDendriteInfo& d : g.dendrites)
        d.version = b.genome->version;
    return g;
}

/// Dendrites of the type from the source lobe, count min to max, fixed strength and weight.
void brainDendrites(oldBrainLobeGene& g, unsigned int type, uint8_t source, uint8_t minCount,
                    uint8_t maxCount, uint8_t strength = 100) {
    oldDendriteInfo& d = g.dendrites[type];
    d.sourceLobe = source;
    d.minCount = minCount;
    d.maxCount = maxCount;
    // Equal bounds leave no room for chance, so a test can name the exact strength and weight a
    // new dendrite gets.
    d.minStrength = d.maxStrength = strength;
    d.minLongTermWeight = d.maxLongTermWeight = 50;
}

/// A model of the genome's generation with no body.
std::unique_ptr<oldCreature> brainModel(const std::shared_ptr<genomeFile>& genome) {
    // The caller has to hold on to the returned pointer while it uses the brain, its lobes or its
    // neurons, as these belong to the model.
    if (genome->getVersion() == 1)
        return std::make_unique<c1Creature>(genome, false, 0, nullptr);
    return std::make_unique<c2Creature>(genome, false, 0, nullptr);
}

class OldBrainTest : public CreatureTest {
protected:
    // C2 is the game for this fixture. Tests that cover both generations mostly vary the genome's
    // version alone; the soak test calls useGame again for C1.
    void SetUp() override { useGame("c2"); }
};

struct RuleCase {
    uint8_t version;
    std::vector<uint8_t> bytes;
    uint8_t state;
    uint8_t expected;
};

TEST_F(OldBrainTest, rulesComputeBytes) {
    // Rules work on one running byte that wraps at 256. With state 200, {9, 31, 3} loads the state
    // and adds 64, and 264 becomes 8. With state 10, {9, 32, 4} subtracts 255, and -245 becomes
    // 11. Byte 33 multiplies and drops the low eight bits: 200 * 128 / 256 is 100. Byte 38
    // averages: (1 + 255) / 2 is 128. Byte 30 goes on only from a non-zero value and byte 36 only
    // from zero, which is why {1, 30, 9} stops at 0 while {1, 36, 9} goes on to the state.
    const std::vector<RuleCase> cases = {
        // C1 byte 22 is the stop-if-zero instruction, in C2 it is the operand 32.
        {1, {2, 22}, 0, 1},
        {1, {1, 22, 4}, 0, 0},
        {2, {2, 22}, 0, 32},
        // C1 byte 25 multiplies and shifts, in C2 it reads chemical input 4 (0).
        {1, {4, 25, 4}, 0, 254},
        {2, {4, 25, 4}, 0, 255},
        {2, {}, 77, 0},
        {2, {9, 31, 3}, 100, 164},
        {2, {9, 31, 3}, 200, 8},
        {2, {9, 31}, 99, 99},
        {2, {4, 30, 9}, 42, 42},
        {2, {1, 30, 9}, 42, 0},
        {2, {2, 36, 9}, 42, 0},
        {2, {1, 36, 9}, 42, 42},
        {2, {9, 39, 1, 23}, 200, 156},
        {2, {9, 32, 4}, 10, 11},
        {2, {9, 37, 3}, 5, 64},
        {2, {9, 38, 4}, 1, 128},
        {2, {9, 34, 34}, 255, 1},
        {2, {9, 35}, 0, 255},
        {2, {9, 33, 23}, 200, 100},
        {2, {22, 31, 23, 31, 11, 31, 24, 31, 41}, 0, 160},
        // An empty range (q one below p) gives p.
        {2, {40, 3, 2}, 0, 64},
        {2, {40, 4, 4}, 0, 255},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " case state " << int(c.state));
        GenomeBuilder b(c.version);
        // The lobe only supplies what operands read, such as the state and the chemical inputs,
        // which are still 0 here.
        brainLobe(b, 2, 1);
        auto model = brainModel(b.genome);
        oldLobe& lobe = *model->getBrain()->getLobe(0);
        oldRule bytes{};
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
        oldSVRule rule;
        // The row without bytes leaves the rule as constructed, to check that a rule that was
        // never set up gives 0 and not the state of 77.
        if (!c.bytes.empty())
            rule.init(bytes, c.version);
        lobe.neurons[0].state = c.state;
        // No dendrite is passed, so the rows must keep to operands that do not need one.
        EXPECT_EQ(rule.run(lobe, lobe.neurons[0], nullptr), c.expected);
    }
}

TEST_F(OldBrainTest, dendriteSumsWeighSources) {
    GenomeBuilder b(2);
    oldBrainLobeGene& g = brainLobe(b, 4, 1);
    g.inputGain = 255;
    auto model = brainModel(b.genome);
    oldLobe& lobe = *model->getBrain()->getLobe(0);
    oldNeuron& n = lobe.neurons[0];
    lobe.neurons[1].output = 255;
    lobe.neurons[2].output = 0;
    // The fields used here are the source and the strength. One source gives 255 at full strength
    // and the other gives 0.
    n.dendrites[0] = {oldDendrite{&lobe.neurons[1], 255, 0, 0, 0},
                      oldDendrite{&lobe.neurons[2], 255, 0, 0, 0}};
    n.dendrites[1].clear();
    oldSVRule rule;
    // Operand 12 takes the plain type-0 sum, 255 + 0. Operand 14 gives a sum only if all the
    // sources are non-zero, so the silent neuron 2 brings it to 0.
    EXPECT_EQ(lobe.ruleOperand(n, nullptr, 12, rule), 255);
    EXPECT_EQ(lobe.ruleOperand(n, nullptr, 14, rule), 0);
    // No type-1 dendrites: 255 scaled by the gain.
    lobe.inputGain = 100;
    EXPECT_EQ(lobe.ruleOperand(n, nullptr, 13, rule), 100);
    EXPECT_EQ(lobe.ruleOperand(n, nullptr, 15, rule), 100);
    // Half strength reads half the output; the gain scales the sum.
    n.dendrites[0][1] = oldDendrite{&lobe.neurons[3], 128, 0, 0, 0};
    lobe.neurons[3].output = 255;
    lobe.inputGain = 255;
    // 255 at full strength plus 255 at strength 128 is 383, which is cut to a byte: 127. It is not
    // clamped to 255.
    EXPECT_EQ(lobe.dendriteSum(n, 0, true), 383 & 0xff);
    lobe.inputGain = 128;
    // The gain is applied to the full sum before the cut to a byte: 383 * 128 / 255 is 192.
    // Cutting first would give 127 * 128 / 255, which is 63.
    EXPECT_EQ(lobe.dendriteSum(n, 0, false), (383u * 128 / 255) & 0xff);
    // A dendrite that was never connected reads 0 through the source operands and the sums.
    oldDendrite loose{nullptr, 9, 1, 2, 3};
    for (uint8_t op : {16, 29})
        EXPECT_EQ(lobe.ruleOperand(n, &loose, op, rule), 0) << int(op);
    // Operand 21 reads the strength, which belongs to the dendrite itself and so needs no source.
    EXPECT_EQ(lobe.ruleOperand(n, &loose, 21, rule), 9);
    n.dendrites[0].push_back(loose);
    // The unconnected dendrite counts as a silent source, so the sum that needs all its sources to
    // be active drops to 0.
    EXPECT_EQ(lobe.dendriteSum(n, 0, true), 0);
}

TEST_F(OldBrainTest, lobesGrowToTheirMinimumAndPerceptionSize) {
    EXPECT_EQ(oldBrain::minimumLobeSize(1, 1), 15u);
    EXPECT_EQ(oldBrain::minimumLobeSize(2, 1), 17u);
    const std::map<size_t, uint32_t> minimum = {{0, 0},  {2, 40}, {3, 16}, {4, 40},
                                                {5, 32}, {6, 16}, {7, 40}, {8, 0}};
    for (auto [lobe, size] : minimum)
        EXPECT_EQ(oldBrain::minimumLobeSize(2, lobe), size) << lobe;

    GenomeBuilder b(2);
    // The four genes try the sizing cases in turn: lobe 0, whose size comes from the perceptible
    // lobes; 40 * 30 = 1200 neurons, which passes 1024 and so becomes 256 by 256; one neuron,
    // raised to the minimum of 40; and an empty lobe, raised to 16.
    brainLobe(b, 1, 1);
    brainLobe(b, 40, 30);
    brainLobe(b, 1, 1, 2);
    brainLobe(b, 0, 0, 1);
    auto model = brainModel(b.genome);
    oldBrain& brain = *model->getBrain();
    EXPECT_EQ(brain.getLobe(1)->width, 256u);
    EXPECT_EQ(brain.getLobe(1)->height, 256u);
    EXPECT_EQ(brain.getLobe(1)->neurons.size(), 65536u);
    EXPECT_EQ(brain.getLobe(2)->width, 40u);
    EXPECT_EQ(brain.getLobe(2)->height, 1u);
    EXPECT_EQ(brain.getLobe(3)->neurons.size(), 16u);
    // A number past the last lobe gives null, so callers can probe for a lobe before using it.
    EXPECT_EQ(brain.getLobe(4), nullptr);
    // Perception holds the perceptible lobes 2 and 3, and lobe 2 tags its part with its number.
    const oldLobe& perception = *brain.getLobe(0);
    // 40 neurons for lobe 2 and 16 for lobe 3. Lobe 1 is not perceptible and adds nothing, however
    // large it is.
    ASSERT_EQ(perception.neurons.size(), 56u);
    EXPECT_EQ(perception.width, 56u);
    // Lobe 2 has the perceptible value 2 and marks neurons 0 to 39 with its own number. Lobe 3 has
    // the value 1, and its neurons keep tag 0.
    for (size_t i = 0; i < 56; i++)
        EXPECT_EQ(perception.neurons[i].tag, i < 40 ? 2 : 0) << i;

    // A perception lobe that would pass 1024 neurons becomes 256 by 256 too.
    GenomeBuilder big(2);
    brainLobe(big, 1, 1);
    brainLobe(big, 40, 30, 1);
    auto bigModel = brainModel(big.genome);
    EXPECT_EQ(bigModel->getBrain()->getLobe(0)->neurons.size(), 65536u);
}

TEST_F(OldBrainTest, dendriteCountsFollowTheDistribution) {
    struct Row {
        uint8_t distribution, minCount, maxCount;
        // The dendrite count for each value of the draw modulo the size of this list. With
        // distribution 2 and counts 0 to 4, a draw of 7 gives 7 % 5 = 2 and so no dendrites.
        // Distribution 7 gives the minimum throughout, but still takes its draw.
        std::vector<size_t> byDraw;
    };
    const std::vector<Row> rows = {
        {0, 1, 3, {1, 2, 3}},
        {2, 0, 4, {4, 2, 0, 2, 4}},
        {3, 0, 4, {0, 2, 4, 2, 0}},
        {7, 2, 4, {2, 2, 2}},
        // A maximum below its minimum gives the minimum.
        {0, 5, 2, {5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "distribution " << int(row.distribution));
        GenomeBuilder b(2);
        oldBrainLobeGene& g = brainLobe(b, 64, 1);
        brainDendrites(g, 0, 0, row.minCount, row.maxCount);
        g.dendrites[0].countDistribution = row.distribution;
        // The seed has to be set right before the model is built, since building the brain is what
        // makes the draws.
        seedRandom(1234);
        auto model = brainModel(b.genome);
        const oldLobe& lobe = *model->getBrain()->getLobe(0);
        // Replay the draws: one per neuron and type, in neuron order.
        seedRandom(1234);
        for (const oldNeuron& n : lobe.neurons) {
            const size_t e = static_cast<size_t>(randomNumber()) % row.byDraw.size();
            // This is the draw for type 1. It is made even though that type has no dendrites, and
            // leaving it out would put the replay out of step from the second neuron on. The
            // replay also relies on all the counts being drawn before anything else random.
            randomNumber();
            EXPECT_EQ(n.dendrites[0].size(), row.byDraw[e]);
            EXPECT_TRUE(n.dendrites[1].empty());
        }
    }
}

TEST_F(OldBrainTest, leakageDecaysTowardTheRestState) {
    struct Row {
        uint8_t leakage, state, output;
    };
    // The rule gives 30; threshold 10, rest 5. Code 0 keeps nothing, code 7 keeps 63897/65536
    // on every tick, code 31 acts only on tick 0.
    const std::vector<Row> rows = {{0, 5, 0}, {56, 29, 19}, {248, 30, 20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "leakage " << int(row.leakage));
        GenomeBuilder b(2);
        oldBrainLobeGene& g = brainLobe(b, 3, 1);
        g.threshold = 10;
        g.restState = 5;
        g.leakage = row.leakage;
        // 32 less two decrements is 30. The rule does not read the old state, so the tick made
        // while the brain was built does not shift the results.
        g.lobeRule = brainRule({22, 35, 35});
        auto model = brainModel(b.genome);
        oldBrain& brain = *model->getBrain();
        brain.tick();
        const oldLobe& lobe = *brain.getLobe(0);
        EXPECT_EQ(lobe.neurons[1].state, row.state);
        EXPECT_EQ(lobe.neurons[1].output, row.output);
        // Neurons with a non-zero output are listed as firing, and the proportion is scaled to a
        // byte: three of three is 255.
        EXPECT_EQ(lobe.firing.size(), row.output ? 3u : 0u);
        EXPECT_EQ(lobe.firingProportion, row.output ? 255 : 0);
    }
}

TEST_F(OldBrainTest, winnerTakesAllKeepsTheFirstHighestOutput) {
    for (bool winnerTakesAll : {false, true}) {
        GenomeBuilder b(2);
        oldBrainLobeGene& g = brainLobe(b, 4, 1);
        // The rule returns the neuron's own state, and with a threshold of 0 and no leakage on
        // this tick the output equals the state written below.
        g.lobeRule = brainRule({9});
        g.lobeFlags = winnerTakesAll ? 1 : 0;
        auto model = brainModel(b.genome);
        oldBrain& brain = *model->getBrain();
        oldLobe& lobe = *brain.getLobe(0);
        // Neurons 1 and 2 tie at 9, which shows that the lower index wins.
        const uint8_t states[4] = {3, 9, 9, 1};
        for (size_t i = 0; i < 4; i++)
            lobe.neurons[i].state = states[i];
        brain.tick();
        std::vector<uint8_t> outputs;
        for (const oldNeuron& n : lobe.neurons)
            outputs.push_back(n.output);
        const std::vector<uint8_t> expected =
            winnerTakesAll ? std::vector<uint8_t>{0, 9, 0, 0} : std::vector<uint8_t>{3, 9, 9, 1};
        EXPECT_EQ(outputs, expected);
        // The firing list is the same in both modes: it still holds the neurons whose output the
        // winner silenced, so it must not be read as the list of non-zero outputs.
        EXPECT_EQ(lobe.firing, (std::vector<uint32_t>{0, 1, 2, 3}));
    }
}

TEST_F(OldBrainTest, strengthLossClearsTheDendriteAndItsNeuron) {
    struct Row {
        uint8_t loss;
        uint8_t strength, state, looseCount;
    };
    // Strength 4, and the first tick's leakage keeps 29 of the rule's 30; the loss rule gives 1 + the number
    // of increments. Every one of lobe 1's 17 neurons loses its dendrite alike.
    const std::vector<Row> rows = {{3, 1, 29, 0}, {4, 0, 0, 17}, {6, 0, 0, 17}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "loss " << int(row.loss));
        GenomeBuilder b(2);
        brainLobe(b, 1, 1);
        oldBrainLobeGene& g = brainLobe(b, 1, 1);
        g.lobeRule = brainRule({22, 35, 35});
        brainDendrites(g, 0, 0, 1, 1, 4);
        // With an interval of 1 the loss already applies on the tick made while the brain is
        // built, which is why this test never calls tick itself.
        g.dendrites[0].strengthLossInterval = 1;
        oldRule loss = brainRule({2});
        // Byte 0 loads 1 and each further byte adds 1, so a loss of 3 is written as {2, 34, 34}.
        for (uint8_t i = 1; i < row.loss; i++)
            loss[i] = 34;
        g.dendrites[0].strengthLossRule = loss;
        auto model = brainModel(b.genome);
        const oldLobe& lobe = *model->getBrain()->getLobe(1);
        const oldNeuron& n = lobe.neurons[0];
        ASSERT_EQ(n.dendrites[0].size(), 1u);
        EXPECT_EQ(n.dendrites[0][0].strength, row.strength);
        EXPECT_EQ(n.state, row.state);
        // The count is kept for the whole lobe and per dendrite type: 17 neurons with one lost
        // dendrite each give 17.
        EXPECT_EQ(lobe.looseCounts[0], row.looseCount);
        if (row.strength == 0) {
            EXPECT_EQ(n.output, 0);
            EXPECT_EQ(n.dendrites[0][0].longTermWeight, 0);
            EXPECT_EQ(n.dendrites[0][0].shortTermWeight, 0);
        }
    }
}

TEST_F(OldBrainTest, singleMigrationMovesALooseDendriteToAFiringNeuron) {
    GenomeBuilder b(2);
    brainLobe(b, 4, 1);
    oldBrainLobeGene& g = brainLobe(b, 1, 1);
    // A strength of 0 makes both dendrites loose from the start, so they can migrate without any
    // loss rule.
    brainDendrites(g, 0, 0, 2, 2, 0);
    g.dendrites[0].migrationType = 1;
    auto model = brainModel(b.genome);
    oldBrain& brain = *model->getBrain();
    oldLobe& source = *brain.getLobe(0);
    oldLobe& lobe = *brain.getLobe(1);
    oldNeuron& n = lobe.neurons[0];
    const std::vector<oldDendrite> before = n.dendrites[0];
    // With nothing firing there is no candidate, so both dendrites must keep their sources.
    source.firing.clear();
    lobe.migrateLooseDendrite(0, n, source);
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(n.dendrites[0][i].source, before[i].source);
        EXPECT_EQ(n.dendrites[0][i].strength, 0);
    }
    // One firing neuron that no dendrite reads yet takes the first loose dendrite.
    g.dendrites[0].minStrength = g.dendrites[0].maxStrength = 77;
    // The first sources were drawn at random. Fixing them to neurons 0 and 1 makes sure that
    // neuron 3 is unread.
    n.dendrites[0][0].source = &source.neurons[0];
    n.dendrites[0][1].source = &source.neurons[1];
    source.firing = {3};
    // The count is set by hand because the dendrites were placed by hand; the migration takes one
    // off it for the dendrite it connects.
    lobe.looseCounts[0] = 2;
    lobe.migrateLooseDendrite(0, n, source);
    EXPECT_EQ(n.dendrites[0][0].source, &source.neurons[3]);
    EXPECT_EQ(n.dendrites[0][0].strength, 77);
    EXPECT_EQ(n.dendrites[0][1].strength, 0);
    EXPECT_EQ(lobe.looseCounts[0], 1);
    // The candidate is already read: nothing moves.
    lobe.migrateLooseDendrite(0, n, source);
    // Dendrite 1 is still loose, but the only firing neuron, 3, is now read by dendrite 0, and two
    // dendrites of one neuron must not share a source.
    EXPECT_EQ(n.dendrites[0][1].source, &source.neurons[1]);
    EXPECT_EQ(lobe.looseCounts[0], 1);
}

TEST_F(OldBrainTest, groupMigrationConnectsOrRestores) {
    GenomeBuilder b(2);
    brainLobe(b, 6, 1);
    oldBrainLobeGene& g = brainLobe(b, 2, 1);
    // Two dendrites per neuron means that a group needs two firing source neurons at once.
    brainDendrites(g, 0, 0, 2, 2, 0);
    g.dendrites[0].migrationType = 2;
    auto model = brainModel(b.genome);
    oldBrain& brain = *model->getBrain();
    oldLobe& source = *brain.getLobe(0);
    oldLobe& lobe = *brain.getLobe(1);
    oldNeuron& n = lobe.neurons[0];
    std::vector<oldNeuron*> was;
    // The sources were drawn at random, so they are noted here to check that a failed migration
    // puts them back.
    for (const oldDendrite& d : n.dendrites[0])
        was.push_back(d.source);

    // Too few firing neurons: nothing happens.
    source.firing = {4};
    lobe.migrateDendriteGroup(0, n);
    for (size_t i = 0; i < 2; i++)
        EXPECT_EQ(n.dendrites[0][i].source, was[i]);

    // Two tagged firing neurons of the same lobe cannot form a group: every offset fails and
    // the old sources come back with no strength.
    source.neurons[4].tag = 3;
    source.neurons[5].tag = 3;
    source.firing = {4, 5};
    // A non-zero strength shows the difference between the two refusals: too few firing neurons
    // returns early, while a failed search restores the sources and sets the strength to 0.
    n.dendrites[0][0].strength = 9;
    lobe.migrateDendriteGroup(0, n);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(n.dendrites[0][i].source, was[i]);
        EXPECT_EQ(n.dendrites[0][i].strength, 0);
    }

    // Untagged firing neurons, and this lobe firing with neuron 1 of another dendrite count:
    // the group is accepted.
    source.neurons[5].tag = 0;
    lobe.firing = {1};
    // The neuron now has one dendrite against the two of neuron 0, so it cannot already hold the
    // same group and does not block it.
    lobe.neurons[1].dendrites[0].resize(1);
    g.dendrites[0].minStrength = g.dendrites[0].maxStrength = 60;
    lobe.migrateDendriteGroup(0, n);
    std::vector<oldNeuron*> now = {n.dendrites[0][0].source, n.dendrites[0][1].source};
    // The group may be taken up in either order, so the sources are sorted by address before they
    // are compared. Both lie in one array, so neuron 4 comes before neuron 5.
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<oldNeuron*>{&source.neurons[4], &source.neurons[5]}));
    EXPECT_EQ(n.dendrites[0][0].strength, 60);
}

TEST_F(OldBrainTest, c1HasNoFeedbackOrMemoRules) {
    for (uint8_t version : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "version " << int(version));
        GenomeBuilder b(version);
        brainLobe(b, 1, 1);
        oldBrainLobeGene& g = brainLobe(b, 1, 1);
        brainDendrites(g, 0, 0, 1, 1);
        g.dendrites[0].feedbackRule = brainRule({4});
        g.dendrites[0].memoRule = brainRule({3});
        auto model = brainModel(b.genome);
        const oldLobe& lobe = *model->getBrain()->getLobe(1);
        // The memo rule {3} loads 64. For C1 it is not set up at all, and a rule of length 0 gives
        // 0.
        const uint8_t expected = version == 1 ? 0 : 64;
        EXPECT_EQ(lobe.dendriteRules[0][oldLobe::feedbackRule].length, version == 1 ? 0u : 12u);
        EXPECT_EQ(lobe.dendriteRules[0][oldLobe::memoRule].run(lobe, lobe.neurons[0],
                                                               &lobe.neurons[0].dendrites[0][0]),
                  expected);
        EXPECT_EQ(lobe.neurons[0].memo, expected);
        // Lobe 0 had already cleared its feedback when lobe 1 wrote into it.
        EXPECT_EQ(model->getBrain()->getLobe(0)->neurons[0].feedback, version == 1 ? 0 : 255);
    }
}

/// Nine lobes: 1 and 3 perceptible, 3 reading lobe 5, the concept lobe 8 with one type-0
/// dendrite per neuron from perception, and the decision lobe 6 reading the concepts.
std::shared_ptr<genomeFile> instinctGenome() {
    GenomeBuilder b(2);
    brainLobe(b, 1, 1);
    brainLobe(b, 1, 1, 1);
    brainLobe(b, 1, 1);
    oldBrainLobeGene& three = brainLobe(b, 1, 1, 1);
    brainDendrites(three, 0, 5, 1, 1);
    for (int i = 4; i < 8; i++)
        brainLobe(b, 1, 1);
    // The genome holds only lobe genes, so the gene's index is the lobe's number. The loop above
    // kept no reference to lobe 6, hence the lookup and cast.
    brainDendrites(*static_cast<oldBrainLobeGene*>(b.genome->genes[6].get()), 0, 8, 1, 1, 90);
    brainDendrites(*static_cast<oldBrainLobeGene*>(b.genome->genes[6].get()), 1, 8, 1, 1, 90);
    oldBrainLobeGene& concept8 = brainLobe(b, 4, 1);
    brainDendrites(concept8, 0, 0, 1, 1, 80);
    return b.genome;
}

TEST_F(OldBrainTest, instinctTrainsConceptAndDecision) {
    auto genome = instinctGenome();
    auto model = brainModel(genome);
    oldBrain& brain = *model->getBrain();
    creatureInstinctGene instinct(2);
    // One input is used, neuron 2 of lobe 5; the zeros leave the other two slots unused.
    instinct.lobes = {5, 0, 0};
    instinct.neurons = {2, 0, 0};
    instinct.action = 3;
    instinct.drive = 53;
    instinct.level = 200;
    testing::internal::CaptureStdout();
    brain.processInstinct(instinct);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Lobe 5 is read by lobe 3, which stands after lobe 1's 17 neurons in perception.
    const oldNeuron& concept0 = brain.getLobe(8)->neurons[0];
    // Lobe 5 is not perceptible itself, so the instinct uses the place of lobe 3, which reads it.
    // The neuron number is kept, and the position is 17 + 2 = 19.
    EXPECT_EQ(concept0.dendrites[0][0].source, &brain.getLobe(0)->neurons[17 + 2]);
    EXPECT_EQ(concept0.dendrites[0][0].strength, 200);
    EXPECT_EQ(concept0.dendrites[0][0].longTermWeight, 200);
    // Chemical 53 trains the type-1 dendrite of the action's neuron.
    const oldNeuron& decision = brain.getLobe(6)->neurons[3];
    // The decision neuron has to read the very concept neuron that was just trained, or the two
    // halves of the instinct would not be linked.
    EXPECT_EQ(decision.dendrites[1][0].source, &concept0);
    EXPECT_EQ(decision.dendrites[1][0].shortTermWeight, 200);
    // The type-0 dendrite keeps its strength of 90, which shows that only one of the two types was
    // trained.
    EXPECT_EQ(decision.dendrites[0][0].strength, 90);
}

TEST_F(OldBrainTest, brokenInstinctsAreReportedAndChangeNothing) {
    struct Row {
        std::array<uint8_t, 3> lobes, neurons;
        uint8_t action;
        bool fullBrain;
        std::string printed;
    };
    // Each row breaks one step of the lookup. Lobe 2 is neither perceptible nor read by a
    // perceptible lobe, lobe 40 does not exist, and neuron 40 is past the 17 neurons of lobe 1.
    // The fifth row gives two good inputs, but the concept neurons have one type-0 dendrite each,
    // so none can hold both.
    const std::vector<Row> rows = {
        {{2, 0, 0},
         {0, 0, 0},
         0,
         true,
         "instinct: ignoring source lobe 2 because it's not perceptible\ninstinct failed: no valid lobes\n"},
        {{40, 0, 0},
         {0, 0, 0},
         0,
         true,
         "instinct: ignoring source lobe 40 because there is no such lobe\ninstinct failed: no valid "
         "lobes\n"},
        {{1, 0, 0},
         {40, 0, 0},
         0,
         true,
         "instinct: ignoring offset 40 (was lobe 1, now lobe 1, neu offset 40)\ninstinct failed: no valid "
         "lobes\n"},
        {{1, 0, 0}, {0, 0, 0}, 200, true, "instinct failed: action 200 is beyond the decision lobe\n"},
        {{1, 3, 0},
         {0, 0, 0},
         0,
         true,
         "instinct failed: no candidate concept neuron with 2 type 0 dendrites\n"},
        {{1, 0, 0}, {0, 0, 0}, 0, false, "instinct failed: no concept lobe\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printed);
        std::shared_ptr<genomeFile> genome = instinctGenome();
        // Gene 8 is the concept lobe, so keeping the first eight genes removes exactly that one.
        if (!row.fullBrain)
            genome->genes.resize(8);
        auto model = brainModel(genome);
        oldBrain& brain = *model->getBrain();
        // Every dendrite before the instinct.
        auto snapshot = [&] {
            std::vector<std::pair<oldNeuron*, int>> all;
            for (size_t l = 0; l < brain.lobeCount(); l++)
                for (oldNeuron& n : brain.getLobe(l)->neurons)
                    for (auto& list : n.dendrites)
                        for (oldDendrite& d : list)
                            all.emplace_back(d.source, d.strength);
            return all;
        };
        const auto before = snapshot();
        creatureInstinctGene instinct(2);
        instinct.lobes = row.lobes;
        instinct.neurons = row.neurons;
        instinct.action = row.action;
        // The level differs from the strengths of 80, 90 and 100 in the genome, so a dendrite
        // trained by mistake would show up in the snapshot.
        instinct.level = 200;
        testing::internal::CaptureStdout();
        brain.processInstinct(instinct);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.printed);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(OldBrainTest, brainLociReachLobesAndNeurons) {
    for (uint8_t version : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "version " << int(version));
        GenomeBuilder b(version);
        brainLobe(b, 1, 1);
        brainLobe(b, 60, 1);
        auto model = brainModel(b.genome);
        oldLobe& lobe = *model->getBrain()->getLobe(1);
        const char* name = version == 1 ? "c1Creature" : "c2Creature";
        struct Row {
            bool receptor;
            int lobe, locus;
            uint8_t* expected;
        };
        // The table is rebuilt for each version because its pointers aim into this model. Organ 0
        // is the brain and the tissue is the lobe's number. Emitters reach neuron n at locus n +
        // 3, so 62 is neuron 59, the last one.
        std::vector<Row> rows = {
            {true, 1, 0, &lobe.threshold},
            {true, 1, 1, &lobe.leakage},
            {true, 1, 2, &lobe.inputGain},
            {true, 1, 5, nullptr},
            {true, 1, 13, &lobe.chemicalInputs[0]},
            {true, 1, 16, &lobe.chemicalInputs[3]},
            {false, 1, 0, &lobe.firingProportion},
            {false, 1, 1, &lobe.looseCounts[0]},
            {false, 1, 2, &lobe.looseCounts[1]},
            {false, 1, 3, &lobe.neurons[0].output},
            {false, 1, 62, &lobe.neurons[59].output},
            {false, 1, 63, nullptr},
            {false, 2, 0, nullptr},
            {true, 7, 0, nullptr},
        };
        // C1 has four chemical inputs, at loci 13 to 16, so neuron n is at locus 17 + n and neuron
        // 59 at 76.
        if (version == 1) {
            rows.push_back({true, 1, 17, &lobe.neurons[0].state});
            rows.push_back({true, 1, 76, &lobe.neurons[59].state});
            rows.push_back({true, 1, 77, nullptr});
        } else {
            // C2 has six chemical inputs, which moves neuron 0 to locus 19. Loci 19 to 58 are
            // neurons 0 to 39, but locus 59 goes back to neuron 16: from there on the neuron is
            // the locus less 43, so 102 is neuron 59. Neurons 16 to 39 can therefore be reached by
            // two addresses.
            rows.push_back({true, 1, 17, &lobe.chemicalInputs[4]});
            rows.push_back({true, 1, 18, &lobe.chemicalInputs[5]});
            rows.push_back({true, 1, 19, &lobe.neurons[0].state});
            rows.push_back({true, 1, 58, &lobe.neurons[39].state});
            rows.push_back({true, 1, 59, &lobe.neurons[16].state});
            rows.push_back({true, 1, 102, &lobe.neurons[59].state});
            rows.push_back({true, 1, 103, nullptr});
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.lobe << ", " << row.locus << (row.receptor ? " r" : " e"));
            testing::internal::CaptureStdout();
            EXPECT_EQ(model->getLocusPointer(row.receptor, 0, row.lobe, row.locus), row.expected);
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(printed, row.expected
                                   ? std::string()
                                   : std::string(name) + "::getLocusPointer failed to interpret locus (0, " +
                                         std::to_string(row.lobe) + ", " + std::to_string(row.locus) +
                                         ") of " + (row.receptor ? "receptor" : "emitter") + "\n");
        }
    }
}
} // namespace

namespace {
/// Lobes 0 to 8 as the games lay them out, both dendrite types, learning rules that move
/// strengths and weights, one single-migrating and one group-migrating type; the fault
/// variants break one rule of the genome each.
enum class brainFault { none, countsReversed, boundsReversed, missingSource, laterSource, emptyRandomRange };

/// A rule written with the C2 numbers, in the genome's numbering: C1 numbers its
/// instructions 8 lower and has no operands above 21 (those read the state instead).
oldRule versionRule(uint8_t version, std::initializer_list<uint8_t> bytes) {
    oldRule r = brainRule(bytes);
    if (version == 1)
        for (uint8_t& byte : r)
            byte = byte >= 30 ? static_cast<uint8_t>(byte - 8) : byte > 21 ? 9 : byte;
    return r;
}

std::shared_ptr<genomeFile> fullBrainGenome(uint8_t version, brainFault fault) {
    GenomeBuilder b(version);
    // This hides the function of the same name, so the rules written below go through versionRule
    // and suit either generation.
    auto brainRule = [version](std::initializer_list<uint8_t> bytes) { return versionRule(version, bytes); };
    const uint8_t perceptible[9] = {0, 1, 2, 1, 0, 1, 0, 0, 0};
    for (uint8_t l = 0; l < 9; l++) {
        oldBrainLobeGene& g = brainLobe(b, l == 8 ? 8 : 1, l == 8 ? 4 : 1, perceptible[l]);
        g.threshold = 20;
        // The bytes 40 to 104 are the rate codes 5 to 13, so each lobe leaks at its own rate.
        g.leakage = static_cast<uint8_t>(40 + l * 8);
        g.restState = 10;
        g.lobeFlags = l == 6 ? 1 : 0;
        // State = (a random level + both dendrite sums) / 2, stopping on a zero input sum.
        g.lobeRule = brainRule({40, 2, 4, 38, 12, 31, 13});
        if (l == 0)
            continue;
        // Lobes 1 to 7 form a chain, each reading the one before it, with type 1 reading lobe 0.
        // Lobe 8 reads lobe 0 and lobe 6 instead. The strengths passed here are replaced by the
        // range 0 to 200 below.
        brainDendrites(g, 0, l == 8 ? 0 : static_cast<uint8_t>(l - 1), 1, 3, 120);
        brainDendrites(g, 1, l == 8 ? 6 : 0, 0, 2, 60);
        for (unsigned int t = 0; t < 2; t++) {
            oldDendriteInfo& d = g.dendrites[t];
            // The remainder spreads the distributions 0 to 3 over the lobes, so one genome covers
            // all four.
            d.countDistribution = static_cast<uint8_t>(l % 4);
            d.spread = 2;
            d.minStrength = 0;
            d.maxStrength = 200;
            d.susceptibilityRelaxRate = 60;
            d.longTermGainInterval = 3;
            d.strengthGainInterval = 5;
            d.strengthLossInterval = 2;
            d.strengthGainRule = brainRule({16, 33, 3});
            // The rule gives 1 + 4 = 5 for each loss step, so unused dendrites do reach 0 and
            // become free to migrate.
            d.strengthLossRule = brainRule({2, 34, 34, 34, 34});
            d.susceptibilityRule = brainRule({16, 31, 27});
            d.reinforcementRule = brainRule({19, 32, 20, 31, 29});
            d.feedbackRule = brainRule({10});
            d.memoRule = brainRule({21, 38, 28});
        }
        if (l == 8) {
            g.dendrites[0].migrationType = 2;
            g.dendrites[1].migrationType = 2;
        }
        if (l == 4)
            g.dendrites[0].migrationType = 1;
    }
    // The lobe genes are the only genes and stand in order, so index n is lobe n. The genome holds
    // them by pointer, which keeps the references good even after the tenth lobe is added.
    auto lobe = [&](size_t n) -> oldBrainLobeGene& {
        return *static_cast<oldBrainLobeGene*>(b.genome->genes[n].get());
    };
    switch (fault) {
    case brainFault::none: break;
    case brainFault::countsReversed:
        lobe(3).dendrites[0].minCount = 4;
        lobe(3).dendrites[0].maxCount = 1;
        lobe(8).dendrites[1].countDistribution = 2;
        lobe(8).dendrites[1].minCount = 3;
        lobe(8).dendrites[1].maxCount = 0;
        break;
    case brainFault::boundsReversed:
        for (size_t l = 1; l < 9; l++)
            for (oldDendriteInfo& d : lobe(l).dendrites) {
                d.minLongTermWeight = 200;
                d.maxLongTermWeight = 20;
                d.minStrength = 150;
                d.maxStrength = 10;
            }
        break;
    case brainFault::missingSource:
        // Single and group migration both read lobes that are not there.
        lobe(4).dendrites[0].sourceLobe = 40;
        lobe(8).dendrites[1].sourceLobe = 200;
        // Nine lobes are numbered 0 to 8, so 9 is the first number past the end, while 40 and 200
        // are far beyond it.
        lobe(2).dendrites[0].sourceLobe = 9;
        break;
    case brainFault::laterSource: {
        // A tenth lobe that only comes at the next life stage.
        oldBrainLobeGene& late = brainLobe(b, 2, 2, 1);
        // Until the stage is reached, source 9 is as good as missing, so the dendrites set below
        // start without a connection.
        late.switchOnStage = 1;
        lobe(4).dendrites[0].sourceLobe = 9;
        lobe(8).dendrites[0].sourceLobe = 9;
        break;
    }
    case brainFault::emptyRandomRange:
        for (size_t l = 0; l < 9; l++)
            lobe(l).lobeRule = brainRule({40, 4, 3, 31, 12});
        break;
    }
    return b.genome;
}

/// Every neuron byte and dendrite of the brain, for comparing runs.
std::vector<int> brainImage(const oldBrain& brain) {
    std::vector<int> image;
    for (size_t l = 0; l < brain.lobeCount(); l++) {
        const oldLobe& lobe = *brain.getLobe(l);
        image.insert(image.end(), {lobe.firingProportion, lobe.looseCounts[0], lobe.looseCounts[1]});
        for (const oldNeuron& n : lobe.neurons) {
            image.insert(image.end(), {n.state, n.output, n.feedback, n.memo});
            for (const auto& list : n.dendrites)
                for (const oldDendrite& d : list)
                    image.insert(image.end(),
                                 {d.strength, d.shortTermWeight, d.longTermWeight, d.susceptibility,
                                  d.source ? static_cast<int>(d.source->identity) : -1});
        }
    }
    return image;
}

/// Whether every connected dendrite reads a neuron of its type's source lobe.
bool sourcesInPlace(const oldBrain& brain) {
    for (size_t l = 0; l < brain.lobeCount(); l++) {
        const oldLobe& lobe = *brain.getLobe(l);
        for (unsigned int t = 0; t < 2; t++) {
            // The source lobe can be null when the gene names one that does not exist; a connected
            // dendrite is then wrong by definition, while an unconnected one still passes.
            const oldLobe* source = lobe.sourceLobe(t);
            for (const oldNeuron& n : lobe.neurons)
                for (const oldDendrite& d : n.dendrites[t]) {
                    if (!d.source)
                        continue;
                    // The end of the range is exclusive: a pointer one past the last neuron counts
                    // as outside.
                    if (!source || d.source < source->neurons.data() ||
                        d.source >= source->neurons.data() + source->neurons.size())
                        return false;
                }
        }
    }
    return true;
}

struct SoakCase {
    uint8_t version;
    brainFault fault;
};

class OldBrainSoak : public OldBrainTest, public testing::WithParamInterface<SoakCase> {};

TEST_P(OldBrainSoak, tenThousandStepsStayInBoundsAndRepeat) {
    const SoakCase c = GetParam();
    useGame(c.version == 1 ? "c1" : "c2");
    auto genome = fullBrainGenome(c.version, c.fault);
    // Passing a life stage writes to the genome's history record.
    world.newMonikerForGenome(genome, "", AgentRef());
    std::vector<int> images[2];
    for (int run = 0; run < 2; run++) {
        // The draws begin while the brain is built, so the seed is set anew before each model;
        // otherwise the second run would start elsewhere in the sequence.
        seedRandom(99);
        auto owned = brainModel(genome);
        oldCreature& model = *owned;
        oldBrain& brain = *model.getBrain();
        ASSERT_EQ(brain.lobeCount(), 9u);
        if (c.fault == brainFault::laterSource) {
            // The tenth lobe arrives only with this stage, after the dendrites that name it were
            // created.
            model.advanceLifeStage();
            ASSERT_EQ(brain.lobeCount(), 10u);
        }
        size_t fired = 0;
        testing::internal::CaptureStdout();
        // The creature steps its brain on every fourth tick.
        for (int tick = 0; tick < 40000; tick++) {
            model.tick();
            fired += brain.getLobe(1)->firing.size();
        }
        // The text is thrown away: messages about the broken genomes are allowed here, and only
        // the state of the brain is checked.
        testing::internal::GetCapturedStdout();
        // 40000 ticks make 10000 brain steps, and the tick made while the brain was built is the
        // one more.
        EXPECT_EQ(brain.getTicks(), 10001u);
        EXPECT_TRUE(sourcesInPlace(brain));
        // A brain that stays silent would pass the other checks without testing much, so some
        // firing in lobe 1 is required.
        EXPECT_GT(fired, 0u);
        images[run] = brainImage(brain);
    }
    EXPECT_EQ(images[0], images[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Genomes, OldBrainSoak,
    testing::Values(SoakCase{1, brainFault::none}, SoakCase{2, brainFault::none},
                    SoakCase{1, brainFault::countsReversed}, SoakCase{2, brainFault::countsReversed},
                    SoakCase{2, brainFault::boundsReversed}, SoakCase{1, brainFault::missingSource},
                    SoakCase{2, brainFault::missingSource}, SoakCase{2, brainFault::laterSource},
                    SoakCase{1, brainFault::emptyRandomRange}, SoakCase{2, brainFault::emptyRandomRange}));

TEST_F(OldBrainTest, brokenRecordsGiveDefinedResults) {
    // Reversed count bounds give the minimum; reversed weight and strength bounds the minimum
    // field; a source past the lobe list leaves the dendrites unconnected.
    for (brainFault fault :
         {brainFault::countsReversed, brainFault::boundsReversed, brainFault::missingSource}) {
        auto model = brainModel(fullBrainGenome(2, fault));
        const oldBrain& brain = *model->getBrain();
        // Lobe 4 is the one whose type-0 source was set to 40, while the reversed counts are in
        // lobe 3. For the reversed bounds this loop checks nothing; they are tested on a fresh
        // dendrite below.
        for (const oldNeuron& n : brain.getLobe(fault == brainFault::missingSource ? 4 : 3)->neurons) {
            if (fault == brainFault::countsReversed) {
                EXPECT_EQ(n.dendrites[0].size(), 4u);
            }
            if (fault == brainFault::missingSource) {
                // The count does not depend on the source, so dendrites are still made when the
                // lobe they should read is missing.
                ASSERT_FALSE(n.dendrites[0].empty());
                for (const oldDendrite& d : n.dendrites[0])
                    EXPECT_EQ(d.source, nullptr);
            }
        }
        if (fault == brainFault::countsReversed) {
            for (const oldNeuron& n : brain.getLobe(8)->neurons)
                EXPECT_EQ(n.dendrites[1].size(), 3u);
        }
        if (fault == brainFault::boundsReversed) {
            oldLobe& lobe = *brain.getLobe(5);
            oldDendrite d;
            // A new dendrite is set up here because the existing ones may already have been
            // changed by the tick made while the brain was built. The short-term weight starts
            // equal to the long-term one.
            lobe.initDendrite(0, d, lobe.neurons[0]);
            EXPECT_EQ(d.longTermWeight, 200);
            EXPECT_EQ(d.shortTermWeight, 200);
            EXPECT_EQ(d.strength, 150);
        }
    }
}
} // namespace

namespace {
TEST_F(OldBrainTest, laterLobesKeepTheirNeuronsAtLaterStages) {
    GenomeBuilder b(2);
    // No lobe at birth, so the perception lobe of stage 1 is never connected.
    brainLobe(b, 1, 1).switchOnStage = 1;
    brainLobe(b, 1, 1, 1).switchOnStage = 1;
    brainLobe(b, 1, 1, 1).switchOnStage = 2;
    std::shared_ptr<TestCreatureAgent> agent;
    c2Creature& model = make<c2Creature>(b.genome, agent);
    oldBrain& brain = *model.getBrain();
    ASSERT_EQ(brain.lobeCount(), 0u);
    model.advanceLifeStage();
    ASSERT_EQ(brain.lobeCount(), 2u);
    oldLobe& perception = *brain.getLobe(0);
    EXPECT_EQ(perception.neurons.size(), 17u);
    // Neuron states start at locus 19 in C2, so this is neuron 16, the last of the 17. It is kept
    // as a stand for any receptor bound at stage 1.
    uint8_t* bound = model.getLocusPointer(true, 0, 0, 19 + 16);
    ASSERT_EQ(bound, &perception.neurons[16].state);
    // Lobe 2's 40 neurons would widen perception; its neurons and their loci stay as they are.
    model.advanceLifeStage();
    ASSERT_EQ(brain.lobeCount(), 3u);
    // Growing the neuron array could move it in memory and leave bound loci and dendrite sources
    // pointing at freed neurons, so the size has to stay at 17.
    EXPECT_EQ(perception.neurons.size(), 17u);
    EXPECT_EQ(perception.width * perception.height, 17u);
    EXPECT_EQ(model.getLocusPointer(true, 0, 0, 19 + 16), bound);
    // Lobes that came after the first connection are not ticked.
    EXPECT_EQ(brain.getProcessingOrder(), std::vector<size_t>{});
    // A tick with an empty processing order must simply do nothing.
    brain.tick();
}
} // namespace
