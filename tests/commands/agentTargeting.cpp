// CAOS commands that target, count, classify, time and kill agents, and send them messages.
#include "commands/agentCommandsFixture.h"

#include "world/PointerAgent.h"
#include "world/Vehicle.h"

using namespace worldtest;

using AgentTargeting = AgentCommandsTest;

// New agents join the front of the list, so NCLS walks from the newest to the oldest and PCLS the
// other way. A null start begins at that end of the list, a search that runs off the end goes on
// from the other end, and 0 in a classifier matches any value.
TEST_F(AgentTargeting, NextAndPreviousOfAClassWrapAround) {
    spawn(2, 1, 1); // one, the oldest
    spawn(2, 1, 2);
    spawn(2, 1, 3); // three, the newest
    spawn(3, 1, 9); // of another class
    // Stores the agent in va00 first, so that a search without a result prints "null" instead of
    // failing in SPCS on an empty TARG.
    auto species = [](const std::string& expr) {
        return run("setv va00 " + expr + " doif va00 eq null outs \"null\" else targ va00 outv spcs endi");
    };
    EXPECT_EQ(species("ncls null 2 1 0"), "3");
    // The operands nest: the inner NCLS null 2 1 3 finds the agent to start from, and the outer
    // one searches 2 1 0 after it. From species 3 the next older match is 2.
    EXPECT_EQ(species("ncls ncls null 2 1 3 2 1 0"), "2");
    // Species 1 is the oldest, so nothing of the class follows it and the search wraps to the
    // newest, 3.
    EXPECT_EQ(species("ncls ncls null 2 1 1 2 1 0"), "3");
    EXPECT_EQ(species("pcls null 2 1 0"), "1");
    EXPECT_EQ(species("pcls ncls null 2 1 1 2 1 0"), "2");
    // Going backwards from the newest wraps to the oldest.
    EXPECT_EQ(species("pcls ncls null 2 1 3 2 1 0"), "1");
    // An agent of another class gives the first of the searched class from the front.
    EXPECT_EQ(species("ncls ncls null 3 1 9 2 1 0"), "3");
    // The only agent of its class follows itself.
    EXPECT_EQ(species("ncls ncls null 3 1 9 3 1 9"), "9");
    // 0 0 0 walks every agent; the operands are cut to their widths, so 258 is family 2.
    EXPECT_EQ(species("ncls null 0 0 0"), "9");
    EXPECT_EQ(species("pcls null 258 1 0"), "1");
    EXPECT_EQ(species("ncls null 7 0 0"), "null");
}

// When several operands are out of range, the error names the last one: species is tested before
// genus, and genus before family. In totl 300 1 -1 both 300 and -1 are wrong, but only species is
// reported.
TEST_F(AgentTargeting, ClassifierOperandsAreCheckedSpeciesFirst) {
    expect({
        {"c3", "outv totl 2 1 70000", "### EXCEPTION: species <= 65535"},
        {"c3", "outv totl 300 1 -1", "### EXCEPTION: species >= 0"},
        {"c3", "outv totl 300 256 1", "### EXCEPTION: genus <= 255"},
        {"c3", "outv totl 300 -1 1", "### EXCEPTION: genus >= 0"},
        {"c3", "outv totl 256 1 1", "### EXCEPTION: family <= 255"},
        {"c3", "outv totl -1 1 1", "### EXCEPTION: family >= 0"},
        {"c3", "rtar 2 1 65536", "### EXCEPTION: species <= 65535"},
        {"c2", "setv cls2 2 1 -1", "### EXCEPTION: species >= 0"},
        // The range is tested before TARG, which is empty here.
        {"c2", "setv cls2 2 300 1", "### EXCEPTION: genus <= 255"},
        {"c2", "setv cls2 2 3 4", "### EXCEPTION: Invalid agent handle: targ"},
    });
}

