// The pointer agent: following the mouse and drifting, clicks, picking up and dropping per
// generation, wiring ports, the debug print, the faked click and the hand made at set-up.
#include "backends/BackendEvent.h"
#include "images/creaturesImage.h"
#include "support/recordingTarget.h"
#include "world/AgentPort.h"
#include "world/Camera.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/Room.h"
#include "world/Vehicle.h"
#include "world/partsFixture.h"
#include "world/viewFixture.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace partstest;
using worldtest::outv;

namespace {

// Builds a mouse move event. x and y are the mouse's place in the window, xrel and yrel its
// movement since the last event, and buttons holds whatever is held down meanwhile, nothing by
// default.
BackendEvent mouseMove(int x, int y, int xrel, int yrel, int buttons = 0) {
    BackendEvent e;
    e.type = eventMouseMove;
    e.x = x;
    e.y = y;
    e.xrel = xrel;
    e.yrel = yrel;
    e.button = buttons;
    return e;
}

// Fills in the type and the button but no position, so a click acts wherever the hand already is.
// Place the hand with pointAt or a mouse move before sending one.
BackendEvent press(int button) {
    BackendEvent e;
    e.type = eventButtonDown;
    e.button = button;
    return e;
}

/// A queued event as (event, target, from, p1 as an int or -99 for a value of another kind).
using Queued = std::tuple<int, Agent*, Agent*, int>;

/// The hand ("hand", 10 x 10, hotspot (2, 3)) over a metaroom of 1000 x 1000 with one room from
/// x 0 to 500 and y 0 to 300. Agents are "spr", 10 x 8.
class PointerTest : public PartsTest {
protected:
    std::shared_ptr<PointerAgent> hand;
    std::shared_ptr<Room> room;
    int32_t metaroom = 0;

    void SetUp() override {
        PartsTest::SetUp();
        writeSprite("hand", 2, 10, 10);
        writeSprite("syst", 18, 30, 30);
        writeSprite("spr", 20);
        // The camera belongs to the engine and not to this fixture, so what an earlier test left
        // in its list has to go: one test counts exactly one floating agent. With the camera at
        // (0, 0), window and world coordinates are the same until a test moves it.
        engine.camera->floatingAgents.clear();
        engine.camera->x = engine.camera->y = 0;
    }

    void TearDown() override {
        // Lets go of the fixture's own reference to the hand before the base class takes the world
        // down.
        hand.reset();
        engine.camera->floatingAgents.clear();
        PartsTest::TearDown();
    }

    /// Switches the game and makes the world's hand in it, with a metaroom and room.
    void game(const std::string& gametype) {
        // The game is chosen first because the hand is made for the game in force. A test that
        // calls this again shuts the world down and resets the map in between, so that the new
        // metaroom and room start from an empty map.
        useGame(gametype);
        metaroom = world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "", nullptr, false));
        room = std::make_shared<Room>(0, 500, 0, 0, 300, 300);
        world.map.getMetaRoom(metaroom)->addRoom(room);
        hand = make<PointerAgent>("hand");
        // pointAt subtracts these same two numbers, so change both places together.
        hand->setHotspot(2, 3);
        world.hand = hand.get();
        // Making the hand may queue events of its own. They are dropped here so that takeEvents
        // returns what the test itself caused.
        world.scriptEventQueue.clear();
    }

    /// Puts the hand's hotspot at the point.
    void pointAt(float x, float y) const {
        // Stores the top left corner directly, without a mouse event: the point (104, 104) gives
        // (102, 101). Velocity, camera and anything carried are left as they are.
        hand->x = x - 2;
        hand->y = y - 3;
    }

    /// An agent of "spr" at (x, y) with the attributes.
    std::shared_ptr<SimpleAgent> thing(float x, float y, uint32_t attr, uint16_t species = 4,
                                       const std::string& sprite = "spr") {
        // Family 2, genus 3 and plane 500 are fixed. Tests tell their agents apart by species,
        // which is also how the installed "scrp 2 3 n" scripts find them.
        auto a = make<SimpleAgent>(2, 3, species, 500, sprite, 0);
        a->x = x;
        a->y = y;
        a->attr = attr;
        return a;
    }

    // Drains the queue as well as reading it, so a second call reports just what was queued since
    // the first. Events taken this way are never run. A test that wants an event to take effect
    // calls world.tick() instead.
    static std::vector<Queued> takeEvents() {
        std::vector<Queued> found;
        for (const QueuedScript& q : world.scriptEventQueue)
            found.emplace_back(q.event, q.target.alive(), q.from.alive(),
                               q.p1.hasInt() ? q.p1.getInt() : -99);
        world.scriptEventQueue.clear();
        return found;
    }

    /// Runs whatever pointer script the hand's machine holds, slice by slice, as the hand's
    /// next ticks would.
    void runHandScript() const {
        // Stops as soon as the hand has no machine left. The limit of five slices keeps a script
        // that never ends from hanging the test.
        for (int slice = 0; slice < 5 && hand->vm; slice++)
            hand->vmTick();
    }
};

} // namespace

