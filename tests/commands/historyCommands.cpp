// The creature history commands run as CAOS: events added and annotated by scripts, names,
// every query of a record and of its events, the searches forwards and backwards, the status
// of a moniker, and the C1/C2 history commands that keep nothing.
#include "commands/worldCaos.h"

#include "creatures/Creature.h"
#include "creatures/genomeFile.h"
#include "support/genomeWriter.h"

#include <ctime>
#include <set>
#include <sstream>

using namespace worldtest;

namespace {
// Makes history records in two ways, for a genome in an agent's slot and for a genome inside a
// creature, then queries them through scripts and compares the printed text. Each record starts
// with event 0, of type 2, and further events are numbered in the order they are added. The
// fixture keeps the agent, creature and genome in its fields so that a test can age, kill or
// release them and watch the record's status change. Scripts are written with M in place of the
// moniker, and run() fills it in.
class HistoryCommands : public WorldCommandTest {
protected:
    void SetUp() override {
        WorldCommandTest::SetUp();
        catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
    }

    /// A genome with a genus gene (Grendel), read from its bytes.
    static std::shared_ptr<genomeFile> grendelGenome() {
        // Genome bytes are binary, so whitespace skipping is turned off; otherwise a byte equal to
        // a space or newline would be dropped and later fields would shift.
        auto genome = std::make_shared<genomeFile>();
        std::istringstream in(testsupport::genomeBytes(3, testsupport::genusGeneRecord(3, 1)));
        in >> std::noskipws;
        in >> *genome;
        return genome;
    }

    /// A moniker made for a genome that an agent of the world holds in a slot.
    std::string slotMoniker() {
        // The genome is put in the slot as well as in the record because the record refers to it
        // weakly and does not keep it alive.
        holder = spawn(3, 4, 5);
        genome = grendelGenome();
        holder->genome_slots[1] = genome;
        return world.newMonikerForGenome(genome, "grendel.gen", AgentRef(holder.get()));
    }

    /// A creature made from a new moniker's genome, its record marked made by it.
    std::string creatureMoniker(bool female, uint8_t variant) {
        // This replaces the fixture's genome pointer. A genome made earlier by slotMoniker() stays
        // alive through its holder's slot.
        genome = grendelGenome();
        creature = spawn<TestCreature>(4, 0, 0);
        // The moniker is made before the creature is attached, so event 0 finds no creature to
        // read an age from and gets a tick age of -1.
        std::string moniker = world.newMonikerForGenome(genome, "", AgentRef(creature.get()));
        creature->attachCreature(std::make_unique<c2eCreature>(genome, female, variant, creature.get()));
        // This sets the status to 2, made but not yet hatched. Hatching is a separate step, done
        // by registerBirth().
        world.history.getMoniker(moniker).setBorn(AgentRef(creature.get()));
        return moniker;
    }

    /// Runs `text` with every "M" replaced by the moniker in double quotes.
    static std::string run(std::string text, const std::string& moniker, Agent* targ = nullptr) {
        // After each replacement the search skips the moniker and its two quotes, so an M inside
        // the moniker itself is not replaced again. The script text must have no other capital M,
        // since every one is replaced.
        for (size_t at = text.find('M'); at != std::string::npos;
             at = text.find('M', at + moniker.size() + 2))
            text.replace(at, 1, "\"" + moniker + "\"");
        return runOnWorld(text, nullptr, targ);
    }

    // Kept so that tests can kill the slot's agent after the record is made.
    std::shared_ptr<TestAgent> holder;
    std::shared_ptr<TestCreature> creature;
    std::shared_ptr<genomeFile> genome;
};
} // namespace

