// The vehicle commands run as CAOS: the cabin, taking passengers in by classifier or one by
// one, letting them off, the old games' speeds, the events of boarding and leaving, loops of
// riders that are refused, and every check error.
#include "commands/worldCaos.h"

#include "support/imageWriters.h"
#include "world/SimpleAgent.h"
#include "world/Vehicle.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace worldtest;

namespace {

/// Sprites "cab" (100 x 50), "pod" (10 x 10) and "wide" (120 x 10). Vehicles use "cab", so a
/// c2e vehicle's cabin is 0 0 100 50. Event scripts 121, 122, 124 and 125 exist for every
/// classifier, so those events are queued.
class VehicleCommands : public WorldCommandTest {
protected:
    void SetUp() override {
        WorldCommandTest::SetUp();
        sprite("cab", 100, 50);
        sprite("pod", 10, 10);
        sprite("wide", 120, 10);
    }

    void TearDown() override {
        world.scriptEventQueue.clear();
        WorldCommandTest::TearDown();
    }

    void sprite(const std::string& name, uint16_t width, uint16_t height) {
        testsupport::writeFile(dataDir.path / "Images" / (name + ".c16"),
                               testsupport::c16File({testsupport::Frame16{
                                   width, height, std::vector<uint16_t>(size_t(width) * height, 0x1234)}}));
    }

    /// Switches the game and installs the boarding scripts in its dialect.
    void game(const std::string& gametype) {
        useGame(gametype);
        install("scrp 0 0 0 121 endm scrp 0 0 0 122 endm scrp 0 0 0 124 endm scrp 0 0 0 125 endm");
        world.scriptEventQueue.clear();
    }

    /// A c2e vehicle with the cabin of its part, or in C1/C2 a vehicle without parts and with
    /// the cabin 0 0 100 50, at (x, y).
    static std::shared_ptr<Vehicle> vehicle(float x, float y, int32_t plane = 100) {
        std::shared_ptr<Vehicle> v;
        if (engine.version >= 3) {
            v = std::make_shared<Vehicle>(2, 9, 1, plane, "cab", 0);
        } else {
            v = std::make_shared<Vehicle>("cab", 0, 1);
            v->setZOrder(plane);
            v->cabinright = 100;
            v->cabinbottom = 50;
        }
        v->finishInit();
        v->x = x;
        v->y = y;
        return v;
    }

    static std::shared_ptr<SimpleAgent> thing(unsigned char family, uint16_t species, float x, float y,
                                              const std::string& spriteName = "pod") {
        auto a = std::make_shared<SimpleAgent>(family, 1, species, 300, spriteName, 0);
        a->finishInit();
        a->x = x;
        a->y = y;
        return a;
    }

    /// The passengers that are alive, in order.
    static std::vector<Agent*> riders(const Vehicle& v) {
        std::vector<Agent*> found;
        for (const AgentRef& p : v.passengers)
            if (p.alive())
                found.push_back(p.alive());
        return found;
    }

    /// The events queued, as (event, target, from), and empties the queue.
    static std::vector<std::tuple<int, Agent*, Agent*>> queued() {
        std::vector<std::tuple<int, Agent*, Agent*>> found;
        for (const QueuedScript& q : world.scriptEventQueue)
            found.emplace_back(q.event, q.target.get(), q.from.get());
        world.scriptEventQueue.clear();
        return found;
    }

    /// Runs `text` with TARG `targ` and gives its output, or its error up to " thrown from".
    static std::string on(Agent* targ, const std::string& text) {
        std::string out = runOnWorld(text, nullptr, targ);
        return out.substr(0, out.find(" thrown from"));
    }
};

using Events = std::vector<std::tuple<int, Agent*, Agent*>>;

} // namespace

