// Creature models: construction, the expression test, genes by generation, the tick schedule,
// ageing, birth and death with the history, sleep and dreaming, gaits and drives.
#include "creatures/Creature.h"
#include "creatures/creatureFixture.h"
#include "fileformats/creaturesException.h"
#include "world/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

using namespace creaturetest;

namespace {
/// A model that records the ticks its brain step was called on, and those on which it took
/// the every-fourth-tick part of the step.
template <class Model>
class BrainCounting : public Model {
public:
    using Model::Model;
    // Both lists hold the tick counter as the step sees it. The first entry is 0 because the
    // counter only goes up after the brain step has been called.
    std::vector<uint32_t> brainCalls, brainTicks;

protected:
    // The override does not call the model's own step, so no brain work runs in a counting model.
    // The `this->` is needed because the members come from a base class that depends on the
    // template parameter.
    void tickBrain() override {
        brainCalls.push_back(this->ticks);
        // The model itself is asked whether the step is due, so the test checks the model's own
        // rule and not a copy of it.
        if (this->brainStepDue())
            brainTicks.push_back(this->ticks);
    }
};

/// C1 and C2 models whose attention and decision a test sets, as nothing in these games does.
template <class Model>
class Decided : public Model {
public:
    using Model::Model;
    // The parameters hide the members of the same name, so `this->` is what makes these
    // assignments reach the model.
    void decide(int attention, int decision) {
        this->attention = attention;
        this->decision = decision;
    }
};

// Expected values for a run of eleven ticks, numbered 0 to 10. Changing the length of the loops
// that are compared with these lists means changing both lists.
const std::vector<uint32_t> everyFourthTick = {0, 4, 8};
const std::vector<uint32_t> everyTick = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
} // namespace

TEST_F(CreatureTest, C2eModelNeedsTheActionScriptMappingTag) {
    GenomeBuilder g(3);
    std::shared_ptr<TestCreatureAgent> agent = body();
    // Emptying the catalogue takes away the mapping tag, so the constructor below has to throw.
    catalogue.reset();
    // A try block is used instead of a plain throw check because the wording of the message is
    // tested as well.
    try {
        c2eCreature c(g.genome, false, 0, agent.get());
        FAIL() << "made a c2e creature without the mapping tag";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(),
                     "c2eCreature was unable to read the 'Action Script To Neuron Mappings' catalogue tag");
    }

    // The strings are read as integers up to the first character that does not fit: "-2" keeps its
    // sign and "9x" gives 9 without an error.
    catalogue.setTag("Action Script To Neuron Mappings", false, 4, {"3", "17", "-2", "9x"});
    c2eCreature c(g.genome, true, 5, agent.get());
    EXPECT_EQ(c.getActionScriptToNeuron(), (std::vector<int>{3, 17, -2, 9}));
    // The tag lists only four values, yet there are 40 categories, so the count does not follow
    // the length of the mapping.
    EXPECT_EQ(c.getNoCategories(), 40u);
    EXPECT_TRUE(c.isAlive());
    EXPECT_FALSE(c.isBorn());
    EXPECT_EQ(c.getVariant(), 5);
    // -1 stands for no attention and no decision. A new model starts with both unset, since 0
    // would be a valid choice.
    EXPECT_EQ(c.getAttention(), -1);
    EXPECT_EQ(c.getDecision(), -1);
    EXPECT_EQ(c.getParent(), agent.get());
    // With no pigment genes in the genome, the five tint slots stay at the neutral value 128.
    for (unsigned int slot = 0; slot < 5; slot++)
        EXPECT_EQ(c.getTint(slot), 128);
}

