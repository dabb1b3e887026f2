// Carrying and riding: picking up and dropping through events 4 and 5, the points agents are
// held by, the hand's offset, dropped agents boarding vehicles or landing, killing carriers,
// carried agents and vehicles, and lifts with their call buttons.
#include "world/partsFixture.h"

#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/Room.h"
#include "world/Vehicle.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace partstest;
using worldtest::TestAgent;

namespace {

/// Sprites "pod" (10 x 10) and "hand" (10 x 32). Agents of family 2 have scripts for the
/// c2e carrying events, so those are queued.
class Carrying : public PartsTest {
protected:
    void SetUp() override {
        PartsTest::SetUp();
        writeSprite("pod", 1, 10, 10);
        writeSprite("hand", 1, 10, 32);
    }

    /// Switches the game and installs the carrying scripts in its dialect.
    void game(const std::string& gametype) {
        useGame(gametype);
        install("scrp 2 0 0 121 endm scrp 2 0 0 122 endm scrp 2 0 0 124 endm scrp 2 0 0 125 endm");
        world.scriptEventQueue.clear();
    }

    std::shared_ptr<SimpleAgent> pod(uint16_t species, float x, float y, int32_t plane = 300,
                                     const std::string& sprite = "pod") {
        auto a = make<SimpleAgent>(2, 1, species, plane, sprite, 0);
        a->x = x;
        a->y = y;
        return a;
    }

    /// A vehicle without parts whose cabin is 0 0 100 50, at (x, y).
    template <class T = Vehicle>
    static std::shared_ptr<T> cabin(float x, float y) {
        auto v = std::make_shared<T>("pod", 0, 1);
        v->cabinright = 100;
        v->cabinbottom = 50;
        v->finishInit();
        v->x = x;
        v->y = y;
        return v;
    }

    /// The events queued, as (event, target, from), and empties the queue.
    static std::vector<std::tuple<int, Agent*, Agent*>> takeEvents() {
        std::vector<std::tuple<int, Agent*, Agent*>> found;
        for (const QueuedScript& q : world.scriptEventQueue)
            found.emplace_back(q.event, q.target.get(), q.from.get());
        world.scriptEventQueue.clear();
        return found;
    }
};

using EventList = std::vector<std::tuple<int, Agent*, Agent*>>;

} // namespace

TEST_F(Carrying, EventsFourAndFiveMakeTheSenderPickUpAndDrop) {
    game("c3");
    auto carrier = pod(1, 100, 100, 500);
    carrier->carry_points[0] = {5, 7};
    auto first = pod(2, 0, 0), second = pod(3, 0, 0);
    first->attr = second->attr = Agent::attrCarryable;

    first->fireScript(4, carrier.get(), caosVar(0), caosVar(0));
    EXPECT_EQ(carrier->carrying.get(), first.get());
    EXPECT_EQ(first->carriedby.get(), carrier.get());
    // Held by the middle of its top edge, at the carry point.
    EXPECT_EQ(std::make_tuple(first->x, first->y), std::make_tuple(100.0f, 107.0f));
    EXPECT_EQ(first->getZOrder(), 400);
    EXPECT_EQ(takeEvents(), (EventList{{124, carrier.get(), first.get()}}));

    // It follows its carrier, and moves on its own only when forced.
    carrier->moveTo(200, 300);
    EXPECT_EQ(std::make_tuple(first->x, first->y), std::make_tuple(200.0f, 307.0f));
    first->moveTo(0, 0);
    EXPECT_EQ(std::make_tuple(first->x, first->y), std::make_tuple(200.0f, 307.0f));
    first->carried_points[0] = {2, 3};
    carrier->moveTo(100, 100);
    EXPECT_EQ(std::make_tuple(first->x, first->y), std::make_tuple(103.0f, 104.0f));

    // Picking up a second agent drops the first.
    first->falling = false;
    second->fireScript(4, carrier.get(), caosVar(0), caosVar(0));
    EXPECT_EQ(carrier->carrying.get(), second.get());
    EXPECT_FALSE(first->carriedby);
    EXPECT_TRUE(first->falling);
    EXPECT_EQ(first->getZOrder(), 300);
    EXPECT_EQ(takeEvents(),
              (EventList{{125, carrier.get(), first.get()}, {124, carrier.get(), second.get()}}));

    second->fireScript(5, carrier.get(), caosVar(0), caosVar(0));
    EXPECT_FALSE(carrier->carrying);
    EXPECT_FALSE(second->carriedby);
    EXPECT_EQ(takeEvents(), (EventList{{125, carrier.get(), second.get()}}));

    // Refused events change nothing.
    auto fixed = pod(4, 0, 0);
    EXPECT_FALSE(fixed->fireScript(4, carrier.get(), caosVar(0), caosVar(0)));
    EXPECT_FALSE(second->fireScript(4, nullptr, caosVar(0), caosVar(0)));
    EXPECT_FALSE(carrier->carrying);
}