TEST_F(PointerTest, AMouseMovePlacesTheHotspotUnderTheMouseAndTheWorldTickHalvesTheDrift) {
    game("c3");
    engine.camera->x = 40;
    engine.camera->y = 20;
    hand->handleEvent(mouseMove(100, 50, 3, -2));
    // The camera offset is added and the hotspot taken off: 40 + 100 - 2 = 138 and 20 + 50 - 3 =
    // 67. The velocity is four times the relative movement, 3 * 4 = 12 and -2 * 4 = -8. It starts
    // as integers and is a float once a tick has halved it.
    EXPECT_EQ(std::make_tuple(hand->x, hand->y), std::make_tuple(138.0f, 67.0f));
    EXPECT_EQ(std::make_tuple(hand->velx.getInt(), hand->vely.getInt()), std::make_tuple(12, -8));
    world.tick();
    EXPECT_EQ(std::make_tuple(hand->velx.getFloat(), hand->vely.getFloat()), std::make_tuple(6.0f, -4.0f));
    world.tick();
    EXPECT_EQ(std::make_tuple(hand->velx.getFloat(), hand->vely.getFloat()), std::make_tuple(3.0f, -2.0f));
    EXPECT_TRUE(hand->velx.hasFloat());

    // Held down, the middle button drags the view against the mouse.
    hand->handleEvent(mouseMove(100, 50, 5, 7, buttonMiddle));
    // The view moves by the relative movement with its sign turned: 40 - 5 = 35 and 20 - 7 = 13.
    EXPECT_EQ(std::make_tuple(engine.camera->x, engine.camera->y), std::make_tuple(35, 13));
}

TEST_F(PointerTest, TheHandKeepsOnlyItsFloatableBitFloatsOnTheCameraAndIsNeverKilled) {
    game("c3");
    EXPECT_EQ(hand->attr, 0u);
    EXPECT_EQ(std::make_tuple(int(hand->family), int(hand->genus), int(hand->species)),
              std::make_tuple(2, 1, 1));
    // This holds while the hand is in no vehicle. Inside one it takes a place just above that
    // vehicle, as a later test checks.
    EXPECT_EQ(hand->getZOrder(), INT32_MAX);
    EXPECT_EQ(hand->name, "hand");
    ASSERT_EQ(engine.camera->floatingAgents.size(), 1u);
    EXPECT_EQ(engine.camera->floatingAgents[0].alive(), hand.get());
    // The call is accepted but has no effect, so the hand is not even marked as dying.
    hand->kill();
    EXPECT_FALSE(hand->isDying());
}

TEST_F(PointerTest, ALeftClickQueuesThePartsEventAndRunsThePointerScript) {
    struct Case {
        const char* game;
        const char* scripts;
        // The number the expected pointer script prints. In the C1 case the hand's own script
        // prints 1 and the agent's prints 50, which shows which of the two ran.
        int pointerScript;
    };
    // In C1/C2 the clicked agent's own script wins over the hand's; c2e has no fallback.
    for (const Case& c : {Case{"c3", "scrp 2 3 4 101 doif targ eq pntr dbg: outv 101 endi endm", 101},
                          Case{"c2", "scrp 2 1 1 50 dbg: outv 50 endm", 50},
                          Case{"c1", "scrp 2 1 1 50 dbg: outv 1 endm scrp 2 3 4 50 dbg: outv 50 endm", 50}}) {
        SCOPED_TRACE(c.game);
        game(c.game);
        // The agent's event 1 script is empty, so whatever reaches outv comes from a pointer
        // script. The c3 script sits under the agent's classifier yet prints only if its target is
        // the hand, which proves that the hand's machine runs it.
        install(std::string("scrp 2 3 4 1 endm ") + c.scripts);
        auto button = thing(100, 100, Agent::attrActivateable);
        button->clac[0] = 0; // a click activates it: event 1
        button->actv = caosVar(0);
        pointAt(104, 104);
        outv.clear();
        hand->handleEvent(press(buttonLeft));
        // Two things follow from one click: an event waiting in the queue for the agent, seen
        // here, and a script already started on the hand's machine, which runHandScript then
        // carries out.
        EXPECT_EQ(takeEvents(), std::vector<Queued>({{1, button.get(), hand.get(), 0}}));
        runHandScript();
        EXPECT_EQ(outv, std::vector<int>({c.pointerScript}));
        // Each round starts clean. Without a new scriptorium, scripts of the previous round could
        // answer the next click and hide a missing one.
        world.shutdown();
        world.map.reset();
        world.scriptorium = std::make_unique<Scriptorium>();
    }
}

