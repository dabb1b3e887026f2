// Typing in the old games: a character with nothing focused opens a bubble at the hand, the
// next characters go into it and Return leaves what was typed said by the hand.
#include "backends/null/NullBackend.h"
#include "engine/Engine.h"
#include "support/bubbleFiles.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/Blackboard.h"
#include "world/Bubble.h"
#include "world/CompoundPart.h"
#include "world/PointerAgent.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Hands out the prepared key and text events.
class TypingBackend : public NullBackend {
public:
    // Hands over the oldest queued event and removes it, or returns false once the queue is empty,
    // which ends a loop that polls until nothing is left. Only type, key and text are copied; the
    // caller's other event fields stay as they were.
    bool pollEvent(BackendEvent& event) override {
        if (events.empty())
            return false;
        event.type = events.front().type;
        event.key = events.front().key;
        event.text = events.front().text;
        events.pop_front();
        return true;
    }
    std::deque<BackendEvent> events;
};

BackendEvent typed(const std::string& utf8) {
    BackendEvent e;
    e.type = eventTextInput;
    e.text = utf8;
    return e;
}

BackendEvent pressed(int key) {
    BackendEvent e;
    e.type = eventKeyDown;
    e.key = key;
    return e;
}

class TypingBubbles : public testing::Test {
protected:
    // Shared with the engine, so events a test queues here are the ones the engine polls.
    std::shared_ptr<TypingBackend> backend = std::make_shared<TypingBackend>();
    testsupport::TempDir data{"typing"};
    // Owns the hand. world.hand holds just the raw pointer, so it has to be cleared or replaced
    // before this is reset.
    std::shared_ptr<PointerAgent> hand;

    // The sprite, the font and the data directory have to be in place before game() runs, because
    // it builds a hand from "syst".
    void SetUp() override {
        engine.backend = backend;
        testsupport::writeBubbleSprite(data.path);
        testsupport::writeCharsetFont(data.path);
        world.dataDirectories = {data.path};
        game("c2");
    }

    // Focus and world.hand are cleared before the hand is released, so neither is left pointing at
    // a dead agent. The rest puts back the global world and engine state that the next test starts
    // from.
    void TearDown() override {
        world.setFocus(nullptr);
        world.hand = nullptr;
        hand.reset();
        world.shutdown();
        world.scriptEventQueue.clear();
        world.dataDirectories.clear();
        engine.backend.reset();
        engine.gametype.clear();
        engine.version = 0;
    }

    /// Switches the game and puts a hand of the first 20 x 20 "syst" frame at (100, 300).
    void game(const std::string& gametype) {
        engine.gametype = gametype;
        // Any name other than "c1" and "c2" counts as version 3, so "c3" gives 3.
        engine.version = gametype == "c1" ? 1 : gametype == "c2" ? 2 : 3;
        world.hand = nullptr;
        // The hand's own kill is empty. Released first, so that a rewritten "syst" is read
        // afresh.
        if (hand)
            hand->Agent::kill();
        hand.reset();
        hand = std::make_shared<PointerAgent>("syst");
        hand->finishInit();
        hand->moveTo(100, 300);
        world.hand = hand.get();
    }

    // Replaces whatever was still queued and has the engine handle the new events in one call, in
    // the order given.
    void pump(std::vector<BackendEvent> events) {
        backend->events.assign(events.begin(), events.end());
        engine.pumpEvents();
    }

    // Finds the bubbles by their dynamic type and leaves out dying ones, which may still be in the
    // list. The pointers own nothing, so call this again after ticks or events that can remove a
    // bubble.
    static std::vector<Bubble*> bubbles() {
        std::vector<Bubble*> found;
        for (const auto& a : world.agents)
            if (auto* b = dynamic_cast<Bubble*>(a.get()); b && !b->isDying())
                found.push_back(b);
        return found;
    }
};

