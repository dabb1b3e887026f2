// The creature creation and selection commands run as CAOS: registering births, the selected
// creature, the C1/C2 BABY value and the test for creatures.
#include "commands/worldCaos.h"

#include "creatures/CompoundCreature.h"
#include "creatures/Creature.h"
#include "creatures/SkeletalCreature.h"
#include "creatures/genomeFile.h"
#include "support/bodyData.h"
#include "support/byteFiles.h"
#include "support/genomeWriter.h"
#include "support/imageWriters.h"
#include "world/CompoundPart.h"

#include <set>
#include <sstream>

using namespace worldtest;

namespace {
// The helpers act on the one shared world, so most of them are static. Each test builds either a
// finished creature with madeCreature() or an egg whose genome a CAOS command then turns into a
// creature.
class CreatureCreation : public WorldCommandTest {
protected:
    void SetUp() override {
        WorldCommandTest::SetUp();
        // The c2e model reads this tag when it is constructed, so without it every madeCreature()
        // and every hatching of a c2e creature would throw.
        catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
    }

    /// A creature body carrying a c2e model made from a new moniker's genome, its record
    /// marked made by it. A Geat: no generation gives it a default voice.
    static std::shared_ptr<TestCreature> madeCreature() {
        auto genome = std::make_shared<genomeFile>();
        // The genome is binary, so whitespace skipping is turned off before it is read: a byte
        // that happens to equal a space or newline is data and must not be dropped.
        std::istringstream in(testsupport::genomeBytes(3, testsupport::genusGeneRecord(3, 3)));
        in >> std::noskipws;
        in >> *genome;
        // The body has to exist before the moniker is registered and the model is built, because
        // both are given a reference to it.
        auto body = spawn<TestCreature>(4, 0, 0);
        std::string moniker = world.newMonikerForGenome(genome, "", AgentRef(body.get()));
        body->attachCreature(std::make_unique<c2eCreature>(genome, false, 0, body.get()));
        // After this the record holds exactly one event, so the events that a test's own commands
        // add start at index 1.
        world.history.getMoniker(moniker).setBorn(AgentRef(body.get()));
        return body;
    }

    // Goes from the body to its genome, from the genome to the moniker and from there to the
    // record. It returns a reference, so calling it again after a command shows what that command
    // changed.
    static MonikerData& recordOf(const std::shared_ptr<TestCreature>& body) {
        return world.history.getMoniker(world.history.findMonikerOfGenome(body->getCreature()->getGenome()));
    }

    /// "Genetics/norn.gen" (a Norn) and "Images/crag.c16" with eight frames.
    void writeCragFiles() {
        writeFile("Genetics/norn.gen", testsupport::genomeBytes(3, testsupport::genusGeneRecord(3, 0)));
        // Eight frames are just enough for the largest request made of this file, six images
        // starting at image 2 (2 + 6 = 8). Each frame has its own colour value.
        std::vector<testsupport::Frame16> frames;
        for (unsigned i = 0; i < 8; i++)
            frames.push_back(testsupport::Frame16{6, 4, std::vector<uint16_t>(24, uint16_t(0x2000 + i))});
        testsupport::writeFile(dataDir.path / "Images" / "crag.c16", testsupport::c16File(frames));
    }

    /// An egg holding a genome loaded from "norn" in slot 1.
    static std::shared_ptr<TestAgent> egg() {
        // GENE LOAD runs with the egg as TARG, which also registers a moniker for the genome.
        // Tests can therefore look the moniker up by the genome in slot 1. A failed load is
        // reported here but does not stop the test.
        auto egg = spawn(3, 4, 5);
        EXPECT_EQ(runOnWorld("gene load targ 1 \"norn\"", nullptr, egg.get()), "");
        return egg;
    }

    /// The living agents of the world.
    static size_t livingAgents() {
        // Killed agents can still be in the list, and entries can be null, so both are skipped.
        // Comparing this count before and after a command then shows whether it left a body
        // behind.
        size_t count = 0;
        for (const std::shared_ptr<Agent>& a : world.agents)
            if (a && !a->isDying())
                count++;
        return count;
    }
};
} // namespace

