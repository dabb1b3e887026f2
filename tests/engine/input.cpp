// The engine's input: events from a scripted backend become agents' event scripts, and held
// keys scroll with acceleration and decay.
#include "backends/null/NullBackend.h"
#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "engine/Engine.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/Agent.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/SimpleAgent.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sstream>
#include <tuple>

namespace {

/// A backend that hands out prepared events and reports prepared keys as held.
class ScriptedBackend : public NullBackend {
public:
    // Returning false on an empty queue is what lets the engine's pump finish.
    bool pollEvent(BackendEvent& event) override {
        if (events.empty())
            return false;
        const BackendEvent& next = events.front();
        // Like a real backend, write only what the kind uses.
        event.type = next.type;
        switch (next.type) {
        case eventKeyDown:
        case eventKeyUp: event.key = next.key; break;
        case eventTextInput: event.text = next.text; break;
        case eventMouseMove:
            event.xrel = next.xrel, event.yrel = next.yrel;
            event.x = next.x, event.y = next.y, event.button = next.button;
            break;
        case eventButtonUp: event.x = next.x, event.y = next.y, event.button = next.button; break;
        case eventButtonDown:
            // A wheel event leaves the position as it was, so code that read it would see whatever
            // the event object held before.
            if (next.button != buttonWheelUp && next.button != buttonWheelDown)
                event.x = next.x, event.y = next.y;
            event.button = next.button;
            break;
        case eventResize: event.x = next.x, event.y = next.y; break;
        default: break;
        }
        // The event is removed only now because "next" refers to the queue's front element and
        // would dangle after the pop.
        events.pop_front();
        return true;
    }
    // Held keys are independent of the event queue. A test can hold a key without sending a
    // key-down event, and sending one doesn't make the key count as held.
    bool keyDown(int key) override { return held.contains(key); }

    std::deque<BackendEvent> events;
    std::set<int> held;
};

BackendEvent key(BackendEventType type, int code) {
    BackendEvent e;
    e.type = type;
    e.key = code;
    return e;
}
BackendEvent text(const std::string& utf8) {
    BackendEvent e;
    e.type = eventTextInput;
    e.text = utf8;
    return e;
}
// Also builds resize events, whose x and y carry the new width and height.
BackendEvent mouse(BackendEventType type, int button, int x = 0, int y = 0) {
    BackendEvent e;
    e.type = type;
    e.button = button;
    e.x = x;
    e.y = y;
    return e;
}

// A plain copy of a queue entry for comparing. The target is a bare pointer that doesn't keep the
// agent alive, and it is null if the agent is already gone.
struct Queued {
    int event;
    Agent* target;
    caosVar p1, p2;
};

// The tests share the global engine and world. Events go in through the backend, and the results
// are read from the world's script queue, where they wait without being run.
struct InputTest : testing::Test {
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();

    void SetUp() override {
        engine.gametype = "c3";
        engine.version = 3;
        engine.backend = backend;
        // Every input event has a script, so that agents accept what they are sent.
        std::string scripts;
        // Species 0 stands for every species of family 2, genus 2, so these empty scripts serve
        // all the agents the tests create. The numbers are the events the tests expect; a new
        // input event needs its number here too.
        for (int event : {73, 75, 76, 77, 78, 79, 123})
            scripts += "scrp 2 2 0 " + std::to_string(event) + " endm ";
        caosCompiler compiler("c3", "input.cos");
        std::istringstream in(scripts);
        compiler.parse(in);
        compiler.installScripts();
    }
    void TearDown() override {
        // The world is shut down before the things its agents may use, such as the scriptorium and
        // the map, are replaced. The camera, held letters and scroll speed are reset as well,
        // because they would carry over into the next test.
        world.shutdown();
        world.scriptEventQueue.clear();
        world.scriptorium = std::make_unique<Scriptorium>();
        world.variables.clear();
        world.showDebugMap = false;
        world.map.reset();
        engine.camera->x = engine.camera->y = engine.camera->metaroomId = 0;
        engine.backend.reset();
        engine.wasdkeys = {};
        engine.scrollvelocity = {};
        engine.stoprequested = false;
        engine.gametype.clear();
        engine.version = 0;
    }

