// The creature command tests' fixture: creatures of every generation made in C++ on bodies
// with or without a box, a world with one room to see across, and CAOS run on the world's
// machines with the creature as TARG.
#pragma once

#include "commands/worldCaos.h"
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/SkeletalCreature.h"
#include "creatures/c2eBrain.h"
#include "creatures/c2eSVRule.h"
#include "creatures/creatureFixture.h"
#include "support/bodyData.h"
#include "support/genomeWriter.h"
#include "support/imageWriters.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/Room.h"
#include "world/SimpleAgent.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace creaturecommands {

/// A creature body whose one part shows the 40 x 20 "box" sprite, so that it has a box to
/// touch other agents with.
class BoxCreature : public SimpleAgent, public CreatureAgent {
public:
    BoxCreature() : SimpleAgent(4, 0, 0, 100, "box", 0) {}
    Agent* asAgent() override { return this; }
};

/// Whether a run failed the check `condition` in the creature command file.
inline testing::AssertionResult failsCheck(const std::string& output, const std::string& condition,
                                           const std::string& file = "caosVM_creatures.cpp") {
    std::string expected = "### EXCEPTION: " + condition + " thrown from " + file + ":";
    if (output.compare(0, expected.size(), expected) == 0 &&
        std::regex_match(output.substr(expected.size()), std::regex("[0-9]+")))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got \"" << output << "\", expected \"" << expected << "<line>\"";
}

/// Whether a run failed for want of the agent operand `name`.
inline testing::AssertionResult failsAgent(const std::string& output, const std::string& name,
                                           const std::string& file = "caosVM_creatures.cpp") {
    return failsCheck(output, "Invalid agent handle: " + name, file);
}

