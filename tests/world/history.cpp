// The moniker history: making monikers in both generations, the friendly names of the
// catalogue, clashes, record statuses and life events told to every agent.
#include "creatures/Creature.h"
#include "creatures/genomeFile.h"
#include "fileformats/creaturesException.h"
#include "world/MonikerHistory.h"
#include "world/Random.h"
#include "world/worldFixture.h"

#include <algorithm>
#include <ctime>
#include <regex>
#include <set>

using namespace worldtest;

namespace {

/// A creature model whose age and life stage a test sets.
class HistoryModel : public Creature {
public:
    using Creature::Creature;
    // Sets both values directly, so an event can be given an age without ticking the world.
    void live(uint32_t ticks, int stage) {
        ageInTicks = ticks;
        lifeStage = stage;
    }
};

/// A creature agent carrying a model.
class HistoryCreature : public TestCreature {
public:
    using TestCreature::TestCreature;
    HistoryModel& carry(bool female, uint8_t variant) {
        auto model = std::make_unique<HistoryModel>(nullptr, female, variant, this);
        // The reference is taken before the pointer is moved. Moving hands over ownership and
        // leaves the model where it is, so the result stays valid for as long as this agent keeps
        // the model.
        HistoryModel& made = *model;
        creature = std::move(model);
        return made;
    }
};

/// A genome of the generation; with a genus gene of that genus when one is given.
std::shared_ptr<genomeFile> historyGenome(uint8_t version, int genus = -1) {
    auto g = std::make_shared<genomeFile>();
    g->version = version;
    g->genes.push_back(std::make_unique<creaturePigmentGene>(version));
    if (genus >= 0) {
        // The second gene is a decoy: for genus 0 the genes hold 0 and 2, and a record must show
        // 1, the first value plus one, and not 3.
        for (int n : {genus, genus + 2}) { // only the first genus gene counts
            auto genusGene = std::make_unique<creatureGenusGene>(version);
            genusGene->genus = static_cast<uint8_t>(n);
            g->genes.push_back(std::move(genusGene));
        }
    }
    return g;
}

// Turns the outcome into text to compare. A call that throws nothing gives "no error", which
// matches none of the expected messages, and an exception of another type passes through and fails
// the test.
std::string historyError(const std::function<void()>& f) {
    try {
        f();
    } catch (creaturesException& e) {
        return e.what();
    }
    return "no error";
}

class HistoryTest : public WorldTest {};
} // namespace

TEST_F(HistoryTest, OldGamesMakeADigitAndThreeCapitals) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        seedRandom(42);
        std::set<char> digits, letters;
        const std::regex shape("[1-9][A-Z]{3}");
        // 3000 monikers draw 3000 digits from 9 and 9000 letters from 26, so a value missing from
        // the sets means it cannot be drawn, not bad luck. The fixed seed keeps the outcome the
        // same on each run.
        for (int i = 0; i < 3000; i++) {
            // The basename has no part in the old shape; even one that is not four characters long
            // is accepted here.
            std::string moniker = world.generateMoniker("ignored");
            ASSERT_TRUE(std::regex_match(moniker, shape)) << moniker;
            digits.insert(moniker[0]);
            letters.insert(moniker.begin() + 1, moniker.end());
        }
        // Every digit and letter turns up: none is out of reach.
        EXPECT_EQ(digits.size(), 9u);
        EXPECT_EQ(letters.size(), 26u);

        auto genome = historyGenome(static_cast<uint8_t>(engine.version), 0);
        testing::internal::CaptureStdout();
        std::string moniker = world.history.newMoniker(genome);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // no catalogue is asked
        EXPECT_TRUE(std::regex_match(moniker, shape)) << moniker;
        // getMoniker throws for an unknown moniker, so this also shows that newMoniker has stored
        // the record. The reference is not used after the clear below, which removes the record.
        MonikerData& record = world.history.getMoniker(moniker);
        EXPECT_EQ(record.moniker, moniker);
        EXPECT_EQ(record.genus, 1);
        EXPECT_EQ(record.genome.lock(), genome);
        EXPECT_EQ(record.getStatus(), MonikerData::unreferenced);
        world.history.clear();
    }
}

