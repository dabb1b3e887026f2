// Tests of where a creature's brain meets the world: attention, decisions and the scripts
// they start, involuntary actions, stimuli, dreamt instincts and _IT_.
#include "caos/caosVM.h"
#include "creatureFixture.h"
#include "creatures/c2eBrain.h"
#include "world/Map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace creaturetest {
namespace {

// Packs rule lines of three bytes each into the 48-byte form of an update rule. There is room for
// 16 lines, which callers must not exceed; bytes that are not filled stay 0.
std::array<uint8_t, 48> interfaceRule(const std::vector<std::array<uint8_t, 3>>& lines) {
    std::array<uint8_t, 48> bytes{};
    for (size_t i = 0; i < lines.size(); i++)
        for (size_t j = 0; j < 3; j++)
            bytes[i * 3 + j] = lines[i][j];
    return bytes;
}

// Claims the spare neuron where the input is exactly 1.
const std::vector<std::array<uint8_t, 3>> claimOnInput1 = {{4, 10, 0}, {31, 0, 0}};

// Adds a lobe gene of a single row that updates at time 1. The id must have four characters. The
// gene is returned by reference so that the caller can set its rule before the creature is made
// from the genome.
c2eBrainLobeGene& namedLobe(GenomeBuilder& b, const char* id, uint8_t neurons, uint8_t tissue = 0) {
    auto& g = b.add<c2eBrainLobeGene>();
    g.id = {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
    g.width = neurons;
    g.height = 1;
    g.updateTime = 1;
    g.tissue = tissue;
    return g;
}

// Gives a test a map with one room and a set of creature scripts, then clears the map and the
// rules' shared state, so that neither reaches the next test.
class BrainInterfaceTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        world.map.reset();
        world.map.width = world.map.height = 0;
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
        int32_t id = world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "", nullptr, false));
        world.map.getMetaRoom(id)->addRoom(std::make_shared<Room>(0, 1000, 0, 0, 1000, 1000));
        // Scripts are queued only for events the creature's classifier has.
        std::string scripts;
        // Event 15 is 16 + (-1), the script that a decision of -1 would start, so having it
        // installed lets a wrongly started one show up in the queue. The range also covers the
        // decision scripts the tests expect and the involuntary ones, which start at 64.
        for (int event = 15; event < 72; event++)
            scripts += "scrp 4 0 0 " + std::to_string(event) + " endm\n";
        install(scripts);
    }
    void TearDown() override {
        world.map.reset();
        world.map.width = world.map.height = 0;
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
        c2eSVRule::resetSharedState();
        CreatureTest::TearDown();
    }

    /// A plain agent of the category at x in the one room.
    static std::shared_ptr<Agent> thing(int32_t category, float x) {
        auto a = std::make_shared<Agent>(2, 1, 1);
        a->finishInit();
        a->x = x;
        a->y = 500;
        a->category = category;
        return a;
    }

    /// A c2e creature with "attn" and "decn" lobes that claim where their input is 1.
    c2eCreature& deciding(GenomeBuilder& b) {
        // A neuron of attn stands for a category and a neuron of decn for an entry of the mapping
        // table, so the tests choose by setting one input to 1 before a tick.
        namedLobe(b, "attn", 40).updateRule = interfaceRule(claimOnInput1);
        namedLobe(b, "decn", 3).updateRule = interfaceRule(claimOnInput1);
        c2eCreature& c = make<c2eCreature>(b.genome, agent);
        agent->x = 100;
        agent->y = 500;
        agent->range = caosVar(1000.0f);
        return c;
    }

    std::shared_ptr<TestCreatureAgent> agent;
};