    // The world keeps the agent after finishInit, so a caller may drop the returned pointer and
    // the agent still receives events. The mask is set afterwards and decides which input it is
    // sent.
    static std::shared_ptr<Agent> spawn(uint8_t imsk, uint16_t species = 1) {
        auto agent = std::make_shared<Agent>(2, 2, species);
        agent->finishInit();
        agent->imsk = imsk;
        return agent;
    }

    std::vector<Queued> pump(std::vector<BackendEvent> events) {
        backend->events.assign(events.begin(), events.end());
        // Clearing first means the result holds only what this call caused, even when a test pumps
        // several times. Nothing runs the queued scripts in between.
        world.scriptEventQueue.clear();
        engine.pumpEvents();
        std::vector<Queued> queued;
        for (const QueuedScript& entry : world.scriptEventQueue)
            queued.push_back({entry.event, entry.target.lock().get(), entry.p1, entry.p2});
        return queued;
    }
};

} // namespace

TEST_F(InputTest, EventsReachTheAgentsWhoseInputMaskAsksForThem) {
    // The tests here use these mask bits: 1 for key down, 4 for mouse move, 8 for button down, 16
    // for button up, 32 for the wheel and 64 for text. An agent with mask 0 stands between the two
    // others to show that it is passed over.
    auto everything = spawn(1 | 4 | 8 | 16 | 32 | 64);
    spawn(0);
    auto keysOnly = spawn(1);

    struct Case {
        const char* name;
        BackendEvent event;
        int script;
        int p1;
    };
    // The buttons arrive as one bit each: left 1, right 2 and middle 4. The wheel arrives as a
    // step of 120, negative for up.
    const Case cases[] = {
        {"key down", key(eventKeyDown, 65), 73, 65},
        {"left button down", mouse(eventButtonDown, buttonLeft), 76, 1},
        {"right button down", mouse(eventButtonDown, buttonRight), 76, 2},
        {"middle button up", mouse(eventButtonUp, buttonMiddle), 77, 4},
        {"wheel up", mouse(eventButtonDown, buttonWheelUp), 78, -120},
        {"wheel down", mouse(eventButtonDown, buttonWheelDown), 78, 120},
        {"letter", text("a"), 79, 'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Queued> queued = pump({c.event});
        // The newest agent stands first in the list.
        size_t expected = c.script == 73 ? 2 : 1;
        // Key down is the only case that both masks ask for, so it queues two scripts. The agent
        // with the full mask is older and therefore comes last in every case.
        ASSERT_EQ(queued.size(), expected);
        if (c.script == 73) {
            EXPECT_EQ(queued[0].target, keysOnly.get());
        }
        EXPECT_EQ(queued.back().target, everything.get());
        EXPECT_EQ(queued.back().event, c.script);
        // The type is checked as well as the value, since a script can tell an integer from a
        // float.
        ASSERT_TRUE(queued.back().p1.hasInt());
        EXPECT_EQ(queued.back().p1.getInt(), c.p1);
        ASSERT_TRUE(queued.back().p2.hasInt());
        EXPECT_EQ(queued.back().p2.getInt(), 0);
    }
}

TEST_F(InputTest, MouseMoveSendsThePointerPositionAsWholeFloats) {
    auto agent = spawn(4);
    // The camera stands at 0, 0 and there is no hand, so the position in the window is also the
    // position in the world.
    std::vector<Queued> queued = pump({mouse(eventMouseMove, 0, 120, 45)});
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].event, 75);
    ASSERT_TRUE(queued[0].p1.hasFloat());
    EXPECT_EQ(queued[0].p1.getFloat(), 120.0f);
    EXPECT_EQ(queued[0].p2.getFloat(), 45.0f);
}

