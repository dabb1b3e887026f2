// The saved-world reader: archive strings, object references and their slots, the file
// layout, every class body of both games with its checks, and broken files of every kind
// refused without touching the world.
#include "world/sfcFixture.h"

#include <sstream>
#include <string>
#include <vector>

using namespace sfctest;

namespace {

// Gives the tests two ways in. Those of single reading functions attach bytes to the `file` member
// and call its functions directly; the others pass a whole saved world through the inherited
// readSfc or readError, which make a new SFCFile for each call.
class SfcReader : public SfcTest {
protected:
    SFCFile file;

    /// Gives the bytes to `file` for its reading functions.
    void attach(const std::string& bytes) {
        // A test may attach several times to the same file. Reading then starts again at the first
        // of the new bytes, whatever the earlier reads left over.
        std::istringstream in(bytes);
        file.attach(in);
    }

    /// The error of reading one object reference of `reqtype`, or "no error".
    std::string refError(unsigned int reqtype) {
        // The object itself is dropped, as the caller wants just the text of the failure; a null
        // reference counts as "no error" too.
        return errorOf([&] { file.readObject(reqtype); });
    }
};

/// A door body: openness, other room, the zero that ends it.
std::string doorBody(uint8_t openness, uint16_t other) {
    // Five bytes, low byte first: doorBody(30, 4) gives 1e 04 00 00 00. A nonzero value in the
    // last two fails the door's own check.
    Archive a;
    a.u8(openness).u16(other).u16(0);
    return a.bytes;
}

/// The error of the world, or "no error", checking that a refused file left the world alone.
testing::AssertionResult refusedUntouched(const std::string& error, const std::string& expected) {
    // The error text is compared first, so a wrong message is reported as such even if the world
    // was changed as well.
    if (error != expected)
        return testing::AssertionFailure() << "got \"" << error << "\", expected \"" << expected << "\"";
    // Agents, metarooms and queued script events stand for the world here. The test must start
    // with none of them, or a properly refused file would be reported as a change.
    if (!world.agents.empty() || world.map.getMetaRoomCount() != 0 || !world.scriptEventQueue.empty())
        return testing::AssertionFailure() << "the world was changed";
    return testing::AssertionSuccess();
}

} // namespace

TEST_F(SfcReader, StringsCarryTheirLengthInOneTwoOrFourBytes) {
    struct Case {
        size_t length;
        std::string header;
    };
    // A length up to 254 fits the first byte. The byte ff announces two more bytes, and ff ff in
    // those announces four more. So 300 = 0x012c is ff 2c 01, and 70000 = 0x00011170 is ff ff ff
    // 70 11 01 00.
    const Case cases[] = {
        {0, std::string(1, '\0')},
        {254, "\xfe"},
        {300, std::string("\xff\x2c\x01", 3)},
        {70000, std::string("\xff\xff\xff\x70\x11\x01\x00", 7)},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        // The different last character shows up a string that was read one byte short or shifted,
        // which a run of equal letters could hide.
        if (c.length > 0)
            text[c.length - 1] = 'y';
        Archive a;
        a.string(text);
        // This checks the test writer, not the reader: without it, a writer and a reader that
        // shared the same wrong header would still agree with each other.
        ASSERT_EQ(a.bytes.substr(0, c.header.size()), c.header) << c.length;
        // The string is read exactly: a byte after it is left for the next read.
        attach(a.bytes + "Z");
        EXPECT_EQ(file.readString(), text) << c.length;
        EXPECT_EQ(file.read8(), 'Z') << c.length;
    }
    // Zero bytes inside a string are kept.
    attach(std::string("\x03"
                       "a\0b",
                       4));
    // The explicit lengths keep std::string from stopping at the zero byte. The header above has a
    // literal of its own because \x03 followed directly by the letter a would be taken as the
    // single escape \x3a.
    EXPECT_EQ(file.readString(), std::string("a\0b", 3));
}