TEST_F(TypingBubbles, TypingWithNothingFocusedOpensOneBubbleAtTheHandThatTakesTheText) {
    for (const char* gametype : {"c1", "c2"}) {
        SCOPED_TRACE(gametype);
        game(gametype);
        pump({typed("h"), typed("i")});
        std::vector<Bubble*> open = bubbles();
        ASSERT_EQ(open.size(), 1u);
        Bubble* b = open[0];
        EXPECT_EQ(b->getText(), "hi");
        EXPECT_EQ(b->floatingagent.alive(), hand.get());
        EXPECT_EQ(world.focusAgent.alive(), b);
        EXPECT_TRUE(b->getBubblePart()->canGainFocus());
        EXPECT_EQ(b->getZOrder(), engine.version == 1 ? 9000 : 9999);
        // The text is "hi", so the first backspace leaves "h" and the second closes the bubble.
        // The c2 round therefore starts with none open.
        pump({pressed(8), pressed(8)});
        EXPECT_TRUE(bubbles().empty()) << "backspace past the first character closes the bubble";
    }
}

TEST_F(TypingBubbles, ReturnLeavesATwentyTickSpeechBubbleAtTheHand) {
    pump({typed("y"), typed("o"), pressed(13)});
    std::vector<Bubble*> said = bubbles();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0]->getText(), "yo");
    // The spoken bubble lies at 9996, below the 9999 of a c2 bubble that is still being typed
    // into.
    EXPECT_EQ(said[0]->getZOrder(), 9996);
    EXPECT_EQ(said[0]->floatingagent.alive(), hand.get());
    EXPECT_FALSE(world.focusAgent.alive());
    // A reference is used because the raw pointer can't be asked whether the agent is gone. It is
    // alive after 19 ticks and dead after the 20th.
    AgentRef ref(said[0]);
    for (int i = 0; i < 19; i++)
        world.tick();
    EXPECT_TRUE(ref.alive());
    world.tick();
    EXPECT_FALSE(ref.alive());

    // The next character opens a new bubble.
    pump({typed("a")});
    ASSERT_EQ(bubbles().size(), 1u);
    EXPECT_EQ(bubbles()[0]->getText(), "a");
}

TEST_F(TypingBubbles, NoBubbleInTheNewGamesWithoutAHandOrForUnprintableText) {
    game("c3");
    pump({typed("a")});
    EXPECT_TRUE(bubbles().empty());

    game("c2");
    pump({typed("\t")});
    EXPECT_TRUE(bubbles().empty());

    // The fixture still owns the agent; just the world's pointer is gone, and that alone keeps the
    // character and Return from opening a bubble.
    world.hand = nullptr;
    pump({typed("a"), pressed(13)});
    EXPECT_TRUE(bubbles().empty());
}

TEST_F(TypingBubbles, AFocusedPartTakesTheCharacterInsteadOfABubble) {
    auto board = std::make_shared<Blackboard>("syst", 0, 1, 0, 0, 0, 1, 0);
    board->finishInit();
    board->addPart(std::make_unique<DullPart>(board.get(), 0, "syst", 0, 0, 0, 0));
    board->object_variables[0] = caosVar(int32_t(0));
    // With the focus set beforehand, both characters end up in the board's first word and no
    // bubble appears.
    world.setFocus(board->getTextPart());
    pump({typed("o"), typed("k")});
    EXPECT_TRUE(bubbles().empty());
    EXPECT_EQ(board->words[0].text, "ok");
}

TEST_F(TypingBubbles, AWorldWithoutTheBubblePicturesLosesTheCharacterOnly) {
    // Overwrites the sprite with a single frame of 20 x 20 = 400 pixels. That is enough for the
    // hand, but making the bubble's part fails.
    testsupport::writeFile(
        data.path / "Images" / "syst.c16",
        testsupport::c16File({testsupport::Frame16{20, 20, std::vector<uint16_t>(400, 1)}}));
    game("c2");
    // Capturing starts after game(), so the complaint comes from the typing alone.
    testing::internal::CaptureStderr();
    pump({typed("a")});
    std::string complaint = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bubbles().empty());
    EXPECT_NE(complaint.find("Couldn't open a bubble to type into: Failed to create sprite part"),
              std::string::npos)
        << complaint;
}

} // namespace