TEST_F(CreatureTest, GenesExpressByStageSexAndDormancy) {
    useGame("c1");
    GenomeBuilder g(1);
    std::shared_ptr<TestCreatureAgent> agent = body();
    world.newMonikerForGenome(g.genome, "", AgentRef(agent));
    struct Case {
        int stage;
        int flagBit; // -1 none
        bool female;
        int creatureStage;
        bool expresses;
    };
    // Each row gives the gene's stage, its flag bit, the creature's sex, the creature's stage and
    // the expected answer. With bit 4 the gene expresses in the female and not in the male, with
    // bit 3 the reverse. With bit 5 it stays silent in both sexes, even in the last row, where the
    // creature has reached the gene's stage.
    const Case cases[] = {
        {0, -1, false, 0, true}, {1, -1, false, 0, false}, {2, -1, true, 2, true}, {0, 4, true, 0, true},
        {0, 4, false, 0, false}, {0, 3, true, 0, false},   {0, 3, false, 0, true}, {0, 5, true, 0, false},
        {0, 5, false, 0, false}, {3, 5, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "stage " << c.stage << " bit " << c.flagBit << " female " << c.female);
        // The probe is never added to the genome, so building the model cannot express it. It is
        // only handed to the expression test.
        bioInitialConcentrationGene probe(1);
        probe.switchOnStage = c.stage;
        if (c.flagBit >= 0)
            probe.flags[c.flagBit] = true;
        // Each row gets a new model because the life stage only moves forward. The loop below
        // raises it from 0 to the stage the row asks for.
        c1Creature model(g.genome, c.female, 0, agent.get());
        for (int s = 0; s < c.creatureStage; s++)
            model.advanceLifeStage();
        EXPECT_EQ(model.geneExpressesNow(probe), c.expresses);
    }
}

TEST_F(CreatureTest, GenesOfTheBaseSetGenusTintsAndInstincts) {
    GenomeBuilder g(3);
    // The agent's genus is one higher than the gene's: 2 in the gene stays 2 in the model and
    // becomes 3 on the agent, as checked below.
    g.add<creatureGenusGene>().genus = 2;
    auto& red = g.add<creaturePigmentGene>();
    red.pigment = 0;
    red.amount = 10;
    auto& blue = g.add<creaturePigmentGene>();
    blue.pigment = 2;
    blue.amount = 30;
    // Pigment numbers past blue name nothing: not rotation, not swap, nothing beyond.
    auto& stray = g.add<creaturePigmentGene>();
    stray.pigment = 3;
    stray.amount = 99;
    auto& stray2 = g.add<creaturePigmentGene>();
    // 200 lies far outside the five tint slots, so using a pigment number as a slot index without
    // a range check would write out of bounds.
    stray2.pigment = 200;
    stray2.amount = 77;
    auto& instinct = g.add<creatureInstinctGene>();
    auto& later = g.add<creaturePigmentBleedGene>();
    // The bleed gene waits for stage 1. Rotation and swap therefore stay at 128 after construction
    // and become 40 and 50 after one advance.
    later.switchOnStage = 1;
    later.rotation = 40;
    later.swap = 50;

    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    EXPECT_EQ(c.getGenus(), 2);
    EXPECT_EQ(agent->genus, 3);
    EXPECT_EQ(c.getTint(Creature::tintRed), 10);
    EXPECT_EQ(c.getTint(Creature::tintGreen), 128);
    EXPECT_EQ(c.getTint(Creature::tintBlue), 30);
    EXPECT_EQ(c.getTint(Creature::tintRotation), 128);
    EXPECT_EQ(c.getTint(Creature::tintSwap), 128);
    // This has to be a fatal check, because taking the front of an empty list on the next line
    // would be undefined behaviour.
    ASSERT_EQ(c.getUnprocessedInstincts().size(), 1u);
    // The addresses are compared: the list points at the gene inside the genome and not at a copy,
    // so the genome has to outlive the model's use of it.
    EXPECT_EQ(c.getUnprocessedInstincts().front(), &instinct);

    c.advanceLifeStage();
    EXPECT_EQ(c.getTint(Creature::tintRotation), 40);
    EXPECT_EQ(c.getTint(Creature::tintSwap), 50);
    // Moving to a new stage expresses that stage's genes on top of what is there. The red set at
    // stage 0 is not reset.
    EXPECT_EQ(c.getTint(Creature::tintRed), 10);
}