TEST_F(SfcReader, ValuesAreLittleEndianAndNeverReadPastTheEnd) {
    // The reads follow one another without alignment: one byte, then 02 03 as 0x0302, then 04 to
    // 07 as 0x07060504. That uses up the seven bytes, so one more read of a single byte must fail.
    attach(std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    EXPECT_EQ(file.read8(), 0x01);
    EXPECT_EQ(file.read16(), 0x0302);
    EXPECT_EQ(file.read32(), 0x07060504u);
    EXPECT_EQ(errorOf([&] { file.read8(); }), sfcFailure("bytesLeft() >= n", 118));

    // Three bytes are present and four are wanted, so both the number and the raw bytes are
    // refused rather than returned in part.
    attach("abc");
    EXPECT_EQ(errorOf([&] { file.read32(); }), sfcFailure("bytesLeft() >= n", 118));
    EXPECT_EQ(errorOf([&] { file.readBytes(4); }), sfcFailure("bytesLeft() >= n", 118));
    // A length past the end is refused before anything is taken.
    attach(std::string("\xff\xff\xff\xff\xff\xff\x7f", 7));
    // The seven bytes are nothing but header: ff, then ff ff, then the length 0x7fffffff. No byte
    // of text follows, so the length must be checked against what is left.
    EXPECT_EQ(errorOf([&] { file.readString(); }), sfcFailure("bytesLeft() >= n", 118));
}

TEST_F(SfcReader, NewClassesClassReferencesAndBackReferencesShareTheSlots) {
    Archive a;
    // The tag 0xFFFF brings in a new class: a word, the length of the name, the name, and then the
    // body of the first object of that class.
    a.u16(0xFFFF).u16(1).u16(5).raw("CDoor").raw(doorBody(30, 4));
    // The high bit marks a reference to a known class, and the rest is the slot number plus one.
    // 0x8001 therefore means the class in slot 0, and the body of another door follows.
    a.u16(0x8001).raw(doorBody(60, 5));
    // Without the high bit the tag refers back to an object, again as slot plus one: 2 is the
    // first door in slot 1. The tag 0 is a null. Neither has a body.
    a.u16(2).u16(0);
    attach(a.bytes);

    // The argument is the type number that the caller will accept; 3 is the number of CDoor.
    auto first = dynamic_cast<CDoor*>(file.readObject(3));
    auto second = dynamic_cast<CDoor*>(file.readObject(3));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::make_tuple(first->openness, first->otherroom), std::make_tuple(30, 4));
    EXPECT_EQ(std::make_tuple(second->openness, second->otherroom), std::make_tuple(60, 5));
    // Slot 0 is the class description, the doors took slots 1 and 2.
    ASSERT_EQ(file.storage.size(), 3u);
    EXPECT_EQ(file.storage[0], nullptr);
    EXPECT_EQ(file.storage[1].get(), first);
    EXPECT_EQ(file.storage[2].get(), second);
    // The class description has the type of its objects, although its storage entry is null. A
    // later class reference finds there which type of object it has to create.
    EXPECT_EQ(file.types, (std::vector<unsigned int>{3, 3, 3}));
    // The back reference must yield the same pointer, not a copy, since objects are compared by
    // address, as a call button with its lift.
    EXPECT_EQ(file.readObject(3), first);
    EXPECT_EQ(file.readObject(3), nullptr);
    EXPECT_EQ(file.bytesLeft(), 0u);
}

TEST_F(SfcReader, BrokenReferencesFailTheirChecks) {
    Archive doors;
    doors.u16(0xFFFF).u16(1).u16(5).raw("CDoor").raw(doorBody(30, 4));
    struct Case {
        std::string reference;
        unsigned int reqtype;
        std::string error;
    };
    // One door has been read before each reference, so slot 0 holds the class and slot 1 the door.
    // 0x8002 then names an object where a class is wanted, 0x8003 and 0x0003 name slot 2, which
    // does not exist, and 0x8000 names no slot, as the numbers start at 1. The type checks are
    // reached by asking for type 4 or 2 where the slot has type 3.
    const Case cases[] = {
        // A class reference to the first door.
        {std::string("\x02\x80", 2), 3, sfcFailure("!(storage[pid])", 201)},
        {std::string("\x00\x80", 2), 3, sfcFailure("pid < storage.size()", 200)},
        {std::string("\x03\x80", 2), 3, sfcFailure("pid < storage.size()", 200)},
        {std::string("\x03\x00", 2), 3, sfcFailure("pid < storage.size()", 190)},
        // Back to the class description, which holds no object.
        {std::string("\x01\x00", 2), 3, sfcFailure("temp", 193)},
        {std::string("\x02\x00", 2), 4, sfcFailure("validSFCType(types[pid], reqtype)", 191)},
        {std::string("\x01\x80", 2) + doorBody(1, 1), 2,
         sfcFailure("validSFCType(types[pid], reqtype)", 207)},
        {std::string("\xff\xff\x01\x00\x06\x00", 6) + "CHouse", 0,
         "SFCFile doesn't understand class name 'CHouse'!"},
        // The tag itself cut short.
        {std::string("\x02", 1), 3, sfcFailure("bytesLeft() >= n", 118)},
    };
    for (const Case& c : cases) {
        // A new file for each case keeps the slot numbers in the table true; reading on in a
        // shared file would add slots from one case to the next.
        SFCFile fresh;
        std::istringstream in(doors.bytes + c.reference);
        fresh.attach(in);
        // Reading the door is part of the setup, as it fills the two slots that the broken
        // references point at.
        ASSERT_NE(fresh.readObject(3), nullptr);
        EXPECT_EQ(errorOf([&] { fresh.readObject(c.reqtype); }), c.error)
            << testing::PrintToString(c.reference);
    }
}

TEST_F(SfcReader, AStreamThatHadFailedFailsTheFirstReference) {
    // Two zero bytes are a valid null reference, so the failed state of the stream is the sole
    // reason for an error here.
    std::istringstream in(std::string("\x00\x00", 2));
    in.setstate(std::ios::failbit);
    file.attach(in);
    EXPECT_EQ(refError(0), sfcFailure("!ourStream->fail()", 134));
    // An empty stream is a different case: it has not failed beforehand, so the error is the one
    // for missing bytes.
    EXPECT_EQ(readError(""), sfcFailure("bytesLeft() >= n", 118));
}

