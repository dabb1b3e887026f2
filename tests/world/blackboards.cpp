// Blackboards: the text part that comes with the first part, the current word, editing
// through the keyboard focus, drawing in chalk and a world without a font.
#include "world/viewFixture.h"

#include "fileformats/creaturesException.h"
#include "support/bubbleFiles.h"
#include "world/Blackboard.h"
#include "world/Bubble.h"

#include <memory>
#include <string>
#include <vector>

using namespace worldtest;

namespace {

class BlackboardTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        testsupport::writeBubbleSprite(data.path);
        testsupport::writeCharsetFont(data.path);
        writeSprite("board", 2, 120, 60);
        addMetaRoom(0, 0, 2000, 1000);
        useGame("c1");
    }

    void TearDown() override {
        // The world is shared between tests, so the focus is given up before the base class tears
        // down. This also ends any editing that a test left running.
        world.setFocus(nullptr);
        ViewTest::TearDown();
    }

    /// A board in the world at (x, y) with text offset (4, 6) and its picture as part 0.
    static std::shared_ptr<Blackboard> board(float x = 100, float y = 200) {
        auto b = std::make_shared<Blackboard>("board", 0, 2, 4, 6, 0, 7, 0);
        b->finishInit();
        // Adding the picture also creates the text part, so a board built without this step has no
        // text part to focus or draw.
        b->addPart(std::make_unique<DullPart>(b.get(), 0, "board", 0, 0, 0, 0));
        b->moveTo(x, y);
        return b;
    }

    static caosVar nullValue() {
        caosVar v;
        v.reset();
        return v;
    }

    // Sends characters straight to the text part, as typed input would arrive. The cast matters
    // for codes above 127: where char is signed, \xc8 would otherwise arrive as a negative number
    // instead of 200.
    static void type(Blackboard& b, const std::string& text) {
        for (char c : text)
            b.getTextPart()->handleTranslatedChar(static_cast<unsigned char>(c));
    }
};

TEST_F(BlackboardTest, TheTextPartComesWithTheFirstPartOnly) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        auto b = std::make_shared<Blackboard>("board", 0, 2, 0, 0, 0, 7, 0);
        b->finishInit();
        // A board has 16 words in C1 and 48 in C2, so the valid range of ov00 depends on the game
        // in force when the board is made.
        EXPECT_EQ(b->words.size(), engine.version == 1 ? 16u : 48u);
        for (const Blackboard::Word& w : b->words) {
            EXPECT_EQ(w.id, 0);
            EXPECT_EQ(w.text, "");
        }
        EXPECT_EQ(b->getTextPart(), nullptr);
        EXPECT_TRUE(b->parts.empty());

        b->addPart(std::make_unique<DullPart>(b.get(), 0, "board", 0, 0, 0, 0));
        ASSERT_TRUE(b->getTextPart());
        EXPECT_EQ(b->part(10), b->getTextPart());
        EXPECT_EQ(b->getTextPart()->zorder, 1);
        EXPECT_EQ(b->getTextPart()->x, 0);
        EXPECT_EQ(b->getTextPart()->getWidth(), 0);
        EXPECT_EQ(b->getTextPart()->getHeight(), 0);
        EXPECT_TRUE(b->getTextPart()->canGainFocus());
        // A second picture brings the count to three: two pictures and the one text part. Making
        // another text part each time would give four.
        b->addPart(std::make_unique<DullPart>(b.get(), 1, "board", 1, 0, 0, 2));
        EXPECT_EQ(b->parts.size(), 3u);
        b->kill();
    }
}

// ov00 must hold an integer within the word table. With 16 words, 15 is the last valid index and
// 16 the first beyond it. Word 2 is filled so that a float 2.0 or a string "2" being converted
// would show up as "ball" instead of the empty text.
TEST_F(BlackboardTest, TheCurrentWordIsTheOneAnIntInOv00Selects) {
    auto b = board();
    b->setWord(2, 7, "ball");
    b->setWord(15, 9, "last");
    struct Case {
        caosVar ov00;
        const char* word;
    };
    const Case cases[] = {
        {caosVar(int32_t(2)), "ball"},
        {caosVar(int32_t(15)), "last"},
        {caosVar(int32_t(16)), ""},
        {caosVar(int32_t(-1)), ""},
        {caosVar(2.0f), ""},
        {caosVar(std::string("2")), ""},
        {nullValue(), ""},
    };
    for (const Case& c : cases) {
        b->object_variables[0] = c.ov00;
        EXPECT_EQ(b->currentWord(), c.word) << c.ov00.dump();
    }
}