TEST_F(Carrying, TheOldGamesHandHoldsThingsBelowItsMiddle) {
    struct Case {
        const char* game;
        float x, y;
    };
    // The hand is 10 x 32 at (50, 60); what it holds has no carried point of its own.
    for (const Case& c : {Case{"c1", 50, 73}, Case{"c2", 50, 74}, Case{"c3", 45, 60}}) {
        SCOPED_TRACE(c.game);
        game(c.game);
        auto hand = make<PointerAgent>("hand");
        hand->x = 50;
        hand->y = 60;
        world.hand = hand.get();
        auto held = pod(2, 0, 0);
        hand->addCarried(AgentRef(held.get()));
        EXPECT_EQ(std::make_tuple(held->x, held->y), std::make_tuple(c.x, c.y));
        // Anyone else holds it at its carry point.
        hand->dropCarried(AgentRef(held.get()));
        auto other = pod(3, 50, 60);
        other->addCarried(AgentRef(held.get()));
        EXPECT_EQ(held->y, 60.0f);
        world.hand = nullptr;
        world.shutdown();
    }
}

TEST_F(Carrying, KillingLetsGoOfCarriedAndCarrier) {
    game("c3");
    auto carrier = pod(1, 0, 0), held = pod(2, 0, 0);
    carrier->addCarried(AgentRef(held.get()));
    held->falling = false;
    carrier->kill();
    EXPECT_FALSE(held->carriedby);
    EXPECT_TRUE(held->falling);

    auto other = pod(3, 0, 0), doomed = pod(4, 0, 0);
    other->addCarried(AgentRef(doomed.get()));
    doomed->kill();
    EXPECT_FALSE(other->carrying);

    // A vehicle lets every passenger off before it dies; a rider that dies leaves it.
    auto v = cabin(100, 100);
    auto a = pod(5, 110, 110), b = pod(6, 120, 110), c = pod(7, 130, 110);
    for (Agent* p : {a.get(), b.get(), c.get()})
        v->addCarried(AgentRef(p));
    c->kill();
    ASSERT_EQ(v->passengers.size(), 2u);
    EXPECT_EQ(a->getZOrder(), v->getZOrder() + 1);
    takeEvents();
    v->kill();
    EXPECT_TRUE(v->passengers.empty());
    EXPECT_FALSE(a->invehicle);
    EXPECT_FALSE(b->invehicle);
    EXPECT_EQ(a->getZOrder(), 300);
    EXPECT_EQ(takeEvents(), (EventList{{122, a.get(), v.get()}, {122, b.get(), v.get()}}));
}

TEST_F(Carrying, ADroppedAgentBoardsTheVehicleWhoseCabinHoldsIt) {
    game("c1");
    auto lift = cabin<Lift>(100, 100);
    auto rider = std::make_shared<TestAgent>(4, 1, 1);
    rider->finishInit();
    rider->x = 150;
    rider->y = 140;
    lift->addCarried(AgentRef(rider.get()));
    ASSERT_EQ(rider->invehicle.get(), lift.get());

    // Dropped by a carrier that rides the lift.
    auto parcel = pod(1, 0, 0);
    rider->addCarried(AgentRef(parcel.get()));
    rider->dropCarried(AgentRef(parcel.get()));
    EXPECT_EQ(parcel->invehicle.get(), lift.get());
    ASSERT_EQ(lift->passengers.size(), 2u);
    EXPECT_EQ(lift->passengers.back().get(), parcel.get());
    EXPECT_EQ(parcel->y, 140.0f); // on the cabin floor

    // Dropped by a carrier outside: its centre decides.
    auto walker = pod(2, 170, 40), inside = pod(3, 0, 0), outside = pod(4, 0, 0);
    walker->addCarried(AgentRef(inside.get()));
    walker->moveTo(170, 95); // the centre (175, 100) lies on the cabin's top edge
    walker->dropCarried(AgentRef(inside.get()));
    EXPECT_EQ(inside->invehicle.get(), lift.get());
    walker->addCarried(AgentRef(outside.get()));
    walker->moveTo(170, 94);
    walker->dropCarried(AgentRef(outside.get()));
    EXPECT_FALSE(outside->invehicle);
}