TEST_F(SfcReader, ValidTypesFollowTheRequestedKind) {
    struct Case {
        unsigned int type, reqtype;
        bool valid;
    };
    // Request 0 accepts both types tried with it. Request 100 accepts 6, 13, 14 and 100 itself,
    // but not 5. Request 6 accepts 6 and also 9, but neither 5 nor 10. The others tried want their
    // own number: 3 is refused for 4, and 8 and 9 are refused for each other.
    const Case cases[] = {
        {1, 0, true},   {14, 0, true},   {3, 3, true},    {3, 4, false}, {5, 100, false},
        {6, 100, true}, {13, 100, true}, {14, 100, true}, {6, 6, true},  {9, 6, true},
        {10, 6, false}, {5, 6, false},   {9, 8, false},   {8, 9, false}, {100, 100, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validSFCType(c.type, c.reqtype), c.valid) << c.type << " for " << c.reqtype;
}

TEST_F(SfcReader, AC2WorldReadsEveryClass) {
    SavedWorld w = everyKind();
    // The zero bytes stand before the object list. If they were not skipped, everything checked
    // after the rooms would be read three bytes off.
    w.zeros = 3;
    w.favouritePlace = "home";
    w.speeches = {"hello", "norn"};
    auto f = readSfc(sfcFile(w));
    EXPECT_EQ(f->version, 1u);
    ASSERT_NE(f->mapdata, nullptr);
    EXPECT_EQ(f->mapdata->background->filename, "back");
    ASSERT_EQ(f->mapdata->rooms.size(), 3u);
    CRoom* second = f->mapdata->rooms[1];
    EXPECT_EQ(std::make_tuple(second->id, second->left, second->top, second->right, second->bottom),
              std::make_tuple(1u, 1000, 0, 2000, 500));
    EXPECT_EQ(second->music, "Wood");
    ASSERT_EQ(second->doors[0].size(), 1u);
    EXPECT_EQ(second->doors[0][0]->otherroom, 0);
    EXPECT_EQ(f->mapdata->rooms[2]->floorpoints,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1000, 20}}));

    // The order is that of everyKind: ball, machine, cart, lift, the two call buttons, board and
    // hand. The indices below depend on it. Scenery is kept in a list of its own.
    ASSERT_EQ(f->objects.size(), 8u);
    EXPECT_NE(dynamic_cast<SFCSimpleObject*>(f->objects[0]), nullptr);
    EXPECT_NE(dynamic_cast<SFCCompoundObject*>(f->objects[1]), nullptr);
    EXPECT_NE(dynamic_cast<SFCVehicle*>(f->objects[2]), nullptr);
    auto lift = dynamic_cast<SFCLift*>(f->objects[3]);
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(lift->nobuttons, 2u);
    EXPECT_EQ(lift->floors[1], 300);
    for (int i : {4, 5}) {
        auto button = dynamic_cast<SFCCallButton*>(f->objects[static_cast<size_t>(i)]);
        ASSERT_NE(button, nullptr);
        // The button must point to the very lift at index 3 of the list. Object 4 serves floor 0
        // and object 5 floor 1, hence i - 4 below.
        EXPECT_EQ(button->ourLift, lift);
        EXPECT_EQ(button->liftid, i - 4);
    }
    auto board = dynamic_cast<SFCBlackboard*>(f->objects[6]);
    ASSERT_NE(board, nullptr);
    // The two words of the description come back in a table of fixed size: 48 entries in a c2
    // file, 16 in a c1 file.
    EXPECT_EQ(board->words.size(), 48u);
    EXPECT_EQ(board->words[1], std::make_pair(12u, std::string("pear")));
    EXPECT_EQ(board->colours, (std::array<uint32_t, 3>{1, 2, 3}));
    EXPECT_NE(dynamic_cast<SFCPointerTool*>(f->objects[7]), nullptr);
    ASSERT_EQ(f->scenery.size(), 1u);
    EXPECT_EQ(f->scenery[0]->species, 30);

    ASSERT_EQ(f->scripts.size(), 3u);
    EXPECT_EQ(std::make_tuple(f->scripts[2].family, f->scripts[2].genus, f->scripts[2].species,
                              f->scripts[2].eventno, f->scripts[2].data),
              std::make_tuple(2, 20, 3, 1, std::string("setv obv1 2")));
    EXPECT_EQ(std::make_tuple(f->scrollx, f->scrolly), std::make_tuple(40, 30));
    EXPECT_EQ(f->favplacename, "home");
    EXPECT_EQ(f->speechhistory, (std::vector<std::string>{"hello", "norn"}));
    ASSERT_EQ(f->macros.size(), 1u);
    EXPECT_EQ(f->macros[0]->owner, lift);
    EXPECT_EQ(f->macros[0]->script, "setv obv1 2");
    // Reading changes nothing in the world.
    EXPECT_TRUE(world.agents.empty());
    EXPECT_EQ(world.map.getMetaRoomCount(), 0u);
    // Scripts are kept in the file object for the time being. Installing them, like making agents
    // and rooms, is left to buildWorld, which this test does not call.
    EXPECT_TRUE(world.scriptorium->getScript(2, 20, 3, 1) == nullptr);
}

