// The map: metaroom and room ids, point lookups, wrapping, backgrounds and reset.
#include "world/mapFixture.h"

#include "caos/caosException.h"
#include "images/creaturesImage.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"

#include <regex>

namespace {

using MapIds = MapTest;

// The search starts at nextMetaRoomId and skips ids in use: with the base put back to 0, ids 0 and
// 1 are taken, so 2 is given and the base moves to 3. Ids may have gaps, so getMetaRoom goes by id
// and not by position: id 10 is the fourth metaroom, and 5 finds nothing.
TEST_F(MapIds, metaroomsTakeTheLowestFreeIdFromTheBase) {
    EXPECT_EQ(addMetaRoom(0, 0, 10, 10).id, 0);
    EXPECT_EQ(addMetaRoom(0, 0, 10, 10).id, 1);
    EXPECT_EQ(world.map.nextMetaRoomId, 2);

    world.map.nextMetaRoomId = 0;
    EXPECT_EQ(addMetaRoom(0, 0, 10, 10).id, 2);
    EXPECT_EQ(world.map.nextMetaRoomId, 3);

    world.map.nextMetaRoomId = 10;
    EXPECT_EQ(addMetaRoom(0, 0, 10, 10).id, 10);
    EXPECT_EQ(world.map.getMetaRoomCount(), 4u);
    EXPECT_EQ(world.map.getMetaRoom(10), world.map.metarooms.back().get());
    EXPECT_EQ(world.map.getMetaRoom(5), nullptr);
}

// Room ids run across metarooms, as map.rooms holds the rooms of both. Unlike metaroom ids they
// are not checked for being free, so putting nextRoomId back to 0 yields a second room 0, which
// getRoom(0) cannot reach.
TEST_F(MapIds, roomsTakeTheNextIdEvenWhenItIsInUse) {
    MetaRoom& a = addMetaRoom(0, 0, 100, 100);
    MetaRoom& b = addMetaRoom(200, 0, 100, 100);
    auto r0 = addBox(a, 0, 10, 0, 10);
    auto r1 = addBox(b, 200, 210, 0, 10);
    EXPECT_EQ(r0->id, 0);
    EXPECT_EQ(r1->id, 1);
    EXPECT_EQ(world.map.rooms.size(), 2u);
    ASSERT_EQ(b.rooms.size(), 1u);

    world.map.nextRoomId = 0;
    auto again = addBox(b, 220, 230, 0, 10);
    EXPECT_EQ(again->id, 0);
    EXPECT_EQ(world.map.getRoom(0), r0); // the room added first wins
    EXPECT_EQ(world.map.getRoom(7), nullptr);
}

// One metaroom and one room leave both bases at 1, and numbering goes on from there after a reset.
// That is why the fixture's clearMap sets the bases to 0 itself. The map owns its metarooms, so
// the reference m must not be used once reset has run.
TEST_F(MapIds, resetForgetsMetaroomsAndRoomsButKeepsTheBases) {
    MetaRoom& m = addMetaRoom(0, 0, 100, 100);
    std::shared_ptr<Room> held = addBox(m, 0, 10, 0, 10);
    world.map.reset();
    EXPECT_EQ(world.map.getMetaRoomCount(), 0u);
    EXPECT_TRUE(world.map.rooms.empty());
    EXPECT_EQ(world.map.metaRoomAt(5, 5), nullptr);
    EXPECT_EQ(world.map.nextMetaRoomId, 1);
    EXPECT_EQ(world.map.nextRoomId, 1);
    EXPECT_EQ(held->x_right, 10u); // a room held elsewhere lives on
    EXPECT_EQ(addMetaRoom(0, 0, 10, 10).id, 1);
}

using MapLookup = MapTest;

// The two metarooms share the column x = 100. At 101 only the right one matches, and its own last
// column, 200, still belongs to it.
TEST_F(MapLookup, metaroomEdgesAreInclusiveAndTheFirstAddedWins) {
    MetaRoom& left = addMetaRoom(0, 0, 100, 100);
    MetaRoom& right = addMetaRoom(100, 0, 100, 100);
    EXPECT_EQ(world.map.metaRoomAt(100, 50), &left);
    EXPECT_EQ(world.map.metaRoomAt(101, 50), &right);
    EXPECT_EQ(world.map.metaRoomAt(200, 100), &right);
    EXPECT_EQ(world.map.metaRoomAt(201, 50), nullptr);
    EXPECT_EQ(world.map.metaRoomAt(0, 101), nullptr);
}

// Values go through the signed 32-bit range before they become unsigned: -1 wraps to 0xFFFFFFFF,
// and 3e9 yields 0x80000000 although it would fit an unsigned integer. NaN gives the same value. A
// plain C++ cast leaves such out-of-range cases undefined, so the results are pinned here.
TEST_F(MapLookup, coordinatesAreTruncatedToUnsignedIntegers) {
    EXPECT_EQ(Map::truncateCoordinate(5.9f), 5u);
    EXPECT_EQ(Map::truncateCoordinate(-0.5f), 0u);
    EXPECT_EQ(Map::truncateCoordinate(-1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(Map::truncateCoordinate(-2147483648.0f), 0x80000000u);
    EXPECT_EQ(Map::truncateCoordinate(3e9f), 0x80000000u);
    EXPECT_EQ(Map::truncateCoordinate(std::nanf("")), 0x80000000u);

    MetaRoom& m = addMetaRoom(0, 0, 100, 100);
    auto r = addBox(m, 0, 100, 0, 100);
    // For the metaroom -0.5 is truncated to 0, which is inside, but the room is tested with the
    // untruncated value. At -1 the truncated x is 0xFFFFFFFF, far past the right edge, so not even
    // the metaroom matches.
    EXPECT_EQ(world.map.roomAt(-0.5f, 10), nullptr); // the metaroom holds it, the room does not
    EXPECT_EQ(world.map.roomAt(-1.0f, 10), nullptr);
    EXPECT_EQ(world.map.roomAt(0, 10), r);
}

// The point (100,100) is a corner of all three rooms: roomsAt lists them in the order they were
// added, and roomAt gives the first of them. Half a unit past an edge only the neighbour is left.
TEST_F(MapLookup, roomAtFindsTheFirstAddedOnSharedEdges) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    auto upper = addBox(m, 0, 100, 0, 100);
    auto lower = addBox(m, 0, 100, 100, 200);
    auto beside = addBox(m, 100, 200, 0, 100);
    EXPECT_EQ(world.map.roomAt(50, 100), upper);
    EXPECT_EQ(world.map.roomAt(50, 100.5f), lower);
    EXPECT_EQ(world.map.roomAt(100, 50), upper);
    EXPECT_EQ(world.map.roomAt(100.5f, 50), beside);
    EXPECT_EQ(world.map.roomAt(500, 500), nullptr);
    EXPECT_EQ(world.map.roomsAt(100, 100), (std::vector<std::shared_ptr<Room>>{upper, lower, beside}));
}

// With a width of 1000, x 1005 becomes 5 and falls in the left room, while -5 becomes 995 and
// falls in the right one. The flag is read at each lookup, so clearing it takes effect at once.
TEST_F(MapLookup, aWrappingMetaroomBringsXBackByItsWidth) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 500, true);
    auto atLeft = addBox(m, 0, 10, 0, 500);
    auto atRight = addBox(m, 990, 1000, 0, 500);
    EXPECT_EQ(m.roomAt(1005, 100), atLeft);
    EXPECT_EQ(m.roomAt(-5, 100), atRight);
    EXPECT_EQ(m.roomsAt(1005, 100), std::vector<std::shared_ptr<Room>>{atLeft});