TEST_F(CreatureCreation, bornStartsTheAgeAndRecordsTheBirthEachTime) {
    auto norn = madeCreature();
    Creature* model = norn->getCreature();
    // A tick before BORN must not count towards the age, hence the expected 0.
    model->tick();
    EXPECT_EQ(model->getAgeInTicks(), 0u);

    EXPECT_EQ(runOnWorld("born", nullptr, norn.get()), "");
    EXPECT_TRUE(model->isBorn());
    EXPECT_EQ(recordOf(norn).getStatus(), MonikerData::born);
    // Gender 1 is male: madeCreature() passes false for female.
    EXPECT_EQ(recordOf(norn).gender, 1);
    model->tick();
    model->tick();
    // The second BORN comes after two ticks. It adds another event but does not restart the age,
    // which stays 2 and is also the tickAge of the new event.
    EXPECT_EQ(runOnWorld("born", nullptr, norn.get()), "");
    EXPECT_EQ(model->getAgeInTicks(), 2u);
    // One event from making the creature plus one for each of the two BORN commands.
    ASSERT_EQ(recordOf(norn).events.size(), 3u);
    EXPECT_EQ(recordOf(norn).events[1].type, 3);
    EXPECT_EQ(recordOf(norn).events[2].type, 3);
    EXPECT_EQ(recordOf(norn).events[2].tickAge, 2);

    auto ball = spawn(2, 3, 4);
    // The first 28 characters end just after "thrown from", so the file and line of the check are
    // left out of the comparison. The ball is an agent but no creature, which fails a different
    // check from the null TARG below.
    EXPECT_EQ(runOnWorld("born", nullptr, ball.get()).substr(0, 28), "### EXCEPTION: c thrown from");
    EXPECT_EQ(runOnWorld("targ null born").substr(0, 42), "### EXCEPTION: Invalid agent handle: targ ");
}

TEST_F(CreatureCreation, nornSelectsACreatureAndTellsEveryAgent) {
    auto norn = madeCreature();
    auto ettin = madeCreature();
    auto ball = spawn(2, 3, 4);
    // The script for event 120 reports its two parameters as unique ids, with 0 for null. The
    // first is the newly selected creature and the second the one selected before. It is installed
    // on the ball's classifier, so the ball reports although it is no creature itself.
    install("scrp 2 3 4 120 inst doif _p1_ eq null dbg: outv 0 else targ _p1_ dbg: outv unid endi "
            "doif _p2_ eq null dbg: outv 0 else targ _p2_ dbg: outv unid endi endm");
    const int nornId = std::stoi(runOnWorld("outv unid", nullptr, norn.get()));
    const int ettinId = std::stoi(runOnWorld("outv unid", nullptr, ettin.get()));

    EXPECT_EQ(runOnWorld("norn targ targ norn outv unid", nullptr, norn.get()), std::to_string(nornId));
    EXPECT_EQ(world.selectedCreature, AgentRef(norn.get()));
    // Selecting the ettin twice in a row must count as one change.
    EXPECT_EQ(runOnWorld("norn targ norn targ", nullptr, ettin.get()), "");
    EXPECT_EQ(runOnWorld("norn null doif norn eq null outs \"none\" endi"), "none");
    ticks(1);
    // One event per change: the unchanged selection in between sent none.
    EXPECT_EQ(outv, (std::vector<int>{nornId, 0, ettinId, nornId, 0, ettinId}));

    EXPECT_EQ(runOnWorld("norn targ", nullptr, norn.get()), "");
    // A refused selection must leave the old one standing, which is why the norn is selected again
    // first.
    EXPECT_EQ(runOnWorld("norn targ", nullptr, ball.get()).substr(0, 28), "### EXCEPTION: c thrown from");
    EXPECT_EQ(world.selectedCreature, AgentRef(norn.get()));
    // The CV expression is the same.
    useGame("cv");
    EXPECT_EQ(runOnWorld("targ norn outv unid"), std::to_string(nornId));
}

