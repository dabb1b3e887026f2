// The map commands run as CAOS: metarooms, rooms, geometry queries, doors and the CA commands.
#include "world/mapFixture.h"

#include "support/caos/caosRunner.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"

namespace {

// Runs short CAOS scripts against one shared world and compares the text they print with the
// expected answer; some tests then look at the rooms, doors and rate tables directly. The world
// outlives a single script, so within a test a later script builds on the metarooms, rooms and id
// counters that earlier ones left, and the order of the calls matters. Arguments that must be
// refused go through failedCheck, which is given the text of the condition expected to fail.
// Printed values have no separator of their own, so an expected "012" is three answers in a row.
// The derived fixtures add background files or a row of rooms.
class CaosMap : public MapTest {
protected:
    static std::string c3(const std::string& text) { return runCaos("c3", text); }
};

// Metarooms and the whole map.

TEST_F(CaosMap, mapSizeIsKeptAsGiven) {
    EXPECT_EQ(c3("mapd 8000 1200 outv mapw outs \" \" outv maph"), "8000 1200");
    // Fractions are rounded, 10.5 giving 11, and a negative size is neither refused nor raised to
    // 0.
    EXPECT_EQ(c3("mapd 10.5 -2 outv mapw outs \" \" outv maph"), "11 -2");
}

TEST_F(CaosMap, metaroomAndRoomIdsFollowTheirBases) {
    EXPECT_EQ(c3("outv addm 0 0 100 100 \"\" outs \" \" outv addm 100 0 100 100 \"\""), "0 1");
    // The world still holds metarooms 0 and 1, so base 0 gives 2.
    EXPECT_EQ(c3("brmi 0 0 outv addm 0 0 10 10 \"\""), "2");
    // The first number of BRMI is the base for metarooms and the second the base for rooms, hence
    // metaroom 10 with rooms 100 and 101.
    EXPECT_EQ(c3("brmi 10 100 outv addm 0 0 10 10 \"\" outs \" \" outv addr 0 0 5 0 0 5 5 outs \" \" "
                 "outv addr 10 0 5 0 0 5 5"),
              "10 100 101");
    // Id 10 is taken by now, so the same base yields 11.
    EXPECT_EQ(c3("brmi 10 0 outv addm 0 0 10 10 \"\""), "11");
}

TEST_F(CaosMap, theOtherC2eGamesHaveTheSameCommands) {
    for (const char* dialect : {"cv", "sm"}) {
        clearMap();
        // The expected "30" is room type 3 followed by room id 0 from GRAP.
        EXPECT_EQ(runCaos(dialect,
                          "mapd 100 100 setv va00 addm 0 0 100 100 \"\" setv va01 addr va00 0 10 0 0 10 10 "
                          "rtyp va01 3 door va01 va01 20 rate 3 0 1 0 0 prop va01 0 0.5 "
                          "outv rtyp va01 outv grap 5 5 outs \" \" outv prop va01 0"),
                  "30 0.500000")
            << dialect;
    }
}

TEST_F(CaosMap, roomIdsCountOnAcrossMetaroomsAndAreNotUsedUpByFailures) {
    EXPECT_EQ(
        c3("setv va00 addm 0 0 100 100 \"\" setv va01 addm 100 0 100 100 \"\" "
           "outv addr va00 0 10 0 0 10 10 outv addr va01 100 110 0 0 10 10 outv addr va00 0 10 0 0 10 10"),
        "012");
    EXPECT_TRUE(failedCheck(c3("outv addr 7 0 10 0 0 10 10"), "m"));
    // Three rooms took ids 0 to 2, so getting 3 here shows that the refused ADDR used none up.
    EXPECT_EQ(c3("outv addr 0 0 10 0 0 10 10"), "3");
    // BRMI can hand out an id again; lookups by id find the room added first.
    EXPECT_EQ(c3("brmi 5 1 outv addr 1 150 160 50 50 60 60 outs \" \" outs rloc 1"), "1 100 110 0 0 10 10");
}

class CaosBackgrounds : public CaosMap {
protected:
    void SetUp() override {
        CaosMap::SetUp();
        // Backgrounds are looked up by name below the data directories, so the list is replaced
        // with the temporary one to keep other files out of the result.
        world.dataDirectories = {dir.path};
        std::filesystem::create_directories(dir.path / "Backgrounds");
        // One block of 128 by 128 pixels, which is why a metaroom using it is expected to be 128
        // wide.
        std::vector<uint16_t> picture(128 * 128, 0x0421);
        for (const char* name : {"b", "A", "a", "escape"})
            testsupport::writeFile(dir.path / "Backgrounds" / (std::string(name) + ".blk"),
                                   testsupport::blkFile(1, 1, picture));
    }
    // GoogleTest makes a new fixture object for each test, so files one test adds here do not
    // reach the next.
    testsupport::TempDir dir{"mapcaos"};
};

TEST_F(CaosBackgrounds, backgroundsAreListedInByteOrder) {
    // "A" comes before "a" because upper case letters have the lower byte values, and "b", given
    // to both ADDM and ADDB, is listed once.
    EXPECT_EQ(
        c3("setv va00 addm 0 0 800 600 \"b\" addb va00 \"A\" addb va00 \"a\" addb va00 \"b\" outs bkds va00"),
        "A,a,b");
    MetaRoom* m = world.map.getMetaRoom(0);
    ASSERT_NE(m, nullptr);
    // The background named in ADDM stays the default although others were added later and sort
    // before it.
    EXPECT_EQ(m->defaultBackground, m->getBackground("b"));
    // The width comes from the picture, not from the 800 passed to ADDM.
    EXPECT_EQ(m->fullwidth, 128u);
    EXPECT_EQ(c3("setv va00 addm 0 0 800 600 \"\" outs bkds va00 outs \"|\" addb va00 \"a\" outs bkds va00"),
              "|a");
}

TEST_F(CaosBackgrounds, backgroundNamesStayInsideTheBackgroundsDirectory) {
    std::filesystem::create_directories(dir.path / "Images");
    // A readable picture really lies where the two Images names point, so the empty list is due to
    // how names are resolved and not to a bad file.
    std::filesystem::copy_file(dir.path / "Backgrounds" / "escape.blk", dir.path / "Images" / "outside.blk");
    testing::internal::CaptureStderr();
    EXPECT_EQ(c3("setv va00 addm 0 0 800 600 \"../Images/outside\" addb va00 \"..\\\\Images\\\\outside\" "
                 "addb va00 \"/escape\" addb va00 \"nowhere\" outs bkds va00"),
              "");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("imageGallery couldn't find the sprite '../Images/outside'"), std::string::npos)
        << err;
    // No name led to a picture, so there is no default either.
    EXPECT_EQ(world.map.getMetaRoom(0)->defaultBackground, nullptr);
}