// Neuron 1 of decn maps to the second table entry, 5. The script is 16 + 5 = 21 for a plain agent
// and 32 + 5 = 37 when the focus is a creature. Both kinds of agent get category 2, so the same
// attn neuron selects them.
TEST_F(BrainInterfaceTest, theDecisionStartsItsScriptAndACreatureFocusPicksTheOtherSet) {
    catalogue.setTag("Action Script To Neuron Mappings", false, 3, {"0", "5", "7"});
    struct decisionCase {
        bool atCreature;
        int expected;
    };
    for (const decisionCase& c : std::vector<decisionCase>{{false, 21}, {true, 37}}) {
        GenomeBuilder b(3);
        c2eCreature& model = deciding(b);
        std::shared_ptr<Agent> seen;
        std::shared_ptr<TestCreatureAgent> other;
        if (c.atCreature) {
            other = body();
            other->x = 300;
            other->y = 500;
            other->category = 2;
            seen = other;
        } else {
            seen = thing(2, 300);
        }
        model.getBrain()->lobeById("attn")->setNeuronInput(2, 1.0f);
        model.getBrain()->lobeById("decn")->setNeuronInput(1, 1.0f);
        // Drops whatever the set-up queued, so that the comparison sees this tick's scripts alone.
        world.scriptEventQueue.clear();
        model.tick();
        EXPECT_EQ(model.getAttention(), 2);
        EXPECT_EQ(model.getDecision(), 5);
        EXPECT_EQ(model.getFocus().alive(), seen.get());
        EXPECT_EQ(queuedFor(agent), std::vector<int>{c.expected}) << c.atCreature;
        seen->kill();
    }
}

// The brain steps on the first tick and on every fourth one after it. Sleep that starts after 1, 2
// or 3 ticks thus falls between steps, and after 4 ticks on a step; in all four cases the choice
// must go at once.
TEST_F(BrainInterfaceTest, fallingAsleepClearsAttentionAndDecisionOnThatVeryTick) {
    catalogue.setTag("Action Script To Neuron Mappings", false, 3, {"0", "5", "7"});
    struct sleepCase {
        uint32_t tick; // the tick on which the creature is asleep for the first time
        bool dreaming;
    };
    for (const sleepCase& c : std::vector<sleepCase>{{1, false}, {3, false}, {4, false}, {2, true}}) {
        SCOPED_TRACE(testing::Message() << "asleep on tick " << c.tick << (c.dreaming ? ", dreaming" : ""));
        GenomeBuilder b(3);
        c2eCreature& model = deciding(b);
        auto seen = thing(2, 300);
        model.getBrain()->lobeById("attn")->setNeuronInput(2, 1.0f);
        model.getBrain()->lobeById("decn")->setNeuronInput(1, 1.0f);
        while (model.getTicks() < c.tick)
            model.tick();
        // Awake, the brain's choice holds between its steps.
        ASSERT_EQ(model.getAttention(), 2);
        ASSERT_EQ(model.getDecision(), 5);
        ASSERT_EQ(model.getFocus().alive(), seen.get());
        model.setAsleep(true);
        model.setDreaming(c.dreaming);
        // The awake ticks queued the decision script, so the queue is emptied to show that the
        // sleeping tick adds none.
        world.scriptEventQueue.clear();
        model.tick();
        EXPECT_EQ(model.getAttention(), -1);
        EXPECT_EQ(model.getDecision(), -1);
        EXPECT_FALSE(model.getFocus());
        EXPECT_EQ(queuedFor(agent), std::vector<int>{}) << "no decision script";
        seen->kill();
    }
}

// Neuron 4 claims the spare place but has no table entry, so the decision stays at its starting
// value of -1 while the lobe itself still reports 4.
TEST_F(BrainInterfaceTest, aDecisionNeuronPastTheTableKeepsTheDecision) {
    GenomeBuilder b(3);
    namedLobe(b, "decn", 5).updateRule = interfaceRule(claimOnInput1);
    c2eCreature& model = make<c2eCreature>(b.genome, agent);
    // The table has 3 entries; neuron 4 lies past it.
    model.getBrain()->lobeById("decn")->setNeuronInput(4, 1.0f);
    model.tick();
    EXPECT_EQ(model.getBrain()->lobeById("decn")->getSpareNeuron(), 4u);
    EXPECT_EQ(model.getDecision(), -1);
    // A decision of -1 turned into a script would be event 16 - 1 = 15, hence the lower bound.
    for (int event : queuedFor(agent))
        EXPECT_GE(event, 16);
    // A later step that lands inside the table decides again.
    for (int i = 0; i < 3; i++)
        model.tick();
    // Four ticks have passed, so the next one is a brain step and takes this input; neuron 2 maps
    // to the third entry, 7.
    model.getBrain()->lobeById("decn")->setNeuronInput(2, 1.0f);
    model.tick();
    EXPECT_EQ(model.getDecision(), 7);
}