TEST_F(BlackboardTest, FocusStartsEditingTheCurrentWordAndKeysChangeIt) {
    auto b = board();
    b->setWord(3, 1, "old");
    b->object_variables[0] = caosVar(int32_t(3));
    b->showText(true);
    EXPECT_EQ(b->getShownText(), "old");

    // Gaining the focus empties the selected word at once, so the old text is lost even if nothing
    // is typed. The word's id is kept, as the last check shows.
    world.setFocus(b->getTextPart());
    EXPECT_TRUE(b->isEditing());
    EXPECT_EQ(b->words[3].text, "");
    EXPECT_EQ(b->getShownText(), "");
    EXPECT_EQ(world.focusAgent.alive(), b.get());
    EXPECT_EQ(world.focusPartId, 10);

    // Eleven characters keep the first ten; a character without a glyph is dropped.
    type(*b, "abcde\xc8"
             "fghijk");
    // Dropping the unknown character leaves eleven letters, and the k no longer fits. The literal
    // above is split after \xc8 because f is a hex digit and would be read as part of the escape.
    EXPECT_EQ(b->words[3].text, "abcdefghij");
    EXPECT_EQ(b->getShownText(), "abcdefghij");
    // Raw key 8 is backspace and 13 is return. They come through handleRawKey, apart from the
    // translated characters that add text.
    b->getTextPart()->handleRawKey(8);
    EXPECT_EQ(b->words[3].text, "abcdefghi");
    EXPECT_EQ(b->getShownText(), "abcdefghi");
    b->getTextPart()->handleRawKey(46); // other keys do nothing
    EXPECT_EQ(b->words[3].text, "abcdefghi");

    // Return ends editing and gives the focus up; the word stays.
    b->getTextPart()->handleRawKey(13);
    EXPECT_FALSE(b->isEditing());
    EXPECT_FALSE(world.focusAgent.alive());
    EXPECT_EQ(b->words[3].text, "abcdefghi");
    EXPECT_EQ(b->words[3].id, 1);
}

TEST_F(BlackboardTest, BackspaceOnAnEmptyWordDoesNothing) {
    auto b = board();
    b->object_variables[0] = caosVar(int32_t(0));
    world.setFocus(b->getTextPart());
    b->getTextPart()->handleRawKey(8);
    EXPECT_EQ(b->words[0].text, "");
    EXPECT_EQ(b->getShownText(), "");
    // Editing goes on after the ignored key, so the next character would still reach the word.
    EXPECT_TRUE(b->isEditing());
}

TEST_F(BlackboardTest, FocusingWithoutAValidWordThrowsAndRecordsNoFocus) {
    auto b = board();
    for (caosVar ov00 : {caosVar(int32_t(16)), caosVar(2.0f), nullValue()}) {
        SCOPED_TRACE(ov00.dump());
        b->object_variables[0] = ov00;
        // Reading with an invalid index quietly gives an empty text, while starting to edit with
        // one is an error, since there is no word to write to.
        EXPECT_EQ(b->currentWord(), "");
        try {
            world.setFocus(b->getTextPart());
            // ADD_FAILURE lets the loop go on to the other values, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error";
        } catch (creaturesException& e) {
            EXPECT_STREQ(e.what(), "tried to start editing a blackboard with invalid var0");
        }
        EXPECT_FALSE(b->isEditing());
        // The error must come before the focus is recorded. Otherwise the world would send keys to
        // a board that is not editing.
        EXPECT_NE(world.focusAgent.alive(), b.get());
    }
}

TEST_F(BlackboardTest, ShowingEndsEditingAndShowsTheEditedWord) {
    auto b = board();
    b->object_variables[0] = caosVar(int32_t(1));
    world.setFocus(b->getTextPart());
    type(*b, "new");
    // Showing the text reads the current word, so what was typed appears without pressing return
    // first.
    b->showText(true);
    EXPECT_FALSE(b->isEditing());
    EXPECT_FALSE(world.focusAgent.alive());
    EXPECT_EQ(b->getShownText(), "new");
    b->showText(false);
    EXPECT_EQ(b->getShownText(), "");
}

TEST_F(BlackboardTest, FocusMovingElsewhereEndsEditingAndKeepsTheWord) {
    auto b = board();
    auto other = board(500, 200);
    b->object_variables[0] = caosVar(int32_t(1));
    other->object_variables[0] = caosVar(int32_t(2));
    world.setFocus(b->getTextPart());
    type(*b, "mine");
    // Moving the focus has to end editing on the old board before the new one takes over. The old
    // board must not clear the focus it has just lost.
    world.setFocus(other->getTextPart());
    EXPECT_FALSE(b->isEditing());
    EXPECT_TRUE(other->isEditing());
    EXPECT_EQ(b->words[1].text, "mine");
    EXPECT_EQ(world.focusAgent.alive(), other.get());

    // Ending editing on a board without the focus leaves the focus alone.
    b->stopEditing(false);
    EXPECT_EQ(world.focusAgent.alive(), other.get());
}