TEST_F(InputTest, WheelIsNoButtonPressAndButtonUpAsksForItsOwnBit) {
    // The mask has the bits for button down and wheel but not for button up. The wheel arrives as
    // a button-down event, yet must queue only 78 and no 76, and the released button must queue
    // nothing.
    spawn(8 | 32);
    std::vector<Queued> queued =
        pump({mouse(eventButtonDown, buttonWheelUp), mouse(eventButtonUp, buttonLeft)});
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].event, 78);
    EXPECT_EQ(queued[0].p1.getInt(), -120);
}

TEST_F(InputTest, ResizeReachesEveryAgentWhateverItsMask) {
    // Neither mask has a bit that could explain the delivery. The new size isn't passed on either:
    // the parameters checked are 0, not 1024 and 768.
    auto a = spawn(0), b = spawn(64);
    std::vector<Queued> queued = pump({mouse(eventResize, 0, 1024, 768)});
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].event, 123);
    EXPECT_EQ(queued[0].p1.getInt(), 0);
    EXPECT_EQ(queued[1].p2.getInt(), 0);
}

TEST_F(InputTest, DyingAgentsGetNoEvents) {
    // The mask asks for key down, so the empty queue is due to the kill alone.
    auto agent = spawn(1);
    agent->kill();
    EXPECT_TRUE(pump({key(eventKeyDown, 65)}).empty());
}

TEST_F(InputTest, TextIsDeliveredAsOneSignedCp1252Character) {
    spawn(64);
    struct Case {
        const char* name;
        std::string utf8;
        std::vector<int> delivered;
        std::string complaint;
    };
    // A character is passed as a signed byte. "é" is 0xE9 in CP-1252, which is 233 - 256 = -23,
    // and the euro sign is 0x80, which gives -128. Of two characters the first is still delivered
    // and the complaint lists all the bytes. A character without a CP-1252 code is dropped with a
    // complaint, a control character without one.
    const Case cases[] = {
        {"e acute", "\xc3\xa9", {-23}, ""},
        {"euro sign", "\xe2\x82\xac", {-128}, ""},
        {"two characters", "ab", {'a'}, "bad text input: 0x61 0x62 \n"},
        {"not in CP-1252", "\xe4\xb8\xad", {}, "bad text input: 0xe4 0xb8 0xad \n"},
        {"invalid UTF-8", "\xff", {}, "bad text input: 0xff \n"},
        {"control character", "\t", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case captures the error output separately, so a complaint can't be counted for the
        // next one.
        testing::internal::CaptureStderr();
        std::vector<Queued> queued = pump({text(c.utf8)});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.complaint);
        std::vector<int> delivered;
        for (const Queued& q : queued)
            delivered.push_back(q.p1.getInt());
        EXPECT_EQ(delivered, c.delivered);
    }
}

TEST_F(InputTest, QuitStopsTheEngineAndThePumpStillRunsTheRest) {
    spawn(1);
    // The empty braces make a default event, which is the quit request. It stands between two keys
    // to show that the pump doesn't stop at it.
    std::vector<Queued> queued = pump({key(eventKeyDown, 1), {}, key(eventKeyDown, 2)});
    EXPECT_TRUE(engine.stoprequested);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].p1.getInt(), 2);
}

TEST_F(InputTest, ShiftInsertTogglesTheRoomOutlinesOnlyWithDebugKeysOn) {
    auto agent = spawn(1);
    backend->held = {16};
    // Key 45 is Insert and the held key 16 is Shift. The first press finds no debug setting, and
    // the lookup itself creates the variable.
    pump({key(eventKeyDown, 45)});
    EXPECT_FALSE(world.showDebugMap) << "debug keys are off by default";
    EXPECT_TRUE(world.variables.contains("engine_debug_keys")) << "looked up like a script would";

    world.variables["engine_debug_keys"] = caosVar(int32_t(1));
    std::vector<Queued> queued = pump({key(eventKeyDown, 45)});
    EXPECT_TRUE(world.showDebugMap);
    ASSERT_EQ(queued.size(), 1u) << "the key still reaches the agents";
    EXPECT_EQ(queued[0].p1.getInt(), 45);

    backend->held.clear();
    // The outlines are on at this point, so a press that wrongly toggled them would turn them off
    // and be noticed.
    pump({key(eventKeyDown, 45)});
    EXPECT_TRUE(world.showDebugMap) << "Insert without Shift";
}

