// Agent event scripts: queuing, the built-in effects of events, time slices, locking,
// machines suspended by CALL, and failed scripts with autokill and autostop.
#include "world/worldFixture.h"

using namespace worldtest;

namespace {

// Joins the commands with a trailing space, so a caller can append "endm" directly: outvs(2) gives
// "dbg: outv 1 dbg: outv 2 ". As the numbers count up from 1, the contents of outv show how far a
// script has got.
std::string outvs(int n) {
    std::string text;
    for (int i = 1; i <= n; i++)
        text += "dbg: outv " + std::to_string(i) + " ";
    return text;
}

// Drops the result of queueScript, so a refused event shows up later, as a script that never ran.
// The sender and the second parameter stay empty.
void queue(Agent& agent, uint16_t event, caosVar p1 = caosVar::null()) {
    agent.queueScript(event, AgentRef(), std::move(p1), caosVar::null());
}
} // namespace

TEST_F(WorldTest, OnlyEventsWithBuiltInEffectsAreQueuedWithoutAScript) {
    // This script is for genus 1 and cannot serve the first agent, which is of genus 2. Event 50
    // is therefore refused for that agent and accepted further down for the (2, 1, 7) one.
    install("scrp 2 1 0 50 endm");
    auto agent = spawn(2, 2, 1);
    for (uint16_t event : {0, 1, 2, 3, 4, 5, 12, 13, 14, 92})
        EXPECT_TRUE(agent->queueScript(event, AgentRef(), caosVar::null(), caosVar::null())) << event;
    for (uint16_t event : {6, 9, 10, 50, 255})
        EXPECT_FALSE(agent->queueScript(event, AgentRef(), caosVar::null(), caosVar::null())) << event;
    // One entry for each of the ten accepted events; the five refused ones must leave nothing in
    // the queue.
    EXPECT_EQ(world.scriptEventQueue.size(), 10u);

    auto scripted = spawn(2, 1, 7); // reaches (2, 1, 0) by fallback
    EXPECT_TRUE(scripted->queueScript(50, AgentRef(), caosVar(4), caosVar("x")));
    const QueuedScript& entry = world.scriptEventQueue.back();
    EXPECT_EQ(entry.event, 50);
    EXPECT_EQ(entry.target.lock(), scripted);
    EXPECT_EQ(entry.p1.getInt(), 4);
    EXPECT_EQ(entry.p2.getString(), "x");
}

TEST_F(WorldTest, EventsCheckTheSenderBeforeAnyScriptRuns) {
    std::string scripts;
    // With a script in place for each event of the table, a false from fireScript can come from
    // the sender check alone and not from a missing script.
    for (int event : {0, 1, 2, 3, 4, 5, 12})
        scripts += "scrp 2 1 1 " + std::to_string(event) + " endm ";
    install(scripts);
    auto creature = spawn<TestCreature>(4, 1, 1);
    auto gadget = spawn(3, 1, 1);

    struct Case {
        uint16_t event;
        Agent* from;
        uint32_t attr;
        uint8_t bhvr;
        bool accepted;
    };
    const Case cases[] = {
        {0, creature.get(), 0, 0, false},
        {0, creature.get(), 0, Agent::bhvrDeactivate, true},
        {1, creature.get(), 0, Agent::bhvrActivate2, false},
        {1, creature.get(), 0, Agent::bhvrActivate1, true},
        {1, gadget.get(), 0, 0, true}, // only creatures are held to BHVR
        {1, nullptr, 0, 0, true},
        {2, creature.get(), 0, Agent::bhvrActivate2, true},
        {3, creature.get(), 0, Agent::bhvrEat, false},
        {3, creature.get(), 0, Agent::bhvrHit, true},
        {4, nullptr, Agent::attrCarryable, Agent::bhvrPickUp, false}, // a pick-up needs a sender
        {4, creature.get(), Agent::attrCarryable, 0, false},
        {4, creature.get(), 0, Agent::bhvrPickUp, true},
        {4, gadget.get(), Agent::attrMouseable, 0, false}, // agents need it carryable
        {4, gadget.get(), Agent::attrCarryable, 0, true},
        {5, nullptr, 0, 0, false}, // a drop needs a sender
        {5, gadget.get(), 0, 0, true},
        {12, creature.get(), 0, Agent::bhvrPickUp, false},
        {12, creature.get(), 0, Agent::bhvrEat, true},
    };
    // A fresh agent per case starts with lastScript at -1, so a refusal can be told from a start
    // by an earlier case. The creature and the gadget outlive the loop because the table holds
    // plain pointers to them.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "event " << c.event << " attr " << c.attr << " bhvr " << int(c.bhvr));
        auto agent = spawn(2, 1, 1);
        agent->attr = c.attr;
        agent->bhvr = c.bhvr;
        EXPECT_EQ(agent->fireScript(c.event, c.from, caosVar::null(), caosVar::null()), c.accepted);
        EXPECT_EQ(agent->lastScript, c.accepted ? c.event : -1);
    }
}