TEST_F(BlackboardTest, TheShownTextIsDrawnInChalkWithACaretWhileEditing) {
    auto b = board(100, 200);
    b->setWord(0, 1, "hi");
    b->object_variables[0] = caosVar(int32_t(0));
    b->showText(true);

    RecordingTarget target;
    b->getTextPart()->render(&target, 0, 0);
    // Only the two letters are drawn, as the caret belongs to editing.
    ASSERT_EQ(target.calls.size(), 2u);
    // From the text offset (4, 6) plus one; "h" is 5 wide, one pixel apart.
    EXPECT_EQ(target.calls[0].frame, unsigned('h'));
    EXPECT_EQ(target.calls[0].x, 100 + 4 + 1);
    EXPECT_EQ(target.calls[0].y, 200 + 6 + 1);
    EXPECT_EQ(target.calls[1].frame, unsigned('i'));
    // The second letter starts 5 + 1 = 6 pixels after the first, at x = 105 + 6 = 111.
    EXPECT_EQ(target.calls[1].x, 100 + 4 + 1 + 6);
    EXPECT_EQ(target.calls[0].picture->getName(), "CHARSET");

    world.setFocus(b->getTextPart());
    type(*b, "i");
    target.calls.clear();
    b->getTextPart()->render(&target, 0, 0);
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].frame, unsigned('i'));
    EXPECT_EQ(target.calls[1].frame, unsigned('_'));
    // Focusing emptied "hi", so only the typed "i" is left. It is 2 wide, which puts the caret at
    // 105 + 2 + 1 = 108.
    EXPECT_EQ(target.calls[1].x, 100 + 4 + 1 + 2 + 1);
}

TEST_F(BlackboardTest, TheChalkFontIsMadeInTheChalkColour) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        auto b = board();
        b->setWord(0, 1, "a");
        b->object_variables[0] = caosVar(int32_t(0));
        b->showText(true);
        RecordingTarget target;
        b->getTextPart()->render(&target, 0, 0);
        ASSERT_EQ(target.calls.size(), 1u);
        const std::shared_ptr<creaturesImage>& font = target.calls[0].picture;
        EXPECT_EQ(font->format(), engine.version == 1 ? if_8bit : if_24bit);
        // Column 0 of every glyph is set, in the chalk colour 7; column 1 is not.
        frameView pixels = font->data('a');
        // An 8-bit glyph has one byte per pixel, so indexes 0 and 1 are the first two columns. A
        // 24-bit glyph has three, so the first six bytes cover the same two columns, and the
        // colour number 7 sits in the third byte of the first.
        if (engine.version == 1) {
            EXPECT_EQ(pixels[0], 7);
            EXPECT_EQ(pixels[1], 0);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 6),
                      (std::vector<uint8_t>{0, 0, 7, 0, 0, 0}));
        }
        b->kill();
    }
}

TEST_F(BlackboardTest, WithoutAFontBoardsShowNoTextAndTakeNoCharacters) {
    // The file goes before the board is made and drawn, so no font has been loaded for it yet.
    std::filesystem::remove(data.path / "Images" / "CHARSET.DTA");
    auto b = board();
    b->setWord(0, 1, "word");
    b->object_variables[0] = caosVar(int32_t(0));
    b->showText(true);
    EXPECT_EQ(b->getShownText(), "word");
    RecordingTarget target;
    b->getTextPart()->render(&target, 0, 0);
    EXPECT_TRUE(target.calls.empty());

    world.setFocus(b->getTextPart());
    type(*b, "abc");
    // Focusing emptied "word", and without a font no character has a glyph, so every typed one is
    // dropped.
    EXPECT_EQ(b->words[0].text, "");
    target.calls.clear();
    b->getTextPart()->render(&target, 0, 0);
    EXPECT_TRUE(target.calls.empty()) << "not even the caret";
}

TEST_F(BlackboardTest, BroadcastSaysTheCurrentWordInASpeechBubble) {
    auto b = board(100, 200);
    b->setWord(4, 1, "tree");
    b->object_variables[0] = caosVar(int32_t(4));
    size_t before = world.agents.size();
    // The argument decides whether a bubble appears: false leaves the agent list as it was.
    b->broadcast(false);
    EXPECT_EQ(world.agents.size(), before);
    b->broadcast(true);
    ASSERT_EQ(world.agents.size(), before + 1);
    // New agents go to the front of the list, so the bubble is the first one.
    auto* bubble = dynamic_cast<Bubble*>(world.agents.front().get());
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->getText(), "tree");
    EXPECT_EQ(bubble->getTimeout(), 20);
    EXPECT_EQ(bubble->floatingagent.alive(), b.get());
}

} // namespace