// A killed agent stays in the list for a while, so counting and choosing must each skip dying
// agents.
TEST_F(AgentTargeting, CountsAndRandomChoicesSeeOnlyLivingMatches) {
    auto a = spawn(2, 1, 1);
    auto b = spawn(2, 1, 2);
    auto c = spawn(2, 2, 2);
    // The middle pattern, 2 0 2, leaves the genus open and so matches b and c; the last, 2 1 0,
    // leaves the species open and matches a and b.
    EXPECT_EQ(run("outv totl 0 0 0 outs \" \" outv totl 2 0 2 outs \" \" outv totl 2 1 0"), "3 2 2");
    b->kill(); // its entry stays in the list until the next tick
    EXPECT_EQ(run("outv totl 0 0 0"), "2");
    // RTAR chooses at random, so one run could miss a wrong choice. With b dying only c fits 2 0 2
    // and prints "22"; choosing b would print "21".
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(run("rtar 2 0 2 outv spcs outv gnus"), "22");
    EXPECT_EQ(run("targ ownr rtar 2 1 0 doif targ eq null outs \"none\" else outv spcs endi", a), "1");
    // A search without a match empties TARG, even though it held the owner just before.
    EXPECT_EQ(run("targ ownr rtar 9 0 0 doif targ eq null outs \"none\" endi", a), "none");
}

// Covers the values that name an agent and how each game writes "no agent": null in c3 and cv, the
// integer 0 in c1 and c2.
TEST_F(AgentTargeting, ReferencesAndClassifierQueries) {
    auto owner = spawn(7, 8, 900);
    EXPECT_EQ(run("outv fmly outs \" \" outv gnus outs \" \" outv spcs", owner), "7 8 900");
    // Emptying TARG leaves OWNR alone, so the script can return to its owner.
    EXPECT_EQ(run("targ null doif targ eq null outs \"n\" endi targ ownr outv spcs", owner), "n900");
    useGame("c2");
    // The "10" is two outputs: 1 for the living owner and 0 for the operand 0.
    EXPECT_EQ(run("outv xist ownr outv xist 0", owner), "10");
    // FROM is a variable of any value in c3, an agent elsewhere.
    EXPECT_EQ(runIn("c3", "setv from 5 outv from"), "5");
    EXPECT_EQ(runIn("c3", "seta from ownr targ from outv spcs", owner), "900");
    EXPECT_EQ(runIn("cv", "doif from eq null outs \"null\" endi"), "null");
    EXPECT_EQ(runIn("c3", "doif twin ownr 1 eq null outs \"no copy\" endi", owner), "no copy");
    EXPECT_EQ(condition(runIn("c3", "doif twin null 1 eq null endi")),
              "### EXCEPTION: Invalid agent handle: source");
    EXPECT_EQ(runIn("c3", "doif carr eq null doif held eq null outs \"free\" endi endi", owner), "free");
    EXPECT_EQ(runIn("c2", "doif tcar eq 0 doif carr eq 0 outs \"free\" endi endi", owner), "free");
    // With no owner, CARR in c1 fails on the owner and not on TARG, unlike HELD in c3 below.
    EXPECT_EQ(condition(runIn("c1", "doif carr eq 0 endi")), "### EXCEPTION: Invalid agent handle: owner");
}

// The name at the end of each error is the one the command's own check uses: "targ" for commands
// that act on TARG, "a" or "agent" for those that take the agent as an operand.
TEST_F(AgentTargeting, CommandsThatNeedAnAgentNameIt) {
    expect({
        {"c3", "outv fmly", "### EXCEPTION: Invalid agent handle: targ"},
        {"c1", "outv gnus", "### EXCEPTION: Invalid agent handle: targ"},
        {"c2", "outv spcs", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "tick 5", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "outv tick", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "stpt", "### EXCEPTION: Invalid agent handle: targ"},
        {"c1", "setv clas 5", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "kill null", "### EXCEPTION: Invalid agent handle: a"},
        {"c3", "drop", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "doif held eq null endi", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "mesg writ null 1", "### EXCEPTION: Invalid agent handle: agent"},
        {"c3", "mesg wrt+ null 1 2 3 4", "### EXCEPTION: Invalid agent handle: agent"},
        {"c3", "puhl 1 2 3", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "outv puhl 1 3", "### EXCEPTION: Invalid agent handle: targ"},
        {"c2", "setv pupt 1 2 3", "### EXCEPTION: Invalid agent handle: targ"},
        // Operands are taken first, so their type errors come before the agent test.
        {"c3", "tick \"x\"", "### EXCEPTION: Wrong caosVar type: Expected int, got std::string"},
    });
}

