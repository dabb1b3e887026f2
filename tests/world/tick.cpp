// The world tick: timers, the event queue, quitting, the C2 calendar, set-up, the machine
// pool and errors that belong to no script.
#include "world/worldFixture.h"

#include <algorithm>

using namespace worldtest;

namespace {

/// An agent whose tick or event fails outside any script.
class BrokenAgent : public TestAgent {
public:
    using TestAgent::TestAgent;
    // The base tick runs first, so the agent still does a normal tick and counts it before the
    // exception leaves for the world.
    void tick() override {
        TestAgent::tick();
        throw creaturesException("the agent's tick broke");
    }
    // It throws a standard exception where the tick throws a creaturesException, so both types
    // have to be caught. The base is not called, so nothing is recorded in `fired`.
    bool fireScript(uint16_t, Agent*, caosVar, caosVar) override { throw std::runtime_error("firing broke"); }
};

// Numbers the copies from 1: `repeated("dbg: outv", 2)` gives "dbg: outv 1 dbg: outv 2 ". The
// trailing space lets a caller append "endm" directly.
std::string repeated(const std::string& statement, int n) {
    std::string text;
    for (int i = 1; i <= n; i++)
        text += statement + " " + std::to_string(i) + " ";
    return text;
}
} // namespace

TEST_F(WorldTest, TimerScriptRunsEveryThirdTick) {
    install("scrp 2 1 1 9 dbg: outv 9 endm");
    auto agent = spawn(2, 1, 1);
    agent->timerrate = 3;
    std::vector<size_t> runs;
    for (int i = 0; i < 9; i++) {
        world.tick();
        runs.push_back(outv.size());
    }
    // Entry i is the output count after tick i + 1, so the rises at the third, sixth and ninth
    // entries are the ticks on which the timer fired. The output appears in the firing tick
    // itself.
    EXPECT_EQ(runs, (std::vector<size_t>{0, 0, 1, 1, 1, 2, 2, 2, 3}));
    EXPECT_EQ(agent->fired, (std::vector<int>{9, 9, 9}));
    // The script's end comes with the next slice, and its machine goes back.
    EXPECT_NE(agent->vm, nullptr);
    world.tick();
    EXPECT_EQ(agent->vm, nullptr);
    // The pool is back at its initial 16 machines, so none was lost over three runs.
    EXPECT_EQ(world.vmPool.size(), poolSize);
}

TEST_F(WorldTest, TimerEventArrivingDuringARunningScriptIsLost) {
    // Script 1 has twelve commands, so it is one short of its last output after the three ticks
    // below. The timer script writes 900, a number that script 1 never writes.
    install("scrp 2 1 1 9 dbg: outv 900 endm scrp 2 1 1 1 " + repeated("dbg: outv", 12) + "endm");
    auto agent = spawn(2, 1, 1);
    agent->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());
    agent->timerrate = 1;
    ticks(3); // script 1 still runs: 1 + 5 + 5 commands
    EXPECT_EQ(agent->fired, std::vector<int>{1});
    EXPECT_EQ(outv.size(), 11u);
    world.tick(); // script 1 ends in the agent's tick; the timer event then finds it idle
    EXPECT_EQ(agent->fired, (std::vector<int>{1, 9}));
    EXPECT_EQ(outv.back(), 900);
    // With a rate of 1 the timer came due during the earlier ticks too. A single 900 shows that
    // those events were dropped and not saved up for later.
    EXPECT_EQ(std::count(outv.begin(), outv.end(), 900), 1);
}

TEST_F(WorldTest, EventsQueuedDuringTheDispatchRunInTheSamePass) {
    // Species 0 in the script's classifier makes it serve the agents of species 1, 2 and 3 alike.
    install("scrp 2 1 0 1 endm");
    auto first = spawn(2, 1, 1);
    auto second = spawn(2, 1, 2);
    auto third = spawn(2, 1, 3);
    // `onFire` is called from inside `fireScript`, so the second event is queued while the world
    // is still working through the queue. The second agent does the same for the third, which
    // gives a chain two links deep.
    first->onFire = [&](uint16_t) {
        second->queueScript(1, AgentRef(first), caosVar::null(), caosVar::null());
    };
    second->onFire = [&](uint16_t) {
        third->queueScript(1, AgentRef(second), caosVar::null(), caosVar::null());
    };
    first->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());
    world.tick();
    EXPECT_EQ(first->fired, std::vector<int>{1});
    EXPECT_EQ(second->fired, std::vector<int>{1});
    EXPECT_EQ(third->fired, std::vector<int>{1});
    EXPECT_TRUE(world.scriptEventQueue.empty());
}

