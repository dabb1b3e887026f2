// Compound creatures: a compound agent of sprite parts that carries a creature model.
#include "creatures/CompoundCreature.h"
#include "creatures/Creature.h"
#include "creatures/creatureFixture.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/CompoundPart.h"

#include <gtest/gtest.h>

using namespace creaturetest;

namespace {
/// "Images/crag.c16" with eight 6 x 4 frames.
void writeCragSprite(const std::filesystem::path& dir) {
    // Eight frames cover what the tests show: the part starts at image 2 and its highest pose is
    // 5, so frame 7 is the last one needed. Each frame has its own pixel value, and 24 is 6 x 4
    // pixels.
    std::vector<testsupport::Frame16> frames;
    for (unsigned i = 0; i < 8; i++)
        frames.push_back(testsupport::Frame16{6, 4, std::vector<uint16_t>(24, uint16_t(0x2000 + i))});
    testsupport::writeFile(dir / "Images" / "crag.c16", testsupport::c16File(frames));
}

/// A compound creature of "crag" from image 2 with a c2e model attached, in the world.
std::shared_ptr<CompoundCreature> makeCompoundCreature(const std::shared_ptr<genomeFile>& genome,
                                                       bool female) {
    // The sprite file and the data directory must be in place before this call. The agent comes
    // first because the model's constructor takes a raw pointer to it; the agent then owns the
    // model, so the two form no ownership cycle.
    auto agent = std::make_shared<CompoundCreature>(4, 1200, "crag", 2, 6);
    agent->attachCreature(std::make_unique<c2eCreature>(genome, female, 0, agent.get()));
    agent->finishInit();
    return agent;
}
} // namespace

TEST_F(CreatureTest, CompoundCreatureIsACompoundAgentCarryingTheModel) {
    testsupport::TempDir dir("compoundcreature");
    world.dataDirectories = {dir.path};
    writeCragSprite(dir.path);
    GenomeBuilder g(3);
    auto agent = std::make_shared<CompoundCreature>(4, 1200, "crag", 2, 6);
    EXPECT_EQ(agent->family, 4);
    EXPECT_EQ(agent->genus, 0);
    EXPECT_EQ(agent->species, 0);
    EXPECT_EQ(agent->zorder, 1200);
    // Until a model is attached the agent is a plain compound agent with no creature, and genus
    // and species stay 0.
    EXPECT_EQ(agent->getCreature(), nullptr);
    ASSERT_EQ(agent->parts.size(), 1u);
    auto* first = dynamic_cast<SpritePart*>(agent->part(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getFirstImg(), 2u);
    // The current sprite is an absolute image number: first image 2 plus pose 0.
    EXPECT_EQ(first->getCurrentSprite(), 2u);

    agent->attachCreature(std::make_unique<c2eCreature>(g.genome, true, 0, agent.get()));
    agent->finishInit();
    EXPECT_EQ(agent->asAgent(), agent.get());
    EXPECT_EQ(agent->species, 2) << "the species follows the sex";
    EXPECT_EQ(agent->genome_slots[0], g.genome);
    EXPECT_EQ(asC2eCreature(agent.get()), agent->getCreature());
    // Code that holds just an Agent pointer reaches the creature side by this cross-cast, which
    // works only while the class derives from both.
    EXPECT_NE(dynamic_cast<CreatureAgent*>(static_cast<Agent*>(agent.get())), nullptr);
}

TEST_F(CreatureTest, PausedCompoundCreatureKeepsAnimatingButItsCreatureRests) {
    testsupport::TempDir dir("compoundcreature");
    world.dataDirectories = {dir.path};
    writeCragSprite(dir.path);
    GenomeBuilder g(3);
    std::shared_ptr<CompoundCreature> agent = makeCompoundCreature(g.genome, false);
    auto* first = static_cast<SpritePart*>(agent->part(0));
    // Poses count from the part's first image, so 1, 3 and 5 show images 3, 5 and 7, one per tick.
    first->animation = {1, 3, 5};
    Creature& model = *agent->getCreature();

    agent->paused = true;
    agent->tick();
    EXPECT_EQ(first->getCurrentSprite(), 2u + 1u) << "animated while paused";
    agent->tick();
    EXPECT_EQ(first->getCurrentSprite(), 2u + 3u);
    EXPECT_EQ(model.getTicks(), 0u) << "the creature does not live while paused";

    agent->paused = false;
    // The animation goes on with its third pose rather than starting over, while the model counts
    // its first tick.
    agent->tick();
    EXPECT_EQ(first->getCurrentSprite(), 2u + 5u);
    EXPECT_EQ(model.getTicks(), 1u);
}

TEST_F(CreatureTest, KillingACompoundCreatureReleasesItsModelWithTheAgent) {
    testsupport::TempDir dir("compoundcreature");
    world.dataDirectories = {dir.path};
    writeCragSprite(dir.path);
    GenomeBuilder g(3);
    std::weak_ptr<CompoundCreature> weak;
    {
        // This local pointer keeps the agent alive past kill, so its genome slot can still be
        // read. Leaving the block drops it, and the weak pointer expires only if the world holds
        // no owner any more.
        std::shared_ptr<CompoundCreature> agent = makeCompoundCreature(g.genome, false);
        weak = agent;
        agent->kill();
        EXPECT_EQ(agent->genome_slots[0], g.genome);
    }
    EXPECT_TRUE(weak.expired()) << "the world gave up its owner";
    // The one remaining share is the builder's own.
    EXPECT_EQ(g.genome.use_count(), 1) << "the model and its slot let go of the genome";
}
