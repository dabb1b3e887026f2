// Agent variables (OVxx, MVxx, AVAR, NAME, MAME, DELN, NAMN), GAME variables (GAME, DELG,
// GAMN), TYPE, WOLF, XENG DDIR and the engine queries, run as CAOS on a world of test agents.
#include "commands/worldCaos.h"

using namespace worldtest;

// Most tests from here on run a script with an agent as owner and then look at the agent or world
// from C++ as well, which shows where a value was stored and not just that it reads back.
TEST_F(WorldCommandTest, NumberedAgentVariables) {
    auto owner = spawn(2, 1, 1);
    auto other = spawn(3, 1, 1);
    // Slot 99 is the last one. Setting it on the other agent alone shows whose variables OV99
    // reads inside the ENUM.
    other->object_variables[99] = caosVar(5);
    // OVxx reaches TARG (the owner until ENUM moves it), MVxx always the owner.
    EXPECT_EQ(runOnWorld("setv ov03 7 setv mv04 2.5 outv ov03 outs \" \" outv mv04 "
                         "enum 3 0 0 outs \" \" outv ov99 outs \" \" outv mv03 setv ov01 8 next",
                         owner.get()),
              "7 2.500000 5 7");
    EXPECT_EQ(owner->object_variables[3].getInt(), 7);
    EXPECT_FLOAT_EQ(owner->object_variables[4].getFloat(), 2.5f);
    // The SETV inside the ENUM wrote to the agent being visited.
    EXPECT_EQ(other->object_variables[1].getInt(), 8);
    // OBV2 in the older dialects and OV02 name the same slot, so the 6 stored here is replaced by
    // the 9 below.
    useGame("c2");
    EXPECT_EQ(runOnWorld("setv obv2 6 outv ov02", owner.get()), "6");
    useGame("c1");
    EXPECT_EQ(runOnWorld("setv obv2 9 setv var1 obv2 outv var1", owner.get()), "9");
    EXPECT_EQ(owner->object_variables[2].getInt(), 9);
}

TEST_F(WorldCommandTest, AvarReachesAnyAgentAndChecksTheIndexFirst) {
    auto owner = spawn(2, 1, 1);
    // AVAR on slot 4 and OV04 are one variable: 6 + 1 = 7, printed twice.
    expectOutputs({{"setv avar ownr 4 6 addv avar ownr 4 1 outv avar ownr 4 outv ov04", "77"}}, owner.get());
    // The first two cases have both a bad index and a null agent and report the index. The agent
    // error appears once the index is valid.
    expectErrors({
        {"outv avar agnt 0 100", "index >= 0 && index < 100"},
        {"outv avar agnt 0 -1", "index >= 0 && index < 100"},
        {"outv avar agnt 0 1", "Invalid agent handle: agent"},
        {"setv avar agnt 0 1 3", "Invalid agent handle: agent"},
        // OVxx and MVxx check their agent before the number.
        {"outv ov00", "Invalid agent handle: targ"},
        {"setv ov00 1", "Invalid agent handle: targ"},
        {"outv mv00", "Invalid agent handle: owner"},
        {"setv mv00 1", "Invalid agent handle: owner"},
    });
}

TEST_F(WorldCommandTest, NamedVariablesAreWalkedInKeyOrder) {
    auto owner = spawn(2, 1, 1);
    // Lists `count` steps of the walk.
    auto walk = [](int count) {
        return " sets va00 \"\" reps " + std::to_string(count) +
               " namn va00 doif type va00 eq 2 outs va00 else outv va00 endi outs \" \" repe";
    };
    // Integers come before floats and floats before strings, so 5 precedes 2.5. The fifth step
    // finds no further key and gives the empty string, hence the two spaces at the end.
    EXPECT_EQ(runOnWorld("setv name \"b\" 1 setv name 2.5 1 setv name \"a\" 1 setv name 5 1" + walk(5),
                         owner.get()),
              "5 2.500000 a b  ");
    // Reading a missing name creates it as 0; DELN of a missing name changes nothing.
    EXPECT_EQ(runOnWorld("outv name \"x\" deln \"nope\" deln 5 deln 2.5 deln \"b\" setv mame \"m\" 3 "
                         "outv mame \"m\"" +
                             walk(4),
                         owner.get()),
              "03a m x  ");
    // count is used because operator[] would itself create the name.
    ASSERT_EQ(owner->name_variables.count(caosVar("x")), 1u);
    EXPECT_EQ(owner->name_variables[caosVar("m")].getInt(), 3);
    auto empty = spawn(3, 1, 1);
    EXPECT_EQ(runOnWorld("sets va00 \"\" namn va00 outs \"[\" outs va00 outs \"]\"", empty.get()), "[]");
    // Only the empty string may start a walk. Another name that is not a key, such as 77, is an
    // error.
    expectErrors({{"setv va00 77 namn va00", "i != targ->name_variables.end()"}}, owner.get());
    expectErrors(
        {
            {"outv name 1", "Invalid agent handle: targ"},
            {"deln 1", "Invalid agent handle: targ"},
            {"outv mame 1", "Invalid agent handle: owner"},
        },
        nullptr);
}

