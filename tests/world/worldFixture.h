// The world tests' fixture: a clean world per test, agents made in C++, CAOS installed
// through the real compiler, and stand-ins for a few commands the tests lean on.
#pragma once

#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "caos/dialect.h"
#include "creatures/CreatureAgent.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "world/Agent.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace worldtest {

/// Numbers written by DBG: OUTV in the machines the world hands out, in order.
inline std::vector<int> outv;

/// The handlers of a few commands that these tests use but do not test: DBG: OUTV records
/// its number, DBG: FAIL throws (an invalid-agent error when _P1_ is the string "agent"),
/// KILL kills its agent and OWNR gives the owner. Everything else is the real dispatch.
inline void testDispatch(caosVM& vm, int number) {
    static const int outvNumber = findDialect("c3")->find("cmd dbg: outv")->dispatchNumber;
    static const int failNumber = findDialect("c3")->find("cmd dbg: fail")->dispatchNumber;
    static const int killNumber = findDialect("c3")->find("cmd kill")->dispatchNumber;
    static const int ownrNumber = findDialect("c3")->find("expr ownr")->dispatchNumber;
    if (number == outvNumber) {
        outv.push_back(vm.popInt());
    } else if (number == failNumber) {
        if (vm._p_[0].hasString() && vm._p_[0].getString() == "agent")
            throw invalidAgentException("Invalid agent handle: test");
        throw caosException("the test script failed");
    } else if (number == killNumber) {
        AgentRef victim = vm.popAgent();
        valid_agent(victim);
        victim.lock()->kill();
    } else if (number == ownrNumber) {
        vm.setResult(caosVar(vm.owner));
    } else {
        dispatchCAOS(vm, number);
    }
}

/// An agent without parts that records the events it accepted and its ticks.
class TestAgent : public Agent {
public:
    using Agent::Agent;
    std::vector<int> fired;
    int ticked = 0;
    /// Called with every event the agent accepts.
    std::function<void(uint16_t)> onFire;

    bool fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) override {
        bool accepted = Agent::fireScript(event, from, std::move(p1), std::move(p2));
        if (accepted) {
            fired.push_back(event);
            if (onFire)
                onFire(event);
        }
        return accepted;
    }
    void tick() override {
        ticked++;
        Agent::tick();
    }
};

class TestCreature : public TestAgent, public CreatureAgent {
public:
    using TestAgent::TestAgent;
    Agent* asAgent() override { return this; }
};

/// Resets the world, the engine's generation and the catalogue around each test.
class WorldTest : public ::testing::Test {
protected:
    /// Machines the pool starts with; they carry the test dispatch.
    static constexpr size_t poolSize = 16;

    void SetUp() override { useGame("c3"); }

    void TearDown() override {
        world.shutdown();
        world.scriptEventQueue.clear();
        world.vmPool.clear();
        world.scriptorium = std::make_unique<Scriptorium>();
        world.agentsByUniqueId.clear();
        world.variables.clear();
        world.dataDirectories.clear();
        world.selectedCreature.clear();
        world.history.clear();
        world.quitRequested = false;
        world.autoKill = world.autoStop = false;
        world.tickCount = world.calendarTicks = 0;
        world.timeOfDay = world.dayInSeason = world.season = world.year = 0;
        world.tickInterval = 50;
        engine.stoprequested = false;
        engine.gametype.clear();
        engine.version = 0;
        catalogue.reset();
        outv.clear();
    }

    /// Switches the generation; the pool is filled afresh with machines of the test dispatch.
    void useGame(const std::string& gametype) {
        engine.gametype = gametype;
        engine.version = gametype == "c1" ? 1 : gametype == "c2" ? 2 : 3;
        world.vmPool.clear();
        for (size_t i = 0; i < poolSize; i++) {
            auto vm = std::make_unique<caosVM>(AgentRef());
            vm->dispatcher = &testDispatch;
            world.vmPool.push_back(std::move(vm));
        }
    }

    /// Compiles CAOS text in the game's dialect and installs its event scripts.
    static void install(const std::string& text) {
        caosCompiler compiler(engine.gametype, "test.cos");
        std::istringstream in(text);
        compiler.parse(in);
        compiler.installScripts();
    }

    /// A test agent in the world.
    template <class T = TestAgent>
    static std::shared_ptr<T> spawn(unsigned char family, unsigned char genus, uint16_t species) {
        auto agent = std::make_shared<T>(family, genus, species);
        agent->finishInit();
        return agent;
    }

    static void ticks(int n) {
        for (int i = 0; i < n; i++)
            world.tick();
    }
};

} // namespace worldtest