TEST_F(Carrying, C1DroppedAgentsLandOnTheNearestFloor) {
    for (const char* g : {"c1", "c2"}) {
        SCOPED_TRACE(g);
        game(g);
        world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "", nullptr, false));
        world.map.metarooms.front()->addRoom(std::make_shared<Room>(0, 500, 0, 0, 300, 300));
        auto carrier = std::make_shared<TestAgent>(3, 1, 1);
        carrier->finishInit();
        carrier->moveTo(100, 50);
        auto dropped = pod(1, 0, 0);
        carrier->addCarried(AgentRef(dropped.get()));
        ASSERT_EQ(dropped->y, 50.0f);
        // No drop script: the landing happens all the same.
        EXPECT_FALSE(dropped->fireScript(5, carrier.get(), caosVar(0), caosVar(0)));
        EXPECT_FALSE(carrier->carrying);
        EXPECT_EQ(dropped->y, engine.version == 1 ? 290.0f : 50.0f);
        world.shutdown();
        world.map.reset();
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
    }
}

TEST_F(Carrying, TheHandSendsALiftAFloorUpOrDown) {
    game("c1");
    install("scrp 0 0 0 1 endm scrp 0 0 0 2 endm");
    auto hand = make<PointerAgent>("hand");
    world.hand = hand.get();
    auto lift = cabin<Lift>(0, 0);
    lift->floors = {100, 200, 300, 400};

    lift->currentbutton = lift->newbutton = 3;
    EXPECT_FALSE(lift->fireScript(1, hand.get(), caosVar(0), caosVar(0)));
    EXPECT_EQ(lift->currentbutton, 3);
    EXPECT_TRUE(lift->fireScript(2, hand.get(), caosVar(0), caosVar(0)));
    EXPECT_EQ(std::make_tuple(lift->currentbutton, lift->newbutton), std::make_tuple(2, 2));

    lift->stopScript();
    lift->currentbutton = lift->newbutton = 0;
    EXPECT_FALSE(lift->fireScript(2, hand.get(), caosVar(0), caosVar(0)));
    EXPECT_EQ(lift->currentbutton, 0);

    // Busy: no activation from anyone.
    lift->object_variables[0] = caosVar(1);
    EXPECT_FALSE(lift->fireScript(1, hand.get(), caosVar(0), caosVar(0)));
    EXPECT_FALSE(lift->fireScript(1, nullptr, caosVar(0), caosVar(0)));
    EXPECT_EQ(lift->currentbutton, 0);
}