TEST_F(WorldCommandTest, GameVariables) {
    expectOutputs({
        {"setv game \"x\" 5 outv game \"x\"", "5"},
        {"setv game \"Foo\" 1 setv game \"foo\" 2 outv game \"Foo\" outv game \"foo\"", "12"},
        {"outv game \"unset\"", "0"},
        {"delg \"Foo\" delg \"never\" outv game \"Foo\"", "0"},
    });
    // Reading the variable was enough to create it.
    EXPECT_EQ(world.variables.count("unset"), 1u);
    // GAMN walks all GAME variables, so those of the cases above must go first.
    world.variables.clear();
    expectOutputs({
        {"outs \"[\" outs gamn \"\" outs \"]\"", "[]"},
        {"setv game \"b\" 1 setv game \"a\" 2 sets va00 gamn \"\" outs va00 sets va00 gamn va00 outs va00 "
         "sets va00 gamn va00 outs \"[\" outs va00 outs \"]\"",
         "ab[]"},
    });
    expectErrors({{"outs gamn \"nope\"", "i != world.variables.end()"}});
    // The C2 GAME forgets what it is given.
    useGame("c2");
    expectOutputs({{"setv game 1 2 5 outv game 1 2", "0"}});
}

TEST_F(WorldCommandTest, TypeTellsValuesApart) {
    auto plain = spawn(2, 1, 1);
    auto creature = spawn<TestCreature>(4, 1, 1);
    auto killed = spawn(2, 1, 2);
    // Read before the kill, while the agent is certain to have its number.
    int32_t killedId = killed->getUNID();
    killed->kill();
    expectOutputs(
        {
            {"outv type 3", "0"},
            {"outv type 3.5", "1"},
            {"outv type \"s\"", "2"},
            {"outv type agnt 0", "-1"},
            {"outv type ownr", "-2"},
        },
        plain.get());
    EXPECT_EQ(runOnWorld("outv type ownr", creature.get()), "7");
    // AGNT finds no agent under the dead one's number and gives null, which TYPE reports as -1.
    EXPECT_EQ(runOnWorld("seta va00 agnt " + std::to_string(killedId) + " outv type va00"), "-1");
    expectErrors({{"outv type vec: make 1 2", "caosVar confused us terribly in TYPE"}});
}

// The bits are 1 for rendering, 2 for fast speed, 4 for display refresh and 8 for autokill. The
// first operand selects what to report, the second what to toggle.
TEST_F(WorldCommandTest, WolfTogglesAndReportsTheEngineSwitches) {
    engine.displayrendering = true;
    engine.fastspeed = false;
    engine.displayrefresh = false;
    world.autoKill = true;
    // The cases build on one another. Rendering and autokill give 1 + 8 = 9, and fast speed makes
    // it 11. The last one toggles 13 = 1 + 4 + 8, which turns rendering and autokill off and
    // refresh on, and reports nothing.
    expectOutputs({
        {"outv wolf 0 0", "0"},
        {"outv wolf 15 0", "9"},
        // Toggling fast speed on; the report shows every switch asked for.
        {"outv wolf 15 2", "11"},
        {"outv wolf 2 0", "2"},
        {"outv wolf 0 13", "0"},
    });
    EXPECT_FALSE(engine.displayrendering);
    EXPECT_TRUE(engine.fastspeed);
    EXPECT_TRUE(engine.displayrefresh);
    EXPECT_FALSE(world.autoKill);
    // The engine is shared, so its switches go back to their starting values.
    engine.displayrendering = true;
    engine.fastspeed = engine.displayrefresh = false;
}