TEST_F(InputTest, LetterKeysAreHeldFromKeyDownToKeyUp) {
    pump({key(eventKeyDown, 'W'), key(eventKeyDown, 'D'), key(eventKeyDown, 'X')});
    // The four flags stand for W, A, S and D in that order, and X has none. They last from one
    // pump to the next: releasing W clears only the first flag, and releasing A, which was never
    // pressed, changes nothing.
    EXPECT_EQ(engine.wasdkeys, (std::array<bool, 4>{true, false, false, true}));
    pump({key(eventKeyUp, 'W'), key(eventKeyUp, 'A')});
    EXPECT_EQ(engine.wasdkeys, (std::array<bool, 4>{false, false, false, true}));
}

TEST_F(InputTest, HeldRightAcceleratesTo64AndReleasedGlidesToAStop) {
    // Key 39 is the right arrow. Each tick adds 8, so the eighth reaches the limit of 64 and the
    // ninth and tenth stay there.
    backend->held = {39};
    std::vector<float> speeds;
    for (int tick = 0; tick < 10; tick++) {
        engine.scrollFromKeys();
        speeds.push_back(engine.scrollvelocity[0]);
    }
    EXPECT_EQ(speeds, (std::vector<float>{8, 16, 24, 32, 40, 48, 56, 64, 64, 64}));
    EXPECT_EQ(engine.scrollvelocity[1], 0.0f);

    backend->held.clear();
    speeds.clear();
    // Without a key the speed halves on every tick, from 64 to 32 and on to 0.125. The next half,
    // 0.0625, is cut to 0, so the glide ends instead of shrinking forever. These values are exact
    // in a float, which is why they can be compared directly.
    for (int tick = 0; tick < 11; tick++) {
        engine.scrollFromKeys();
        speeds.push_back(engine.scrollvelocity[0]);
    }
    EXPECT_EQ(speeds, (std::vector<float>{32, 16, 8, 4, 2, 1, 0.5f, 0.25f, 0.125f, 0, 0}));
}

TEST_F(InputTest, OppositeKeysTogetherKeepTheSpeed) {
    // Two ticks of the up arrow give -8 and then -16. With all four arrows held the pairs cancel,
    // but the keys still count as held, so the speed stays at -16 instead of halving to -8.
    backend->held = {38};
    engine.scrollFromKeys();
    engine.scrollFromKeys();
    backend->held = {37, 39, 38, 40};
    engine.scrollFromKeys();
    EXPECT_EQ(engine.scrollvelocity, (std::array<float, 2>{0, -16}));
}