TEST_F(WorldTest, EventsQueuedBeforeTheDispatchAllStartWhateverTheirNumber) {
    // The dispatch's limit holds only events that its own scripts queue.
    install("scrp 2 1 1 1 endm");
    auto agent = spawn(2, 1, 1);
    // Ten more than the limit, so a dispatch that counted these events against it would leave some
    // in the queue.
    const size_t count = World::eventsPerDispatch + 10;
    for (size_t i = 0; i < count; i++)
        ASSERT_TRUE(agent->queueScript(1, AgentRef(), caosVar::null(), caosVar::null()));
    // Events queued from the test, outside a dispatch, are not marked as chained, and that is why
    // the limit leaves them alone.
    EXPECT_FALSE(world.scriptEventQueue.front().chained);
    testing::internal::CaptureStderr();
    world.tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(agent->fired.size(), count);
    EXPECT_TRUE(world.scriptEventQueue.empty());
}

TEST_F(WorldTest, EventsRunInQueuingOrder) {
    // Each script writes its own number with its first command, so `outv` shows the order in which
    // the scripts started, even though they all belong to one agent.
    install("scrp 2 1 1 1 dbg: outv 1 endm scrp 2 1 1 2 dbg: outv 2 endm scrp 2 1 1 3 dbg: outv 3 endm");
    auto agent = spawn(2, 1, 1);
    for (uint16_t event : {3, 1, 2})
        agent->queueScript(event, AgentRef(), caosVar::null(), caosVar::null());
    world.tick();
    EXPECT_EQ(outv, (std::vector<int>{3, 1, 2}));
}

TEST_F(WorldTest, CollisionForABusyAgentIsLostOnlyInTheOldGames) {
    struct Case {
        const char* game;
        bool collisionRuns;
    };
    for (const Case& c : {Case{"c1", false}, Case{"c2", false}, Case{"c3", true}}) {
        SCOPED_TRACE(c.game);
        // The game must be chosen before `install`, because the compiler takes its dialect from
        // `engine.gametype`.
        useGame(c.game);
        {
            // Thirty commands keep script 1 busy well beyond the three ticks of this case, so the
            // collision event meets a running script.
            install("scrp 2 1 1 6 endm scrp 2 1 1 1 " + repeated("dbg: outv", 30) + "endm");
            auto agent = spawn(2, 1, 1);
            agent->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());
            world.tick();
            ASSERT_FALSE(agent->noRunningScript());
            agent->queueScript(6, AgentRef(), caosVar::null(), caosVar::null());
            ticks(2);
            EXPECT_EQ(agent->fired, c.collisionRuns ? (std::vector<int>{1, 6}) : std::vector<int>{1});
            // The queue is empty in the old games too: the refused event is discarded, not kept
            // until the agent is idle.
            EXPECT_TRUE(world.scriptEventQueue.empty());
        }
        // Resets the world by hand between the games, after the inner block has let go of its
        // agent. It also clears the game type, which the next round sets again. The test framework
        // calls it once more at the end, which does no harm to an already empty world.
        TearDown();
    }
}

TEST_F(WorldTest, EventsForGoneOrDyingAgentsAreSkipped) {
    install("scrp 2 1 0 1 dbg: outv 1 endm");
    auto dying = spawn(2, 1, 1);
    auto gone = spawn(2, 1, 2);
    dying->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());
    gone->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());
    // The test still holds this agent, so its queued event refers to an object that exists but is
    // dying. The other agent's event is left with a reference to nothing.
    dying->kill();
    std::weak_ptr<Agent> watch = gone;
    gone->kill();
    gone.reset();
    // The queued event must not keep the agent alive; if it did, the case of a vanished agent
    // would not be tested below.
    EXPECT_TRUE(watch.expired());
    world.tick();
    EXPECT_TRUE(outv.empty());
    EXPECT_TRUE(world.scriptEventQueue.empty());
}

TEST_F(WorldTest, AgentKilledInItsOwnScriptStopsAtOnceAndIsErasedNextTick) {
    install("scrp 2 1 1 1 kill ownr dbg: outv 1 endm");
    auto agent = spawn(2, 1, 1);
    // A second agent that stays alive, so the list shrinks from two elements to one and not to
    // none.
    spawn(2, 1, 2);
    agent->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());
    world.tick();
    EXPECT_TRUE(agent->isDying());
    EXPECT_TRUE(outv.empty());
    EXPECT_EQ(agent->vm, nullptr);
    EXPECT_EQ(world.agents.size(), 2u);
    // Killing empties the agent's element but leaves it in the list, so the size is still 2 within
    // the tick that killed it.
    EXPECT_EQ(std::count(world.agents.begin(), world.agents.end(), nullptr), 1);
    // Only the world still had it: the next tick erases the element.
    std::weak_ptr<Agent> watch = agent;
    agent.reset();
    EXPECT_TRUE(watch.expired());
    world.tick();
    EXPECT_EQ(world.agents.size(), 1u);
    EXPECT_EQ(std::count(world.agents.begin(), world.agents.end(), nullptr), 0);
}

