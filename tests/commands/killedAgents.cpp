// Killed agents seen from CAOS: a killed TARG or OWNR is gone to the very next command, and
// handlers and event scripts that kill the agent they run on or for leave no reference to it.
//
// The agents killed here belong to the world alone and are allocated apart from their
// reference counts, so killing one frees its memory at once: any later read through a
// stale pointer is a use after free, which the sanitizer build reports.
#include "commands/agentCommandsFixture.h"

#include <memory>

using namespace worldtest;

namespace {

class KilledAgents : public AgentCommandsTest {
protected:
    void SetUp() override {
        AgentCommandsTest::SetUp();
        // Machines taken from now on are new ones, with the real handlers.
        world.vmPool.clear();
    }

    /// An agent the world alone owns; the test keeps only a weak reference.
    static std::weak_ptr<Agent> worldOwned(unsigned char family, unsigned char genus, uint16_t species) {
        Agent* agent = new TestAgent(family, genus, species);
        agent->finishInit();
        return agent->weak_from_this();
    }

    /// A shared pointer to the agent that does not own it: `run` makes the agent its
    /// machine's OWNR, and nothing but the world keeps it alive.
    static std::shared_ptr<Agent> unowned(const std::weak_ptr<Agent>& agent) {
        return std::shared_ptr<Agent>(std::shared_ptr<Agent>(), agent.lock().get());
    }
};

TEST_F(KilledAgents, aKilledTargIsGoneToTheNextCommand) {
    const ScriptCase cases[] = {
        {"c3", "rtar 2 1 9 kill targ doif targ eq null outs \"gone\" endi", "gone"},
        {"c2", "rtar 2 1 9 kill targ outv xist targ", "0"},
        {"c3", "rtar 2 1 9 seta va00 targ kill va00 doif targ eq va00 outs \"both gone\" endi", "both gone"},
        {"c3", "rtar 2 1 9 kill targ outv posl", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "rtar 2 1 9 kill targ outv ov00", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "rtar 2 1 9 kill targ setv ov00 1", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "rtar 2 1 9 kill targ mvto 10 20", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "rtar 2 1 9 seta va00 targ kill targ outv avar va00 0",
         "### EXCEPTION: Invalid agent handle: agent"},
        // Killed by the CAOS it runs at once, with its own TARG taken from the caller's.
        {"c3", "rtar 2 1 9 outs caos 1 0 0 0 \"kill targ\" 0 0 va00 doif targ eq null outs \"gone\" endi",
         "gone"},
        {"c3", "rtar 2 1 9 outs caos 1 0 0 0 \"kill targ\" 0 0 va00 outv post",
         "### EXCEPTION: Invalid agent handle: targ"},
        {"c2", "rtar 2 1 9 kill targ setv obv0 1", "### EXCEPTION: Invalid agent handle: targ"},
    };
    auto runner = spawn(2, 1, 1);
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << ": " << c.script);
        useGame(c.game);
        world.vmPool.clear();
        std::weak_ptr<Agent> victim = worldOwned(2, 1, 9);
        EXPECT_EQ(condition(run(c.script, runner)), c.expected);
        EXPECT_TRUE(victim.expired()) << "the victim was not freed";
        world.tick(); // drops the emptied element of the agent list
    }
}

TEST_F(KilledAgents, aScriptKillingItsOwnerIsGoneToItsNextCommand) {
    // The machine is not the agent's own, so the script goes on after the KILL.
    const ScriptCase cases[] = {
        {"c3", "kill ownr doif ownr eq null doif targ eq null outs \"gone\" endi endi", "gone"},
        {"c3", "kill ownr outv mv00", "### EXCEPTION: Invalid agent handle: owner"},
        {"c3", "kill ownr setv mv00 1", "### EXCEPTION: Invalid agent handle: owner"},
        {"c3", "kill ownr outv posx", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "kill ownr call 1 0 0", "### EXCEPTION: Invalid agent handle: owner"},
        {"c3", "targ null kill ownr ttar 0 0 0", "### EXCEPTION: Invalid agent handle: owner"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << ": " << c.script);
        std::weak_ptr<Agent> owner = worldOwned(2, 1, 9);
        EXPECT_EQ(condition(run(c.script, unowned(owner))), c.expected);
        EXPECT_TRUE(owner.expired()) << "the owner was not freed";
        world.tick();
    }
}

TEST_F(KilledAgents, eventScriptsThatKillTheirOwnerOrTargStopThere) {
    // The timer script of 2 1 9 runs one command when it fires and kills its agent in the
    // agent's next tick. The activation script of 2 1 8 runs whole when it fires, in the
    // dispatch of the events: it kills another agent and then reads it as TARG, which fails.
    install("scrp 2 1 9 9 setv mv00 1 kill ownr setv mv01 2 endm "
            "scrp 2 1 8 1 inst rtar 2 1 7 kill targ outv posl endm");
    std::weak_ptr<Agent> selfKiller = worldOwned(2, 1, 9);
    std::weak_ptr<Agent> killer = worldOwned(2, 1, 8);
    std::weak_ptr<Agent> victim = worldOwned(2, 1, 7);
    selfKiller.lock()->timerrate = 1;
    killer.lock()->queueScript(1, AgentRef(), caosVar::null(), caosVar::null());

    testing::internal::CaptureStderr();
    world.tick();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(victim.expired());
    EXPECT_NE(errors.find("2 1 8 caused an exception during script 1: Invalid agent handle: targ"),
              std::string::npos)
        << errors;
    ASSERT_FALSE(selfKiller.expired());
    EXPECT_EQ(selfKiller.lock()->object_variables[0].getInt(), 1);

    world.tick();
    EXPECT_TRUE(selfKiller.expired());
    ASSERT_FALSE(killer.expired());
    EXPECT_FALSE(killer.lock()->vm) << "the failed script was stopped";
    // Both scripts ran on the one machine the pool made, each after the other was done.
    EXPECT_EQ(world.vmPool.size(), 1u) << "the machine is back in the pool";
    killer.lock()->kill();
    world.tick();
    EXPECT_TRUE(world.agents.empty());
}

TEST_F(KilledAgents, aDropScriptKillingTheCarrierLeavesTheDropperGone) {
    // DROP runs the carried agent's drop script at once; here it kills the agent dropping it,
    // TARG of the machine that runs DROP.
    install("scrp 2 1 5 5 kill from endm");
    auto carried = spawn(2, 1, 5);
    std::weak_ptr<Agent> carrier = worldOwned(2, 1, 4);
    carrier.lock()->carrying = AgentRef(carried);
    carried->carriedby = AgentRef(carrier.lock());
    auto runner = spawn(2, 1, 1);
    EXPECT_EQ(run("rtar 2 1 4 drop doif targ eq null outs \"gone\" endi", runner), "gone");
    EXPECT_EQ(carried->fired, std::vector<int>{5});
    EXPECT_TRUE(carrier.expired());
}

} // namespace