TEST_F(BrainInterfaceTest, agentsInvisibleToCreaturesAreNeverChosen) {
    GenomeBuilder b(3);
    c2eCreature& model = deciding(b);
    auto hidden = thing(3, 200);
    // The value 16 hides an agent from creatures. The two agents have different categories, so
    // each is the one candidate in its own and the hidden one cannot lose to the other.
    hidden->attr = 16;
    auto plain = thing(4, 250);
    model.tick();
    EXPECT_FALSE(model.getChosenAgentForCategory(3));
    EXPECT_EQ(model.getChosenAgentForCategory(4).alive(), plain.get());
    // A chosen agent that turns invisible is dropped at the next step.
    plain->attr = 16;
    for (int i = 0; i < 4; i++)
        model.tick();
    EXPECT_FALSE(model.getChosenAgentForCategory(4));
}

// The input is the offset divided by the range: (600 - 100) / 1000 = 0.5, on the neuron of the
// agent's category, 5. With range 0 that division has no usable result, so the input must be 0 and
// not infinite or NaN.
TEST_F(BrainInterfaceTest, visionFeedsTheOffsetScaledByRangeAndARangeOf0FeedsNothing) {
    GenomeBuilder b(3);
    // Copies the input into variable 0 so that it can be read after the tick.
    namedLobe(b, "visn", 40).updateRule = interfaceRule({{2, 3, 0}});
    c2eCreature& model = make<c2eCreature>(b.genome, agent);
    agent->x = 100;
    agent->y = 500;
    agent->range = caosVar(1000.0f);
    auto seen = thing(5, 600);
    model.tick();
    c2eLobe& visn = *model.getBrain()->lobeById("visn");
    EXPECT_FLOAT_EQ(visn.getNeuron(5).variables[0], 0.5f);
    EXPECT_EQ(visn.getNeuron(6).variables[0], 0.0f);

    agent->range = caosVar(0);
    for (int i = 0; i < 4; i++)
        model.tick();
    EXPECT_TRUE(std::isfinite(visn.getNeuron(5).variables[0]));
    EXPECT_EQ(visn.getNeuron(5).variables[0], 0.0f);
}

// Locus 3 stands for event 64 + 3 = 67. Eight ticks hold two checks, one every four ticks, hence
// two entries. In c2 a running script suppresses both, while in c3 they are queued regardless.
TEST_F(BrainInterfaceTest, involuntaryActionsWaitForTheScriptOnlyInTheOldGenerations) {
    install("scrp 4 0 0 1 wait 1000 endm");
    struct involuntaryCase {
        const char* game;
        bool busy;
        std::vector<int> expected;
    };
    const std::vector<involuntaryCase> cases = {
        {"c3", false, {67, 67}},
        {"c3", true, {67, 67}},
        {"c2", false, {67, 67}},
        {"c2", true, {}},
    };
    for (const involuntaryCase& c : cases) {
        useGame(c.game);
        GenomeBuilder b(c.game[1] == '3' ? 3 : 2);
        Creature* model = nullptr;
        if (c.game[1] == '3') {
            auto& m = make<c2eCreature>(b.genome, agent);
            m.involuntaryLoci[3] = 1.0f;
            model = &m;
        } else {
            auto& m = make<c2Creature>(b.genome, agent);
            m.involuntaryLoci[3] = 1;
            model = &m;
        }
        if (c.busy) {
            agent->fireScript(1, nullptr, caosVar(0), caosVar(0));
            ASSERT_FALSE(agent->noRunningScript());
        }
        world.scriptEventQueue.clear();
        for (int i = 0; i < 8; i++)
            model->tick();
        std::vector<int> involuntary;
        for (int e : queuedFor(agent))
            if (e >= 64)
                involuntary.push_back(e);
        EXPECT_EQ(involuntary, c.expected) << c.game << " " << c.busy;
        agent->stopScript();
    }
}

// Latency 1 uses up the first check, so nothing is queued on the first tick. The next check comes
// four ticks later and queues event 64 + 0 once.
TEST_F(BrainInterfaceTest, latencyHoldsBackAnInvoluntaryAction) {
    GenomeBuilder b(3);
    c2eCreature& model = make<c2eCreature>(b.genome, agent);
    model.involuntaryLoci[0] = 1.0f;
    model.involuntaryLatency(0) = 1;
    model.tick();
    EXPECT_TRUE(queuedFor(agent).empty());
    for (int i = 0; i < 4; i++)
        model.tick();
    EXPECT_EQ(queuedFor(agent), std::vector<int>{64});
}