TEST_F(Carrying, ALiftStopsOnItsFloorAndTakesTheNextRequest) {
    game("c1");
    auto lift = cabin<Lift>(0, 0);
    lift->floors = {100, 200, 300};
    lift->currentbutton = lift->newbutton = 1;
    lift->yvec = caosVar(2560); // 10 pixels a tick down
    ASSERT_EQ(lift->cabinBottom(), 50.0f);
    for (int i = 0; i < 20 && lift->yvec.getInt() != 0; i++)
        lift->tick();
    EXPECT_EQ(lift->yvec.getInt(), 0);
    EXPECT_EQ(lift->y, 150.0f);
    EXPECT_EQ(takeEvents(), (EventList{{0, lift.get(), nullptr}}));

    // A request above it: it goes up (event 2), sent by itself, once it is available.
    lift->newbutton = 0;
    lift->object_variables[0] = caosVar(1);
    lift->tick();
    EXPECT_EQ(lift->currentbutton, 1);
    lift->object_variables[0] = caosVar(0);
    lift->tick();
    EXPECT_EQ(lift->currentbutton, 0);
    EXPECT_EQ(takeEvents(), (EventList{{2, lift.get(), lift.get()}}));
    lift->newbutton = 2;
    lift->tick();
    EXPECT_EQ(takeEvents(), (EventList{{1, lift.get(), lift.get()}}));

    // Buttons past its floors are never read.
    lift->currentbutton = 7;
    lift->newbutton = 9;
    lift->yvec = caosVar(-2560);
    const float y = lift->y;
    lift->tick();
    EXPECT_EQ(lift->currentbutton, 7);
    EXPECT_EQ(lift->y, y - 10);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(Carrying, CallButtonsCallTheLiftWhenTheirFloorIsNearer) {
    game("c1");
    install("scrp 3 0 0 1 endm");
    auto lift = cabin<Lift>(0, 50); // its bottom at 100, floor 0
    lift->floors = {100, 200, 300, 400, 500, 600};
    auto button = [&](uint8_t id) {
        auto b = make<CallButton>(3, 1, id, 100, "pod", 0);
        b->lift = AgentRef(lift.get());
        b->buttonid = id;
        b->actv = caosVar(1);
        return b;
    };
    struct Case {
        uint8_t button;
        int32_t requested;
        int32_t after;
    };
    // The lift stands at 0; the button takes the request over only when it is nearer.
    for (const Case& c : {Case{1, 3, 1}, Case{5, 3, 3}, Case{4, 0, 4}, Case{9, 3, 3}, Case{9, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "button " << int(c.button) << ", request " << c.requested);
        lift->currentbutton = 0;
        lift->newbutton = c.requested;
        auto b = button(c.button);
        b->tick();
        EXPECT_EQ(lift->newbutton, c.after);
        EXPECT_TRUE(takeEvents().empty());
        b->kill();
    }

    // The button at the lift's floor switches itself off, and is not switched on again.
    lift->newbutton = 0;
    auto here = button(0);
    here->tick();
    EXPECT_EQ(takeEvents(), (EventList{{0, here.get(), nullptr}}));
    EXPECT_FALSE(here->fireScript(1, nullptr, caosVar(0), caosVar(0)));
    // Unless the lift is busy and not there yet.
    lift->object_variables[0] = caosVar(1);
    lift->y = 40;
    EXPECT_TRUE(here->fireScript(1, nullptr, caosVar(0), caosVar(0)));
}

TEST_F(Carrying, ADroppedAgentThatDoesNotFitMovesToTheNearestPlaceExceptInC1) {
    for (const char* g : {"c1", "c3"}) {
        SCOPED_TRACE(g);
        game(g);
        world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "", nullptr, false));
        world.map.metarooms.front()->addRoom(std::make_shared<Room>(0, 500, 0, 0, 300, 300));
        auto carrier = pod(1, 100, 295);
        auto dropped = pod(2, 0, 0);
        dropped->attr = Agent::attrSufferCollisions;
        carrier->addCarried(AgentRef(dropped.get()));
        dropped->carried_points[0] = {0, 0};
        carrier->moveTo(100, 295); // the parcel's bottom lies 5 pixels below the floor
        ASSERT_EQ(std::make_tuple(dropped->x, dropped->y), std::make_tuple(100.0f, 295.0f));
        carrier->dropCarried(AgentRef(dropped.get()));
        EXPECT_EQ(dropped->x, 100.0f);
        if (engine.version == 1) {
            EXPECT_EQ(dropped->y, 295.0f);
        } else {
            // Straight up, just far enough to stand on the floor.
            EXPECT_LE(dropped->y, 290.0f);
            EXPECT_GE(dropped->y, 288.0f);
        }
        world.shutdown();
        world.map.reset();
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
    }
}

TEST_F(Carrying, NothingIsCarriedAndAboardAVehicleAtOnce) {
    game("c3");
    auto v = cabin(100, 100);
    v->setClassifier(2, 1, 9); // for its events
    auto rider = pod(1, 150, 110), parcel = pod(2, 0, 0), taker = pod(3, 400, 400);
    v->addCarried(AgentRef(rider.get()));
    rider->addCarried(AgentRef(parcel.get()));
    takeEvents();

    // Let go by the rider, the parcel boards the vehicle, and leaves it as it is taken.
    taker->addCarried(AgentRef(parcel.get()));
    EXPECT_EQ(parcel->carriedby.get(), taker.get());
    EXPECT_FALSE(parcel->invehicle);
    ASSERT_EQ(v->passengers.size(), 1u);
    EXPECT_EQ(v->passengers.front().get(), rider.get());
    EXPECT_EQ(takeEvents(), (EventList{{121, parcel.get(), v.get()},
                                       {124, v.get(), parcel.get()},
                                       {125, rider.get(), parcel.get()},
                                       {122, parcel.get(), v.get()},
                                       {125, v.get(), parcel.get()},
                                       {124, taker.get(), parcel.get()}}));
    // It moves with its carrier only.
    const float x = parcel->x;
    v->moveTo(v->x + 10, v->y);
    EXPECT_EQ(parcel->x, x);
    taker->moveTo(taker->x + 10, taker->y);
    EXPECT_EQ(parcel->x, x + 10);

    // The same when the rider picks up again what it holds.
    rider->addCarried(AgentRef(parcel.get()));
    rider->addCarried(AgentRef(parcel.get()));
    EXPECT_EQ(parcel->carriedby.get(), rider.get());
    EXPECT_FALSE(parcel->invehicle);
    EXPECT_EQ(v->passengers.size(), 1u);
    EXPECT_EQ(parcel->getZOrder(), rider->getZOrder() - 100);
}

