// The creature life-state commands run as CAOS: ageing and death, sleep, dreams and zombies,
// the instinct queue, and the faculty and check-only commands with their TARG tests.
#include "commands/creatureCommandsFixture.h"

#include <string>
#include <vector>

using namespace creaturecommands;

namespace {

/// Events queued for the agent, in order.
std::vector<int> queuedEventsOf(const std::shared_ptr<Agent>& agent) {
    // An entry counts only if its target still locks to this very agent, so entries for other
    // agents, or for ones already gone, drop out.
    std::vector<int> events;
    for (const QueuedScript& q : world.scriptEventQueue)
        if (q.target.lock() == agent)
            events.push_back(q.event);
    return events;
}

} // namespace

// Each case starts from a new creature at stage 0. Six steps reach stage 6, the last one; each
// further step is a death and leaves the stage as it is, so `ages 9` gives 9 - 6 = 3 deaths.
TEST_F(CreatureCommandsTest, agesAdvancesTheStageAndKillsPastTheLast) {
    install("scrp 4 0 0 72 endm");
    struct agesCase {
        int times;
        int stage;
        bool alive;
        int deaths;
    };
    for (const agesCase& c : std::vector<agesCase>{
             {0, 0, true, 0}, {2, 2, true, 0}, {6, 6, true, 0}, {7, 6, false, 1}, {9, 6, false, 3}}) {
        SCOPED_TRACE(c.times);
        world.scriptEventQueue.clear();
        auto a = creature();
        EXPECT_EQ(run("ages " + std::to_string(c.times) + " outv cage", a), std::to_string(c.stage));
        EXPECT_EQ(model(a).getLifeStage(), c.stage);
        EXPECT_EQ(model(a).isAlive(), c.alive);
        EXPECT_EQ(eventsOfType(a, 4), std::min(c.times, 6)) << "one life-stage event per stage";
        EXPECT_EQ(eventsOfType(a, 7), c.deaths);
        // Script event 72 is queued once per death: three deaths expect {72, 72, 72}, no death an
        // empty list.
        EXPECT_EQ(queuedEventsOf(a), std::vector<int>(static_cast<size_t>(c.deaths), 72));
    }
}

// A negative count is refused with or without TARG. A count of 0 passes that check and lets the
// tests on TARG show: no agent gives the agent error, an agent that is no creature fails the check
// on `c`.
TEST_F(CreatureCommandsTest, agesChecksTheCountBeforeTarg) {
    auto a = creature();
    EXPECT_TRUE(failsCheck(run("ages -1"), "times >= 0"));
    EXPECT_TRUE(failsCheck(run("ages -1", a), "times >= 0"));
    EXPECT_EQ(model(a).getLifeStage(), 0);
    EXPECT_TRUE(failsAgent(run("ages 0"), "targ"));
    EXPECT_TRUE(failsCheck(run("ages 0", thing()), "c"));
    EXPECT_EQ(run("ages 0", a), "");
}

TEST_F(CreatureCommandsTest, deadIsOneInC3And255InTheOldGames) {
    for (const char* game : {"c3", "cv", "c2", "c1"}) {
        SCOPED_TRACE(game);
        play(game);
        auto a = creature();
        EXPECT_EQ(run("outv dead", a), "0");
        // Death is set on the model directly, so this test covers only the reading form of DEAD.
        model(a).die();
        EXPECT_EQ(run("outv dead", a), engine.version == 3 ? "1" : "255");
    }
}

TEST_F(CreatureCommandsTest, deadKillsTheCreatureAndLeavesItInTheWorld) {
    install("scrp 4 0 0 72 endm");
    auto a = creature();
    EXPECT_EQ(run("dead outv dead", a), "1");
    EXPECT_FALSE(model(a).isAlive());
    // Death ends the creature's life but does not mark the agent as dying, so the same agent can
    // take DEAD again below.
    EXPECT_FALSE(a->isDying());
    EXPECT_EQ(eventsOfType(a, 7), 1);
    EXPECT_EQ(queuedEventsOf(a), std::vector<int>{72});
    EXPECT_EQ(run("dead", a), "");
    EXPECT_EQ(eventsOfType(a, 7), 2) << "each death repeats the whole routine";
}

// The rows run in order on one creature, each starting from the state the row before left, so they
// cannot be reordered. Dreaming brings sleep with it, ending the dream leaves the sleep (11
// becomes 10), and waking ends both. The operand 7 reads back as 1.
TEST_F(CreatureCommandsTest, sleepAndDreamsAreTied) {
    auto a = creature();
    struct step {
        const char* script;
        const char* expected; // ASLP then DREA
    };
    for (const step& s : std::vector<step>{{"drea 1", "11"},
                                           {"drea 0", "10"},
                                           {"drea 1 aslp 0", "00"},
                                           {"aslp 1", "10"},
                                           {"aslp 7", "10"},
                                           {"aslp 0", "00"}}) {
        EXPECT_EQ(run(std::string(s.script) + " outv aslp outv drea", a), s.expected) << s.script;
    }
}

TEST_F(CreatureCommandsTest, zombSetsAndClearsTheZombieFlag) {
    auto a = creature();
    // The two digits are the flag before and after the write; the operand 3 is kept as a plain yes
    // and reads back as 1.
    EXPECT_EQ(run("outv zomb zomb 3 outv zomb", a), "01");
    EXPECT_TRUE(model(a).isZombie());
    EXPECT_EQ(run("zomb 0 outv zomb", a), "0");
    EXPECT_FALSE(model(a).isZombie());
}