TEST_F(WorldTest, ActivationEventsSetTheActivationStateEvenWithoutAScript) {
    // No script is installed, so fireScript returns false throughout, and actv is the evidence:
    // event 1 sets 1, event 2 sets 2 and event 0 sets 0.
    auto agent = spawn(2, 1, 1);
    EXPECT_FALSE(agent->fireScript(1, nullptr, caosVar::null(), caosVar::null()));
    EXPECT_EQ(agent->actv.getInt(), 1);
    EXPECT_FALSE(agent->fireScript(2, nullptr, caosVar::null(), caosVar::null()));
    EXPECT_EQ(agent->actv.getInt(), 2);
    EXPECT_FALSE(agent->fireScript(0, nullptr, caosVar::null(), caosVar::null()));
    EXPECT_EQ(agent->actv.getInt(), 0);
    // A refused activation changes nothing.
    auto creature = spawn<TestCreature>(4, 1, 1);
    // False would also be returned for the missing script. The refusal shows in actv, which stays
    // 0 where an accepted event 1 would have made it 1.
    EXPECT_FALSE(agent->fireScript(1, creature.get(), caosVar::null(), caosVar::null()));
    EXPECT_EQ(agent->actv.getInt(), 0);
    // A full pool shows that no machine was taken, or at least none was kept, for events that had
    // no script to run.
    EXPECT_EQ(world.vmPool.size(), poolSize);
}

TEST_F(WorldTest, FiringStartsTheScriptWithItsParametersAndRunsOneSlice) {
    install("scrp 2 1 1 7 dbg: asrt _p1_ eq 11 and _p2_ eq \"two\" " + outvs(3) + "endm");
    auto agent = spawn(2, 1, 1);
    auto sender = spawn(2, 1, 2);
    // The capture begins before the start, so the empty text checked at the end covers the
    // parameter assertion in the first slice as well as the rest of the script.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(agent->fireScript(7, sender.get(), caosVar(11), caosVar("two")));
    ASSERT_NE(agent->vm, nullptr);
    EXPECT_EQ(agent->vm->from.getAgent(), sender);
    EXPECT_EQ(agent->vm->owner.lock(), agent);
    EXPECT_EQ(agent->vm->targ.lock(), agent);
    EXPECT_EQ(agent->lastScript, 7);
    // The first slice, given by the start, is a single unit.
    EXPECT_EQ(outv, std::vector<int>{1});
    // The assertion and outv 1 both ran in the first slice; this tick gives a new slice, which is
    // enough for 2 and 3.
    world.tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(outv, (std::vector<int>{1, 2, 3}));
}