TEST_F(CaosBackgrounds, aDamagedBackgroundIsReportedAndTheMetaroomKept) {
    // A valid file cut to half its bytes: it is found by name, but reading it fails part way.
    std::vector<uint8_t> whole = testsupport::blkFile(1, 1, std::vector<uint16_t>(128 * 128, 0x0421));
    testsupport::writeFile(dir.path / "Backgrounds" / "cut.blk",
                           std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    testing::internal::CaptureStderr();
    // ADDM still returns id 0 after the failed read, and the later ADDB of a good picture works on
    // that metaroom.
    EXPECT_EQ(c3("setv va00 addm 0 0 800 600 \"cut\" outv va00 outs \" \" addb va00 \"cut\" addb va00 \"a\" "
                 "outs bkds va00"),
              "0 a");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("MetaRoom: couldn't read the background 'cut': "), std::string::npos) << err;
    EXPECT_NE(err.find("cut"), err.rfind("cut")) << "the reader's error names the file: " << err;
    MetaRoom* m = world.map.getMetaRoom(0);
    ASSERT_NE(m, nullptr);
    // The unreadable picture did not become the default; the first one that loaded did.
    EXPECT_EQ(m->defaultBackground, m->getBackground("a"));
}

TEST_F(CaosBackgrounds, addbChecksTheMetaroomAndTheName) {
    EXPECT_TRUE(failedCheck(c3("addb 3 \"a\""), "m"));
    // This condition is checked in the metaroom's own source file rather than in the command's, so
    // the file name is passed too.
    EXPECT_TRUE(
        failedCheck(c3("setv va00 addm 0 0 10 10 \"\" addb va00 \"\""), "!back.empty()", "MetaRoom.cpp"));
    EXPECT_TRUE(failedCheck(c3("outs bkds 9"), "m"));
}