namespace {

/// Where an agent is, what holds it and what it holds, and its plane, which is looked up
/// through its carriers: everything a refused pick-up leaves as it was.
using Holding = std::tuple<float, float, Agent*, Agent*, Agent*, std::vector<Agent*>, int32_t>;

Holding holdingOf(Agent& a) {
    std::vector<Agent*> riders;
    if (auto* v = dynamic_cast<Vehicle*>(&a))
        for (const AgentRef& p : v->passengers)
            riders.push_back(p.get());
    return {a.x, a.y, a.carrying.get(), a.carriedby.get(), a.invehicle.get(), riders, a.getZOrder()};
}

/// Agents "a", "b" and "c" (species 1 to 3) and the vehicle "v" (species 9), all carryable.
/// Every carrying event and event 4 write their number with DBG: OUTV.
class CarryingMessages : public Carrying {
protected:
    std::map<char, std::shared_ptr<Agent>> agents;

    void TearDown() override {
        agents.clear();
        Carrying::TearDown();
    }

    void start(const std::string& gametype) {
        game(gametype);
        install("scrp 2 1 0 4 dbg: outv 4 endm scrp 2 1 0 121 dbg: outv 121 endm "
                "scrp 2 1 0 122 dbg: outv 122 endm scrp 2 1 0 124 dbg: outv 124 endm "
                "scrp 2 1 0 125 dbg: outv 125 endm");
        agents = {{'a', pod(1, 100, 100)}, {'b', pod(2, 200, 100)}, {'c', pod(3, 300, 100)}};
        auto v = cabin(400, 100);
        v->setClassifier(2, 1, 9);
        agents['v'] = v;
        for (auto& [name, agent] : agents)
            agent->attr = Agent::attrCarryable;
    }

    /// The agent's timer sends `message` to `target` on every tick.
    void sendsOnItsTimer(char agent, int message, char target) {
        Agent& a = *agents.at(agent);
        install("scrp 2 1 " + std::to_string(a.species) + " 9 mesg writ " +
                (engine.version == 1 ? "obv1 " : "ov01 ") + std::to_string(message) + " endm");
        a.object_variables[1] = caosVar(AgentRef(agents.at(target).get()));
        a.timerrate = 1;
    }
    void picksUpOnItsTimer(char agent, char target) { sendsOnItsTimer(agent, 4, target); }

    std::map<char, Holding> holdings() {
        std::map<char, Holding> found;
        for (auto& [name, agent] : agents)
            found[name] = holdingOf(*agent);
        return found;
    }
};

} // namespace