// The kill must show within the same script: va00 reads as null and the count is 0 before any tick
// has passed.
TEST_F(AgentTargeting, KillEndsTheAgentAndEveryReferenceToIt) {
    auto victim = spawn(2, 1, 1);
    EXPECT_EQ(run("seta va00 ncls null 2 1 1 kill va00 doif va00 eq null outs \"gone\" endi outv totl 2 1 1"),
              "gone0");
    // The shared pointer keeps the object itself in memory, so its dying flag can still be read
    // here.
    EXPECT_TRUE(victim->isDying());
    // The search skips the dying agent and yields null, so KILL fails on its operand.
    EXPECT_EQ(condition(run("kill ncls null 2 1 1")), "### EXCEPTION: Invalid agent handle: a");
}

// CLAS packs the classifier into one integer, with family in the highest byte, then genus, then
// species; CLS2 takes three separate operands, and its species may exceed a byte.
TEST_F(AgentTargeting, ClassifierSettersOfTheOldGames) {
    useGame("c1");
    auto agent = spawn(0, 0, 0);
    struct Case {
        const char* game;
        const char* script;
        int family, genus, species;
    };
    // The first value is 2 * 16777216 + 3 * 65536 + 4 * 256 = 33752064. Adding 255 changes only
    // the lowest byte. In -1 every bit is set, so each field reads 255.
    const Case cases[] = {
        {"c1", "setv clas 33752064", 2, 3, 4}, // bytes 2, 3, 4, 0
        {"c1", "setv clas 33752319", 2, 3, 4}, // the lowest byte is ignored
        {"c1", "setv clas -1", 255, 255, 255}, {"c2", "setv cls2 9 8 1000", 9, 8, 1000},
        {"c2", "setv cls2 2.5 1 1", 3, 1, 1}, // rounded half away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(runIn(c.game, std::string("targ ownr ") + c.script, agent), "");
        EXPECT_EQ(agent->family, c.family);
        EXPECT_EQ(agent->genus, c.genus);
        EXPECT_EQ(agent->species, c.species);
    }
}

// The installed script for event 9 reports through dbg: outv, so the size of the outv vector is
// the number of times the timer has fired.
TEST_F(AgentTargeting, TheTimerFiresEveryRateTicks) {
    install("scrp 2 1 1 9 dbg: outv 9 endm");
    auto agent = spawn(2, 1, 1);
    EXPECT_EQ(run("tick 3 outv tick", agent), "3");
    ticks(2);
    EXPECT_TRUE(outv.empty());
    // A new rate restarts the count.
    EXPECT_EQ(run("tick 5", agent), "");
    // Two ticks had already passed at rate 3. Had they been kept, the count would reach 5 on the
    // third of these four ticks and fire too early.
    ticks(4);
    EXPECT_TRUE(outv.empty());
    ticks(1);
    EXPECT_EQ(outv, std::vector<int>({9}));
    ticks(5);
    EXPECT_EQ(outv.size(), 2u);
    // A rate of 0 stops the timer, and a negative one does not start it again: the size stays at 2
    // through both waits.
    run("tick 0", agent);
    ticks(10);
    EXPECT_EQ(outv.size(), 2u);
    run("tick -2", agent);
    ticks(10);
    EXPECT_EQ(outv.size(), 2u);
}

