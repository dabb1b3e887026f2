// The world built from a saved world: the metaroom, rooms and doors, installed scripts,
// agents of every class with their parts and values, running scripts, the view and the
// c2 variables that name other objects.
#include "world/sfcFixture.h"

#include "caos/caosVM.h"
#include "world/Blackboard.h"
#include "world/PointerAgent.h"
#include "world/Vehicle.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace sfctest;

namespace {

// The helpers are static because they work on the global world, the same one that build() fills. A
// test that builds more than once therefore has to clear out what the earlier build left, or these
// helpers would find agents of both rounds.
class SfcWorld : public SfcTest {
protected:
    /// The world's agents of the classifier, oldest first.
    static std::vector<Agent*> agentsOf(unsigned char family, unsigned char genus, uint16_t species) {
        std::vector<Agent*> found;
        // The walk goes from the back because the front of the list holds the newest agent.
        // Entries can be null and are stepped over. Two agents with the same classifier come back
        // in the order they were saved, which the test with the two watchers relies on.
        for (auto it = world.agents.rbegin(); it != world.agents.rend(); ++it)
            if (*it && (*it)->family == family && (*it)->genus == genus && (*it)->species == species)
                found.push_back(it->get());
        return found;
    }

    // A wrong count is recorded with EXPECT, since a fatal ASSERT can't be used in a function that
    // returns a value. The test then goes on with the oldest match, or with null if there is none,
    // so a caller that wants to stop cleanly follows up with ASSERT_NE.
    static Agent* only(unsigned char family, unsigned char genus, uint16_t species) {
        std::vector<Agent*> found = agentsOf(family, genus, species);
        EXPECT_EQ(found.size(), 1u) << int(family) << " " << int(genus) << " " << species;
        return found.empty() ? nullptr : found[0];
    }

    /// The events queued for the agent, in order.
    static std::vector<int> queuedFor(const Agent* agent) {
        std::vector<int> events;
        // Events for other agents are skipped, so a test sees just the queue of the agent it asks
        // about, whatever else the build has queued. The target is compared by identity and not by
        // classifier.
        for (const QueuedScript& q : world.scriptEventQueue)
            if (q.target.get() == agent)
                events.push_back(q.event);
        return events;
    }
};

} // namespace

TEST_F(SfcWorld, AC2MapIsOneWrappingMetaroomWithItsRoomsAndDoors) {
    SavedWorld w = everyKind(true, false);
    // Only room 1 is altered, and most fields get a value of their own, so that two fields swapped
    // by the import show up as a wrong number.
    SavedRoom& r = w.rooms[1];
    r.type = 3;
    r.floorValue = 11;
    r.intr = 1;
    r.ontr = 2;
    r.temp = 3;
    r.pres = 4;
    r.lite = 5;
    r.radn = 6;
    // 0x17F keeps its low byte 0x7F, which is 127. In the same way 0xFF becomes -1, 0x12 becomes
    // 18 and 0x80 becomes -128, the numbers expected in the property list below.
    r.hsrc = 0x17F; // the low byte counts, as a signed value
    r.psrc = 0xFF;
    r.lsrc = 0x12;
    r.rsrc = 0x80;
    r.windx = -7;
    r.windy = 8;
    r.dropStatus = 2;
    build(w);

    // This has to be a fatal check, because the next line indexes the first metaroom.
    ASSERT_EQ(world.map.getMetaRoomCount(), 1u);
    MetaRoom* m = world.map.metarooms[0].get();
    EXPECT_EQ(std::make_tuple(m->x, m->y, m->width, m->height, m->wraps),
              std::make_tuple(0u, 0u, 8352u, 2400u, true));
    EXPECT_NE(m->getBackground("back"), nullptr);
    EXPECT_EQ(m->defaultBackground, m->getBackground("back"));
    ASSERT_EQ(m->rooms.size(), 3u);

    std::shared_ptr<Room> second = world.map.getRoom(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::make_tuple(second->x_left, second->x_right, second->y_left_ceiling,
                              second->y_right_ceiling, second->y_left_floor, second->y_right_floor),
              std::make_tuple(1000u, 2000u, 0u, 0u, 500u, 500u));
    // The properties follow the engine's order and not the order in which the saved fields were
    // set above: ontr (2) comes before intr (1), and lite (5) and radn (6) come before pres (4).
    // Comparing the whole list also pins down how many properties a room gets.
    std::vector<int> properties;
    for (const caosVar& p : second->properties)
        properties.push_back(p.getInt());
    // type, temp, lite, radn, ontr, intr, pres, hsrc, lsrc, rsrc, psrc, floor value, drop status
    EXPECT_EQ(properties, (std::vector<int>{3, 3, 5, 6, 2, 1, 4, 127, 18, -128, -1, 11, 2}));
    EXPECT_EQ(std::make_tuple(second->windx, second->windy), std::make_tuple(-7, 8));
    EXPECT_EQ(second->music, "Wood");
    EXPECT_EQ(world.map.getRoom(2)->floorpoints,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1000, 20}}));

    // Each door was written from both rooms and made once.
    std::shared_ptr<Room> first = world.map.getRoom(0), third = world.map.getRoom(2);
    // The first room has doors to both others, and the second has one only to the first. The sizes
    // are checked first because at() throws when the door is missing.
    ASSERT_EQ(first->doors.size(), 2u);
    ASSERT_EQ(second->doors.size(), 1u);
    // This compares the door objects themselves and not just their values, so two equal doors, one
    // for each side, would fail here.
    EXPECT_EQ(first->doors.at(second), second->doors.at(first));
    EXPECT_EQ(first->doors.at(second)->perm, 100);
    EXPECT_EQ(first->doors.at(third)->perm, 40);
    EXPECT_EQ(first->doors.at(third), third->doors.at(first));
    EXPECT_TRUE(world.groundlevels.empty());
}

