// The hand's tick among many parts: every tick it finds the part under its hotspot, which
// walks the parts front to back until one is hit.
//
// 5,000 simple agents of a 20 x 20 sprite stand on a grid in a c3 metaroom, each in its own
// plane. Argument 0 puts the hotspot over empty space, so the walk passes over every part;
// argument 1 puts it over the agent in the backmost plane, which is found last.
#include "engine/Engine.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/Camera.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/Room.h"
#include "world/SimpleAgent.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr int partCount = 5000;
constexpr int gridColumns = 100;
constexpr float gridStep = 30.0f, gridOrigin = 100.0f;

/// The c3 world of the benchmark, taken apart again when it goes.
class handWorld {
public:
    handWorld() {
        engine.gametype = "c3";
        engine.version = 3;
        testsupport::Frame16 frame{20, 20, std::vector<uint16_t>(400, 0x1234)};
        testsupport::writeFile(data.path / "Images" / "bench.c16", testsupport::c16File({frame}));
        world.dataDirectories = {data.path};
        world.map.reset();
        const int32_t metaroom =
            world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 4000, 4000, "", nullptr, false));
        world.map.getMetaRoom(metaroom)->addRoom(std::make_shared<Room>(0, 4000, 0, 0, 4000, 4000));

        agents.reserve(partCount);
        for (int i = 0; i < partCount; i++) {
            auto agent = std::make_shared<SimpleAgent>(2, 8, 1, 1000 + i, "bench", 0);
            agent->finishInit();
            agent->x = gridOrigin + gridStep * static_cast<float>(i % gridColumns);
            agent->y = gridOrigin + gridStep * static_cast<float>(i / gridColumns);
            agents.push_back(agent);
        }
        hand = std::make_shared<PointerAgent>("bench");
        hand->finishInit();
        world.hand = hand.get();
    }
    ~handWorld() {
        world.hand = nullptr;
        hand.reset();
        agents.clear();
        world.shutdown();
        world.scriptEventQueue.clear();
        world.dataDirectories.clear();
        engine.camera->floatingAgents.clear();
    }
    handWorld(const handWorld&) = delete;
    handWorld& operator=(const handWorld&) = delete;

    testsupport::TempDir data{"benchhand"};
    std::vector<std::shared_ptr<Agent>> agents;
    std::shared_ptr<PointerAgent> hand;
};

void BM_HandTick(benchmark::State& state) {
    handWorld w;
    if (state.range(0) == 0) {
        w.hand->x = 3900;
        w.hand->y = 3900;
    } else {
        w.hand->x = w.agents.front()->x + 5;
        w.hand->y = w.agents.front()->y + 5;
    }
    for (auto _ : state) {
        w.hand->tick();
        benchmark::DoNotOptimize(w.hand->lastPartId);
    }
    // The walk found what lies under the hotspot.
    const Agent* expected = state.range(0) == 0 ? nullptr : w.agents.front().get();
    if (w.hand->lastAgent.get() != expected)
        state.SkipWithError("the hand found the wrong part under its hotspot");
    state.SetLabel(state.range(0) == 0 ? "over nothing" : "over the backmost part");
}
BENCHMARK(BM_HandTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