TEST_F(VehicleCommands, CabinCommandsSetTheCabinAndItsPlane) {
    game("c3");
    auto v = vehicle(0, 0);
    EXPECT_EQ(std::make_tuple(v->cabinleft, v->cabintop, v->cabinright, v->cabinbottom),
              std::make_tuple(0, 0, 100, 50));
    EXPECT_EQ(on(v.get(), "cabn 5 6 7 8 cabp 3 cabw 4 cabv 12 outv cabv"), "-1");
    EXPECT_EQ(std::make_tuple(v->cabinleft, v->cabintop, v->cabinright, v->cabinbottom),
              std::make_tuple(5, 6, 7, 8));
    EXPECT_EQ(v->cabinplane, 3);
    EXPECT_EQ(v->capacity, 4);

    // No test of the edges' order, and riders aboard stay where they are.
    auto rider = thing(2, 1, 10, 10);
    world.variables["r"] = caosVar(AgentRef(rider.get()));
    ASSERT_EQ(on(v.get(), "spas targ game \"r\" cabn 90 40 20 10"), "");
    EXPECT_EQ(rider->x, 10);
    EXPECT_EQ(rider->y, 10);
    EXPECT_EQ(v->cabinleft, 90);
    EXPECT_EQ(v->cabinbottom, 10);
}

TEST_F(VehicleCommands, OldGamesVehiclesHaveNoCabinUntilCabn) {
    for (const char* g : {"c1", "c2"}) {
        SCOPED_TRACE(g);
        game(g);
        ASSERT_EQ(runOnWorld("new: vhcl cab 1 0"), "");
        auto* v = dynamic_cast<Vehicle*>(world.agents.front().get());
        ASSERT_TRUE(v);
        EXPECT_EQ(std::make_tuple(v->cabinleft, v->cabintop, v->cabinright, v->cabinbottom),
                  std::make_tuple(0, 0, 0, 0));
        EXPECT_EQ(on(v, "cabn 1 2 30 40 outv bump"), "0");
        EXPECT_EQ(std::make_tuple(v->cabinleft, v->cabintop, v->cabinright, v->cabinbottom),
                  std::make_tuple(1, 2, 30, 40));
        v->kill();
    }
}

TEST_F(VehicleCommands, GpasTakesTouchingAgentsOfTheClassifierInListOrder) {
    for (const char* options : {"0", "1"}) {
        SCOPED_TRACE(options);
        game("c3");
        auto v = vehicle(100, 100);
        auto corner = thing(2, 1, 200, 150);  // touches only at the cabin's bottom right corner
        auto outside = thing(2, 2, 211, 100); // one pixel clear of it
        auto inside = thing(2, 3, 150, 120);  // wholly inside
        auto otherFamily = thing(3, 4, 150, 120);
        ASSERT_EQ(on(v.get(), std::string("gpas 2 0 0 ") + options), "");
        // The world's list holds the newest agent first.
        EXPECT_EQ(riders(*v), (std::vector<Agent*>{inside.get(), corner.get()}));
        // Pushed into the cabin.
        EXPECT_EQ(corner->x, 190);
        EXPECT_EQ(corner->y, 140);
        EXPECT_EQ(inside->x, 150);
        EXPECT_EQ(inside->y, 120);
        EXPECT_FALSE(outside->invehicle);
        EXPECT_FALSE(otherFamily->invehicle);
        EXPECT_EQ(inside->invehicle.get(), v.get());
        EXPECT_EQ(queued(), (Events{{121, inside.get(), v.get()},
                                    {124, v.get(), inside.get()},
                                    {121, corner.get(), v.get()},
                                    {124, v.get(), corner.get()}}));
        world.shutdown();
    }
}

TEST_F(VehicleCommands, GpasOfARiderLetsItOffAndTakesItAgainLast) {
    game("c3");
    auto v = vehicle(100, 100);
    auto first = thing(2, 1, 120, 110);
    auto second = thing(2, 2, 150, 110);
    v->addCarried(AgentRef(first.get()));
    v->addCarried(AgentRef(second.get()));
    second->x = 500; // still a passenger, but no longer touching
    queued();
    ASSERT_EQ(on(v.get(), "gpas 0 0 0 0"), "");
    EXPECT_EQ(riders(*v), (std::vector<Agent*>{second.get(), first.get()}));
    EXPECT_EQ(queued(), (Events{{122, first.get(), v.get()},
                                {125, v.get(), first.get()},
                                {121, first.get(), v.get()},
                                {124, v.get(), first.get()}}));
}

