// The blackboard commands run as CAOS: NEW: BKBD, the words, showing, saying and editing the
// current word, the C2 bubble and board text commands, and every check error.
#include "commands/worldCaos.h"

#include "support/bubbleFiles.h"
#include "support/imageWriters.h"
#include "world/Blackboard.h"
#include "world/Bubble.h"
#include "world/CompoundPart.h"

#include <memory>
#include <string>
#include <vector>

using namespace worldtest;

namespace {

// Gives each test the image files a board and its bubbles need and starts it in c1. The helpers
// are static and work on the global world and engine, so a test can switch games with useGame and
// go on using them.
class BlackboardCommands : public WorldCommandTest {
protected:
    void SetUp() override {
        // The base class must run first, because the files below are written into its data
        // directory.
        WorldCommandTest::SetUp();
        testsupport::writeBubbleSprite(dataDir.path);
        testsupport::writeCharsetFont(dataDir.path);
        // Three frames of 80 by 40, as many as board() asks for in NEW: BKBD.
        testsupport::writeFile(dataDir.path / "Images" / "chalk.c16",
                               testsupport::c16File(std::vector<testsupport::Frame16>(
                                   3, testsupport::Frame16{80, 40, std::vector<uint16_t>(80 * 40, 0x4321)})));
        useGame("c1");
    }

    void TearDown() override {
        // The focus and the vocabulary live in globals that outlast the test, so they are reset
        // here or the next test would start with them.
        world.setFocus(nullptr);
        engine.wordlist.clear();
        WorldCommandTest::TearDown();
    }

    /// A board made by NEW: BKBD, given its first part as NEW: PART would.
    static std::shared_ptr<Blackboard> board(bool withPart = true) {
        EXPECT_EQ(runOnWorld("new: bkbd chalk 3 0 1 2 3 5 6"), "");
        // A new agent is at the front of the list, so this is the board just made; the cast gives
        // null if it is something else. Without a part the board has no text part, and editing
        // fails.
        auto b = std::dynamic_pointer_cast<Blackboard>(world.agents.front());
        if (b && withPart)
            b->addPart(std::make_unique<DullPart>(b.get(), 0, "chalk", 0, 0, 0, 0));
        return b;
    }

    /// Runs `text` with TARG the agent.
    static std::string on(Agent& targ, const std::string& text) { return runOnWorld(text, nullptr, &targ); }

    /// The error message up to " thrown from", or the output.
    static std::string failure(const std::string& output) {
        // If the text holds no " thrown from", find returns npos and substr keeps the whole
        // string, so ordinary output passes through unchanged.
        return output.substr(0, output.find(" thrown from"));
    }

    /// The bubbles alive in the world, newest first.
    static std::vector<Bubble*> bubbles() {
        // The pointers do not own the bubbles and are good only while the world keeps them, so
        // tests fetch the list again after each command.
        std::vector<Bubble*> found;
        for (const auto& a : world.agents)
            if (auto* b = dynamic_cast<Bubble*>(a.get()); b && !b->isDying())
                found.push_back(b);
        return found;
    }

    /// A vocabulary of `n` words "w0", "w1", ...
    static void vocabulary(int n) {
        // Starts from empty so that the list has exactly n entries and entry i is "w" followed by
        // i, which lets tests work out the expected text from an index.
        engine.wordlist.clear();
        for (int i = 0; i < n; i++)
            engine.wordlist.push_back(std::string("w") + std::to_string(i));
    }
};

TEST_F(BlackboardCommands, NewBkbdMakesABoardWithoutPartsAsTarg) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // The new board is TARG: the word goes onto it.
        EXPECT_EQ(runOnWorld("new: bkbd chalk 3 1 10 20 30 5 6 bbd: word 1 5 \"made\""), "");
        auto b = std::dynamic_pointer_cast<Blackboard>(world.agents.front());
        ASSERT_TRUE(b);
        EXPECT_EQ(b->words[1].text, "made");
        // The game decides the number of word slots when the board is made: 16 in c1, 48 in c2.
        EXPECT_EQ(b->words.size(), engine.version == 1 ? 16u : 48u);
        EXPECT_TRUE(b->parts.empty());
        EXPECT_EQ(b->getTextPart(), nullptr);
        EXPECT_EQ(b->spritefile, "chalk");
        // The operands after the sprite name are the image count and then the first image, here 3
        // and 1.
        EXPECT_EQ(b->firstimage, 1u);
        EXPECT_EQ(b->imagecount, 3u);
        EXPECT_EQ(b->family, 0);
        EXPECT_EQ(b->getZOrder(), 0);
        b->kill();
    }
}

