// The c2e brain step: a brain generated to a game genome's size (about 1,000 neurons in 14
// lobes and some 4,500 dendrites in 20 tracts, six of them migrating, rules of 6 to 12 lines).
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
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

/// A small deterministic generator for the genes' bytes.
struct BrainBytes {
    uint32_t state = 4242;
    uint8_t next(unsigned int below = 256) {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(((state >> 16) & 0x7FFF) % below);
    }
};

/// A rule of 6 to 12 lines of the implemented opcodes on readable operands.
std::array<uint8_t, 48> randomRule(BrainBytes& b) {
    static const uint8_t opcodes[] = {2,  3,  4,  6,  7,  12, 16, 17, 19, 22, 23, 24, 25,
                                      31, 32, 33, 34, 35, 44, 45, 51, 63, 64, 68, 43};
    static const uint8_t types[] = {0, 1, 2, 3, 4, 7, 9, 10, 11, 12, 13, 14};
    std::array<uint8_t, 48> bytes{};
    const unsigned int lines = 6 + b.next(7);
    for (unsigned int i = 0; i < lines; i++) {
        bytes[i * 3] = opcodes[b.next(sizeof(opcodes))];
        bytes[i * 3 + 1] = types[b.next(sizeof(types))];
        bytes[i * 3 + 2] = b.next(bytes[i * 3 + 1] >= 1 && bytes[i * 3 + 1] <= 4 ? 7 : 248);
    }
    return bytes;
}

std::array<uint8_t, 4> benchLobeId(const char* id) {
    return {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
}

std::shared_ptr<genomeFile> gameSizedBrainGenome() {
    auto genome = std::make_shared<genomeFile>();
    genome->version = 3;
    BrainBytes b;
    struct lobeShape {
        const char* id;
        uint8_t width, height;
    };
    const lobeShape lobes[] = {{"driv", 20, 1},  {"visn", 40, 1}, {"smel", 40, 1}, {"attn", 40, 1},
                               {"decn", 14, 1},  {"verb", 14, 1}, {"noun", 40, 1}, {"resp", 20, 1},
                               {"stim", 40, 1},  {"situ", 9, 1},  {"detl", 11, 1}, {"forf", 36, 1},
                               {"comb", 32, 20}, {"mood", 36, 1}};
    uint8_t tissue = 0;
    for (const lobeShape& l : lobes) {
        auto g = std::make_unique<c2eBrainLobeGene>(3);
        g->id = benchLobeId(l.id);
        g->width = l.width;
        g->height = l.height;
        g->updateTime = static_cast<uint16_t>(1 + b.next(20));
        g->tissue = tissue++;
        g->initRule = randomRule(b);
        g->updateRule = randomRule(b);
        genome->genes.push_back(std::move(g));
    }
    struct tractShape {
        const char* from;
        const char* to;
        uint16_t sourceCount, destCount;
        bool migrates;
    };
    const tractShape tracts[] = {
        {"visn", "comb", 8, 0, true},  {"noun", "comb", 8, 0, true},  {"driv", "comb", 8, 0, true},
        {"stim", "comb", 8, 0, true},  {"comb", "attn", 1, 1, false}, {"comb", "decn", 1, 0, true},
        {"driv", "resp", 1, 1, false}, {"mood", "decn", 1, 1, false}, {"situ", "detl", 1, 1, false},
        {"forf", "attn", 1, 1, false}, {"smel", "attn", 1, 1, false}, {"verb", "decn", 1, 1, false},
        {"resp", "mood", 1, 1, false}, {"stim", "verb", 1, 1, false}, {"noun", "attn", 1, 1, false},
        {"visn", "attn", 1, 1, false}, {"detl", "forf", 1, 1, false}, {"smel", "noun", 1, 1, false},
        {"driv", "mood", 1, 1, false}, {"situ", "decn", 1, 1, false},
    };
    for (const tractShape& t : tracts) {
        auto g = std::make_unique<c2eBrainTractGene>(3);
        g->updateTime = static_cast<uint16_t>(1 + b.next(20));
        g->sourceLobe = benchLobeId(t.from);
        g->sourceUpper = 65535;
        g->sourceConnections = t.sourceCount;
        g->destinationLobe = benchLobeId(t.to);
        g->destinationUpper = 65535;
        g->destinationConnections = t.destCount;
        g->migrates = t.migrates;
        g->sourceVariable = b.next(8);
        g->destinationVariable = b.next(8);
        g->initRule = randomRule(b);
        g->updateRule = randomRule(b);
        genome->genes.push_back(std::move(g));
    }
    return genome;
}

} // namespace

// One step of the brain: every lobe and tract runs its rules once.
static void BM_c2eBrainTick(benchmark::State& state) {
    engine.gametype = "c3";
    engine.version = 3;
    catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
    {
        auto agent = std::make_shared<BrainBenchAgent>(4, 1, 1);
        agent->finishInit();
        agent->attachCreature(std::make_unique<c2eCreature>(gameSizedBrainGenome(), false, 0, agent.get()));
        c2eBrain& brain = *static_cast<c2eCreature*>(agent->getCreature())->getBrain();
        size_t neurons = 0, dendrites = 0;
        for (const auto& [id, lobe] : brain.getLobes())
            neurons += lobe->getNoNeurons();
        for (const c2eTract* t : brain.getTracts())
            dendrites += t->getDendrites().size();
        for (auto _ : state)
            brain.tick();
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
