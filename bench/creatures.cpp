// Creature biochemistry: 100 c2e creatures with a game-sized genome and no brains, ticked
// together so that all of them run their biochemistry on the same ticks.
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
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

/// A small deterministic generator for the genome's bytes.
struct Bytes {
    uint32_t state = 12345;
    uint8_t next(unsigned int below = 256) {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(((state >> 16) & 0x7FFF) % below);
    }
};

/// 40 organs, each with 8 receptors, 6 emitters and 5 reactions (760 genes in all), some
/// initial concentrations and a half-lives gene, as a game genome has.
std::shared_ptr<genomeFile> gameSizedGenome() {
    auto genome = std::make_shared<genomeFile>();
    genome->version = 3;
    Bytes b;
    for (int organIndex = 0; organIndex < 40; organIndex++) {
        auto organ = std::make_unique<organGene>(3, false);
        organ->clockRate = static_cast<uint8_t>(128 + b.next(128));
        organ->lifeForce = static_cast<uint8_t>(128 + b.next(128));
        organ->damageRate = b.next(8);
        organ->zeroEnergyDamage = b.next(16);
        for (int i = 0; i < 5; i++) {
            auto r = std::make_unique<bioReactionGene>(3);
            for (int k = 0; k < 4; k++) {
                r->reactant[k] = static_cast<uint8_t>(b.next(4) == 0 ? 0 : 1 + b.next(200));
                r->quantity[k] = static_cast<uint8_t>(1 + b.next(4));
            }
            r->rate = b.next();
            organ->attached.push_back(std::move(r));
        }
        for (int i = 0; i < 8; i++) {
            auto r = std::make_unique<bioReceptorGene>(3);
            switch (b.next(4)) {
            case 0: // an organ locus
                r->organ = 2;
                r->tissue = 0;
                r->locus = b.next(3);
                break;
            case 1: // the newest reaction's rate
                r->organ = 3;
                break;
            case 2: // a drive
                r->organ = 1;
                r->tissue = 5;
                r->locus = b.next(20);
                break;
            default:
                r->organ = 1;
                r->tissue = 1;
                r->locus = b.next(32);
                break;
            }
            r->chemical = static_cast<uint8_t>(1 + b.next(200));
            r->threshold = b.next();
            r->nominal = b.next();
            r->gain = b.next();
            r->digital = b.next(2) == 0;
            r->inverted = b.next(2) == 0;
            organ->attached.push_back(std::move(r));
        }
        for (int i = 0; i < 6; i++) {
            auto e = std::make_unique<bioEmitterGene>(3);
            e->organ = 1;
            e->tissue = b.next(2) == 0 ? 1 : 4;
            e->locus = e->tissue == 1 ? b.next(32) : b.next(14);
            e->chemical = static_cast<uint8_t>(1 + b.next(200));
            e->threshold = b.next();
            e->gain = b.next();
            e->rate = b.next(4);
            e->digital = b.next(2) == 0;
            organ->attached.push_back(std::move(e));
        }
        genome->genes.push_back(std::move(organ));
    }
    for (int i = 0; i < 30; i++) {
        auto c = std::make_unique<bioInitialConcentrationGene>(3);
        c->chemical = static_cast<uint8_t>(1 + b.next(200));
        c->quantity = b.next();
        genome->genes.push_back(std::move(c));
    }
    auto energy = std::make_unique<bioInitialConcentrationGene>(3);
    energy->chemical = 35;
    energy->quantity = 255;
    genome->genes.push_back(std::move(energy));
    auto lives = std::make_unique<bioHalfLivesGene>(3);
    for (uint8_t& h : lives->halflife)
        h = b.next();
    genome->genes.push_back(std::move(lives));
    return genome;
}

/// 100 creatures on one genome, with the world and catalogue they need; gone at the end.
struct Population {
    std::vector<std::shared_ptr<BenchCreatureAgent>> agents;

    Population() {
        engine.gametype = "c3";
        engine.version = 3;
        catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
        std::shared_ptr<genomeFile> genome = gameSizedGenome();
        for (int i = 0; i < 100; i++) {
            auto agent = std::make_shared<BenchCreatureAgent>(4, 1, 1);
            agent->finishInit();
            agent->attachCreature(std::make_unique<c2eCreature>(genome, i % 2 == 0, 0, agent.get()));
            agents.push_back(agent);
        }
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
        population.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_c2eThousandTicks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