TEST_F(InputTest, LetterKeysScrollAsEngineWasdSays) {
    engine.wasdkeys = {true, false, false, false}; // W held
    // Stands for the empty variable that the lookup leaves behind when the setting doesn't exist.
    caosVar null;
    null.reset();
    struct Case {
        const char* name;
        caosVar setting;
        bool ctrl;
        float vy;
        caosVar after;
    };
    // W scrolls with setting 1 only while Ctrl is held, and with setting 2 always. An integer out
    // of range, such as 5, scrolls nothing and is reset to 0. A float isn't taken as a setting,
    // even 2.0, and keeps its type.
    const Case cases[] = {
        {"missing", caosVar(), false, 0, null},
        {"0", caosVar(int32_t(0)), false, 0, caosVar(int32_t(0))},
        {"1 without Ctrl", caosVar(int32_t(1)), false, 0, caosVar(int32_t(1))},
        {"1 with Ctrl", caosVar(int32_t(1)), true, -8, caosVar(int32_t(1))},
        {"2", caosVar(int32_t(2)), false, -8, caosVar(int32_t(2))},
        {"5", caosVar(int32_t(5)), false, 0, caosVar(int32_t(0))},
        {"2.0", caosVar(2.0f), false, 0, caosVar(2.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.variables.clear();
        if (std::string(c.name) != "missing")
            world.variables["engine_wasd"] = c.setting;
        // Key 17 is Ctrl.
        backend->held = c.ctrl ? std::set<int>{17} : std::set<int>{};
        // Starting from rest makes each case a first tick, so the speed is either -8 or 0 and
        // nothing is left from the case before.
        engine.scrollvelocity = {};
        engine.scrollFromKeys();
        EXPECT_EQ(engine.scrollvelocity[1], c.vy);
        // Throws if the variable is absent, so the "missing" case also shows that scrolling
        // created it.
        const caosVar& now = world.variables.at("engine_wasd");
        EXPECT_EQ(now.isEmpty(), c.after.isEmpty());
        EXPECT_EQ(now.hasInt(), c.after.hasInt());
        if (now.hasInt() && c.after.hasInt()) {
            EXPECT_EQ(now.getInt(), c.after.getInt());
        }
    }
}

TEST_F(InputTest, ScrollingMovesTheMainCameraByWholePixels) {
    // The metaroom is large enough for the distances scrolled here, which stay below 100 pixels in
    // each direction.
    engine.camera->setMetaRoom(world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 4000, 3000, "")));
    backend->held = {39, 40};
    for (int tick = 0; tick < 3; tick++)
        engine.scrollFromKeys();
    EXPECT_EQ(engine.camera->x, 8 + 16 + 24);
    EXPECT_EQ(engine.camera->y, 8 + 16 + 24);
    // The speed is 24 when the keys are released and halves from there. Each step is cut to whole
    // pixels on its own, so 1.5 moves the camera by 1 and the fraction isn't carried over. The
    // glide adds 22 and ends at 70.
    backend->held.clear();
    for (int tick = 0; tick < 12; tick++)
        engine.scrollFromKeys();
    // The glide adds 12, 6, 3, 1 and then fractions that truncate to nothing.
    EXPECT_EQ(engine.camera->x, 48 + 12 + 6 + 3 + 1);
}

TEST_F(InputTest, ShiftPageUpAndDownStepThroughTheMetaroomsUntilAGapOrTheEnd) {
    world.variables["engine_debug_keys"] = caosVar(int32_t(1));
    // Ids 0, 1 and 3: the gap at 2 stops the stepping.
    for (int32_t id : {0, 1, 3}) {
        // The map gives a new metaroom the next free id, so setting the counter first is what
        // creates the gap.
        world.map.nextMetaRoomId = id;
        world.map.addMetaRoom(std::make_unique<MetaRoom>(uint32_t(id) * 1000, 0, 900, 600, ""));
    }
    engine.camera->setMetaRoom(0);
    backend->held = {16};
    // Key 33 is Page Up and steps to the next higher id; key 34 is Page Down and steps back. Each
    // is pressed twice below, so that the second press meets the gap or the lowest id and must
    // leave the camera where it is.
    pump({key(eventKeyDown, 33)});
    EXPECT_EQ(engine.camera->metaroomId, 1);
    pump({key(eventKeyDown, 33), key(eventKeyDown, 33)});
    EXPECT_EQ(engine.camera->metaroomId, 1) << "no metaroom 2";
    pump({key(eventKeyDown, 34), key(eventKeyDown, 34)});
    EXPECT_EQ(engine.camera->metaroomId, 0) << "the lowest id stays";
    backend->held.clear();
    pump({key(eventKeyDown, 33)});
    EXPECT_EQ(engine.camera->metaroomId, 0) << "without Shift";
}

namespace {
/// The input tests with the world's hand: a 10 x 10 "hand" sprite, its hotspot (2, 3), over a
/// metaroom of 1000 x 1000, and an agent of the same sprite at (100, 100).
struct HandInputTest : InputTest {
    testsupport::TempDir data{"handinput"};
    std::shared_ptr<PointerAgent> hand;

