// World tick throughput: a world of many agents, each with a short timer script and TICK 1,
// through the real world tick, event queue, machine pool, compiler and dispatch.
//
// Every agent stands inside the one room of a metaroom. Its timer script is seven commands
// that read its position into OV00 and OV01, change them there and back, and move it to where
// it already is. How much of it a tick runs depends on the time slices:
//
// - As written (argument "inst" 0): an event script starts with a slice of one command and
//   goes on with five in each agent tick, and a timer event that finds the script running is
//   lost. So each agent runs its script whole every second tick: the first command when the
//   event fires, five in the next tick, the MVTO in the tick after, which then starts the next
//   run. That is 3.5 commands and half an event per agent and tick.
// - With INST in front ("inst" 1): the whole script runs when the event fires, so every tick
//   every agent runs one whole script.
#include "world/World.h"
#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/Room.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int agentCount = 10000;
// The metaroom and its room; the agents stand on a grid well inside it.
constexpr uint32_t worldSize = 4000;
constexpr int gridColumns = 100;
constexpr float gridStep = 30.0f, gridOrigin = 200.0f;

const char* const timerCommands = "setv ov00 posl addv ov00 1 setv ov01 post addv ov01 1 "
                                  "subv ov00 1 subv ov01 1 mvto ov00 ov01";

float gridX(int i) {
    return gridOrigin + gridStep * static_cast<float>(i % gridColumns);
}
float gridY(int i) {
    return gridOrigin + gridStep * static_cast<float>(i / gridColumns);
}

/// The c3 world of the benchmark, taken apart again when it goes.
class timerWorld {
public:
    explicit timerWorld(bool inst) {
        engine.gametype = "c3";
        engine.version = 3;
        world.map.reset();
        int32_t metaroom =
            world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, worldSize, worldSize, "", nullptr, false));
        world.map.getMetaRoom(metaroom)->addRoom(
            std::make_shared<Room>(0, worldSize, 0, 0, worldSize, worldSize));

        caosCompiler compiler("c3", "bench.cos");
        std::istringstream in(std::string("scrp 2 8 1 9 ") + (inst ? "inst " : "") + timerCommands + " endm");
        compiler.parse(in);
        compiler.installScripts();

        agents.reserve(agentCount);
        for (int i = 0; i < agentCount; i++) {
            auto agent = std::make_shared<Agent>(2, 8, 1);
            agent->finishInit();
            agent->moveTo(gridX(i), gridY(i));
            agent->timerrate = 1;
            agents.push_back(agent);
        }
        // The first tick starts every script, the second runs the first one on.
        world.tick();
        world.tick();
    }
    ~timerWorld() {
        agents.clear();
        world.shutdown();
        world.scriptEventQueue.clear();
        world.vmPool.clear();
        world.scriptorium = std::make_unique<Scriptorium>();
        world.map.reset();
        world.tickCount = world.calendarTicks = 0;
    }
    timerWorld(const timerWorld&) = delete;
    timerWorld& operator=(const timerWorld&) = delete;

    /// Whether, in two more ticks, every agent's script ran its MVTO (the last command, which
    /// marks the agent placed) and no agent moved. Between ticks a script is never stopped
    /// between its ADDVs and SUBVs, so OV00 and OV01 hold the agent's position.
    bool everyScriptRanToItsEnd() {
        for (const std::shared_ptr<Agent>& agent : agents)
            agent->placed = false;
        world.tick();
        world.tick();
        for (int i = 0; i < agentCount; i++) {
            const Agent& agent = *agents[static_cast<size_t>(i)];
            const caosVar& ov00 = agent.object_variables[0];
            const caosVar& ov01 = agent.object_variables[1];
            if (!agent.placed || agent.x != gridX(i) || agent.y != gridY(i) || !ov00.hasFloat() ||
                ov00.getFloat() != agent.x || !ov01.hasFloat() || ov01.getFloat() != agent.y)
                return false;
        }
        return true;
    }

private:
    // In the order of their grid places.
    std::vector<std::shared_ptr<Agent>> agents;
};

void World_TimerScripts(benchmark::State& state) {
    timerWorld bench(state.range(0) != 0);
    for (auto _ : state)
        world.tick();
    if (!bench.everyScriptRanToItsEnd()) {
        state.SkipWithError("a timer script did not run to its end");
        return;
    }
    // The time per agent: the inverse of the agents ticked per second.
    state.counters["per agent"] =
        benchmark::Counter(static_cast<double>(agentCount),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// With --benchmark_repetitions the best run is reported too: on a shared machine it is the
// one least disturbed by other work.
BENCHMARK(World_TimerScripts)
    ->ArgName("inst")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
} // namespace

BENCHMARK_MAIN();