class CreatureCommandsTest : public worldtest::WorldCommandTest {
protected:
    void SetUp() override {
        WorldCommandTest::SetUp();
        play("c3");
        resetMap();
        int32_t id = world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "", nullptr, false));
        world.map.getMetaRoom(id)->addRoom(std::make_shared<Room>(0, 1000, 0, 0, 1000, 1000));
        using namespace testsupport;
        Frame16 box{40, 20, std::vector<uint16_t>(40 * 20, rgb565(31, 0, 0))};
        std::filesystem::create_directories(dataDir.path / "Images");
        testsupport::writeFile(dataDir.path / "Images" / "box.c16", c16File({box}));
    }

    void TearDown() override {
        bodies.clear();
        resetMap();
        c2eSVRule::resetSharedState();
        WorldCommandTest::TearDown();
    }

    static void resetMap() {
        world.map.reset();
        world.map.width = world.map.height = 0;
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
    }

    /// Switches the game; the c2e games get the catalogue tags their creatures need.
    void play(const std::string& game) {
        useGame(game);
        if (engine.version == 3) {
            catalogue.setTag("Action Script To Neuron Mappings", false, 3, {"0", "12", "7"});
            catalogue.setTag("Moniker Friendly Names", false, 1, {"test"});
        }
    }

    /// A genome of the engine's generation to add genes to.
    static creaturetest::GenomeBuilder genome() {
        return creaturetest::GenomeBuilder(static_cast<uint8_t>(engine.version));
    }

    /// A creature of the engine's generation in the world at (x, y), made from the genome (an
    /// empty one when none), with a history record for its genome; on a box body when asked.
    std::shared_ptr<Agent> creature(std::shared_ptr<genomeFile> g = nullptr, bool female = false,
                                    bool box = false, float x = 100, float y = 500) {
        if (!g)
            g = genome().genome;
        std::shared_ptr<Agent> agent;
        CreatureAgent* body;
        if (box) {
            auto b = std::make_shared<BoxCreature>();
            body = b.get();
            agent = b;
        } else {
            auto b = std::make_shared<worldtest::TestCreature>(4, 0, 0);
            body = b.get();
            agent = b;
        }
        agent->finishInit();
        agent->x = x;
        agent->y = y;
        world.newMonikerForGenome(g, "", AgentRef(agent));
        world.history.getMoniker(world.history.findMonikerOfGenome(g)).setBorn(AgentRef(agent));
        std::unique_ptr<Creature> model;
        if (engine.version == 3)
            model = std::make_unique<c2eCreature>(g, female, 0, body);
        else if (engine.version == 2)
            model = std::make_unique<c2Creature>(g, female, 0, body);
        else
            model = std::make_unique<c1Creature>(g, female, 0, body);
        body->attachCreature(std::move(model));
        bodies.push_back(agent);
        return agent;
    }

    /// A c2e creature on a skeletal body of the generated body files (species 0, variant 0,
    /// stage 0) in the world at (x, y).
    std::shared_ptr<SkeletalCreature> skeletal(std::shared_ptr<genomeFile> g = nullptr, bool female = false,
                                               float x = 100, float y = 500) {
        if (!g)
            g = genome().genome;
        testsupport::writeCreatureBody(dataDir.path, engine.gametype, 0, 0, 0, female);
        auto agent = std::make_shared<SkeletalCreature>(4);
        world.newMonikerForGenome(g, "", AgentRef(agent));
        agent->attachCreature(std::make_unique<c2eCreature>(g, female, 0, agent.get()));
        agent->finishInit();
        agent->moveTo(x, y);
        bodies.push_back(agent);
        return agent;
    }

    /// An egg holding, in slot 1, a genome of a Norn loaded from "Genetics/norn.gen", with the
    /// 6 x 4 sprite file "crag" beside it for NEW: CRAG bodies.
    std::shared_ptr<Agent> egg() {
        writeFile("Genetics/norn.gen", testsupport::genomeBytes(3, testsupport::genusGeneRecord(3, 0)));
        testsupport::Frame16 frame{6, 4, std::vector<uint16_t>(24, testsupport::rgb565(0, 0, 31))};
        testsupport::writeFile(dataDir.path / "Images" / "crag.c16", testsupport::c16File({frame, frame}));
        auto egg = thing(50, 500);
        EXPECT_EQ(run("gene load targ 1 \"norn\"", egg), "");
        return egg;
    }

    /// A plain agent in the world at (x, y).
    std::shared_ptr<Agent> thing(float x = 300, float y = 500) {
        auto a = std::make_shared<Agent>(2, 1, 1);
        a->finishInit();
        a->x = x;
        a->y = y;
        bodies.push_back(a);
        return a;
    }

    static Creature& model(const std::shared_ptr<Agent>& a) {
        return *dynamic_cast<CreatureAgent&>(*a).getCreature();
    }
    static CreatureAgent& creatureAgent(const std::shared_ptr<Agent>& a) {
        return dynamic_cast<CreatureAgent&>(*a);
    }
    static c2eCreature& c2e(const std::shared_ptr<Agent>& a) { return *asC2eCreature(a.get()); }
    static oldCreature& old(const std::shared_ptr<Agent>& a) { return *asOldCreature(a.get()); }

    /// Runs CAOS on a machine of the world's pool with TARG, OWNR and _IT_ as given (TARG is
    /// OWNR when null); the output, or "### EXCEPTION: " and the error.
    static std::string run(const std::string& text, const std::shared_ptr<Agent>& targ = nullptr,
                           const std::shared_ptr<Agent>& owner = nullptr,
                           const std::shared_ptr<Agent>& it = nullptr) {
        return worldtest::runOnWorld(text, owner.get(), targ.get(), true, it.get());
    }

    /// The compiled installation script of `text`, to run on a machine of a test's own.
    static std::shared_ptr<script> compile(const std::string& text) {
        caosCompiler compiler(engine.gametype, "test.cos");
        std::istringstream in(text);
        compiler.parse(in);
        return compiler.installer;
    }

    /// How many history events of that type the creature's genome has.
    static int eventsOfType(const std::shared_ptr<Agent>& a, int type) {
        const std::shared_ptr<genomeFile>& g = model(a).getGenome();
        int n = 0;
        for (const auto& e : world.history.getMoniker(world.history.findMonikerOfGenome(g)).events)
            if (e.type == type)
                n++;
        return n;
    }

    std::vector<std::shared_ptr<Agent>> bodies;
};

/// A lobe of `neurons` neurons in one row.
inline c2eBrainLobeGene& lobe(creaturetest::GenomeBuilder& b, const char* id, uint8_t neurons,
                              uint8_t tissue = 0) {
    auto& g = b.add<c2eBrainLobeGene>();
    g.id = {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
    g.width = neurons;
    g.height = 1;
    g.updateTime = 1;
    g.tissue = tissue;
    return g;
}

} // namespace creaturecommands