    m.wraps = false;
    EXPECT_EQ(m.roomAt(1005, 100), nullptr);
}

// The floors at x 50 lie at y 100, 300 and 400, with y growing downwards. From y 150 the floor at
// 100 is only 50 away, yet the one at 300 wins because it is below. No room spans x 150, so there
// the answer is null.
TEST_F(MapLookup, nearestFloorPrefersFloorsBelowThePoint) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    auto high = addBox(m, 0, 100, 0, 100);
    auto low = addBox(m, 0, 100, 100, 300);
    auto lower = addBox(m, 0, 100, 300, 400);
    addBox(m, 200, 300, 0, 50); // its floor does not span x 50
    EXPECT_EQ(m.roomWithNearestFloor(50, 150), low);
    EXPECT_EQ(m.roomWithNearestFloor(50, 300), low); // a floor at the point counts as below
    EXPECT_EQ(m.roomWithNearestFloor(50, 50), high);
    EXPECT_EQ(m.roomWithNearestFloor(50, 500), lower); // nothing below: the nearest above
    EXPECT_EQ(m.roomWithNearestFloor(150, 50), nullptr);
}

using MapDoors = MapTest;

// The second call, with the rooms swapped, finds the existing door and only changes its perm from
// 40 to 70; first and second keep the order of the first call. The door refers to its rooms
// weakly, so it does not keep them alive. A door from a room to itself is one more entry in that
// room's own list.
TEST_F(MapDoors, oneDoorServesBothRooms) {
    MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
    auto a = addBox(m, 0, 100, 0, 100);
    auto b = addBox(m, 100, 200, 0, 100);
    Map::setDoor(a, b, 40);
    Map::setDoor(b, a, 70);
    ASSERT_EQ(a->doors.size(), 1u);
    ASSERT_EQ(b->doors.size(), 1u);
    auto door = a->doors.begin()->second;
    EXPECT_EQ(door, b->doors.begin()->second);
    EXPECT_EQ(door->perm, 70);
    EXPECT_EQ(door->first.lock(), a);
    EXPECT_EQ(door->second.lock(), b);

    Map::setDoor(a, a, 30);
    EXPECT_EQ(a->doors.size(), 2u);
    EXPECT_EQ(a->doors[a]->perm, 30);
}