TEST_F(WorldCommandTest, EngineQueries) {
    engine.gamename = "Docking Station";
    engine.preferredbackend = "null";
    engine.preferredaudiobackend = "sdlmixer";
    world.dataDirectories = {"relative/main", dataDir.path};
    // XENG DDIR makes each directory absolute and ends each with a line feed, the last included.
    // The relative entry shows the conversion.
    const std::string ddir = std::filesystem::absolute("relative/main").string() + "\n" +
                             std::filesystem::absolute(dataDir.path).string() + "\n";
    expectOutputs({
        {"outs gnam", "Docking Station"},
        {"outs modu", "null, sdlmixer"},
        {"outs ufos", "some random platform"},
        {"outs xeng ddir", ddir.c_str()},
    });
    // GNAM and MODU are in every dialect.
    for (const char* game : {"c1", "c2"}) {
        useGame(game);
        expectOutputs({{"outs gnam outs modu", "Docking Stationnull, sdlmixer"}});
    }
    useGame("c2");
    expectOutputs({{"outv eggl outs \" \" outv hatl", "16 12"}});
    engine.gamename.clear();
    engine.preferredbackend.clear();
    engine.preferredaudiobackend.clear();
}

// The fast loop reads and writes TARG's variables itself (the fused form of a linked script);
// run op by op through a dispatch of its own, the same script gives the same everywhere.
TEST_F(WorldCommandTest, ObjectVariablesInTheFastLoopMatchTheStoredOps) {
    // The end state of one run. The defaulted comparison covers the error text, the position in
    // the script and the dumped variables, so a run that fails must fail alike, at the same place
    // and with the same partial results.
    struct result {
        std::string error;
        int32_t cip;
        std::vector<std::string> owner, other, vars;
        bool operator==(const result&) const = default;
    };
    const auto runBothWays = [](const std::string& text, bool storedOps) {
        auto owner = spawn(2, 1, 1);
        auto other = spawn(3, 1, 1);
        // Gives the ENUM script a value only this agent has: 2.5 doubles to 5, travels through
        // VA01, and the owner ends with 1 + 5 = 6 in OV01.
        other->object_variables[5] = caosVar(2.5f);
        result r;
        {
            caosVM vm{AgentRef(owner.get())};
            // A dispatcher of its own makes the machine run op by op. Left unset, the fast loop is
            // used.
            if (storedOps)
                vm.dispatcher = &dispatchCAOS;
            try {
                caosCompiler compiler(engine.gametype, "test.cos");
                std::istringstream in(text);
                compiler.parse(in);
                vm.runEntirely(compiler.installer);
            } catch (std::exception& e) {
                // Kept as part of the result, since several scripts are meant to fail.
                r.error = e.what();
            }
            r.cip = vm.cip;
            for (const caosVar& v : vm.var)
                r.vars.push_back(v.dump());
        }
        // The scripts use OV00 to OV05, so eight slots cover them.
        for (int i = 0; i < 8; i++) {
            r.owner.push_back(owner->object_variables[i].dump());
            r.other.push_back(other->object_variables[i].dump());
        }
        // A script may already have killed either agent. Those still alive must go, or the ENUM 3
        // 0 0 of a later run would visit them too.
        if (!owner->isDying())
            owner->kill();
        if (!other->isDying())
            other->kill();
        return r;
    };
    for (const char* text : {
             "setv ov00 3 addv ov00 4 subv ov00 ov00 setv ov01 ov00 mulv ov01 5 setv va00 ov01 addv va00 "
             "ov01",
             "setv ov00 1.5 addv ov00 1 setv ov01 2 addv ov01 0.25 mulv ov01 ov00 subv ov02 ov01",
             "doif ov00 eq 0 and ov01 < 1 setv ov02 7 endi reps 3 addv ov03 ov02 repe",
             // TARG moves to another agent and back; its variables follow it.
             "setv ov01 1 enum 3 0 0 addv ov05 ov05 setv va01 ov05 next addv ov01 va01",
             // TARG killed between statements: the next use of its variables fails.
             "setv ov00 1 enum 3 0 0 setv ov01 2 kill targ addv ov01 1 next",
             "setv ov00 1 kill ownr setv va00 ov00",
             "sets ov00 \"x\" addv ov00 1",
             "setv ov00 1 setv ov01 ov00 addv ov01 \"x\"",
         }) {
        result fast = runBothWays(text, false), stored = runBothWays(text, true);
        EXPECT_EQ(fast, stored) << text << "\n fast: " << fast.error << " @" << fast.cip
                                << "\n stored: " << stored.error << " @" << stored.cip;
    }
    // Two runs that went wrong in the same way would compare equal, so one result is checked
    // outright: (3 + 4) squared is 49.
    EXPECT_EQ(runBothWays("setv ov00 3 addv ov00 4 mulv ov00 ov00", false).owner[0], "Int 49 ");
}