TEST_F(HistoryTest, C2eMonikersAreBuiltOnAFriendlyName) {
    const std::string warning = "Warning: No \"Moniker Friendly Names\" in catalogue for genus 2, "
                                "defaulting to 'xxxx' for a moniker friendly name.\n";
    const std::string shortName = "World::generateMoniker got passed 'abc' as a basename which isn't "
                                  "4 characters, so ignoring it\n";
    struct Case {
        const char* what;
        // Catalogue tags in place for the case. The gene's genus 1 is looked up as 2, so "Moniker
        // Friendly Names 2" is tried first, then the tag without a number; a tag for another genus
        // is passed over. A genus tag that exists but is empty still counts as found, so the
        // general one is not tried and no warning appears.
        std::vector<std::pair<std::string, std::vector<std::string>>> tags;
        std::string basename, printed;
    };
    const Case cases[] = {
        {"no tag", {}, "xxxx", warning},
        {"the genus tag",
         {{"Moniker Friendly Names 2", {"abcd"}}, {"Moniker Friendly Names", {"zzzz"}}},
         "abcd",
         ""},
        {"the general tag",
         {{"Moniker Friendly Names 1", {"nope"}}, {"Moniker Friendly Names", {"efgh"}}},
         "efgh",
         ""},
        {"a name of three characters", {{"Moniker Friendly Names 2", {"abc"}}}, "xxxx", shortName},
        {"a tag without entries",
         {{"Moniker Friendly Names 2", {}}, {"Moniker Friendly Names", {"zzzz"}}},
         "xxxx",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the tags of an earlier case would still be found, for example the
        // genus tag when the general one is to be tested.
        catalogue.reset();
        world.history.clear();
        for (const auto& [tag, values] : c.tags)
            catalogue.setTag(tag, false, static_cast<int>(values.size()), values);
        testing::internal::CaptureStdout();
        // The genome is a temporary and is gone after this statement. The record refers to it
        // weakly, so the moniker must stay known without it.
        std::string moniker = world.history.newMoniker(historyGenome(3, 1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // Four characters of "001-", four of the basename and four groups of a hyphen and five hex
        // digits: 4 + 4 + 4 * 6 = 32.
        EXPECT_EQ(moniker.size(), 32u);
        EXPECT_TRUE(std::regex_match(moniker, std::regex("001-" + c.basename + "(-[0-9a-f]{5}){4}")))
            << moniker;
        EXPECT_TRUE(world.history.hasMoniker(moniker));
    }
}

TEST_F(HistoryTest, FriendlyNamesArePickedAtRandomFromTheTag) {
    catalogue.setTag("Moniker Friendly Names", false, 3, {"aaaa", "bbbb", "cccc"});
    seedRandom(7);
    std::set<std::string> basenames;
    // Sixty draws from three names make missing one very unlikely, about 3 * (2/3)^60. The four
    // characters after "001-" are the name.
    for (int i = 0; i < 60; i++)
        basenames.insert(world.history.newMoniker(historyGenome(3)).substr(4, 4));
    EXPECT_EQ(basenames, (std::set<std::string>{"aaaa", "bbbb", "cccc"}));
}

TEST_F(HistoryTest, TheHundredAndFirstClashGivesUp) {
    for (const char* game : {"c1", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        world.history.clear();
        auto genome = historyGenome(static_cast<uint8_t>(engine.version));
        // Without friendly names in the catalogue nothing but the candidates draws from the
        // generator, so restarted from one seed it repeats them: the first pass takes 100,
        // and the next draws from that seed clash 100 times before one is free.
        testing::internal::CaptureStdout();
        // The counts below need the first 101 candidates from this seed to differ from one
        // another. The old shape allows 9 * 26^3 = 158184 monikers, so another seed could bring a
        // repeat; the first pass would then use up 101 draws, and the second would clash 101 times
        // and throw.
        seedRandom(99);
        for (int i = 0; i < 100; i++)
            world.history.newMoniker(genome);
        EXPECT_EQ(world.history.all().size(), 100u);
        seedRandom(99);
        std::string last = world.history.newMoniker(genome);
        EXPECT_EQ(world.history.all().size(), 101u);
        // Draws the 101st candidate directly, to show that the second pass skipped exactly the 100
        // taken ones. generateMoniker leaves out the "001-" that newMoniker puts in front in
        // version 3, and "xxxx" is the basename used when no tag is found.
        seedRandom(99);
        std::string candidate;
        for (int i = 0; i < 101; i++)
            candidate = world.generateMoniker("xxxx");
        EXPECT_EQ(last, engine.version == 3 ? "001-" + candidate : candidate);

        // From this seed all of the first 101 candidates are now taken, one clash more than is
        // allowed. The failed call must not leave a record behind.
        seedRandom(99);
        EXPECT_EQ(historyError([&] { world.history.newMoniker(genome); }),
                  "Couldn't generate a moniker we don't already have!");
        // The text is dropped, as the capture merely keeps the catalogue warnings out of the test
        // output. It still has to end here, because the next game starts another capture and two
        // cannot be open at once.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(world.history.all().size(), 101u);
    }
}

TEST_F(HistoryTest, StatusFollowsTheOwner) {
    // Each case acts on a new record, may then kill the owner, and names the resulting status.
    // Losing the body turns made (2), hatched (3) and dead (5) into 6, while owned (1) and
    // exported (4) stay as they are. A record without an owner is 7, even after setOwner with an
    // empty reference.
    struct Case {
        const char* what;
        std::function<void(MonikerData&, AgentRef)> act;
        bool killOwner;
        int32_t status;
    };
    const Case cases[] = {
        {"new", [](MonikerData&, AgentRef) {}, false, 7},
        {"owned", [](MonikerData& r, AgentRef a) { r.setOwner(a); }, false, 1},
        {"owned by nobody", [](MonikerData& r, AgentRef) { r.setOwner(AgentRef()); }, false, 7},
        {"owner gone", [](MonikerData& r, AgentRef a) { r.setOwner(a); }, true, 1},
        {"made", [](MonikerData& r, AgentRef a) { r.setBorn(a); }, false, 2},
        {"made, body gone", [](MonikerData& r, AgentRef a) { r.setBorn(a); }, true, 6},
        {"hatched",
         [](MonikerData& r, AgentRef a) {
             r.setBorn(a);
             r.setHatched();
         },
         false, 3},
        {"hatched, body gone",
         [](MonikerData& r, AgentRef a) {
             r.setBorn(a);
             r.setHatched();
         },
         true, 6},
        {"dead",
         [](MonikerData& r, AgentRef a) {
             r.setBorn(a);
             r.setDied();
         },
         false, 5},
        {"dead, body gone",
         [](MonikerData& r, AgentRef a) {
             r.setBorn(a);
             r.setDied();
         },
         true, 6},
        {"exported",
         [](MonikerData& r, AgentRef a) {
             r.setOwner(a);
             r.status = MonikerData::exported;
         },
         true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto body = spawn<HistoryCreature>(4, 1, 1);
        // setBorn takes gender and variant from the creature model, so the body needs one before
        // the case acts.
        body->carry(true, 3);
        MonikerData record;
        record.setGenome("1ABC", historyGenome(2, 1));
        c.act(record, body.get());
        if (c.killOwner)
            body->kill();
        EXPECT_EQ(record.getStatus(), c.status);
    }
}

TEST_F(HistoryTest, RecordsTakeTheirFieldsFromGenomeAndCreature) {
    auto genome = historyGenome(3, 2);
    MonikerData record;
    // These fields get values that differ from the ones setGenome leaves, so that each reset can
    // be seen: -1 for gender and variant, 0 for the counts and false for the flag.
    record.gender = 1;
    record.variant = 4;
    record.mutations = record.crossovers = 9;
    record.warpVeteran = true;
    record.setGenome("001-abcd", genome);
    EXPECT_EQ(record.moniker, "001-abcd");
    EXPECT_EQ(record.genome.lock(), genome);
    EXPECT_EQ(record.genus, 3);
    EXPECT_EQ(record.gender, -1);
    EXPECT_EQ(record.variant, -1);
    EXPECT_EQ(record.mutations, 0);
    EXPECT_EQ(record.crossovers, 0);
    EXPECT_FALSE(record.warpVeteran);
    MonikerData noGenus;
    noGenus.setGenome("x", historyGenome(3));
    EXPECT_EQ(noGenus.genus, 0);

    for (bool female : {true, false}) {
        // The same record is born a second time with a body of the other sex, so setBorn has to
        // replace the gender, 2 for female and then 1 for male, and not just fill it in once.
        auto body = spawn<HistoryCreature>(4, 1, 1);
        body->carry(female, 5);
        record.setBorn(body.get());
        record.setHatched();
        EXPECT_EQ(record.getStatus(), 3);
        EXPECT_EQ(record.gender, female ? 2 : 1);
        EXPECT_EQ(record.variant, 5);
    }
}

TEST_F(HistoryTest, EventsCarryTheCreaturesAgeAndReachScriptedAgents) {
    // The script prints the event's index and then 100 if the moniker is right. With inst it
    // finishes within its first slice; otherwise the next queued event would interrupt it after
    // one command.
    install("scrp 2 1 1 127 inst dbg: outv _p2_ doif _p1_ eq \"1ABC\" dbg: outv 100 endi endm");
    auto listener = spawn(2, 1, 1);
    auto deaf = spawn(2, 1, 2);
    auto simple = spawn(3, 1, 1);
    auto body = spawn<HistoryCreature>(4, 1, 1);
    body->carry(false, 0).live(250, 2);
    world.tickCount = 77;

    MonikerData record;
    record.setGenome("1ABC", historyGenome(1));
    std::time_t before = std::time(nullptr);
    // The reference is read before another event is added, and the later results are copied, so
    // none of them is used after the list has grown.
    HistoryEvent& unowned = record.addEvent(2, "mum", "dad");
    EXPECT_EQ(unowned.tickAge, -1);
    EXPECT_EQ(unowned.lifeStage, 0);
    // An owner without a creature model has no age to give, so the event gets -1 and stage 0, just
    // as with no owner.
    record.setOwner(simple.get());
    HistoryEvent simpleOwned = record.addEvent(3, "", "");
    EXPECT_EQ(simpleOwned.tickAge, -1);
    EXPECT_EQ(simpleOwned.lifeStage, 0);
    record.setOwner(body.get());
    HistoryEvent aged = record.addEvent(4, "", "");
    std::time_t after = std::time(nullptr);
    EXPECT_EQ(aged.tickAge, 250);
    EXPECT_EQ(aged.lifeStage, 2);

    ASSERT_EQ(record.events.size(), 3u);
    const HistoryEvent& first = record.events[0];
    EXPECT_EQ(first.type, 2);
    EXPECT_EQ(first.monikers[0], "mum");
    EXPECT_EQ(first.monikers[1], "dad");
    // The tick is taken from the world and the real time from the clock. The latter is held
    // between readings from before and after the calls, as its exact second cannot be known.
    EXPECT_EQ(first.worldTick, 77u);
    EXPECT_GE(first.realTime, static_cast<uint32_t>(before));
    EXPECT_LE(first.realTime, static_cast<uint32_t>(after));
    EXPECT_TRUE(first.photo.empty() && first.userText.empty() && first.worldName.empty());

    // Only the agent with a script for 127 hears of them, once per event, with its index.
    ASSERT_EQ(world.scriptEventQueue.size(), 3u);
    for (const QueuedScript& queued : world.scriptEventQueue) {
        EXPECT_EQ(queued.event, 127);
        EXPECT_EQ(queued.target.lock(), listener);
        EXPECT_EQ(queued.p1.getString(), "1ABC");
    }
    ticks(1);
    // Three events make three pairs of index and moniker mark, all in one tick and in the order
    // they were added. The indexes count from 0, as in record.events.
    EXPECT_EQ(outv, (std::vector<int>{0, 100, 1, 100, 2, 100}));
    EXPECT_EQ(listener->fired, (std::vector<int>{127, 127, 127}));
    EXPECT_TRUE(deaf->fired.empty());
}

TEST_F(HistoryTest, EventsAreToldInTheOrderOfTheAgentList) {
    install("scrp 0 0 0 127 endm"); // every agent falls back to it
    // The families come in the order 2, 3, 4, 1, so telling the agents by classifier would give a
    // different order from telling them as they were spawned.
    spawn(2, 1, 1);
    spawn(3, 2, 5);
    spawn<HistoryCreature>(4, 1, 1);
    spawn(1, 7, 9);
    MonikerData record;
    record.setGenome("1ABC", historyGenome(1));
    record.addEvent(2, "", "");
    std::vector<Agent*> expected, queued;
    // The expected order is read from the list itself, so the test does not depend on where a new
    // agent is put in it.
    for (const std::shared_ptr<Agent>& agent : world.agents)
        expected.push_back(agent.get());
    for (const QueuedScript& q : world.scriptEventQueue)
        queued.push_back(q.target.get());
    // Guards the comparison below, which two empty lists would also pass.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(queued, expected);
}

TEST_F(HistoryTest, ANewMonikerForAGenomeRecordsItsLoadingBeforeItsOwner) {
    useGame("c1");
    auto body = spawn<HistoryCreature>(4, 1, 1);
    // An age of 40 and stage 3 differ from the -1 and 0 of an event without an owner. If the owner
    // were set first, they would turn up in the event below.
    body->carry(true, 1).live(40, 3);
    auto genome = historyGenome(1, 0);
    std::string moniker = world.newMonikerForGenome(genome, "norn.gen", body.get());
    MonikerData& record = world.history.getMoniker(moniker);
    EXPECT_EQ(record.getStatus(), 1);
    EXPECT_EQ(record.owner.lock(), body);
    ASSERT_EQ(record.events.size(), 1u);
    EXPECT_EQ(record.events[0].type, 2);
    EXPECT_EQ(record.events[0].monikers[0], "");
    EXPECT_EQ(record.events[0].monikers[1], "norn.gen");
    EXPECT_EQ(record.events[0].tickAge, -1); // the owner was set after the event
    EXPECT_EQ(record.events[0].lifeStage, 0);
    EXPECT_EQ(world.history.findMonikerOfGenome(genome), moniker);
    EXPECT_EQ(world.history.findMonikerOfAgent(body.get()), moniker);
}

TEST_F(HistoryTest, LookupsAndUnknownMonikers) {
    useGame("c1");
    auto genome = historyGenome(1);
    auto other = historyGenome(1);
    auto egg = spawn(3, 4, 1);
    std::string a = world.history.newMoniker(genome);
    // One genome may have several monikers. The lookup by genome then returns the smallest in
    // string order, whichever was made first.
    std::string b = world.history.newMoniker(genome);
    world.history.getMoniker(b).setOwner(egg.get());
    EXPECT_EQ(world.history.findMonikerOfGenome(genome), std::min(a, b)); // in moniker order
    // A lookup that finds nothing returns an empty string, whereas getMoniker and wipeMoniker
    // throw for an unknown moniker. A caller therefore has to check the result before passing it
    // on.
    EXPECT_EQ(world.history.findMonikerOfGenome(other), "");
    EXPECT_EQ(world.history.findMonikerOfAgent(egg.get()), b);
    EXPECT_EQ(world.history.findMonikerOfAgent(spawn(3, 4, 2).get()), "");

    const std::string unknown = "getMoniker was called with a non-existant moniker";
    EXPECT_EQ(historyError([&] { world.history.getMoniker("9ZZZ"); }), unknown);
    EXPECT_EQ(historyError([&] { world.history.wipeMoniker("9ZZZ"); }), unknown);
    // Wiping one record leaves the other record of the same genome alone. The wiped moniker then
    // counts as unknown, and asking for it throws and does not make a new record.
    world.history.wipeMoniker(a);
    EXPECT_FALSE(world.history.hasMoniker(a));
    EXPECT_TRUE(world.history.hasMoniker(b));
    EXPECT_EQ(historyError([&] { world.history.getMoniker(a); }), unknown);
}
