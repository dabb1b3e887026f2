// The genome slot commands run as CAOS: loading genome files into slots under new monikers,
// moving genomes between slots and agents, the commands that only test their agents, and the
// lookups between slots, monikers and agents.
#include "commands/worldCaos.h"

#include "creatures/genomeFile.h"
#include "support/genomeWriter.h"

#include <set>

using namespace worldtest;
using testsupport::genomeBytes;
using testsupport::genusGeneRecord;

namespace {
// Runs short scripts against a world and checks both the text they print and the C++ state behind
// them. A genome sits as a shared pointer in an agent's genome_slots, while world.history keeps a
// record for it under its moniker, with an owner and a list of events. The tests compare these two
// sides after each command. Genome files are written to the test's data directory first, and a
// failing script shows up as output that starts with "### EXCEPTION: ", followed by the failed
// check.
class GenomeCommands : public WorldCommandTest {
protected:
    /// Writes "Genetics/<name>.gen" of the generation, with a genus gene.
    std::string writeGenome(const std::string& name, int version = 3, uint8_t genus = 0) {
        writeFile("Genetics/" + name + ".gen", genomeBytes(version, genusGeneRecord(version, genus)));
        // The full path is returned because that is what a load stores as the second related
        // moniker of the new record's first event, so tests can compare against it.
        return (dataDir.path / "Genetics" / (name + ".gen")).string();
    }
    /// The moniker of the genome in the agent's slot, as GTOS gives it.
    static std::string gtos(Agent* agent, int slot) {
        // The agent is passed as TARG, the third argument, because GTOS reads the slots of TARG;
        // OWNR stays null.
        return runOnWorld("outs gtos " + std::to_string(slot), nullptr, agent);
    }
};
} // namespace

TEST_F(GenomeCommands, geneLoadGivesTheSlotANewMonikerOwnedByTheAgent) {
    std::string path = writeGenome("norn", 3, 2);
    for (const char* game : {"c3", "cv", "sm"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // Records outlive their agents, so the one from the previous game is dropped before this
        // pass starts.
        world.history.clear();
        auto egg = spawn(3, 4, 5);
        // The egg gets a script for event 127 itself, which makes it the one listener that the
        // queue check below counts.
        install("scrp 3 4 5 127 outv 1 endm");
        EXPECT_EQ(runOnWorld("gene load targ 1 \"norn\"", nullptr, egg.get()), "");

        ASSERT_EQ(egg->genome_slots.count(1), 1u);
        std::string moniker = world.history.findMonikerOfGenome(egg->genome_slots[1]);
        ASSERT_FALSE(moniker.empty());
        EXPECT_EQ(gtos(egg.get(), 1), moniker);
        const std::string m = "\"" + moniker + "\"";
        // Expected values in order: one event, of type 2, status 1 (held in a slot), genus 3, an
        // empty first related moniker and the file's path as the second. HIST GNUS gives one more
        // than the genus stored in the gene, so the 2 written above reads as 3.
        EXPECT_EQ(runOnWorld("outv hist coun " + m + " outs \" \" outv hist type " + m +
                             " 0 outs \" \" outv ooww " + m + " outs \" \" outv hist gnus " + m +
                             " outs \" \" outs hist mon1 " + m + " 0 outs \"|\" outs hist mon2 " + m + " 0"),
                  "1 2 1 3 |" + path);
        EXPECT_EQ(runOnWorld("doif mtoa " + m + " eq targ and mtoc " + m + " eq targ outs \"egg\" endi",
                             nullptr, egg.get()),
                  "egg");
        // The new moniker's first event is told to the agents that listen for event 127.
        ASSERT_EQ(world.scriptEventQueue.size(), 1u);
        EXPECT_EQ(world.scriptEventQueue.front().event, 127);
        EXPECT_EQ(world.scriptEventQueue.front().p1.getString(), moniker);
        // The second parameter is the number of the event within its record, counted from 0.
        EXPECT_EQ(world.scriptEventQueue.front().p2.getInt(), 0);
        // The egg is killed and the queue emptied so that the next game's count of one queued
        // script covers its own load alone.
        egg->kill();
        world.scriptEventQueue.clear();
    }
}

TEST_F(GenomeCommands, geneLoadWithAWildcardPicksEitherMatchAndReplacesTheSlot) {
    std::set<std::string> chosen;
    std::string first = writeGenome("norn1"), second = writeGenome("norn2");
    auto egg = spawn(3, 4, 5);
    std::set<std::string> monikers;
    // If both files are equally likely, the chance that 64 loads all pick the same one is 1 in
    // 2^63, so the check for both paths below does not fail by bad luck.
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(runOnWorld("gene load targ 1 \"norn*\"", nullptr, egg.get()), "");
        std::string moniker = gtos(egg.get(), 1);
        // Every load makes a moniker that did not exist before.
        EXPECT_TRUE(monikers.insert(moniker).second) << moniker;
        // Index 1 is the second related moniker, which holds the path of the file that was picked.
        chosen.insert(world.history.getMoniker(moniker).events.at(0).monikers[1]);
    }
    EXPECT_EQ(chosen, (std::set<std::string>{first, second}));
    EXPECT_EQ(egg->genome_slots.size(), 1u);
    // The replaced genomes keep their records; nothing holds those genomes any more.
    EXPECT_EQ(world.history.all().size(), 64u);
    const std::string current = gtos(egg.get(), 1);
    // The record refers to its genome weakly. Replacing the slot's pointer therefore frees the old
    // genome and leaves its record with an expired reference, while the genome loaded last is
    // still alive.
    for (const std::string& moniker : monikers)
        EXPECT_EQ(world.history.getMoniker(moniker).genome.expired(), moniker != current) << moniker;
}