TEST_F(SfcWorld, AC1MapIsLowerAndKeepsItsGroundLevels) {
    // The game has to be chosen before build(), as the import must suit the kind of world that
    // everyKind(false, ...) describes.
    useGame("c1");
    SavedWorld w = everyKind(false, false);
    w.rooms[2].type = 2;
    // A level is put in beforehand to show that the import appends to the list and does not
    // replace it: the 5 stays in front, and 1 + 261 saved levels give the 262 expected below.
    world.groundlevels = {5};
    build(w);
    MetaRoom* m = world.map.metarooms.at(0).get();
    EXPECT_EQ(std::make_tuple(m->width, m->height, m->wraps), std::make_tuple(8352u, 1200u, true));
    ASSERT_EQ(world.map.rooms.size(), 3u);
    EXPECT_EQ(world.map.getRoom(2)->type().getInt(), 2);
    // Other properties keep their start values.
    EXPECT_EQ(world.map.getRoom(2)->properties[rp_temp].getInt(), 0);
    ASSERT_EQ(world.groundlevels.size(), 262u);
    EXPECT_EQ(std::vector<int32_t>(world.groundlevels.begin(), world.groundlevels.begin() + 4),
              (std::vector<int32_t>{5, 400, 410, 420}));
}

TEST_F(SfcWorld, RoomIdsRiseWithGapsAndNeverFall) {
    SavedWorld w = oneRoom();
    // The step from 1 to 5 is the gap. Rooms keep their saved ids, so the map must not number them
    // by position, which would turn 5 into 2.
    w.rooms = {room(0), room(1), room(5)};
    build(w);
    std::vector<int32_t> ids;
    for (const auto& r : world.map.rooms)
        ids.push_back(r->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 5}));

    resetMap();
    // An id lower than the one before it can't be reached by counting upwards, and neither can a
    // repeated one, as in the second case. Both stop at the same check.
    w.rooms = {room(3), room(2)};
    EXPECT_EQ(buildError(w), sfcFailure("roomid == src->id", 866));
    resetMap();
    w.rooms = {room(1), room(1)};
    EXPECT_EQ(buildError(w), sfcFailure("roomid == src->id", 866));
}

TEST_F(SfcWorld, ADoorWithTwoPermeabilitiesIsRefused) {
    SavedWorld w = everyKind(true, false);
    // Rooms 0 and 2 share a door saved from both sides with permeability 40. Changing only the
    // copy in room 2 makes the two records disagree, 40 against 41, and the import stops instead
    // of choosing one of them.
    w.rooms[2].doors[1][0].openness = 41;
    EXPECT_EQ(buildError(w), sfcFailure("roomdoor->perm == door->openness", 924));
}

TEST_F(SfcWorld, AMissingBackgroundIsRefused) {
    SavedWorld w = oneRoom();
    w.background.file = "none";
    // What is written to stderr during the failed load is caught and dropped, since the test is
    // about the error that build raises and not about the log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(buildError(w), sfcFailure("spr", 847));
    testing::internal::GetCapturedStderr();
    // The background is looked up before the metaroom joins the map, so a failure leaves no
    // half-made metaroom behind.
    EXPECT_EQ(world.map.getMetaRoomCount(), 0u);
}

