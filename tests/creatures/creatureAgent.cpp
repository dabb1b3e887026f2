// Creature agents: attaching a model (genome slot, species by sex, default voice), walking,
// approaching and the model's tick.
#include "creatures/Creature.h"
#include "creatures/VoiceData.h"
#include "creatures/creatureFixture.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace creaturetest;

namespace {
// Puts the lowest byte first whatever the host's byte order, so 1 becomes the bytes 1, 0, 0, 0.
std::string littleEndian32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

/// A ".vce" file whose syllables are all named after the file's own tag, so the tests can
/// tell which file a voice came from.
std::string taggedVceFile(const std::string& tag) {
    // Thirty-two entries of a four-letter name and a 32-bit 1, then 81 values with all bits set:
    // 32 * 8 + 81 * 4 = 580 bytes. Tags need at least four letters, or the entries would come out
    // too short.
    std::string out;
    for (int k = 0; k < 32; k++)
        out += tag.substr(0, 4) + littleEndian32(1);
    for (int i = 0; i < 81; i++)
        out += littleEndian32(0xFFFFFFFF);
    return out;
}
} // namespace

TEST_F(CreatureTest, AttachingPutsTheGenomeInSlotZeroAndSetsSpeciesBySex) {
    for (bool female : {false, true}) {
        GenomeBuilder g(3);
        g.add<creatureGenusGene>().genus = 3; // a Geat: "Geat ... Embryo" is not in the catalogue
        std::shared_ptr<TestCreatureAgent> agent = body();
        // A different genome already sits in the slot, so the later check proves that attaching
        // replaces it rather than merely filling an empty one.
        agent->genome_slots[0] = std::make_shared<genomeFile>();
        auto model = std::make_unique<c2eCreature>(g.genome, female, 0, agent.get());
        EXPECT_EQ(agent->genus, 4); // set while the genus gene expressed, before binding
        // The unique pointer is empty after the move, so the address is kept here for comparison.
        Creature* raw = model.get();
        // Every c2e agent starts with the default voice; a creature without an embryo voice
        // tag keeps it.
        std::shared_ptr<VoiceData> before = agent->voice;
        ASSERT_TRUE(before);
        agent->attachCreature(std::move(model));
        EXPECT_EQ(agent->getCreature(), raw);
        EXPECT_EQ(agent->genome_slots[0], g.genome);
        EXPECT_EQ(agent->family, 4);
        EXPECT_EQ(agent->genus, 4);
        EXPECT_EQ(agent->species, female ? 2 : 1);
        // Compares the shared pointers, so the agent must still hold the very same voice object
        // and not an equal copy.
        EXPECT_EQ(agent->voice, before);
    }
}

TEST_F(CreatureTest, OldGamesChooseTheVoiceFileByGenusAndSex) {
    useGame("c2");
    testsupport::TempDir dir("creaturevoices");
    world.dataDirectories = {dir.path};
    // Each file's syllables carry the first four letters of its name, so "fema" can only come from
    // female.vce.
    for (const char* name : {"female", "male", "grendel", "ettin"}) {
        std::ofstream out(dir.path / (std::string(name) + ".vce"), std::ios::binary);
        out << taggedVceFile(name);
    }
    struct Case {
        const char* game;
        int genus;
        bool female;
        const char* voice; // syllable name; null for no voice
        int species;
    };
    // The gene counts genera from 0. Genus 0 takes the female or male file by sex, genus 1 the
    // grendel file and genus 2 the ettin file. Genus 3 gets no voice, yet its species is still set
    // from the sex.
    const Case cases[] = {
        {"c2", 0, true, "fema", 2},  {"c2", 0, false, "male", 1}, {"c2", 1, true, "gren", 2},
        {"c1", 2, false, "etti", 1}, {"c1", 3, true, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << " genus " << c.genus + 1);
        // Must come before the builder and the agent, since the genome's version and the choice of
        // model class below both depend on engine.version.
        useGame(c.game);
        GenomeBuilder g(static_cast<uint8_t>(engine.version));
        g.add<creatureGenusGene>().genus = static_cast<uint8_t>(c.genus);
        std::shared_ptr<TestCreatureAgent> agent;
        if (engine.version == 1)
            make<c1Creature>(g.genome, agent, c.female);
        else
            make<c2Creature>(g.genome, agent, c.female);
        EXPECT_EQ(agent->species, c.species);
        if (c.voice) {
            ASSERT_TRUE(agent->voice);
            EXPECT_EQ(agent->voice->syllables[0].name, c.voice);
        } else {
            EXPECT_FALSE(agent->voice);
        }
    }
}