TEST_F(GenomeCommands, geneLoadFailuresLeaveTheSlotAsItWas) {
    writeGenome("norn");
    // A version 2 file can be found and read, so it gets past the file search and fails on the
    // version check instead.
    writeGenome("oldnorn", 2);
    auto egg = spawn(3, 4, 5);
    ASSERT_EQ(runOnWorld("gene load targ 1 \"norn\"", nullptr, egg.get()), "");
    // Holding the pointer lets the loop check that the slot keeps the very same genome object, not
    // an equal one.
    std::shared_ptr<genomeFile> before = egg->genome_slots[1];
    const size_t records = world.history.all().size();
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"gene load targ 1 \"nothing\"", "failed to find genome file 'nothing'"},
        {"gene load targ 1 \"oldnorn\"", "p->getVersion() == 3 thrown from caosVM_genetics.cpp:"},
        {"gene load null 1 \"norn\"", "Invalid agent handle: agent thrown from caosVM_genetics.cpp:"},
    };
    for (const Case& c : cases) {
        // The messages are compared by their start because text follows the source file's name.
        std::string out = runOnWorld(c.script, nullptr, egg.get());
        EXPECT_TRUE(startsWith(out, std::string("### EXCEPTION: ") + c.error))
            << c.script << "\n  gave: " << out;
        EXPECT_EQ(egg->genome_slots.size(), 1u);
        EXPECT_EQ(egg->genome_slots[1], before);
        // An unchanged count shows that a failed load leaves no record of a half-made moniker
        // behind.
        EXPECT_EQ(world.history.all().size(), records);
    }
}

