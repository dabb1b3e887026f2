// The saved-world tests' fixture: worlds written by the test writer into a data directory
// with their sprites, read and built into a clean world.
#pragma once

#include "support/errors.h"
#include "support/sfcWriter.h"
#include "world/Camera.h"
#include "world/SFCFile.h"
#include "world/partsFixture.h"

#include <memory>
#include <sstream>
#include <string>

namespace sfctest {

using namespace testsupport::sfc;

/// The reader's message for a failed check.
inline std::string sfcFailure(const std::string& condition, int line) {
    return "failure while reading SFC file: '" + condition + "' in ..\\src\\SFCFile at line " +
           std::to_string(line);
}

/// A c2 world by default, with the sprites "back" (the background, 16 x 16) and "spr0"
/// (20 frames of 10 x 8).
class SfcTest : public partstest::PartsTest {
protected:
    void SetUp() override {
        PartsTest::SetUp();
        useGame("c2");
        resetMap();
        writeSprite("back", 1, 16, 16);
        writeSprite("spr0", 20);
    }

    void TearDown() override {
        world.handOutsideWorld.reset();
        world.groundlevels.clear();
        engine.camera->x = engine.camera->y = 0;
        resetMap();
        PartsTest::TearDown();
    }

    static void resetMap() {
        world.map.reset();
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
    }

    /// The file read from the bytes.
    static std::unique_ptr<SFCFile> readSfc(const std::string& bytes) {
        std::istringstream in(bytes);
        auto file = std::make_unique<SFCFile>();
        file->read(in);
        return file;
    }

    /// The reader's error for the bytes, or "no error".
    static std::string readError(const std::string& bytes) {
        return errorOf([&] { readSfc(bytes); });
    }

    /// The world read and built; the file is kept for the tests to look into.
    static std::unique_ptr<SFCFile> build(const SavedWorld& description) {
        std::unique_ptr<SFCFile> file = readSfc(sfcFile(description));
        file->buildWorld();
        return file;
    }

    /// The error of reading and building the world, or "no error".
    static std::string buildError(const SavedWorld& description) {
        return errorOf([&] { build(description); });
    }

    /// One room of 0, 0 to 1000, 500 with the given id.
    static SavedRoom room(uint32_t id, uint32_t left = 0, uint32_t top = 0, uint32_t right = 1000,
                          uint32_t bottom = 500) {
        SavedRoom r;
        r.id = id;
        r.left = left;
        r.top = top;
        r.right = right;
        r.bottom = bottom;
        return r;
    }

    /// A world of the game with one room and one simple object of species 99: a world needs
    /// an object, as the zero bytes before the object list are skipped, and with them a count
    /// of 0.
    static SavedWorld oneRoom(bool c2 = true) {
        SavedWorld w;
        w.c2 = c2;
        w.rooms = {room(0)};
        w.objects = {simpleObject(99)};
        return w;
    }

    /// A simple object of sprite "spr0" at (x, y) in plane `z`.
    static Object simpleObject(uint16_t species, int32_t x = 10, int32_t y = 20, uint32_t z = 500) {
        Object o;
        o.kind = Kind::Simple;
        o.family = 2;
        o.genus = 8;
        o.species = species;
        o.unid = 1000u + species;
        o.entity.x = x;
        o.entity.y = y;
        o.entity.z = z;
        return o;
    }

    /// A compound object of the kind whose parts are sprite "spr0" at the given planes, part i
    /// at (10 i, 0).
    static Object compoundObject(Kind kind, std::vector<uint32_t> planes, uint16_t species = 1) {
        Object o;
        o.kind = kind;
        o.family = 2;
        o.genus = 9;
        o.species = species;
        o.unid = 2000u + species;
        for (size_t i = 0; i < planes.size(); i++) {
            Entity e;
            e.z = planes[i];
            e.relx = static_cast<int32_t>(10 * i);
            e.x = 100;
            e.y = 50;
            o.parts.push_back(e);
        }
        return o;
    }

    /// A world with something of every kind: three rooms joined by doors written from both
    /// sides, a simple object, a compound object, a vehicle, a lift on floors 100 and 300
    /// with a call button for each floor, a blackboard, the pointer tool (unless
    /// `withPointer` is false), scenery, scripts with timers and a running macro.
    static SavedWorld everyKind(bool c2 = true, bool withPointer = true) {
        SavedWorld w;
        w.c2 = c2;
        w.rooms = {room(0, 0, 0, 1000, 500), room(1, 1000, 0, 2000, 500), room(2, 0, 500, 2000, 1000)};
        if (c2) {
            w.rooms[0].doors[2].push_back({100, 1});
            w.rooms[1].doors[0].push_back({100, 0});
            w.rooms[0].doors[3].push_back({40, 2});
            w.rooms[2].doors[1].push_back({40, 0});
            w.rooms[1].music = "Wood";
            w.rooms[2].floorPoints = {{0, 0}, {1000, 20}};
        } else {
            w.groundLevels = {400, 410, 420};
        }

        Object ball = simpleObject(1, 100, 100);
        ball.attr = 0xC7;
        ball.tickReset = 5;
        ball.variables = {7, 8, 9};
        ball.entity.animated = true;
        ball.entity.anim = "0123R";
        ball.entity.animFrame = 2;
        ball.entity.carried = {{5, 6}, {-1, -1}};
        ball.entity.carry = {{7, 8}};
        w.objects.push_back(ball);

        Object machine = compoundObject(Kind::Compound, {3000, 3100, 3050});
        machine.hotspots[0] = {0, 0, 10, 8};
        machine.functions = {0, 0, 0, 0, 0, 0};
        w.objects.push_back(machine);

        Object cart = compoundObject(Kind::Vehicle, {1000}, 2);
        cart.cabin = {0, 0, 10, 8};
        cart.xvec = 256;
        w.objects.push_back(cart);

        Object lift = compoundObject(Kind::Lift, {2000}, 3);
        lift.genus = 20;
        lift.cabin = {0, 0, 10, 8};
        lift.buttons = 2;
        lift.currentButton = 0;
        lift.floors = {100, 300};
        w.objects.push_back(lift);
        const int liftIndex = 3;

        for (uint8_t floor = 0; floor < 2; floor++) {
            Object button = simpleObject(uint16_t(10 + floor), 200, 90 + 200 * floor);
            button.kind = Kind::CallButton;
            button.lift = liftIndex;
            button.button = floor;
            w.objects.push_back(button);
        }

        Object board = compoundObject(Kind::Blackboard, {4000}, 4);
        board.genus = 14;
        board.colours = {1, 2, 3};
        board.textx = 4;
        board.texty = 5;
        board.words = {{11, "apple"}, {12, "pear"}};
        w.objects.push_back(board);

        if (withPointer) {
            Object hand = simpleObject(1, 300, 300, 9000);
            hand.kind = Kind::PointerTool;
            hand.family = 2;
            hand.genus = 1;
            hand.species = 1;
            w.objects.push_back(hand);
        }

        Object tree = simpleObject(30, 0, 0, 10);
        tree.kind = Kind::Scenery;
        tree.family = 1;
        w.scenery.push_back(tree);

        // The ball's timer counts, and the lift's script is running.
        w.scripts = {
            {2, 8, 1, 9, "setv obv0 1"},
            {2, 9, 1, 1, "setv obv0 3"},
            {2, 20, 3, 1, "setv obv1 2"},
        };
        w.macros = {{liftIndex, "setv obv1 2"}};
        w.scrollx = 40;
        w.scrolly = 30;
        return w;
    }
};

} // namespace sfctest