TEST_F(SfcWorld, SimpleObjectsTakeTheirSavedValues) {
    // The same saved object is imported into both games. The checks ahead of the branch hold for
    // both; the branch then covers what only the c2 import takes over.
    for (bool c2 : {true, false}) {
        SCOPED_TRACE(c2 ? "c2" : "c1");
        useGame(c2 ? "c2" : "c1");
        SavedWorld w = oneRoom(c2);
        // The arguments are the species, the position (120, 80) and the plane 600, as the checks
        // on the agent show.
        Object o = simpleObject(40, 120, 80, 600);
        o.unid = 4321;
        o.attr = 0xC6;
        o.actv = 1;
        o.gallery.first = 2;
        o.tickReset = 12;
        // 5 lies below the reset of 12, so the count is carried over unchanged. The case where
        // both are equal has a test of its own.
        o.tickState = 5;
        o.variables = {11, 12, 13, 14};
        o.size = 3;
        o.range = 50;
        o.fall = 0;
        o.accg = 4;
        o.velx = -2;
        o.vely = 6;
        o.rest = 25;
        o.aero = 15;
        o.threat = 9;
        o.flags = 2;
        o.entity.clicks = {1, 2, 0};
        o.entity.currentSprite = 5;
        o.entity.imageOffset = 1;
        // Each entry belongs to the pose with its index. A pair of (-1, -1) stands for no point
        // and is left out of the agent's map, while (5, -1) has just one -1 and is kept. So the
        // carried points are at 0 and 2, and the only carry point is at 1.
        o.entity.carried = {{3, 4}, {-1, -1}, {5, -1}};
        o.entity.carry = {{-1, -1}, {7, 8}};
        w.objects = {o};
        w.scripts = {{2, 8, 40, 7, "setv obv0 1"}};
        // The queue is emptied first so that the check on queued events sees only what this build
        // adds.
        world.scriptEventQueue.clear();
        auto f = build(w);

        Agent* a = only(2, 8, 40);
        ASSERT_NE(a, nullptr);
        // The saved object remembers the agent made from it. Parts of the save that refer to an
        // object, such as a macro or a call button, depend on this link.
        EXPECT_EQ(f->objects[0]->createdAgent(), a);
        EXPECT_TRUE(dynamic_cast<SimpleAgent*>(a));
        EXPECT_EQ(a->initialized, 1);
        EXPECT_EQ(std::make_tuple(a->x, a->y), std::make_tuple(120.0f, 80.0f));
        EXPECT_EQ(a->zorder, 600);
        EXPECT_EQ(a->attr, 0xC6u);
        EXPECT_EQ(a->actv.getInt(), 1);
        EXPECT_EQ(std::make_tuple(a->clac[0], a->clac[1], a->clac[2]), std::make_tuple(1, 2, 0));
        EXPECT_EQ(std::make_tuple(a->timerrate, a->tickssincelasttimer), std::make_tuple(12, 5));
        EXPECT_EQ(a->object_variables[0].getInt(), 11);
        EXPECT_EQ(a->object_variables[2].getInt(), 13);
        // Event 7 is queued, as the world has its script.
        EXPECT_EQ(queuedFor(a), (std::vector<int>{7}));
        auto* part = dynamic_cast<SpritePart*>(a->part(0));
        ASSERT_NE(part, nullptr);
        // The saved sprite number includes the image offset, whereas a pose counts from the base.
        // With sprite 5 and offset 1 the pose is 5 - 1 = 4, and the first image 2 is kept apart
        // from both.
        EXPECT_EQ(std::make_tuple(part->getFirstImg(), part->getBase(), part->getPose()),
                  std::make_tuple(2u, 1u, 4u));
        EXPECT_FALSE(part->is_transparent);
        if (c2) {
            EXPECT_EQ(a->unid, 4321);
            // It is not enough to store the id in the agent. It must also be registered with the
            // world, or a lookup by id would not find the agent.
            EXPECT_EQ(world.lookupUniqueId(4321).get(), a);
            EXPECT_EQ(a->object_variables[3].getInt(), 14);
            EXPECT_EQ(std::make_tuple(a->size.getInt(), a->range.getInt(), a->accg.getInt(), a->velx.getInt(),
                                      a->vely.getInt(), a->rest.getInt(), a->aero.getInt(), a->thrt.getInt()),
                      std::make_tuple(3, 50, 4, -2, 6, 25, 15, 9));
            EXPECT_TRUE(a->falling);
            EXPECT_TRUE(a->paused);
            using Points = std::map<unsigned int, std::pair<int32_t, int32_t>>;
            // Whole maps are compared, so a point wrongly made for the (-1, -1) entry at index 1
            // would fail as well.
            EXPECT_EQ(a->carried_points, (Points{{0, {3, 4}}, {2, {5, -1}}}));
            EXPECT_EQ(a->carry_points, (Points{{1, {7, 8}}}));
        } else {
            // Only three variables are saved; the physics values keep the agent's own.
            EXPECT_EQ(a->object_variables[3].getInt(), 0);
            EXPECT_FALSE(a->paused);
            EXPECT_TRUE(a->carried_points.empty());
        }
        // The next round uses the same world. Without this clean-up only() would find the agent of
        // the first round too and count two.
        world.shutdown();
        world.scriptEventQueue.clear();
        resetMap();
    }
}

