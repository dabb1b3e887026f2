// Time to index 1,000 PRAY files with the world's PRAY manager (target: under 100 ms).
#include "fileformats/Catalogue.h"
#include "fileformats/prayManager.h"

#include "support/byteFiles.h"
#include "support/prayWriter.h"
#include "support/tempDir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

// Generates a directory of agent files on first use, then times repeated updates of one PRAY
// manager over it. The files are written before the timed loop starts, so generating them does not
// count towards the result. After the loop the number of indexed blocks is checked, and a wrong
// count reports an error.
constexpr int fileCount = 1000;

/// A "My Agents/" of agent files as the games ship them: an agent block of compressed tags with
/// scripts, a compressed sprite and a stored sound.
const testsupport::TempDir& agentFiles() {
    static testsupport::TempDir dir("pray-bench");
    static bool made = false;
    // The benchmark library may call the benchmark function several times while it settles the
    // iteration count; later calls reuse the files.
    if (!made) {
        for (int i = 0; i < fileCount; i++) {
            // Zero padding gives each file its own names of equal length: 7 becomes "Agent 0007",
            // with a0007.c16 and a0007.wav.
            std::string agent = fmt::format("Agent {:04}", i);
            testsupport::PrayTags tags;
            tags.integers = {{"Agent Type", 0}, {"Script Count", 2}, {"Dependency Count", 2}};
            tags.strings = {{"Agent Description", "A generated agent for timing the index"},
                            {"Script 1", std::string(2000, 's')},
                            {"Script 2", std::string(500, 't')},
                            {"Dependency 1", fmt::format("a{:04}.c16", i)},
                            {"Dependency 2", fmt::format("a{:04}.wav", i)}};
            std::string bytes = testsupport::prayFileBytes(
                {testsupport::prayBlockBytes("AGNT", agent, testsupport::prayTagData(tags), true),
                 testsupport::prayBlockBytes("FILE", fmt::format("a{:04}.c16", i), std::string(4096, 'p'),
                                             true),
                 testsupport::prayBlockBytes("FILE", fmt::format("a{:04}.wav", i), std::string(1024, 'w'))});
            testsupport::writeBytes(dir.path / fmt::format("My Agents/agent{:04}.agents", i), bytes);
        }
        // Set only after the loop, so an exception part way leaves it false and a later call
        // writes every file again.
        made = true;
    }
    return dir;
}

void indexPrayFiles(benchmark::State& state) {
    std::vector<std::filesystem::path> dataDirectories = {agentFiles().path};
    catalogue.setTag("Pray System File Extensions", false, -1, {"agents", "creature", "family"});
    prayManager manager(dataDirectories);
    for (auto _ : state) {
        manager.update();
        benchmark::DoNotOptimize(manager.blocks.size());
    }
    // Each file holds one AGNT and two FILE blocks, so 1,000 files must give 3,000.
    if (manager.blocks.size() != 3 * fileCount)
        state.SkipWithError("the index is missing blocks");
    state.counters["files"] = fileCount;
}

} // namespace

BENCHMARK(indexPrayFiles)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