TEST_F(VehicleCommands, AnAgentTooBigForTheCabinIsOnlyRefusedInTheNewGames) {
    game("c3");
    auto v = vehicle(100, 100);
    auto wide = thing(2, 1, 110, 110, "wide");
    ASSERT_EQ(on(v.get(), "gpas 0 0 0 0"), "");
    EXPECT_TRUE(riders(*v).empty());
    EXPECT_FALSE(wide->invehicle);
    EXPECT_EQ(queued(), (Events{{124, v.get(), wide.get()}}));

    // The old games take it, its left edge at the cabin's left edge.
    game("c2");
    auto old = vehicle(100, 100);
    auto oldWide = thing(2, 1, 150, 110, "wide");
    ASSERT_EQ(runOnWorld("spas targ ownr", oldWide.get(), old.get()), "");
    EXPECT_EQ(riders(*old), std::vector<Agent*>{oldWide.get()});
    EXPECT_EQ(oldWide->x, 100);
    EXPECT_TRUE(queued().empty());
}

TEST_F(VehicleCommands, SpasPutsThePassengerInsideTheCabin) {
    struct Case {
        const char* game;
        float x, y;
        float wantX, wantY;
    };
    // The cabin spans 100..200 by 100..150; passengers are 10 x 10.
    const Case cases[] = {
        {"c1", 150, 110, 150, 140}, // C1 stands it on the cabin floor
        {"c1", 150, 20, 150, 140},  {"c2", 150, 110, 150, 110}, {"c2", 150, 145, 150, 140},
        {"c2", 150, 90, 150, 100},  {"c2", 195, 110, 190, 110}, {"c2", 50, 110, 100, 110},
        {"c3", 150, 145, 150, 140}, {"cv", 90, 60, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << " at " << c.x << ", " << c.y);
        game(c.game);
        auto v = vehicle(100, 100);
        auto p = thing(4, 1, c.x, c.y);
        ASSERT_EQ(runOnWorld("spas targ ownr", p.get(), v.get()), "");
        EXPECT_EQ(p->x, c.wantX);
        EXPECT_EQ(p->y, c.wantY);
        EXPECT_EQ(riders(*v), std::vector<Agent*>{p.get()});
        EXPECT_EQ(p->getZOrder(), 101);
        world.shutdown();
    }
}

TEST_F(VehicleCommands, DpasLetsOffTheMatchingPassengers) {
    game("c3");
    auto v = vehicle(100, 100);
    auto a = thing(2, 1, 110, 110), b = thing(3, 2, 120, 110), c = thing(2, 3, 130, 110),
         gone = thing(2, 4, 140, 110);
    for (Agent* p : {a.get(), b.get(), gone.get(), c.get()})
        v->addCarried(AgentRef(p));
    gone->kill();
    queued();
    ASSERT_EQ(on(v.get(), "dpas 2 0 0"), "");
    EXPECT_EQ(riders(*v), std::vector<Agent*>{b.get()});
    EXPECT_FALSE(a->invehicle);
    EXPECT_FALSE(c->invehicle);
    EXPECT_TRUE(a->falling);
    EXPECT_EQ(a->getZOrder(), 300);
    EXPECT_EQ(queued(), (Events{{122, a.get(), v.get()},
                                {125, v.get(), a.get()},
                                {122, c.get(), v.get()},
                                {125, v.get(), c.get()}}));
    ASSERT_EQ(on(v.get(), "dpas 0 0 0"), "");
    EXPECT_TRUE(riders(*v).empty());
    EXPECT_FALSE(b->invehicle);

    // The old games let off and take in creatures only.
    for (const char* g : {"c1", "c2"}) {
        SCOPED_TRACE(g);
        game(g);
        auto old = vehicle(100, 100);
        // Without parts the vehicle's own box is the point (100, 100).
        auto creature = thing(4, 1, 95, 95), toy = thing(2, 1, 92, 92);
        ASSERT_EQ(on(old.get(), "gpas"), "");
        EXPECT_EQ(riders(*old), std::vector<Agent*>{creature.get()});
        old->addCarried(AgentRef(toy.get()));
        ASSERT_EQ(on(old.get(), "dpas"), "");
        EXPECT_EQ(riders(*old), std::vector<Agent*>{toy.get()});
        EXPECT_FALSE(creature->invehicle);
    }
}