TEST_F(SfcWorld, ATimerSavedAtItsResetStartsAtZero) {
    SavedWorld w = oneRoom();
    Object o = simpleObject(1);
    // The count has already reached the reset, 8 of 8, and is brought back to 0. Compare the 5 of
    // 12 in the test above, which is kept.
    o.tickReset = 8;
    o.tickState = 8;
    w.objects = {o};
    build(w);
    EXPECT_EQ(std::make_tuple(only(2, 8, 1)->timerrate, only(2, 8, 1)->tickssincelasttimer),
              std::make_tuple(8, 0));
}

TEST_F(SfcWorld, SavedAnimationsBecomePoseBytes) {
    // The first two fields are what is saved, the text and the frame it had reached. The other two
    // are what the sprite part must hold after the import.
    struct Case {
        std::string anim;
        uint8_t frame;
        std::vector<unsigned char> bytes;
        uint32_t frameno;
    };
    // Digits become pose numbers and a closing R becomes 255. The text "012R" has indexes 0 to 3.
    // Frame 1 is kept; frame 3 is the R itself and no pose, so playing restarts at 0; frame 9 lies
    // past the end, and the part is left with no animation at all.
    const Case cases[] = {
        {"012R", 3, {0, 1, 2, 255}, 0},
        {"012R", 9, {}, 0},
        {"012R", 1, {0, 1, 2, 255}, 1},
        {"5", 0, {5}, 0},
        {"", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SavedWorld w = oneRoom();
        Object o = simpleObject(1);
        o.entity.animated = true;
        o.entity.anim = c.anim;
        o.entity.animFrame = c.frame;
        w.objects = {o};
        build(w);
        auto* part = dynamic_cast<SpritePart*>(only(2, 8, 1)->part(0));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(part->animation.begin(), part->animation.end()), c.bytes)
            << c.anim;
        EXPECT_EQ(part->frameno, c.frameno) << c.anim << " " << int(c.frame);
        world.shutdown();
        resetMap();
    }

    SavedWorld w = oneRoom();
    Object o = simpleObject(1);
    o.entity.animated = true;
    // The letter x has code 120, outside the range 48 to 57 of the digits 0 to 9. Unlike the
    // closing R in the table above it has no meaning here, so the import fails rather than
    // skipping it.
    o.entity.anim = "01x";
    w.objects = {o};
    EXPECT_EQ(buildError(w), sfcFailure("entity->animstring[i] >= 48 && entity->animstring[i] <= 57", 944));
}