// The operands of BBD: WORD are slot, id and text. The slot must lie within the board's own words,
// so the last valid one is 15 in c1 and 47 in c2.
TEST_F(BlackboardCommands, WordFillsASlotWithinTheBoardsWords) {
    auto b = board();
    EXPECT_EQ(on(*b, "bbd: word 15 7 \"last\" bbd: word 0 3 \"first\""), "");
    EXPECT_EQ(b->words[15].id, 7);
    EXPECT_EQ(b->words[15].text, "last");
    EXPECT_EQ(b->words[0].text, "first");

    struct Case {
        const char* game;
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"c1", "bbd: word 16 1 \"x\"", "index < 16"},
        {"c1", "bbd: word -1 1 \"x\"", "index >= 0"},
        {"c2", "bbd: word 48 1 \"x\"", "index < 48"},
        {"c2", "bbd: word -5 1 \"x\"", "index >= 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        useGame(c.game);
        // Made after the game is switched, since the slot count comes from the game at that
        // moment.
        auto fresh = board();
        std::string out = on(*fresh, c.script);
        EXPECT_EQ(failure(out), std::string("### EXCEPTION: ") + c.error) << out;
        EXPECT_NE(out.find("caosVM_compound.cpp"), std::string::npos) << out;
        // The range is checked before anything is written, so a refused command leaves every slot
        // empty.
        for (const Blackboard::Word& w : fresh->words)
            EXPECT_EQ(w.text, "");
    }
    useGame("c2");
    auto wide = board();
    EXPECT_EQ(on(*wide, "bbd: word 47 2 \"end\""), "");
    EXPECT_EQ(wide->words[47].text, "end");
}

TEST_F(BlackboardCommands, WordDoesNotChangeTheShownText) {
    auto b = board();
    // Object variable 0 selects the current word. SHOW takes over the text as it is at that
    // moment, so changing slot 2 to "dog" afterwards leaves "cat" on the board until the next
    // SHOW.
    EXPECT_EQ(on(*b, "setv obv0 2 bbd: word 2 1 \"cat\" bbd: show 1 bbd: word 2 1 \"dog\""), "");
    EXPECT_EQ(b->getShownText(), "cat");
    // Any operand other than 0 turns the text on; 0 clears it.
    EXPECT_EQ(on(*b, "bbd: show 5"), "");
    EXPECT_EQ(b->getShownText(), "dog");
    EXPECT_EQ(on(*b, "bbd: show 0"), "");
    EXPECT_EQ(b->getShownText(), "");
}

TEST_F(BlackboardCommands, ShowWithoutACurrentWordShowsNothing) {
    useGame("c2");
    auto b = board();
    b->setWord(2, 1, "two");
    EXPECT_EQ(on(*b, "setv ov00 2 bbd: show 1"), "");
    EXPECT_EQ(b->getShownText(), "two");
    // None of these selects a word: a float and a string are refused even when they read as 2, 48
    // is one past the last slot of a c2 board, and -1 is below the first.
    for (caosVar select :
         {caosVar(2.0f), caosVar(std::string("2")), caosVar(int32_t(48)), caosVar(int32_t(-1))}) {
        SCOPED_TRACE(select.dump());
        // Puts "two" back on the board first, so that the empty text afterwards proves that SHOW
        // cleared it.
        b->showText(true);
        b->object_variables[0] = select;
        EXPECT_EQ(on(*b, "bbd: show 1"), "");
        EXPECT_EQ(b->getShownText(), "");
        b->object_variables[0] = caosVar(int32_t(2));
    }
}

