// The room commands of C1 and C2 run as CAOS: ROOM making, reshaping and reading rooms, the
// floor points, the room under TARG, the ground levels and the ten room properties.
#include "world/agentFixture.h"

#include "caos/dialect.h"

namespace {

// Tests mix scripts with direct access to world.map, so a room made by either route can be checked
// through the other.
class OldRooms : public MapAgentTest {
protected:
    static std::string c1(const std::string& text) { return runCaos("c1", text); }
    static std::string c2(const std::string& text) { return runCaos("c2", text); }
    /// Runs C2 text with TARG set.
    static std::string c2At(const std::string& text, const std::shared_ptr<Agent>& targ) {
        // The two empty caosVar values only fill the parameters that stand before the dialect.
        return runAs(text, AgentRef(), AgentRef(targ), caosVar(), caosVar(), "c2");
    }
    static size_t roomCount() { return world.map.rooms.size(); }
};

// Text of the failed check as the error output quotes it, so it must match the condition in the
// implementation character for character. It admits data 0 to 4 in a version 1 game and 0 to 19
// otherwise.
const char* const dataCheck = "data >= 0 && data <= (engine.version == 1 ? 4 : 19)";

TEST_F(OldRooms, c1RoomMakesARoomInMetaroomZeroAndReshapesItLater) {
    addMetaRoom(0, 0, 1000, 1000);
    // The operands are id, left, top, right, bottom and type. Data 0 reads back the left edge,
    // 100, and data 4 the type, 2.
    EXPECT_EQ(c1("room 3 100 50 300 250 2 outv room 3 0 outs \" \" outv room 3 4"), "100 2");
    ASSERT_EQ(roomCount(), 1u);
    EXPECT_EQ(world.map.getMetaRoom(0)->rooms.size(), 1u);
    // The room took id 3 but used up the next room id all the same.
    EXPECT_EQ(world.map.nextRoomId, 1);

    // An id already in use reshapes that room instead of adding one. The outputs 10, 20, 30, 40
    // and 5 run together as one string.
    EXPECT_EQ(
        c1("room 3 10 20 30 40 5 outv room 3 0 outv room 3 1 outv room 3 2 outv room 3 3 outv room 3 4"),
        "102030405");
    EXPECT_EQ(roomCount(), 1u);
    // Edges given the other way round make the same room.
    EXPECT_EQ(c1("room 3 300 250 100 50 2 outv room 3 0 outs \" \" outv room 3 1 outs \" \" outv room 3 2 "
                 "outs \" \" outv room 3 3"),
              "100 50 300 250");
    std::shared_ptr<Room> r = world.map.getRoom(3);
    ASSERT_TRUE(r);
    // ROOM gives a single top and bottom, so the right-hand corners must match the left ones and
    // leave ceiling and floor level. Here 250 and 50 were passed swapped and end up as floor 250
    // and ceiling 50.
    EXPECT_EQ(r->y_right_ceiling, 50u);
    EXPECT_EQ(r->y_right_floor, 250u);
    EXPECT_EQ(r->windx, 0);
    EXPECT_EQ(r->windy, 0);
}

TEST_F(OldRooms, roomValuesAreCheckedByDialectBeforeTheRoom) {
    addMetaRoom(0, 0, 1000, 1000);
    EXPECT_EQ(c1("room 3 100 50 300 250 2"), "");
    // Data 5 is one past the C1 limit, and 20 below is one past the C2 limit.
    EXPECT_TRUE(failedCheck(c1("outv room 3 5"), dataCheck));
    // Room 99 does not exist either, but the data number is checked first.
    EXPECT_TRUE(failedCheck(c1("outv room 99 -1"), dataCheck));
    EXPECT_TRUE(failedCheck(c2("outv room 3 20"), dataCheck));
    // With a valid data number, a missing room reads as 0 and does not fail.
    EXPECT_EQ(c1("outv room 99 0"), "0");
    // Data 5 and 18, refused in C1, are allowed in C2 and read 0 on a room that the C1 command
    // made.
    EXPECT_EQ(c2("outv room 3 18 outv room 3 5 outv room 99 4"), "000");
}

TEST_F(OldRooms, makingARoomWithoutMetaroomZeroFailsAndChangesNothing) {
    // BRMI moved the metaroom ids on, so the only metaroom is 5.
    world.map.nextMetaRoomId = 5;
    // The id counter has to be set before this call, which then takes id 5 and leaves id 0 without
    // a metaroom.
    addMetaRoom(0, 0, 1000, 1000);
    ASSERT_EQ(world.map.getMetaRoom(0), nullptr);
    EXPECT_TRUE(failedCheck(c1("room 3 100 50 300 250 2"), "metaroom"));
    EXPECT_TRUE(failedCheck(c2("room 3 100 50 300 250 2 0 0 0 0 0 0 0 0 0 0 0 0"), "metaroom"));
    EXPECT_EQ(roomCount(), 0u);
    // The failed commands must not use up a room id either.
    EXPECT_EQ(world.map.nextRoomId, 0);
    // A room that exists is reshaped wherever it lies.
    addBox(*world.map.getMetaRoom(5), 0, 10, 0, 10);
    // Room 0 already exists, in metaroom 5, so metaroom 0 is not needed. Left edge 5 and type 9
    // print as "59".
    EXPECT_EQ(c1("room 0 5 6 7 8 9 outv room 0 0 outv room 0 4"), "59");
}

TEST_F(OldRooms, c2RoomSetsThirteenValuesInItsOwnOrderAndLeavesTheWind) {
    addMetaRoom(0, 0, 1000, 1000);
    EXPECT_EQ(c2("room 4 0 0 50 20 1 2 3 4 5 6 7 8 9 10 11 12 13"), "");
    // The wind is set by hand between the two ROOM calls, since the command has no operand for it;
    // the second call must leave it alone.
    world.map.getRoom(4)->windx = -3;
    world.map.getRoom(4)->windy = 8;
    // Only the right edge differs, 60 instead of 50, which proves that the existing room was
    // reshaped.
    EXPECT_EQ(c2("room 4 0 0 60 20 1 2 3 4 5 6 7 8 9 10 11 12 13"), "");
    // Data number and expected value. The thirteen values after the edges go to data 4 to 9, 12 to
    // 17 and 19. Data 10 and 11 are the wind set above, and 18 is not covered by the command, so
    // it stays 0.
    const std::pair<int, int> values[] = {
        {0, 0},   {1, 0},  {2, 60}, {3, 20}, {4, 1},  {5, 2},   {6, 3},   {7, 4},   {8, 5},  {9, 6},
        {10, -3}, {11, 8}, {12, 7}, {13, 8}, {14, 9}, {15, 10}, {16, 11}, {17, 12}, {18, 0}, {19, 13},
    };
    for (auto [data, value] : values)
        EXPECT_EQ(c2("outv room 4 " + std::to_string(data)), std::to_string(value)) << "data " << data;
    // The same values through the property accessors.
    Room& r = *world.map.getRoom(4);
    // The fifth of the thirteen values, read as data 8 above, is the temp property; the tenth is
    // psrc and the last is dropstatus.
    EXPECT_EQ(r.properties[rp_temp].getInt(), 5);
    EXPECT_EQ(r.properties[rp_psrc].getInt(), 10);
    EXPECT_EQ(r.properties[rp_dropstatus].getInt(), 13);
}

TEST_F(OldRooms, ssfcStoresCheckedFloorPointsUntilTheFirstBadPair) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    // Four empty boxes use up ids 0 to 3, so that the room under test gets id 4.
    addBox(m, 0, 0, 0, 0);
    addBox(m, 0, 0, 0, 0);
    addBox(m, 0, 0, 0, 0);
    addBox(m, 0, 0, 0, 0);
    addBox(m, 100, 150, 30, 50); // room 4: 50 wide, 20 high
    using points = std::vector<std::pair<int32_t, int32_t>>;
    // The stored points are checked for failing scripts too: pairs before the bad one stay, and
    // the bad one and those after it are dropped. In "ssfc 4 2 0 20 51 0" the pair 0 20 just fits
    // the height of 20, then 51 exceeds the width of 50, so only {0, 20} remains. An x equal to
    // the previous one fails as well, as in 10 0 10 5.
    struct ssfcCase {
        const char* text;
        const char* failure; // the failed check, or null
        points stored;
    } cases[] = {
        {"ssfc 4 2 0 10 50 5", nullptr, {{0, 10}, {50, 5}}},
        {"ssfc 4 0", nullptr, {}},
        {"ssfc 4 2 10 0 10 5", "x > lastx", {{10, 0}}},
        {"ssfc 4 3 0 0 5 5 4 4", "x > lastx", {{0, 0}, {5, 5}}},
        {"ssfc 4 1 0 21", "(unsigned int)y <= (r->y_left_floor - r->y_left_ceiling)", {}},
        {"ssfc 4 2 0 20 51 0", "(unsigned int)x <= (r->x_right - r->x_left)", {{0, 20}}},
        {"ssfc 4 1 -1 0", "x >= 0", {}},
        {"ssfc 4 1 0 -1", "y >= 0", {}},
    };
    for (const ssfcCase& c : cases) {
        // The old point shows that the list is emptied first, even when the count is 0 or the very
        // first pair fails.
        world.map.getRoom(4)->floorpoints = {{1, 1}};
        std::string out = c2(c.text);
        if (c.failure)
            EXPECT_TRUE(failedCheck(out, c.failure)) << c.text;
        else
            EXPECT_EQ(out, "") << c.text;
        EXPECT_EQ(world.map.getRoom(4)->floorpoints, c.stored) << c.text;
    }
    EXPECT_TRUE(failedCheck(c2("ssfc 9 1 0 0"), "r"));
    // The count must be a literal integer, and that error comes up even though room 9 does not
    // exist.
    EXPECT_TRUE(c2("ssfc 9 \"x\" 0").starts_with("### EXCEPTION: Literal integer expected"));
}