TEST_F(SfcWorld, CompoundPartsArePlacedRelativeToTheLowestPlane) {
    SavedWorld w = oneRoom();
    // The list gives the saved planes of four parts. They are absolute and out of order, so both
    // the subtraction and the sorting can be seen.
    Object o = compoundObject(Kind::Compound, {3000, 3100, 0, 3050});
    // Entry 2 becomes an empty slot in the save. Its plane of 0 must not count as the lowest one,
    // or the agent would stand at 0 and not at 3000.
    o.parts[2].reset();
    o.parts[1]->currentSprite = 3;
    o.hotspots[1] = {1, 2, 3, 4};
    // 0xFFFFFFFF read as a signed number is -1, which marks a function without a hotspot. It sits
    // at index 1 so that the functions after it show that no entry was dropped or moved.
    o.functions = {1, 0xFFFFFFFF, 2, 3, 4, 5};
    o.messages = {0, 1, 2, 0, 1, 2};
    o.functionFlags = {0, 1, 0, 1, 0, 1};
    o.tickReset = 3;
    o.variables = {1, 2};
    w.objects = {o};
    build(w);

    auto* a = dynamic_cast<CompoundAgent*>(only(2, 9, 1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::make_tuple(a->x, a->y), std::make_tuple(100.0f, 50.0f));
    // The agent stands in the lowest plane of its parts.
    EXPECT_EQ(a->zorder, 3000);
    // A part stores its plane relative to the agent, and getZOrder() adds the two: 3000 + 100 =
    // 3100, which is the plane that was saved.
    EXPECT_EQ(a->part(1)->getZOrder(), 3100);
    EXPECT_EQ(std::make_tuple(a->spritefile, a->firstimage, a->imagecount),
              std::make_tuple(std::string("spr0"), 0u, 1u));
    EXPECT_EQ(a->timerrate, 3);
    EXPECT_EQ(a->object_variables[1].getInt(), 2);
    // The tuples hold the id, the x offset and the relative plane. Subtracting the lowest plane
    // 3000 turns 3000, 3100 and 3050 into 0, 100 and 50, so the sorted order of ids is 0, 3, 1.
    std::vector<std::tuple<unsigned int, int32_t, int32_t>> parts;
    for (const auto& p : a->parts)
        parts.emplace_back(p->id, p->x, p->zorder);
    // Sorted by plane; the empty entry 2 made no part, and its id went to none.
    EXPECT_EQ(parts, (std::vector<std::tuple<unsigned int, int32_t, int32_t>>{
                         {0, 0, 0}, {3, 30, 50}, {1, 10, 100}}));
    EXPECT_EQ(static_cast<SpritePart*>(a->part(1))->getPose(), 3u);
    EXPECT_EQ(
        std::make_tuple(a->hotspots[1].left, a->hotspots[1].top, a->hotspots[1].right, a->hotspots[1].bottom),
        std::make_tuple(1, 2, 3, 4));
    EXPECT_EQ(a->hotspotfunctions[1].hotspot, -1);
    EXPECT_EQ(a->hotspotfunctions[4].hotspot, 4);
    EXPECT_EQ(std::make_tuple(a->hotspotfunctions[2].message, a->hotspotfunctions[3].flags),
              std::make_tuple(2, 1));

    // A compound object without parts makes no agent.
    world.shutdown();
    resetMap();
    // The same object is used again with its part list emptied. The agent of the first build is
    // gone after shutdown(), so the final check proves that the failed import added none.
    w.objects[0].parts.clear();
    EXPECT_EQ(buildError(w), sfcFailure("parts.size() > 0", 982));
    EXPECT_TRUE(agentsOf(2, 9, 1).empty());
}

TEST_F(SfcWorld, VehiclesLiftsAndCallButtonsAreWiredUp) {
    SavedWorld w = everyKind(true, false);
    // In everyKind() object 2 is the cart, 3 the lift, and 4 and 5 are its call buttons. Tests
    // that change single objects depend on these positions.
    w.objects[2].bump = 3;
    w.objects[2].yvec = -512;
    w.objects[3].alignWithCabin = true;
    w.objects[3].currentButton = 1;
    // The order is left, top, right, bottom. Four different numbers make a mix-up visible in the
    // check of left and bottom.
    w.objects[3].cabin = {1, 2, 9, 7};
    build(w);

    auto* cart = dynamic_cast<Vehicle*>(only(2, 9, 2));
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(std::make_tuple(cart->cabinleft, cart->cabintop, cart->cabinright, cart->cabinbottom),
              std::make_tuple(0, 0, 10, 8));
    EXPECT_EQ(std::make_tuple(cart->bump, cart->xvec.getInt(), cart->yvec.getInt()),
              std::make_tuple(3, 256, -512));

    auto* lift = dynamic_cast<Lift*>(only(2, 20, 3));
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(lift->floors, (std::vector<int32_t>{100, 300}));
    // The one saved button sets both the current and the new button, so the two agree right after
    // loading.
    EXPECT_EQ(std::make_tuple(lift->currentbutton, lift->newbutton), std::make_tuple(1, 1));
    EXPECT_TRUE(lift->bottomFromCabin);
    EXPECT_EQ(std::make_tuple(lift->cabinleft, lift->cabinbottom), std::make_tuple(1, 7));
    // Both buttons must point to the one lift agent. Their ids count from 0 in the order of the
    // buttons: species 10 gives 0 and species 11 gives 1.
    for (uint16_t species : {10, 11}) {
        auto* button = dynamic_cast<CallButton*>(only(2, 8, species));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->lift.get(), lift);
        EXPECT_EQ(button->buttonid, species - 10);
    }
}

TEST_F(SfcWorld, ACallButtonBeforeItsLiftIsRefused) {
    SavedWorld w = everyKind(true, false);
    // The first button comes first and writes the lift in place; the lift follows.
    std::swap(w.objects[3], w.objects[4]);
    // Buttons and macros name objects by position. After the swap the lift is at index 4, so each
    // index that pointed to 3 has to follow; otherwise the save would be wrong in more ways than
    // the one under test.
    w.objects[3].lift = 4;
    w.objects[5].lift = 4;
    w.macros[0].owner = 4;
    // A button takes its lift from the agent already made for the lift object. Here the button is
    // built first, when that agent does not exist yet.
    EXPECT_EQ(buildError(w), sfcFailure("ourLift->ourAgent", 1192));
}

TEST_F(SfcWorld, SceneryIsTransparentToClicks) {
    SavedWorld w = oneRoom();
    Object tree = simpleObject(30, 5, 6, 10);
    // Only the kind and the list differ from a simple object, whose part is not transparent in the
    // test of simple objects. The classifier stays the one simpleObject() gives, 2 8 30.
    tree.kind = Kind::Scenery;
    w.scenery = {tree};
    w.objects = {simpleObject(1)};
    build(w);
    Agent* a = only(2, 8, 30);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(static_cast<SpritePart*>(a->part(0))->is_transparent);
    EXPECT_EQ(a->zorder, 10);
    // Scenery comes after the listed objects.
    EXPECT_EQ(world.agents.front().get(), a);
}

