// Time from launch to "* Done startup." of a headless engine: on the sample world the build
// generates, on a copy of it with 5,000 more files in Images (target: within twice the
// sample world's time), and on a data directory with 200 bootstrap files and 1,000 PRAY
// files (target: under 500 ms in an optimised build).
#include "support/bodyData.h"
#include "support/byteFiles.h"
#include "support/imageWriters.h"
#include "support/prayWriter.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>

namespace {

constexpr int bootstrapStages = 10, filesPerStage = 20, prayFileCount = 1000;
constexpr int extraImages = 5000;

/// One bootstrap file: event scripts for the scriptorium and an installation script that
/// computes a little, as the games' bootstrap files do.
std::string bootstrapFile(int stage, int file) {
    std::string text = fmt::format("* Bootstrap stage {}, file {}\n", stage, file);
    text += "SETV VA00 0\nREPS 20\n  ADDV VA00 3\n  DOIF VA00 GT 30\n    SUBV VA00 7\n  ENDI\nREPE\n";
    text += "SETS VA01 \"generated\"\nADDS VA01 \" text\"\nSETV VA02 STRL VA01\n";
    for (int event = 1; event <= 4; event++) {
        text += fmt::format("SCRP 2 {} {} {}\n", stage + 1, file + 1, event);
        text += "  SETV VA00 0\n  REPS 10\n    ADDV VA00 1\n    DOIF VA00 EQ 5\n      SETV VA01 VA00\n"
                "    ELSE\n      MULV VA01 2\n    ENDI\n  REPE\nENDM\n";
    }
    return text;
}

const testsupport::TempDir& dataDirectory() {
    static testsupport::TempDir dir("startup-bench");
    static bool made = false;
    if (made)
        return dir;
    testsupport::writeBytes(dir.path / "Catalogue" / "System.catalogue",
                            "TAG \"Pray System File Extensions\"\n\"agents\"\n\"creature\"\n\"family\"\n");
    testsupport::writeBytes(dir.path / "Bootstrap" / "000 Map" / "map.cos",
                            "MAPD 2000 1000\nSETV VA00 ADDM 0 0 1024 640 \"bench\"\n"
                            "SETV VA01 ADDR VA00 0 1023 0 0 639 639\nRTYP VA01 1\n");
    std::filesystem::create_directories(dir.path / "Backgrounds");
    testsupport::writeFile(dir.path / "Backgrounds" / "bench.blk",
                           testsupport::blkFile(8, 5, std::vector<uint16_t>(8 * 128 * 5 * 128, 0x1234)));
    // The map takes a place in the first stage and the check in the last.
    for (int stage = 0; stage < bootstrapStages; stage++)
        for (int file = 0; file < filesPerStage - (stage == 0 || stage == bootstrapStages - 1 ? 1 : 0);
             file++)
            testsupport::writeBytes(dir.path / "Bootstrap" / fmt::format("{:03} Stage", stage + 1) /
                                        fmt::format("file{:02}.cos", file),
                                    bootstrapFile(stage, file));
    // Run last: every bootstrap file installed its scripts and every PRAY file was indexed.
    testsupport::writeBytes(dir.path / "Bootstrap" / fmt::format("{:03} Stage", bootstrapStages) /
                                "zz check.cos",
                            fmt::format("DBG: ASRT SORQ 2 1 1 1 EQ 1\nDBG: ASRT SORQ 2 {} {} 4 EQ 1\n"
                                        "DBG: ASRT PRAY COUN \"AGNT\" EQ {}\n",
                                        bootstrapStages, filesPerStage - 1, prayFileCount));
    for (int i = 0; i < prayFileCount; i++) {
        testsupport::PrayTags tags;
        tags.integers = {{"Agent Type", 0}, {"Script Count", 1}, {"Dependency Count", 1}};
        tags.strings = {{"Agent Description", "A generated agent"},
                        {"Script 1", std::string(1500, 's')},
                        {"Dependency 1", fmt::format("a{:04}.c16", i)}};
        std::string bytes =
            testsupport::prayFileBytes({testsupport::prayBlockBytes("AGNT", fmt::format("Agent {:04}", i),
                                                                    testsupport::prayTagData(tags), true),
                                        testsupport::prayBlockBytes("FILE", fmt::format("a{:04}.c16", i),
                                                                    std::string(4096, 'p'), true)});
        testsupport::writeBytes(dir.path / "My Agents" / fmt::format("agent{:04}.agents", i), bytes);
    }
    made = true;
    return dir;
}

/// The sample world copied, with `extraImages` more files in its Images named as body parts
/// of other breeds than its own.
const testsupport::TempDir& crowdedSampleWorld() {
    static testsupport::TempDir dir("startup-crowded");
    static bool made = false;
    if (made)
        return dir;
    std::filesystem::copy(BRAMVEL_SAMPLE_WORLD, dir.path, std::filesystem::copy_options::recursive);
    testsupport::writeBodyPartStandIns(dir.path, 1, extraImages);
    made = true;
    return dir;
}

/// Why the run is not a finished start-up, or "" when it is one: the program failed, did not
/// reach "* Done startup." or reported a fatal error. Warnings are no failure.
std::string startUpFault(const testsupport::ProgramResult& r) {
    if (r.exitCode != 0)
        return "exit code " + std::to_string(r.exitCode);
    if (r.out.find("* Done startup.") == std::string::npos)
        return "no \"* Done startup.\"";
    if (r.err.find("Fatal exception encountered") != std::string::npos)
        return "a fatal error";
    return "";
}

/// Starts the engine on the data directory once an iteration. `bootstrapChecked`: a
/// bootstrap file that fails is a failure too, for data directories whose bootstrap checks
/// that the work was done.
void startUp(benchmark::State& state, const std::filesystem::path& data, bool bootstrapChecked) {
    testsupport::TempDir home("startup-home");
    setenv("HOME", home.path.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    std::vector<std::string> arguments = {"-k", "null", "-o",          "null",   "-g",
                                          "c3", "-d",   data.string(), "--norun"};
    for (auto _ : state) {
        testsupport::ProgramResult r = testsupport::runProgram(BRAMVEL_PROGRAM, arguments, home.path);
        std::string fault = startUpFault(r);
        if (fault.empty() && bootstrapChecked && r.err.find("failed due to exception") != std::string::npos)
            fault = "a bootstrap file failed";
        if (!fault.empty()) {
            state.SkipWithError(("start-up failed (" + fault + "): " + r.out + r.err).c_str());
            break;
        }
    }
}

void startUpSampleWorld(benchmark::State& state) {
    startUp(state, BRAMVEL_SAMPLE_WORLD, false);
}

void startUpSampleWorldWithManyImages(benchmark::State& state) {
    startUp(state, crowdedSampleWorld().path, false);
    state.counters["extra Images files"] = extraImages;
}

void startUpGeneratedWorld(benchmark::State& state) {
    startUp(state, dataDirectory().path, true);
    state.counters["bootstrap files"] = bootstrapStages * filesPerStage;
    state.counters["PRAY files"] = prayFileCount;
}

} // namespace

BENCHMARK(startUpSampleWorld)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(startUpSampleWorldWithManyImages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(startUpGeneratedWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