    // The order matters: the base class sets the game version first, and the data directory must
    // be known before the hand is made, because the hand is built from the sprite written here.
    // The world gets only a bare pointer to it, so the fixture has to keep the hand alive.
    void SetUp() override {
        InputTest::SetUp();
        testsupport::Frame16 frame{10, 10, std::vector<uint16_t>(100, 0x1234)};
        testsupport::writeFile(data.path / "Images" / "hand.c16", testsupport::c16File({frame}));
        world.dataDirectories = {data.path};
        world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "", nullptr, false));
        engine.camera->floatingAgents.clear();
        hand = std::make_shared<PointerAgent>("hand");
        hand->finishInit();
        hand->setHotspot(2, 3);
        world.hand = hand.get();
    }
    void TearDown() override {
        hand.reset();
        engine.camera->floatingAgents.clear();
        world.dataDirectories.clear();
        InputTest::TearDown();
    }

    // Has the 10 x 10 sprite and so covers 100 to 110 in both directions, which gives the hand
    // something to hit.
    static std::shared_ptr<Agent> thing(uint8_t imsk, uint32_t attr) {
        auto agent = std::make_shared<SimpleAgent>(2, 2, 9, 100, "hand", 0);
        agent->finishInit();
        agent->x = agent->y = 100;
        agent->imsk = imsk;
        agent->attr = attr;
        return agent;
    }
};
} // namespace

TEST_F(HandInputTest, AMouseMoveMovesTheHandAndEvent75CarriesItsHotspot) {
    auto agent = spawn(4);
    // The camera offset tells window and world positions apart. The pointer at 120, 45 is at 150,
    // 45 in the world. The hand's corner lies the hotspot (2, 3) before that, at 148, 42, while
    // the event carries 150, 45. The velocity is four times the relative movement: 3 gives 12 and
    // -2 gives -8.
    engine.camera->x = 30;
    BackendEvent move = mouse(eventMouseMove, 0, 120, 45);
    move.xrel = 3;
    move.yrel = -2;
    std::vector<Queued> queued = pump({move});
    EXPECT_EQ(std::make_tuple(hand->x, hand->y), std::make_tuple(148.0f, 42.0f));
    EXPECT_EQ(std::make_tuple(hand->velx.getInt(), hand->vely.getInt()), std::make_tuple(12, -8));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].event, 75);
    ASSERT_TRUE(queued[0].p1.hasFloat());
    EXPECT_EQ(std::make_tuple(queued[0].p1.getFloat(), queued[0].p2.getFloat()),
              std::make_tuple(150.0f, 45.0f));
}

TEST_F(HandInputTest, ButtonsReachTheHandAfterTheAgentsInputEvents) {
    auto target = thing(8, Agent::attrMouseable);
    // With the hotspot added the hand points at 105, 105, the middle of the agent.
    hand->x = 103;
    hand->y = 102;
    std::vector<Queued> queued = pump({mouse(eventButtonDown, buttonRight)});
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(std::make_tuple(queued[0].event, queued[0].target), std::make_tuple(76, (Agent*)target.get()));
    EXPECT_EQ(std::make_tuple(queued[1].event, queued[1].target), std::make_tuple(4, (Agent*)target.get()))
        << "the hand picks it up";

    // With PURE set the agents still hear the button, but the hand picks nothing up.
    hand->handle_events = false;
    queued = pump({mouse(eventButtonDown, buttonRight)});
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].event, 76);
}

TEST_F(HandInputTest, WithoutAHandInputStillWorks) {
    // Only the world's pointer is cleared; the fixture still owns the hand. The move then reports
    // the bare pointer position without a hotspot, and the button queues its input event and
    // nothing else.
    world.hand = nullptr;
    auto agent = spawn(4 | 8);
    std::vector<Queued> queued =
        pump({mouse(eventMouseMove, 0, 120, 45), mouse(eventButtonDown, buttonLeft)});
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].p1.getFloat(), 120.0f);
    EXPECT_EQ(queued[1].event, 76);
}