TEST_F(OldRooms, roomTypeUnderTargIsFoundAtItsCentre) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    // type() gives access to the stored value itself, so the test can assign through it.
    addBox(m, 0, 100, 0, 100)->type() = caosVar(6);
    auto inside = spawn(2, 1, 1, 50, 50);
    auto outside = spawn(2, 1, 1, 500, 500);
    EXPECT_EQ(c2At("outv rtyp", inside), "6");
    EXPECT_EQ(c2At("setv rtyp 9 outv rtyp", inside), "9");
    EXPECT_EQ(world.map.getRoom(0)->type().getInt(), 9);
    // Outside every room the type reads -1, and assigning it is ignored without an error, so room
    // 0 must still hold 9.
    EXPECT_EQ(c2At("outv rtyp setv rtyp 4", outside), "-1");
    EXPECT_EQ(world.map.getRoom(0)->type().getInt(), 9);
    // A missing TARG, unlike a missing room, fails for reading and for writing.
    EXPECT_TRUE(failedAgent(c2At("outv rtyp", nullptr), "targ"));
    EXPECT_TRUE(failedAgent(c2At("setv rtyp 1", nullptr), "targ"));
}

TEST_F(OldRooms, florFollowsTheFloorPointsAndTheWindIsTheRooms) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    std::shared_ptr<Room> r = addBox(m, 0, 100, 0, 100);
    auto agent = spawn(2, 1, 1, 50, 50);
    auto outside = spawn(2, 1, 1, 500, 500);
    // Without floor points the floor is the flat bottom edge, 100.
    EXPECT_EQ(c2At("outv flor outs \" \" outv wndx outs \" \" outv wndy", agent), "100 0 0");
    r->windx = 4;
    r->windy = -2;
    // The floor points are heights above the bottom edge, rising from 0 at the left to 50 at x
    // 100. The agent stands halfway, where the height is 25, so the floor lies at 100 - 25 = 75.
    EXPECT_EQ(c2At("ssfc 0 2 0 0 100 50 outv flor outs \" \" outv wndx outs \" \" outv wndy", agent),
              "75 4 -2");
    // Outside every room flor gives 0, but the wind expressions fail their room check.
    EXPECT_EQ(c2At("outv flor", outside), "0");
    EXPECT_TRUE(failedCheck(c2At("outv wndx", outside), "r"));
    EXPECT_TRUE(failedCheck(c2At("outv wndy", outside), "r"));
    for (const char* text : {"outv flor", "outv wndx", "outv wndy"})
        EXPECT_TRUE(failedAgent(c2At(text, nullptr), "targ")) << text;
}