TEST_F(VehicleCommands, RpasLetsOffOnlyItsOwnPassenger) {
    game("c3");
    auto v = vehicle(100, 100), other = vehicle(400, 100);
    auto mine = thing(2, 1, 110, 110), theirs = thing(2, 2, 410, 110);
    v->addCarried(AgentRef(mine.get()));
    other->addCarried(AgentRef(theirs.get()));
    world.variables["other"] = caosVar(AgentRef(other.get()));
    world.variables["mine"] = caosVar(AgentRef(mine.get()));
    world.variables["theirs"] = caosVar(AgentRef(theirs.get()));
    EXPECT_EQ(on(v.get(), "rpas targ game \"theirs\" rpas targ null"), "");
    EXPECT_EQ(riders(*other), std::vector<Agent*>{theirs.get()});
    EXPECT_EQ(riders(*v), std::vector<Agent*>{mine.get()});
    EXPECT_EQ(on(v.get(), "rpas targ game \"mine\""), "");
    EXPECT_TRUE(riders(*v).empty());
    EXPECT_FALSE(mine->invehicle);
}

TEST_F(VehicleCommands, AVehicleNeverRidesInItselfOrInItsOwnPassengers) {
    game("c3");
    auto inner = vehicle(100, 100), middle = vehicle(100, 100), outer = vehicle(100, 100);
    world.variables["inner"] = caosVar(AgentRef(inner.get()));
    world.variables["middle"] = caosVar(AgentRef(middle.get()));
    world.variables["outer"] = caosVar(AgentRef(outer.get()));
    ASSERT_EQ(runOnWorld("spas game \"middle\" game \"inner\" spas game \"outer\" game \"middle\""), "");

    // GPAS passes over the vehicle itself and every vehicle it rides in.
    ASSERT_EQ(on(inner.get(), "gpas 0 0 0 0"), "");
    EXPECT_TRUE(riders(*inner).empty());
    EXPECT_EQ(riders(*middle), std::vector<Agent*>{inner.get()});
    EXPECT_EQ(riders(*outer), std::vector<Agent*>{middle.get()});

    // SPAS refuses them.
    for (const char* text : {"spas game \"inner\" game \"inner\"", "spas game \"inner\" game \"middle\"",
                             "spas game \"inner\" game \"outer\"", "spas game \"middle\" game \"outer\""}) {
        std::string out = runOnWorld(text);
        EXPECT_EQ(out.substr(0, out.find(" thrown from")), "### EXCEPTION: !closesLoop") << text;
    }
    EXPECT_TRUE(riders(*inner).empty());
    EXPECT_EQ(riders(*outer), std::vector<Agent*>{middle.get()});

    // Moving the outermost vehicle moves the others once each.
    ASSERT_EQ(on(outer.get(), "mvto 110 120"), "");
    EXPECT_EQ(std::make_tuple(middle->x, middle->y, inner->x, inner->y),
              std::make_tuple(110.0f, 120.0f, 110.0f, 120.0f));
}

TEST_F(VehicleCommands, OldGamesVehiclesDriveByTheirSpeeds) {
    game("c2");
    auto v = vehicle(100, 100);
    auto p = thing(4, 1, 150, 110);
    v->addCarried(AgentRef(p.get()));

    ASSERT_EQ(on(v.get(), "setv xvec 256 setv yvec -512 outv xvec outs \" \" outv yvec"), "256 -512");
    ticks(1);
    EXPECT_EQ(std::make_tuple(v->x, v->y, p->x, p->y), std::make_tuple(101.0f, 98.0f, 151.0f, 108.0f));

    // A float speed counts rounded half away from zero.
    ASSERT_EQ(on(v.get(), "setv xvec 128.5 setv yvec 0"), "");
    EXPECT_TRUE(v->xvec.hasFloat());
    ticks(2);
    EXPECT_FLOAT_EQ(v->x, 101.0f + 2 * 129.0f / 256.0f);
    EXPECT_FLOAT_EQ(p->x, 151.0f + 2 * 129.0f / 256.0f);

    // A paused vehicle stays.
    const float before = v->x;
    v->paused = true;
    ticks(2);
    EXPECT_EQ(v->x, before);

    // Only numbers are stored, so the tick never meets anything else.
    v->paused = false;
    EXPECT_EQ(on(v.get(), "setv yvec targ"), "### EXCEPTION: newvalue.hasDecimal()");
    EXPECT_EQ(on(v.get(), "setv xvec ownr"), "### EXCEPTION: newvalue.hasDecimal()");
    EXPECT_TRUE(v->yvec.hasInt());
    EXPECT_EQ(v->yvec.getInt(), 0);
    ticks(1);
    EXPECT_FLOAT_EQ(v->x, before + 129.0f / 256.0f);
}