TEST_F(SfcWorld, ScriptsAreInstalledAndAFailingOneIsReported) {
    SavedWorld w = everyKind(true, false);
    // The bad script goes into second place, with working scripts before and after it. This shows
    // that a failure is reported and passed over and does not end the installation.
    w.scripts.insert(w.scripts.begin() + 1, {2, 9, 7, 1, "this is not caos"});
    testing::internal::CaptureStderr();
    build(w);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "installation of \"<SFC script 2, 9, 7: 1>\" failed due to exception ";
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // output begins with the line.
    EXPECT_EQ(err.rfind(line, 0), 0u) << err;
    // The compiler's report follows, with the source position.
    EXPECT_NE(err.find("Command not found: cmd this"), std::string::npos) << err;
    // Starting at position 1 skips the report just checked, so a hit would mean that a second
    // script had failed.
    EXPECT_EQ(err.find("installation of", 1), std::string::npos) << err;
    EXPECT_EQ(world.scriptorium->getScript(2, 9, 7, 1), nullptr);
    auto installed = world.scriptorium->getScript(2, 20, 3, 1);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->filename, "<SFC script 2, 20, 3: 1>");
    EXPECT_NE(world.scriptorium->getScript(2, 8, 1, 9), nullptr);

    // Scripts of a saved world may hold scripts of their own.
    world.shutdown();
    resetMap();
    // One saved text holds its own commands and a complete scrp ... endm block. It has to end up
    // as two scripts, event 9 from the outer part and event 6 from the inner one.
    w.scripts = {{2, 8, 1, 9, "setv obv0 1 scrp 2 8 1 6 setv obv0 2 endm"}};
    // A macro is matched by its text against the installed scripts. These have just been replaced,
    // so the old macro would find nothing and only add a warning.
    w.macros.clear();
    build(w);
    EXPECT_NE(world.scriptorium->getScript(2, 8, 1, 9), nullptr);
    EXPECT_NE(world.scriptorium->getScript(2, 8, 1, 6), nullptr);
}

TEST_F(SfcWorld, MacrosQueueTheirScriptsAgain) {
    // Each case gives the event and text of a running script and then what must follow: the
    // agent's actv, the events queued for it, and whether a warning is printed.
    struct Case {
        uint16_t event;
        std::string text;
        int actv;
        std::vector<int> queued;
        bool warns;
    };
    // A match replaces the saved actv of 2: event 0 gives 1, the other events give 0, and the
    // event is queued to run from its start. Without a match nothing is queued and the saved 2
    // stays.
    const Case cases[] = {
        {0, "setv obv1 2", 1, {0}, false},
        {1, "setv obv1 2", 0, {1}, false},
        {9, "setv obv1 2", 0, {9}, false},
        // The text must match exactly.
        {1, "setv obv1 3", 2, {}, true},
    };
    for (const Case& c : cases) {
        SavedWorld w = oneRoom();
        Object o = simpleObject(5);
        o.actv = 2;
        w.objects = {o};
        // The same text is installed first for species 6. The macro belongs to an agent of species
        // 5, so a search that stopped at the first equal text would look at the wrong classifier.
        w.scripts = {{2, 8, 6, c.event, "setv obv1 2"}, {2, 8, 5, c.event, "setv obv1 2"}};
        w.macros = {{0, c.text}};
        // This warning goes to stdout, unlike the reports of failed installations, which go to
        // stderr. The cases that match must print nothing at all.
        testing::internal::CaptureStdout();
        build(w);
        std::string out = testing::internal::GetCapturedStdout();
        Agent* a = only(2, 8, 5);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->actv.getInt(), c.actv) << c.event;
        EXPECT_EQ(queuedFor(a), c.queued) << c.event;
        EXPECT_EQ(out, c.warns ? "Warning: SFCFile failed to find the real script for an SFCMacro owned by " +
                                     a->identify() + "\n"
                               : "")
            << c.event;
        world.shutdown();
        world.scriptEventQueue.clear();
        resetMap();
    }
}

TEST_F(SfcWorld, TheViewMovesToTheSavedScrollPosition) {
    SavedWorld w = oneRoom();
    w.scrollx = 300;
    w.scrolly = 200;
    build(w);
    // The saved scroll position is the top left corner of the view, not its centre, and is taken
    // over unchanged.
    EXPECT_EQ(std::make_tuple(engine.camera->x, engine.camera->y), std::make_tuple(300, 200));
}