TEST_F(BlackboardCommands, VocbCopiesTheVocabularyUpToItsEndAndTheBoardsLastSlot) {
    useGame("c2");
    vocabulary(100);
    auto b = board();
    // The operands are the first slot, the first vocabulary index and the count. Of the ten words
    // asked for only 95 to 99 exist, so slots 0 to 4 are filled and slot 5 stays empty. The id
    // stored is the vocabulary index.
    EXPECT_EQ(on(*b, "bbd: vocb 0 95 10"), "");
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(b->words[size_t(i)].id, 95 + i);
        EXPECT_EQ(b->words[size_t(i)].text, std::string("w") + std::to_string(95 + i));
    }
    EXPECT_EQ(b->words[5].text, "");

    // Here the board ends first: slots 45, 46 and 47 take w10, w11 and w12, and the other seven
    // words are left out without the board growing.
    EXPECT_EQ(on(*b, "bbd: vocb 45 10 10"), "");
    EXPECT_EQ(b->words[45].text, "w10");
    EXPECT_EQ(b->words[47].text, "w12");
    EXPECT_EQ(b->words[47].id, 12);
    EXPECT_EQ(b->words.size(), 48u);
    EXPECT_EQ(on(*b, "bbd: vocb 60 0 5"), "") << "a start past the last slot writes nothing";

    auto untouched = board();
    EXPECT_EQ(on(*untouched, "bbd: vocb 3 0 0"), "");
    for (const Blackboard::Word& w : untouched->words)
        EXPECT_EQ(w.text, "");

    struct Case {
        const char* script;
        const char* error;
    };
    // Where two operands are wrong, the error shows the order of the checks: count before
    // globalstart, and globalstart before blackboardstart. Index 100 is the first one past a
    // vocabulary of 100 words.
    const Case cases[] = {
        {"bbd: vocb 0 100 1", "(unsigned int)globalstart < engine.wordlist.size()"},
        {"bbd: vocb -1 0 5", "blackboardstart >= 0"},
        {"bbd: vocb 0 -1 -1", "count >= 0"},
        {"bbd: vocb -1 -1 0", "globalstart >= 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(on(*untouched, c.script)), std::string("### EXCEPTION: ") + c.error) << c.script;
    for (const Blackboard::Word& w : untouched->words)
        EXPECT_EQ(w.text, "");

    // With no vocabulary the command ends before the range check, which 500 would otherwise fail.
    engine.wordlist.clear();
    EXPECT_EQ(on(*untouched, "bbd: vocb 0 500 3"), "") << "an empty vocabulary copies nothing";
}

TEST_F(BlackboardCommands, EmitSaysTheCurrentWordBesideTheBoard) {
    auto b = board();
    b->moveTo(300, 200);
    b->setWord(1, 4, "hello");
    EXPECT_EQ(on(*b, "setv obv0 1 bbd: emit 0"), "");
    EXPECT_TRUE(bubbles().empty());
    EXPECT_EQ(on(*b, "bbd: emit 1"), "");
    std::vector<Bubble*> said = bubbles();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0]->getText(), "hello");
    EXPECT_EQ(said[0]->getTimeout(), 20);
    EXPECT_EQ(said[0]->floatingagent.alive(), b.get());

    // Slot 16 does not exist in c1, so there is no current word, yet a bubble is still made. The
    // operand 7 counts as on, like any value but 0.
    EXPECT_EQ(on(*b, "setv obv0 16 bbd: emit 7"), "");
    said = bubbles();
    // No tick has passed, so the first bubble is still alive; the list runs newest first, which
    // makes said[0] the new one.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0]->getText(), "") << "an empty word is said too";
}

TEST_F(BlackboardCommands, EditStartsAndEndsTypingOnTheBoard) {
    auto b = board();
    b->setWord(3, 1, "old");
    // Starting to edit empties the selected word, so "old" is lost before a key is pressed.
    EXPECT_EQ(on(*b, "setv obv0 3 bbd: edit 1"), "");
    EXPECT_TRUE(b->isEditing());
    EXPECT_EQ(b->words[3].text, "");
    EXPECT_EQ(world.focusAgent.alive(), b.get());
    // The focus is recorded in the world as an agent and a part id; the id is 10, not that of the
    // part 0 which board() added.
    EXPECT_EQ(world.focusPartId, 10);

    // Each character goes straight into the word, so the slot is up to date without ending the
    // edit.
    b->getTextPart()->handleTranslatedChar('n');
    EXPECT_EQ(b->words[3].text, "n");
    // Editing again starts afresh.
    EXPECT_EQ(on(*b, "bbd: edit 1"), "");
    EXPECT_EQ(b->words[3].text, "");
    EXPECT_TRUE(b->isEditing());

    b->getTextPart()->handleTranslatedChar('m');
    // Ending the edit keeps what was typed and gives up the focus.
    EXPECT_EQ(on(*b, "bbd: edit 0"), "");
    EXPECT_FALSE(b->isEditing());
    EXPECT_FALSE(world.focusAgent.alive());
    EXPECT_EQ(b->words[3].text, "m");
}