TEST_F(GenomeCommands, geneMoveHandsTheGenomeAndItsMonikerToTheReceiver) {
    writeGenome("norn");
    auto egg = spawn(3, 4, 5);
    auto other = spawn(2, 2, 2);
    ASSERT_EQ(runOnWorld("gene load targ 1 \"norn\"", nullptr, egg.get()), "");
    std::string moniker = gtos(egg.get(), 1);
    std::shared_ptr<genomeFile> genome = egg->genome_slots[1];

    // The destination agent and slot come first and the source second: slot 1 of the egg (TARG)
    // goes to slot 4 of the other agent (OWNR).
    EXPECT_EQ(runOnWorld("gene move ownr 4 targ 1", other.get(), egg.get()), "");
    EXPECT_EQ(gtos(egg.get(), 1), "");
    // The source entry is erased, not left as a null pointer. count() is used because operator[]
    // would insert the missing key.
    EXPECT_EQ(egg->genome_slots.count(1), 0u);
    EXPECT_EQ(gtos(other.get(), 4), moniker);
    EXPECT_EQ(other->genome_slots[4], genome);
    // The record's owner follows the genome, and the status stays 1 because the genome is still in
    // a slot.
    EXPECT_EQ(
        runOnWorld("doif mtoa \"" + moniker + "\" eq ownr outs \"moved\" endi outv ooww \"" + moniker + "\"",
                   other.get()),
        "moved1");

    // Once the receiver is gone the record has no owner left.
    other->kill();
    EXPECT_EQ(runOnWorld("doif mtoa \"" + moniker + "\" eq null and mtoc \"" + moniker +
                         "\" eq null outs \"gone\" endi"),
              "gone");
}

TEST_F(GenomeCommands, geneMoveOntoItsOwnSlotKeepsTheGenome) {
    writeGenome("norn");
    auto egg = spawn(3, 4, 5);
    auto other = spawn(2, 2, 2);
    ASSERT_EQ(runOnWorld("gene load targ 1 \"norn\"", nullptr, egg.get()), "");
    std::string moniker = gtos(egg.get(), 1);
    std::shared_ptr<genomeFile> genome = egg->genome_slots[1];
    // An owner other than the slot's agent shows that the move changes nothing at all.
    world.history.getMoniker(moniker).setOwner(AgentRef(other.get()));

    // Source and destination are the same map entry here, so storing the genome and then erasing
    // the source would lose it.
    EXPECT_EQ(runOnWorld("gene move targ 1 targ 1", nullptr, egg.get()), "");
    ASSERT_EQ(egg->genome_slots.count(1), 1u);
    EXPECT_EQ(egg->genome_slots[1], genome);
    EXPECT_EQ(gtos(egg.get(), 1), moniker);
    EXPECT_EQ(world.history.getMoniker(moniker).owner, AgentRef(other.get()));
}

TEST_F(GenomeCommands, geneMoveChecksItsOperandsInPoppingOrder) {
    writeGenome("norn");
    auto egg = spawn(3, 4, 5);
    ASSERT_EQ(runOnWorld("gene load targ 1 \"norn\"", nullptr, egg.get()), "");
    std::shared_ptr<genomeFile> genome = egg->genome_slots[1];
    struct Case {
        const char* script;
        const char* error;
    };
    // Operands are popped from the last to the first, so the source is checked before the
    // destination. With both agents null the error names src_agent; dest_agent is named once the
    // source is valid.
    const Case cases[] = {
        {"gene move targ 4 targ 2", "i != src_agent->genome_slots.end() thrown from caosVM_genetics.cpp:"},
        {"gene move null 4 null 1", "Invalid agent handle: src_agent thrown from caosVM_genetics.cpp:"},
        {"gene move null 4 targ 1", "Invalid agent handle: dest_agent thrown from caosVM_genetics.cpp:"},
        {"gene move targ 1 null 1", "Invalid agent handle: src_agent"},
    };
    for (const Case& c : cases) {
        std::string out = runOnWorld(c.script, nullptr, egg.get());
        EXPECT_TRUE(startsWith(out, std::string("### EXCEPTION: ") + c.error))
            << c.script << "\n  gave: " << out;
        // A size of 1 also shows that looking up the empty slot 2 did not insert an entry for it.
        EXPECT_EQ(egg->genome_slots.size(), 1u);
        EXPECT_EQ(egg->genome_slots[1], genome);
    }
}

// The slots are changed before the record is looked up to set its new owner. The exception thrown
// by that lookup therefore does not undo the move, and the genome ends up in slot 2.
TEST_F(GenomeCommands, geneMoveOfAGenomeWithoutRecordMovesItAndThenFails) {
    auto egg = spawn(3, 4, 5);
    auto genome = std::make_shared<genomeFile>();
    egg->genome_slots[1] = genome;
    EXPECT_EQ(runOnWorld("gene move targ 2 targ 1", nullptr, egg.get()),
              "### EXCEPTION: getMoniker was called with a non-existant moniker");
    EXPECT_EQ(egg->genome_slots.count(1), 0u);
    EXPECT_EQ(egg->genome_slots[2], genome);
}