TEST_F(CreatureTest, InitialConcentrationsAndHalfLivesByGeneration) {
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        useGame(version == 1 ? "c1" : version == 2 ? "c2" : "c3");
        GenomeBuilder g(static_cast<uint8_t>(version));
        auto& first = g.add<bioInitialConcentrationGene>();
        first.chemical = 7;
        // In the c2e model, amounts are the byte divided by 255, so 51 becomes 0.2 and 255 becomes
        // 1.0. The two older models keep the byte as it is.
        first.quantity = 51;
        auto& again = g.add<bioInitialConcentrationGene>();
        again.chemical = 8;
        again.quantity = 255;
        // The later half-lives gene wins: chemical 7 keeps, chemical 8 empties.
        g.add<bioHalfLivesGene>().halflife.fill(0);
        // If the first half-lives gene, filled with zeros, still counted, chemical 7 would be
        // emptied too. Its survival shows that the second gene replaces the whole table.
        auto& lives = g.add<bioHalfLivesGene>();
        lives.halflife.fill(255);
        lives.halflife[8] = 0;

        std::shared_ptr<TestCreatureAgent> agent;
        if (version == 3) {
            c2eCreature& c = make<c2eCreature>(g.genome, agent);
            EXPECT_FLOAT_EQ(c.getChemical(7), 0.2f);
            EXPECT_FLOAT_EQ(c.getChemical(8), 1.0f);
            c.tickBiochemistry();
            EXPECT_NEAR(c.getChemical(7), 0.2f, 1e-6);
            EXPECT_EQ(c.getChemical(8), 0.0f);
        } else {
            // Both branches are cast to the common base because the conditional operator needs one
            // type for its two results.
            oldCreature* c = version == 1 ? static_cast<oldCreature*>(&make<c1Creature>(g.genome, agent))
                                          : static_cast<oldCreature*>(&make<c2Creature>(g.genome, agent));
            EXPECT_EQ(c->getChemical(7), 51);
            EXPECT_EQ(c->getChemical(8), 255);
            // 51 times 65535/65536 is just under 51, and whole-number storage drops it to 50. The
            // c2e value loses as little, but as a float it stays within the tolerance above.
            c->tickBiochemistry();
            EXPECT_EQ(c->getChemical(7), 50); // code 31 keeps 65535/65536, rounded down
            EXPECT_EQ(c->getChemical(8), 0);
        }
        // The fixture is cleared by hand between generations, and the framework calls this again
        // when the test ends, so TearDown has to cope with being repeated. The agent and model of
        // this round must not be used after it.
        TearDown();
    }
}