TEST_F(CaosMap, delmAndDelrCheckTheIdAndChangeNothing) {
    // After DELM and DELR the queries still answer: metaroom 0 at the point, its rectangle 100 200
    // 1000 600, its room list 0, room 0 at the point, then the room's six coordinates.
    EXPECT_EQ(c3("setv va00 addm 100 200 1000 600 \"\" setv va01 addr va00 100 200 200 200 300 300 "
                 "delm va00 delr va01 outv gmap 150 250 outs \" \" outs mloc va00 outs \" \" outs erid va00 "
                 "outs \" \" outv grap 150 250 outs \" \" outs rloc va01"),
              "0 100 200 1000 600 0 0 100 200 200 200 300 300");
    EXPECT_TRUE(failedCheck(c3("delm 5"), "r"));
    EXPECT_TRUE(failedCheck(c3("delr 5"), "r"));
    EXPECT_TRUE(failedCheck(runCaos("c2", "delr 5"), "r"));
}

TEST_F(CaosMap, eridListsTheRoomsInTheOrderAdded) {
    // Ids 4, 7 and 5 come back unsorted. A metaroom without rooms prints nothing, and so does -1,
    // whereas the unknown id 3 below fails.
    EXPECT_EQ(c3("setv va00 addm 0 0 100 100 \"\" outs erid va00 outs \"|\" brmi 1 4 setv va01 addr va00 0 "
                 "10 0 0 10 10 "
                 "brmi 1 7 setv va01 addr va00 0 10 0 0 10 10 brmi 1 5 setv va01 addr va00 0 10 0 0 10 10 "
                 "outs erid va00 outs \"|\" outs erid -1 outs \"|\""),
              "|4 7 5||");
    EXPECT_TRUE(failedCheck(c3("outs erid 3"), "m"));
}

TEST_F(CaosMap, gmapFindsTheFirstMetaroomThatHoldsThePointTruncated) {
    // Both metarooms include their edges, so x 100 belongs to each and the first one wins.
    // Truncation turns 100.9 into 100, still metaroom 0, and -0.5 into 0, which is inside; 101 is
    // the first x that gives metaroom 1, and 201 lies past its far edge at 200.
    EXPECT_EQ(c3("setv va00 addm 0 0 100 100 \"\" setv va01 addm 100 0 100 100 \"\" "
                 "outv gmap 100 50 outv gmap 100.9 50 outv gmap 101 50 outv gmap 200 100 outs \" \" "
                 "outv gmap -0.5 0 outs \" \" outv gmap -1 0 outs \" \" outv gmap 201 0"),
              "0011 0 -1 -1");
}

TEST_F(CaosMap, mlocGivesTheRectangle) {
    EXPECT_EQ(c3("outs mloc addm 100 200 1000 600 \"\""), "100 200 1000 600");
    EXPECT_TRUE(failedCheck(c3("outs mloc 1"), "r"));
}