TEST_F(OldRooms, groundLevelsComeFromTheWorldsTable) {
    world.groundlevels = {5, 7};
    // grnd reads the table entry directly, while gndw gives 32 although the table holds two
    // entries.
    EXPECT_EQ(c1("outv grnd 0 outs \" \" outv grnd 1 outs \" \" outv gndw outs \" \" outv wind"), "5 7 32 0");
    // With two entries the valid indexes are 0 and 1; these lie just outside on either side.
    for (const char* text : {"outv grnd -1", "outv grnd 2"})
        EXPECT_TRUE(failedCheck(c1(text), "index >= 0 && (unsigned int)index < world.groundlevels.size()"))
            << text;
    // Empties the table again so that the two levels do not linger in the world.
    world.groundlevels.clear();
}

TEST_F(OldRooms, delnTakesItsNumbersAndDoesNothing) {
    EXPECT_EQ(c2("deln 1 2 outs \"ok\""), "ok");
    // The second operand is still type-checked, although its value has no effect.
    EXPECT_TRUE(c2("deln 1 \"a\"").starts_with("### EXCEPTION: Wrong caosVar type"));
}

// Room properties.

TEST_F(OldRooms, everyPropertyIsZeroAtFirstAndKeepsWhatIsAssigned) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    std::shared_ptr<Room> r = addBox(m, 0, 100, 0, 100);
    auto agent = spawn(2, 1, 1, 50, 50);
    // Pairs each CAOS name with its slot, so a value written by script can be checked in the room
    // itself.
    const std::pair<const char*, roomProperty> properties[] = {
        {"temp", rp_temp}, {"lite", rp_lite}, {"radn", rp_radn}, {"ontr", rp_ontr}, {"intr", rp_intr},
        {"pres", rp_pres}, {"hsrc", rp_hsrc}, {"lsrc", rp_lsrc}, {"rsrc", rp_rsrc}, {"psrc", rp_psrc},
    };
    // Each property gets a different number: temp ends at 11, lite at 21, and so on to psrc at
    // 101.
    int value = 10;
    for (auto [name, property] : properties) {
        std::string n = name;
        // Because earlier properties already hold values, reading 0 here also proves that no two
        // names share a slot.
        EXPECT_EQ(c2At("outv " + n, agent), "0") << n;
        // addv needs both the getter and the setter: temp is set to 10, read, raised by 1 and
        // stored as 11.
        EXPECT_EQ(c2At("setv " + n + " " + std::to_string(value) + " addv " + n + " 1 outv " + n, agent),
                  std::to_string(value + 1))
            << n;
        EXPECT_EQ(r->properties[property].getInt(), value + 1) << n;
        value += 10;
    }
    // Nothing else of the room moved.
    EXPECT_EQ(r->type().getInt(), 0);
    EXPECT_EQ(r->properties[rp_floorvalue].getInt(), 0);
}

