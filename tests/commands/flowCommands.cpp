// ENUM, ECON, NEXT, CALL and the CAOS expression, run as CAOS on a world of test agents.
#include "commands/worldCaos.h"

using namespace worldtest;

TEST_F(WorldCommandTest, EnumVisitsMatchingAgentsOldestFirstAndLeavesTargAtOwnr) {
    auto first = spawn(2, 1, 1);
    auto second = spawn(2, 1, 2);
    auto other = spawn(3, 1, 1);
    auto third = spawn(2, 7, 1);
    auto owner = spawn(1, 1, 1);
    first->object_variables[0] = caosVar(1);
    second->object_variables[0] = caosVar(2);
    other->object_variables[0] = caosVar(9);
    third->object_variables[0] = caosVar(3);
    owner->object_variables[0] = caosVar(100);
    const std::string afterwards = " outs \"/\" outv ov00";
    struct Case {
        const char* classifier;
        const char* expected;
    };
    const Case cases[] = {
        {"2 0 0", "1 2 3 /100"}, {"2 1 0", "1 2 /100"}, {"0 1 1", "1 9 100 /100"},
        {"0 0 2", "2 /100"},     {"4 0 0", "/100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runOnWorld(std::string("enum ") + c.classifier + " outv ov00 outs \" \" next" + afterwards,
                             owner.get()),
                  c.expected)
            << c.classifier;
    // Every agent, the owner among them, newest last.
    EXPECT_EQ(runOnWorld("enum 0 0 0 outv ov00 outs \" \" next", owner.get()), "1 2 9 3 100 ");
    // The same in the old games.
    useGame("c1");
    EXPECT_EQ(runOnWorld("enum 2 0 0 outv obv0 next outv obv0", owner.get()), "123100");
}

TEST_F(WorldCommandTest, EnumSkipsKilledAgents) {
    auto alive = spawn(2, 1, 1);
    auto dead = spawn(2, 1, 1);
    alive->object_variables[0] = caosVar(1);
    dead->kill();
    EXPECT_EQ(runOnWorld("enum 2 1 1 outv ov00 next"), "1");
}

TEST_F(WorldCommandTest, EnumerationsCheckTheirClassifier) {
    expectErrors({
        {"enum 256 0 0 next", "family <= 255 thrown from"},
        {"enum -1 0 0 next", "family >= 0"},
        {"enum 0 256 0 next", "genus <= 255"},
        {"enum 0 -1 0 next", "genus >= 0"},
        {"enum 0 0 65536 next", "species <= 65535"},
        {"enum 0 0 -1 next", "species >= 0"},
        // The species is taken first, so it is the one reported.
        {"enum 256 256 -1 next", "species >= 0"},
    });
}

TEST_F(WorldCommandTest, EconNeverRunsItsBody) {
    auto owner = spawn(2, 1, 1);
    expectOutputs({{"econ ownr outs \"x\" next outs \"done\"", "done"}}, owner.get());
    expectErrors({{"econ agnt 0 next", "Invalid agent handle: agent"}});
}

TEST_F(WorldCommandTest, CallRunsTheOwnersScriptAndResumesTheCaller) {
    install("scrp 2 0 0 1000 dbg: outv _p1_ dbg: outv _p2_ endm "
            "scrp 2 1 1 1001 dbg: outv 1 call 1000 7 8 dbg: outv 2 call 999 0 0 dbg: outv 3 endm");
    auto agent = spawn(2, 1, 1);
    ASSERT_TRUE(agent->fireScript(1001, nullptr, caosVar(0), caosVar(0)));
    ticks(5);
    // The callee is found through the fallback to (2, 0, 0); a missing script is skipped.
    EXPECT_EQ(outv, (std::vector<int>{1, 7, 8, 2, 3}));
    EXPECT_TRUE(agent->vmstack.empty());
    EXPECT_TRUE(agent->noRunningScript());
}

TEST_F(WorldCommandTest, CallChecksOwnerAndScriptNumber) {
    auto owner = spawn(2, 1, 1);
    expectErrors({{"call 1 0 0", "Invalid agent handle: owner"}});
    expectErrors(
        {
            {"call 65536 0 0", "script_no >= 0 && script_no < 65536"},
            {"call -1 0 0", "script_no >= 0 && script_no < 65536"},
        },
        owner.get());
    // A script number nothing has a script for does nothing.
    expectOutputs({{"call 1234 0 0 outs \"on\"", "on"}}, owner.get());
}

TEST_F(WorldCommandTest, CaosRunsTextAndReturnsItsOutput) {
    auto owner = spawn(2, 1, 1);
    owner->object_variables[2] = caosVar(42);
    spawn(3, 1, 1)->object_variables[0] = caosVar(9);
    expectOutputs(
        {
            {"outs caos 0 0 0 0 \"outs \\\"hi\\\"\" 0 0 va00", "hi"},
            {"outs caos 0 0 3 \"z\" \"outv _p1_ outs _p2_\" 0 0 va00", "3z"},
            // Inline copies the script variables; the caller does not see changes to them.
            {"setv va05 4 outs caos 1 0 0 0 \"outv va05 setv va05 9\" 0 0 va00 outv va05", "44"},
            {"setv va05 4 outs caos 0 0 0 0 \"outv va05\" 0 0 va00", "0"},
            // Inline also passes TARG on.
            {"enum 3 0 0 outs caos 1 0 0 0 \"outv ov00\" 0 0 va00 next", "9"},
            // Without it TARG is empty there.
            {"enum 3 0 0 outs caos 0 0 0 0 \"outv ov00\" 0 0 va00 next", "###"},
            // State transfer passes OWNR on.
            {"outs caos 0 1 0 0 \"outv mv02\" 0 0 va00", "42"},
            // The report variable keeps its value when nothing fails.
            {"setv va00 7 sets va01 caos 0 0 0 0 \"\" 0 0 va00 outv va00", "7"},
        },
        owner.get());
}

TEST_F(WorldCommandTest, CaosReportsErrorsUnlessAskedToThrow) {
    // A parse failure: "###" and the message in the report variable.
    std::string out = runOnWorld("setv va00 0 outs caos 0 0 0 0 \"setv\" 0 0 va00 outs \"|\" outs va00");
    EXPECT_EQ(out.substr(0, 4), "###|") << out;
    EXPECT_GT(out.size(), 4u);
    std::string caught = runOnWorld("outs caos 0 0 0 0 \"outs \\\"a\\\" setv va00 \\\"s\\\"\" 1 1 va00 outs "
                                    "\"|\" outs va00");
    // Thrown and caught: the same as not thrown. Output written before the failure is lost.
    EXPECT_EQ(caught.substr(0, 22), "###|value.hasDecimal()") << caught;
    // Thrown without being caught, the failure ends the calling script.
    expectErrors({
        {"outs caos 0 0 0 0 \"setv va00 \\\"s\\\"\" 1 0 va00 outs \"not here\"", "value.hasDecimal()"},
        {"outs caos 0 0 0 0 \"wait 5\" 1 0 va00", "trying to block"},
    });
    // A machine borrowed for the text goes back to the pool whatever happened.
    size_t pooled = world.vmPool.size();
    runOnWorld("outs caos 0 0 0 0 \"setv\" 1 0 va00");
    runOnWorld("outs caos 0 0 0 0 \"outs \\\"x\\\"\" 0 0 va00");
    EXPECT_EQ(world.vmPool.size(), pooled);
}