// MESG WRIT takes a message number and queues an event number. 0, 1 and 2 become 1, 2 and 0; 8
// becomes 7 in c1 and c2 but stays 8 in c3 and sm.
TEST_F(AgentTargeting, MessagesAreRenumberedAndQueued) {
    struct Case {
        const char* game;
        int message, event;
    };
    const Case cases[] = {
        {"c3", 0, 1}, {"c3", 1, 2}, {"c3", 2, 0}, {"c3", 3, 3}, {"c3", 8, 8}, {"c3", 9, 9},
        {"c2", 0, 1}, {"c2", 8, 7}, {"c1", 8, 7}, {"c1", 2, 0}, {"sm", 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << " message " << c.message);
        useGame(c.game);
        // The receiver needs a script for the expected event, since an event without one may be
        // dropped before it reaches the queue.
        install("scrp 2 1 1 " + std::to_string(c.event) + " endm");
        auto receiver = spawn(2, 1, 1);
        world.scriptEventQueue.clear();
        EXPECT_EQ(run("rtar 2 1 1 mesg writ targ " + std::to_string(c.message)), "");
        ASSERT_EQ(world.scriptEventQueue.size(), 1u);
        EXPECT_EQ(world.scriptEventQueue.front().event, c.event);
        EXPECT_TRUE(world.scriptEventQueue.front().from.isNull()); // no OWNR
        // Kills this receiver so that RTAR in the next case can only choose the new one, which has
        // the same classifier.
        receiver->kill();
        world.scriptEventQueue.clear();
    }
    // Without a script for it, an event outside those with built-in effects is dropped.
    useGame("c3");
    spawn(2, 1, 2);
    EXPECT_EQ(run("mesg writ ncls null 2 1 2 50"), "");
    EXPECT_TRUE(world.scriptEventQueue.empty());
}

// Checks that both parameters and the sender arrive. The script prints _p1_, then targets _p2_ and
// FROM in turn; both are the sender, hence species 55 twice.
TEST_F(AgentTargeting, MessageParametersReachTheReceiversScript) {
    install("scrp 2 1 1 1000 outs _p1_ targ _p2_ dbg: outv spcs targ from dbg: outv spcs endm");
    auto receiver = spawn(2, 1, 1);
    auto sender = spawn(2, 1, 55);
    EXPECT_EQ(run("mesg wrt+ ncls null 2 1 1 1000 \"text\" ownr 100", sender), "");
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    EXPECT_EQ(world.scriptEventQueue.front().from.lock(), sender);
    ticks(3); // delivered at the next dispatch despite the delay; the script takes 3 ticks
    EXPECT_EQ(outv, std::vector<int>({55, 55}));
    (void)receiver;
}

// PUHL and PUPT fill separate maps from pose to point: PUHL writes carried_points and PUPT writes
// carry_points.
TEST_F(AgentTargeting, HandlesAndPickUpPointsByPose) {
    auto agent = spawn(2, 1, 1);
    // With three operands PUHL sets pose 3 to (7, 9). As a value it takes the pose and 1 for x or
    // 2 for y, and a pose that was never set, such as 4, reads as 0.
    EXPECT_EQ(run("puhl 3 7 9 outv puhl 3 1 outs \" \" outv puhl 3 2 outs \" \" outv puhl 4 1", agent),
              "7 9 0");
    EXPECT_EQ(agent->carried_points.at(3), std::make_pair(7, 9));
    EXPECT_EQ(condition(run("outv puhl 3 3", agent)), "### EXCEPTION: x_or_y == 2");
    EXPECT_EQ(run("pupt -5 1 2", agent), "");
    // The map is keyed by unsigned int, so a negative pose is kept under its wrapped value and not
    // rejected.
    EXPECT_EQ(agent->carry_points.at(static_cast<unsigned int>(-5)), std::make_pair(1, 2));
    // Without a sprite part, pose -1 writes only pose 0.
    EXPECT_EQ(run("pupt -1 4 4", agent), "");
    // The two entries are the one for -5 above and pose 0; -1 itself adds none.
    EXPECT_EQ(agent->carry_points.size(), 2u);
    EXPECT_EQ(agent->carry_points.at(0), std::make_pair(4, 4));
    // The C2 spellings do the same.
    useGame("c2");
    EXPECT_EQ(run("setv puhl 1 5 6 setv pupt 1 8 9", agent), "");
    EXPECT_EQ(agent->carried_points.at(1), std::make_pair(5, 6));
    EXPECT_EQ(agent->carry_points.at(1), std::make_pair(8, 9));
}