TEST_F(CreatureCreation, theC1AndC2NornIsAVariableThatSelects) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // madeCreature() builds a c2e model whatever the game is, so this covers how the variable
        // selects a creature, not the C1 and C2 models.
        auto norn = madeCreature();
        auto ball = spawn(2, 3, 4);
        EXPECT_EQ(runOnWorld("setv norn targ doif norn eq targ outs \"selected\" endi", nullptr, norn.get()),
                  "selected");
        EXPECT_EQ(world.selectedCreature, AgentRef(norn.get()));
        EXPECT_EQ(runOnWorld("setv norn targ", nullptr, ball.get()).substr(0, 28),
                  "### EXCEPTION: c thrown from");
        EXPECT_EQ(world.selectedCreature, AgentRef(norn.get()));
        norn->kill();
        ball->kill();
    }
}

TEST_F(CreatureCreation, babyHoldsAnyValueOfTarg) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        auto agent = spawn(2, 3, 4);
        // BABY starts as 0, is set to 7 and grows by 2 to 9, which prints as "079". ADDV shows
        // that it can be read and written in one command.
        EXPECT_EQ(runOnWorld("outv baby setv baby 7 outv baby addv baby 2 outv baby", nullptr, agent.get()),
                  "079");
        EXPECT_EQ(agent->baby.getInt(), 9);
        // The value keeps its type: a string set from C++ comes back through OUTS, and below an
        // agent can be stored and compared.
        agent->baby = caosVar("egg");
        EXPECT_EQ(runOnWorld("outs baby", nullptr, agent.get()), "egg");
        EXPECT_EQ(runOnWorld("setv baby targ doif baby eq targ outs \"self\" endi", nullptr, agent.get()),
                  "self");
        // With a killed TARG both reading and writing must fail. The 66 characters compared end
        // inside the file name, so the line number plays no part.
        auto gone = spawn(2, 3, 4);
        gone->kill();
        for (const char* text : {"outv baby", "setv baby 1"})
            EXPECT_EQ(runOnWorld(text, nullptr, gone.get()).substr(0, 66),
                      "### EXCEPTION: Invalid agent handle: targ thrown from caosVM_creat")
                << text;
        agent->kill();
    }
}

