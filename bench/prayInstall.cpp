// Time to install an agent package with PRAY INJT: 20 scripts and 30 compressed FILE blocks of
// 100 KB each, written below the user data directory (target: under 50 ms).
#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "fileformats/prayManager.h"
#include "world/World.h"

#include "support/agentPackage.h"
#include "support/byteFiles.h"
#include "support/tempDir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sstream>

namespace {

constexpr int scriptCount = 20;
constexpr int fileCount = 30;
constexpr size_t fileSize = 100 * 1024;

/// A package whose scripts each set a game variable and install two event scripts, and whose
/// files are sprites of varied bytes, so that they compress as real sprites do rather than to nothing.
testsupport::AgentPackage benchPackage() {
    testsupport::AgentPackage p;
    p.name = "Bench Agent";
    for (int i = 0; i < scriptCount; i++)
        p.scripts.push_back(
            fmt::format("setv game \"bench {0}\" {0}\n"
                        "scrp 3 9 {0} 1\n    setv va00 ov00\n    addv va00 1\n    setv ov00 va00\nendm\n"
                        "scrp 3 9 {0} 9\n    doif ov01 lt 10\n        addv ov01 1\n    endi\nendm\n",
                        i + 1));
    uint32_t seed = 12345;
    for (int i = 0; i < fileCount; i++) {
        std::string data(fileSize, '\0');
        for (char& c : data) {
            seed = seed * 1103515245 + 12345;
            c = static_cast<char>((seed >> 16) & 0x3f); // some repetition, as pixels have
        }
        p.files.push_back({fmt::format("bench{:02}.c16", i), 2, data, true});
    }
    return p;
}

void installAgentPackage(benchmark::State& state) {
    testsupport::TempDir dir("prayinstall-bench");
    testsupport::writeBytes(dir.path / "My Agents/bench.agents",
                            testsupport::agentPackageBytes(benchPackage()));
    engine.gametype = "c3";
    engine.version = 3;
    world.dataDirectories = {dir.path};
    catalogue.setTag("Pray System File Extensions", false, -1, {"agents"});

    caosCompiler compiler("c3", "bench");
    std::istringstream in("setv va00 pray injt \"Bench Agent\" 1 va01");
    compiler.parse(in);
    caosVM vm{AgentRef()};
    for (auto _ : state) {
        state.PauseTiming();
        // Every round starts from an unloaded index and no installed files.
        std::filesystem::remove_all(dir.path / "Images");
        world.praymanager.update();
        state.ResumeTiming();
        vm.runEntirely(compiler.installer);
    }
    size_t installed = 0;
    for (int i = 0; i < fileCount; i++)
        if (std::filesystem::file_size(dir.path / "Images" / fmt::format("bench{:02}.c16", i)) == fileSize)
            installed++;
    if (vm.var[compiler.installer->mapVA(0)].getInt() != 0 || installed != fileCount ||
        !world.scriptorium->hasScript(3, 9, scriptCount, 9))
        state.SkipWithError("the package did not install");
    state.counters["scripts"] = scriptCount;
    state.counters["files"] = fileCount;
    world.praymanager.blocks.clear();
    world.dataDirectories.clear();
}

} // namespace

BENCHMARK(installAgentPackage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