TEST_F(SfcWorld, C2VariablesNamingObjectsBecomeReferences) {
    SavedWorld w = everyKind(true, false);
    Object watcher = simpleObject(10);
    watcher.genus = 20;
    // Eleven values are needed for index 10 to exist. Which variable names an object depends on
    // the classifier; for 2 20 10 it is this one.
    watcher.variables.assign(11, 0);
    watcher.variables[10] = w.objects[3].unid; // the lift
    Object lost = watcher;
    // The copy needs an id of its own, since ids are used to find agents. The 9999 it refers to
    // belongs to no object in this world.
    lost.unid = 77;
    lost.variables[10] = 9999;
    Object other = simpleObject(50);
    other.genus = 1;
    // Both variables hold the same valid id, but only the first counts as a reference for this
    // classifier. The second must remain a number although an agent with that id exists.
    other.variables = {w.objects[0].unid, w.objects[0].unid};
    // Another classifier keeps its number.
    Object plain = simpleObject(12);
    plain.genus = 20;
    plain.variables.assign(11, 0);
    plain.variables[10] = w.objects[3].unid;
    // Scenery has ids as well.
    Object sceneryWatcher = simpleObject(2);
    sceneryWatcher.genus = 17;
    sceneryWatcher.variables = {0, w.scenery[0].unid};
    // The new objects go to the end because buttons and macros refer to others by position, and
    // inserting them earlier would shift the lift away from index 3.
    w.objects.insert(w.objects.end(), {watcher, lost, other, plain, sceneryWatcher});
    build(w);

    Agent* lift = only(2, 20, 3);
    std::vector<Agent*> watchers = agentsOf(2, 20, 10);
    ASSERT_EQ(watchers.size(), 2u);
    caosVar& liftRef = watchers[0]->object_variables[10];
    ASSERT_TRUE(liftRef.hasAgent());
    EXPECT_EQ(liftRef.getAgent().get(), lift);
    caosVar& lostRef = watchers[1]->object_variables[10];
    // An id that nobody has still turns the variable into a reference, but an empty one. Scripts
    // then see a null agent and not the number 9999.
    ASSERT_TRUE(lostRef.hasAgent());
    EXPECT_FALSE(lostRef.getAgent());
    Agent* o = only(2, 1, 50);
    EXPECT_EQ(o->object_variables[0].getAgent().get(), only(2, 8, 1));
    EXPECT_TRUE(o->object_variables[1].hasInt());
    EXPECT_EQ(only(2, 20, 12)->object_variables[10].getInt(), static_cast<int>(w.objects[3].unid));
    // Scenery is built after the listed objects, so the agent named here did not exist when its
    // watcher was made. References can therefore be resolved only once both lists have been built.
    EXPECT_EQ(only(2, 17, 2)->object_variables[1].getAgent().get(), only(1, 8, 30));
}

TEST_F(SfcWorld, C1KeepsVariablesAsNumbers) {
    useGame("c1");
    SavedWorld w = everyKind(false, false);
    Object watcher = simpleObject(10);
    // 2 1 50 is a classifier whose first variable does become a reference in c2. The id is just as
    // valid here, so only the choice of game makes the difference.
    watcher.genus = 1;
    watcher.species = 50;
    watcher.variables = {w.objects[3].unid};
    w.objects.push_back(watcher);
    build(w);
    EXPECT_TRUE(only(2, 1, 50)->object_variables[0].hasInt());
}

TEST_F(SfcWorld, AnImportedWorldTicksWithoutScriptErrors) {
    SavedWorld w = everyKind(true, false);
    // Timers on the lift, a button and the blackboard too; the lift's script is the one
    // that was running when the world was saved.
    w.objects[3].tickReset = 3;
    w.objects[4].tickReset = 7;
    w.objects[6].tickReset = 2;
    w.scripts.push_back({2, 20, 3, 9, "addv obv2 1"});
    w.scripts.push_back({2, 8, 10, 9, "setv obv0 0"});
    w.scripts.push_back({2, 14, 4, 9, "addv obv1 1"});
    // The capture starts before build() so that failed installations count as errors too, not only
    // those raised while ticking.
    testing::internal::CaptureStderr();
    build(w);
    ticks(1000);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    Agent* lift = only(2, 20, 3);
    ASSERT_NE(lift, nullptr);
    EXPECT_FALSE(lift->isDying());
    // Every timer ran its script: roughly once per reset ticks.
    EXPECT_GE(lift->object_variables[2].getInt(), 300);
    EXPECT_GE(only(2, 14, 4)->object_variables[1].getInt(), 450);
    EXPECT_EQ(only(2, 8, 1)->object_variables[0].getInt(), 1);
    // The timer script added above changes only obv2 on the lift, so the value in obv1 has to come
    // from the script that was resumed from the save.
    EXPECT_EQ(lift->object_variables[1].getInt(), 2);
}