TEST_F(OldRooms, aPropertyKeepsAnyValueWithItsType) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    std::shared_ptr<Room> r = addBox(m, 0, 100, 0, 100);
    auto agent = spawn(2, 1, 1, 50, 50);
    // C2 scripts assign only numbers; the setter itself keeps a string as it is.
    caosVM vm{AgentRef()};
    vm.targ = AgentRef(agent);
    vm.push(caosVar(std::string("warm")));
    // The setter of an expression has the dispatch number that follows the one of its getter.
    dispatchCAOS(vm, findDialect("c2")->find("expr temp")->dispatchNumber + 1);
    // An empty stack shows that the setter took its operand and left nothing behind.
    ASSERT_TRUE(vm.valueStack.empty());
    ASSERT_TRUE(r->properties[rp_temp].hasString());
    EXPECT_EQ(r->properties[rp_temp].getString(), "warm");
    EXPECT_EQ(c2At("outs temp", agent), "warm");
    // Here temp still holds the string; setv must replace it with an integer before addv can work.
    // C1 reaches the same property as C2.
    EXPECT_EQ(
        runAs("setv temp 3 addv temp 1 outv temp", AgentRef(), AgentRef(agent), caosVar(), caosVar(), "c1"),
        "4");
    // A float stays a float and prints with six decimals; cutting it to an integer would give 2.
    EXPECT_EQ(c2At("setv lite 2.5 outv lite", agent), "2.500000");
    ASSERT_TRUE(r->properties[rp_lite].hasFloat());
    EXPECT_FLOAT_EQ(r->properties[rp_lite].getFloat(), 2.5f);
    EXPECT_EQ(c2At("setv temp 2.5 doif temp eq 2.5 outs \"same\" endi", agent), "same");
}