TEST_F(WorldTest, QuitReleasesEveryAgentAndStillCountsTheTick) {
    install("scrp 2 1 1 1 dbg: outv 1 endm");
    // Weak pointers only: a shared pointer kept here would hold the agents alive and hide whether
    // the world released them.
    std::weak_ptr<Agent> a = spawn(2, 1, 1), b = spawn(2, 1, 2);
    a.lock()->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());
    world.quitRequested = true;
    world.tick();
    EXPECT_TRUE(engine.stoprequested);
    EXPECT_TRUE(a.expired());
    EXPECT_TRUE(b.expired());
    EXPECT_TRUE(world.agents.empty());
    // The event queued before the quit never ran its script.
    EXPECT_TRUE(outv.empty());
    EXPECT_EQ(world.tickCount, 1u);
}

TEST_F(WorldTest, TheC2CalendarTurnsEvery3600Ticks) {
    useGame("c2");
    world.setUp();
    ticks(3599);
    EXPECT_EQ(world.timeOfDay, 0);
    world.tick();
    EXPECT_EQ(world.timeOfDay, 1);
    // Four more periods make five, a whole day: at tick 18000 the time of day returns to 0 and the
    // day moves on.
    ticks(3600 * 4);
    EXPECT_EQ(world.timeOfDay, 0);
    EXPECT_EQ(world.dayInSeason, 1);
    // Three more days of 18000 ticks complete a season of four days, at tick 72000.
    ticks(3600 * 5 * 3);
    EXPECT_EQ(world.dayInSeason, 0);
    EXPECT_EQ(world.season, 1);
    // Three more seasons of 72000 ticks complete a year of four: 72000 + 216000 = 288000.
    ticks(3600 * 5 * 4 * 3);
    EXPECT_EQ(world.calendarTicks, 288000u);
    EXPECT_EQ(world.tickCount, 288000u);
    EXPECT_EQ(world.year, 1);
    EXPECT_EQ(world.season, 0);
    EXPECT_EQ(world.dayInSeason, 0);
    EXPECT_EQ(world.timeOfDay, 0);
}

TEST_F(WorldTest, OnlyC2HasACalendar) {
    for (const char* game : {"c1", "c3"}) {
        useGame(game);
        world.setUp();
        ticks(3600);
        EXPECT_EQ(world.timeOfDay, 0) << game;
        // The calendar's tick counter advances in these games as well; only the time of day stays
        // put.
        EXPECT_EQ(world.calendarTicks, 3600u) << game;
        TearDown();
    }
}

TEST_F(WorldTest, SetUpSeedsTheEngineSettings) {
    // Stale values from before the set-up, which has to clear them and not merely add its own.
    world.variables["leftover"] = caosVar(5);
    world.timeOfDay = world.year = 3;
    world.setUp();
    EXPECT_EQ(world.variables.count("leftover"), 0u);
    // The size is checked before the lookups below, because `[]` adds a name that is absent and
    // would change the count.
    EXPECT_EQ(world.variables.size(), 8u);
    EXPECT_EQ(world.variables["engine_debug_keys"].getInt(), 1);
    EXPECT_EQ(world.variables["engine_plane_for_lines"].getInt(), 9998);
    EXPECT_EQ(world.variables["engine_zlib_compression"].getInt(), 6);
    // The type is checked as well as the value, since a setting stored as an integer could not
    // hold 0.5.
    EXPECT_TRUE(world.variables["engine_multiple_birth_identical_chance"].hasFloat());
    EXPECT_FLOAT_EQ(world.variables["engine_multiple_birth_identical_chance"].getFloat(), 0.5f);
    EXPECT_FLOAT_EQ(world.variables["engine_distance_before_port_line_snaps"].getFloat(), 800.0f);
    EXPECT_EQ(world.timeOfDay, 0);
    EXPECT_EQ(world.year, 0);
    EXPECT_EQ(world.tickInterval, 50u);

    // The same world is set up again without a reset between, so the tick interval has to be
    // replaced: 50 becomes 100.
    useGame("c1");
    world.setUp();
    EXPECT_EQ(world.tickInterval, 100u);
}

