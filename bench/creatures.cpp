// Creature biochemistry: 100 c2e creatures with a game-sized genome and no brains, ticked
// together so that all of them run their biochemistry on the same ticks.
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "gameGenomes.h"
#include "world/Agent.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {
class BenchCreatureAgent : public Agent, public CreatureAgent {
public:
    using Agent::Agent;
    Agent* asAgent() override { return this; }
};

/// 100 creatures on one genome, with the world and catalogue they need; gone at the end.
struct Population {
    std::vector<std::shared_ptr<BenchCreatureAgent>> agents;
    /// The first creature's chemicals at birth.
    std::vector<float> birthChemicals;

    Population() {
        engine.gametype = "c3";
        engine.version = 3;
        catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
        std::shared_ptr<genomeFile> genome = benchgenomes::biochemistryGenome();
        for (int i = 0; i < 100; i++) {
            auto agent = std::make_shared<BenchCreatureAgent>(4, 1, 1);
            agent->finishInit();
            agent->attachCreature(std::make_unique<c2eCreature>(genome, i % 2 == 0, 0, agent.get()));
            agents.push_back(agent);
        }
        birthChemicals = chemicals();
    }
    ~Population() {
        world.shutdown();
        world.scriptEventQueue.clear();
        catalogue.reset();
        engine.version = 0;
        engine.gametype.clear();
    }
    void tick() {
        for (const std::shared_ptr<BenchCreatureAgent>& a : agents)
            a->tickCreature();
    }
    std::vector<float> chemicals() const {
        std::vector<float> values;
        const auto* model = static_cast<const c2eCreature*>(agents.front()->getCreature());
        for (unsigned int i = 0; i < 256; i++)
            values.push_back(model->getChemical(i));
        return values;
    }
    /// Whether every creature ran `count` ticks and the first one's chemicals moved from
    /// where they were at birth, so that its biochemistry ran.
    bool ticked(uint32_t count) const {
        for (const std::shared_ptr<BenchCreatureAgent>& a : agents)
            if (a->getCreature()->getTicks() != count)
                return false;
        return chemicals() != birthChemicals;
    }
};
} // namespace

// One world tick on which all 100 creatures run their biochemistry (every fourth tick); the
// three ticks between are run untimed.
static void BM_c2eBiochemistryTick(benchmark::State& state) {
    Population population;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        population.tick();
        const auto end = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; i++)
            population.tick();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (!population.ticked(static_cast<uint32_t>(4 * state.iterations())))
        state.SkipWithError("the creatures did not run their ticks");
}
BENCHMARK(BM_c2eBiochemistryTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 1,000 ticks of the 100 creatures from their birth.
static void BM_c2eThousandTicks(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto population = std::make_unique<Population>();
        state.ResumeTiming();
        for (int t = 0; t < 1000; t++)
            population->tick();
        benchmark::DoNotOptimize(population->agents.front()->getCreature());
        state.PauseTiming();
        if (!population->ticked(1000)) {
            state.SkipWithError("the creatures did not run their ticks");
            break;
        }
        population.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_c2eThousandTicks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
