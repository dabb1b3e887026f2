// The stimulus, sway, urge and order commands run as CAOS: STIM WRIT applies the creature's
// stimulus gene, URGE SIGN feeds the creatures in sight, and the other forms take their
// operands and test their agents.
#include "commands/caosHandlers.h"
#include "commands/creatureCommandsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace creaturecommands;

namespace {

/// Stimulus 3: drive 2 by the gene's full amount (248 / 124 - 1 = 1) and drive 4 by half of
/// it, drive 4's entry silent; it acts during sleep when asked.
void addStimulusGene(creaturetest::GenomeBuilder& g, bool duringSleep = false) {
    auto& s = g.add<creatureStimulusGene>();
    s.stimulus = 3;
    s.drives = {2, 4, 255, 255};
    // By the same formula 186 gives 186 / 124 - 1 = 0.5, the half amount of drive 4.
    s.amounts = {248, 186, 0, 0};
    s.silent[1] = true;
    s.modulatedBySleep = duringSleep;
}

// Adds to the creature fixture a creature that can react to stimulus 3 and a way to read what
// reached its brain. The tests look at two places: the drive chemicals, and the neuron inputs of
// the three lobes.
class CreatureStimuliTest : public CreatureCommandsTest {
protected:
    /// A c2e creature with the stimulus gene and "resp", "verb" and "noun" lobes.
    std::shared_ptr<Agent> stimulable(bool duringSleep = false, float x = 300) {
        auto g = genome();
        lobe(g, "resp", 20);
        // Fourteen neurons mean that verbs 0 to 13 exist and 14 is the first one outside; the URGE
        // SIGN test depends on this size.
        lobe(g, "verb", 14);
        lobe(g, "noun", 40);
        addStimulusGene(g, duringSleep);
        // The height of 500 matches that of the owners used below, so only x sets how far the
        // creature is from them.
        auto a = creature(g.genome, false, false, x, 500);
        return a;
    }

    static float input(const std::shared_ptr<Agent>& a, const char* lobeId, unsigned int neuron) {
        // The input is read as it stands, with no tick in between. The lobe is used without a test
        // for null, so the agent must be a c2e creature whose genome has that lobe.
        return c2e(a).getBrain()->lobeById(lobeId)->getNeuron(neuron).input;
    }
};

} // namespace

// The strength multiplies the gene's amounts: at 0.5, drive 2 gets 1 * 0.5 = 0.5 and drive 4 gets
// 0.5 * 0.5 = 0.25. Strength 0 is the exception, applying the amounts unscaled.
TEST_F(CreatureStimuliTest, stimWritAppliesTheStimulusGeneScaledByTheStrength) {
    struct writCase {
        const char* strength;
        float drive2;    // chemical 150 and, not silent, the response input
        float drive4;    // chemical 152; its entry is always silent
        float response2; // the "resp" input of drive 2
    };
    for (const writCase& c : std::vector<writCase>{{"0.5", 0.5f, 0.25f, 0.5f},
                                                   {"1", 1.0f, 0.5f, 1.0f},
                                                   // Strength 0 acts in full and feeds no response.
                                                   {"0", 1.0f, 0.5f, 0.0f}}) {
        SCOPED_TRACE(c.strength);
        // A new creature for each strength keeps the chemicals of one case out of the next.
        auto a = stimulable();
        EXPECT_EQ(run(std::string("stim writ targ 3 ") + c.strength, a), "");
        EXPECT_NEAR(c2e(a).getChemical(150), c.drive2, 1e-5);
        EXPECT_NEAR(c2e(a).getChemical(152), c.drive4, 1e-5);
        EXPECT_NEAR(input(a, "resp", 2), c.response2, 1e-5);
        // Drive 4 did change, as chemical 152 shows, but its silent entry keeps that change from
        // the response lobe.
        EXPECT_EQ(input(a, "resp", 4), 0.0f);
    }
}

