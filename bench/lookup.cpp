// Data-file lookups in a data directory the size of a game install: 5,000 sprites in Images,
// looked up as the engine does (a missing name, a name in another case, an exact name, and a
// wildcard listing) within one tick, each checked for the answer it must give and for being
// answered without listing the directories again.
#include "fileformats/directoryIndex.h"
#include "fileformats/fileLookup.h"
#include "support/byteFiles.h"
#include "support/tempDir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int fileCount = 5000;

/// A game directory and a user directory; the game's Images holds `fileCount` sprites spelt in
/// mixed case, as the games ship them. The directories' modification times are put an hour
/// back, as an installed game's are, so that no lookup takes them for ones still being written.
struct lookupData {
    testsupport::TempDir game{"lookup-bench-game"};
    testsupport::TempDir user{"lookup-bench-user"};
    std::vector<fs::path> dataDirectories{game.path, user.path};

    lookupData() {
        for (int i = 0; i < fileCount; i++)
            testsupport::writeBytes(game.path / "Images" / fmt::format("A{:02}{}.C16", i % 100, i), "");
        fs::create_directories(user.path / "Images");
        auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const fs::path& directory : {game.path, game.path / "Images", user.path, user.path / "Images"})
            fs::last_write_time(directory, anHourAgo);
        // The directories are listed here, once, as the engine's first lookups list them.
        findFilesInDataDirectories(dataDirectories, "Images/", "*");
    }
};

lookupData& data() {
    static lookupData shared;
    return shared;
}

/// Fails the benchmark when its lookups listed a directory instead of answering from memory.
void checkListings(benchmark::State& state, uint64_t readsBefore) {
    uint64_t reads = directoryIndex().listingsRead() - readsBefore;
    if (reads != 0)
        state.SkipWithError(fmt::format("the lookups listed directories {} times", reads).c_str());
}

/// Looks `name` up in both data directories each iteration, within one world tick; the answer
/// must be `expected`. `everyTick`: each lookup is the first of a new tick, so it checks the
/// directories' modification times, as every lookup outside a tick does.
void lookUp(benchmark::State& state, const std::string& name, const fs::path& expected,
            bool everyTick = false) {
    lookupData& d = data();
    uint64_t readsBefore = directoryIndex().listingsRead();
    std::string found;
    {
        DirectoryIndexTick tick;
        for (auto _ : state) {
            if (everyTick) {
                directoryIndex().endTick();
                directoryIndex().beginTick();
            }
            found = findFileInDataDirectories(d.dataDirectories, name);
            benchmark::DoNotOptimize(found);
        }
    }
    if (found != expected.string())
        state.SkipWithError(("looking up " + name + " gave \"" + found + "\"").c_str());
    checkListings(state, readsBefore);
}

void BM_LookupMiss(benchmark::State& state) {
    lookUp(state, "Images/b0017.c16", {});
}

void BM_LookupMissFirstInTick(benchmark::State& state) {
    lookUp(state, "Images/b0017.c16", {}, true);
}

void BM_LookupOtherCase(benchmark::State& state) {
    lookUp(state, "images/a744174.c16", data().game.path / "Images" / "A744174.C16");
}

void BM_LookupExactName(benchmark::State& state) {
    lookUp(state, "Images/A744174.C16", data().game.path / "Images" / "A744174.C16");
}

void BM_WildcardListing(benchmark::State& state) {
    lookupData& d = data();
    uint64_t readsBefore = directoryIndex().listingsRead();
    size_t found = 0;
    {
        DirectoryIndexTick tick;
        for (auto _ : state) {
            found = findFilesInDataDirectories(d.dataDirectories, "Images/", "a17*.c16").size();
            benchmark::DoNotOptimize(found);
        }
    }
    if (found != fileCount / 100)
        state.SkipWithError(fmt::format("the wildcard listing found {} files", found).c_str());
    checkListings(state, readsBefore);
}

} // namespace

BENCHMARK(BM_LookupMiss);
BENCHMARK(BM_LookupMissFirstInTick);
BENCHMARK(BM_LookupOtherCase);
BENCHMARK(BM_LookupExactName);
BENCHMARK(BM_WildcardListing);

BENCHMARK_MAIN();
