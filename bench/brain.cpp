// The c2e brain step: a brain generated to a game genome's size (about 1,000 neurons in 14
// lobes and some 4,500 dendrites in 20 tracts, six of them migrating, rules of 6 to 12 lines).
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "gameGenomes.h"
#include "world/Agent.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class BrainBenchAgent : public Agent, public CreatureAgent {
public:
    using Agent::Agent;
    Agent* asAgent() override { return this; }
};

} // namespace

// One step of the brain: every lobe and tract runs its rules once.
static void BM_c2eBrainTick(benchmark::State& state) {
    engine.gametype = "c3";
    engine.version = 3;
    catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
    {
        auto agent = std::make_shared<BrainBenchAgent>(4, 1, 1);
        agent->finishInit();
        agent->attachCreature(
            std::make_unique<c2eCreature>(benchgenomes::brainGenome(), false, 0, agent.get()));
        c2eBrain& brain = *static_cast<c2eCreature*>(agent->getCreature())->getBrain();
        size_t neurons = 0, dendrites = 0;
        for (const auto& [id, lobe] : brain.getLobes())
            neurons += lobe->getNoNeurons();
        for (const c2eTract* t : brain.getTracts())
            dendrites += t->getDendrites().size();
        // What the rules leave in the neurons: it must change as the brain ticks.
        auto neuronState = [&brain] {
            double sum = 0;
            for (const auto& [id, lobe] : brain.getLobes())
                for (unsigned int n = 0; n < lobe->getNoNeurons(); n++)
                    for (float v : lobe->getNeuron(n).variables)
                        sum += v;
            return sum;
        };
        const double before = neuronState();
        for (auto _ : state)
            brain.tick();
        if (neurons != 1000 || dendrites == 0)
            state.SkipWithError("the brain was not built to the genome's size");
        else if (neuronState() == before)
            state.SkipWithError("the brain's ticks changed no neuron");
        state.counters["neurons"] = static_cast<double>(neurons);
        state.counters["dendrites"] = static_cast<double>(dendrites);
    }
    world.shutdown();
    world.scriptEventQueue.clear();
    catalogue.reset();
    engine.version = 0;
    engine.gametype.clear();
}
BENCHMARK(BM_c2eBrainTick)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
