// CAOS commands for agent physics values, moving, floating, motion status and the relative
// position of agents and points.
#include "commands/agentCommandsFixture.h"

#include "world/PointerAgent.h"
#include "world/SimpleAgent.h"

#include <string>

using namespace worldtest;

// Runs short CAOS scripts on agents made in code, then compares the printed text or the error text
// with what is expected, and often the agent's C++ fields as well. onAgent gives a script both an
// owner and a TARG. A bare run with no agent leaves both empty, so the same command shows its
// error for a missing target. callSetter goes round the script to reach a setter directly, for
// orders of checking that a script would hide. The tests share the main camera and the world's
// hand, so the fixture puts these back between tests.
class MotionCommands : public AgentCommandsTest {
protected:
    void SetUp() override {
        AgentCommandsTest::SetUp();
        useSprites();
        // The main camera outlives the tests; entries of agents gone stay in its list.
        engine.camera->floatingAgents.clear();
    }

    // The hand is a plain pointer to an agent that a test holds in a local variable, and that
    // variable is gone by now. It is therefore cleared before the base class tears down the world.
    void TearDown() override {
        world.hand = nullptr;
        // FLTO and FLTX measure from the camera, so a position left behind by one test would shift
        // the numbers of the next.
        engine.camera->x = engine.camera->y = 0;
        engine.camera->floatingAgents.clear();
        AgentCommandsTest::TearDown();
    }

    /// A simple agent showing "box" (40 x 20) at (x, y).
    static std::shared_ptr<SimpleAgent> box(uint16_t species, float x = 0, float y = 0) {
        // The species is the only part of the classifier that varies, so scripts find these agents
        // with "rtar 2 1 n". The position is written straight to the fields, without a move
        // command. With the 40 by 20 sprite the centre lies at (x + 20, y + 10), which the angle
        // and distance tests count on.
        auto agent = std::make_shared<SimpleAgent>(2, 1, species, 0, "box", 0);
        agent->finishInit();
        agent->x = x;
        agent->y = y;
        return agent;
    }

    /// Calls the setter of the game's entry `key` through the dispatch, with `value` as the
    /// new value and `targ` as TARG. A script cannot show the order in which a setter looks
    /// at the two: SETV and the others read the variable, and so TARG, first.
    std::string callSetter(const std::string& game, const char* key, caosVar value, Agent* targ) {
        // The game is selected first because the same key may lead to another setter in another
        // dialect. The result is empty on success, and otherwise a text the caller can compare
        // like a script's output.
        useGame(game);
        const cmdinfo* entry = findDialect(game)->find(key);
        // A missing key comes back as text, so the caller's comparison fails and names the key
        // instead of following a null pointer.
        if (!entry)
            return std::string("no entry ") + key;
        // The machine has no owner. TARG is the one agent a setter can reach here, and it may be
        // null on purpose.
        caosVM vm{AgentRef()};
        vm.setTarg(AgentRef(targ));
        // The setter takes its new value from the stack, just as it would after a script had
        // evaluated the operand.
        vm.push(std::move(value));
        try {
            dispatchCAOS(vm, entry->setterNumber);
        } catch (std::exception& e) {
            // The message goes through the same condition() as script output, so both ways of
            // calling can share their expected texts.
            return condition(std::string("### EXCEPTION: ") + e.what());
        }
        // A setter that succeeds must have consumed its operand. A value still on the stack would
        // be taken by the next command of a real script.
        return vm.valueStack.empty() ? "" : "value left on the stack";
    }

    /// Runs `script` with the agent as owner and TARG.
    static std::string onAgent(const std::string& script, const std::shared_ptr<Agent>& agent) {
        // TARG is set before the script's own commands, which may still choose another target with
        // RTAR.
        return condition(run("targ ownr " + script, agent));
    }
};

