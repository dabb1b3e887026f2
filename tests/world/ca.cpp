// The room cellular automata: decay, gain, clamping and diffusion through doors.
#include "world/mapFixture.h"

namespace {

// Checks how a map tick turns a room's level and its pending input into a new level. The fixture
// makes two adjoining rooms of types 1 and 2; a test sets rates by type and index in
// world.caRates, writes ca and caIncoming, calls world.map.tick() and reads the rooms back. Decay
// and gain give a room its own new level first, and doors can then raise it from a neighbour's new
// level.
class RoomCA : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // Under versions 1 and 2 a tick leaves levels and inputs untouched, so the other tests
        // depend on this.
        engine.version = 3;
        MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
        room = addBox(m, 0, 100, 0, 100);
        other = addBox(m, 100, 200, 0, 100);
        // The integer type is the first index into caRates, so the two rooms can be given
        // different rates.
        room->type().setInt(1);
        other->type().setInt(2);
    }
    std::shared_ptr<Room> room, other;
};

TEST_F(RoomCA, levelsDecayAndRiseTowardsTheInputByTheGain) {
    world.caRates[1][3] = CARates{0.5f, 0.1f, 0.0f};
    struct Case {
        float input;
        float expected;
    };
    const Case cases[] = {
        {0.8f, 0.36f + (0.8f - 0.36f) * 0.5f}, // 0.58
        {0.0f, 0.36f},                         // pure decay
        {0.2f, 0.36f},                         // an input below the level does not lower it
        {-0.5f, 0.36f},                        // negative input counts as 0
        {5.0f, 0.36f + (1.0f - 0.36f) * 0.5f}, // input above 1 counts as 1
    };
    for (const auto& c : cases) {
        // The tick overwrites the level, so each case starts again from 0.4, which decays by a
        // tenth to 0.36 before the input counts.
        room->ca[3] = 0.4f;
        room->caIncoming[3] = c.input;
        world.map.tick();
        EXPECT_FLOAT_EQ(room->ca[3], c.expected) << c.input;
        EXPECT_EQ(room->caIncoming[3], 0.0f);
    }
}

TEST_F(RoomCA, aGainAboveOneCannotLiftALevelPastOne) {
    // Unclamped, this would give 0.5 + (0.9 - 0.5) * 3 = 1.7.
    world.caRates[1][0] = CARates{3.0f, 0.0f, 0.0f};
    room->ca[0] = 0.5f;
    room->caIncoming[0] = 0.9f;
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[0], 1.0f);
}

TEST_F(RoomCA, indexesWithoutRatesTakeTheRawInput) {
    world.caRates[1][3] = CARates{0.5f, 0.1f, 0.0f};
    // Index 4 has no rates, so its old 0.7 is replaced, not decayed. The second tick gives 0
    // because the first used up the input.
    room->ca[4] = 0.7f;
    room->caIncoming[4] = 0.25f;
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[4], 0.25f);
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[4], 0.0f);
}

TEST_F(RoomCA, roomsWithoutRatesKeepTheirLevelsAndLoseTheirInput) {
    world.caRates[1][0] = CARates{1.0f, 0.5f, 1.0f};
    other->ca[0] = 0.6f;
    other->caIncoming[0] = 0.9f;
    world.map.tick();
    EXPECT_FLOAT_EQ(other->ca[0], 0.6f);
    EXPECT_EQ(other->caIncoming[0], 0.0f);

    other->type() = caosVar(2.0f); // a float type never has rates
    // If these rates applied, 0.6 would decay to 0.3 and the input would lift it to 0.9.
    world.caRates[2][0] = CARates{1.0f, 0.5f, 1.0f};
    other->caIncoming[0] = 0.9f;
    world.map.tick();
    EXPECT_FLOAT_EQ(other->ca[0], 0.6f);
}

TEST_F(RoomCA, levelsSpreadThroughDoorsByPermeabilityAndTheReceiversDiffusion) {
    // The receiving room's own new level is 0.1, its neighbour's 0.8.
    world.caRates[1][0] = CARates{1.0f, 0.0f, 1.0f};
    world.caRates[2][0] = CARates{1.0f, 0.0f, 0.0f};
    // A door of 50 lets half through: 0.8 * 0.5 * 1.0 = 0.4, which replaces the room's 0.1 and is
    // not added to it.
    Map::setDoor(room, other, 50);
    room->caIncoming[0] = 0.1f;
    other->caIncoming[0] = 0.8f;
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[0], 0.4f);
    EXPECT_FLOAT_EQ(other->ca[0], 0.8f); // its own type does not take anything in

    // Diffusion only raises a level.
    room->caIncoming[0] = 0.9f;
    other->caIncoming[0] = 0.8f;
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[0], 0.9f);
}

TEST_F(RoomCA, theResultDoesNotDependOnTheOrderOfTheRooms) {
    world.caRates[1][0] = CARates{1.0f, 0.0f, 1.0f};
    world.caRates[2][0] = CARates{1.0f, 0.0f, 1.0f};
    Map::setDoor(room, other, 100);
    room->caIncoming[0] = 0.6f;
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[0], 0.6f);
    EXPECT_FLOAT_EQ(other->ca[0], 0.6f); // from the first room's new level, not its raised one
    // Without input or decay each room is offered the 0.6 it already has, so repeated exchange
    // does not build up.
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[0], 0.6f);
    EXPECT_FLOAT_EQ(other->ca[0], 0.6f);
}

TEST_F(RoomCA, diffusionIsCappedAtOneAndSkipsGoneNeighbours) {
    world.caRates[1][0] = CARates{1.0f, 0.0f, 3.0f};
    world.caRates[2][0] = CARates{1.0f, 0.0f, 0.0f};
    Map::setDoor(room, other, 100);
    // Through the open door this offers 0.9 * 1.0 * 3.0 = 2.7.
    other->caIncoming[0] = 0.9f;
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[0], 1.0f);

    // A neighbour that is gone no longer feeds the room.
    auto ghost = std::make_shared<Room>(300, 400, 0, 0, 100, 100);
    ghost->type().setInt(2);
    Map::setDoor(room, ghost, 100);
    ghost.reset();
    // There is no decay, so the 1.0 reached above would otherwise persist and mask the result.
    room->ca[0] = 0.0f;
    room->caIncoming[0] = 0.2f;
    world.map.reset();
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    m.addRoom(room);
    world.map.tick();
    EXPECT_FLOAT_EQ(room->ca[0], 0.2f);
}

TEST_F(RoomCA, theOlderGamesHaveNoRoomCAs) {
    world.caRates[1][0] = CARates{1.0f, 0.5f, 0.0f};
    for (int version : {1, 2}) {
        engine.version = version;
        // Version 3 would halve this to 0.4 and clear the input; here both must survive the tick.
        room->ca[0] = 0.8f;
        room->caIncoming[0] = 0.3f;
        world.map.tick();
        EXPECT_FLOAT_EQ(room->ca[0], 0.8f);
        EXPECT_FLOAT_EQ(room->caIncoming[0], 0.3f);
    }
}

} // namespace