// Drive n is chemical 148 + n, so drive 2 lands in chemical 150 and drive 7 in 155, while the
// unused 255 would wrap round to 147 if it were taken (148 + 255 - 256). The response lobe gets
// the change on the neuron numbered like the drive.
TEST_F(BrainInterfaceTest, stimuliChangeDrivesAndFeedTheResponseLobe) {
    struct stimulusCase {
        float strength;
        bool asleep, actsAsleep;
        float chemical150, response;
    };
    const std::vector<stimulusCase> cases = {
        {1.0f, false, false, 0.5f, 0.5f},   {0.0f, false, false, 0.5f, 0.0f}, // counts as 1, silently
        {0.5f, false, false, 0.25f, 0.25f}, {1.0f, true, false, 0.0f, 0.0f},  {1.0f, true, true, 0.5f, 0.5f},
    };
    for (const stimulusCase& c : cases) {
        GenomeBuilder b(3);
        // Copies the input into variable 0.
        namedLobe(b, "resp", 20).updateRule = interfaceRule({{2, 3, 0}});
        auto& g = b.add<creatureStimulusGene>();
        g.stimulus = 5;
        // A sleeping creature takes the stimulus when this is set and ignores it otherwise, as the
        // last two rows show.
        g.modulatedBySleep = c.actsAsleep;
        g.drives = {2, 255, 7, 255};
        // 186 / 124 - 1 = 0.5; the unused second entry would raise chemical 147 fully; 124
        // changes nothing.
        g.amounts = {186, 248, 124, 248};
        c2eCreature& model = make<c2eCreature>(b.genome, agent);
        model.setAsleep(c.asleep);
        model.applyStimulus(5, c.strength);
        model.applyStimulus(6, 1.0f);
        EXPECT_FLOAT_EQ(model.getChemical(150), c.chemical150);
        EXPECT_EQ(model.getChemical(147), 0.0f);
        EXPECT_EQ(model.getChemical(155), 0.0f);
        // The stimulus has only set lobe inputs so far. A brain tick runs the rule that copies
        // them into variable 0, without the other work of a creature tick.
        model.getBrain()->tick();
        EXPECT_FLOAT_EQ(model.getBrain()->lobeById("resp")->getNeuron(2).variables[0], c.response)
            << c.strength;
    }
}

// Verb neuron 3 is the last of four and takes its amount; noun neuron 4 is one past the end and
// must be ignored. The drive part needs no gene here: drive 1 adds 0.5 to chemical 148 + 1.
TEST_F(BrainInterfaceTest, stimulusRecordsFeedVerbAndNounLobesWithinTheirSize) {
    GenomeBuilder b(3);
    namedLobe(b, "verb", 4).updateRule = interfaceRule({{2, 3, 0}});
    namedLobe(b, "noun", 4).updateRule = interfaceRule({{2, 3, 0}});
    c2eCreature& model = make<c2eCreature>(b.genome, agent);
    c2eStimulus s;
    s.verbNeuron = 3;
    s.verbAmount = 0.25f;
    s.nounNeuron = 4;
    s.nounAmount = 0.75f;
    s.setupDrive(0, 1, 0.5f, true);
    model.applyStimulusEffects(s);
    model.getBrain()->tick();
    EXPECT_EQ(model.getBrain()->lobeById("verb")->getNeuron(3).variables[0], 0.25f);
    for (unsigned int i = 0; i < 4; i++)
        EXPECT_EQ(model.getBrain()->lobeById("noun")->getNeuron(i).variables[0], 0.0f);
    EXPECT_EQ(model.getChemical(149), 0.5f);
}

// Nine ticks contain three brain steps, on the first, fifth and ninth, and each uses up one of the
// three instincts: the count goes to 2, holds for four ticks, goes to 1 and ends at 0.
TEST_F(BrainInterfaceTest, aDreamingCreatureReplaysOneInstinctPerBrainStep) {
    GenomeBuilder b(3);
    namedLobe(b, "resp", 20);
    // The verb lobe counts the ticks in which neuron 1 had input 1 in its variable 1.
    namedLobe(b, "verb", 3).updateRule = interfaceRule({{4, 10, 0}, {51, 11, 31}});
    for (int i = 0; i < 3; i++) {
        auto& g = b.add<creatureInstinctGene>();
        g.lobes = {255, 255, 255};
        g.action = 12;
        g.drive = 2;
        g.level = 200;
    }
    c2eCreature& model = make<c2eCreature>(b.genome, agent);
    ASSERT_EQ(model.getUnprocessedInstincts().size(), 3u);
    model.setDreaming(true);
    std::vector<size_t> left;
    for (int i = 0; i < 9; i++) {
        model.tick();
        left.push_back(model.getUnprocessedInstincts().size());
    }
    EXPECT_EQ(left, (std::vector<size_t>{2, 2, 2, 2, 1, 1, 1, 1, 0}));
    // Each dream ends with the lobes wiped and chemical 213 back at 0.
    EXPECT_EQ(model.getBrain()->lobeById("verb")->getNeuron(1).variables[1], 0.0f);
    EXPECT_EQ(model.getChemical(213), 0.0f);
}

