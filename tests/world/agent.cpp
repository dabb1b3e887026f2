// Agents: construction by generation, entry into the world, identification, planes,
// clicks, floating, killing, unique ids and the selected creature.
#include "world/worldFixture.h"

#include "world/Random.h"

#include <algorithm>

using namespace worldtest;

namespace {
// Checks agents on the WorldTest fixture, either as bare TestAgent objects that stay outside the
// world or through spawn, which enters them into world.agents. useGame picks the generation and
// comes before the agent is made, because the starting values depend on it. Scripts are queued in
// world.scriptEventQueue and run by world.tick, so a test looks at the queue before a tick, or at
// the agent's vm and fired list after one. nullValue supplies the empty parameters for queued
// scripts.
caosVar nullValue() {
    caosVar v;
    v.reset();
    return v;
}
} // namespace

TEST_F(WorldTest, NewAgentsStartWithTheirGenerationsValues) {
    struct Case {
        const char* game;
        caosVarType accg, aero, rest, size;
        int32_t perm, clac0;
        bool falling;
    };
    // The types tell the generations apart: c1 leaves all four values null, c2 makes them
    // integers, and c3 has a float accg, an integer aero and no rest or size.
    const Case cases[] = {
        {"c1", CAOSNULL, CAOSNULL, CAOSNULL, CAOSNULL, 0, -1, false},
        {"c2", CAOSINT, CAOSINT, CAOSINT, CAOSINT, 0, -1, false},
        {"c3", CAOSFLOAT, CAOSINT, CAOSNULL, CAOSNULL, 50, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        useGame(c.game);
        TestAgent agent(2, 1, 1, 500);
        EXPECT_EQ(agent.accg.getType(), c.accg);
        EXPECT_EQ(agent.aero.getType(), c.aero);
        EXPECT_EQ(agent.rest.getType(), c.rest);
        EXPECT_EQ(agent.size.getType(), c.size);
        EXPECT_EQ(agent.perm, c.perm);
        EXPECT_EQ(agent.clac[0], c.clac0);
        EXPECT_EQ(agent.clac[1], -1);
        EXPECT_EQ(agent.falling, c.falling);
        EXPECT_EQ(agent.zorder, 500);
        EXPECT_EQ(agent.range.getInt(), 500);
        EXPECT_EQ(agent.object_variables[0].getInt(), 0);
        EXPECT_EQ(agent.object_variables[99].getInt(), 0);
        EXPECT_EQ(agent.unid, -1);
        EXPECT_EQ(agent.initialized, 0);
    }
    // The table compares only the types of these values, so the numbers behind them are checked
    // here.
    useGame("c2");
    TestAgent c2(2, 1, 1);
    EXPECT_EQ(c2.accg.getInt(), 10);
    EXPECT_EQ(c2.aero.getInt(), 20);
    EXPECT_EQ(c2.rest.getInt(), 40);
    EXPECT_EQ(c2.size.getInt(), 127);
    EXPECT_EQ(c2.thrt.getInt(), 0);
    useGame("c3");
    TestAgent c3(2, 1, 1);
    EXPECT_FLOAT_EQ(c3.accg.getFloat(), 0.3f);
}

TEST_F(WorldTest, ClassifierSetsTheCategory) {
    useGame("c2");
    // The species can decide: 2 1 1 has category 1, but 2 1 2 has none.
    EXPECT_EQ(TestAgent(2, 1, 1).category, 1);
    EXPECT_EQ(TestAgent(2, 1, 2).category, -1);
    EXPECT_EQ(TestAgent(3, 0, 9).category, 25);
    TestAgent agent(4, 4, 1);
    EXPECT_EQ(agent.category, 39);
    // A new classifier must have the category worked out again, here from 39 to 7.
    agent.setClassifier(2, 7, 3);
    EXPECT_EQ(agent.category, 7);
    EXPECT_EQ(agent.genus, 7);
    EXPECT_EQ(agent.species, 3);
}

TEST_F(WorldTest, IdentifyAddsTheAgentHelp) {
    EXPECT_EQ(TestAgent(2, 13, 65535).identify(), "2 13 65535");
    // The tag's name carries the whole classifier, and only the first of its two strings ends up
    // in the text.
    catalogue.setTag("Agent Help 2 13 7", false, 2, {"Blue ball", "A toy"});
    EXPECT_EQ(TestAgent(2, 13, 7).identify(), "2 13 7 (Blue ball)");
}

TEST_F(WorldTest, FinishInitEntersTheWorldAtTheFront) {
    auto older = spawn(2, 1, 1);
    auto agent = std::make_shared<TestAgent>(2, 1, 2);
    // A reference already works before finishInit, since the shared pointer owns the agent.
    EXPECT_TRUE(AgentRef(agent).lock() == agent);
    agent->finishInit();
    EXPECT_EQ(agent->initialized, 1);
    ASSERT_EQ(world.agents.size(), 2u);
    EXPECT_EQ(world.agents.front(), agent);
    EXPECT_EQ(world.agents.back(), older);
    // A new c2e agent is parked far outside the world and not yet placed.
    EXPECT_FLOAT_EQ(agent->x, -9876.0f);
    EXPECT_FLOAT_EQ(agent->y, -9876.0f);
    EXPECT_FALSE(agent->placed);
}

TEST_F(WorldTest, FinishInitTakesOwnershipOfAnAgentNoOneOwns) {
    // Nothing owns this agent yet, so finishInit has to create the shared owner that the world's
    // list then holds.
    auto* agent = new TestAgent(2, 1, 1);
    agent->finishInit();
    // Weak, so that the test does not keep the agent alive itself and shutdown drops the last
    // owner.
    std::weak_ptr<Agent> watch = world.agents.front();
    EXPECT_EQ(watch.lock().get(), agent);
    world.shutdown();
    EXPECT_TRUE(watch.expired());
}

TEST_F(WorldTest, OnlyAc2eAgentOutsideSeaMonkeysIsParked) {
    useGame("c2");
    auto old = spawn(2, 1, 1);
    EXPECT_FLOAT_EQ(old->x, 0.0f);
    useGame("sm");
    engine.bmpsprites = true;
    auto seaMonkey = spawn(2, 1, 1);
    engine.bmpsprites = false;
    // Under sm a new agent starts at the origin, as in c2, and not at -9876.
    EXPECT_FLOAT_EQ(seaMonkey->x, 0.0f);
    EXPECT_FLOAT_EQ(seaMonkey->y, 0.0f);
}

TEST_F(WorldTest, TheConstructorScriptIsQueuedInc2eOnly) {
    for (const char* game : {"c2", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // Installed for 2 1 1 alone, so plain has nothing to fire in either game.
        install("scrp 2 1 1 10 endm");
        {
            // The inner block lets go of both agents before TearDown runs.
            auto agent = spawn(2, 1, 1);
            auto plain = spawn(2, 2, 1);
            world.tick();
            EXPECT_EQ(agent->fired, std::string(game) == "c3" ? std::vector<int>{10} : std::vector<int>{});
            EXPECT_TRUE(plain->fired.empty());
        }
        // Clears the world between the two games. GoogleTest calls TearDown once more after the
        // test, so it has to bear being repeated.
        TearDown();
    }
}

TEST_F(WorldTest, CarriedAgentsAreDrawnBehindTheirCarrier) {
    struct Case {
        const char* game;
        int32_t plane;
    };
    // In c2 and c3 a carried agent lies 100 planes behind its carrier, 9000 - 100 = 8900; in c1 it
    // shares the carrier's plane. Its own plane of 100 does not count meanwhile.
    for (const Case& c : {Case{"c1", 9000}, Case{"c2", 8900}, Case{"c3", 8900}}) {
        SCOPED_TRACE(c.game);
        useGame(c.game);
        auto carrier = spawn(2, 1, 1);
        carrier->setZOrder(9000);
        auto carried = spawn(2, 1, 2);
        carried->setZOrder(100);
        EXPECT_EQ(carried->getZOrder(), 100);
        carried->carriedby = AgentRef(carrier);
        EXPECT_EQ(carried->getZOrder(), c.plane);
    }
}

TEST_F(WorldTest, ClicksFireTheClickMessagesEvent) {
    struct Case {
        const char* game;
        uint32_t attr;
        int32_t clik;
        int32_t clac[3];
        caosVar actv;
        // What handleClick should return, with -1 for no event.
        int event;
    };
    // Message numbers are not event numbers: the rows expect message 0 to give event 1, message 1
    // event 2 and message 2 event 0. In the c1 and c2 rows actv chooses the entry of clac, so
    // state 1 reads clac[1].
    const Case cases[] = {
        {"c3", 0, -1, {0, -1, -1}, caosVar(0), -1},          // not activateable
        {"c3", 4, -1, {0, -1, -1}, caosVar(0), 1},           // message 0 fires event 1
        {"c3", 4, -1, {2, -1, -1}, caosVar(0), 0},           // message 2 fires event 0
        {"c3", 4, 0, {0, -1, -1}, caosVar(0), -1},           // a click cycle is set
        {"c3", 4, -1, {-1, -1, -1}, caosVar(0), -1},         // no message
        {"c2", 4, -1, {-1, 1, -1}, caosVar(1), 2},           // activation state 1: message 1
        {"c2", 4, -1, {-1, 8, -1}, caosVar(1), 7},           // message 8 is event 7 in C1/C2
        {"c2", 4, -1, {0, -1, -1}, caosVar(1), -1},          // no message for state 1
        {"c1", 4, -1, {0, -1, -1}, caosVar(3), -1},          // the state must be 0 to 2 ...
        {"c1", 4, -1, {0, -1, -1}, caosVar("a string"), -1}, // ... and a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << " clac " << c.clac[0] << " " << c.clac[1]);
        useGame(c.game);
        TestAgent agent(2, 1, 1);
        agent.attr = c.attr;
        agent.clik = c.clik;
        std::copy(std::begin(c.clac), std::end(c.clac), agent.clac);
        agent.actv = c.actv;
        EXPECT_EQ(agent.handleClick(0, 0), c.event);
    }
    useGame("c1");
    TestAgent unset(2, 1, 1);
    unset.attr = 4;
    unset.clac[0] = 0;
    EXPECT_EQ(unset.handleClick(0, 0), -1); // actv starts as null in C1/C2
}

TEST_F(WorldTest, FloatingAgentsJoinAndLeaveTheirAnchorsList) {
    auto anchor = spawn(2, 1, 1);
    auto floater = spawn(2, 1, 2);
    auto other = spawn(2, 1, 3);
    // The bit has to be set before floatRelative, which looks at it to decide whether the agent
    // joins the anchor's list.
    floater->attr = Agent::attrFloatable;
    other->attr = Agent::attrFloatable;
    floater->floatRelative(AgentRef(anchor));
    other->floatRelative(AgentRef(anchor));
    ASSERT_EQ(anchor->floated.size(), 2u);
    EXPECT_EQ(anchor->floated[0].lock(), floater);
    // Without the floatable bit the anchor is only remembered.
    auto grounded = spawn(2, 1, 4);
    grounded->floatRelative(AgentRef(anchor));
    EXPECT_EQ(anchor->floated.size(), 2u);
    EXPECT_EQ(grounded->floatingagent.lock(), anchor);

    // Killing a floater must take it out of the anchor's list, which moves other to the front.
    // Floating on an empty reference, below, leaves the list too.
    floater->kill();
    ASSERT_EQ(anchor->floated.size(), 1u);
    EXPECT_EQ(anchor->floated[0].lock(), other);
    other->floatRelative(AgentRef());
    EXPECT_TRUE(anchor->floated.empty());
}

TEST_F(WorldTest, FloatingRefusesALoop) {
    auto a = spawn(2, 1, 1);
    auto b = spawn(2, 1, 2);
    auto c = spawn(2, 1, 3);
    for (const auto& agent : {a, b, c})
        agent->attr = Agent::attrFloatable;
    // Builds a chain with c on b and b on a. floatsOn follows it downwards and counts the starting
    // agent itself, so c floats on c, but a does not float on c.
    EXPECT_TRUE(b->floatRelative(AgentRef(a)));
    EXPECT_TRUE(c->floatRelative(AgentRef(b)));
    EXPECT_TRUE(c->floatsOn(*a));
    EXPECT_TRUE(c->floatsOn(*c));
    EXPECT_FALSE(a->floatsOn(*c));

    // Each of these three would close a loop: a on itself, a on c at the top of its own chain, and
    // b on the c that floats on it. A refusal must also leave the anchors and lists as they were,
    // which the checks after it confirm.
    EXPECT_FALSE(a->floatRelative(AgentRef(a)));
    EXPECT_FALSE(a->floatRelative(AgentRef(c)));
    EXPECT_FALSE(b->floatRelative(AgentRef(c)));
    EXPECT_FALSE(a->floatingagent);
    EXPECT_EQ(b->floatingagent.lock(), a);
    EXPECT_EQ(a->floated.size(), 1u);
    EXPECT_EQ(b->floated.size(), 1u);
    EXPECT_TRUE(c->floated.empty());

    // A loop made field by field still ends the walk.
    a->floatingagent = AgentRef(c);
    // d is not part of the loop, so the walk from c can't end by finding it; it has to end after
    // going round.
    auto d = spawn(2, 1, 4);
    EXPECT_FALSE(c->floatsOn(*d));
    EXPECT_TRUE(c->floatsOn(*a));
}

TEST_F(WorldTest, KilledAgentsAreGoneForReferencesScriptsAndPlanes) {
    // Three commands keep the script unfinished after one tick, so the agent still holds its vm
    // when it is killed.
    install("scrp 2 1 1 1 " + std::string("dbg: outv 1 dbg: outv 2 dbg: outv 3 endm"));
    auto agent = spawn(2, 1, 1);
    AgentRef ref(agent);
    agent->queueScript(1, AgentRef(), nullValue(), nullValue());
    world.tick();
    ASSERT_NE(agent->vm, nullptr);
    agent->setZOrder(10);
    agent->kill();
    EXPECT_TRUE(agent->isDying());
    // The reference reads as null although the test still owns the object: dying is enough, the
    // object need not be gone.
    EXPECT_TRUE(ref.isNull());
    EXPECT_EQ(agent->vm, nullptr);
    EXPECT_EQ(world.vmPool.size(), poolSize);
    // kill empties the agent's place in the list without removing it; the tick at the end drops
    // the empty entry.
    EXPECT_EQ(world.agents.front(), nullptr);
    // A dying agent ignores a new plane and stays at 10.
    agent->setZOrder(20);
    EXPECT_EQ(agent->getZOrder(), 10);
    EXPECT_FALSE(agent->queueScript(3, AgentRef(), nullValue(), nullValue()));
    EXPECT_FALSE(agent->fireScript(1, nullptr, nullValue(), nullValue()));
    EXPECT_TRUE(world.scriptEventQueue.empty());
    agent->kill(); // a second kill finds nothing more to do
    world.tick();
    EXPECT_TRUE(world.agents.empty());
}

TEST_F(WorldTest, ReleasingALiveAgentGivesItsMachineBack) {
    install("scrp 2 1 1 1 dbg: outv 1 dbg: outv 2 dbg: outv 3 endm");
    // Held weakly, so that shutdown releases the agent for good. Its vm is out of the pool while
    // the script runs, poolSize - 1, and must be back afterwards.
    std::weak_ptr<TestAgent> agent = spawn(2, 1, 1);
    agent.lock()->queueScript(1, AgentRef(), nullValue(), nullValue());
    world.tick();
    ASSERT_NE(agent.lock()->vm, nullptr);
    EXPECT_EQ(world.vmPool.size(), poolSize - 1);
    world.shutdown();
    EXPECT_TRUE(agent.expired());
    EXPECT_EQ(world.vmPool.size(), poolSize);
}

TEST_F(WorldTest, UniqueIdsAreHandedOutOnceAndReusedAfterDeath) {
    // A fixed seed makes the draw repeatable, which the later steps need to meet the same id
    // again.
    seedRandom(1234);
    auto agent = spawn(2, 1, 1);
    int32_t id = agent->getUNID();
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 32767);
    EXPECT_EQ(agent->getUNID(), id);
    EXPECT_EQ(world.lookupUniqueId(id), agent);

    // A dying agent still holds its id until it is released.
    agent->kill();
    EXPECT_EQ(world.lookupUniqueId(id), agent);
    agent.reset();
    EXPECT_EQ(world.lookupUniqueId(id), nullptr);

    // The same draws give the same id, now free again.
    seedRandom(1234);
    auto successor = spawn(2, 1, 2);
    EXPECT_EQ(successor->getUNID(), id);
    // This time successor holds the id that the seed leads to, so another one has to be drawn.
    seedRandom(1234);
    auto third = spawn(2, 1, 3);
    EXPECT_NE(third->getUNID(), id);
}

TEST_F(WorldTest, LookingUpIdsLeavesTheMapAlone) {
    EXPECT_EQ(world.lookupUniqueId(0), nullptr);
    EXPECT_EQ(world.lookupUniqueId(77), nullptr);
    // A lookup must not add an entry, as indexing the map with the id would.
    EXPECT_TRUE(world.agentsByUniqueId.empty());
}

TEST_F(WorldTest, NewUniqueIdEndsWhenEveryIdIsTaken) {
    auto holder = spawn(2, 1, 1);
    // Takes the whole range that ids are drawn from, so drawing alone can't find one and the next
    // number, 32768, has to be given.
    for (int id = 1; id <= 32767; id++)
        world.agentsByUniqueId[id] = holder;
    auto agent = spawn(2, 1, 2);
    EXPECT_EQ(agent->getUNID(), 32768);
    EXPECT_EQ(world.lookupUniqueId(32768), agent);
    // An id freed by its agent's end is found again.
    auto gone = spawn(2, 1, 3);
    // Takes over holder's entry for 5. Once gone is released, 5 is the one free id from 1 to
    // 32767, and the next agent must get it.
    world.setUniqueId(gone.get(), 5);
    gone->kill();
    gone.reset();
    EXPECT_EQ(spawn(2, 1, 4)->getUNID(), 5);
}

TEST_F(WorldTest, SettingAnIdNeedsAnOwnedAgent) {
    // An agent on the stack has no shared owner, hence the bad_weak_ptr. The throw has to come
    // before any change, so the map stays empty and unid stays -1.
    TestAgent loose(2, 1, 1);
    EXPECT_THROW(world.setUniqueId(&loose, 3), std::bad_weak_ptr);
    EXPECT_TRUE(world.agentsByUniqueId.empty());
    EXPECT_EQ(loose.unid, -1);
}

TEST_F(WorldTest, SelectingACreatureTellsEveryAgentWithASelectionScript) {
    install("scrp 2 1 1 120 endm");
    auto norn = spawn<TestCreature>(4, 1, 1);
    auto ettin = spawn<TestCreature>(4, 3, 1);
    auto listener = spawn(2, 1, 1);
    auto deaf = spawn(2, 1, 2);

    world.setSelectedCreature(AgentRef(norn));
    EXPECT_EQ(world.selectedCreature.lock(), norn);
    // Of the four agents only listener has a script for event 120, so a single entry is queued.
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    const QueuedScript& first = world.scriptEventQueue.front();
    EXPECT_EQ(first.event, 120);
    EXPECT_EQ(first.target.lock(), listener);
    EXPECT_EQ(first.p1.getAgent(), norn);
    // With no earlier selection p2 is still an agent value, one that holds no agent.
    EXPECT_TRUE(first.p2.hasAgent());
    EXPECT_EQ(first.p2.getAgent(), nullptr);
    // Emptied by hand so that each size check counts one selection only; first refers into the
    // queue and must not be used after this.
    world.scriptEventQueue.clear();

    // Selecting the same creature again is no change and queues nothing.
    world.setSelectedCreature(AgentRef(norn));
    EXPECT_TRUE(world.scriptEventQueue.empty());

    // On a change p1 is the creature now selected and p2 the one before; after deselecting, p1
    // holds no agent.
    world.setSelectedCreature(AgentRef(ettin));
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    EXPECT_EQ(world.scriptEventQueue.front().p1.getAgent(), ettin);
    EXPECT_EQ(world.scriptEventQueue.front().p2.getAgent(), norn);
    world.scriptEventQueue.clear();

    world.setSelectedCreature(AgentRef());
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    EXPECT_EQ(world.scriptEventQueue.front().p1.getAgent(), nullptr);
    EXPECT_EQ(world.scriptEventQueue.front().p2.getAgent(), ettin);
    EXPECT_TRUE(world.selectedCreature.isNull());
}

TEST_F(WorldTest, OnlyCreaturesCanBeSelected) {
    auto norn = spawn<TestCreature>(4, 1, 1);
    world.setSelectedCreature(AgentRef(norn));
    auto ball = spawn(2, 1, 1);
    try {
        world.setSelectedCreature(AgentRef(ball));
        FAIL() << "a ball was selected";
    } catch (caosException& e) {
        // With position 0 rfind can match only at the start, so this tests the beginning of the
        // message and leaves the line number open.
        EXPECT_EQ(std::string(e.what()).rfind("c thrown from World.cpp:", 0), 0u) << e.what();
    }
    // The refused call must leave the earlier selection in place.
    EXPECT_EQ(world.selectedCreature.lock(), norn);
}