TEST_F(OldRooms, agentsShareTheValuesOfTheRoomTheyStandIn) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    addBox(m, 0, 100, 0, 100);
    addBox(m, 100, 200, 0, 100);
    // Both agents stand in the first box, which spans x 0 to 100.
    auto first = spawn(2, 1, 1, 20, 50);
    auto second = spawn(2, 1, 1, 70, 50);
    EXPECT_EQ(c2At("setv pres 33", first), "");
    EXPECT_EQ(c2At("outv pres", second), "33");
    // Moving the agent by hand into the second box is enough, so the room is looked up from the
    // current position at each access.
    second->x = 150;
    EXPECT_EQ(c2At("outv pres", second), "0");
}

TEST_F(OldRooms, propertiesOutsideEveryRoomOrWithoutTargFail) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    std::shared_ptr<Room> r = addBox(m, 0, 100, 0, 100);
    auto outside = spawn(2, 1, 1, 500, 500);
    // Reads and writes are both tried, on plain properties and on sources. Unlike rtyp, which
    // gives -1 outside a room, these fail.
    for (const char* text : {"outv temp", "setv temp 1", "outv hsrc", "setv psrc 2"}) {
        EXPECT_TRUE(failedCheck(c2At(text, outside), "r")) << text;
        EXPECT_TRUE(failedAgent(c2At(text, nullptr), "targ")) << text;
    }
    // The room that does exist must not have received the values of the failed assignments.
    EXPECT_EQ(r->properties[rp_temp].getInt(), 0);
    EXPECT_EQ(r->properties[rp_psrc].getInt(), 0);
}

TEST_F(OldRooms, theRoomNumberExpressionsGiveZeroAndKeepNothing) {
    // The operand counts differ: two for rmn#, none for rmno and three each for rmnd and rmnr.
    EXPECT_EQ(c2("outv rmn# 3 4 outv rmno outv rmnd 1 2 3 outv rmnr 1 2 3"), "0000");
    // 7 and 8 are the assigned values after the three operands; both read back as 0.
    EXPECT_EQ(c2("setv rmnd 1 2 3 7 setv rmnr 1 2 3 8 outv rmnd 1 2 3 outv rmnr 1 2 3"), "00");
    // The setter reads the new value as an integer, so a string fails as such a read does.
    caosVM vm{AgentRef()};
    // The new value is pushed first and so lies below the three operands.
    for (caosVar v : {caosVar(std::string("x")), caosVar(1), caosVar(2), caosVar(3)})
        vm.push(v);
    int setter = findDialect("c2")->find("expr rmnd")->dispatchNumber + 1;
    // The value is not kept, yet reading it must still raise the type error.
    EXPECT_THROW(dispatchCAOS(vm, setter), wrongCaosVarTypeException);
}

} // namespace