// ACCG starts the fall even when the gravity given is 0, while AERO does not touch the flag.
TEST_F(MotionCommands, GravitySetsFallingAndAirResistanceLeavesIt) {
    auto agent = spawn(2, 1, 1);
    struct Case {
        const char* script;
        const char* output;
        bool falling;
    };
    const Case cases[] = {
        {"accg 0 outv fall", "1", true},
        {"aero 5 outv fall", "0", false},
        {"accg 5 outv accg", "5.000000", true},
        {"accg -1.5 outv accg", "-1.500000", true}, // no range check
        {"aero 250 outv aero", "250.000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Cleared for each case, since the flag set by an earlier ACCG would otherwise hide what
        // this command does.
        agent->falling = false;
        EXPECT_EQ(onAgent(c.script, agent), c.output);
        EXPECT_EQ(agent->falling, c.falling);
    }
    // The scripts passed whole numbers as well, such as "accg 5", yet the stored type is a float:
    // the command converts its operand.
    EXPECT_EQ(agent->accg.getType(), CAOSFLOAT);
    EXPECT_EQ(agent->aero.getType(), CAOSFLOAT);
    EXPECT_EQ(condition(run("accg 1")), "### EXCEPTION: Invalid agent handle: targ");
    // There is no TARG here either, so getting the type error shows that the operand is read
    // before the target is checked.
    EXPECT_EQ(condition(run("accg \"x\"")),
              "### EXCEPTION: Wrong caosVar type: Expected float, got std::string");
}

// Here the variables are written with SETV, which keeps the value's own type: 5 prints as "5" and
// 1.5 as "1.500000", unlike the ACCG command above, which makes 5 into 5.000000.
TEST_F(MotionCommands, OldGamesPhysicsVariablesKeepTheTypeStored) {
    useGame("c2");
    auto agent = spawn(2, 1, 1);
    EXPECT_EQ(onAgent("outv accg outs \" \" outv aero outs \" \" outv rest", agent), "10 20 40");
    struct Case {
        const char* script;
        const char* output;
    };
    const Case cases[] = {
        {"setv accg 5 outv accg", "5"},
        {"setv aero 1.5 outv aero", "1.500000"},
        {"setv rest 7 addv rest 1 outv rest", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(onAgent(c.script, agent), c.output);
    }
    // The cases all work on one agent, so these are the last values stored: the integer 5, the
    // float 1.5, and 7 + 1 = 8.
    EXPECT_EQ(agent->accg.getType(), CAOSINT);
    EXPECT_EQ(agent->aero.getType(), CAOSFLOAT);
    EXPECT_EQ(agent->rest.getInt(), 8);
    EXPECT_FALSE(agent->falling); // the old setters leave falling alone
}

// A value without a number is refused, whether it is an agent or a string. The agent goes in both
// through SETV and through the setter itself, the string only through the setter.
TEST_F(MotionCommands, OldGamesPhysicsVariablesRefuseWhatIsNotANumber) {
    useGame("c2");
    auto agent = spawn(2, 1, 1);
    for (const char* name : {"accg", "aero", "rest"}) {
        SCOPED_TRACE(name);
        const std::string n = name, key = "expr " + n;
        EXPECT_EQ(onAgent("setv " + n + " ownr", agent), "### EXCEPTION: newvalue.hasDecimal()");
        EXPECT_EQ(condition(run("setv " + n + " 3")), "### EXCEPTION: Invalid agent handle: targ");
        EXPECT_EQ(callSetter("c2", key.c_str(), caosVar(std::string("fast")), agent.get()),
                  "### EXCEPTION: newvalue.hasDecimal()");
        EXPECT_EQ(callSetter("c2", key.c_str(), caosVar(AgentRef(agent)), agent.get()),
                  "### EXCEPTION: newvalue.hasDecimal()");
        // TARG is looked at before the new value: a string is not reached.
        EXPECT_EQ(callSetter("c2", key.c_str(), caosVar(std::string("fast")), nullptr),
                  "### EXCEPTION: Invalid agent handle: targ");
        // This follows the refusals, so it also shows that a setter still works after them. The 12
        // it stores in each variable is read back below the loop.
        EXPECT_EQ(callSetter("c2", key.c_str(), caosVar(12), agent.get()), "");
    }
    EXPECT_EQ(onAgent("outv accg outs \" \" outv aero outs \" \" outv rest", agent), "12 12 12");
}

// Any of these writes to a velocity starts the agent falling, in the old game and in the new one.
// The value keeps its type, and may even be a vector.
TEST_F(MotionCommands, VelocitiesAreStoredAndStartFalling) {
    auto agent = spawn(2, 1, 1);
    struct Case {
        const char* game;
        const char* script;
        const char* output;
    };
    // The cases share one agent and build on each other: the "2" that the last one prints for VELY
    // was stored by the third.
    const Case cases[] = {
        {"c3", "velo 1 -2 outv velx outs \" \" outv vely", "1.000000 -2.000000"},
        {"c3", "vec: setv velx vec: make 3 4 outv velx", "(3.000000, 4.000000)"},
        {"c3", "setv vely 2 outv vely", "2"},
        {"c3", "setv velx 0.5 addv velx 1 outv velx", "1.500000"},
        {"c2", "setv velx 3 outv velx outs \" \" outv vely", "3 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        useGame(c.game);
        agent->falling = false;
        EXPECT_EQ(onAgent(c.script, agent), c.output);
        EXPECT_TRUE(agent->falling);
    }
    EXPECT_EQ(agent->velx.getType(), CAOSINT);

    // The new value is checked before TARG, and a refused one changes nothing.
    useGame("c3");
    // Cleared once before all the refusals, so that the check at the end shows that none of them
    // started a fall.
    agent->falling = false;
    EXPECT_EQ(onAgent("sets velx \"a\"", agent), "### EXCEPTION: newvalue.hasDecimal()");
    EXPECT_EQ(onAgent("seta vely null", agent), "### EXCEPTION: newvalue.hasDecimal()");
    EXPECT_EQ(condition(run("setv velx 1")), "### EXCEPTION: Invalid agent handle: targ");
    for (const char* game : {"c2", "c3"})
        for (const char* key : {"expr velx", "expr vely"}) {
            SCOPED_TRACE(testing::Message() << game << " " << key);
            // Both the value and TARG are bad here, so the error names whichever is tested first.
            // The next call repairs only the value, and the complaint moves on to TARG.
            EXPECT_EQ(callSetter(game, key, caosVar(std::string("a")), nullptr),
                      "### EXCEPTION: newvalue.hasDecimal()");
            EXPECT_EQ(callSetter(game, key, caosVar(1), nullptr),
                      "### EXCEPTION: Invalid agent handle: targ");
        }
    useGame("c3");
    EXPECT_EQ(condition(run("velo 1 1")), "### EXCEPTION: Invalid agent handle: targ");
    EXPECT_FALSE(agent->falling);
    // Still the 3 and 2 left by the table of cases: no refused write got as far as the fields.
    EXPECT_EQ(agent->velx.getInt(), 3);
    EXPECT_EQ(agent->vely.getInt(), 2);
}

TEST_F(MotionCommands, FacingVelocitiesAreStoredWithoutRangeChecks) {
    auto agent = spawn(2, 1, 1);
    EXPECT_EQ(
        onAgent("avel -0.5 fvel 12.25 svel 3 outv avel outs \" \" outv fvel outs \" \" outv svel", agent),
        "-0.500000 12.250000 3.000000");
    EXPECT_FLOAT_EQ(agent->avel, -0.5f);
    EXPECT_FLOAT_EQ(agent->fvel, 12.25f);
    EXPECT_FLOAT_EQ(agent->svel, 3.0f);
}

// Both ends of the range, 0 and 1, are allowed. Values just outside are refused with the text of
// the failed check.
TEST_F(MotionCommands, DampingsLieBetweenZeroAndOneCheckedBeforeTarg) {
    auto agent = spawn(2, 1, 1);
    struct Damping {
        const char* command;
        const char* name; // as the checks spell it
        // A pointer to member lets one loop compare the right field for each command.
        float Agent::*field;
    };
    const Damping dampings[] = {
        {"admp", "angulardamping", &Agent::admp},
        {"fdmp", "forwarddamping", &Agent::fdmp},
        {"sdmp", "sidewaysdamping", &Agent::sdmp},
    };
    for (const Damping& d : dampings) {
        SCOPED_TRACE(d.command);
        const std::string cmd = d.command, name = d.name;
        EXPECT_EQ(onAgent(cmd + " 0.0 outv " + cmd, agent), "0.000000");
        EXPECT_EQ(onAgent(cmd + " 1.0 outv " + cmd, agent), "1.000000");
        EXPECT_EQ(onAgent(cmd + " 0.25 outv " + cmd, agent), "0.250000");
        EXPECT_EQ(onAgent(cmd + " 1.01", agent), "### EXCEPTION: " + name + " <= 1.0f");
        EXPECT_EQ(onAgent(cmd + " -0.01", agent), "### EXCEPTION: " + name + " >= 0.0f");
        // Without a TARG the range error still comes first; only a value within range gets as far
        // as the missing target.
        EXPECT_EQ(condition(run(cmd + " 1.01")), "### EXCEPTION: " + name + " <= 1.0f");
        EXPECT_EQ(condition(run(cmd + " -0.01")), "### EXCEPTION: " + name + " >= 0.0f");
        EXPECT_EQ(condition(run(cmd + " 0.5")), "### EXCEPTION: Invalid agent handle: targ");
        // 0.25 was the last value accepted, so the refused 1.01 and -0.01 and the call without
        // TARG left it alone.
        EXPECT_FLOAT_EQ((*agent).*d.field, 0.25f);
    }
}

// FRIC takes 0 to 100 inclusive and reads back as a float, while ELAS has no limits and reads back
// as an integer.
TEST_F(MotionCommands, FrictionIsAPercentageAndElasticityAnyInteger) {
    auto agent = spawn(2, 1, 1);
    struct Case {
        const char* script;
        const char* output;
    };
    const Case cases[] = {
        {"fric 0 outv fric", "0.000000"},
        {"fric 100 outv fric", "100.000000"},
        {"fric -1", "### EXCEPTION: friction >= 0"},
        {"fric 101", "### EXCEPTION: friction <= 100"},
        {"elas 500 outv elas", "500"},
        {"elas -3 outv elas", "-3"},
        {"elas 2.5 outv elas", "3"}, // an integer operand rounds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(onAgent(c.script, agent), c.output);
    }
    // 100 was stored before -1 and 101 were tried, so finding it here shows that both were refused
    // without a change.
    EXPECT_EQ(agent->friction, 100);
    EXPECT_EQ(agent->elas, 3);
    EXPECT_EQ(condition(run("fric 101")), "### EXCEPTION: friction <= 100");
    EXPECT_EQ(condition(run("fric 50")), "### EXCEPTION: Invalid agent handle: targ");
}

// Whole turns are dropped and the result lies from 0 up to, but not including, 1: 1.25 becomes
// 0.25, -2.5 becomes -2.5 + 3 = 0.5, and exactly 1 becomes 0.
TEST_F(MotionCommands, SpinKeepsTheFacingWithinOneTurn) {
    auto agent = spawn(2, 1, 1);
    struct Case {
        const char* angle;
        float stored;
    };
    const Case cases[] = {
        {"1.25", 0.25f}, {"-0.25", 0.75f}, {"1", 0.0f}, {"0.5", 0.5f}, {"-2.5", 0.5f}, {"3.75", 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(onAgent(std::string("spin ") + c.angle, agent), "");
        EXPECT_FLOAT_EQ(agent->spin, c.stored);
        EXPECT_FLOAT_EQ(std::stof(onAgent("outv spin", agent)), c.stored);
    }
}

// The last operand is taken and tested first, so "rotn 0 0" complains about the rotations although
// the sprites are wrong too. TARG comes last: "rotn 0 4" without a target still reports the
// sprites.
TEST_F(MotionCommands, RotationsNeedPositiveCountsTestedRotationsFirst) {
    auto agent = spawn(2, 1, 1);
    struct Case {
        const char* script;
        bool withTarg;
        const char* output;
    };
    const Case cases[] = {
        {"rotn 0 4", true, "### EXCEPTION: sprites > 0"},
        {"rotn 4 0", true, "### EXCEPTION: rotations > 0"},
        {"rotn 0 0", true, "### EXCEPTION: rotations > 0"},
        {"rotn \"many\" 0", true, "### EXCEPTION: rotations > 0"}, // before the sprites are taken
        {"rotn \"many\" 2", true, "### EXCEPTION: Wrong caosVar type: Expected int, got std::string"},
        {"rotn 0 4", false, "### EXCEPTION: sprites > 0"},
        {"rotn 2 8", false, "### EXCEPTION: Invalid agent handle: targ"},
        {"rotn 2 8", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(c.withTarg ? onAgent(c.script, agent) : condition(run(c.script)), c.output);
    }
    // The refused cases come before the single good one, "rotn 2 8", whose first operand is the
    // sprites per rotation and whose second is the number of rotations.
    EXPECT_EQ(agent->spritesperrotation, 2u);
    EXPECT_EQ(agent->numberrotations, 8u);
}

TEST_F(MotionCommands, MovesByADistanceAndMarksTheAgentPlaced) {
    auto agent = box(1, 10, 20);
    // Cleared by hand so that the move by (0, 0) below has something to change: even a move that
    // goes nowhere marks the agent as placed.
    agent->placed = false;
    EXPECT_EQ(onAgent("mvby 0 0 outv posl outs \" \" outv post", agent), "10.000000 20.000000");
    EXPECT_TRUE(agent->placed);
    EXPECT_EQ(onAgent("mvby 5.5 -30 outv posl outs \" \" outv post", agent), "15.500000 -10.000000");
    EXPECT_EQ(condition(run("mvby 1 1")), "### EXCEPTION: Invalid agent handle: targ");

    // The old games also have MCRT, which is MVTO.
    useGame("c1");
    // MCRT goes to an absolute position, whatever the earlier moves left. In the second game MVBY
    // then adds to it, giving 7 + 1 = 8 and 8 + 1 = 9.
    EXPECT_EQ(condition(run("targ ownr mcrt 3 4", agent)), "");
    EXPECT_FLOAT_EQ(agent->x, 3);
    EXPECT_FLOAT_EQ(agent->y, 4);
    useGame("c2");
    EXPECT_EQ(condition(run("targ ownr mcrt 7 8 mvby 1 1", agent)), "");
    EXPECT_FLOAT_EQ(agent->x, 8);
    EXPECT_FLOAT_EQ(agent->y, 9);
}

// FLTO adds its offset to the camera, 100 + 10 = 110 and 50 + 20 = 70. FLTX and FLTY subtract the
// other way round, camera minus agent, so they print the offset with its sign changed.
TEST_F(MotionCommands, FloatToIsMeasuredFromTheMainCameraWithoutAnAnchor) {
    engine.camera->x = 100;
    engine.camera->y = 50;
    auto agent = box(1, 0, 0);
    EXPECT_EQ(onAgent("flto 10 20 outv fltx outs \" \" outv flty", agent), "-10.000000 -20.000000");
    EXPECT_FLOAT_EQ(agent->x, 110);
    EXPECT_FLOAT_EQ(agent->y, 70);
    EXPECT_TRUE(agent->placed);
    // The offset is worked out from the present position, not remembered from FLTO: 100 - 90.5 =
    // 9.5.
    agent->x = 90.5f;
    EXPECT_EQ(onAgent("outv fltx", agent), "9.500000");
    EXPECT_EQ(condition(run("flto 1 1")), "### EXCEPTION: Invalid agent handle: targ");
    EXPECT_EQ(condition(run("outv fltx")), "### EXCEPTION: Invalid agent handle: targ");
    EXPECT_EQ(condition(run("outv flty")), "### EXCEPTION: Invalid agent handle: targ");
}

TEST_F(MotionCommands, FloatingAgentsFollowTheirAnchorOthersArePlacedOnce) {
    auto anchor = box(1, 300, 400);
    auto floater = box(2);
    auto grounded = box(3);
    // Set before FREL runs, because the attribute decides whether the agent joins the anchor's
    // list of followers. The grounded agent goes without it for comparison.
    floater->attr = Agent::attrFloatable;
    const std::string script = "rtar 2 1 1 seta va00 targ "
                               "rtar 2 1 2 frel va00 flto 5 -6 "
                               "rtar 2 1 3 frel va00 flto 7 8 outv fltx outs \" \" outv flty";
    // Both agents are placed from the anchor, at 300 + 5 = 305 and 300 + 7 = 307 across. The
    // script ends with the grounded agent as TARG, so the printed numbers are anchor minus agent,
    // -7 and -8.
    EXPECT_EQ(condition(run(script)), "-7.000000 -8.000000");
    EXPECT_FLOAT_EQ(floater->x, 305);
    EXPECT_FLOAT_EQ(floater->y, 394);
    EXPECT_FLOAT_EQ(grounded->x, 307);
    EXPECT_FLOAT_EQ(grounded->y, 408);
    // Only the floatable agent is listed, and it is this list that a move of the anchor carries
    // along.
    ASSERT_EQ(anchor->floated.size(), 1u);
    EXPECT_EQ(anchor->floated[0].lock(), floater);

    // Moving the anchor takes the floatable agent along, not the other one.
    EXPECT_EQ(onAgent("mvby 10 1", anchor), "");
    EXPECT_FLOAT_EQ(floater->x, 315);
    EXPECT_FLOAT_EQ(floater->y, 395);
    EXPECT_FLOAT_EQ(grounded->x, 307);
    EXPECT_FLOAT_EQ(grounded->y, 408);
}

TEST_F(MotionCommands, FrelNullHandsTheAgentBackToTheCamera) {
    auto anchor = box(1, 300, 400);
    auto floater = box(2);
    floater->attr = Agent::attrFloatable;
    // The attribute was set after box() had finished the agent's setup, so the agent has to be put
    // on the camera's list explicitly.
    floater->floatSetup();
    ASSERT_EQ(engine.camera->floatingAgents.size(), 1u);
    // FREL moves the agent from one list to the other. Were it left on both, the camera and the
    // anchor would each have a claim on it.
    EXPECT_EQ(condition(run("rtar 2 1 1 seta va00 targ rtar 2 1 2 frel va00")), "");
    EXPECT_TRUE(engine.camera->floatingAgents.empty());
    ASSERT_EQ(anchor->floated.size(), 1u);
    // With a null anchor the agent returns to the camera's list. The camera stands at (0, 0), so
    // FLTO puts the agent at (1, 2).
    EXPECT_EQ(condition(run("rtar 2 1 2 frel null flto 1 2")), "");
    EXPECT_TRUE(anchor->floated.empty());
    ASSERT_EQ(engine.camera->floatingAgents.size(), 1u);
    EXPECT_EQ(engine.camera->floatingAgents[0].lock(), floater);
    EXPECT_FALSE(floater->floatingagent);
    EXPECT_FLOAT_EQ(floater->x, 1);
    EXPECT_FLOAT_EQ(floater->y, 2);
    EXPECT_EQ(condition(run("frel null")), "### EXCEPTION: Invalid agent handle: targ");
}

// Once the anchor is dead, FLTO and FLTX fall back to the camera without a new FREL: 40 + 10 = 50
// and 30 + 20 = 50. The agent keeps working and no error is raised.
TEST_F(MotionCommands, AFloatAnchorThatDiesLeavesTheCamera) {
    engine.camera->x = 40;
    engine.camera->y = 30;
    auto anchor = box(1, 300, 400);
    auto floater = box(2);
    EXPECT_EQ(condition(run("rtar 2 1 1 seta va00 targ rtar 2 1 2 frel va00 flto 1 1 outv fltx")),
              "-1.000000");
    EXPECT_FLOAT_EQ(floater->x, 301);
    anchor->kill();
    EXPECT_EQ(onAgent("flto 10 20 outv fltx outs \" \" outv flty", floater), "-10.000000 -20.000000");
    EXPECT_FLOAT_EQ(floater->x, 50);
    EXPECT_FLOAT_EQ(floater->y, 50);
}

// Moving an anchor moves whatever floats on it, so links in a ring would pass a move round without
// end. FREL therefore refuses an anchor that is the agent itself or that already floats on it,
// directly or through others.
TEST_F(MotionCommands, FloatLinksNeverCloseALoop) {
    auto a = box(1);
    auto b = box(2);
    auto c = box(3);
    for (auto& agent : {a, b, c})
        agent->attr = Agent::attrFloatable;
    // c floats on b, b on a: a chain is fine.
    EXPECT_EQ(condition(run("rtar 2 1 1 seta va00 targ rtar 2 1 2 frel va00 "
                            "seta va01 targ rtar 2 1 3 frel va01")),
              "");
    ASSERT_EQ(b->floatingagent.lock(), a);
    ASSERT_EQ(c->floatingagent.lock(), b);
    // Counted after the chain is built, so that the check below would notice a refused FREL that
    // had already taken the agent off the camera's list or added it twice.
    const size_t onCamera = engine.camera->floatingAgents.size();

    struct Case {
        const char* script;
        const std::shared_ptr<SimpleAgent>& targ;
    };
    // Each script runs with targ as its owner, the agent that would get the new anchor. In the
    // third case c floats on b and b on a, so putting a on c would close the ring through b.
    const Case cases[] = {
        {"targ ownr frel ownr", a},                           // itself
        {"rtar 2 1 2 seta va00 targ targ ownr frel va00", a}, // an agent floating on it
        {"rtar 2 1 3 seta va00 targ targ ownr frel va00", a}, // through another
        {"rtar 2 1 3 seta va00 targ targ ownr frel va00", b}, // one link up
        {"targ ownr frel ownr", c},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        EXPECT_EQ(condition(run(k.script, k.targ)), "### EXCEPTION: !closesFloatLoop");
    }
    // Nothing changed: the links and every float list are as they were.
    EXPECT_FALSE(a->floatingagent);
    EXPECT_EQ(b->floatingagent.lock(), a);
    EXPECT_EQ(c->floatingagent.lock(), b);
    ASSERT_EQ(a->floated.size(), 1u);
    ASSERT_EQ(b->floated.size(), 1u);
    EXPECT_TRUE(c->floated.empty());
    EXPECT_EQ(engine.camera->floatingAgents.size(), onCamera);

    // Floating on one's anchor's anchor is no loop; a move still reaches each agent once.
    EXPECT_EQ(condition(run("rtar 2 1 1 seta va00 targ rtar 2 1 3 frel va00")), "");
    EXPECT_EQ(a->floated.size(), 2u);
    EXPECT_TRUE(b->floated.empty());
    EXPECT_EQ(onAgent("mvby 3 0", a), "");
    EXPECT_FLOAT_EQ(b->x, 3);
    EXPECT_FLOAT_EQ(c->x, 3);
    // An agent without the floatable attribute cannot close a loop either.
    a->attr = 0;
    EXPECT_EQ(condition(run("rtar 2 1 3 seta va00 targ targ ownr frel va00", a)),
              "### EXCEPTION: !closesFloatLoop");
    EXPECT_FALSE(a->floatingagent);
}

// Where several states hold, the order matters: a floatable agent reports 2 only when nothing
// holds it, 3 in a vehicle and 1 in the hand.
TEST_F(MotionCommands, MotionStatusFollowsTheLinks) {
    auto agent = spawn(2, 1, 1);
    auto carrier = spawn(2, 1, 2);
    auto vehicle = spawn(2, 1, 3);
    auto hand = std::make_shared<PointerAgent>("box");
    hand->finishInit();
    // A carrier counts as the hand only by being the world's hand. The same link to another agent
    // reads 4 instead of 1.
    world.hand = hand.get();
    struct Case {
        const char* label;
        uint32_t attr;
        Agent* carriedby;
        Agent* invehicle;
        const char* movs;
    };
    const Case cases[] = {
        {"free", 0, nullptr, nullptr, "0"},
        {"floating", Agent::attrFloatable, nullptr, nullptr, "2"},
        {"floating in a vehicle", Agent::attrFloatable, nullptr, vehicle.get(), "3"},
        {"floating held by the hand", Agent::attrFloatable, hand.get(), nullptr, "1"},
        {"carried by an agent", 0, carrier.get(), nullptr, "4"},
        {"held by the hand", 0, hand.get(), nullptr, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        agent->attr = c.attr;
        // Both links are rewritten for each case, with null clearing the one left by the case
        // before.
        agent->carriedby = AgentRef(c.carriedby);
        agent->invehicle = AgentRef(c.invehicle);
        EXPECT_EQ(onAgent("outv movs", agent), c.movs);
    }
    // In every game, and a carrier that is gone carries nothing.
    useGame("c1");
    // The last case of the table left the agent in the hand, and the older game reads that state
    // the same way.
    EXPECT_EQ(onAgent("outv movs", agent), "1");
    agent->carriedby = AgentRef(carrier);
    // The link itself stays in place. Killing the agent it leads to is enough to make the status
    // read 0.
    carrier->kill();
    EXPECT_EQ(onAgent("outv movs", agent), "0");
    useGame("c2");
    agent->invehicle = AgentRef(vehicle);
    EXPECT_EQ(onAgent("outv movs", agent), "3");
}

// MOVS is worked out from the attribute and the links, so writing 3 is accepted but it still reads
// 2. The setter only insists on an integer and a valid TARG.
TEST_F(MotionCommands, SettingMotionStatusOnlyChecksTheValue) {
    auto agent = spawn(2, 1, 1);
    agent->attr = Agent::attrFloatable;
    EXPECT_EQ(onAgent("setv movs 3 outv movs", agent), "2");
    EXPECT_EQ(agent->attr, Agent::attrFloatable);
    EXPECT_FALSE(agent->invehicle);
    EXPECT_EQ(onAgent("setv movs 2.5", agent), "### EXCEPTION: newvalue.hasInt()");
    EXPECT_EQ(condition(run("setv movs 0")), "### EXCEPTION: Invalid agent handle: targ");
    // The new value is checked before TARG.
    for (const char* game : {"c1", "c2", "c3"}) {
        SCOPED_TRACE(game);
        EXPECT_EQ(callSetter(game, "expr movs", caosVar(2.5f), nullptr), "### EXCEPTION: newvalue.hasInt()");
        EXPECT_EQ(callSetter(game, "expr movs", caosVar(1), nullptr),
                  "### EXCEPTION: Invalid agent handle: targ");
        EXPECT_EQ(callSetter(game, "expr movs", caosVar(1), agent.get()), "");
    }
    EXPECT_EQ(agent->attr, Agent::attrFloatable);
}

TEST_F(MotionCommands, FallReadsTheFallingFlag) {
    auto agent = spawn(2, 1, 1);
    EXPECT_EQ(onAgent("outv fall", agent), "1"); // c2e agents start falling
    agent->falling = false;
    EXPECT_EQ(onAgent("outv fall", agent), "0");
    EXPECT_EQ(condition(run("outv fall")), "### EXCEPTION: Invalid agent handle: targ");
}

TEST_F(MotionCommands, AngleToAPointInTurns) {
    auto agent = box(1, 100, 100); // centre (120, 110)
    struct Case {
        const char* point;
        float turns;
    };
    // Straight above is 0, right 0.25, below 0.5 and left 0.75, and the agent's own centre gives 0
    // too. For "130 90" the point is 10 right of and 20 above the centre (120, 110): the angle
    // whose tangent is 10 / 20 is 26.565 degrees, or 0.0737918 of a turn.
    const Case cases[] = {
        {"120 110", 0.0f},           // its own centre
        {"120 150", 0.5f},           // straight below
        {"120 60", 0.0f},            // straight above
        {"150 110", 0.25f},          // right
        {"90 110", 0.75f},           // left
        {"130 100", 0.125f},         // upper right
        {"130 90", 0.0737918f},      // upper right, nearer the vertical
        {"140 120", 0.4262082f},     // lower right, nearer the horizontal
        {"130 120", 0.375f},         // lower right
        {"100 120", 0.6762082f},     // lower left, nearer the horizontal
        {"110 120", 0.625f},         // lower left
        {"110 90", 0.8237918f},      // upper left, nearer the vertical
        {"110 100", 0.875f},         // upper left
        {"120.5 110.5", 0.3750000f}, // a fraction of a pixel away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        std::string out = onAgent(std::string("outv angl ") + c.point, agent);
        ASSERT_FALSE(out.empty());
        // An error text begins with '#'. Stopping here shows that text, where std::stof would only
        // throw on it.
        ASSERT_NE(out[0], '#') << out;
        EXPECT_NEAR(std::stof(out), c.turns, 1e-6f);
    }
    EXPECT_EQ(condition(run("outv angl 1 1")), "### EXCEPTION: Invalid agent handle: targ");
    EXPECT_EQ(condition(run("outv angl \"x\" 1")),
              "### EXCEPTION: Wrong caosVar type: Expected float, got std::string");
}

// The result is the second centre minus the first. The centres are (30, 30) and (125.5, 10), which
// gives 95.5 and -20, and swapping the agents changes both signs.
TEST_F(MotionCommands, RelativePositionOfTwoAgentsCentres) {
    auto first = box(1, 10, 20);
    auto second = box(2, 105.5f, 0);
    const std::string pair = "rtar 2 1 1 seta va00 targ rtar 2 1 2 seta va01 targ ";
    EXPECT_EQ(condition(run(pair + "outv relx va00 va01 outs \" \" outv rely va00 va01")),
              "95.500000 -20.000000");
    EXPECT_EQ(condition(run(pair + "outv relx va01 va00 outs \" \" outv rely va01 va00")),
              "-95.500000 20.000000");
    EXPECT_EQ(condition(run(pair + "outv relx va00 va00 outs \" \" outv rely va01 va01")),
              "0.000000 0.000000");
    struct Case {
        const char* script;
        const char* error;
    };
    // The second agent is taken and checked first.
    const Case cases[] = {
        {"outv relx null null", "### EXCEPTION: Invalid agent handle: second"},
        {"outv relx va00 null", "### EXCEPTION: Invalid agent handle: second"},
        {"outv relx null va00", "### EXCEPTION: Invalid agent handle: first"},
        {"outv rely null null", "### EXCEPTION: Invalid agent handle: second"},
        {"outv rely null va00", "### EXCEPTION: Invalid agent handle: first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(condition(run(std::string("rtar 2 1 1 seta va00 targ ") + c.script)), c.error);
    }
}

// Each position is cut to a whole number before the subtraction: centres (121, 60) and (30, 13)
// give 91 and 47. Subtracting first would give 50.2 - 3.9 = 46.3 and so 46 for the second.
TEST_F(MotionCommands, OldGamesRelativePositionOfTargToOwnerInWholeNumbers) {
    useGame("c2");
    auto owner = box(1, 10.7f, 3.9f);  // centre 20 + 10, 10 + 3
    auto targ = box(2, 101.9f, 50.2f); // centre 20 + 101, 10 + 50
    EXPECT_EQ(condition(run("rtar 2 1 2 outv relx outs \" \" outv rely", owner)), "91 47");
    EXPECT_EQ(condition(run("targ ownr outv relx outs \" \" outv rely", owner)), "0 0");
    // Cutting towards zero makes -5.9 into -5, so the result is 15 - 30 = -15. Rounding down would
    // have given -16.
    targ->x = -5.9f; // truncated towards zero: centre 20 - 5
    EXPECT_EQ(condition(run("rtar 2 1 2 outv relx", owner)), "-15");
    // TARG is checked before OWNR.
    EXPECT_EQ(condition(run("outv relx")), "### EXCEPTION: Invalid agent handle: targ");
    EXPECT_EQ(condition(run("rtar 2 1 2 outv relx")), "### EXCEPTION: Invalid agent handle: owner");
    EXPECT_EQ(condition(run("rtar 2 1 2 outv rely")), "### EXCEPTION: Invalid agent handle: owner");
}

// TMVF only answers a question, and the answer is 1 even without a map. The agent itself must stay
// where it is, which the check of x after the loop confirms.
TEST_F(MotionCommands, AnyPlaceCountsAsFit) {
    auto agent = box(1, 10, 20);
    // No map at all, and points far outside any metaroom.
    for (const char* point : {"10 20", "-99999 -99999", "1000000 3.5"}) {
        SCOPED_TRACE(point);
        EXPECT_EQ(onAgent(std::string("outv tmvf ") + point, agent), "1");
    }
    EXPECT_FLOAT_EQ(agent->x, 10);
    EXPECT_EQ(condition(run("outv tmvf 1 1")), "### EXCEPTION: Invalid agent handle: targ");
    // The bad operand is reported although TARG is missing as well, so the operands are read
    // first.
    EXPECT_EQ(condition(run("outv tmvf 1 \"x\"")),
              "### EXCEPTION: Wrong caosVar type: Expected float, got std::string");
}