TEST_F(CaosMap, mapkEmptiesTheMapButKeepsItsSizeAndIdBases) {
    // The next metaroom and the next room both get id 1 although the map is empty, so ids saved
    // before MAPK do not come to mean new rooms.
    EXPECT_EQ(
        c3("mapd 500 400 setv va00 addm 0 0 100 100 \"\" setv va01 addr va00 0 10 0 0 10 10 mapk "
           "outv gmap 5 5 outs \" \" outv grap 5 5 outs \" \" outv mapw outs \" \" outv maph outs \" \" "
           "outv addm 0 0 100 100 \"\" outs \" \" outv addr 1 0 10 0 0 10 10"),
        "-1 -1 500 400 1 1");
}

TEST_F(CaosMap, dmapSetsTheDebugMap) {
    EXPECT_EQ(c3("dmap 2"), "");
    EXPECT_TRUE(world.showDebugMap);
    EXPECT_EQ(c3("dmap 0"), "");
    EXPECT_FALSE(world.showDebugMap);
    EXPECT_EQ(runCaos("c2", "sys: dmap 1"), "");
    EXPECT_TRUE(world.showDebugMap);
}

TEST_F(CaosMap, wrapIsAVariableOfTheMetaroom) {
    // The flag holds 0 or 1: 5 is stored as 1 and 0.4 as 0. ADDV reads that 0, adds 1 and writes
    // the flag back.
    EXPECT_EQ(c3("setv va00 addm 0 0 100 100 \"\" outv wrap va00 setv wrap va00 5 outv wrap va00 "
                 "setv wrap va00 0.4 outv wrap va00 addv wrap va00 1 outv wrap va00"),
              "0101");
    EXPECT_TRUE(failedCheck(c3("outv wrap 3"), "mr"));
    EXPECT_TRUE(failedCheck(c3("setv wrap 3 1"), "mr"));

    // The older games have WRAP too, on the one metaroom (here the one made above).
    for (const char* dialect : {"c1", "c2"}) {
        EXPECT_EQ(runCaos(dialect, "setv wrap 0 1 outv wrap 0"), "1") << dialect;
        EXPECT_TRUE(world.map.getMetaRoom(0)->wraps);
        // Both dialects use the same metaroom, so the flag is cleared to make the next one set it
        // for itself.
        world.map.getMetaRoom(0)->wraps = false;
    }
}

// Rooms and their geometry.

TEST_F(CaosMap, addrPutsEachPairOfEdgesInOrder) {
    // The pairs are the two x values, the two heights at the left and the two at the right. 200
    // 100 becomes 100 200, the left heights 50 and 20 become 20 and 50, and the right ones 60 and
    // 10 become 10 and 60. The result lists both upper heights before both lower ones.
    EXPECT_EQ(c3("setv va00 addm 0 0 1000 1000 \"\" outs rloc addr va00 200 100 50 60 20 10"),
              "100 200 20 10 50 60");
    EXPECT_TRUE(failedCheck(c3("outs rloc 7"), "r"));
}

TEST_F(CaosMap, grapFindsTheRoomAddedFirstOnSharedEdges) {
    // Unlike GMAP, GRAP keeps the fraction: x 100 is on the shared wall and gives room 0, but
    // 100.5 is already room 1, and likewise y 100.5 is room 2. A point in the metaroom but in no
    // room gives -1, as does one outside.
    EXPECT_EQ(c3("setv va00 addm 0 0 1000 1000 \"\" "
                 "setv va01 addr va00 0 100 0 0 100 100 "     // upper left
                 "setv va02 addr va00 100 200 0 0 100 100 "   // upper right, sharing the wall at x 100
                 "setv va03 addr va00 0 100 100 100 200 200 " // below the upper left, sharing its floor
                 "outv grap 100 50 outv grap 100.5 50 outv grap 50 100 outv grap 50 100.5 outs \" \" "
                 "outv grap 500 500 outs \" \" outv grap 2000 50"),
              "0102 -1 -1");
}

TEST_F(CaosMap, roomTypesDefaultToZero) {
    // Reading the type of an unknown room gives -1, while setting it fails.
    EXPECT_EQ(c3("setv va00 addm 0 0 1000 1000 \"\" setv va01 addr va00 0 100 0 0 100 100 "
                 "outv rtyp va01 outs \" \" outv rtyp 9 outs \" \" rtyp va01 12 outv rtyp va01"),
              "0 -1 12");
    EXPECT_TRUE(failedCheck(c3("rtyp 9 1"), "room"));
}

