// Agent physics throughput: 1,000 c2e agents falling and colliding in a metaroom of 100 rooms,
// through the real world tick.
//
// The rooms form a 10 x 10 grid of 200-pixel squares. Side by side rooms share an open door,
// so agents cross between them; the doors between a room and the one below are closed, so
// every floor holds. Each agent has a 16 x 16 box, suffers collisions and physics, and starts
// with a sideways speed; some bounce fully, some lose half their speed, some none. An agent
// that has come to rest is thrown up again after the tick, so that every tick walks every
// agent's four test points through the rooms.
#include "caos/Scriptorium.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/Room.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr int gridSize = 10;
constexpr uint32_t roomSize = 200;
constexpr int fallers = 1000;

/// The c3 world of the benchmark, taken apart again when it goes.
class fallingWorld {
public:
    fallingWorld() {
        engine.gametype = "c3";
        engine.version = 3;
        world.map.reset();
        int32_t id = world.map.addMetaRoom(
            std::make_unique<MetaRoom>(0, 0, gridSize * roomSize, gridSize * roomSize, "", nullptr, false));
        MetaRoom& m = *world.map.getMetaRoom(id);
        std::vector<std::shared_ptr<Room>> grid;
        for (int row = 0; row < gridSize; row++) {
            for (int column = 0; column < gridSize; column++) {
                const uint32_t left = column * roomSize, top = row * roomSize;
                auto room =
                    std::make_shared<Room>(left, left + roomSize, top, top, top + roomSize, top + roomSize);
                m.addRoom(room);
                grid.push_back(room);
            }
        }
        for (int row = 0; row < gridSize; row++) {
            for (int column = 0; column < gridSize; column++) {
                const auto& room = grid[static_cast<size_t>(row * gridSize + column)];
                if (column + 1 < gridSize)
                    Map::setDoor(room, grid[static_cast<size_t>(row * gridSize + column + 1)], 100);
                if (row + 1 < gridSize)
                    Map::setDoor(room, grid[static_cast<size_t>((row + 1) * gridSize + column)], 0);
            }
        }

        agents.reserve(fallers);
        for (int i = 0; i < fallers; i++) {
            auto agent = std::make_shared<Agent>(2, 8, 1);
            agent->finishInit();
            agent->attr = Agent::attrSufferCollisions | Agent::attrSufferPhysics;
            agent->has_custom_core = true;
            agent->custom_core[2] = agent->custom_core[3] = 16;
            agent->elas = i % 3 == 0 ? 100 : i % 3 == 1 ? 50 : 0;
            // Ten to a room, spread over its width at different heights.
            const int room = i % (gridSize * gridSize), slot = i / (gridSize * gridSize);
            const float left = static_cast<float>((room % gridSize) * roomSize);
            const float top = static_cast<float>((room / gridSize) * roomSize);
            agent->moveTo(left + 10.0f + 17.0f * static_cast<float>(slot),
                          top + 20.0f + 13.0f * static_cast<float>(slot));
            agent->velx = caosVar(static_cast<float>(i % 11) - 5.0f);
            agents.push_back(agent);
        }
    }
    ~fallingWorld() {
        agents.clear();
        world.shutdown();
        world.scriptEventQueue.clear();
        world.vmPool.clear();
        world.scriptorium = std::make_unique<Scriptorium>();
        world.map.reset();
        world.tickCount = world.calendarTicks = 0;
    }
    fallingWorld(const fallingWorld&) = delete;
    fallingWorld& operator=(const fallingWorld&) = delete;

    /// Throws the agents that came to rest up again; how many there were.
    int relaunch() {
        int count = 0;
        for (size_t i = 0; i < agents.size(); i++) {
            Agent& agent = *agents[i];
            if (agent.falling)
                continue;
            agent.falling = true;
            agent.vely = caosVar(-6.0f);
            agent.velx = caosVar(static_cast<float>(i % 11) - 5.0f);
            count++;
        }
        return count;
    }
    /// Every agent's position, in the order of `agents`.
    std::vector<std::pair<float, float>> positions() const {
        std::vector<std::pair<float, float>> out;
        for (const auto& agent : agents)
            out.emplace_back(agent->x, agent->y);
        return out;
    }
    /// Whether every agent is still inside the metaroom: none fell out of the room system.
    bool allInside() const {
        for (const auto& agent : agents) {
            if (agent->displaycore || !world.map.roomAt(agent->x + 8.0f, agent->y + 8.0f))
                return false;
        }
        return true;
    }

private:
    std::vector<std::shared_ptr<Agent>> agents;
};

void World_FallingAgents(benchmark::State& state) {
    fallingWorld bench;
    const std::vector<std::pair<float, float>> start = bench.positions();
    int64_t relaunched = 0;
    for (auto _ : state) {
        world.tick();
        relaunched += bench.relaunch();
    }
    if (!bench.allInside()) {
        state.SkipWithError("an agent left the room system");
        return;
    }
    // Every agent starts in the air, so physics moves each one from the first tick on.
    const std::vector<std::pair<float, float>> end = bench.positions();
    for (size_t i = 0; i < start.size(); i++) {
        if (start[i] == end[i]) {
            state.SkipWithError("an agent never moved");
            return;
        }
    }
    state.counters["relaunched/tick"] =
        benchmark::Counter(static_cast<double>(relaunched) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * fallers);
}
// With --benchmark_repetitions the best run is reported too, the one least disturbed by other
// work on a shared machine.
BENCHMARK(World_FallingAgents)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

} // namespace

BENCHMARK_MAIN();