TEST_F(AgentTargeting, CommandsAcceptedForTheirOperandsOnly) {
    EXPECT_EQ(runIn("c2", "new: cbub spritefile 1 2 3"),
              "### EXCEPTION: compound bubble objects are not supported yet");
    // The type error wins over the "not supported" error, which shows that all operands are read
    // before the command gives up.
    EXPECT_EQ(runIn("c2", "new: cbub spritefile 1 2 \"x\""),
              "### EXCEPTION: Wrong caosVar type: Expected int, got std::string");
    EXPECT_EQ(runIn("c2", "sys: conv name 3 slim outs \"ok\""), "ok");
    EXPECT_EQ(runIn("c3", "prnt 4 outs \"ok\""), "ok");
}

TEST_F(AgentTargeting, StptStopsTheTargetsScriptOnly) {
    install("scrp 2 1 1 1000 loop dbg: outv 1 ever endm");
    auto busy = spawn(2, 1, 1);
    auto idle = spawn(2, 1, 2);
    ASSERT_TRUE(busy->fireScript(1000, nullptr, caosVar(), caosVar()));
    ticks(2);
    ASSERT_FALSE(outv.empty());
    // The first STPT ends the endless loop of busy. The second acts on idle, which runs nothing,
    // and must pass without an error. The script that issues them still reaches its end.
    EXPECT_EQ(run("stpt targ ncls null 2 1 2 stpt", busy), "");
    // Drops what the loop printed before it was stopped, so that any later output would come from
    // a script still running.
    outv.clear();
    ticks(3);
    EXPECT_TRUE(outv.empty());
    EXPECT_TRUE(busy->noRunningScript());
    EXPECT_TRUE(idle->noRunningScript());
}

// HELD looks from the holder to what it holds and CARR from the held agent to its holder. The test
// sets both ends of each link by hand, because each command reads its own end.
TEST_F(AgentTargeting, HeldCarriedAndDropped) {
    install("scrp 2 1 3 5 dbg: outv 5 endm");
    auto vehicle = std::make_shared<Vehicle>("none", 0, 0);
    vehicle->setClassifier(2, 1, 1);
    vehicle->finishInit();
    auto first = spawn(2, 1, 2);
    auto second = spawn(2, 1, 3);
    auto holder = spawn(2, 1, 4);
    EXPECT_EQ(run("doif held eq null outs \"empty\" endi", vehicle), "empty");
    vehicle->passengers = {AgentRef(first), AgentRef(second)};
    first->invehicle = AgentRef(vehicle);
    // With two passengers HELD gives the first one, and repeating it shows that the answer does
    // not move on to the second.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(run("targ held outv spcs", vehicle), "2");
    EXPECT_EQ(run("targ carr outv spcs", first), "1");
    useGame("c2");
    EXPECT_EQ(run("targ tcar outv spcs", first), "1");
    EXPECT_EQ(run("targ carr outv spcs", first), "1");

    // A vehicle goes before a carrier.
    useGame("c3");
    holder->carrying = AgentRef(second);
    second->carriedby = AgentRef(holder);
    EXPECT_EQ(run("targ held outv spcs", holder), "3");
    EXPECT_EQ(run("targ carr outv spcs", second), "4");
    second->invehicle = AgentRef(vehicle);
    EXPECT_EQ(run("targ carr outv spcs", second), "1");
    // DROP fires the drop event on the carried agent at once.
    EXPECT_EQ(run("drop", holder), "");
    EXPECT_EQ(second->fired, std::vector<int>({5}));
    EXPECT_EQ(run("drop", first), ""); // carries nothing
    EXPECT_TRUE(first->fired.empty());
}

TEST_F(AgentTargeting, PntrIsTheWorldsPointerOrNull) {
    // Without a pointer PNTR yields null instead of raising an error.
    EXPECT_EQ(run("doif pntr eq null outs \"none\" endi"), "none");
    useSprites();
    auto hand = std::make_shared<PointerAgent>("box");
    hand->finishInit();
    hand->setClassifier(2, 1, 77);
    world.hand = hand.get();
    EXPECT_EQ(run("targ pntr outv spcs"), "77");
    EXPECT_EQ(runIn("c1", "targ pntr outv spcs"), "77");
    // The world was given only hand.get(), so the field is emptied before the local shared pointer
    // goes out of scope.
    world.hand = nullptr;
}