TEST_F(CreatureCreation, creaTellsCreaturesFromOtherAgents) {
    auto norn = madeCreature();
    auto ball = spawn(2, 3, 4);
    for (const char* game : {"c3", "cv", "sm"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // TARG is the creature, OWNR the ball, and the last operand null: 1, 0, 0. Null is a plain
        // "no" here and not an error.
        EXPECT_EQ(runOnWorld("outv crea targ outv crea ownr outv crea null", ball.get(), norn.get()), "100");
    }
}

TEST_F(CreatureCreation, newCragHatchesACompoundCreatureFromTheSlot) {
    writeCragFiles();
    for (const char* game : {"c3", "sm"}) {
        SCOPED_TRACE(game);
        useGame(game);
        auto source = egg();
        // The genome and its moniker are fetched before hatching, because the command empties the
        // slot and the new body can then only be found through the moniker's record.
        std::shared_ptr<genomeFile> genome = source->genome_slots[1];
        std::string moniker = world.history.findMonikerOfGenome(genome);
        // TARG is the new creature afterwards; the egg's slot is empty.
        EXPECT_EQ(
            runOnWorld(
                "new: crag 4 ownr 1 2 7 \"crag\" 6 2 1200 outv crea targ outs \" \" outv fmly outs \" \" "
                "outv gnus outs \" \" outv spcs outs \" \" outv ooww \"" +
                    moniker + "\" outs \" [\" targ ownr outs gtos 1 outs \"]\"",
                source.get()),
            "1 4 1 2 2 []");
        // The script leaves no C++ pointer to the new creature, so the body is reached through the
        // owner stored in its record.
        auto* body = dynamic_cast<CompoundCreature*>(world.history.getMoniker(moniker).owner.alive());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(source->genome_slots.count(1), 0u);
        // These compare pointers: the genome object itself moves from the egg's slot 1 to the
        // body's slot 0 and is shared with the model, rather than being copied.
        EXPECT_EQ(body->genome_slots[0], genome);
        EXPECT_EQ(body->getCreature()->getGenome(), genome);
        EXPECT_TRUE(body->getCreature()->isFemale());
        EXPECT_EQ(body->getCreature()->getVariant(), 7);
        EXPECT_EQ(body->zorder, 1200);
        auto* first = dynamic_cast<SpritePart*>(body->part(0));
        ASSERT_NE(first, nullptr);
        // The operands after the sprite name are image count 6, first image 2 and plane 1200, so
        // the first part must start at image 2.
        EXPECT_EQ(first->getFirstImg(), 2u);

        // The creature is made, not born, until BORN.
        EXPECT_EQ(runOnWorld("targ mtoa \"" + moniker + "\" born outv ooww \"" + moniker +
                             "\" outv hist type \"" + moniker + "\" 1 outv hist gend \"" + moniker +
                             "\" outv hist vari \"" + moniker + "\""),
                  "3327");
        body->kill();
        source->kill();
    }
}

// Sex 0 leaves the choice to the engine, so the test hatches 40 creatures and expects some of each
// sex. If both are equally likely, getting the same sex 40 times has a chance of 2 in 2^40.
TEST_F(CreatureCreation, newCragWithSexZeroMakesBothSexesAndIgnoresTheImageCount) {
    writeCragFiles();
    int females = 0;
    std::set<std::string> shapes;
    for (int i = 0; i < 40; i++) {
        auto source = egg();
        std::string moniker = world.history.findMonikerOfGenome(source->genome_slots[1]);
        // The image count cycles through 1, 2 and 3 while all other operands stay the same, so any
        // influence it had would show up as extra entries in the set of shapes.
        std::string count = std::to_string(1 + i % 3);
        ASSERT_EQ(runOnWorld("new: crag 4 ownr 1 0 0 \"crag\" " + count + " 3 900", source.get()), "");
        auto* body = dynamic_cast<CompoundCreature*>(world.history.getMoniker(moniker).owner.alive());
        ASSERT_NE(body, nullptr);
        females += body->getCreature()->isFemale() ? 1 : 0;
        // The species number follows the sex that was drawn: 1 for a male, 2 for a female.
        EXPECT_EQ(body->species, body->getCreature()->isFemale() ? 2 : 1);
        auto* first = dynamic_cast<SpritePart*>(body->part(0));
        shapes.insert(std::to_string(body->parts.size()) + " " + std::to_string(first->getFirstImg()) + " " +
                      std::to_string(first->getCurrentSprite()) + " " + std::to_string(body->zorder));
        body->kill();
        source->kill();
    }
    EXPECT_GT(females, 0);
    EXPECT_LT(females, 40);
    // A single entry for all 40 bodies: one part, first image 3, current sprite 3, plane 900.
    EXPECT_EQ(shapes, (std::set<std::string>{"1 3 3 900"}));
}

TEST_F(CreatureCreation, newCragFailuresLeaveNoCreatureAndTheSlotInPlace) {
    writeCragFiles();
    auto source = egg();
    std::shared_ptr<genomeFile> genome = source->genome_slots[1];
    // Counted once the egg exists, so the egg is part of the number that each failure must leave
    // unchanged.
    const size_t agents = livingAgents();
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"new: crag 4 ownr 1 3 0 \"crag\" 1 0 900", "sex == 1 || sex == 2 thrown from caosVM_creatures.cpp:"},
        {"new: crag 4 ownr 1 -1 0 \"crag\" 1 0 900",
         "sex == 1 || sex == 2 thrown from caosVM_creatures.cpp:"},
        {"new: crag 4 ownr 2 1 0 \"crag\" 1 0 900",
         "i != gene_agent->genome_slots.end() thrown from caosVM_creatures.cpp:"},
        {"new: crag 4 null 1 1 0 \"crag\" 1 0 900",
         "Invalid agent handle: gene_agent thrown from caosVM_creatures.cpp:"},
    };
    // All cases share one egg. This works only because a failure leaves the genome in the slot; if
    // one case used it up, the next would fail for a different reason.
    for (const Case& c : cases) {
        std::string out = runOnWorld(c.script, source.get());
        EXPECT_TRUE(startsWith(out, std::string("### EXCEPTION: ") + c.error))
            << c.script << "\n  gave: " << out;
        EXPECT_EQ(livingAgents(), agents) << c.script;
        EXPECT_EQ(source->genome_slots[1], genome) << c.script;
    }

    // A model that cannot be built (the c2e model needs its neuron table from the catalogue):
    // the body never enters the world.
    catalogue.reset();
    EXPECT_EQ(
        runOnWorld("new: crag 4 ownr 1 1 0 \"crag\" 1 0 900", source.get()),
        "### EXCEPTION: c2eCreature was unable to read the 'Action Script To Neuron Mappings' catalogue tag");
    EXPECT_EQ(livingAgents(), agents);
    EXPECT_EQ(source->genome_slots[1], genome);
    // The record must still say that the genome lies in a slot, as it did before the attempt.
    EXPECT_EQ(world.history.getMoniker(world.history.findMonikerOfGenome(genome)).getStatus(),
              MonikerData::inSlot);
}

