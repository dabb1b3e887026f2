// WAIT, SCRX, CODE/CODF/CODG/CODS, SORQ, the debug queries (DBG: DISA, MANN, AGNT, DBG: IDNT,
// DBG: SIZO, UNID) and the creature check of DONE and its kin, run as CAOS on a world of
// test agents.
#include "commands/worldCaos.h"

using namespace worldtest;

// The script's owner is fired at tick 100, so WAIT 10 holds it until tick 110. fireScript itself
// runs the script up to its first block, which is why 1 is already there before any tick.
TEST_F(WorldCommandTest, WaitBlocksUntilItsTick) {
    install("scrp 2 1 1 1000 dbg: outv 1 wait 10 dbg: outv 2 wait 0 dbg: outv 3 endm");
    auto agent = spawn(2, 1, 1);
    world.tickCount = 100;
    ASSERT_TRUE(agent->fireScript(1000, nullptr, caosVar(0), caosVar(0)));
    EXPECT_EQ(outv, std::vector<int>{1});
    while (world.tickCount < 110)
        world.tick();
    // The loop ends once the counter reads 110, yet the script has not resumed: the tick that
    // brought the counter there began before 110.
    EXPECT_EQ(outv, std::vector<int>{1});
    // The first tick that starts at tick 110 runs on; WAIT 0 does not block.
    world.tick();
    EXPECT_EQ(outv, (std::vector<int>{1, 2, 3}));
}

// Run without an owner, a script cannot block. WAIT -1 still reports its range, so the argument is
// checked before the ability to block.
TEST_F(WorldCommandTest, WaitWithoutAnOwner) {
    expectErrors({
        {"wait -1", "ticks >= 0"},
        {"wait 5", "trying to block in a non-blockable script"},
    });
    useGame("c2");
    testing::internal::CaptureStdout();
    // The run has to fall between starting the capture and fetching it, as the message goes to
    // stdout and not to the script's output. The script then carries on to its OUTS.
    std::string out = runOnWorld("wait 5 outs \"on\"");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unblockable script is trying to WAIT, ignoring\n");
    EXPECT_EQ(out, "on");
}

// The second script, for species 0, is the fallback that the SORQ calls at the end rely on.
TEST_F(WorldCommandTest, ScrxRemovesScriptsAndChecksItsRanges) {
    install("scrp 2 1 1 1000 endm scrp 2 1 0 1000 endm");
    expectErrors({
        {"scrx 2 256 1 1000", "genus <= 255"},
        {"scrx 2 -1 1 1000", "genus >= 0"},
        {"scrx 256 1 1 1000", "family <= 255"},
        {"scrx -1 1 1 1000", "family >= 0"},
        {"scrx 2 1 65536 1000", "species <= 65535"},
        {"scrx 2 1 -1 1000", "species >= 0"},
        {"scrx 2 1 1 65536", "event <= 65535"},
        {"scrx 2 1 1 -1", "event >= 0"},
        // The event is taken first.
        {"scrx 256 256 1 -1", "event >= 0"},
    });
    // None of the failing calls above took the script away.
    EXPECT_TRUE(world.scriptorium->getScript(2, 1, 1, 1000));
    // The output 110 reads in order: the script is there; after its removal SORQ still finds the
    // one for species 0; with that gone too, nothing is left. Removing event 1001, which was never
    // installed, raises no error.
    expectOutputs({{"outv sorq 2 1 1 1000 scrx 2 1 1 1000 scrx 2 1 1 1001 outv sorq 2 1 1 1000 "
                    "scrx 2 1 0 1000 outv sorq 2 1 1 1000",
                    "110"}});
}

// A script for 2 0 0 answers for 2 3 4, but only for its own event, and it does not serve family
// 3.
TEST_F(WorldCommandTest, SorqFollowsTheFallbacks) {
    install("scrp 2 0 0 1000 endm");
    expectOutputs({
        {"outv sorq 2 3 4 1000", "1"},
        {"outv sorq 2 3 4 1001", "0"},
        {"outv sorq 3 3 4 1000", "0"},
    });
    expectErrors({
        {"outv sorq 2 0 0 65536", "event >= 0 && event <= 65535"},
        {"outv sorq 2 0 0 -1", "event >= 0 && event <= 65535"},
    });
}

// The script ends in a WAIT so that it is still running when the query looks at it. An agent that
// runs nothing gives -1 for all four values.
TEST_F(WorldCommandTest, CodeNamesTheScriptTargRuns) {
    install("scrp 2 0 0 1000 wait 50 endm");
    auto idle = spawn(2, 1, 1);
    auto busy = spawn(2, 5, 7);
    ASSERT_TRUE(busy->fireScript(1000, nullptr, caosVar(0), caosVar(0)));
    const char* query = "outv code outs \" \" outv codf outs \" \" outv codg outs \" \" outv cods";
    EXPECT_EQ(runOnWorld(query, idle.get()), "-1 -1 -1 -1");
    // The running script carries the classifier it was installed under.
    EXPECT_EQ(runOnWorld(query, busy.get()), "1000 2 0 0");
    expectErrors({
        {"outv code", "Invalid agent handle: targ"},
        {"outv cods", "Invalid agent handle: targ"},
    });
}