TEST_F(CreatureStimuliTest, aNegativeStrengthReversesTheDrives) {
    auto a = stimulable();
    // The drive needs something to lose: 0.75 - 0.5 * 1 = 0.25. From 0 the fall could not be
    // measured.
    c2e(a).adjustChemical(150, 0.75f);
    EXPECT_EQ(run("stim writ targ 3 -0.5", a), "");
    EXPECT_NEAR(c2e(a).getChemical(150), 0.25f, 1e-5);
    // The response input keeps the sign of the change and is not cut off at 0.
    EXPECT_NEAR(input(a, "resp", 2), -0.5f, 1e-5);
}

TEST_F(CreatureStimuliTest, aSleepingCreatureFeelsOnlyGenesThatActInSleep) {
    auto deaf = stimulable(false);
    auto feeling = stimulable(true);
    // Both creatures sleep and get the same stimulus, so the gene's sleep flag is the only
    // difference between them.
    model(deaf).setAsleep(true);
    model(feeling).setAsleep(true);
    EXPECT_EQ(run("stim writ targ 3 1", deaf), "");
    EXPECT_EQ(run("stim writ targ 3 1", feeling), "");
    EXPECT_EQ(c2e(deaf).getChemical(150), 0.0f);
    EXPECT_NEAR(c2e(feeling).getChemical(150), 1.0f, 1e-5);
}

TEST_F(CreatureStimuliTest, stimWritLeavesOtherAgentsAndUnknownStimuliAlone) {
    auto a = stimulable();
    // The genome has a gene for stimulus 3 only, so number 4 finds nothing to apply and raises no
    // error.
    EXPECT_EQ(run("stim writ targ 4 1", a), "");
    EXPECT_EQ(c2e(a).getChemical(150), 0.0f);
    EXPECT_EQ(run("stim writ targ 3 1", thing()), "");
    play("c2");
    // The creature is made under c2 and then stimulated under c3, so the c2e command meets an
    // older model. It is passed over in silence, like the plain agent above; only a null agent is
    // an error.
    auto older = creature();
    play("c3");
    EXPECT_EQ(run("stim writ targ 3 1", older), "");
    EXPECT_TRUE(failsAgent(run("stim writ null 3 1"), "creature"));
    // The operands are all taken first: a non-number strength fails before the agent test.
    EXPECT_EQ(run("sets va00 \"x\" stim writ null 3 va00"),
              "### EXCEPTION: Wrong caosVar type: Expected float, got std::string");
}

TEST_F(CreatureStimuliTest, broadcastStimuliNeedNoOwnerAndDeliverNothing) {
    // The creature stands 10 units from the owner, so its unchanged chemical is not a matter of
    // distance.
    auto a = stimulable(false, 110);
    auto owner = thing(100, 500);
    EXPECT_EQ(run("stim shou 3 1 stim sign 3 1 stim tact 3 1 outs \"ok\""), "ok");
    EXPECT_EQ(run("stim shou 3 1 stim sign 3 1 stim tact 3 1", nullptr, owner), "");
    EXPECT_EQ(c2e(a).getChemical(150), 0.0f);
}

TEST_F(CreatureStimuliTest, oldStimuliTakeTwelveNumbersAndStimFromNeedsASender) {
    const std::string twelve = " 1 2 3 4 5 6 7 8 9 10 11 12";
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        play(game);
        auto a = creature();
        EXPECT_EQ(run("stim shou" + twelve + " stim sign" + twelve + " stim tact" + twelve +
                      " stim writ targ" + twelve + " stim writ targ" + twelve + " outs \"ok\""),
                  "ok")
            << "an empty TARG is accepted";
        EXPECT_EQ(run("stim writ targ" + twelve, a), "");
        EXPECT_EQ(run("stm# shou 1 stm# sign 2 stm# tact 3 stm# writ targ 4", a), "");
        // STM# WRIT insists on an agent, whereas STIM WRIT above accepted the empty TARG.
        EXPECT_TRUE(failsAgent(run("stm# writ targ 4"), "object"));
        EXPECT_TRUE(failsAgent(run("stim from" + twelve), "from.getAgent()"));
    }
    // STM# WRIT leaves a c2e creature and other agents alone.
    play("c3");
    // Made under c3 and addressed under c2, this creature is of the wrong generation for STM#,
    // which lets it be without an error.
    auto modern = creature();
    play("c2");
    EXPECT_EQ(run("stm# writ targ 4", modern), "");
    EXPECT_EQ(run("stm# writ targ 4", thing()), "");
}