TEST_F(WorldTest, TimeSlicesDependOnTheGeneration) {
    struct Case {
        const char* game;
        // Running totals of outv after each tick, not the commands run in that tick. In c2 a slice
        // is one unit, giving 1, 2, 3. In c3 the start gives one unit and later slices five: 1, 1
        // + 5 = 6, 6 + 5 = 11, then the script ends at 12.
        std::vector<size_t> perTick;
    };
    const Case cases[] = {
        {"c2", {1, 2, 3, 4, 5, 6, 7}},
        {"c3", {1, 6, 11, 12, 12, 12, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        useGame(c.game);
        {
            install("scrp 2 1 1 1 " + outvs(12) + "endm");
            // The inner block lets go of the agent before TearDown takes the world apart.
            auto agent = spawn(2, 1, 1);
            queue(*agent, 1);
            std::vector<size_t> seen;
            for (size_t i = 0; i < c.perTick.size(); i++) {
                world.tick();
                seen.push_back(outv.size());
            }
            EXPECT_EQ(seen, c.perTick);
        }
        // Called by hand so that the next game begins afresh: its count has to start at 1 again,
        // and the c2 script is still running after 7 of its 12 commands. The framework calls
        // TearDown once more after the test, so it must bear being repeated.
        TearDown();
    }
}

TEST_F(WorldTest, TheSliceIsRefilledOnlyOnceSpent) {
    install("scrp 2 1 1 1 " + outvs(12) + "endm");
    auto agent = spawn(2, 1, 1);
    queue(*agent, 1);
    world.tick();
    ASSERT_EQ(outv.size(), 1u);
    // Two units are left over by hand. The next tick spends just those, 1 + 2 = 3, and the one
    // after gets a full five, 3 + 5 = 8. Topping up a slice that still had units would reach 8 a
    // tick too early.
    agent->vm->timeslice = 2;
    world.tick();
    EXPECT_EQ(outv.size(), 3u);
    EXPECT_EQ(agent->vm->timeslice, 0);
    world.tick();
    EXPECT_EQ(outv.size(), 8u);
}

TEST_F(WorldTest, ALockedScriptCannotBeInterrupted) {
    install("scrp 2 1 1 1 lock dbg: outv 1 dbg: outv 2 unlk dbg: outv 3 dbg: outv 4 endm "
            "scrp 2 1 1 2 dbg: outv 200 endm");
    auto agent = spawn(2, 1, 1);
    ASSERT_TRUE(agent->fireScript(1, nullptr, caosVar::null(), caosVar::null())); // runs LOCK
    // Remembers the script as well as leaving the machine in place, since a machine can be given
    // another script by its own fireScript.
    auto running = agent->vm->currentscript;
    EXPECT_FALSE(agent->fireScript(2, nullptr, caosVar::null(), caosVar::null()));
    EXPECT_EQ(agent->vm->currentscript, running);
    EXPECT_EQ(agent->lastScript, 1);
    // Five units take it through outv 1, outv 2, UNLK, outv 3 and outv 4, stopping short of endm.
    // The script is thus still running, but unlocked, when event 2 comes next and replaces it.
    world.tick(); // up to and past UNLK
    EXPECT_EQ(outv, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(agent->fireScript(2, nullptr, caosVar::null(), caosVar::null()));
    EXPECT_EQ(outv, (std::vector<int>{1, 2, 3, 4, 200}));
    // Script 2 printed 200 in its starting unit, and this tick reaches its endm. Nothing of script
    // 1 comes back, and the machine is given up.
    world.tick();
    EXPECT_EQ(outv, (std::vector<int>{1, 2, 3, 4, 200}));
    EXPECT_EQ(agent->vm, nullptr);
}

TEST_F(WorldTest, ATimerEventNeverInterruptsARunningScript) {
    install("scrp 2 1 1 1 " + outvs(3) + "endm scrp 2 1 1 9 dbg: outv 9 endm");
    auto agent = spawn(2, 1, 1);
    // Script 1 never locks itself, so the refusal below is down to event 9 itself; another event,
    // such as 2 in the test above, would interrupt an unlocked script.
    ASSERT_TRUE(agent->fireScript(1, nullptr, caosVar::null(), caosVar::null()));
    caosVM* busy = agent->vm;
    EXPECT_FALSE(agent->fireScript(9, nullptr, caosVar::null(), caosVar::null()));
    EXPECT_EQ(agent->vm, busy);
    EXPECT_EQ(agent->lastScript, 1);
    ticks(3);
    EXPECT_EQ(outv, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(agent->vm, nullptr);
    // Once idle the agent takes it.
    EXPECT_TRUE(agent->fireScript(9, nullptr, caosVar::null(), caosVar::null()));
    EXPECT_EQ(outv.back(), 9);
}

TEST_F(WorldTest, ACalledScriptRunsFirstAndItsCallerResumesAfterIt) {
    install("scrp 2 1 1 1 " + outvs(3) + "endm scrp 2 1 1 2 dbg: outv 21 dbg: outv 22 endm");
    auto agent = spawn(2, 1, 1);
    // One unit per tick makes the order of the two scripts visible. With the five units of c3 the
    // callee would print 21 and 22 in a single tick.
    useGame("c2");
    ASSERT_TRUE(agent->fireScript(1, nullptr, caosVar::null(), caosVar::null()));
    caosVM* caller = agent->vm;
    // What CALL does: a second machine runs script 2, the caller waits on the stack.
    caosVM* callee = world.takeVM(agent.get());
    // This is the machine's own fireScript, which goes past the agent's event checks and runs
    // nothing yet: 21 appears only with the first tick after pushVM.
    ASSERT_TRUE(callee->fireScript(agent->findScript(2), false, nullptr));
    // Makes the callee the current machine and moves the caller to vmstack, where it waits with
    // its position kept. When the callee ends, the caller becomes agent->vm again.
    agent->pushVM(callee);
    EXPECT_EQ(agent->vm, callee);
    ASSERT_EQ(agent->vmstack.size(), 1u);
    EXPECT_EQ(agent->vmstack.front(), caller);

    ticks(3); // the callee's two commands, then its end; the caller waits a tick
    EXPECT_EQ(outv, (std::vector<int>{1, 21, 22}));
    EXPECT_EQ(agent->vm, caller);
    EXPECT_TRUE(agent->vmstack.empty());
    ticks(3);
    EXPECT_EQ(outv, (std::vector<int>{1, 21, 22, 2, 3}));
}

TEST_F(WorldTest, AStartedScriptDropsTheSuspendedCallers) {
    install("scrp 2 1 1 1 " + outvs(3) + "endm scrp 2 1 1 2 " + outvs(3) + "endm");
    auto agent = spawn(2, 1, 1);
    ASSERT_TRUE(agent->fireScript(1, nullptr, caosVar::null(), caosVar::null()));
    caosVM* callee = world.takeVM(agent.get());
    ASSERT_TRUE(callee->fireScript(agent->findScript(2), false, nullptr));
    agent->pushVM(callee);
    // Caller and callee hold two machines at this point. The new start must clear the stack and
    // return the spare one, leaving a single machine out of the pool.
    ASSERT_TRUE(agent->fireScript(1, nullptr, caosVar::null(), caosVar::null()));
    EXPECT_TRUE(agent->vmstack.empty());
    EXPECT_EQ(world.vmPool.size(), poolSize - 1);
}

TEST_F(WorldTest, FailedScriptsAreStoppedOrTheAgentKilled) {
    // These tags supply the names in brackets in the reports. Agents without such a tag are
    // reported by their classifier alone, as in the later tests.
    catalogue.setTag("Agent Help 2 1 1", false, 1, {"Ball"});
    catalogue.setTag("Agent Help 4 1 1", false, 1, {"Norn"});
    struct Case {
        const char* what;
        bool autoKill, autoStop, creature;
        // An empty report means that nothing at all may be printed.
        const char* report;
        bool killed;
    };
    const Case cases[] = {
        {"stopped", false, false, false,
         "2 1 1 (Ball) caused an exception during script 9: the test script failed", false},
        {"autokilled", true, false, false,
         "2 1 1 (Ball) was autokilled during script 9 due to: the test script failed", true},
        {"a creature is never autokilled", true, false, true,
         "4 1 1 (Norn) caused an exception during script 9: the test script failed", false},
        {"autostop is silent", false, true, false, "", false},
        {"autostop wins over autokill", true, true, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install("scrp 2 1 1 9 dbg: outv 1 dbg: fail dbg: outv 2 endm "
                "scrp 4 1 1 9 dbg: outv 1 dbg: fail dbg: outv 2 endm");
        // Autostop is looked at first and silences the failure even with autokill on. Autokill
        // comes next but spares creatures, which get the plain exception report.
        world.autoKill = c.autoKill;
        world.autoStop = c.autoStop;
        std::shared_ptr<TestAgent> agent =
            c.creature ? std::shared_ptr<TestAgent>(spawn<TestCreature>(4, 1, 1)) : spawn(2, 1, 1);
        queue(*agent, 9);
        testing::internal::CaptureStderr();
        ticks(2); // started with one unit, failed in the next slice
        std::string err = testing::internal::GetCapturedStderr();
        // The first line; the error's report goes on with its place in the source.
        EXPECT_EQ(err.substr(0, err.find('\n')), c.report);
        if (*c.report) {
            EXPECT_NE(err.find("in file test.cos near line 1"), std::string::npos) << err;
        }
        EXPECT_EQ(outv, std::vector<int>{1}) << "the script went on after its error";
        EXPECT_EQ(agent->isDying(), c.killed);
        // Whichever way the failure is handled, the machine has to leave the agent and return to
        // the pool; otherwise repeated failures would use the pool up.
        EXPECT_EQ(agent->vm, nullptr);
        EXPECT_EQ(world.vmPool.size(), poolSize);
        world.shutdown();
        outv.clear();
    }
}

TEST_F(WorldTest, InvalidAgentErrorsGoToTheAgentsOwnHandler) {
    // Event 255 has a handler for species 1 and none for species 2, so the same error takes both
    // routes in one tick.
    install("scrp 2 1 1 1 dbg: fail dbg: outv 1 endm scrp 2 1 1 255 dbg: outv 255 endm "
            "scrp 2 1 2 1 dbg: fail endm");
    auto handled = spawn(2, 1, 1);
    auto unhandled = spawn(2, 1, 2);
    // The parameter "agent" makes dbg: fail raise the invalid agent error; without it the message
    // is "the test script failed", as in the test above.
    queue(*handled, 1, caosVar("agent"));
    queue(*unhandled, 1, caosVar("agent"));
    testing::internal::CaptureStderr();
    world.tick();
    std::string err = testing::internal::GetCapturedStderr();
    // The handler ran in the same pass; the failing script did not go on.
    EXPECT_EQ(outv, std::vector<int>{255});
    EXPECT_EQ(handled->fired, (std::vector<int>{1, 255}));
    // Only the agent without a handler reports the error.
    EXPECT_EQ(err.rfind("2 1 2 caused an exception during script 1: Invalid agent handle: test\n", 0), 0u)
        << err;
    // Looks for a second report from just behind the first; finding one would mean that the
    // handled agent was reported too.
    EXPECT_EQ(err.find("caused an exception", err.find("caused an exception") + 1), std::string::npos) << err;
}

TEST_F(WorldTest, ErrorsOutsideAScriptAreReportedWithoutTheScript) {
    auto agent = spawn(2, 1, 1);
    testing::internal::CaptureStderr();
    // No script is running, so the report leaves out "during script". The second call differs only
    // by autokill, which changes the wording and kills the agent.
    agent->unhandledException("out of room system at (1.000000, 2.000000)", false);
    world.autoKill = true;
    agent->unhandledException("out of room system at (1.000000, 2.000000)", false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "2 1 1 caused an exception: out of room system at (1.000000, 2.000000)\n"
                   "2 1 1 was autokilled due to: out of room system at (1.000000, 2.000000)\n");
    EXPECT_TRUE(agent->isDying());
}