// An exact match prints the bare listing, while a match through the fallbacks, such as 2 5 6
// finding 2 0 0, puts a warning with the classifier found in front of it.
TEST_F(WorldCommandTest, DisaListsAScriptFoundWithTheFallbacks) {
    install("scrp 2 0 0 1000 outs \"x\" endm");
    const std::string listing = world.scriptorium->getScript(2, 0, 0, 1000)->dump();
    expectOutputs({
        {"dbg: disa 9 9 9 9", "no such script\n"},
    });
    EXPECT_EQ(runOnWorld("dbg: disa 2 0 0 1000"), listing);
    EXPECT_EQ(runOnWorld("dbg: disa 2 5 6 1000"),
              "warning: search resulted in script from 2, 0, 0 script\n" + listing);
    // With false as the last argument, the command that printed "no such script" above raises an
    // exception instead.
    EXPECT_PRED2(startsWith, runOnWorld("dbg: disa 9 9 9 9", nullptr, nullptr, false),
                 "### EXCEPTION: outputstream thrown from");
}

// Names are given in lower case and reported in upper case. A known name without documentation
// gets a different answer from an unknown one, and SOUL gets its line twice, once for each form,
// as TSLC does.
TEST_F(WorldCommandTest, MannPrintsTheDocumentation) {
    expectOutputs({
        {"mann \"outs\"", "Writes the text to the output stream.\n"},
        // Both the command and the expression of one name.
        {"mann \"dbg: tslc\"", "Sets what is left of the time slice.\nWhat is left of the time slice.\n"},
        {"mann \"stre\"", "no documentation for STRE\n\n"},
        {"mann \"soul\"", "no documentation for SOUL\n\nno documentation for SOUL\n\n"},
        {"mann \"nothing\"", "didn't find NOTHING\n"},
        // c3 has no TOKN.
        {"mann \"tokn\"", "didn't find TOKN\n"},
    });
    EXPECT_PRED2(startsWith, runOnWorld("mann \"outs\"", nullptr, nullptr, false),
                 "### EXCEPTION: outputstream thrown from");
}

TEST_F(WorldCommandTest, UniqueIdsAndIdentities) {
    auto agent = spawn(2, 13, 7);
    auto gone = spawn(2, 1, 1);
    // The id is taken while the agent is alive, so that the lookup below uses an id that once
    // belonged to an agent.
    int32_t goneId = gone->getUNID();
    gone->kill();
    catalogue.setTag("Agent Help 2 13 7", false, 1, {"Blue ball"});
    // The id stays -1 until something asks for it; the UNID below assigns it.
    EXPECT_EQ(agent->unid, -1);
    std::string id = runOnWorld("outv unid", agent.get());
    EXPECT_EQ(id, std::to_string(agent->unid));
    EXPECT_NE(agent->unid, -1);
    // The temporary strings live until the end of this whole statement, so the pointers from
    // c_str() stay valid during the call.
    expectOutputs({
        {("outs dbg: idnt agnt " + id).c_str(), "2 13 7 (Blue ball)"},
        {("outs dbg: idnt agnt " + std::to_string(goneId)).c_str(), "(null)"},
        {"outs dbg: idnt agnt 0", "(null)"},
        {"outs dbg: idnt agnt 31999", "(null)"},
    });
    expectErrors({{"outv unid", "Invalid agent handle: targ"}});
    // In C2 UNID is TARG itself.
    useGame("c2");
    // IDNT takes the agent straight from UNID here, with no AGNT to look it up, and a missing TARG
    // gives "(null)" where c3 raises an error.
    EXPECT_EQ(runOnWorld("outs dbg: idnt unid", agent.get()), "2 13 7 (Blue ball)");
    EXPECT_EQ(runOnWorld("outs dbg: idnt unid"), "(null)");
}

TEST_F(WorldCommandTest, SizoReportsThePool) {
    std::string out = runOnWorld("outs dbg: sizo");
    // The machine running the script is out of the pool while it runs.
    EXPECT_NE(out.find("This build of bramvel does not have allocation profiling enabled.\n"),
              std::string::npos);
    // The newline after the number matters: without it, an expected 9 would also match 99.
    EXPECT_NE(out.find("\ncaosVMs in pool: " + std::to_string(poolSize - 1) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("sizeof(caosVar) = "), std::string::npos);
}

// Each command is run three times: on a creature, on a plain agent and without TARG.
TEST_F(WorldCommandTest, CreatureOnlyCommandsCheckTarg) {
    auto plain = spawn(2, 1, 1);
    auto creature = spawn<TestCreature>(4, 1, 1);
    struct Case {
        const char* game;
        const char* command;
    };
    const Case cases[] = {
        {"c3", "done"}, {"c3", "sayn"}, {"c3", "touc"}, {"c3", "vocb"}, {"cv", "done"},
        {"sm", "vocb"}, {"c1", "snez"}, {"c2", "snez"}, {"c2", "done"}, {"c1", "touc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " " + c.command);
        useGame(c.game);
        // The OUTS after the command shows that the script got past it; where the check fails, the
        // output starts with the exception instead.
        const std::string text = std::string(c.command) + " outs \"ok\"";
        EXPECT_EQ(runOnWorld(text, creature.get()), "ok");
        EXPECT_PRED2(startsWith, runOnWorld(text, plain.get()), "### EXCEPTION: c thrown from ");
        EXPECT_PRED2(startsWith, runOnWorld(text), "### EXCEPTION: Invalid agent handle: targ");
    }
}