TEST_F(HistoryCommands, aNewMonikerHasOneEventOfType2AndNothingHatchedYet) {
    // Three ticks pass first so that the event's world tick reads 3 and can be told apart from an
    // unset 0.
    ticks(3);
    std::string moniker = slotMoniker();
    auto before = static_cast<int32_t>(std::time(nullptr));
    // One record is queried under three games, so the answers may not depend on the game. The
    // genus prints as 2 because the gene stores 1 and HIST GNUS adds one; gender and tick age are
    // -1 because there is no creature yet.
    for (const char* game : {"c3", "cv", "sm"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // Count, type, related monikers, world tick, tick age and life stage of event 0, then
        // gender, variant, genus, mutations, crossovers, veteran flag, status and name.
        EXPECT_EQ(
            run("outv hist coun M outs \" \" outv hist type M 0 outs \" [\" outs hist mon1 M 0 outs \"|\" "
                "outs hist mon2 M 0 outs \"] \" outv hist wtik M 0 outs \" \" outv hist tage M 0 outs \" \" "
                "outv hist cage M 0 outs \" \" outv hist gend M outs \" \" outv hist vari M outs \" \" "
                "outv hist gnus M outs \" \" outv hist mute M outs \" \" outv hist cros M outs \" \" "
                "outv hist wvet M outs \" \" outv ooww M outs \" [\" outs hist name M outs \"]\"",
                moniker),
            "1 2 [|grendel.gen] 3 -1 0 -1 0 2 0 0 0 1 []");
        // The texts nothing in this engine fills.
        EXPECT_EQ(run("outs hist netu M 0 outs hist wnam M 0 outs hist wuid M 0 outs hist foto M 0 "
                      "outs hist utxt M 0 outs hist next M outs hist prev M",
                      moniker),
                  "");
    }
    int32_t stamped = std::stoi(run("outv hist rtim M 0", moniker));
    // The clock was read after the event was stamped, so the stamp may be a second older than that
    // reading; the margin of one second allows for it.
    EXPECT_GE(stamped, before - 1);
    EXPECT_LE(stamped, static_cast<int32_t>(std::time(nullptr)) + 1);
}

TEST_F(HistoryCommands, histEvntAddsAnEventAndTellsEveryAgentWithTheScript) {
    std::string moniker = slotMoniker();
    // With event 0 already there, these become events 1 and 2, so the event under test gets number
    // 3. They are added before the script is installed and are not heard by it.
    ASSERT_EQ(run("hist evnt M 5 \"a\" \"b\" hist evnt M 6 \"\" \"\"", moniker), "");
    // INST makes the script run to its end in one tick. It reports the event number through DBG:
    // OUTV and leaves the moniker in a game variable.
    install("scrp 2 2 2 127 inst dbg: outv _p2_ sets game \"heard\" _p1_ endm");
    auto listeners = std::vector{spawn(2, 2, 2), spawn(2, 2, 2)};
    auto deaf = spawn(2, 2, 3);
    // Empties the queue so that what is counted below comes from the next HIST EVNT alone.
    world.scriptEventQueue.clear();

    // The related monikers are stored as plain text and need no record of their own.
    ASSERT_EQ(run("hist evnt M 9 \"mum\" \"unknown\"", moniker), "");
    EXPECT_EQ(run("outv hist coun M outs \" \" outv hist type M 3 outs \" \" outs hist mon1 M 3 outs \" \" "
                  "outs hist mon2 M 3",
                  moniker),
              "4 9 mum unknown");
    // The set shows which agents were told; together with the queue size of 2 it shows that each
    // was told once.
    std::set<Agent*> targets;
    for (const QueuedScript& q : world.scriptEventQueue) {
        EXPECT_EQ(q.event, 127);
        EXPECT_TRUE(q.from.isNull());
        targets.insert(q.target.alive());
    }
    EXPECT_EQ(targets, (std::set<Agent*>{listeners[0].get(), listeners[1].get()}));
    EXPECT_EQ(world.scriptEventQueue.size(), 2u);
    // The scripts are queued by HIST EVNT and run in the next tick, where both listeners print the
    // event number 3.
    world.tick();
    EXPECT_EQ(outv, (std::vector<int>{3, 3}));
    EXPECT_EQ(world.variables["heard"].getString(), moniker);
    EXPECT_TRUE(deaf->fired.empty());
}

TEST_F(HistoryCommands, photosUserTextsAndNamesAreWrittenAndReadBack) {
    std::string moniker = slotMoniker();
    ASSERT_EQ(run("hist evnt M 5 \"\" \"\"", moniker), "");
    // The photo is set on event 1 and the text on event 0, and both events are then read for both.
    // The empty pieces in the expected text show that each value belongs to its own event, while
    // the name belongs to the whole record.
    EXPECT_EQ(run("hist foto M 1 \"snap\" hist utxt M 0 \"hello\" hist name M \"Bob\" "
                  "outs hist foto M 1 outs \"|\" outs hist foto M 0 outs \"|\" outs hist utxt M 0 outs \"|\" "
                  "outs hist utxt M 1 outs \"|\" outs hist name M",
                  moniker),
              "snap||hello||Bob");
    // HIST WIPE checks the moniker and keeps the record and its events.
    EXPECT_EQ(run("hist wipe M outv hist coun M outs hist name M", moniker), "2Bob");
}

TEST_F(HistoryCommands, unknownMonikersAndEventNumbersFailTheirChecks) {
    std::string moniker = slotMoniker();
    // An unknown moniker and a bad event number fail different checks, so each list below expects
    // its own message.
    const std::string noRecord = "world.history->hasMoniker(moniker) thrown from caosVM_history.cpp:";
    const std::string noEvent =
        "event >= 0 && (unsigned int)event < m.events.size() thrown from caosVM_history.cpp:";
    const char* unknownCases[] = {
        "hist evnt \"x\" 1 \"\" \"\"", "hist foto \"x\" 0 \"\"",    "hist utxt \"x\" 0 \"\"",
        "hist name \"x\" \"\"",        "hist wipe \"x\"",           "outs hist name \"x\"",
        "outv hist gend \"x\"",        "outv hist vari \"x\"",      "outv hist gnus \"x\"",
        "outv hist mute \"x\"",        "outv hist cros \"x\"",      "outv hist wvet \"x\"",
        "outv hist find \"x\" 1 -1",   "outv hist finr \"x\" 1 -1", "outv hist type \"x\" 0",
        "outs hist mon1 \"x\" 0",      "outs hist mon2 \"x\" 0",    "outv hist wtik \"x\" 0",
        "outv hist rtim \"x\" 0",      "outv hist tage \"x\" 0",    "outv hist cage \"x\" 0",
        "outs hist foto \"x\" 0",      "outs hist utxt \"x\" 0",    "outs hist netu \"x\" 0",
        "outs hist wnam \"x\" 0",      "outs hist wuid \"x\" 0",
    };
    for (const char* text : unknownCases) {
        std::string out = runOnWorld(text);
        EXPECT_TRUE(startsWith(out, "### EXCEPTION: " + noRecord)) << text << "\n  gave: " << out;
    }
    // The record has just event 0, so 1 is the first number past the end and -1 the last one
    // before the start. 2147483647 covers the largest number a script can pass.
    for (const char* text :
         {"hist foto M 1 \"\"", "hist utxt M -1 \"\"", "outv hist type M 1", "outs hist mon1 M -1",
          "outs hist mon2 M 1", "outv hist wtik M 1", "outv hist rtim M 1", "outv hist tage M 1",
          "outv hist cage M 1", "outs hist foto M 1", "outs hist utxt M 1", "outs hist netu M 1",
          "outs hist wnam M 1", "outs hist wuid M 2147483647"}) {
        std::string out = run(text, moniker);
        EXPECT_TRUE(startsWith(out, "### EXCEPTION: " + noEvent)) << text << "\n  gave: " << out;
    }
    // The counts and the status ask no question of the record; the failures changed nothing.
    EXPECT_EQ(
        run("outv hist coun \"x\" outv ooww \"x\" outs hist next \"x\" outs hist prev \"x\" outv hist coun M",
            moniker),
        "001");
    EXPECT_EQ(world.history.getMoniker(moniker).events[0].photo, "");
}

// The number given is excluded from the search: FIND starts one after it and FINR one before it,
// and -1 stands for the whole record in both directions. No match gives -1.
TEST_F(HistoryCommands, findSearchesForwardsAndFinrBackwards) {
    std::string moniker = slotMoniker();
    // Types of events 0 to 4: 2 (the new moniker's), 5, 7, 5, 9.
    ASSERT_EQ(
        run("hist evnt M 5 \"\" \"\" hist evnt M 7 \"\" \"\" hist evnt M 5 \"\" \"\" hist evnt M 9 \"\" \"\"",
            moniker),
        "");
    struct Case {
        const char* expression;
        int type, from, expected;
    };
    // From event 1, FIND for type 5 skips that event and gives 3; from 3, FINR gives 1. FINR also
    // accepts 5, the event count, and starts at event 4, but 6 is out of range. The extreme values
    // would overflow an int if one were added or subtracted before the range check.
    const Case cases[] = {
        {"find", 5, -1, 1},
        {"find", 2, -1, 0},
        {"find", 5, 1, 3},
        {"find", 5, 3, -1},
        {"find", 9, 4, -1},
        {"find", 9, 3, 4},
        {"find", 6, -1, -1},
        {"find", 5, -2, -1},
        {"find", 5, -7, -1},
        {"find", 9, 2147483647, -1},
        {"find", 5, -2147483647 - 1, -1},
        {"finr", 5, -1, 3},
        {"finr", 9, -1, 4},
        {"finr", 5, 3, 1},
        {"finr", 2, 1, 0},
        {"finr", 2, 0, -1},
        {"finr", 5, 5, 3},
        {"finr", 5, 6, -1},
        {"finr", 5, 9, -1},
        {"finr", 6, -1, -1},
        {"finr", 5, -2, -1},
        {"finr", 5, 2147483647, -1},
        {"finr", 5, -2147483647 - 1, -1},
    };
    for (const Case& c : cases) {
        std::string text = std::string("outv hist ") + c.expression + " M " + std::to_string(c.type) + " " +
                           std::to_string(c.from);
        EXPECT_EQ(run(text, moniker), std::to_string(c.expected)) << text;
    }
}

TEST_F(HistoryCommands, aCreatureStampsItsAgeAndStageAndHatchingFillsGenderAndVariant) {
    std::string moniker = creatureMoniker(true, 3);
    // The creature was built as female with variant 3, yet the record still reads -1 and 0,
    // because these are filled in at hatching.
    EXPECT_EQ(run("outv ooww M outs \" \" outv hist gend M outs \" \" outv hist vari M", moniker), "2 -1 0");
    Creature* model = creature->getCreature();
    // Hatching adds event 1, of type 3, at age 0, copies gender and variant into the record and
    // moves its status from 2 to 3.
    model->registerBirth();
    for (int i = 0; i < 7; i++)
        model->tick();
    ASSERT_EQ(model->getAgeInTicks(), 7u);
    // This becomes event 2 and is stamped with the age of 7 ticks reached above, still in life
    // stage 0.
    ASSERT_EQ(run("hist evnt M 12 \"\" \"\"", moniker), "");
    // Event 0 was recorded before the creature existed, event 1 at its birth.
    EXPECT_EQ(run("outv hist tage M 0 outs \" \" outv hist tage M 1 outs \" \" outv hist tage M 2 outs \" \" "
                  "outv hist cage M 2 outs \" \" outv hist type M 1 outs \" \" outv ooww M outs \" \" outv "
                  "hist gend M "
                  "outs \" \" outv hist vari M",
                  moniker),
              "-1 0 7 0 3 3 2 3");
    // Born, then gone with its body.
    creature->kill();
    creature.reset();
    // The status is still answered after the test has let go of the creature, so it does not need
    // the living body.
    EXPECT_EQ(run("outv ooww M", moniker), "6");
}

TEST_F(HistoryCommands, oowwFollowsTheOwnerOfTheRecord) {
    std::string moniker = slotMoniker();
    EXPECT_EQ(run("outv ooww M", moniker), "1");
    // A genome whose holder is gone is still in a slot as far as the record knows; a record
    // whose owner is set to nothing has none.
    holder->kill();
    // Killing the holder leaves the record's owner reference in place, though it no longer leads
    // to a living agent, so the status stays 1. Clearing the reference is what gives 7.
    EXPECT_EQ(run("outv ooww M", moniker), "1");
    world.history.getMoniker(moniker).setOwner(AgentRef());
    EXPECT_EQ(run("outv ooww M", moniker), "7");

    std::string made = creatureMoniker(false, 0);
    EXPECT_EQ(run("outv ooww M", made), "2");
    creature->kill();
    // A killed creature gives 6 here even though it never hatched; the hatched one in the test
    // before ends with the same status.
    EXPECT_EQ(run("outv ooww M", made), "6");
}

TEST_F(HistoryCommands, theC1AndC2HistoryCommandsOnlyWantALiveAgent) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        auto agent = spawn(2, 3, 4);
        // The printed "ok" shows that each command before it ran to its end, since an exception
        // would have stopped the script.
        EXPECT_EQ(
            runOnWorld("evnt targ rmev targ dde: died dde: live dde: negg outs \"ok\"", nullptr, agent.get()),
            "ok");
        for (const char* text : {"evnt targ", "rmev targ"}) {
            // The shared pointer still holds the object after the kill, so the check is about the
            // agent being dead and not about a null pointer.
            auto gone = spawn(2, 3, 4);
            gone->kill();
            std::string out = runOnWorld(text, nullptr, gone.get());
            EXPECT_TRUE(startsWith(
                out, "### EXCEPTION: Invalid agent handle: object thrown from caosVM_history.cpp:"))
                << text << "\n  gave: " << out;
        }
        agent->kill();
    }
}
