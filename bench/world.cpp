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
//
// World_HeadlessProgram runs the scripts as written in the world as the program has it: every
// agent a simple agent drawn by one sprite, the hand over empty space (so that finding the part
// under it passes over every part), a background, and each tick one pass of the engine's main
// loop with the null backends, which ticks the world and then draws its frame.
#include "world/World.h"
#include "backends/null/NullAudioBackend.h"
#include "backends/null/NullBackend.h"
#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "images/creaturesImage.h"
#include "world/Agent.h"
#include "world/Camera.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/Room.h"
#include "world/SimpleAgent.h"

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

/// One 16-bit frame of the size, every pixel the same.
std::shared_ptr<creaturesImage> plainImage(const std::string& name, uint16_t width, uint16_t height) {
    return std::make_shared<creaturesImage>(
        name, if_16bit_565,
        std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(size_t(width) * height * 2, 0x12)},
        std::vector<uint16_t>{width}, std::vector<uint16_t>{height});
}

/// The null backend with a main target that counts the frames finished in it.
class frameCountingBackend : public NullBackend {
public:
    class countingTarget : public NullRenderTarget {
    public:
        uint64_t frames = 0;
        void renderDone() override { frames++; }
    };
    countingTarget target;
    RenderTarget* getMainRenderTarget() override { return &target; }
};

/// The c3 world of the benchmark, taken apart again when it goes. In the program the agents are
/// simple agents and a tick is a pass of the engine's main loop; otherwise they are bare agents
/// and a tick is the world's alone.
class timerWorld {
public:
    timerWorld(bool inst, bool inProgram) : inProgram(inProgram) {
        engine.gametype = "c3";
        engine.version = 3;
        if (inProgram) {
            engine.installBackend(backend);
            engine.audio = std::make_shared<NullAudioBackend>();
            world.gallery.addImage(sprite);
        }
        world.map.reset();
        int32_t metaroom =
            world.map.addMetaRoom(inProgram ? std::make_unique<MetaRoom>(0, 0, worldSize, worldSize,
                                                                         background->getName(), background)
                                            : std::make_unique<MetaRoom>(0, 0, worldSize, worldSize, ""));
        world.map.getMetaRoom(metaroom)->addRoom(
            std::make_shared<Room>(0, worldSize, 0, 0, worldSize, worldSize));

        caosCompiler compiler("c3", "bench.cos");
        std::istringstream in(std::string("scrp 2 8 1 9 ") + (inst ? "inst " : "") + timerCommands + " endm");
        compiler.parse(in);
        compiler.installScripts();

        agents.reserve(agentCount);
        for (int i = 0; i < agentCount; i++) {
            std::shared_ptr<Agent> agent;
            if (inProgram)
                agent = std::make_shared<SimpleAgent>(2, 8, 1, 1000, sprite->getName(), 0);
            else
                agent = std::make_shared<Agent>(2, 8, 1);
            agent->finishInit();
            agent->moveTo(gridX(i), gridY(i));
            agent->timerrate = 1;
            agents.push_back(agent);
        }
        if (inProgram) {
            hand = std::make_shared<PointerAgent>(sprite->getName());
            hand->finishInit();
            world.hand = hand.get();
            hand->moveTo(static_cast<float>(worldSize) - 100.0f, static_cast<float>(worldSize) - 100.0f);
        }
        // The first tick starts every script, the second runs the first one on.
        tick();
        tick();
    }
    ~timerWorld() {
        world.hand = nullptr;
        hand.reset();
        agents.clear();
        world.shutdown();
        world.scriptEventQueue.clear();
        world.vmPool.clear();
        world.scriptorium = std::make_unique<Scriptorium>();
        world.map.reset();
        world.tickCount = world.calendarTicks = 0;
        if (inProgram) {
            engine.camera->floatingAgents.clear();
            engine.backend.reset();
            engine.audio.reset();
        }
    }
    timerWorld(const timerWorld&) = delete;
    timerWorld& operator=(const timerWorld&) = delete;

    void tick() {
        if (inProgram)
            engine.runTick();
        else
            world.tick();
    }

    /// Whether, in two more ticks, every agent's script ran its MVTO (the last command, which
    /// marks the agent placed) and no agent moved. Between ticks a script is never stopped
    /// between its ADDVs and SUBVs, so OV00 and OV01 hold the agent's position. The physics
    /// step moves a placed agent by its velocity, even by none, which places it too; without a
    /// velocity it leaves the agent alone, so that only MVTO places it.
    bool everyScriptRanToItsEnd() {
        for (const std::shared_ptr<Agent>& agent : agents) {
            agent->placed = false;
            agent->velx.reset();
            agent->vely.reset();
        }
        tick();
        tick();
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

    /// In the program: whether every tick so far was followed by its frame.
    bool everyTickWasDrawn() const { return backend->target.frames == world.tickCount; }

private:
    const bool inProgram;
    std::shared_ptr<frameCountingBackend> backend = std::make_shared<frameCountingBackend>();
    std::shared_ptr<creaturesImage> sprite = plainImage("bench", 20, 20);
    // One tile, which the drawing repeats over the metaroom.
    std::shared_ptr<creaturesImage> background = plainImage("benchback", 128, 128);
    // In the order of their grid places.
    std::vector<std::shared_ptr<Agent>> agents;
    std::shared_ptr<PointerAgent> hand;
};

/// The time per agent: the inverse of the agents ticked per second.
void countPerAgent(benchmark::State& state) {
    state.counters["per agent"] =
        benchmark::Counter(static_cast<double>(agentCount),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void World_TimerScripts(benchmark::State& state) {
    timerWorld bench(state.range(0) != 0, false);
    for (auto _ : state)
        bench.tick();
    if (!bench.everyScriptRanToItsEnd()) {
        state.SkipWithError("a timer script did not run to its end");
        return;
    }
    countPerAgent(state);
}

void World_HeadlessProgram(benchmark::State& state) {
    timerWorld bench(false, true);
    for (auto _ : state)
        bench.tick();
    if (!bench.everyTickWasDrawn()) {
        state.SkipWithError("a tick was not followed by its frame");
        return;
    }
    if (!bench.everyScriptRanToItsEnd()) {
        state.SkipWithError("a timer script did not run to its end");
        return;
    }
    countPerAgent(state);
}

// With --benchmark_repetitions the best run is reported too: on a shared machine it is the
// one least disturbed by other work.
double best(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
BENCHMARK(World_TimerScripts)
    ->ArgName("inst")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", best);
BENCHMARK(World_HeadlessProgram)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", best);
} // namespace

BENCHMARK_MAIN();