TEST_F(CreatureCommandsTest, oldGamesSleepAndAgeThroughTheSameCommands) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        play(game);
        auto a = creature();
        // The 1 is the sleep flag, the 0 the life stage of a new creature.
        EXPECT_EQ(run("aslp 1 outv aslp outv cage", a), "10");
        EXPECT_TRUE(model(a).isAsleep());
    }
}

TEST_F(CreatureCommandsTest, insCountsTheQueuedInstincts) {
    auto g = genome();
    for (int i = 0; i < 3; i++)
        g.add<creatureInstinctGene>();
    auto a = creature(g.genome);
    // Each of the three instinct genes put one entry in the queue; the creature made without this
    // genome has none.
    EXPECT_EQ(run("outv ins#", a), "3");
    EXPECT_EQ(run("outv ins#", creature()), "0");
}

TEST_F(CreatureCommandsTest, tageCountsOnlyFromBirth) {
    auto a = creature();
    for (int i = 0; i < 5; i++)
        model(a).tick();
    // The five ticks came before the birth and count for nothing. AGES moves the stage to 2 but
    // leaves TAGE at 0.
    EXPECT_EQ(run("ages 2 outv tage outs \" \" outv cage", a), "0 2");
    model(a).registerBirth();
    for (int i = 0; i < 4; i++)
        model(a).tick();
    EXPECT_EQ(run("outv tage", a), "4");
}

TEST_F(CreatureCommandsTest, facultiesCheckTheirNumberAndTheirCreature) {
    auto a = creature();
    // Both reads come before the writes, so 11 shows that parts 8 and 0 start switched on. They
    // are the two ends of the accepted range; 9 and -1 lie just outside it.
    EXPECT_EQ(run("outv soul 8 outv soul 0 soul 8 1 soul 0 0", a), "11");
    EXPECT_TRUE(failsCheck(run("outv soul 9", a), "part >= 0 && part <= 8"));
    EXPECT_TRUE(failsCheck(run("soul -1 1"), "part >= 0 && part <= 8")) << "before TARG";
    EXPECT_TRUE(failsAgent(run("soul 1 1"), "targ"));
    // Each value is read before it is written: MIND and MOTR start at 1, UNCS at 0.
    EXPECT_EQ(run("outv mind mind 0 outv motr motr 1 outv uncs uncs 1 doin 4", a), "110");
    // MIND and MOTR want a c2e model, and an empty TARG is no such model either.
    for (const char* script : {"mind 1", "outv mind", "motr 0", "outv motr"}) {
        EXPECT_TRUE(failsCheck(run(script), "c")) << script;
        EXPECT_TRUE(failsCheck(run(script, thing()), "c")) << script;
    }
}

TEST_F(CreatureCommandsTest, checkOnlyCommandsNeedACreatureTarg) {
    auto a = creature();
    auto t = thing();
    for (const char* script :
         {"done",      "sayn",      "touc",      "vocb",      "uncs 0",   "outv uncs",  "doin 1",
          "outv cage", "outv tage", "dead",      "outv dead", "aslp 1",   "outv aslp",  "drea 1",
          "outv drea", "zomb 1",    "outv zomb", "outv ins#", "soul 1 1", "outv soul 1"}) {
        SCOPED_TRACE(script);
        // A missing TARG and a TARG of the wrong kind fail differently: the first with the agent
        // error, the second with the check on `c`.
        EXPECT_TRUE(failsAgent(run(script), "targ"));
        EXPECT_TRUE(failsCheck(run(script, t), "c"));
    }
    EXPECT_EQ(run("done sayn touc vocb", a), "");
    EXPECT_TRUE(model(a).isAlive());
}

TEST_F(CreatureCommandsTest, stressAndResetDoNothingWithoutTarg) {
    EXPECT_EQ(run("stre rset outs \"ok\""), "ok");
}

TEST_F(CreatureCommandsTest, oldGamesDreamAndMonkOnlyOnTheirOwnCreatures) {
    play("c2");
    auto a = creature();
    EXPECT_EQ(run("drea 3 outv aslp outv monk snez", a), "10");
    EXPECT_TRUE(model(a).isDreaming());
    EXPECT_TRUE(failsCheck(run("drea 1"), "c"));
    EXPECT_TRUE(failsCheck(run("outv monk", thing()), "c"));
    play("c1");
    EXPECT_TRUE(failsCheck(run("drea 1", thing()), "c"));
    // In c1 even DREA 0 leaves a new creature asleep, unlike the c2e form, where the operand 0
    // only ends the dream.
    EXPECT_EQ(run("drea 0 outv aslp", creature()), "1");

    // A c2e model under an old game's form is the wrong generation.
    play("c3");
    // The game in play when creature() runs decides which model is built, so the creature is made
    // under c3 before switching back to c2.
    auto modern = creature();
    play("c2");
    EXPECT_TRUE(failsCheck(run("drea 1", modern), "c"));
    EXPECT_TRUE(failsCheck(run("outv monk", modern), "c"));
    EXPECT_FALSE(model(modern).isDreaming());
}