TEST_F(GenomeCommands, killCloneAndCrossOnlyTestTheirAgents) {
    writeGenome("norn");
    auto egg = spawn(3, 4, 5);
    ASSERT_EQ(runOnWorld("gene load targ 1 \"norn\" gene load targ 2 \"norn\"", nullptr, egg.get()), "");
    // This copies the map but shares the genomes, so the later comparisons check slot numbers and
    // object identity.
    auto slots = egg->genome_slots;
    const size_t records = world.history.all().size();
    // These scripts get no agent from outside, so ENUM over the egg's classifier makes it TARG
    // while the command runs.
    expectOutputs({
        {"enum 3 4 5 gene kill targ 1 next", ""},
        {"enum 3 4 5 gene clon targ 3 targ 1 next", ""},
        {"enum 3 4 5 gene cros targ 3 targ 1 targ 2 10 20 30 40 next", ""},
    });
    EXPECT_EQ(egg->genome_slots, slots);
    EXPECT_EQ(world.history.all().size(), records);

    // The first empty agent in popping order (last argument first) is the one named.
    expectErrors({
        {"gene kill null 1", "Invalid agent handle: agent thrown from caosVM_genetics.cpp:"},
        {"gene clon null 3 null 1", "Invalid agent handle: src_agent"},
        {"enum 3 4 5 gene clon null 3 targ 1 next", "Invalid agent handle: dest_agent"},
        {"gene cros null 3 null 1 null 2 0 0 0 0", "Invalid agent handle: dad_agent"},
        {"enum 3 4 5 gene cros null 3 null 1 targ 2 0 0 0 0 next", "Invalid agent handle: mum_agent"},
        {"enum 3 4 5 gene cros null 3 targ 1 targ 2 0 0 0 0 next", "Invalid agent handle: dest_agent"},
    });
    EXPECT_EQ(egg->genome_slots, slots);
}

TEST_F(GenomeCommands, newGeneHandsMumBackInTheVariable) {
    useGame("c1");
    // The first operand is the one handed back: 1234 and not 5678. A float is rounded to an
    // integer, 2.5 to 3, and the second operand's variable keeps its 7.
    expectOutputs({
        {"new: gene 1234 5678 var0 outv var0", "1234"},
        {"setv var1 7 new: gene 2.5 var1 var2 outv var2 outs \" \" outv var1", "3 7"},
    });
    useGame("c2");
    // The last case uses one variable as both input and result, and its value has to survive that.
    expectOutputs({
        {"new: gene 1234 5678 va00 outv va00", "1234"},
        {"setv va01 -3 new: gene va01 4 va01 outv va01", "-3"},
    });
}

TEST_F(GenomeCommands, gtosOfAnEmptySlotIsEmptyAndNeedsATarg) {
    auto agent = spawn(3, 4, 5);
    EXPECT_EQ(gtos(agent.get(), 3), "");
    // A genome no record refers to has no moniker either.
    agent->genome_slots[3] = std::make_shared<genomeFile>();
    EXPECT_EQ(gtos(agent.get(), 3), "");
    // An empty slot is a normal answer, but a missing TARG is an error.
    expectErrors({{"targ null outs gtos 1", "Invalid agent handle: targ thrown from caosVM_genetics.cpp:"}});
}

// A script can probe an unknown moniker with MTOC, which answers null, whereas MTOA stops the
// script with a failed check.
TEST_F(GenomeCommands, mtoaFailsForAnUnknownMonikerWhereMtocGivesNull) {
    expectErrors({{"outs \"x\" seta va00 mtoa \"none\"",
                   "world.history->hasMoniker(moniker) thrown from caosVM_genetics.cpp:"}});
    expectOutputs({{"doif mtoc \"none\" eq null outs \"null\" endi", "null"}});
}
