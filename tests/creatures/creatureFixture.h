// The creature tests' fixture: a clean world per test, a stand-in body agent that records
// what its model tells it, and genomes built gene by gene in code.
#pragma once

#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "world/Agent.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace creaturetest {

/// A body without parts: it stands in for the skeletal and compound bodies and records the
/// model's notifications in order ("birth", "stage", "death").
class TestCreatureAgent : public Agent, public CreatureAgent {
public:
    using Agent::Agent;
    std::vector<std::string> notes;
    void onBirth() override { notes.push_back("birth"); }
    void onLifeStageChange() override { notes.push_back("stage"); }
    void onDeath() override { notes.push_back("death"); }
    Agent* asAgent() override { return this; }
};

/// Builds a genome of one generation gene by gene.
class GenomeBuilder {
public:
    explicit GenomeBuilder(uint8_t version) : genome(std::make_shared<genomeFile>()) {
        genome->version = version;
    }

    /// Adds a gene of that kind to the main list, or to the organ when one is given, and
    /// returns it for the caller to fill in.
    template <class G>
    G& add(organGene* organ = nullptr) {
        auto g = std::make_unique<G>(genome->version);
        G& ref = *g;
        (organ ? organ->attached : genome->genes).push_back(std::move(g));
        return ref;
    }
    /// A body organ that runs on every call of its tick and lives long.
    organGene& organ() {
        auto g = std::make_unique<organGene>(genome->version, false);
        organGene& ref = *g;
        ref.clockRate = 255;
        ref.lifeForce = 255;
        genome->genes.push_back(std::move(g));
        return ref;
    }
    bioReceptorGene& receptor(int organ, int tissue, int locus, int chemical, organGene* in = nullptr) {
        auto& g = add<bioReceptorGene>(in);
        g.organ = static_cast<uint8_t>(organ);
        g.tissue = static_cast<uint8_t>(tissue);
        g.locus = static_cast<uint8_t>(locus);
        g.chemical = static_cast<uint8_t>(chemical);
        return g;
    }
    bioEmitterGene& emitter(int organ, int tissue, int locus, int chemical, organGene* in = nullptr) {
        auto& g = add<bioEmitterGene>(in);
        g.organ = static_cast<uint8_t>(organ);
        g.tissue = static_cast<uint8_t>(tissue);
        g.locus = static_cast<uint8_t>(locus);
        g.chemical = static_cast<uint8_t>(chemical);
        return g;
    }
    bioReactionGene& reaction(std::array<uint8_t, 4> chemicals, std::array<uint8_t, 4> amounts, uint8_t rate,
                              organGene* in = nullptr) {
        auto& g = add<bioReactionGene>(in);
        g.reactant = chemicals;
        g.quantity = amounts;
        g.rate = rate;
        return g;
    }

    std::shared_ptr<genomeFile> genome;
};

/// Resets the world, the engine's generation and the catalogue around each test.
class CreatureTest : public ::testing::Test {
protected:
    void SetUp() override { useGame("c3"); }

    void TearDown() override {
        world.shutdown();
        world.scriptEventQueue.clear();
        world.scriptorium = std::make_unique<Scriptorium>();
        world.agentsByUniqueId.clear();
        world.dataDirectories.clear();
        world.selectedCreature.clear();
        world.history.clear();
        world.tickCount = 0;
        engine.gametype.clear();
        engine.version = 0;
        catalogue.reset();
    }

    /// Compiles CAOS text in the game's dialect and installs its event scripts.
    static void install(const std::string& text) {
        caosCompiler compiler(engine.gametype, "test.cos");
        std::istringstream in(text);
        compiler.parse(in);
        compiler.installScripts();
    }

    /// The events queued for the agent, in order.
    static std::vector<int> queuedFor(const std::shared_ptr<Agent>& agent) {
        std::vector<int> events;
        for (const QueuedScript& q : world.scriptEventQueue)
            if (q.target.lock() == agent)
                events.push_back(q.event);
        return events;
    }

    static void useGame(const std::string& gametype) {
        engine.gametype = gametype;
        engine.version = gametype == "c1" ? 1 : gametype == "c2" ? 2 : 3;
        if (engine.version == 3) {
            catalogue.setTag("Action Script To Neuron Mappings", false, 3, {"0", "12", "7"});
            catalogue.setTag("Moniker Friendly Names", false, 1, {"test"});
        }
    }

    /// A body agent in the world (family 4, as creatures are). Genus 0 has no default voice in
    /// any generation.
    static std::shared_ptr<TestCreatureAgent> body(unsigned char genus = 0) {
        auto agent = std::make_shared<TestCreatureAgent>(4, genus, 0);
        agent->finishInit();
        return agent;
    }

    /// A model of the engine's generation on a new body, with a history record for its
    /// genome unless told otherwise; the body owns it.
    template <class C>
    static C& make(const std::shared_ptr<genomeFile>& genome, std::shared_ptr<TestCreatureAgent>& agent,
                   bool female = false, bool withHistory = true) {
        agent = body();
        if (withHistory) {
            world.newMonikerForGenome(genome, "", AgentRef(agent));
            world.history.getMoniker(world.history.findMonikerOfGenome(genome)).setBorn(AgentRef(agent));
        }
        auto model = std::make_unique<C>(genome, female, 0, agent.get());
        C& ref = *model;
        agent->attachCreature(std::move(model));
        return ref;
    }

    /// The history record of the genome.
    static MonikerData& record(const std::shared_ptr<genomeFile>& genome) {
        return world.history.getMoniker(world.history.findMonikerOfGenome(genome));
    }
};

} // namespace creaturetest
