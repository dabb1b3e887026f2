// Hatching a c2e creature: GENE LOAD and NEW: CREA run as CAOS through the real compiler and
// machine, from a generated genome file of 545 genes to a skeletal Norn with its brain, its
// organs and the body-part sprites and body data of its breed. Once with only the body's own
// files in Images and once with 5,000 more files there, the body parts of other breeds as a
// game's Images folder holds them (target: at most 1.5 times the first, and under 3 ms).
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "creatures/Creature.h"
#include "creatures/SkeletalCreature.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "world/Agent.h"
#include "world/World.h"

#include "gameGenomes.h"
#include "support/bodyData.h"
#include "support/tempDir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// The breed of every body region of the hatched Norn ('c').
constexpr uint8_t hatchBreed = 2;
constexpr size_t expectedLobes = 14, expectedOrgans = 18;

class HatchEgg : public Agent {
public:
    using Agent::Agent;
};

/// A data directory with the genome "Genetics/hatch.gen", both sexes of the Norn's body at
/// the hatchling stage, and `extraImages` more files in Images named as the body parts of the
/// breeds from 'd' on.
const testsupport::TempDir& hatchDirectory(int extraImages) {
    static std::map<int, std::unique_ptr<testsupport::TempDir>> made;
    std::unique_ptr<testsupport::TempDir>& dir = made[extraImages];
    if (dir)
        return *dir;
    dir = std::make_unique<testsupport::TempDir>("hatch-bench");
    std::filesystem::create_directories(dir->path / "Genetics");
    {
        std::ofstream out(dir->path / "Genetics" / "hatch.gen", std::ios::binary);
        out << *benchgenomes::creatureGenome(hatchBreed);
        if (!out)
            throw std::runtime_error("could not write the genome");
    }
    testsupport::writeCreatureBody(dir->path, "c3", 0, hatchBreed, 0, false);
    testsupport::writeCreatureBody(dir->path, "c3", 0, hatchBreed, 0, true);
    testsupport::writeBodyPartStandIns(dir->path, hatchBreed + 1, extraImages);
    return *dir;
}

/// Why the hatched creature is not what the genome makes, or "" when it is: a skeletal
/// creature with the genome's lobes and organs, every body part's sprite and body data
/// loaded, and the egg's slot emptied.
std::string hatchFault(Agent* hatched, Agent& egg) {
    auto* body = dynamic_cast<SkeletalCreature*>(hatched);
    if (!body)
        return "TARG is not a skeletal creature";
    auto* model = dynamic_cast<c2eCreature*>(body->getCreature());
    if (!model)
        return "the creature has no c2e model";
    if (model->getBrain()->getLobes().size() != expectedLobes)
        return "the brain has " + std::to_string(model->getBrain()->getLobes().size()) + " lobes";
    if (model->organs.size() != expectedOrgans)
        return "the creature has " + std::to_string(model->organs.size()) + " organs";
    for (unsigned int slot = 0; slot < body->partCount(); slot++) {
        if (!body->getSprite(slot) || body->getSprite(slot)->numframes() == 0)
            return std::string("no sprite for body part ") + SkeletalCreature::partLetter(slot);
        if (body->getBodyData(slot).lineCount == 0)
            return std::string("no body data for body part ") + SkeletalCreature::partLetter(slot);
    }
    if (egg.genome_slots.count(1))
        return "the egg still holds the genome";
    return "";
}

void hatchCreature(benchmark::State& state) {
    const int extraImages = static_cast<int>(state.range(0));
    const testsupport::TempDir& data = hatchDirectory(extraImages);
    engine.gametype = "c3";
    engine.version = 3;
    world.dataDirectories = {data.path};
    catalogue.setTag("Action Script To Neuron Mappings", false, 1,
                     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"});
    catalogue.setTag("Moniker Friendly Names 1", false, 1, {"norn", "bobo", "alba", "pina"});
    // The voice a hatched Norn speaks with: a lookup table of letters and 32 syllables.
    catalogue.setTag("Norn Voice Lookup", false, 1, std::vector<std::string>(81, "fffffff"));
    std::vector<std::string> voice = {"Norn Voice Lookup"};
    for (int i = 0; i < 32; i++) {
        voice.push_back(fmt::format("v{:03}", i));
        voice.push_back(std::to_string(4 + i % 5));
    }
    catalogue.setTag("Norn Female Embryo", false, 1, voice);

    caosCompiler compiler("c3", "hatch");
    std::istringstream text("gene load targ 1 \"hatch\" new: crea 4 targ 1 2 0");
    compiler.parse(text);
    auto egg = std::make_shared<HatchEgg>(3, 4, 1);
    egg->finishInit();
    caosVM vm{AgentRef()};

    for (auto _ : state) {
        vm.setTarg(AgentRef(egg.get()));
        vm.runEntirely(compiler.installer);

        state.PauseTiming();
        const std::string fault = hatchFault(vm.targ.get(), *egg);
        if (!fault.empty()) {
            state.SkipWithError(("the hatch failed: " + fault).c_str());
            break;
        }
        vm.targ.get()->kill();
        vm.setTarg(AgentRef());
        // The killed creature's place in the agent list, which the next world tick would
        // erase, and its moniker's record.
        world.agents.remove(nullptr);
        world.history.clear();
        state.ResumeTiming();
    }
    state.counters["genes"] =
        static_cast<double>(benchgenomes::geneCount(*benchgenomes::creatureGenome(hatchBreed)));
    state.counters["Images files"] =
        static_cast<double>(std::distance(std::filesystem::directory_iterator(data.path / "Images"), {}));

    world.shutdown();
    world.scriptEventQueue.clear();
    world.agentsByUniqueId.clear();
    world.history.clear();
    world.dataDirectories.clear();
    catalogue.reset();
    engine.version = 0;
    engine.gametype.clear();
}

} // namespace

// With --benchmark_repetitions the best run is reported too: on a shared machine it is the
// one least disturbed by other work.
BENCHMARK(hatchCreature)
    ->Arg(0)
    ->Arg(5000)
    ->ArgName("extra images")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

BENCHMARK_MAIN();
