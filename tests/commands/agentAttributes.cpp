// CAOS commands for an agent's attributes, behaviour, plane, range and the old games' properties.
#include "commands/agentCommandsFixture.h"

using namespace worldtest;

using AgentAttributes = AgentCommandsTest;

TEST_F(AgentAttributes, AttributesAreStoredWhole) {
    auto agent = spawn(2, 1, 1);
    struct Case {
        const char* game;
        const char* script;
        const char* output;
        uint32_t attr;
    };
    // The rows share one agent and depend on their order: the refused SETV expects the 7 stored by
    // the row before it. -1 is kept as all 32 bits set and reads back as -1.
    const Case cases[] = {
        {"c3", "attr 2048 outv attr", "2048", 2048},
        {"c3", "attr 2.6 outv attr", "3", 3}, // the command rounds
        {"c3", "setv attr 7 outv attr", "7", 7},
        {"c3", "setv attr 2.6", "### EXCEPTION: newvalue.hasInt()", 7}, // the setter refuses
        {"c3", "attr -1 outv attr", "-1", 0xffffffff},
        {"c1", "setv attr 4 addv attr 1 outv attr", "5", 5},
        {"c2", "setv attr 6 outv attr", "6", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The message is cut before " thrown from", so the table holds just the failed condition.
        EXPECT_EQ(condition(runIn(c.game, std::string("targ ownr ") + c.script, agent)), c.output);
        EXPECT_EQ(agent->attr, c.attr);
    }
    EXPECT_EQ(condition(runIn("c3", "setv attr 1")), "### EXCEPTION: Invalid agent handle: targ");
}

TEST_F(AgentAttributes, OnlyTheAttrCommandJoinsAndLeavesFloating) {
    auto anchor = spawn(2, 1, 1);
    auto floater = spawn(2, 1, 2);
    // The anchor is set by hand first, because ATTR needs to know which agent to join when the
    // floatable bit, 32, comes on.
    floater->floatingagent = AgentRef(anchor);
    EXPECT_EQ(run("attr 32", floater), "");
    EXPECT_EQ(anchor->floated.size(), 1u);
    EXPECT_EQ(run("attr 33", floater), ""); // still floatable: nothing changes
    EXPECT_EQ(anchor->floated.size(), 1u);
    // Clearing the bit through ATTR takes the agent off its anchor's list.
    EXPECT_EQ(run("attr 0", floater), "");
    EXPECT_TRUE(anchor->floated.empty());
    // SETV stores the same bit but leaves the anchor's list alone, so the attribute and the list
    // can disagree after it.
    EXPECT_EQ(run("setv attr 32", floater), "");
    EXPECT_TRUE(anchor->floated.empty());
    EXPECT_EQ(floater->attr, 32u);
}

TEST_F(AgentAttributes, BehaviourKeepsSixBits) {
    auto agent = spawn(2, 1, 1);
    // Bits above the sixth are dropped, not refused: 64 keeps nothing and 255 keeps 63.
    EXPECT_EQ(run("bhvr 64 outv bhvr", agent), "0");
    EXPECT_EQ(run("bhvr 255 outv bhvr", agent), "63");
    EXPECT_EQ(run("bhvr 17 outv bhvr", agent), "17");
    EXPECT_EQ(agent->bhvr, 17);
}

TEST_F(AgentAttributes, OldClickBehaviourSetsTheClickMessages) {
    useGame("c2");
    auto agent = spawn(2, 1, 1);
    struct Case {
        int click;
        int32_t clac[3];
    };
    // Each row gives the message for ACTV 0, 1 and 2 in turn. Click 3, for example, holds message
    // 0 for ACTV 0 and message 2 for ACTV 1.
    const Case cases[] = {
        {0, {-1, -1, -1}}, {1, {0, -1, -1}}, {2, {0, 0, -1}}, {3, {0, 2, -1}}, {4, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        // The second operand does not affect the click table, and 99 is accepted for it.
        EXPECT_EQ(run("bhvr " + std::to_string(c.click) + " 99", agent), "");
        EXPECT_EQ(agent->clac[0], c.clac[0]);
        EXPECT_EQ(agent->clac[1], c.clac[1]);
        EXPECT_EQ(agent->clac[2], c.clac[2]);
    }
    EXPECT_EQ(run("bhvr 5 0", agent), "### EXCEPTION: silly BHVR click value: 5");
    EXPECT_EQ(run("bhvr -1 0", agent), "### EXCEPTION: silly BHVR click value: -1");
    // Still the 2 that click value 4 left, so a bad value is refused before anything is written.
    EXPECT_EQ(agent->clac[2], 2); // unchanged
    // 7 is a bad click value too, but the missing target is reported first.
    EXPECT_EQ(condition(run("bhvr 7 0")), "### EXCEPTION: Invalid agent handle: targ");

    // BHVR 3: clicks toggle between activate 1 and deactivate as ACTV goes round.
    agent->attr = Agent::attrActivateable;
    EXPECT_EQ(run("bhvr 3 0 setv actv 0", agent), "");
    // ACTV picks the entry: at 0 it is message 0, which gives event 1, and at 1 it is message 2,
    // which gives event 0.
    EXPECT_EQ(agent->handleClick(0, 0), 1);
    EXPECT_EQ(run("setv actv 1", agent), "");
    EXPECT_EQ(agent->handleClick(0, 0), 0);
}

TEST_F(AgentAttributes, PlanesAndRange) {
    auto carrier = spawn(2, 1, 1);
    auto carried = spawn(2, 1, 2);
    EXPECT_EQ(run("plne 1000 outv plne", carrier), "1000");
    carried->carriedby = AgentRef(carrier);
    // A carried agent reports a plane taken from its carrier, here 1000 - 100 = 900, while its own
    // 5 is still stored.
    EXPECT_EQ(run("plne 5 outv plne", carried), "900");
    EXPECT_EQ(carried->zorder, 5);
    carried->kill();
    EXPECT_EQ(run("rnge 100 outv rnge", carrier), "100.000000");
    // An agent whose range was never set has 500.
    EXPECT_EQ(run("outv rnge", spawn(2, 1, 3)), "500.000000");
    useGame("c2");
    // The range keeps the type it was given, so here it is an integer and prints without decimals.
    EXPECT_EQ(run("setv rnge 10 outv rnge", carrier), "10");
    EXPECT_EQ(carrier->range.getType(), CAOSINT);
}

TEST_F(AgentAttributes, OldPropertyVariablesKeepAnyValue) {
    useGame("c2");
    auto agent = spawn(2, 1, 1);
    struct Case {
        const char* script;
        const char* output;
    };
    // ACTV, THRT, SIZE and OBJP give back the value as stored, while FRZN and GRAV are flags that
    // turn 2 into 1. The flags take integers alone, so even 1.0 and 0.0 are refused.
    const Case cases[] = {
        {"setv actv 2 outv actv", "2"},
        {"setv thrt 1.5 outv thrt", "1.500000"},
        {"setv size 40 addv size 2 outv size", "42"},
        {"setv objp targ doif objp eq targ outs \"same\" endi", "same"},
        {"setv frzn 2 outv frzn", "1"},
        {"setv frzn 0 outv frzn", "0"},
        {"setv grav 2 outv grav", "1"},
        {"setv grav 1.0", "### EXCEPTION: newvalue.hasInt()"},
        {"setv frzn 0.0", "### EXCEPTION: newvalue.hasInt()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(condition(run(std::string("targ ownr ") + c.script, agent)), c.output);
    }
    // GRAV 2 set this, and the refused GRAV 1.0 after it left it as it was.
    EXPECT_TRUE(agent->falling);
    EXPECT_EQ(agent->size.getInt(), 42);
    // OBJP belongs to OWNR, the rest to TARG.
    EXPECT_EQ(condition(run("outv objp")), "### EXCEPTION: Invalid agent handle: owner");
    // TARG is null without an owner, so the setter fails before storing.
    EXPECT_EQ(condition(run("setv thrt 1")), "### EXCEPTION: Invalid agent handle: targ");
    useGame("c1");
    EXPECT_EQ(run("setv actv 1 outv actv", agent), "1");
}