TEST_F(CaosMap, hirpAndLorpGiveTheRoomItself) {
    // The CA index may be 0 to 19 and is checked, but the answer is the given room whatever the
    // index.
    EXPECT_EQ(c3("setv va00 addm 0 0 1000 1000 \"\" brmi 1 5 setv va01 addr va00 0 100 0 0 100 100 "
                 "outv hirp 5 3 0 outs \" \" outv lorp 5 19 2"),
              "5 5");
    for (const char* text : {"outv hirp 5 20 0", "outv hirp 5 -1 0", "outv lorp 5 20 0"})
        EXPECT_TRUE(failedCheck(c3(text), "0 <= caindex && caindex <= 19")) << text;
    EXPECT_TRUE(failedCheck(c3("outv hirp 6 0 0"), "r"));
}

TEST_F(CaosMap, directionConstants) {
    // These are the numbers GRID accepts as a direction.
    EXPECT_EQ(c3("outv left outv rght outv _up_ outv down"), "0123");
}

// Doors and links.

class CaosDoors : public CaosMap {
protected:
    // Rooms 0 to 5 stand in a row, room i from x 100i to 100i + 100, neighbours sharing a wall. No
    // doors are made, so each test starts from closed walls without an entry in any door table.
    void SetUp() override {
        CaosMap::SetUp();
        MetaRoom& m = addMetaRoom(0, 0, 1000, 1000);
        for (int i = 0; i < 6; i++)
            addBox(m, uint32_t(i * 100), uint32_t(i * 100 + 100), 0, 100);
    }
    // Looks in the table of room a alone, so a test asks both ways round to see that the two rooms
    // agree. Room a must exist; the result is null if it has no door to b.
    static std::shared_ptr<RoomDoor> door(int a, int b) {
        auto ra = world.map.getRoom(a), rb = world.map.getRoom(b);
        auto it = ra->doors.find(rb);
        return it == ra->doors.end() ? nullptr : it->second;
    }
};

TEST_F(CaosDoors, aDoorIsOneObjectSharedByItsRooms) {
    // The second command names the rooms the other way round. It changes the existing door to 70
    // instead of adding one, and the door's first room remains room 1.
    EXPECT_EQ(c3("door 1 2 40 door 2 1 70"), "");
    ASSERT_NE(door(1, 2), nullptr);
    EXPECT_EQ(door(1, 2), door(2, 1));
    EXPECT_EQ(door(1, 2)->perm, 70);
    EXPECT_EQ(door(1, 2)->first.lock(), world.map.getRoom(1));
    EXPECT_EQ(world.map.getRoom(1)->doors.size(), 1u);

    // A door from a room to itself ends up as a single entry.
    EXPECT_EQ(c3("door 5 5 30"), "");
    EXPECT_EQ(world.map.getRoom(5)->doors.size(), 1u);
    EXPECT_EQ(door(5, 5)->perm, 30);
}

TEST_F(CaosDoors, permeabilityIsStoredModulo65536AndRounded) {
    // The value is not limited to 100: 150 is kept, -1 wraps to 65535 and 65536 to 0.
    const std::pair<const char*, int> cases[] = {
        {"150", 150}, {"-1", 65535}, {"40.5", 41}, {"40.4", 40}, {"65536", 0}};
    for (auto [perm, stored] : cases) {
        EXPECT_EQ(c3(std::string("door 1 2 ") + perm), "");
        EXPECT_EQ(door(1, 2)->perm, stored) << perm;
    }
}

TEST_F(CaosDoors, doorChecksTheFirstRoomFirst) {
    // Both rooms are missing here, so the name r1 in the failure shows which is looked up first.
    EXPECT_TRUE(failedCheck(c3("door 8 9 10"), "r1"));
    EXPECT_TRUE(failedCheck(c3("door 1 9 10"), "r2"));
    EXPECT_TRUE(failedCheck(c3("door 9 1 10"), "r1"));
    EXPECT_EQ(world.map.getRoom(1)->doors.size(), 0u);
}