TEST_F(VehicleCommands, CommandsThatChangeNothingTakeTheirOperands) {
    game("c2");
    auto v = vehicle(100, 100);
    EXPECT_EQ(on(v.get(), "tele 5 6 dps2 3 outs \"ok\""), "ok");
    EXPECT_EQ(std::make_tuple(v->x, v->y), std::make_tuple(100.0f, 100.0f));
}

TEST_F(VehicleCommands, ChecksNameTheOperandOrTheVehicleTest) {
    struct Case {
        const char* game;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"c3", "cabn 0 0 1 1", "v"},
        {"c3", "cabp 1", "v"},
        {"c3", "cabw 1", "v"},
        {"c3", "outv cabv", "v"},
        {"c3", "gpas 0 0 0 0", "v"},
        {"c3", "dpas 0 0 0", "v"},
        {"c3", "spas targ targ", "v"},
        {"c3", "rpas targ targ", "v"},
        {"c3", "rpas null targ", "v"},
        {"c3", "spas null targ", "Invalid agent handle: vehicle"},
        {"c3", "spas targ null", "Invalid agent handle: passenger"},
        {"c3", "targ null cabn 0 0 1 1", "Invalid agent handle: targ"},
        {"c3", "targ null gpas 0 0 0 0", "Invalid agent handle: targ"},
        {"c2", "gpas", "v"},
        {"c2", "dpas", "v"},
        {"c2", "outv xvec", "v"},
        {"c2", "outv yvec", "v"},
        {"c2", "outv bump", "v"},
        {"c2", "setv xvec 1", "v"},
        // The TARG and vehicle tests come before the new value's.
        {"c2", "setv yvec targ", "v"},
        {"c1", "cabn 0 0 1 1", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << ": " << c.text);
        game(c.game);
        auto notVehicle = thing(2, 1, 0, 0);
        EXPECT_EQ(on(notVehicle.get(), c.text)
                      .substr(0, std::string("### EXCEPTION: ").size() + strlen(c.expected)),
                  std::string("### EXCEPTION: ") + c.expected);
        world.shutdown();
    }
    // Without TARG the setter fails before it looks at the new value.
    game("c1");
    EXPECT_EQ(on(nullptr, "setv xvec 1"), "### EXCEPTION: Invalid agent handle: targ");
    // The checks name this command file.
    game("c3");
    auto notVehicle = thing(2, 1, 0, 0);
    EXPECT_NE(runOnWorld("cabp 1", nullptr, notVehicle.get()).find("v thrown from caosVM_vehicles.cpp:"),
              std::string::npos);
}

TEST_F(VehicleCommands, HeldCarrAndDropMeetRealCarrying) {
    game("c3");
    auto carrier = thing(2, 1, 0, 0), parcel = thing(2, 2, 0, 0);
    carrier->addCarried(AgentRef(parcel.get()));
    auto v = vehicle(100, 100);
    auto rider = thing(2, 3, 110, 110);
    v->addCarried(AgentRef(rider.get()));
    queued();
    // OWNR is the parcel, TARG its carrier.
    EXPECT_EQ(
        runOnWorld("doif held eq ownr outs \"held\" endi targ ownr doif carr ne null outs \" carried\" endi "
                   "targ carr drop doif carr eq null outs \" dropped\" endi",
                   parcel.get(), carrier.get()),
        "held carried dropped");
    EXPECT_FALSE(carrier->carrying);
    EXPECT_EQ(queued(), (Events{{125, carrier.get(), parcel.get()}}));
    // A vehicle holds its first passenger, and carries its riders.
    world.variables["v"] = caosVar(AgentRef(v.get()));
    EXPECT_EQ(
        runOnWorld(
            "doif held eq ownr outs \"first\" endi targ ownr doif carr eq game \"v\" outs \" rides\" endi",
            rider.get(), v.get()),
        "first rides");
    // The C1/C2 CARR asks about OWNR.
    game("c2");
    auto oldCarrier = thing(2, 1, 0, 0), oldParcel = thing(2, 2, 0, 0);
    oldCarrier->addCarried(AgentRef(oldParcel.get()));
    EXPECT_EQ(runOnWorld("doif carr eq targ outs \"yes\" endi", oldParcel.get(), oldCarrier.get()), "yes");
}