TEST_F(CreatureStimuliTest, stimFromTakesAllItsOperandsBeforeTheSenderTest) {
    play("c2");
    caosVM vm{AgentRef()};
    // One value more than the command takes. The twelve on top, 13 down to 2, are its operands,
    // and the 1 at the bottom must survive.
    for (int i = 1; i <= 13; i++)
        vm.push(caosVar(i));
    try {
        // The handler is called directly so that the stack can still be inspected after the
        // exception.
        c_STIM_FROM(vm);
        FAIL() << "no sender went unnoticed";
    } catch (const invalidAgentException& e) {
        EXPECT_TRUE(failsAgent(std::string("### EXCEPTION: ") + e.what(), "from.getAgent()"));
    }
    // A single value left proves that all twelve operands were popped before the sender was
    // tested. This must be an ASSERT, because back() on an empty stack is undefined.
    ASSERT_EQ(vm.valueStack.size(), 1u);
    EXPECT_EQ(vm.valueStack.back().getCaosVar().getInt(), 1);

    // A sender that has been killed is no sender.
    auto sender = thing();
    vm.from = caosVar(AgentRef(sender));
    // The shared pointer still holds the object, so it is the kill, not a dangling reference, that
    // makes the sender count as missing.
    sender->kill();
    for (int i = 0; i < 12; i++)
        vm.push(caosVar(i));
    EXPECT_THROW(c_STIM_FROM(vm), invalidAgentException);
    auto live = thing();
    vm.from = caosVar(AgentRef(live));
    for (int i = 0; i < 12; i++)
        vm.push(caosVar(i));
    EXPECT_NO_THROW(c_STIM_FROM(vm));
    // The refused and the accepted call each took their own twelve values, so the 1 from the start
    // is still alone on the stack.
    EXPECT_EQ(vm.valueStack.size(), 1u);
}

TEST_F(CreatureStimuliTest, urgeSignFeedsTheCreaturesInSightWithTheOwnersCategory) {
    auto owner = thing(100, 500);
    owner->category = 7;
    // The range of 1000 easily covers the 200 units between the owner at x 100 and the creature at
    // 300.
    owner->range = caosVar(1000.0f);
    auto seen = stimulable(false, 300);
    auto farAway = stimulable(false, 300);
    farAway->y = 5000; // outside the metaroom: no room, never seen
    auto plain = thing(400, 500);
    play("c2");
    // The plain agent and the c2 creature stand within range as bystanders: the command has to
    // pass them without an error.
    auto older = creature(nullptr, false, false, 350, 500);
    play("c3");

    // The operands are the noun amount, the verb and the verb amount. The noun neuron is not an
    // operand; it comes from the owner's category, here 7.
    EXPECT_EQ(run("urge sign 0.5 3 2.5", nullptr, owner), "");
    EXPECT_EQ(input(seen, "verb", 3), 2.5f) << "the amounts are not clamped";
    EXPECT_EQ(input(seen, "noun", 7), 0.5f);
    EXPECT_EQ(input(farAway, "verb", 3), 0.0f);
    EXPECT_EQ(input(farAway, "noun", 7), 0.0f);
    // No drives change, and no response is fed.
    EXPECT_EQ(c2e(seen).getChemical(150), 0.0f);
    EXPECT_EQ(input(seen, "resp", 0), 0.0f);

    // A verb out of the lobe feeds only the noun lobe.
    for (const char* verb : {"-1", "14"}) {
        // A new creature for each verb starts with empty inputs, while `seen` still holds those of
        // the first urge.
        auto b = stimulable(false, 320);
        EXPECT_EQ(run(std::string("urge sign 0.25 ") + verb + " 1", nullptr, owner), "");
        EXPECT_EQ(input(b, "noun", 7), 0.25f) << verb;
        for (unsigned int n = 0; n < 14; n++)
            EXPECT_EQ(input(b, "verb", n), 0.0f) << verb;
    }
}