TEST_F(CaosDoors, theDoorExpressionIsAlwaysMinusOne) {
    // An existing door, a missing one and unknown rooms all give -1, without any check failing.
    EXPECT_EQ(c3("door 1 2 40 outv door 1 2 outv door 1 3 outv door 8 9"), "-1-1-1");
}

TEST_F(CaosDoors, theOlderSetvDoorTakesThePermeabilityFirst) {
    // Permeability 40 comes first, then rooms 1 and 2; the final 7 has no effect on what is tested
    // here.
    EXPECT_EQ(runCaos("c2", "setv door 40 1 2 7"), "");
    ASSERT_NE(door(1, 2), nullptr);
    EXPECT_EQ(door(1, 2)->perm, 40);
    EXPECT_TRUE(failedCheck(runCaos("c2", "setv door 40 1 9 7"), "r2"));
}

TEST_F(CaosDoors, linksOnlyCheckTheirRooms) {
    // LINK stores nothing: the link reads back as 0 and no door appears.
    EXPECT_EQ(c3("link 1 2 50 outv link 1 2"), "0");
    EXPECT_EQ(world.map.getRoom(1)->doors.size(), 0u);
    EXPECT_TRUE(failedCheck(c3("link 1 99 50"), "one && two"));
    EXPECT_TRUE(failedCheck(c3("outv link 99 1"), "one && two"));
}

TEST_F(CaosDoors, aDoorOfFiftyStopsAMoverOfSixtyButNotOfFifty) {
    EXPECT_EQ(c3("door 1 2 50"), "");
    auto room = world.map.getRoom(1);
    WallCrossing out;
    // True means a wall stopped the move; out then holds the point, here the wall at x 200 between
    // rooms 1 and 2.
    EXPECT_TRUE(world.map.moveThroughRooms(Point(150, 50), Point(250, 50), room, out, 60));
    EXPECT_EQ(out.where, Point(200, 50));
    // The call takes the room by reference and moves it on as the path crosses doors, so the start
    // room is set again before the second try.
    room = world.map.getRoom(1);
    EXPECT_FALSE(world.map.moveThroughRooms(Point(150, 50), Point(250, 50), room, out, 50));
    EXPECT_EQ(room, world.map.getRoom(2));
}

// Room cellular automata.

TEST_F(CaosMap, rateFillsTheTableAndReplacesEntries) {
    // The second RATE for 7 and 25 replaces all three numbers of the first. The values are not
    // limited, as the diffusion of 3 shows, and room type -1 is kept under the unsigned key
    // 0xFFFFFFFF.
    EXPECT_EQ(c3("rate 7 25 0.5 0.1 0.2 rate 7 25 0.25 0.75 1 rate -1 3 1 2 3"), "");
    ASSERT_EQ(world.caRates.size(), 2u);
    const CARates& r = world.caRates.at(7).at(25);
    EXPECT_FLOAT_EQ(r.gain, 0.25f);
    EXPECT_FLOAT_EQ(r.loss, 0.75f);
    EXPECT_FLOAT_EQ(r.diffusion, 1.0f);
    EXPECT_FLOAT_EQ(world.caRates.at(0xFFFFFFFFu).at(3).diffusion, 3.0f);
}