TEST_F(PointerTest, APausedAgentGetsNoClickAndAClickOnNothingQueues116InC2eOnly) {
    game("c3");
    install("scrp 2 1 1 116 endm scrp 2 3 4 1 endm");
    auto button = thing(100, 100, Agent::attrActivateable);
    button->paused = true;
    pointAt(104, 104);
    hand->handleEvent(press(buttonLeft));
    EXPECT_TRUE(takeEvents().empty());

    // No agent stands here, and the point is outside the room too, which ends at x 500 and y 300.
    pointAt(700, 700);
    hand->handleEvent(press(buttonLeft));
    EXPECT_EQ(takeEvents(), std::vector<Queued>({{116, hand.get(), hand.get(), 0}}));

    // Only the version changes. The hand, its position and its script 116 stay, so the silence
    // that follows is due to the version and not to a missing script.
    engine.version = 2;
    hand->handleEvent(press(buttonLeft));
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(PointerTest, WithPureSetTheHandStillMovesButClicksNothing) {
    game("c3");
    auto load = thing(100, 100, Agent::attrMouseable | Agent::attrActivateable);
    hand->handle_events = false;
    hand->handleEvent(mouseMove(104, 104, 1, 1));
    // The move is still obeyed: 104 - 2 = 102 and 104 - 3 = 101, which leaves the hotspot on the
    // agent for the clicks below.
    EXPECT_EQ(std::make_tuple(hand->x, hand->y), std::make_tuple(102.0f, 101.0f));
    for (int button : {buttonLeft, buttonRight})
        hand->handleEvent(press(button));
    EXPECT_TRUE(takeEvents().empty());
    // The same right click now queues event 4, so the silence before came from the flag and not
    // from a badly placed agent.
    hand->handle_events = true;
    hand->handleEvent(press(buttonRight));
    EXPECT_EQ(takeEvents(), std::vector<Queued>({{4, load.get(), hand.get(), 0}}));
}

TEST_F(PointerTest, ARightClickPicksUpWhatIsMouseableAndEvent4FromTheHandAsksForAttr2) {
    game("c3");
    install("scrp 2 3 5 104 dbg: outv 104 endm");
    auto carryableOnly = thing(100, 100, Agent::attrCarryable, 4);
    auto mouseable = thing(200, 100, Agent::attrMouseable, 5);

    pointAt(104, 104);
    hand->handleEvent(press(buttonRight));
    EXPECT_TRUE(takeEvents().empty()) << "nothing mouseable under the hand";
    // The refusal does not depend on the click. Even when event 4 is fired directly, the agent
    // turns the hand down for lack of the mouseable bit.
    EXPECT_FALSE(carryableOnly->fireScript(4, hand.get(), caosVar(), caosVar()));
    EXPECT_FALSE(hand->carrying);

    pointAt(204, 104);
    hand->handleEvent(press(buttonRight));
    // The click has merely queued event 4. The tick delivers it, which puts the agent in the hand
    // and starts pointer script 104, looked up under the agent's species 5.
    world.tick();
    EXPECT_EQ(hand->carrying.alive(), mouseable.get());
    runHandScript();
    EXPECT_EQ(outv, std::vector<int>({104}));

    // Another agent still needs ATTR 1.
    auto other = thing(300, 100, 0, 6);
    // The agent is mouseable but not carryable, the reverse of the first case: the hand may take
    // it and other agents may not.
    EXPECT_FALSE(mouseable->fireScript(4, other.get(), caosVar(), caosVar()));
}

TEST_F(PointerTest, ARightClickWhilePausedOrEditingPicksNothingUp) {
    game("c2");
    auto load = thing(100, 100, Agent::attrMouseable);
    pointAt(104, 104);
    world.ticksPaused = true;
    hand->handleEvent(press(buttonRight));
    // Ended before the checks, so that the second half runs unpaused and its result comes from
    // editAgent alone.
    world.ticksPaused = false;
    EXPECT_TRUE(takeEvents().empty());

    // While an agent is being edited, each mouse move puts its top left corner at the hotspot. It
    // therefore lies under the next right click and is mouseable, yet that click just ends the
    // editing and is used up by it.
    hand->editAgent = AgentRef(load.get());
    hand->handleEvent(mouseMove(50, 60, 1, 1));
    EXPECT_EQ(std::make_tuple(load->x, load->y), std::make_tuple(50.0f, 60.0f)) << "it follows the hotspot";
    hand->handleEvent(press(buttonRight));
    EXPECT_FALSE(hand->editAgent);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(PointerTest, C2RefusesADropOverDropStatus0WithTheOverlayForEightTicks) {
    game("c2");
    // Records the sounds that are loaded, so the refusal's "excl" can be checked without a real
    // audio device.
    auto audio = std::make_shared<worldtest::RecordingAudio>();
    std::shared_ptr<AudioBackend> previousAudio = engine.audio;
    engine.audio = audio;
    auto load = thing(0, 0, Agent::attrMouseable);
    hand->addCarried(AgentRef(load.get()));
    // Placed after addCarried, so that nothing the pick-up does to the position matters for where
    // the drop is tried.
    load->x = 100;
    load->y = 100;
    hand->handleEvent(press(buttonRight));
    // Restored before the first ASSERT. A failed ASSERT leaves the function at once, and the
    // engine would keep the recording backend for the tests that follow.
    engine.audio = previousAudio;
    ASSERT_EQ(audio->loaded.size(), 1u);
    EXPECT_EQ(audio->loaded[0]->name, "excl");
    EXPECT_EQ(hand->sound, audio->loaded[0]) << "the hand's own sound";
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(hand->carrying.alive(), load.get());
    ASSERT_TRUE(hand->overlay);
    // Image 17 is the last of the 18 that SetUp writes for "syst". With fewer images there the
    // overlay would have nothing to show.
    EXPECT_EQ(hand->overlay->getFirstImg(), 17u);
    EXPECT_EQ(hand->overlayState, 8);
    for (int i = 0; i < 8; i++)
        hand->tick();
    EXPECT_TRUE(hand->overlay) << "shown for eight ticks";
    // The ninth tick takes the overlay away: after eight ticks it is still there, and one more
    // removes it.
    hand->tick();
    EXPECT_FALSE(hand->overlay);
    EXPECT_EQ(hand->overlayState, 0);
}

TEST_F(PointerTest, C2LiftsALoadBelowTheFloorOntoItBeforeDroppingItOverDropStatus1) {
    game("c2");
    room->properties[rp_dropstatus] = caosVar(1);
    writeSprite("tall", 1, 10, 40);
    auto load = thing(0, 0, Agent::attrMouseable | Agent::attrSufferCollisions, 4, "tall");
    hand->addCarried(AgentRef(load.get()));
    load->x = 100;
    load->y = 270; // its bottom 10 pixels below the floor at 300
    hand->handleEvent(press(buttonRight));
    // The load is 40 high, so its bottom clears the floor from y = 300 - 40 = 260 upwards. The
    // lower bound of 210 allows the lift to overshoot by less than 50 pixels without fixing the
    // exact height.
    EXPECT_LE(load->y, 260.0f);
    EXPECT_GT(load->y, 210.0f);
    EXPECT_TRUE(load->validInRoomSystem());
    EXPECT_EQ(takeEvents(), std::vector<Queued>({{5, load.get(), hand.get(), 0}}));
    EXPECT_FALSE(hand->overlay);
}

TEST_F(PointerTest, C2eThrowsWhatItDropsAndC1DropsOnlyOverAFloor) {
    game("c3");
    auto load = thing(0, 0, Agent::attrMouseable | Agent::attrSufferCollisions | Agent::attrSufferPhysics);
    hand->addCarried(AgentRef(load.get()));
    load->x = 100;
    load->y = 100;
    // Set after the pick-up as integers. The drop hands the hand's velocity on to the load, which
    // receives 12 and -8 as floats.
    hand->velx = caosVar(12);
    hand->vely = caosVar(-8);
    hand->handleEvent(press(buttonRight));
    EXPECT_EQ(takeEvents(), std::vector<Queued>({{5, load.get(), hand.get(), 0}}));
    EXPECT_EQ(std::make_tuple(load->velx.getFloat(), load->vely.getFloat()), std::make_tuple(12.0f, -8.0f));
    EXPECT_TRUE(load->velx.hasFloat());
    world.shutdown();
    world.map.reset();

    game("c1");
    auto ball = thing(0, 0, Agent::attrMouseable);
    hand->addCarried(AgentRef(ball.get()));
    // The metaroom ends at x 1000, so there is no floor to drop on. The ball stays in the hand,
    // and the second click, over the room, can still drop it.
    pointAt(1500, 100);
    hand->handleEvent(press(buttonRight));
    EXPECT_TRUE(takeEvents().empty()) << "no metaroom under the hotspot";
    pointAt(100, 100);
    hand->handleEvent(press(buttonRight));
    EXPECT_EQ(takeEvents(), std::vector<Queued>({{5, ball.get(), hand.get(), 0}}));
}

TEST_F(PointerTest, PortsAreWiredByClicksAndAHeldWireIsDroppedOnEmptySpace) {
    game("c3");
    // Event 113 belongs to the hand here, because letting go over empty space involves no other
    // agent. The others are pointer scripts filed under species 0, which matches every 2 3 agent,
    // and each prints its own number.
    std::string scripts = "scrp 2 1 1 113 endm";
    for (int event : {110, 111, 112, 114})
        scripts += " scrp 2 3 0 " + std::to_string(event) + " dbg: outv " + std::to_string(event) + " endm";
    install(scripts);
    auto source = thing(100, 100, Agent::attrActivateable, 4);
    auto dest = thing(200, 100, Agent::attrActivateable, 5);
    // Port positions are relative to their agent: the output lies at (100 + 5, 100 + 4) = (105,
    // 104) and the input at (205, 104).
    source->outports.emplace(0, std::make_shared<OutputPort>(5, 4, "out", ""));
    dest->inports.emplace(0, std::make_shared<InputPort>(5, 4, "in", "", 1000));
    InputPort& input = *dest->inports.at(0);
    OutputPort& output = *source->outports.at(0);

    auto clickAt = [&](float x, float y) {
        pointAt(x, y);
        hand->handleEvent(press(buttonLeft));
        runHandScript();
    };
    clickAt(105, 104);
    // wireState is 0 with no wire, 1 while a wire from an output port is held and 2 while one from
    // an input port is held.
    EXPECT_EQ(std::make_tuple(hand->wireState, hand->wireAgent.alive()),
              std::make_tuple(1, (Agent*)source.get()));
    clickAt(107, 106); // the same port: ignored
    // The click is 2 pixels off in both directions, which is near enough. Joining writes both
    // ends, the input's source and the output's list of connections, and the two must agree.
    clickAt(203, 102); // within 3 pixels of the input port
    EXPECT_EQ(hand->wireState, 0);
    EXPECT_EQ(input.source.alive(), source.get());
    ASSERT_EQ(output.connections.size(), 1u);
    EXPECT_EQ(outv, std::vector<int>({110, 111}));

    // Offered a second wire, the connected input only reports it.
    auto second = thing(100, 200, Agent::attrActivateable, 6);
    second->outports.emplace(3, std::make_shared<OutputPort>(0, 0, "out", ""));
    // This agent's port sits at (0, 0), so its top left corner is the place to click.
    clickAt(100, 200);
    clickAt(205, 104);
    EXPECT_EQ(hand->wireState, 1);
    EXPECT_EQ(input.source.alive(), source.get());

    // Taking the connection off the input holds the wire from its source.
    hand->wireState = 0;
    outv.clear();
    clickAt(205, 104);
    EXPECT_EQ(outv, std::vector<int>({112}));
    // The wire now hangs from the output at the far end and not from the input that was clicked,
    // so the hand can carry it straight on to another input. Both ends have forgotten the
    // connection.
    EXPECT_EQ(std::make_tuple(hand->wireState, hand->wireAgent.alive(), hand->wirePort),
              std::make_tuple(1, (Agent*)source.get(), 0u));
    EXPECT_FALSE(input.source);
    EXPECT_TRUE(output.connections.empty());

    // Clears what the earlier clicks queued, so the last check sees the drop alone.
    takeEvents();
    clickAt(700, 700);
    EXPECT_EQ(hand->wireState, 0);
    EXPECT_EQ(takeEvents(), std::vector<Queued>({{113, hand.get(), hand.get(), 0}}));
}

TEST_F(PointerTest, AWireFromAnInputPortJoinsTheOutputClickedNext) {
    game("c3");
    auto source = thing(100, 100, Agent::attrActivateable, 4);
    auto dest = thing(200, 100, Agent::attrActivateable, 5);
    source->outports.emplace(2, std::make_shared<OutputPort>(5, 4, "out", ""));
    dest->inports.emplace(7, std::make_shared<InputPort>(5, 4, "in", "", 1000));
    pointAt(205, 104);
    hand->handleEvent(press(buttonLeft));
    EXPECT_EQ(hand->wireState, 2);
    pointAt(205, 104);
    hand->handleEvent(press(buttonLeft));
    EXPECT_EQ(hand->wireState, 2) << "an input port with an input wire is ignored";
    pointAt(105, 104);
    hand->handleEvent(press(buttonLeft));
    EXPECT_EQ(hand->wireState, 0);
    EXPECT_EQ(dest->inports.at(7)->source.alive(), source.get());
    // The port numbers 2 and 7 differ on purpose: it is the number of the output that the input
    // must remember, whichever end was clicked first.
    EXPECT_EQ(dest->inports.at(7)->sourcePort, 2u);
}

TEST_F(PointerTest, AHeldWireWhoseAgentOrPortIsGoneIsDroppedNeverJoined) {
    game("c3");
    install("scrp 2 1 1 113 endm");
    auto dest = thing(200, 100, Agent::attrActivateable, 5);
    dest->inports.emplace(0, std::make_shared<InputPort>(5, 4, "in", "", 1000));
    // Both rounds take up a wire properly and then remove what it hangs from, first the whole
    // agent, then just its port. The input is free both times, so a join would succeed if the hand
    // did not look at the other end again.
    for (const char* gone : {"agent", "port"}) {
        SCOPED_TRACE(gone);
        auto source = thing(100, 100, Agent::attrActivateable, 4);
        source->outports.emplace(0, std::make_shared<OutputPort>(5, 4, "out", ""));
        pointAt(105, 104);
        hand->handleEvent(press(buttonLeft));
        ASSERT_EQ(hand->wireState, 1);
        if (std::string(gone) == "agent")
            source->kill();
        else
            source->outports.clear();
        takeEvents();
        pointAt(205, 104);
        hand->handleEvent(press(buttonLeft));
        EXPECT_EQ(hand->wireState, 0);
        EXPECT_FALSE(dest->inports.at(0)->source);
        // The click lands on a port, yet it ends like a drop on empty space: event 113 goes to the
        // hand.
        EXPECT_EQ(takeEvents(), std::vector<Queued>({{113, hand.get(), hand.get(), 0}}));
    }
}

TEST_F(PointerTest, ClickingAPartThatIsNoPortDropsTheWireThere) {
    game("c3");
    // Species 5 is the agent clicked last and not the wire's source, which is 4. Pointer script
    // 113 is therefore looked up under the agent the wire was dropped on.
    install("scrp 2 3 5 113 dbg: outv 113 endm");
    auto source = thing(100, 100, Agent::attrActivateable, 4);
    source->outports.emplace(0, std::make_shared<OutputPort>(5, 4, "out", ""));
    auto plain = thing(300, 100, Agent::attrActivateable, 5);
    pointAt(105, 104);
    hand->handleEvent(press(buttonLeft));
    pointAt(302, 102);
    hand->handleEvent(press(buttonLeft));
    runHandScript();
    EXPECT_EQ(hand->wireState, 0);
    EXPECT_EQ(outv, std::vector<int>({113}));
    EXPECT_TRUE(takeEvents().empty()) << "the click itself goes no further";
}

TEST_F(PointerTest, TheMiddleButtonPrintsTheRoomAndTheAgentUnderTheHotspot) {
    game("c3");
    room->id = 7;
    auto a = thing(100, 100, 0);
    struct Case {
        float x, y;
        const char* printed;
    };
    // The second point is past the room's right edge at 500, so the line about the room is missing
    // as well.
    for (const Case& c : {Case{104, 104, "Room at cursor is 7\nAgent under mouse is 2 3 4\n"},
                          Case{600, 104, "No agent under cursor\n"}}) {
        pointAt(c.x, c.y);
        testing::internal::CaptureStdout();
        hand->handleEvent(press(buttonMiddle));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

namespace {
/// A part that records the points it is clicked at, relative to itself.
class ClickRecordingPart : public DullPart {
public:
    using DullPart::DullPart;
    std::vector<std::pair<float, float>> clicks;
    /// How often the hotspot came onto the part and left it.
    int entered = 0, left = 0;
    int handleClick(float x, float y) override {
        clicks.emplace_back(x, y);
        return -1;
    }
    void mouseIn() override { entered++; }
    void mouseOut() override { left++; }
};

// An agent with a single part that records clicks and hotspot visits. It owns the part itself and
// answers every part number with it, so whichever part is asked for, the recorder gets the call.
class ClickRecordingAgent : public Agent {
public:
    ClickRecordingAgent() : Agent(2, 3, 9, 500) {
        // The part lies at (2, 1) within the agent. With the agent at (100, 100) its own corner is
        // at (102, 101).
        recorder = std::make_unique<ClickRecordingPart>(this, 0, "spr", 0, 2, 1, 0);
    }
    CompoundPart* part(unsigned int) override { return recorder.get(); }
    std::unique_ptr<ClickRecordingPart> recorder;
};
} // namespace

TEST_F(PointerTest, Event92ClicksTheAgentsPartUnderTheHotspot) {
    game("c3");
    install("scrp 2 3 9 92 endm");
    auto agent = make<ClickRecordingAgent>();
    agent->x = 100;
    agent->y = 100;
    pointAt(107.5f, 104.9f);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(agent->fireScript(92, nullptr, caosVar(), caosVar()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "faking event 92 on 2 3 9\n");
    // The click arrives in whole pixels relative to the part: 107.5 - 102 = 5.5 becomes 5 and
    // 104.9 - 101 = 3.9 becomes 3.
    EXPECT_EQ(agent->recorder->clicks, (std::vector<std::pair<float, float>>{{5.0f, 3.0f}}));

    // Not under the hotspot, or covered by another agent: refused.
    pointAt(300, 300);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(agent->fireScript(92, nullptr, caosVar(), caosVar()));
    // Same place but plane 900 against 500, so this agent is the one under the hotspot and hides
    // the other.
    auto front = make<SimpleAgent>(2, 3, 4, 900, "spr", 0);
    front->x = 100;
    front->y = 100;
    pointAt(105, 104);
    EXPECT_FALSE(agent->fireScript(92, nullptr, caosVar(), caosVar()));
    world.hand = nullptr;
    EXPECT_FALSE(agent->fireScript(92, nullptr, caosVar(), caosVar()));
    testing::internal::GetCapturedStdout();
    // Still the one click from the start: none of the three refused calls reached the part.
    EXPECT_EQ(agent->recorder->clicks.size(), 1u);
}

TEST_F(PointerTest, C2eReportsNoCreatureUnderTheHandWithEvent117) {
    game("c3");
    install("scrp 2 1 1 117 endm");
    // Unlike in C2, this value is not counted down. One tick finds no creature under the hand,
    // sets it from 2 to 0 and queues 117. The next tick finds 0 already there and stays quiet.
    hand->overlayState = 2;
    hand->tick();
    EXPECT_EQ(takeEvents(), std::vector<Queued>({{117, hand.get(), hand.get(), 0}}));
    EXPECT_EQ(hand->overlayState, 0);
    hand->tick();
    EXPECT_TRUE(takeEvents().empty()) << "only changes are reported";
    EXPECT_FALSE(isCreaturePart(hand->part(0)));
}

TEST_F(PointerTest, TheWireBeingDraggedIsDrawnFromItsPortToTheHand) {
    game("c3");
    auto background = std::make_shared<creaturesImage>(
        "back", if_16bit_565, std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(1000 * 1000 * 2, 1)},
        std::vector<uint16_t>{1000}, std::vector<uint16_t>{1000});
    world.map.getMetaRoom(metaroom)->addBackground("back", background);
    auto source = thing(100, 100, Agent::attrActivateable, 4);
    source->outports.emplace(0, std::make_shared<OutputPort>(5, 4, "out", ""));
    // The wire is set up directly instead of by a click, so the drawing is checked on its own.
    hand->wireState = 1;
    hand->wireAgent = AgentRef(source.get());
    hand->x = 150;
    hand->y = 130;
    PartCamera camera(600, 300);
    camera.setMetaRoom(metaroom);
    camera.moveTo(10, 20);
    auto drawnLines = [&] {
        testsupport::RecordingTarget target(600, 300);
        world.drawWorld(camera, target);
        std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t>> found;
        for (const testsupport::DrawCall& call : target.calls)
            if (call.kind == testsupport::DrawCall::line)
                found.emplace_back(call.x, call.y, call.x2, call.y2, call.colour);
        return found;
    };
    // Both ends are shifted by the camera at (10, 20): the port at (105, 104) becomes (95, 84),
    // and the hand at (150, 130) becomes (140, 110). The line ends at the hand's own position, not
    // at its hotspot.
    EXPECT_EQ(drawnLines(), (std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t>>{
                                {95, 84, 140, 110, 0x00FF00FFu}}));
    // With its agent gone the wire has no start. The next draw shows no line, and afterwards the
    // hand no longer holds a wire.
    source->kill();
    EXPECT_TRUE(drawnLines().empty());
    EXPECT_EQ(hand->wireState, 0);
}

TEST_F(PointerTest, SetUpMakesTheHandFromTheCatalogueTagOrFallsBackToASprite) {
    struct Case {
        const char* game;
        // The lines of the tag in order: classifier, hotspot and sprite name. An empty list means
        // that no tag is set at all.
        std::vector<std::string> tag;
        const char* sprite;
        std::string printed;
        // Whether the hand is initialised and listed among the world's agents. For c2 it exists as
        // world.hand but is not in that list.
        bool inWorld;
    };
    const std::string warning =
        "Warning: No valid \"Pointer Information\" catalogue tag, defaulting to 'hand'.\n";
    // Lacks its first letter because it is used both at the start of a message, after "C", and in
    // mid-sentence, after "and c".
    const std::string missing = "ouldn't find a pointer sprite, so not creating the pointer agent.\n";
    const Case cases[] = {
        {"c3", {"2 1 9", "4 5", "hand"}, "hand", "", true},
        {"c3", {"2 1 9", "4 5"}, "hand", warning, true},
        {"c3",
         {"2 1 9", "4 5", "nosuch"},
         "hand",
         "There was a seemingly-useful \"Pointer Information\" catalogue tag provided, but sprite file "
         "'nosuch' doesn't exist!\n" +
             warning,
         true},
        {"c3",
         {},
         nullptr,
         "Couldn't find a valid \"Pointer Information\" catalogue tag, and c" + missing,
         false},
        {"cv",
         {},
         "syst",
         "Warning: No valid \"Pointer Information\" catalogue tag, defaulting to 'syst'.\n",
         true},
        {"c2", {"2 1 9", "4 5", "hand"}, "syst", "", false},
        {"c1", {}, nullptr, "C" + missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " " + std::to_string(c.tag.size()));
        useGame(c.game);
        // SetUp has written "hand" and "syst" already. Unless they are removed, the cases for a
        // missing sprite would find one.
        std::filesystem::remove_all(data.path / "Images");
        if (c.sprite)
            writeSprite(c.sprite, 1);
        catalogue.reset();
        if (!c.tag.empty())
            catalogue.setTag("Pointer Information", true, int(c.tag.size()), c.tag);
        testing::internal::CaptureStdout();
        world.setUp();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        if (!c.sprite) {
            EXPECT_EQ(world.hand, nullptr);
            world.tick(); // a world without a hand ticks
            continue;
        }
        ASSERT_NE(world.hand, nullptr);
        // The tag counts when it has all three lines, the game is c3 and no warning was printed.
        // The "nosuch" case has three lines too, but its warning rules it out. Species 9 and
        // hotspot x 4 come from "2 1 9" and "4 5"; the fallback gives 1 and 0.
        const bool fromTag = c.tag.size() >= 3 && std::string(c.game) == "c3" && c.printed.empty();
        EXPECT_EQ(int(world.hand->species), fromTag ? 9 : 1);
        EXPECT_EQ(world.hand->hotspotx, fromTag ? 4 : 0);
        EXPECT_EQ(world.hand->initialized == 1, c.inWorld);
        EXPECT_EQ(world.agents.size(), c.inWorld ? 1u : 0u);
        world.tick();
        world.shutdown();
        EXPECT_EQ(world.hand, nullptr);
    }
}

TEST_F(PointerTest, TheHandTakesWhatAnotherAgentCarriesAndReportsOnlyItsOwnDrops) {
    game("c3");
    install("scrp 2 3 5 105 dbg: outv 105 endm");
    auto carrier = thing(300, 100, 0, 6);
    auto load = thing(0, 0, Agent::attrMouseable, 5);
    carrier->addCarried(AgentRef(load.get()));
    hand->addCarried(AgentRef(load.get()));
    EXPECT_FALSE(carrier->carrying) << "the previous carrier has let go";
    EXPECT_EQ(hand->carrying.alive(), load.get());
    EXPECT_EQ(load->carriedby.alive(), hand.get());
    // Lets any script from the pick-up finish first, so that the drop below finds the hand's
    // machine free.
    runHandScript();

    outv.clear();
    hand->dropCarried(AgentRef(load.get()));
    runHandScript();
    EXPECT_EQ(outv, std::vector<int>({105}));
    // A second drop, as a second queued drop event would make, runs no pointer script.
    hand->dropCarried(AgentRef(load.get()));
    runHandScript();
    EXPECT_EQ(outv, std::vector<int>({105}));
}

TEST_F(PointerTest, TheHandKeepsItsLoadWhenADropNamesAnotherAgentAndNeverPicksUpItsVehicle) {
    game("c3");
    // Species 0 makes these scripts apply to every 2 3 agent in the test, the vehicle included. An
    // empty outv therefore means that the event was refused, not that no script was there.
    install("scrp 2 3 0 4 dbg: outv 4 endm scrp 2 3 0 104 dbg: outv 104 endm "
            "scrp 2 3 0 105 dbg: outv 105 endm");
    auto load = thing(100, 100, Agent::attrMouseable, 5), other = thing(200, 100, Agent::attrMouseable, 6);
    hand->addCarried(AgentRef(load.get()));
    runHandScript();
    outv.clear();
    takeEvents();
    // A drop event names the agent to be dropped. The hand carries another one, so nothing changes
    // hands.
    other->fireScript(5, hand.get(), caosVar(), caosVar());
    runHandScript();
    EXPECT_EQ(hand->carrying.alive(), load.get());
    EXPECT_EQ(load->carriedby.alive(), hand.get());
    EXPECT_EQ(outv, std::vector<int>{}) << "no pointer script for a drop";
    EXPECT_TRUE(takeEvents().empty()) << "no event 125";
    load->fireScript(5, hand.get(), caosVar(), caosVar());
    runHandScript();
    EXPECT_FALSE(hand->carrying);
    EXPECT_EQ(outv, std::vector<int>{105});

    // A script has put the hand into a vehicle; a right click on that vehicle picks nothing up.
    writeSprite("cab", 1, 100, 50);
    auto v = make<Vehicle>(2, 3, 7, 500, "cab", 0);
    v->attr = Agent::attrMouseable;
    v->x = 300;
    v->y = 100;
    v->addCarried(AgentRef(hand.get()));
    ASSERT_EQ(hand->invehicle.alive(), v.get());
    // The vehicle covers x 300 to 400 and y 100 to 150, so the click does land on it. The hand is
    // placed after addCarried, and its position is noted then, to show that neither the click nor
    // the tick moves the hand or the vehicle.
    pointAt(350, 120);
    const float handX = hand->x, handY = hand->y;
    outv.clear();
    takeEvents();
    hand->handleEvent(press(buttonRight));
    world.tick();
    runHandScript();
    EXPECT_FALSE(hand->carrying);
    EXPECT_FALSE(v->carriedby);
    EXPECT_EQ(hand->invehicle.alive(), v.get());
    EXPECT_EQ(std::make_tuple(hand->x, hand->y, v->x, v->y), std::make_tuple(handX, handY, 300.0f, 100.0f));
    EXPECT_EQ(outv, std::vector<int>{}) << "neither the pick-up script nor the pointer script";
    EXPECT_EQ(hand->getZOrder(), v->getZOrder() + 1);
}

TEST_F(PointerTest, TheTickTellsAPartWhenTheHotspotComesOntoItAndLeavesIt) {
    game("c3");
    auto agent = make<ClickRecordingAgent>();
    agent->x = 100;
    agent->y = 100;
    const ClickRecordingPart& part = *agent->recorder;
    pointAt(105, 104);
    hand->tick();
    hand->tick();
    // Two ticks over the part count as one entry, because the hand remembers the agent and part it
    // was last on and reports changes only.
    EXPECT_EQ(std::make_pair(part.entered, part.left), std::make_pair(1, 0));
    EXPECT_EQ(std::make_pair(hand->lastAgent.alive(), hand->lastPartId),
              std::make_pair((Agent*)agent.get(), 0));
    pointAt(500, 500);
    hand->tick();
    EXPECT_EQ(std::make_pair(part.entered, part.left), std::make_pair(1, 1));
    EXPECT_FALSE(hand->lastAgent);
    // A paused hand notices nothing.
    hand->paused = true;
    pointAt(105, 104);
    hand->tick();
    EXPECT_EQ(part.entered, 1);
}