// Gives the world a temporary data directory with a Backgrounds folder, so that metarooms load
// small pictures written by each test.
class MapBackgrounds : public MapTest {
protected:
    void SetUp() override {
        // The base fixture saved the data directories when it was constructed, so replacing them
        // here is undone by its TearDown.
        MapTest::SetUp();
        world.dataDirectories = {dir.path};
        std::filesystem::create_directories(dir.path / "Backgrounds");
    }
    // Sizes are in blocks of 128 x 128 pixels: 2 by 1 blocks make a picture 256 wide and 128 high.
    // The name goes into the path as it is, so it can also lead out of Backgrounds.
    void addBlk(const std::string& name, unsigned wb, unsigned hb) {
        std::vector<uint16_t> picture(wb * 128 * hb * 128, 0x1234);
        testsupport::writeFile(dir.path / "Backgrounds" / (name + ".blk"),
                               testsupport::blkFile(wb, hb, picture));
    }
    testsupport::TempDir dir{"map"};
};

TEST_F(MapBackgrounds, theFirstBackgroundIsTheDefaultAndSetsTheFullSize) {
    addBlk("b", 2, 1);
    addBlk("A", 1, 1);
    addBlk("a", 1, 1);
    auto m = std::make_unique<MetaRoom>(0, 0, 1000, 600, "b");
    m->addBackground("A");
    m->addBackground("a");
    // Names come back sorted by character code, capitals first, and not in the order they were
    // added. The default is still "b", the one given to the constructor, and its 2 x 1 blocks set
    // the full size; the later, smaller pictures leave it alone.
    EXPECT_EQ(m->backgroundNames(), (std::vector<std::string>{"A", "a", "b"}));
    ASSERT_TRUE(m->defaultBackground);
    EXPECT_EQ(m->defaultBackground, m->getBackground("b"));
    EXPECT_EQ(m->getBackground(""), m->defaultBackground);
    EXPECT_EQ(m->getBackground("c"), nullptr);
    EXPECT_EQ(m->fullwidth, 256u);
    EXPECT_EQ(m->fullheight, 128u);

    auto before = m->getBackground("a");
    m->addBackground("a");
    EXPECT_EQ(m->getBackground("a"), before); // not loaded again
}

// No file named "x" is written, so the image passed in is used directly. The full size then comes
// from the metaroom's 640 x 480, not from a picture as it does for a loaded background.
TEST_F(MapBackgrounds, aGivenImageIsSizedAsTheMetaroom) {
    auto image = std::make_shared<creaturesImage>("x", if_16bit_565, std::vector<std::vector<uint8_t>>{{}},
                                                  std::vector<uint16_t>{0}, std::vector<uint16_t>{0});
    MetaRoom m(0, 0, 640, 480, "x", image);
    EXPECT_EQ(m.defaultBackground, image);
    EXPECT_EQ(m.fullwidth, 640u);
    EXPECT_EQ(m.fullheight, 480u);
}

// A failed lookup prints to stderr and does not throw. The file behind "../Images/escape" does
// exist, so it is refused for its name and not for being absent. Failures do not count as the
// first background: "real" is the fourth name tried and still becomes the default, setting the
// width to 128.
TEST_F(MapBackgrounds, aMissingOrUnsafeNameIsNotRecorded) {
    addBlk("real", 1, 1);
    std::filesystem::create_directories(dir.path / "Images");
    addBlk("../Images/escape", 1, 1); // lands in Images/ beside Backgrounds/
    testing::internal::CaptureStderr();
    MetaRoom m(0, 0, 100, 100, "missing");
    m.addBackground("../Images/escape");
    m.addBackground("sub/real");
    m.addBackground("real");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("couldn't find the sprite 'missing'"), std::string::npos);
    EXPECT_NE(err.find("couldn't find the sprite '../Images/escape'"), std::string::npos);
    EXPECT_EQ(m.backgroundNames(), std::vector<std::string>{"real"});
    EXPECT_EQ(m.defaultBackground, m.getBackground("real"));
    EXPECT_EQ(m.fullwidth, 128u);
}

// An empty name means no background to the constructor, but addBackground treats it as a failed
// check and throws.
TEST_F(MapBackgrounds, anEmptyNameFails) {
    MetaRoom m(0, 0, 100, 100, "");
    EXPECT_TRUE(m.backgrounds.empty());
    try {
        m.addBackground("");
        FAIL() << "no exception";
    } catch (const caosException& e) {
        // The whole message has to match, with any digits accepted as the line number so that
        // edits to MetaRoom.cpp do not break the test.
        EXPECT_TRUE(
            std::regex_match(e.what(), std::regex(R"(!back\.empty\(\) thrown from MetaRoom\.cpp:\d+)")))
            << e.what();
    }
}

} // namespace