TEST_F(CreatureTest, C2eGamesTakeTheEmbryoVoiceTagOnlyWhenItExists) {
    // Every c2e agent is made with the default voice, empty here; attaching replaces it only
    // with an embryo voice the catalogue has.
    GenomeBuilder grendel(3);
    // The catalogue holds no embryo voice at this point, so attaching must neither throw nor
    // replace the default. The gene's genus 1 becomes 2 on the agent, which counts from 1.
    grendel.add<creatureGenusGene>().genus = 1;
    std::shared_ptr<TestCreatureAgent> agent;
    EXPECT_NO_THROW(make<c2eCreature>(grendel.genome, agent));
    EXPECT_EQ(agent->genus, 2);
    ASSERT_TRUE(agent->voice);
    EXPECT_TRUE(agent->voice->syllables.empty());

    catalogue.setTag("Embryo Letters", false, 81, std::vector<std::string>(81, "ffffffff"));
    for (const char* tag : {"Grendel Male Embryo", "Norn Female Embryo"}) {
        // The tag starts with the name of the letter table, followed by 32 pairs of syllable name
        // and the text "1", so it has 1 + 32 * 2 = 65 strings. The first four letters of the tag
        // serve as syllable name and later show which tag was used.
        std::vector<std::string> voice{"Embryo Letters"};
        for (int k = 0; k < 32; k++) {
            voice.push_back(std::string(tag).substr(0, 4));
            voice.push_back("1");
        }
        catalogue.setTag(tag, false, static_cast<int>(voice.size()), voice);
    }
    struct Case {
        uint8_t genus;
        bool female;
        const char* syllable; // null: the default voice stays
    };
    // Only the male Grendel and the female Norn have a tag. The other sex of each genus must keep
    // the empty default and not borrow its counterpart's voice.
    const Case cases[] = {{1, false, "Gren"}, {1, true, nullptr}, {0, true, "Norn"}, {0, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "genus " << int(c.genus) << " female " << c.female);
        GenomeBuilder g(3);
        g.add<creatureGenusGene>().genus = c.genus;
        // Puts a new body into agent for each case, so a voice from the case before cannot leak
        // into this one.
        make<c2eCreature>(g.genome, agent, c.female);
        ASSERT_TRUE(agent->voice);
        if (c.syllable) {
            ASSERT_EQ(agent->voice->syllables.size(), 32u);
            EXPECT_EQ(agent->voice->syllables[0].name, c.syllable);
        } else {
            EXPECT_TRUE(agent->voice->syllables.empty());
        }
    }
}

TEST_F(CreatureTest, ApproachingStopsWalkingAndKeepsAWeakTarget) {
    GenomeBuilder g(3);
    std::shared_ptr<TestCreatureAgent> agent;
    make<c2eCreature>(g.genome, agent);
    EXPECT_FALSE(agent->isWalking());
    EXPECT_FALSE(agent->isApproaching());
    EXPECT_EQ(agent->getFaceCode(), 0);

    // Walking is switched on first, so that the check after startApproach shows the approach
    // ending it.
    agent->startWalking();
    EXPECT_TRUE(agent->isWalking());
    std::shared_ptr<TestCreatureAgent> food = body();
    agent->startApproach(AgentRef(food));
    EXPECT_FALSE(agent->isWalking());
    EXPECT_TRUE(agent->isApproaching());
    EXPECT_EQ(agent->getApproachTarget().lock(), food);

    // The test still holds food, so the object itself lives on. The target must read as null
    // because the agent was killed, not because its memory was released.
    food->kill();
    EXPECT_TRUE(agent->getApproachTarget().isNull());
    // Walking can start again after an approach, and stopWalking ends it without a new target.
    agent->startWalking();
    agent->stopWalking();
    EXPECT_FALSE(agent->isWalking());
}

TEST_F(CreatureTest, TickingTheAgentTicksItsModel) {
    GenomeBuilder g(3);
    // A body without a model must take the tick quietly, since nothing has been attached to pass
    // it on to.
    std::shared_ptr<TestCreatureAgent> bare = body();
    EXPECT_NO_THROW(bare->tickCreature());
    std::shared_ptr<TestCreatureAgent> agent;
    // The reference stays valid as long as agent lives, because the body owns the model.
    c2eCreature& c = make<c2eCreature>(g.genome, agent);
    agent->tickCreature();
    agent->tickCreature();
    // Two calls on the body give exactly two model ticks, so each call passes on one and neither
    // attaching nor finishInit adds any.
    EXPECT_EQ(c.getTicks(), 2u);
}
