// The skeletal creature tests' fixture: a data directory of generated body files, a map that
// is cleared after each test, and skeletal creatures of any generation made in code.
#pragma once

#include "creatures/SkeletalCreature.h"
#include "creatures/creatureFixture.h"
#include "support/bodyData.h"
#include "support/tempDir.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/Room.h"

#include <memory>
#include <string>

namespace creaturetest {

class SkeletalTest : public CreatureTest {
protected:
    testsupport::TempDir data{"skeletal"};

    void SetUp() override {
        CreatureTest::SetUp();
        world.dataDirectories = {data.path};
    }

    void TearDown() override {
        world.map.reset();
        world.variables.erase("engine_mirror_creature_body_parts");
        CreatureTest::TearDown();
    }

    /// A genome of the engine's generation without genes.
    static GenomeBuilder genome() { return GenomeBuilder(static_cast<uint8_t>(engine.version)); }

    /// The engine's model for the genome on the agent, with a history record for the genome.
    static std::unique_ptr<Creature> model(const std::shared_ptr<genomeFile>& g, SkeletalCreature& agent,
                                           bool female, uint8_t variant) {
        world.newMonikerForGenome(g, "", AgentRef(&agent));
        if (engine.version == 1)
            return std::make_unique<c1Creature>(g, female, variant, &agent);
        if (engine.version == 2)
            return std::make_unique<c2Creature>(g, female, variant, &agent);
        return std::make_unique<c2eCreature>(g, female, variant, &agent);
    }

    /// A skeletal creature with the model attached, not yet in the world.
    static std::shared_ptr<SkeletalCreature> unfinished(const std::shared_ptr<genomeFile>& g,
                                                        bool female = false, uint8_t variant = 0) {
        auto agent = std::make_shared<SkeletalCreature>(4);
        agent->attachCreature(model(g, *agent, female, variant));
        return agent;
    }

    /// A skeletal creature in the world with its body loaded from the data directory.
    static std::shared_ptr<SkeletalCreature> skeletal(const std::shared_ptr<genomeFile>& g,
                                                      bool female = false, uint8_t variant = 0) {
        std::shared_ptr<SkeletalCreature> agent = unfinished(g, female, variant);
        agent->finishInit();
        return agent;
    }

    /// A skeletal creature of the generated body (species 0, variant 0, stage 0) in the world.
    std::shared_ptr<SkeletalCreature> standard(bool female = false) {
        testsupport::writeCreatureBody(data.path, engine.gametype, 0, 0, 0, female);
        return skeletal(genome().genome, female);
    }

    /// A metaroom without background in the world's map.
    static MetaRoom& addMetaRoom(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        int32_t id = world.map.addMetaRoom(std::make_unique<MetaRoom>(x, y, w, h, "", nullptr, false));
        return *world.map.getMetaRoom(id);
    }
    /// A room with a level ceiling and floor.
    static std::shared_ptr<Room> addBox(MetaRoom& m, uint32_t left, uint32_t right, uint32_t top,
                                        uint32_t bottom) {
        auto room = std::make_shared<Room>(left, right, top, top, bottom, bottom);
        m.addRoom(room);
        return room;
    }
};

} // namespace creaturetest
