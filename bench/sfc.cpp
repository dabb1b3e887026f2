// Reading and building a generated C2 saved world of 300 rooms and 2,000 objects: the
// archive reader, the map with its doors, the installed scripts and every agent with its
// parts, through the real image gallery.
#include "engine/Engine.h"
#include "support/imageWriters.h"
#include "support/sfcWriter.h"
#include "support/tempDir.h"
#include "world/Map.h"
#include "world/SFCFile.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace sfc = testsupport::sfc;

namespace {
constexpr uint32_t roomCount = 300, objectCount = 2000;
// Rooms of 100 by 100 in rows of 80; each has a door to the next one in its row.
constexpr uint32_t roomsPerRow = 80, roomSize = 100;

sfc::SavedWorld benchWorld() {
    sfc::SavedWorld w;
    for (uint32_t i = 0; i < roomCount; i++) {
        sfc::SavedRoom r;
        r.id = i;
        r.left = (i % roomsPerRow) * roomSize;
        r.top = (i / roomsPerRow) * roomSize;
        r.right = r.left + roomSize;
        r.bottom = r.top + roomSize;
        if (i % roomsPerRow != 0)
            r.doors[0].push_back({100, static_cast<uint16_t>(i - 1)});
        if (i % roomsPerRow != roomsPerRow - 1 && i + 1 < roomCount)
            r.doors[2].push_back({100, static_cast<uint16_t>(i + 1)});
        w.rooms.push_back(r);
    }
    // Simple objects in ten classifiers, every tenth object a compound one of three parts.
    for (uint32_t i = 0; i < objectCount; i++) {
        sfc::Object o;
        o.species = static_cast<uint16_t>(i % 10);
        o.unid = i + 1;
        o.variables = {i, i + 1, i + 2};
        if (i % 10 == 0) {
            o.kind = sfc::Kind::Compound;
            for (int32_t p = 0; p < 3; p++) {
                sfc::Entity e;
                e.x = static_cast<int32_t>(i % 8000);
                e.y = 50;
                e.z = 1000 + 10 * static_cast<uint32_t>(p);
                e.relx = 5 * p;
                e.rely = 0;
                o.parts.push_back(e);
            }
        } else {
            o.entity.x = static_cast<int32_t>(i % 8000);
            o.entity.y = 50;
            o.entity.z = 500;
            o.entity.animated = true;
            o.entity.anim = "0123R";
        }
        w.objects.push_back(o);
    }
    for (uint16_t s = 0; s < 10; s++)
        w.scripts.push_back({2, 1, s, 9, "setv obv0 1 addv obv1 2"});
    return w;
}

void BM_ReadAndBuildC2World(benchmark::State& state) {
    testsupport::TempDir data("sfcbench");
    testsupport::Frame16 frame{10, 8, std::vector<uint16_t>(80, 0x1234)};
    testsupport::writeFile(data.path / "Images" / "back.c16", testsupport::c16File({frame}));
    testsupport::writeFile(data.path / "Images" / "spr0.c16",
                           testsupport::c16File({frame, frame, frame, frame}));
    world.dataDirectories = {data.path};
    engine.gametype = "c2";
    engine.version = 2;
    const std::string bytes = sfc::sfcFile(benchWorld());

    for (auto _ : state) {
        std::istringstream in(bytes);
        SFCFile file;
        file.read(in);
        file.buildWorld();
        benchmark::DoNotOptimize(world.agents.size());

        state.PauseTiming();
        // Every room, object and script of the file is in the world.
        if (world.map.rooms.size() != roomCount || world.agents.size() != objectCount ||
            !world.scriptorium->hasScript(2, 1, 9, 9)) {
            state.SkipWithError("the world was not built from the whole file");
            break;
        }
        world.shutdown();
        world.scriptEventQueue.clear();
        world.agentsByUniqueId.clear();
        world.map.reset();
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    world.dataDirectories.clear();
}
BENCHMARK(BM_ReadAndBuildC2World)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