TEST_F(CarryingMessages, APickUpThatWouldCloseALoopChangesNothing) {
    struct Case {
        const char* loop;
        /// Who holds whom before, as (holder, held), made in this order.
        std::vector<std::pair<char, char>> held;
        /// The agent whose timer sends event 4 to the other.
        char picker, target;
    };
    const Case cases[] = {
        {"itself", {}, 'a', 'a'},
        {"two", {{'a', 'b'}}, 'b', 'a'},
        {"three", {{'a', 'b'}, {'b', 'c'}}, 'c', 'a'},
        {"a passenger and its vehicle", {{'v', 'a'}}, 'a', 'v'},
        {"a carried vehicle and its carrier", {{'a', 'v'}}, 'v', 'a'},
        {"three through a vehicle", {{'a', 'v'}, {'v', 'b'}}, 'b', 'a'},
        {"four through a vehicle", {{'a', 'b'}, {'b', 'v'}, {'v', 'c'}}, 'c', 'a'},
    };
    for (const char* g : {"c2", "c3"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << g << ": " << c.loop);
            start(g);
            for (auto [holder, held] : c.held)
                agents.at(holder)->addCarried(AgentRef(agents.at(held).get()));
            picksUpOnItsTimer(c.picker, c.target);
            const std::map<char, Holding> before = holdings();
            takeEvents();
            outv.clear();
            const uint32_t tick = world.tickCount;
            ticks(3);
            EXPECT_EQ(world.tickCount, tick + 3);
            EXPECT_EQ(holdings(), before);
            // No carrying event and not the pick-up script either.
            EXPECT_EQ(outv, std::vector<int>{});

            // Moving the outermost holder moves everything it holds once.
            Agent& outermost = *agents.at(c.held.empty() ? c.picker : c.held.front().first);
            outermost.moveTo(outermost.x + 7, outermost.y);
            for (auto& [name, agent] : agents) {
                const bool moves = agent.get() == &outermost || agent->carriedby || agent->invehicle;
                EXPECT_EQ(agent->x, std::get<0>(before.at(name)) + (moves ? 7.0f : 0.0f)) << name;
            }
            agents.clear();
            world.shutdown();
        }
    }
}

TEST_F(CarryingMessages, TwoAgentsPickingEachOtherUpEndWithOneCarryingTheOther) {
    start("c3");
    picksUpOnItsTimer('a', 'b');
    picksUpOnItsTimer('b', 'a');
    Agent &a = *agents.at('a'), &b = *agents.at('b');
    ticks(5);
    EXPECT_EQ(world.tickCount, 5u);
    // The newer agent ticks first, so its message comes first: it carries the older one,
    // whose own pick-up is refused on every tick.
    EXPECT_EQ(b.carrying.get(), &a);
    EXPECT_EQ(a.carriedby.get(), &b);
    EXPECT_FALSE(a.carrying);
    EXPECT_FALSE(b.carriedby);
    EXPECT_EQ(a.getZOrder(), b.getZOrder() - 100);
}

TEST_F(CarryingMessages, ADropNamingAnotherAgentChangesNothing) {
    for (const char* g : {"c1", "c2", "c3"}) {
        SCOPED_TRACE(g);
        start(g);
        Agent &a = *agents.at('a'), &b = *agents.at('b'), &c = *agents.at('c');
        auto& v = dynamic_cast<Vehicle&>(*agents.at('v'));
        a.addCarried(AgentRef(&b));
        v.addCarried(AgentRef(&c));
        const std::map<char, Holding> before = holdings();

        // The carrier names the vehicle's passenger, the vehicle names what the carrier holds.
        sendsOnItsTimer('a', 5, 'c');
        sendsOnItsTimer('v', 5, 'b');
        takeEvents();
        outv.clear();
        ticks(2);
        EXPECT_EQ(holdings(), before);
        EXPECT_EQ(outv, std::vector<int>{});
        // What is carried still follows its carrier, and a passenger its vehicle.
        a.moveTo(a.x + 20, a.y + 30);
        v.moveTo(v.x - 10, v.y);
        EXPECT_EQ(std::make_tuple(b.x, b.y),
                  std::make_tuple(std::get<0>(before.at('b')) + 20, std::get<1>(before.at('b')) + 30));
        EXPECT_EQ(std::make_tuple(c.x, c.y),
                  std::make_tuple(std::get<0>(before.at('c')) - 10, std::get<1>(before.at('c'))));

        // Naming what they hold, both let go.
        a.object_variables[1] = caosVar(AgentRef(&b));
        v.object_variables[1] = caosVar(AgentRef(&c));
        b.falling = c.falling = false;
        ticks(1);
        EXPECT_FALSE(a.carrying);
        EXPECT_FALSE(b.carriedby);
        EXPECT_TRUE(v.passengers.empty());
        EXPECT_FALSE(c.invehicle);
        EXPECT_TRUE(b.falling);
        EXPECT_TRUE(c.falling);
        // The carrying events are the new games' only.
        const std::multiset<int> events(outv.begin(), outv.end());
        EXPECT_EQ(events, engine.version >= 3 ? std::multiset<int>({122, 125, 125}) : std::multiset<int>());
        agents.clear();
        world.shutdown();
    }
}
