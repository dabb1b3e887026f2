// Painting a generated c2e brain in the brain viewer on Qt's offscreen platform: ten lobes of
// 10 by 10 neurons (1,000) joined in a ring by ten tracts of 1,000 dendrites each (10,000),
// every neuron and dendrite live, so every cell and line is drawn.
#include "backends/qtgui/BrainViewer.h"
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "world/Agent.h"
#include "world/World.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

class ViewedBrainAgent : public Agent, public CreatureAgent {
public:
    using Agent::Agent;
    Agent* asAgent() override { return this; }
};

constexpr int lobeCount = 10;

std::array<uint8_t, 4> viewedLobeId(int i) {
    return {uint8_t('l'), uint8_t('o'), uint8_t('b'), uint8_t('0' + i)};
}

/// Ten 10 by 10 lobes in two rows of five; tract i runs from lobe i to lobe i + 1 (the last
/// back to the first), each source neuron reaching ten destinations: 1,000 dendrites a tract.
std::shared_ptr<genomeFile> viewedBrainGenome() {
    auto genome = std::make_shared<genomeFile>();
    genome->version = 3;
    for (int i = 0; i < lobeCount; i++) {
        auto g = std::make_unique<c2eBrainLobeGene>(3);
        g->id = viewedLobeId(i);
        g->x = uint16_t((i % 5) * 12);
        g->y = uint16_t((i / 5) * 12);
        g->width = 10;
        g->height = 10;
        g->colour = {uint8_t(60 + 19 * i), uint8_t(255 - 23 * i), uint8_t(128 + 12 * i)};
        g->updateTime = 1;
        genome->genes.push_back(std::move(g));
    }
    for (int i = 0; i < lobeCount; i++) {
        auto g = std::make_unique<c2eBrainTractGene>(3);
        g->updateTime = 1;
        g->sourceLobe = viewedLobeId(i);
        g->sourceUpper = 65535;
        g->sourceConnections = 10;
        g->destinationLobe = viewedLobeId((i + 1) % lobeCount);
        g->destinationUpper = 65535;
        g->destinationConnections = 1;
        genome->genes.push_back(std::move(g));
    }
    return genome;
}

/// A value in -1..1 that is never 0, from a small deterministic sequence.
float liveValue(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    float v = float((state >> 16) & 0x7FFF) / 32767.0f * 2.0f - 1.0f;
    return v == 0.0f ? 0.5f : v;
}

} // namespace

// One paint of the whole brain into an image the size the view asks for.
static void BM_brainViewPaint(benchmark::State& state) {
    engine.gametype = "c3";
    engine.version = 3;
    catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
    {
        auto agent = std::make_shared<ViewedBrainAgent>(4, 1, 1);
        agent->finishInit();
        agent->attachCreature(std::make_unique<c2eCreature>(viewedBrainGenome(), false, 0, agent.get()));
        c2eBrain& brain = *static_cast<c2eCreature*>(agent->getCreature())->getBrain();
        uint32_t seed = 99;
        size_t neurons = 0, dendrites = 0;
        for (const auto& [id, lobe] : brain.getLobes())
            for (unsigned int n = 0; n < lobe->getNoNeurons(); n++, neurons++)
                lobe->getNeuron(n).variables[0] = liveValue(seed);
        for (c2eTract* t : brain.getTracts())
            for (c2eDendrite& d : t->getDendrites()) {
                d.variables[0] = liveValue(seed);
                dendrites++;
            }
        if (neurons != 1000 || dendrites != 10000) {
            state.SkipWithError("the generated brain is not 1,000 neurons and 10,000 dendrites");
        } else {
            BrainView view;
            view.threshold = 0.0f;
            view.setCreature(agent->getCreature());
            view.resize(view.neededSize());
            QImage image(view.size(), QImage::Format_RGB32);
            for (auto _ : state) {
                view.render(&image);
                benchmark::DoNotOptimize(image.constBits());
            }
            // The live cells and lines were drawn: the painting differs from that of the
            // same brain with every value at 0, which shows only the lobes' frames.
            const QImage live = image.copy();
            for (const auto& [id, lobe] : brain.getLobes())
                for (unsigned int n = 0; n < lobe->getNoNeurons(); n++)
                    lobe->getNeuron(n).variables[0] = 0.0f;
            for (c2eTract* t : brain.getTracts())
                for (c2eDendrite& d : t->getDendrites())
                    d.variables[0] = 0.0f;
            view.render(&image);
            if (image == live)
                state.SkipWithError("the brain's cells and lines were not painted");
        }
        state.counters["neurons"] = double(neurons);
        state.counters["dendrites"] = double(dendrites);
    }
    world.shutdown();
    world.scriptEventQueue.clear();
    catalogue.reset();
    engine.version = 0;
    engine.gametype.clear();
}
BENCHMARK(BM_brainViewPaint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