TEST_F(SfcReader, AC1WorldReadsInlineRoomsAndGroundLevels) {
    // SetUp chooses c2, and the reader refuses a file of a game other than the running one, so the
    // game must be switched before reading.
    useGame("c1");
    SavedWorld w = everyKind(false);
    // Type 2 is the highest that a c1 room may have; 3 is refused, although a c2 room may have it.
    w.rooms[1].type = 2;
    auto f = readSfc(sfcFile(w));
    EXPECT_EQ(f->version, 0u);
    ASSERT_EQ(f->mapdata->rooms.size(), 3u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(f->mapdata->rooms[i]->id, i);
    EXPECT_EQ(f->mapdata->rooms[1]->roomtype, 2u);
    EXPECT_EQ(f->mapdata->rooms[2]->top, 500);
    // The table has a fixed 261 entries even though everyKind gives three levels. The third, 420,
    // must still be at index 2.
    ASSERT_EQ(f->mapdata->groundlevels.size(), 261u);
    EXPECT_EQ(f->mapdata->groundlevels[2], 420);
    EXPECT_EQ(f->objects.size(), 8u);
    auto board = dynamic_cast<SFCBlackboard*>(f->objects[6]);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->words.size(), 16u);
    EXPECT_EQ(board->words[0], std::make_pair(11u, std::string("apple")));
    // A c1 object has just the three variables that were written, where a c2 object comes back
    // with 100.
    EXPECT_EQ(f->objects[0]->variables, (std::vector<uint32_t>{7, 8, 9}));
}

TEST_F(SfcReader, ObjectHeadsKeepEveryFieldOfTheirGame) {
    for (bool c2 : {false, true}) {
        useGame(c2 ? "c2" : "c1");
        SavedWorld w = oneRoom(c2);
        // Species 300 is 0x12c and does not fit one byte. A c2 file keeps it whole, while c1 keeps
        // the low byte, 300 & 0xFF = 44.
        Object o = simpleObject(300);
        o.family = 3;
        o.genus = 4;
        o.unid = 77;
        // The c2 value needs more than eight bits, which shows that the high part is read. The c1
        // value fits in a byte.
        o.attr = c2 ? 0x1C7 : 0xC7;
        o.actv = 2;
        o.gallery = {"ball", 3, 7};
        // The state must not exceed the reset value, or the timer check would refuse the file: 4
        // of 9 is allowed.
        o.tickReset = 9;
        o.tickState = 4;
        o.sound = "bell";
        o.variables = {1, 0xFFFFFFFF, 3};
        o.size = 5;
        o.range = 6;
        // Zero differs from the -1 that gravdata holds when a c1 file supplies no value, so the c2
        // result must come from the file.
        o.fall = 0;
        o.accg = 10;
        o.velx = -3;
        o.vely = 4;
        o.rest = 30;
        o.aero = 20;
        o.threat = 8;
        o.flags = 2;
        o.ownScripts = {{3, 4, 300, 1, "inst"}};
        w.objects = {o};
        auto f = readSfc(sfcFile(w));
        ASSERT_EQ(f->objects.size(), 1u);
        SFCObject* r = f->objects[0];
        SCOPED_TRACE(c2 ? "c2" : "c1");
        EXPECT_EQ(std::make_tuple(r->family, r->genus, r->species),
                  std::make_tuple(3, 4, c2 ? 300 : 300 & 0xFF));
        EXPECT_EQ(r->attr, o.attr);
        EXPECT_EQ(r->actv, 2);
        EXPECT_EQ(std::make_tuple(r->sprite->filename, r->sprite->noframes, r->sprite->firstimg),
                  std::make_tuple(std::string("ball"), 3u, 7u));
        EXPECT_EQ(std::make_tuple(r->tickreset, r->tickstate), std::make_tuple(9u, 4u));
        EXPECT_EQ(r->currentsound, "bell");
        ASSERT_EQ(r->variables.size(), c2 ? 100u : 3u);
        EXPECT_EQ(r->variables[1], 0xFFFFFFFFu);
        if (c2) {
            EXPECT_EQ(r->unid, 77u);
            EXPECT_EQ(std::make_tuple(r->size, r->range, r->gravdata, r->accg, r->velx, r->vely, r->rest,
                                      r->aero, r->threat, r->flags),
                      std::make_tuple(5, 6u, 0, 10, -3, 4, 30, 20, 8, 2));
        } else {
            // c1 keeps none of the physics values.
            EXPECT_EQ(std::make_tuple(r->unid, r->size, r->gravdata), std::make_tuple(0u, 0, -1));
        }
    }
}