TEST_F(WorldTest, TakeVMHandsOutTheMachineReturnedLast) {
    // With an empty pool, `takeVM` has to supply two machines that were not waiting there.
    world.vmPool.clear();
    auto owner = spawn(2, 1, 1);
    caosVM* first = world.takeVM(nullptr);
    caosVM* second = world.takeVM(nullptr);
    // Leaves traces of use in the machine, to see that the next owner does not inherit them.
    second->var[0] = caosVar(7);
    second->lock = true;
    second->inst = true;
    world.returnVM(first);
    // Returned after `first`, so it lies at the back of the pool and is the next to be handed out.
    world.returnVM(second);
    caosVM* taken = world.takeVM(owner.get());
    EXPECT_EQ(taken, second);
    EXPECT_EQ(taken->owner.lock(), owner);
    EXPECT_EQ(taken->targ.lock(), owner);
    EXPECT_EQ(taken->var[0].getInt(), 0);
    EXPECT_FALSE(taken->lock);
    EXPECT_FALSE(taken->inst);
    EXPECT_EQ(world.vmPool.size(), 1u);
    world.returnVM(taken);
    // The raw pointer may still be read here because the pool owns the machine again. Its owner
    // reference is dropped on return, not only at the next hand-out.
    EXPECT_TRUE(taken->owner.isNull());
    EXPECT_EQ(world.vmPool.back().get(), taken);
}

TEST_F(WorldTest, EveryScriptStartsWithItsVariablesIntZero) {
    // The first script fills all hundred variables with values of every kind and ends or
    // fails; the second, on the same machine from the pool, counts those that are int 0.
    std::string fill, check;
    // A string, a float, an agent and an integer, taken in turn by `i % 4`.
    const char* values[] = {"sets va{} \"text\"", "setv va{} 1.5", "seta va{} ownr", "setv va{} -7"};
    for (int i = 0; i < 100; i++) {
        char number[3] = {char('0' + i / 10), char('0' + i % 10), 0};
        std::string statement = values[i % 4];
        // Puts the two-digit slot number in place of the braces: i = 5 picks the float statement
        // and gives "setv va05 1.5 ".
        fill += statement.replace(statement.find("{}"), 2, number) + " ";
        // Reversed, so that the second script numbers its slots the other way round.
        int j = 99 - i;
        std::string va = std::string("va") + char('0' + j / 10) + char('0' + j % 10);
        // The type is tested first, and the value is compared with 0 only inside that branch, so a
        // leftover string or agent is never compared with a number. Each slot that passes writes
        // one 1.
        check += "doif type " + va + " eq 0 doif " + va + " eq 0 dbg: outv 1 endi endi ";
    }
    for (const char* ending : {"stop", "dbg: fail"}) {
        SCOPED_TRACE(ending);
        install("scrp 2 1 1 1 inst " + fill + ending + " endm scrp 2 1 1 2 inst " + check + "endm");
        auto agent = spawn(2, 1, 1);
        testing::internal::CaptureStderr();
        agent->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());
        world.tick();
        testing::internal::GetCapturedStderr();
        // The pool hands out the machine returned last, so the one at its back has just run the
        // first script and will run the second.
        caosVM* used = world.vmPool.back().get();
        agent->queueScript(2, AgentRef(), caosVar::null(), caosVar::null());
        outv.clear();
        world.tick();
        EXPECT_EQ(world.vmPool.back().get(), used) << "both scripts ran on one machine";
        EXPECT_EQ(outv, std::vector<int>(100, 1));
        agent->kill();
    }
}

TEST_F(WorldTest, ErrorsOutsideScriptsAreReportedAndTheTickGoesOn) {
    auto healthy = spawn(2, 1, 2);
    // Spawned after the healthy agent, and so ticked before it: a tick that gave up at the first
    // error would leave the healthy one at 0.
    auto broken = spawn<BrokenAgent>(2, 1, 1);
    // Queued directly: the agent's own firing is what breaks.
    world.queueScriptEvent(1, AgentRef(broken), AgentRef(), caosVar::null(), caosVar::null());
    testing::internal::CaptureStderr();
    world.tick();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the agent's tick broke"), std::string::npos) << err;
    // Both errors come from one tick, so the agent's failed tick did not keep its queued event
    // from being dispatched.
    EXPECT_NE(err.find("firing broke"), std::string::npos) << err;
    EXPECT_NE(err.find("2 1 1"), std::string::npos) << err;
    // The older agent, ticked after the broken one, still ticked, and the tick was counted.
    EXPECT_EQ(healthy->ticked, 1);
    EXPECT_EQ(world.tickCount, 1u);
}

TEST_F(WorldTest, AWorldWithoutAgentsTicks) {
    ticks(3);
    EXPECT_EQ(world.tickCount, 3u);
}