TEST_F(SfcWorld, APointerToolWithoutAHandIsRefusedBeforeAnythingIsBuilt) {
    // Importing a pointer tool needs a hand in the world already. This guards the precondition, as
    // a hand left by another test would make the import succeed.
    ASSERT_EQ(world.hand, nullptr);
    EXPECT_EQ(buildError(everyKind(true, true)), sfcFailure("world.hand", 1150));
    // These three checks cover the map, the agents and the scripts. The missing hand has to be
    // noticed before the first of them is touched, so that the refused import leaves the world as
    // it was.
    EXPECT_EQ(world.map.getMetaRoomCount(), 0u);
    EXPECT_TRUE(world.agents.empty());
    EXPECT_EQ(world.scriptorium->getScript(2, 8, 1, 9), nullptr);
}

TEST_F(SfcWorld, BlackboardsKeepTheirWordsInTheEnginesLanguage) {
    for (bool c2 : {true, false}) {
        SCOPED_TRACE(c2 ? "c2" : "c1");
        useGame(c2 ? "c2" : "c1");
        // Only "apple" has a translation. "pear" has none and must come through unchanged.
        engine.wordtranslations = {{"apple", "pomme"}};
        SavedWorld w = everyKind(c2, false);
        // A second saved part, at plane 4010, gets id 1. It checks that the text part made along
        // with the first one does not take the id of a saved part.
        Entity second;
        second.z = 4010;
        w.objects[6].parts.push_back(second);
        build(w);
        // The table is emptied before the checks, so "pomme" can be found only if the translation
        // was stored in the board while building and is not looked up on reading.
        engine.wordtranslations.clear();

        auto* board = dynamic_cast<Blackboard*>(only(2, 14, 4));
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->words.size(), c2 ? 48u : 16u);
        EXPECT_EQ(std::make_tuple(board->words[0].id, board->words[0].text),
                  std::make_tuple(11, std::string("pomme")));
        EXPECT_EQ(std::make_tuple(board->words[1].id, board->words[1].text),
                  std::make_tuple(12, std::string("pear")));
        EXPECT_EQ(board->words[2].text, "");
        // The saved parts, and the text part that came with the first.
        ASSERT_NE(board->getTextPart(), nullptr);
        EXPECT_EQ(board->part(Blackboard::textPartId), board->getTextPart());
        EXPECT_NE(board->part(1), nullptr);
        EXPECT_EQ(board->zorder, 4000);
        world.shutdown();
        world.scriptEventQueue.clear();
        resetMap();
    }
}

TEST_F(SfcWorld, ThePointerToolBecomesTheWorldsHand) {
    for (bool c2 : {true, false}) {
        SCOPED_TRACE(c2 ? "c2" : "c1");
        useGame(c2 ? "c2" : "c1");
        // The round before has scrolled the view to (40, 30). Without going back to 0 the camera
        // would not move in the second round, and the hand's expected position would be wrong.
        engine.camera->x = engine.camera->y = 0;
        // As set-up leaves it in the old games: made, but not in the world.
        auto hand = std::make_shared<PointerAgent>("spr0");
        world.hand = hand.get();
        world.handOutsideWorld = hand;
        // Dropping the local pointer leaves handOutsideWorld as the owner. The hand must then pass
        // into the agent list without being destroyed on the way, since world.hand is a raw
        // pointer and keeps nothing alive.
        hand.reset();
        SavedWorld w = everyKind(c2, true);
        // everyKind() puts the pointer tool last when its second argument is true. The reference
        // is used only while the list stays unchanged.
        Object& tool = w.objects.back();
        tool.family = 2;
        tool.genus = 1;
        tool.species = 7;
        tool.variables = {5, 6, 7};
        build(w);

        PointerAgent* p = world.hand;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(world.handOutsideWorld, nullptr);
        // The existing hand is to be taken into the world, not copied or entered twice, so exactly
        // one entry must be this very object.
        EXPECT_EQ(std::count_if(world.agents.begin(), world.agents.end(),
                                [p](const std::shared_ptr<Agent>& a) { return a.get() == p; }),
                  1);
        EXPECT_EQ(only(2, 1, 7), p);
        EXPECT_EQ(p->zorder, 9000);
        EXPECT_EQ(std::make_tuple(p->hotspotx, p->hotspoty), std::make_tuple(2, 2));
        // It floats on the view, which then moved to the saved scroll position (40, 30).
        EXPECT_EQ(std::make_tuple(p->x, p->y), std::make_tuple(340.0f, 330.0f));
        EXPECT_EQ(p->object_variables[1].getInt(), 6);
        world.shutdown();
        // shutdown() lets go of the agents, and a raw pointer to the hand would be left dangling
        // for the next round.
        world.hand = nullptr;
        world.scriptEventQueue.clear();
        resetMap();
    }
}