TEST_F(SfcReader, EntitiesReadWhatTheirObjectNeeds) {
    SavedWorld w = oneRoom();
    Object simple = simpleObject(1);
    simple.entity.currentSprite = 5;
    simple.entity.imageOffset = 2;
    simple.entity.clicks = {4, 5, 6};
    simple.entity.carried = {{1, 2}, {-1, -1}};
    simple.entity.carry = {{3, 4}};
    simple.entity.animated = true;
    simple.entity.animFrame = 1;
    // The length 8 puts the zero and the letters behind it into the string. The reader must end
    // the animation at the zero, leaving "01R", and still pass over the rest.
    simple.entity.anim = std::string("01R\0junk", 8);
    Object compound = compoundObject(Kind::Compound, {10, 20});
    // Part 1 is moved because part 0 must stay at (0, 0), where the reader insists on it. Its relx
    // of 10 comes from compoundObject, which puts part i at 10 * i.
    compound.parts[1]->rely = 7;
    Object tree = simpleObject(2);
    tree.kind = Kind::Scenery;
    // Scenery takes no click messages from its file. The nonzero values here make sure that the
    // zeros expected below are not just the writer's own.
    tree.entity.clicks = {9, 9, 9};
    w.objects = {simple, compound};
    w.scenery = {tree};
    auto f = readSfc(sfcFile(w));

    SFCEntity* e = static_cast<SFCSimpleObject*>(f->objects[0])->entity;
    EXPECT_EQ(std::make_tuple(e->currsprite, e->imgoffset, e->zorder, e->x, e->y),
              std::make_tuple(5, 2, 500u, 10, 20));
    EXPECT_EQ(e->clickmsgs, (std::array<uint8_t, 3>{4, 5, 6}));
    EXPECT_EQ(e->carriedpoints, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {-1, -1}}));
    EXPECT_EQ(e->carrypoints, (std::vector<std::pair<int32_t, int32_t>>{{3, 4}}));
    EXPECT_TRUE(e->haveanim);
    EXPECT_EQ(e->animframe, 1);
    EXPECT_EQ(e->animstring, "01R");

    auto* c = static_cast<SFCCompoundObject*>(f->objects[1]);
    ASSERT_EQ(c->parts.size(), 2u);
    EXPECT_EQ(std::make_tuple(c->parts[1]->relx, c->parts[1]->rely, c->parts[1]->zorder),
              std::make_tuple(10, 7, 20u));

    SFCEntity* t = f->scenery[0]->entity;
    EXPECT_FALSE(t->haveanim);
    EXPECT_EQ(t->clickmsgs, (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(SfcReader, ANullPartKeepsItsEntryAndSkipsEightBytes) {
    SavedWorld w = oneRoom();
    Object o = compoundObject(Kind::Compound, {10, 20, 30, 40});
    // The null is put in the middle: part 0 may not be null, and a part after it shows whether
    // reading goes on at the right byte.
    o.parts[2].reset();
    o.functions = {1, 2, 3, 4, 5, 6};
    o.messages = {7, 8, 9, 10, 11, 12};
    o.functionFlags = {1, 0, 1, 0, 1, 0};
    w.objects = {o};
    auto f = readSfc(sfcFile(w));
    auto* c = static_cast<SFCCompoundObject*>(f->objects[0]);
    ASSERT_EQ(c->parts.size(), 4u);
    EXPECT_NE(c->parts[1], nullptr);
    EXPECT_EQ(c->parts[2], nullptr);
    // Skipping too few or too many bytes for the null would shift this part, and the distinct
    // function and message values after it.
    EXPECT_EQ(c->parts[3]->zorder, 40u);
    EXPECT_EQ(c->functions, (std::array<uint32_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(c->messages, (std::array<uint16_t, 6>{7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(c->functionflags, (std::array<uint8_t, 6>{1, 0, 1, 0, 1, 0}));
}

TEST_F(SfcReader, ANullAmongFiveRoomsReadsSixReferences) {
    SavedWorld w;
    for (uint32_t i = 0; i < 5; i++)
        w.rooms.push_back(room(i, 100 * i, 0, 100 * i + 100, 100));
    // The null stands before the room at index 2. It does not count towards the five rooms, so the
    // reader must go on to a sixth reference to find the last one.
    w.nullRoomsBefore = {2};
    w.objects = {simpleObject(1)};
    auto f = readSfc(sfcFile(w));
    ASSERT_EQ(f->mapdata->rooms.size(), 5u);
    EXPECT_EQ(f->mapdata->rooms[4]->id, 4u);
    // Slots: MapData's class and object, CGallery's class and object, CRoom's class and the
    // five rooms; the null took none, and the object list follows.
    ASSERT_GT(f->types.size(), 11u);
    // A class and its first object take a slot each and have the same type number, so 4 appears
    // six times for five rooms. The closing pair of 10s is SimpleObject. If the null had taken a
    // slot, that pair would begin one place later.
    EXPECT_EQ(std::vector<unsigned int>(f->types.begin(), f->types.begin() + 12),
              (std::vector<unsigned int>{1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 10, 10}));
}

TEST_F(SfcReader, ZeroBytesBeforeTheObjectListAreSkipped) {
    SavedWorld w = oneRoom();
    w.objects = {simpleObject(1)};
    // The list begins at the first nonzero byte. The count of one object is written 01 00 00 00,
    // so it starts with such a byte and is found after 0, 1 or 7 zeros alike.
    for (size_t zeros : {0, 1, 7}) {
        w.zeros = zeros;
        EXPECT_EQ(readSfc(sfcFile(w))->objects.size(), 1u) << zeros;
    }
}

TEST_F(SfcReader, TheFileMustBeOfTheRunningGame) {
    struct Case {
        const char* game;
        bool c2;
        std::optional<uint32_t> version;
        std::string error;
    };
    // Without a version the writer picks the one that belongs to the layout. The reader compares
    // it with the running game in both directions, so c3 is refused for a c2 file too. The version
    // 2 belongs to neither layout and fails a check of its own.
    const Case cases[] = {
        {"c2", false, std::nullopt, sfcFailure("engine.gametype == \"c1\"", 275)},
        {"c1", true, std::nullopt, sfcFailure("engine.gametype == \"c2\"", 277)},
        {"c3", true, std::nullopt, sfcFailure("engine.gametype == \"c2\"", 277)},
        {"c2", true, 2u, sfcFailure("(ver == 0) || (ver == 1)", 290)},
        {"c1", false, std::nullopt, "no error"},
    };
    for (const Case& c : cases) {
        useGame(c.game);
        SavedWorld w = oneRoom(c.c2);
        w.version = c.version;
        EXPECT_EQ(readError(sfcFile(w)), c.error) << c.game;
    }
}

TEST_F(SfcReader, EveryCheckOfTheClassBodiesHasItsTextAndLine) {
    struct Case {
        const char* what;
        bool c2;
        void (*breakIt)(SavedWorld&);
        std::string error;
    };
    // Each row spoils one detail of an everyKind world, where object 0 is the ball, 1 the machine,
    // 2 the cart and 3 the lift. The rows with "no error" mark the limits: values that are still
    // allowed, or that one game checks and the other accepts, such as room type 3 or a nonzero
    // word after a function message.
    const Case cases[] = {
        {"null background", true, [](SavedWorld& w) { w.nullBackground = true; },
         sfcFailure("background", 302)},
        {"c1 room type 3", false, [](SavedWorld& w) { w.rooms[0].type = 3; },
         sfcFailure("temp->roomtype < 3", 315)},
        {"c1 room type 2", false, [](SavedWorld& w) { w.rooms[0].type = 2; }, "no error"},
        {"door tail", true,
         [](SavedWorld& w) {
             // The third value replaces the zero word that ends a door.
             w.rooms[0].doors[0].push_back({50, 0, 1});
         },
         sfcFailure("read16() == 0", 366)},
        {"room marker", true, [](SavedWorld& w) { w.rooms[0].marker = 3; }, sfcFailure("read16() == 2", 373)},
        {"room type 4", true, [](SavedWorld& w) { w.rooms[0].type = 4; }, sfcFailure("roomtype < 4", 389)},
        {"room type 3", true, [](SavedWorld& w) { w.rooms[0].type = 3; }, "no error"},
        {"after floor points", true, [](SavedWorld& w) { w.rooms[0].afterPoints = 1; },
         sfcFailure("read32() == 0", 420)},
        {"drop status", true, [](SavedWorld& w) { w.rooms[0].dropStatus = 3; },
         sfcFailure("dropstatus < 3", 423)},
        {"entity sprite", true, [](SavedWorld& w) { w.objects[0].entity.nullSprite = true; },
         sfcFailure("sprite", 452)},
        {"animation byte", true,
         [](SavedWorld& w) {
             // The ball of everyKind is animated already, so the byte 2 in place of 1 is the real
             // change.
             w.objects[0].entity.animated = true;
             w.objects[0].entity.animByte = 2;
         },
         sfcFailure("animbyte == 1", 466)},
        {"c2 classifier zero", true, [](SavedWorld& w) { w.objects[0].headZero = 1; },
         sfcFailure("read16() == 0", 525)},
        {"c2 attr zero", true, [](SavedWorld& w) { w.objects[0].attrZero = 1; },
         sfcFailure("read16() == 0", 548)},
        {"object sprite", false, [](SavedWorld& w) { w.objects[0].nullSprite = true; },
         sfcFailure("sprite", 564)},
        {"timer", false,
         [](SavedWorld& w) {
             // A state of 4 with a reset value of 3 means that the timer has counted past its end.
             // Equal values would pass.
             w.objects[0].tickReset = 3;
             w.objects[0].tickState = 4;
         },
         sfcFailure("tickreset >= tickstate", 568)},
        {"after timer", true, [](SavedWorld& w) { w.objects[0].afterTick = 1; },
         sfcFailure("read16() == 0", 571)},
        {"null part 0", true, [](SavedWorld& w) { w.objects[1].parts[0].reset(); },
         sfcFailure("i != 0", 625)},
        {"part 0 offset", false, [](SavedWorld& w) { w.objects[1].parts[0]->rely = 1; },
         sfcFailure("(e->relx == 0) && (e->rely == 0)", 629)},
        {"function message zero", true, [](SavedWorld& w) { w.objects[1].messageZero = 1; },
         sfcFailure("read16() == 0", 653)},
        {"c1 function message zero", false, [](SavedWorld& w) { w.objects[1].messageZero = 1; }, "no error"},
        {"vehicle c2 zero", true, [](SavedWorld& w) { w.objects[2].vehicleZero16 = 1; },
         sfcFailure("x == 0", 700)},
        {"vehicle c1 field", false, [](SavedWorld& w) { w.objects[2].vehicleZero16 = 1; }, "no error"},
        {"vehicle zero byte", true, [](SavedWorld& w) { w.objects[2].vehicleZero8 = 1; },
         sfcFailure("read8() == 0", 702)},
        {"vehicle tail", false, [](SavedWorld& w) { w.objects[2].vehicleTail = 1; },
         sfcFailure("read32() == 0", 711)},
        {"lift magic", true, [](SavedWorld& w) { w.objects[3].liftMagic[4] = 1; },
         sfcFailure("readBytes(5) == std::string(\"\\xff\\xff\\xff\\xff\\x00\", 5)", 721)},
        {"lift floor", false, [](SavedWorld& w) { w.objects[3].floorTail = 1; },
         sfcFailure("read16() == 0", 727)},
        {"null macro owner", true, [](SavedWorld& w) { w.macros[0].owner = -1; }, sfcFailure("owner", 438)},
        {"macro tail", false, [](SavedWorld& w) { w.macros[0].tail = 1; }, sfcFailure("read16() == 0", 440)},
        {"word after scroll", true, [](SavedWorld& w) { w.afterScroll = 1; },
         sfcFailure("read16() == 0", 101)},
    };
    for (const Case& c : cases) {
        useGame(c.c2 ? "c2" : "c1");
        // The world is made anew for each row, so that no change carries over into the next.
        SavedWorld w = everyKind(c.c2);
        c.breakIt(w);
        EXPECT_EQ(readError(sfcFile(w)), c.error) << c.what;
    }
}

TEST_F(SfcReader, NullsAndWrongKindsInTheListsAreRefused) {
    // The map data must come first and be there.
    Archive nullMap;
    // A file begins with a reference to its map data. The tag 0 is a valid null for readObject, so
    // the refusal comes from the check of its caller.
    nullMap.null();
    EXPECT_EQ(readError(nullMap.bytes), sfcFailure("mapdata", 70));
    Archive gallery;
    // A gallery is a class the reader knows, but it has type 2 where the map data, type 1, is
    // wanted.
    gallery.newObject("CGallery");
    gallery.u32(0).fixed("back", 4).u32(0).u32(0);
    EXPECT_EQ(readError(gallery.bytes), sfcFailure("validSFCType(types[pid], reqtype)", 207));

    // A null in the object or scenery list: the count is one more than written. After the
    // lists come the script count, the scroll position, a zero, an empty string, two words,
    // 29 bytes, no speech and no macro.
    const size_t tail = 4 + 8 + 2 + 1 + 4 + 29 + 2 + 4;
    SavedWorld w = oneRoom();
    // With both lists empty, the last eight bytes before the tail are the two counts. That allows
    // their place to be worked out from the end of the file, without knowing the length of the map
    // data.
    w.objects.clear();
    std::string bytes = sfcFile(w);
    const size_t objectCount = bytes.size() - tail - 8;
    // If the layout of the writer changes, this stops the test before it overwrites the wrong
    // bytes.
    ASSERT_EQ(bytes.substr(objectCount, 8), std::string(8, '\0'));
    // Four bytes are replaced by six: the count 1 and a null reference of two bytes. The rest of
    // the file moves back by two.
    bytes.replace(objectCount, 4, std::string("\x01\x00\x00\x00\x00\x00", 6));
    EXPECT_EQ(readError(bytes), sfcFailure("o", 80));
    bytes = sfcFile(oneRoom());
    // This world has an object in its list, so just the scenery count, still 0, lies directly
    // before the tail.
    const size_t sceneryCount = bytes.size() - tail - 4;
    ASSERT_EQ(bytes.substr(sceneryCount, 4), std::string(4, '\0'));
    bytes.replace(sceneryCount, 4, std::string("\x01\x00\x00\x00\x00\x00", 6));
    EXPECT_EQ(readError(bytes), sfcFailure("o", 87));

    // A scenery list entry of another class.
    w = oneRoom();
    Object notScenery = simpleObject(1);
    // The kind stays Simple, so the entry is a SimpleObject whose class is known from the object
    // list. It is refused for its type.
    w.scenery = {notScenery};
    EXPECT_EQ(readError(sfcFile(w)), sfcFailure("validSFCType(types[pid], reqtype)", 207));
}

TEST_F(SfcReader, FaultyFilesAreRefusedAndLeaveTheWorldUntouched) {
    struct Case {
        const char* what;
        void (*breakIt)(SavedWorld&);
        std::string error;
    };
    const Case cases[] = {
        {"a Macro in the object list",
         [](SavedWorld& w) {
             // A Macro passes the type check of the object list, which is why the reader needs a
             // separate check to turn it away.
             Object macro;
             macro.kind = Kind::Macro;
             macro.macroOwner = 0;
             w.objects.push_back(macro);
         },
         sfcFailure("!dynamic_cast<SFCMacro*>(o)", 82)},
        {"an object listed twice",
         [](SavedWorld& w) {
             Object again;
             // The entry refers back to the first call button, at index 4, instead of writing a
             // new object. The reference is valid in itself; the list just may not hold the same
             // object twice.
             again.sameAs = 4;
             w.objects.push_back(again);
         },
         sfcFailure("!alreadylisted", 84)},
        {"a door to no room",
         [](SavedWorld& w) {
             // The rooms have the ids 0 to 2, so the door to 7 leads nowhere.
             w.rooms[2].doors[1].push_back({40, 7});
         },
         sfcFailure("roomWithId(door->otherroom)", 330)},
        {"a call button without a lift", [](SavedWorld& w) { w.objects[4].lift = -1; },
         sfcFailure("ourLift", 756)},
        {"a call button on a simple object", [](SavedWorld& w) { w.objects[4].lift = 0; },
         sfcFailure("validSFCType(types[pid], reqtype)", 191)},
        {"a lift of nine buttons",
         [](SavedWorld& w) {
             // Eight buttons are the limit, and eight floors are given, so the count of nine is
             // what fails.
             w.objects[3].buttons = 9;
             w.objects[3].floors = {1, 2, 3, 4, 5, 6, 7, 8};
         },
         sfcFailure("nobuttons <= 8", 716)},
        {"a lift standing beyond its floors", [](SavedWorld& w) { w.objects[3].currentButton = 2; },
         sfcFailure("currentbutton < nobuttons", 717)},
        {"a lift without floors",
         [](SavedWorld& w) {
             // Without buttons even button 0 is out of range, as 0 < 0 is false. The lift stands
             // before the call buttons in the list, so its error comes before the one for their
             // missing lift.
             w.objects[3].buttons = 0;
             w.objects[4].lift = w.objects[5].lift = -1;
         },
         sfcFailure("currentbutton < nobuttons", 717)},
        {"a call button beyond its lift's floors", [](SavedWorld& w) { w.objects[5].button = 2; },
         sfcFailure("liftid < ourLift->nobuttons", 757)},
        {"a simple object without its entity", [](SavedWorld& w) { w.objects[0].nullEntity = true; },
         sfcFailure("entity", 740)},
        {"a macro owned by an object that is not listed",
         [](SavedWorld& w) { w.macros[0].unlistedOwner = simpleObject(99); }, sfcFailure("ownerlisted", 108)},
    };
    for (const Case& c : cases) {
        SavedWorld w = everyKind();
        c.breakIt(w);
        // These worlds are well formed as archives and break rules between objects. They must be
        // refused while reading, before buildWorld could make half a world of them.
        EXPECT_TRUE(refusedUntouched(readError(sfcFile(w)), c.error)) << c.what;
    }
}

TEST_F(SfcReader, EveryPrefixOfAWorldIsRefused) {
    for (bool c2 : {true, false}) {
        useGame(c2 ? "c2" : "c1");
        std::string whole = sfcFile(everyKind(c2));
        // The whole file must be readable first. Otherwise a mistake in the writer would make the
        // shorter ones fail for the wrong reason.
        ASSERT_EQ(readError(whole), "no error");
        // Just the frame of the message is compared, because the check that fails depends on where
        // the file was cut. An error of another form means that a short file got past the reader's
        // checks.
        const std::string prefix = "failure while reading SFC file: '";
        for (size_t n = 0; n < whole.size(); n++) {
            std::string error = readError(whole.substr(0, n));
            if (error.rfind(prefix, 0) != 0 ||
                error.find("' in ..\\src\\SFCFile at line ") == std::string::npos) {
                ADD_FAILURE() << (c2 ? "c2" : "c1") << " prefix of " << n << " bytes: " << error;
                // One failure for each game is enough; the prefixes after it would probably repeat
                // it many times over.
                break;
            }
        }
    }
    EXPECT_TRUE(world.agents.empty());
}

TEST_F(SfcReader, MacrosOwnedByMacrosCannotNestWithoutEnd) {
    // The world without its macro count, then one macro owned by a macro owned by a macro...
    std::string bytes = sfcFile(oneRoom());
    // The file ends with its macro count, four zero bytes. Cutting them off lets the new count and
    // the macros follow in the right place.
    bytes.resize(bytes.size() - 4);
    Archive chain;
    chain.u32(1);
    // Twenty levels are well beyond the limit of 8, so the depth check must stop the reader before
    // it runs out of bytes.
    for (int level = 0; level < 20; level++) {
        chain.u16(0xFFFF).u16(1).u16(5).raw("Macro");
        // The body stops just before the owner reference. The new-class tag of the next round is
        // therefore read as the owner of this macro, which nests them.
        chain.raw(std::string(12, '\0')).string("").u32(0).u32(0).raw(std::string(480, '\0'));
    }
    EXPECT_EQ(readError(bytes + chain.bytes), sfcFailure("depth < 8", 208));

    // A macro owning another macro, which is owned by the listed object, fails its own
    // check. Slots: MapData, the background, the room (class and object each), then the
    // SimpleObject's class and the object in slot 7.
    bytes = sfcFile(oneRoom());
    bytes.resize(bytes.size() - 4);
    Archive owned;
    owned.u32(1);
    // Two levels stay below the depth limit, so the check on the kind of owner is the one reached.
    for (int level = 0; level < 2; level++) {
        owned.u16(0xFFFF).u16(1).u16(5).raw("Macro");
        owned.raw(std::string(12, '\0')).string("").u32(0).u32(0).raw(std::string(480, '\0'));
    }
    // This completes the inner macro: its owner is the listed object, so it passes. The outer one
    // then has an owner that is not null, but is a macro, which fails the second of the two owner
    // checks.
    owned.ref(7).null().u16(0).null().raw(std::string(34, '\0'));
    EXPECT_EQ(readError(bytes + owned.bytes), sfcFailure("this->owner", 439));
}
