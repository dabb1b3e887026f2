// CAOS commands for the mouse and keyboard: click messages, input masks, what lies under the
// hand and where it is, held keys, the hand's name and edit attachment, and a world without
// a hand.
#include "commands/agentCommandsFixture.h"

#include "backends/null/NullBackend.h"
#include "world/Camera.h"
#include "world/CompoundAgent.h"
#include "world/PointerAgent.h"
#include "world/SimpleAgent.h"

#include <memory>
#include <set>
#include <string>

using namespace worldtest;

namespace {

/// A backend whose held keys the test chooses.
class HeldKeysBackend : public NullBackend {
public:
    // Key codes reported as held down; a code that is not in the set counts as released.
    std::set<int> held;
    bool keyDown(int key) override { return held.contains(key); }
};

// Supplies boxes to click on and, where a test asks for it, a hand. A test that does not call
// makeHand() runs in a world without one.
class InputCommands : public AgentCommandsTest {
protected:
    // Owns the hand, because world.hand is a raw pointer and does not keep it alive.
    std::shared_ptr<PointerAgent> hand;

    void SetUp() override {
        AgentCommandsTest::SetUp();
        useSprites();
        // Floating agents are cleared before and after each test because the camera belongs to the
        // engine and not to this fixture.
        engine.camera->floatingAgents.clear();
    }

    void TearDown() override {
        hand.reset();
        // The raw pointer must be cleared along with the owner, or it would point to a destroyed
        // hand.
        world.hand = nullptr;
        // Dropping the backend keeps one test's held keys from reaching the next.
        engine.backend.reset();
        engine.camera->floatingAgents.clear();
        AgentCommandsTest::TearDown();
    }

    /// The world's hand, of sprite "dots", its hotspot (3, 4) relative to (x, y).
    void makeHand(float x = 0, float y = 0) {
        hand = std::make_shared<PointerAgent>("dots");
        hand->finishInit();
        hand->setHotspot(3, 4);
        hand->x = x;
        hand->y = y;
        world.hand = hand.get();
    }

    /// A simple agent showing "box" (40 x 20, its pixel (0, 0) transparent) at (x, y).
    static std::shared_ptr<SimpleAgent> box(uint16_t species, float x, float y, int32_t plane = 0) {
        // Family and genus are fixed at 2 and 1, so tests tell boxes apart by species.
        auto agent = std::make_shared<SimpleAgent>(2, 1, species, plane, "box", 0);
        agent->finishInit();
        agent->x = x;
        agent->y = y;
        return agent;
    }
};

} // namespace

TEST_F(InputCommands, ClacAndClikSwitchBetweenOneMessageAndTheRotation) {
    auto a = box(1, 0, 0);
    // CLIK 0 asks for the position in the rotation, and CLIK 1 to 3 ask for its three messages.
    // The mode not in use answers -2.
    const std::string read = "outv clac outs \" \" outv clik 0 outs \" \" outv clik 1 outs \" \" outv clik 2 "
                             "outs \" \" outv clik 3";
    EXPECT_EQ(run("targ ownr " + read, a), "0 -2 -2 -2 -2") << "a new c2e agent sends message 0";
    EXPECT_EQ(run("targ ownr clik 0 1 2 " + read, a), "-2 0 0 1 2");
    EXPECT_EQ(run("targ ownr clac 5 " + read, a), "5 -2 -2 -2 -2");
    // CLAC 5 replaces the first message and sets clik to -1, which marks the single-message mode.
    EXPECT_EQ(std::make_tuple(a->clac[1], a->clac[2], a->clik), std::make_tuple(1, 2, -1))
        << "CLAC keeps the other two messages";
    // Any other operand in the rotation gives no answer, which unbalances the stack.
    EXPECT_NE(run("targ ownr clik 7 8 9 outv clik 4", a).find("### EXCEPTION"), std::string::npos);
}

TEST_F(InputCommands, ClacMessagesDecideTheEventAClickFires) {
    auto a = box(1, 0, 0);
    a->attr = Agent::attrActivateable;
    struct Case {
        const char* script;
        int event;
    };
    // Messages 0, 1 and 2 become events 1, 2 and 0, while other numbers such as 7 and -1 come
    // through unchanged.
    for (const Case& c : {Case{"clac 0", 1}, Case{"clac 1", 2}, Case{"clac 2", 0}, Case{"clac 7", 7},
                          Case{"clac -1", -1}, Case{"clik 0 1 2", -1}}) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(std::string("targ ownr ") + c.script, a), "");
        EXPECT_EQ(a->part(0)->handleClick(5, 5), c.event);
    }
}

TEST_F(InputCommands, ImskKeepsTheSevenInputBitsAndReadsAs0) {
    auto a = box(1, 0, 0);
    struct Case {
        int mask, stored;
    };
    // The stored mask is the operand's low seven bits: 130 is 128 + 2 and leaves 2, and -1 has all
    // bits set and leaves 127. The member is read directly because the script's answer is 0 for
    // each mask.
    for (const Case& c : {Case{130, 2}, Case{4, 4}, Case{127, 127}, Case{-1, 127}, Case{0, 0}}) {
        EXPECT_EQ(run("targ ownr imsk " + std::to_string(c.mask) + " outv imsk", a), "0");
        EXPECT_EQ(a->imsk, c.stored) << c.mask;
    }
}