TEST_F(CreatureCreation, newCragOfAGenomeWithoutRecordLeavesTheCreatureButKeepsTheSlotAndTarg) {
    writeCragFiles();
    auto source = spawn(3, 4, 5);
    auto genome = std::make_shared<genomeFile>();
    // A genome without any genes, put into the slot directly instead of through GENE LOAD, so that
    // no moniker is ever registered for it.
    std::istringstream in(testsupport::genomeBytes(3, ""));
    in >> std::noskipws;
    in >> *genome;
    source->genome_slots[1] = genome;
    const size_t agents = livingAgents();
    // The test takes a machine itself, since runOnWorld() gives back only the output and TARG has
    // to be examined after the error.
    caosVM* vm = world.takeVM(source.get());
    caosCompiler compiler("c3", "test.cos");
    std::istringstream text("new: crag 4 ownr 1 1 0 \"crag\" 1 0 900");
    compiler.parse(text);
    try {
        vm->runEntirely(compiler.installer);
        ADD_FAILURE() << "no error";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "getMoniker was called with a non-existant moniker");
    }
    // TARG must be read before the machine goes back to the pool. It is still the egg, because the
    // command failed before it set TARG to the new creature.
    EXPECT_EQ(vm->targ, AgentRef(source.get()));
    world.returnVM(vm);
    // The body was already in the world when the record lookup threw, hence one agent more.
    EXPECT_EQ(livingAgents(), agents + 1);
    EXPECT_EQ(source->genome_slots[1], genome);
}

TEST_F(CreatureCreation, newcAndNewCreaHatchASkeletalCreatureAtOnce) {
    writeCragFiles();
    // Only variant 0 is written although the scripts ask for variant 3, so the body has to fall
    // back to the files that exist while the model keeps variant 3.
    testsupport::writeCreatureBody(dataDir.path, "c3", 0, 0, 0);
    for (const char* game : {"c3", "cv", "sm"}) {
        for (const char* command : {"newc", "new: crea"}) {
            SCOPED_TRACE(std::string(game) + " " + command);
            useGame(game);
            // CV needs body files of its own format; the "sm" runs make do with the C3 set.
            if (std::string(game) == "cv")
                testsupport::writeCreatureBody(dataDir.path, "cv", 0, 0, 0);
            auto source = egg();
            std::shared_ptr<genomeFile> genome = source->genome_slots[1];
            std::string moniker = world.history.findMonikerOfGenome(genome);
            const size_t agents = livingAgents();
            // The operands are family 4, the agent holding the genome, slot 1, sex 1 and variant
            // 3. The output reads: a creature, family 4, genus 1 (genus 0 in the genome plus 1),
            // species 1 (male), status made, slot empty.
            EXPECT_EQ(runOnWorld(std::string(command) +
                                     " 4 ownr 1 1 3 outv crea targ outs \" \" outv fmly outs \" \" "
                                     "outv gnus outs \" \" outv spcs outs \" \" outv ooww \"" +
                                     moniker + "\" outs \" [\" targ ownr outs gtos 1 outs \"]\"",
                                 source.get()),
                      "1 4 1 1 2 []");
            EXPECT_EQ(livingAgents(), agents + 1);
            auto* body = dynamic_cast<SkeletalCreature*>(world.history.getMoniker(moniker).owner.alive());
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(source->genome_slots.count(1), 0u);
            EXPECT_EQ(body->genome_slots[0], genome);
            EXPECT_FALSE(body->getCreature()->isFemale());
            EXPECT_EQ(body->getCreature()->getVariant(), 3);
            body->kill();
            source->kill();
        }
    }
}