TEST_F(CreatureStimuliTest, urgeSignWithoutACategoryUrgesNobody) {
    auto owner = thing(100, 500);
    owner->range = caosVar(1000.0f);
    // The test rests on this default, so it stops here if a plain agent ever starts with a
    // category.
    ASSERT_EQ(owner->category, -1);
    auto seen = stimulable(false, 300);
    EXPECT_EQ(run("urge sign 0.5 3 0.5", nullptr, owner), "");
    // Verb 3 is valid, yet it is not fed either: without a category the whole urge is dropped, not
    // just its noun half.
    EXPECT_EQ(input(seen, "verb", 3), 0.0f);
}

TEST_F(CreatureStimuliTest, urgeSignNeverUrgesTheOwnerItself) {
    auto owner = stimulable(false, 100);
    owner->category = 5;
    owner->range = caosVar(1000.0f);
    // The second creature shows that the urge did go out, so the owner's 0 is not just the result
    // of a command that did nothing.
    auto seen = stimulable(false, 300);
    EXPECT_EQ(run("urge sign 0.5 3 0.75", nullptr, owner), "");
    EXPECT_EQ(input(seen, "verb", 3), 0.75f);
    EXPECT_EQ(input(owner, "verb", 3), 0.0f);
}

TEST_F(CreatureStimuliTest, swayUrgeAndOrderTestTheirAgentsAfterTheirOperands) {
    auto owner = thing();
    auto a = stimulable();
    const std::string drives = " 1 0.5 2 0.5 3 0.5 4 0.5";
    struct agentCase {
        std::string script;
        bool withOwner;
        bool withTarg;
        const char* missing; // the agent the run fails for; null when it succeeds
    };
    // The rows with several agents missing fix the order of the tests. SWAY WRIT with neither
    // listener nor owner reports "creature", so the listener comes first; ORDR WRIT does the same
    // before it looks at TARG. URGE WRIT accepts a null listener and needs no owner.
    for (const agentCase& c : std::vector<agentCase>{
             {"sway shou" + drives, false, true, "owner"},
             {"sway sign" + drives, false, true, "owner"},
             {"sway tact" + drives, false, true, "owner"},
             {"sway shou" + drives + " sway sign" + drives + " sway tact" + drives, true, false, nullptr},
             {"sway writ null" + drives, false, false, "creature"},
             {"sway writ null" + drives, true, true, "creature"},
             {"sway writ targ" + drives, false, true, "owner"},
             {"sway writ targ" + drives, true, true, nullptr},
             {"urge shou 1 2 1", false, true, "owner"},
             {"urge sign 1 2 1", false, true, "owner"},
             {"urge tact 1 2 1", false, true, "owner"},
             {"urge shou 1 2 1 urge tact 1 2 1", true, false, nullptr},
             {"urge writ null 1 1 2 1", false, false, nullptr},
             {"urge writ targ 1 1 2 1", false, true, nullptr},
             {"ordr shou \"hi\"", true, false, "targ"},
             {"ordr sign \"hi\"", true, false, "targ"},
             {"ordr tact \"hi\"", true, false, "targ"},
             {"ordr shou \"hi\" ordr sign \"hi\" ordr tact \"hi\"", false, true, nullptr},
             {"ordr writ null \"hi\"", false, true, "creature"},
             {"ordr writ null \"hi\"", false, false, "creature"},
             {"ordr writ ownr \"hi\"", true, false, "targ"},
             {"ordr writ targ \"hi\"", false, true, nullptr}}) {
        SCOPED_TRACE(c.script);
        // TARG starts as OWNR, so a script without TARG clears it first.
        std::string script = c.withTarg ? c.script : "targ null " + c.script;
        std::shared_ptr<Agent> o = c.withOwner ? owner : nullptr;
        std::string output = worldtest::runOnWorld(script, o.get(), c.withTarg ? a.get() : nullptr);
        if (c.missing)
            EXPECT_TRUE(failsAgent(output, c.missing));
        else
            EXPECT_EQ(output, "");
    }
    // Drive n is chemical 148 + n, so this reads 149 to 152. The same creature served all rows, so
    // one look at the end covers every SWAY above.
    for (unsigned int drive = 1; drive <= 4; drive++)
        EXPECT_EQ(c2e(a).getChemical(148 + drive), 0.0f) << "sway changes no drive";
}