// The first four rows each spoil one field, against a response lobe of 20 neurons and a smel lobe
// of 2. Lobe number 5 finds the lobe of tissue 4, so the stored number is one above the tissue,
// and 9 finds none.
TEST_F(BrainInterfaceTest, anInstinctThatCannotBeUsedIsDroppedAndChangesNothing) {
    struct dropCase {
        const char* what;
        uint8_t action, drive, lobe, neuron;
        bool used;
    };
    const std::vector<dropCase> cases = {
        {"action not in the table", 99, 0, 255, 0, false},
        {"drive past the response lobe", 12, 30, 255, 0, false},
        {"no lobe of the tissue", 12, 0, 9, 0, false},
        {"neuron past the source lobe", 12, 0, 5, 2, false},
        {"usable", 12, 0, 5, 1, true},
    };
    for (const dropCase& c : cases) {
        GenomeBuilder b(3);
        namedLobe(b, "resp", 20);
        namedLobe(b, "verb", 3);
        namedLobe(b, "smel", 2, 4);
        auto& g = b.add<creatureInstinctGene>();
        g.lobes = {c.lobe, 255, 255};
        g.neurons = {c.neuron, 0, 0};
        g.action = c.action;
        g.drive = c.drive;
        g.level = 128;
        c2eCreature& model = make<c2eCreature>(b.genome, agent);
        // This value is a marker: a replayed instinct wipes the lobes and brings it to 0, whereas
        // a dropped one must leave 0.5.
        model.getBrain()->lobeById("verb")->getNeuron(0).variables[5] = 0.5f;
        EXPECT_EQ(model.processInstinct(), c.used) << c.what;
        // Used or not, the instinct leaves the list, so one that cannot be used does not hold up
        // those after it.
        EXPECT_TRUE(model.getUnprocessedInstincts().empty()) << c.what;
        EXPECT_EQ(model.getBrain()->lobeById("verb")->getNeuron(0).variables[5], c.used ? 0.0f : 0.5f)
            << c.what;
        EXPECT_FALSE(model.processInstinct());
    }
}

TEST_F(BrainInterfaceTest, aDecisionScriptRunsWithTheAttendedAgentAsIt) {
    catalogue.setTag("Action Script To Neuron Mappings", false, 3, {"0", "5", "7"});
    install("scrp 4 0 0 21 wait 1000 endm scrp 4 0 0 1 wait 1000 endm");
    GenomeBuilder b(3);
    c2eCreature& model = deciding(b);
    auto seen = thing(2, 300);
    model.getBrain()->lobeById("attn")->setNeuronInput(2, 1.0f);
    model.getBrain()->lobeById("decn")->setNeuronInput(1, 1.0f);
    model.tick();
    ASSERT_EQ(queuedFor(agent), std::vector<int>{21});
    AgentRef attended = model.getFocus();
    ASSERT_EQ(attended.alive(), seen.get());
    // The tick queues the script without running it, so the test fires it by hand. No agent is
    // passed as sender, yet _it_ must be the focus.
    ASSERT_TRUE(agent->fireScript(21, nullptr, caosVar(0), caosVar(0)));
    ASSERT_NE(agent->vm, nullptr);
    EXPECT_EQ(agent->vm->_it_.alive(), seen.get());
    agent->stopScript();
    // Any script the creature starts sees the focus, and one without a focus sees nothing.
    seen->kill();
    // The focus died with the agent, so script 1 starts with an empty _it_.
    ASSERT_TRUE(agent->fireScript(1, nullptr, caosVar(0), caosVar(0)));
    EXPECT_EQ(agent->vm->_it_.alive(), nullptr);
    agent->stopScript();
}

} // namespace
} // namespace creaturetest