TEST_F(CreatureCreation, newcFailuresLeaveNoCreatureAndTheSlotInPlace) {
    writeCragFiles();
    auto source = egg();
    std::shared_ptr<genomeFile> genome = source->genome_slots[1];
    const size_t agents = livingAgents();
    struct Case {
        const char* script;
        const char* error;
    };
    // Without body files the body cannot load its parts once it has entered the world.
    const Case cases[] = {
        {"newc 4 ownr 1 3 0", "sex == 1 || sex == 2 thrown from caosVM_creatures.cpp:"},
        {"new: crea 4 ownr 7 1 0", "i != gene_agent->genome_slots.end() thrown from caosVM_creatures.cpp:"},
        {"newc 4 null 1 1 0", "Invalid agent handle: gene_agent thrown from caosVM_creatures.cpp:"},
        {"newc 4 ownr 1 1 0",
         "SkeletalCreature couldn't find an image for part b of species 0, variant 0, stage 0"},
    };
    for (const Case& c : cases) {
        std::string out = runOnWorld(c.script, source.get());
        EXPECT_TRUE(startsWith(out, std::string("### EXCEPTION: ") + c.error))
            << c.script << "\n  gave: " << out;
        // In the last case the body has already entered the world when its parts fail to load, so
        // an unchanged count means that it was taken out again.
        EXPECT_EQ(livingAgents(), agents) << c.script;
        EXPECT_EQ(source->genome_slots[1], genome) << c.script;
        EXPECT_EQ(world.history.getMoniker(world.history.findMonikerOfGenome(genome)).getStatus(),
                  MonikerData::inSlot);
    }
}

namespace {
/// The moniker number whose four bytes, least significant first, spell the text.
int32_t monikerNumber(const char* text) {
    uint32_t n = 0;
    // Works from the last character to the first, so the first ends up in the lowest byte: "AB12"
    // becomes 0x32314241, or 842089025. Exactly four characters are read, so the text must not be
    // shorter. The unsigned types keep high characters and shifts free of sign trouble.
    for (int i = 3; i >= 0; i--)
        n = n << 8 | static_cast<unsigned char>(text[i]);
    return static_cast<int32_t>(n);
}
} // namespace