TEST_F(CreatureTest, BrainAndBiochemistryRunOnTheirTicks) {
    struct Case {
        const char* game;
        std::vector<uint32_t> biochemistry;
    };
    // Biochemistry runs every fifth tick in C1, every second in C2 and every fourth in c2e,
    // counted from tick 0.
    const Case cases[] = {{"c1", {0, 5, 10}}, {"c2", {0, 2, 4, 6, 8, 10}}, {"c3", {0, 4, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        useGame(c.game);
        // The version is read from the engine, so the game has to be chosen before the genome is
        // built.
        GenomeBuilder g(static_cast<uint8_t>(engine.version));
        // Chemical 5 empties on every biochemistry step, so refilling it before each tick
        // shows which ticks ran one.
        g.add<bioHalfLivesGene>().halflife.fill(255);
        // The gene just added is the last in the genome, which is what makes this downcast valid.
        // Adding another gene in between would break it.
        static_cast<bioHalfLivesGene&>(*g.genome->genes.back()).halflife[5] = 0;
        std::shared_ptr<TestCreatureAgent> agent;
        std::vector<uint32_t> ran, calls, brains;
        // The generations need separate branches: chemicals are floats with one adjusting call in
        // c2e and bytes with another call in the older models.
        if (engine.version == 3) {
            auto& model = make<BrainCounting<c2eCreature>>(g.genome, agent);
            for (uint32_t t = 0; t < 11; t++) {
                model.adjustChemical(5, 1.0f);
                agent->tickCreature();
                if (model.getChemical(5) == 0.0f)
                    ran.push_back(t);
            }
            calls = model.brainCalls;
            brains = model.brainTicks;
        } else {
            // The common base knows nothing of the recorded lists, so pointers to them are taken
            // while the concrete type is still known.
            oldCreature* model;
            std::vector<uint32_t>* brainCalls;
            std::vector<uint32_t>* brainTicks;
            if (engine.version == 1) {
                auto& m = make<BrainCounting<c1Creature>>(g.genome, agent);
                model = &m;
                brainCalls = &m.brainCalls;
                brainTicks = &m.brainTicks;
            } else {
                auto& m = make<BrainCounting<c2Creature>>(g.genome, agent);
                model = &m;
                brainCalls = &m.brainCalls;
                brainTicks = &m.brainTicks;
            }
            for (uint32_t t = 0; t < 11; t++) {
                model->addChemical(5, 255);
                agent->tickCreature();
                if (model->getChemical(5) == 0)
                    ran.push_back(t);
            }
            // The model's own counter goes up once per biochemistry step and not once per tick: 3
            // in C1 and 6 in C2 after eleven ticks.
            EXPECT_EQ(model->getBiochemTicks(), c.biochemistry.size());
            calls = *brainCalls;
            brains = *brainTicks;
        }
        EXPECT_EQ(ran, c.biochemistry);
        // The step is called on every tick, so that falling asleep clears attention and
        // decision at once; the rest of it runs on every fourth.
        EXPECT_EQ(calls, everyTick);
        EXPECT_EQ(brains, everyFourthTick);
        TearDown();
    }
}

TEST_F(CreatureTest, ConstantLociAreWrittenEachTick) {
    useGame("c2");
    GenomeBuilder g(2);
    std::shared_ptr<TestCreatureAgent> agent;
    c2Creature& c = make<c2Creature>(g.genome, agent);
    // 7 is neither of the values the tick writes, 0 and 255, so a locus that was left alone would
    // show.
    std::fill(std::begin(c.sensorimotorLoci), std::end(c.sensorimotorLoci), 7);
    c.setAsleep(true);
    c.tick();
    // No 7 remains: the C2 model writes all fourteen loci, zeros included, unlike the c2e model
    // below.
    const uint8_t expected[14] = {255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(c.sensorimotorLoci[i], expected[i]) << i;

    useGame("c3");
    GenomeBuilder g3(3);
    std::shared_ptr<TestCreatureAgent> agent3;
    c2eCreature& c3 = make<c2eCreature>(g3.genome, agent3);
    std::fill(std::begin(c3.sensorimotorLoci), std::end(c3.sensorimotorLoci), 0.5f);
    c3.tick();
    // Only 0, 1, 5, 9 and 11 are constants; the rest keep what was left there.
    const float expected3[14] = {1, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0, 0.5f, 0.5f};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(c3.sensorimotorLoci[i], expected3[i]) << i;
}

TEST_F(CreatureTest, SevenAgeingLociPassEveryStageAndKillInOneTick) {
    for (const char* game : {"c1", "c2", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // Event 72 is the death event. The script gives the dead creature something to queue,
        // which is checked further down.
        install("scrp 4 0 0 72 endm");
        GenomeBuilder g(static_cast<uint8_t>(engine.version));
        std::shared_ptr<TestCreatureAgent> agent;
        Creature* c;
        if (engine.version == 1) {
            auto& m = make<c1Creature>(g.genome, agent);
            // The smallest value above zero is enough to trigger an ageing locus.
            std::fill(std::begin(m.ageingLoci), std::end(m.ageingLoci), 1);
            c = &m;
        } else if (engine.version == 2) {
            auto& m = make<c2Creature>(g.genome, agent);
            std::fill(std::begin(m.ageingLoci), std::end(m.ageingLoci), 1);
            c = &m;
        } else {
            auto& m = make<c2eCreature>(g.genome, agent);
            std::fill(std::begin(m.ageingLoci), std::end(m.ageingLoci), 0.5f);
            c = &m;
        }
        c->registerBirth();
        // Within this one tick the first six loci each move the creature on by one stage, from 0
        // to 6, and the seventh, belonging to the last stage, kills it.
        c->tick();
        EXPECT_EQ(c->getLifeStage(), 6);
        EXPECT_FALSE(c->isAlive());
        EXPECT_EQ(agent->notes, (std::vector<std::string>{"birth", "stage", "stage", "stage", "stage",
                                                          "stage", "stage", "death"}));
        std::vector<int> events;
        for (const HistoryEvent& e : record(g.genome).events)
            events.push_back(e.type);
        // Type 3 is the birth, the six 4s are the stage changes and 7 is the death. The leading 2
        // has no matching note from the agent.
        EXPECT_EQ(events, (std::vector<int>{2, 3, 4, 4, 4, 4, 4, 4, 7}));
        EXPECT_EQ(record(g.genome).status, MonikerData::dead);
        EXPECT_EQ(queuedFor(agent), std::vector<int>{72});

        // Dead: nothing counts any more.
        const uint32_t ticks = c->getTicks(), age = c->getAgeInTicks();
        // The tick in which the creature dies still raises the tick counter, though not the age.
        EXPECT_EQ(ticks, 1u);
        EXPECT_EQ(age, 0u); // it died before the counters
        c->tick();
        EXPECT_EQ(c->getTicks(), ticks);
        EXPECT_EQ(c->getAgeInTicks(), age);
        TearDown();
    }
}

TEST_F(CreatureTest, OnlyTheAgeingLocusOfTheCurrentStageAdvances) {
    useGame("c1");
    GenomeBuilder g(1);
    auto& later = g.add<bioInitialConcentrationGene>();
    // The gene waits for stage 2, so its chemical shows that the genes are expressed even when a
    // stage is passed through within a single tick.
    later.switchOnStage = 2;
    later.chemical = 9;
    later.quantity = 33;
    std::shared_ptr<TestCreatureAgent> agent;
    c1Creature& c = make<c1Creature>(g.genome, agent);
    c.ageingLoci[1] = 1; // not yet: the creature is at stage 0
    c.tick();
    EXPECT_EQ(c.getLifeStage(), 0);
    // Locus 1 is still set from before. The tick goes from stage 0 to 1 by locus 0, then from 1 to
    // 2 by locus 1, and stops there because locus 2 is zero.
    c.ageingLoci[0] = 1;
    c.tick();
    EXPECT_EQ(c.getLifeStage(), 2);
    EXPECT_EQ(c.getChemical(9), 33); // stage 2's genes expressed on the way
    EXPECT_TRUE(c.isAlive());
    // Loci of stages already passed have no effect, so another tick leaves the creature at stage
    // 2.
    c.tick();
    EXPECT_EQ(c.getLifeStage(), 2);
}

TEST_F(CreatureTest, AgeCountsOnlyAfterBirth) {
    useGame("c2");
    GenomeBuilder g(2);
    std::shared_ptr<TestCreatureAgent> agent;
    // The last argument makes the creature female, which the history records as gender 2.
    c2Creature& c = make<c2Creature>(g.genome, agent, true);
    for (int i = 0; i < 5; i++)
        agent->tickCreature();
    EXPECT_EQ(c.getTicks(), 5u);
    EXPECT_EQ(c.getAgeInTicks(), 0u);
    c.registerBirth();
    EXPECT_TRUE(c.isBorn());
    EXPECT_EQ(record(g.genome).status, MonikerData::born);
    EXPECT_EQ(record(g.genome).gender, 2);
    for (int i = 0; i < 3; i++)
        agent->tickCreature();
    // The tick counter covers the five ticks before birth and the three after it, while the age
    // covers the last three only.
    EXPECT_EQ(c.getTicks(), 8u);
    EXPECT_EQ(c.getAgeInTicks(), 3u);
}

TEST_F(CreatureTest, ADeathLocusKillsAndStopsTheScript) {
    useGame("c3");
    // Script 9 waits long enough to be still running when death comes, so its end can only be the
    // work of the death.
    install("scrp 4 0 0 72 endm scrp 4 0 0 9 wait 1000 endm");
    GenomeBuilder g(3);
    std::shared_ptr<TestCreatureAgent> agent;
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    // If the script did not start, the later check that none is running would pass for the wrong
    // reason, so this one is fatal.
    ASSERT_TRUE(agent->fireScript(9, nullptr, caosVar(int32_t(0)), caosVar(int32_t(0))));
    EXPECT_FALSE(agent->noRunningScript());
    c.deathLocus = 0.1f;
    agent->tickCreature();
    EXPECT_FALSE(c.isAlive());
    EXPECT_TRUE(agent->noRunningScript());
    EXPECT_EQ(queuedFor(agent), std::vector<int>{72});
    // There is no "birth" note: a creature that was never registered as born can still die.
    EXPECT_EQ(agent->notes, std::vector<std::string>{"death"});
}

TEST_F(CreatureTest, WithoutAHistoryRecordTheModelFinishesItsOwnStepsFirst) {
    useGame("c3");
    install("scrp 4 0 0 72 endm");
    GenomeBuilder g(3);
    std::shared_ptr<TestCreatureAgent> agent;
    // The last argument leaves out the history record, so each step that writes to the history
    // throws.
    c2eCreature& c = make<c2eCreature>(g.genome, agent, false, false);
    // Runs one step and expects exactly the history's exception. A missing exception is reported
    // without ending the test, so the checks on the model's state still run.
    auto expectHistoryFailure = [](const std::function<void()>& step) {
        try {
            step();
            ADD_FAILURE() << "no history failure";
        } catch (creaturesException& e) {
            EXPECT_STREQ(e.what(), "getMoniker was called with a non-existant moniker");
        }
    };

    // The exception comes after the model has changed its own state, so the creature counts as
    // born although nothing was recorded. The stage change below follows the same order.
    expectHistoryFailure([&] { c.registerBirth(); });
    EXPECT_TRUE(c.isBorn());
    expectHistoryFailure([&] { c.advanceLifeStage(); });
    EXPECT_EQ(c.getLifeStage(), 1);

    // A death locus: the tick fails once, and the creature is dead, not half dead.
    c.deathLocus = 1.0f;
    expectHistoryFailure([&] { c.tick(); });
    EXPECT_FALSE(c.isAlive());
    EXPECT_EQ(queuedFor(agent), std::vector<int>{72});
    // A dead creature's tick returns before it reaches the history, so the failure does not repeat
    // on every later tick.
    EXPECT_NO_THROW(c.tick());
    // The agent is told of each step once, even though the history write failed each time.
    EXPECT_EQ(agent->notes, (std::vector<std::string>{"birth", "stage", "death"}));
}

TEST_F(CreatureTest, OldGenerationsForgetTheirDecisionOnTheTickTheyFallAsleep) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        GenomeBuilder g(static_cast<uint8_t>(engine.version));
        std::shared_ptr<TestCreatureAgent> agent;
        Creature* c;
        // The base class has no way to set a decision, so the concrete model is caught by
        // reference here. The function must not be called after the model is gone.
        std::function<void(int, int)> decide;
        if (engine.version == 1) {
            auto& m = make<Decided<c1Creature>>(g.genome, agent);
            decide = [&m](int a, int d) { m.decide(a, d); };
            c = &m;
        } else {
            auto& m = make<Decided<c2Creature>>(g.genome, agent);
            decide = [&m](int a, int d) { m.decide(a, d); };
            c = &m;
        }
        c->tick(); // tick 0 took the brain step; the next three do not
        decide(2, 5);
        c->tick();
        EXPECT_EQ(c->getDecision(), 5) << "awake, between brain steps";
        c->setAsleep(true);
        // Tick 2 is not a multiple of four, so the cleared values show that falling asleep acts at
        // once and does not wait for the next full brain step at tick 4.
        c->tick(); // tick 2
        EXPECT_EQ(c->getAttention(), -1);
        EXPECT_EQ(c->getDecision(), -1);
        TearDown();
    }
}

TEST_F(CreatureTest, SleepAndDreamKeepDreamingInsideSleep) {
    useGame("c1");
    GenomeBuilder g(1);
    std::shared_ptr<TestCreatureAgent> agent;
    c1Creature& c = make<c1Creature>(g.genome, agent);
    // Dreaming implies sleep, so starting a dream puts an awake creature to sleep. Waking it ends
    // the dream as well.
    c.setDreaming(true);
    EXPECT_TRUE(c.isAsleep());
    EXPECT_TRUE(c.isDreaming());
    c.setAsleep(false);
    EXPECT_FALSE(c.isAsleep());
    EXPECT_FALSE(c.isDreaming());
    c.setAsleep(true);
    c.setDreaming(true);
    // The rule does not run the other way: ending a dream leaves the creature asleep.
    c.setDreaming(false);
    EXPECT_TRUE(c.isAsleep());
    EXPECT_FALSE(c.isDreaming());
}

TEST_F(CreatureTest, TheStrongestGaitIsTheFirstHighest) {
    useGame("c1");
    GenomeBuilder g1(1);
    std::shared_ptr<TestCreatureAgent> a1;
    c1Creature& c1 = make<c1Creature>(g1.genome, a1);
    EXPECT_EQ(c1.strongestGait(), 0u);
    std::fill(std::begin(c1.gaitLoci), std::end(c1.gaitLoci), 9);
    EXPECT_EQ(c1.strongestGait(), 0u);
    c1.gaitLoci[7] = 10;
    EXPECT_EQ(c1.strongestGait(), 7u);
    // Gaits 3 and 7 now tie at 10 and the lower index wins, so a later gait has to be strictly
    // stronger to take over.
    c1.gaitLoci[3] = 10;
    EXPECT_EQ(c1.strongestGait(), 3u);

    useGame("c2");
    GenomeBuilder g2(2);
    std::shared_ptr<TestCreatureAgent> a2;
    c2Creature& c2 = make<c2Creature>(g2.genome, a2);
    c2.gaitLoci[15] = 1;
    EXPECT_EQ(c2.strongestGait(), 15u);

    useGame("c3");
    GenomeBuilder g3(3);
    std::shared_ptr<TestCreatureAgent> a3;
    c2eCreature& c3 = make<c2eCreature>(g3.genome, a3);
    // 0.25 is exact in binary, so the two loci are truly equal and the tie goes to 12.
    c3.gaitLoci[12] = 0.25f;
    c3.gaitLoci[14] = 0.25f;
    EXPECT_EQ(c3.strongestGait(), 12u);
}

TEST_F(CreatureTest, DrivesAreLociOrAClampedArray) {
    useGame("c2");
    GenomeBuilder g2(2);
    std::shared_ptr<TestCreatureAgent> a2;
    c2Creature& c2 = make<c2Creature>(g2.genome, a2);
    // C2 drives are read straight from the loci, so a value written there is what the drive
    // returns.
    c2.driveLoci[16] = 77;
    EXPECT_EQ(c2.getDrive(16), 77);

    useGame("c3");
    GenomeBuilder g3(3);
    std::shared_ptr<TestCreatureAgent> a3;
    c2eCreature& c3 = make<c2eCreature>(g3.genome, a3);
    c3.adjustDrive(19, 0.75f);
    // 0.75 + 0.5 is held at 1.0. The clamped value is what gets stored: the next change gives
    // 0.75, where an unclamped 1.25 would have given 1.0.
    c3.adjustDrive(19, 0.5f);
    EXPECT_EQ(c3.getDrive(19), 1.0f);
    c3.adjustDrive(19, -0.25f);
    EXPECT_EQ(c3.getDrive(19), 0.75f);
    // 0.75 - 3.0 would be -2.25 and is held at 0.
    c3.adjustDrive(19, -3.0f);
    EXPECT_EQ(c3.getDrive(19), 0.0f);
}

TEST_F(CreatureTest, CandidatesArePickedByTheWorldsGenerator) {
    std::vector<std::shared_ptr<TestCreatureAgent>> bodies = {body(), body(), body()};
    std::vector<AgentRef> candidates;
    for (const auto& b : bodies)
        candidates.emplace_back(b);
    for (const char* game : {"c1", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        GenomeBuilder g(static_cast<uint8_t>(engine.version));
        std::shared_ptr<TestCreatureAgent> agent;
        Creature* c = engine.version == 1 ? static_cast<Creature*>(&make<c1Creature>(g.genome, agent))
                                          : static_cast<Creature*>(&make<c2eCreature>(g.genome, agent));
        // With no candidates the answer is a null reference. The case needs its own path, since a
        // remainder by zero is undefined.
        EXPECT_TRUE(c->chooseCandidate(0, {}).isNull());
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            // The first seeding is for reading the draw in advance and the second replays it for
            // the model. The choice must use the first number drawn, modulo the three candidates:
            // a draw of 7 would pick index 1.
            seedRandom(seed);
            const int draw = randomNumber();
            seedRandom(seed);
            EXPECT_EQ(c->chooseCandidate(5, candidates).lock(), bodies[static_cast<size_t>(draw) % 3])
                << seed;
        }
    }
}