TEST_F(CaosDoors, propSetsAndReadsLevels) {
    // A level above 1 is cut to 1, but one below 0 is refused. Room -1 reads as 0, yet writing to
    // it fails, as does reading the unknown room 9.
    EXPECT_EQ(
        c3("prop 3 0 1.7 outv prop 3 0 outs \" \" prop 3 19 0.25 outv prop 3 19 outs \" \" outv prop -1 5"),
        "1.000000 0.250000 0.000000");
    EXPECT_TRUE(failedCheck(c3("prop 3 0 -0.1"), "0.0f <= cavalue"));
    EXPECT_TRUE(failedCheck(c3("prop 3 20 0.5"), "0 <= caindex && caindex <= 19"));
    EXPECT_TRUE(failedCheck(c3("prop -1 0 0.5"), "room"));
    EXPECT_TRUE(failedCheck(c3("outv prop 3 -1"), "0 <= caindex && caindex <= 19"));
    EXPECT_TRUE(failedCheck(c3("outv prop 9 0"), "room"));
    EXPECT_FLOAT_EQ(world.map.getRoom(3)->ca[0], 1.0f);
}

TEST_F(CaosMap, caclChecksItsArgumentsLastFirstAndDocaReadsOne) {
    EXPECT_EQ(c3("cacl 2 15 1000 3 doca 10"), "");
    // Each script also has the bad family 256, so a failure naming another condition shows that it
    // is checked before the family.
    const std::pair<const char*, const char*> cases[] = {
        {"cacl 256 0 0 20", "0 <= caindex && caindex <= 19"},
        {"cacl 256 0 65536 3", "0 <= species && species <= 65535"},
        {"cacl 256 -1 0 3", "0 <= genus && genus <= 255"},
        {"cacl 256 0 0 3", "0 <= family && family <= 255"},
    };
    for (auto [text, condition] : cases)
        EXPECT_TRUE(failedCheck(c3(text), condition)) << text;
}

// A bootstrap-like script builds a world whose rooms answer and tick as their rates say.
TEST_F(CaosBackgrounds, aBootstrapBuildsAMapThatTicks) {
    const char* bootstrap = R"(
        mapd 100000 10000
        setv va00 addm 0 0 2000 1000 "b"
        addb va00 "a"
        addb va00 "A"
        setv va01 addm 2000 0 1000 1000 "a"
        setv va10 addr va00 0 500 100 100 400 400
        setv va11 addr va00 500 1000 100 200 400 500
        setv va12 addr va01 2000 2500 0 0 300 300
        rtyp va10 1
        rtyp va11 1
        rtyp va12 2
        door va10 va11 50
        rate 1 3 0.5 0.1 0
        rate 1 0 1 0 1
        rate 2 0 1 0 0
        prop va10 3 0.4
    )";
    EXPECT_EQ(c3(bootstrap), "");
    // x 2000 is on the edge shared by the metarooms and gives 0, 2001 gives 1. Room 1 has a floor
    // sloping from 400 to 500, so at x 750 it lies at 450 and the point tested is exactly on it.
    EXPECT_EQ(c3("outv gmap 2000 10 outv gmap 2001 10 outs \" \" outv grap 500 300 outv grap 750 450 "
                 "outv grap 2100 100 outs \" \" outs rloc 1 outs \" \" outs bkds 0 outs \" \" outs bkds 1 "
                 "outs \" \" outs erid 0"),
              "01 012 500 1000 100 200 400 500 A,a,b a 0 1");

    // No agents emit here, so the amounts they would have fed in are written by hand before the
    // tick uses them.
    world.map.getRoom(0)->caIncoming[3] = 0.8f;
    world.map.getRoom(0)->caIncoming[0] = 0.1f;
    world.map.getRoom(1)->caIncoming[0] = 0.8f;
    world.map.getRoom(2)->caIncoming[0] = 0.5f;
    world.map.tick();
    // Level 3 of room 0 loses a tenth of 0.4, leaving 0.36, then goes half way to the incoming
    // 0.8, giving 0.58. Level 0 of room 1 becomes 0.8, and half of it passes the door of 50,
    // lifting room 0 from 0.1 to 0.4. Room 2 has no door and just takes its 0.5.
    EXPECT_EQ(c3("outv prop 0 3 outs \" \" outv prop 0 0 outs \" \" outv prop 1 0 outs \" \" outv prop 2 0"),
              "0.580000 0.400000 0.800000 0.500000");
}

} // namespace