TEST_F(CreatureCreation, theC1AndC2NewCreaHatchesFromTheGenomeFileOfAMoniker) {
    testsupport::TempDir second("worldcmd2");
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        const int version = engine.version;
        // Both directories hold a file for the same moniker, so the engine has two candidates to
        // pick from.
        world.dataDirectories = {second.path, dataDir.path};
        // A Geat, which no generation gives a default voice; the same moniker in both
        // directories.
        std::string bytes = testsupport::genomeBytes(version, testsupport::genusGeneRecord(version, 3));
        testsupport::writeBytes(dataDir.path / "Genetics" / "AB12.gen", bytes);
        testsupport::writeBytes(second.path / "Genetics" / "AB12.gen", bytes);
        // The body files are for species 3, the genus number in the genome.
        testsupport::writeCreatureBody(dataDir.path, game, 3, 0, 0);
        const std::string number = std::to_string(monikerNumber("AB12"));

        std::set<std::string> chosen;
        // Hatches until both files have been picked, with 40 attempts as the limit so that a
        // one-sided choice fails instead of looping forever.
        for (int i = 0; i < 40 && chosen.size() < 2; i++) {
            const size_t agents = livingAgents();
            ASSERT_EQ(runOnWorld("new: crea " + number + " 2"), "");
            ASSERT_EQ(livingAgents(), agents + 1);
            std::shared_ptr<SkeletalCreature> body;
            // The command names only the file's moniker and the creature gets a new one, so the
            // body is found by searching the world. Earlier bodies are killed at the end of each
            // round, which leaves one living match.
            for (const std::shared_ptr<Agent>& a : world.agents)
                if (a && !a->isDying() && std::dynamic_pointer_cast<SkeletalCreature>(a))
                    body = std::dynamic_pointer_cast<SkeletalCreature>(a);
            ASSERT_NE(body, nullptr);
            std::string moniker = world.history.findMonikerOfGenome(body->genome_slots[0]);
            ASSERT_FALSE(moniker.empty());
            EXPECT_NE(moniker, "AB12");
            MonikerData& record = world.history.getMoniker(moniker);
            EXPECT_EQ(record.getStatus(), MonikerData::made);
            EXPECT_EQ(record.owner, AgentRef(body));
            ASSERT_EQ(record.events.size(), 1u);
            // The creation event stores the path of the genome file as its second moniker, which
            // reveals the directory it came from.
            chosen.insert(record.events[0].monikers[1]);
            EXPECT_EQ(body->family, 4);
            // Genus 3 in the genome gives classifier genus 4, and sex 2 gives species 2.
            EXPECT_EQ(body->genus, 4);
            EXPECT_EQ(body->species, 2);
            EXPECT_EQ(body->getCreature()->getGenome()->getVersion(), version);
            EXPECT_EQ(body->getCreature()->getVariant(), 0);
            body->kill();
        }
        EXPECT_EQ(chosen, (std::set<std::string>{(dataDir.path / "Genetics" / "AB12.gen").string(),
                                                 (second.path / "Genetics" / "AB12.gen").string()}));
    }
}

TEST_F(CreatureCreation, theC1AndC2NewCreaFailures) {
    useGame("c1");
    // A version 2 genome while the engine runs C1: the file is found and read, and only then is it
    // refused for its version.
    testsupport::writeBytes(dataDir.path / "Genetics" / "C2GN.gen",
                            testsupport::genomeBytes(2, testsupport::genusGeneRecord(2, 3)));
    testsupport::writeBytes(dataDir.path / "Genetics" / "NORN.gen",
                            testsupport::genomeBytes(1, testsupport::genusGeneRecord(1, 0)));
    testsupport::writeBytes(dataDir.path / "Genetics" / "GEAT.gen",
                            testsupport::genomeBytes(1, testsupport::genusGeneRecord(1, 3)));
    const size_t agents = livingAgents();
    const size_t records = world.history.all().size();
    auto number = [](const char* text) { return std::to_string(monikerNumber(text)); };
    // The strings behind the c_str() pointers are temporaries that live until this whole call
    // ends. Moving the list into a variable would leave the pointers dangling.
    expectErrors({
        {"new: crea 0 1", "moniker != 0 thrown from caosVM_creatures.cpp:"},
        {("new: crea " + number("ZZ99") + " 1").c_str(), "failed to find genome file 'ZZ99'"},
        {("new: crea " + number("C2GN") + " 1").c_str(),
         "genome->getVersion() == engine.version thrown from caosVM_creatures.cpp:"},
        {("new: crea " + number("GEAT") + " 5").c_str(),
         "sex == 1 || sex == 2 thrown from caosVM_creatures.cpp:"},
        // The Norn's default voice file is missing: the model cannot be attached.
        {("new: crea " + number("NORN") + " 1").c_str(), "can't find male.vce"},
    });
    EXPECT_EQ(livingAgents(), agents);
    // No moniker may remain either, not even in the last case, where the error comes as late as
    // attaching the model.
    EXPECT_EQ(world.history.all().size(), records);
}