TEST_F(InputCommands, CommandsOnTargFailWithoutIt) {
    expect({
        {"c3", "clac 1", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "outv clac", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "clik 1 2 3", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "outv clik 0", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "imsk 4", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "outv imsk", "### EXCEPTION: Invalid agent handle: targ"},
        {"c2", "edit", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "mous 1 scrl 0 outv scol 1 2 [1 2] [3]", "0"},
        {"c3", "outv scol 1 2 3 [3]", "### EXCEPTION: parameter type mismatch"},
    });
}

TEST_F(InputCommands, PureSwitchesTheHandsOwnClickHandling) {
    makeHand();
    EXPECT_EQ(run("outv pure"), "0");
    // The switch is inverted: PURE 1 turns handle_events off and PURE 0 turns it on. A nonzero
    // operand such as 5 reads back as 1.
    EXPECT_EQ(run("pure 1 outv pure"), "1");
    EXPECT_FALSE(hand->handle_events);
    EXPECT_EQ(run("pure 0 outv pure"), "0");
    EXPECT_TRUE(hand->handle_events);
    EXPECT_EQ(run("pure 5 outv pure"), "1");
}

TEST_F(InputCommands, HotsLooksThroughTransparentPixelsAndHotpDoesNot) {
    addRoom(0, 1000, 0, 1000);
    // Both click through their transparent pixel (0, 0); the one behind is opaque there.
    auto back = box(1, 90, 90, 10);
    // The higher plane puts this box in front where the two overlap.
    auto front = box(2, 100, 100, 20);
    for (const auto& a : {back, front})
        dynamic_cast<SpritePart&>(*a->part(0)).is_transparent = true;
    const std::string query = "setv va00 hots doif va00 eq null outs \"null\" else targ va00 outv spcs endi "
                              "outs \" \" outv hotp";

    // Position plus hotspot gives (100, 100), which is pixel (0, 0) of the front box and (10, 10)
    // of the back one. HOTS falls through to species 1, while HOTP still answers part 0.
    makeHand(97, 96); // the hotspot on the front box's transparent pixel (0, 0)
    EXPECT_EQ(run(query), "1 0");
    makeHand(102, 101); // an opaque pixel
    EXPECT_EQ(run(query), "2 0");
    makeHand(500, 500);
    EXPECT_EQ(run(query), "null -1");
    // C1 and C2 have HOTS too; they click through the whole of a transparent sprite part.
    dynamic_cast<SpritePart&>(*back->part(0)).is_transparent = false;
    // The front box is still transparent and the back one no longer is, so C2 passes over the
    // front box even at its opaque pixel (5, 5) and finds species 1.
    makeHand(102, 101);
    EXPECT_EQ(runIn("c2", "targ hots outv spcs"), "1");
}

TEST_F(InputCommands, HotsNeverFindsTheHandItself) {
    makeHand(100, 100);
    // The point looked up becomes (101, 101), one pixel in from the hand's own corner.
    hand->setHotspot(1, 1);
    EXPECT_EQ(run("doif hots eq null outs \"null\" endi"), "null");
}

TEST_F(InputCommands, MopxAndMopyAreTheHotspotInWholePixels) {
    makeHand(10.75f, -20.5f);
    // 10.75 + 3 is 13.75 and gives 13; -20.5 + 4 is -16.5 and gives -16. The fraction is cut off
    // towards zero, where rounding down would give -17.
    EXPECT_EQ(run("outv mopx outs \" \" outv mopy"), "13 -16");
}

TEST_F(InputCommands, KeydAsksTheBackend) {
    auto backend = std::make_shared<HeldKeysBackend>();
    backend->held = {16, 65};
    engine.backend = backend;
    // Keys 16 and 65 are held, while 17 and the out-of-the-way 9999 are not, hence two ones and
    // two zeros.
    EXPECT_EQ(run("outv keyd 16 outv keyd 65 outv keyd 17 outv keyd 9999"), "1100");
}

TEST_F(InputCommands, HandNamesThePointer) {
    makeHand();
    EXPECT_EQ(run("outs hand"), "hand");
    EXPECT_EQ(run("hand \"glove\" outs hand"), "glove");
    EXPECT_EQ(hand->name, "glove");
}

TEST_F(InputCommands, EditAttachesTargToTheHand) {
    useGame("c2");
    makeHand();
    auto a = box(1, 0, 0);
    EXPECT_EQ(run("targ ownr edit", a), "");
    EXPECT_EQ(hand->editAgent.alive(), a.get());
}

TEST_F(InputCommands, TypeOfTheHandIs4) {
    makeHand();
    EXPECT_EQ(run("outv type pntr"), "4");
}

TEST_F(InputCommands, WithoutAHandNothingFails) {
    auto a = box(1, 0, 0);
    // Without a hand, PURE 1 has nothing to change and reads back as 0. The position reads as 0 0,
    // HOTP gives -1, the name stays empty even after being set, and HOTS gives null.
    EXPECT_EQ(run("pure 1 outv pure outs \" \" outv mopx outs \" \" outv mopy outs \" \" outv hotp "
                  "outs \" \" hand \"x\" outs hand outs \"|\" doif hots eq null outs \"null\" endi"),
              "0 0 0 -1 |null");
    // EDIT has no hand to attach TARG to and lets the script carry on.
    EXPECT_EQ(runIn("c2", "targ ownr edit outs \"ok\"", a), "ok");
}