TEST_F(BlackboardCommands, EditOffLeavesAnotherBoardsFocusAlone) {
    auto b = board();
    auto other = board();
    EXPECT_EQ(on(*b, "bbd: edit 0"), "");
    EXPECT_EQ(on(*other, "setv obv0 0 bbd: edit 1"), "");
    // The focus is shared by the whole world, so EDIT 0 may clear it only if it belongs to this
    // board; otherwise b would cut off the typing on other.
    EXPECT_EQ(on(*b, "bbd: edit 0"), "");
    EXPECT_EQ(world.focusAgent.alive(), other.get());
    EXPECT_TRUE(other->isEditing());
}

// Showing text and typing exclude each other: SHOW ends the edit first, then shows the word as
// typed so far.
TEST_F(BlackboardCommands, ShowEndsEditing) {
    auto b = board();
    EXPECT_EQ(on(*b, "setv obv0 2 bbd: edit 1"), "");
    b->getTextPart()->handleTranslatedChar('x');
    EXPECT_EQ(on(*b, "bbd: show 1"), "");
    EXPECT_FALSE(b->isEditing());
    EXPECT_FALSE(world.focusAgent.alive());
    EXPECT_EQ(b->getShownText(), "x");
}

TEST_F(BlackboardCommands, EditFailures) {
    // A C1 board with a part and OV00 16: no word to edit, and no focus recorded.
    auto b = board();
    EXPECT_EQ(on(*b, "setv obv0 16 bbd: edit 1"),
              "### EXCEPTION: tried to start editing a blackboard with invalid var0");
    EXPECT_FALSE(b->isEditing());
    EXPECT_NE(world.focusAgent.alive(), b.get());

    useGame("c2");
    auto floatSelected = board();
    // 2 would be a valid slot, but as a float it selects no word, the same rule as for SHOW.
    EXPECT_EQ(on(*floatSelected, "setv ov00 2.0 bbd: edit 1"),
              "### EXCEPTION: tried to start editing a blackboard with invalid var0");

    // A board without parts has no text part to type into, so the check on p fails for turning the
    // edit off as well as on.
    auto bare = board(false);
    EXPECT_EQ(failure(on(*bare, "setv ov00 0 bbd: edit 1")), "### EXCEPTION: p");
    EXPECT_EQ(failure(on(*bare, "bbd: edit 0")), "### EXCEPTION: p");
}

TEST_F(BlackboardCommands, EveryBoardCommandNeedsALiveBoardAsTarg) {
    auto b = board();
    auto notABoard = std::make_shared<CompoundAgent>("chalk", 0, 3);
    notABoard->finishInit();
    struct Case {
        const char* game;
        const char* script;
    };
    const Case cases[] = {
        {"c1", "bbd: word 0 0 \"a\""}, {"c2", "bbd: vocb 0 0 1"}, {"c1", "bbd: show 1"},
        {"c1", "bbd: emit 1"},         {"c1", "bbd: edit 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        useGame(c.game);
        // Gives VOCB words to copy, so that an empty or short vocabulary cannot be what decides
        // its result.
        vocabulary(3);
        // Two different failures: an agent that is not a board fails the check on b, while an
        // empty TARG is reported as an invalid handle. The living board b is no substitute, since
        // it is not TARG.
        EXPECT_EQ(failure(on(*notABoard, c.script)), "### EXCEPTION: b");
        std::string none = runOnWorld(c.script);
        EXPECT_EQ(failure(none), "### EXCEPTION: Invalid agent handle: targ");
        EXPECT_NE(none.find("caosVM_compound.cpp"), std::string::npos) << none;
    }
}

TEST_F(BlackboardCommands, C2BubbleAndBoardTextCommandsOnlyTakeTheirOperands) {
    useGame("c2");
    auto b = board();
    size_t agents = world.agents.size();
    EXPECT_EQ(on(*b, "bbfd 1 2 3 4 bbtx 5 6 new: bbtx 1 2 3 4 bble \"text\" 20 0 0"), "");
    EXPECT_EQ(runOnWorld("bble \"any\" 20 0 0"), "") << "BBLE needs no TARG";
    // The same number of agents as before shows that neither BBLE nor NEW: BBTX made one.
    EXPECT_EQ(world.agents.size(), agents);
    for (const char* script : {"bbfd 1 2 3 4", "bbtx 5 6", "new: bbtx 1 2 3 4"})
        EXPECT_EQ(failure(runOnWorld(script)), "### EXCEPTION: Invalid agent handle: targ") << script;
}

} // namespace
