// Text parts: fonts, tint tags, wrapping into lines and pages, drawing pages, and typing
// into text entry parts with the keyboard focus.
#include "images/creaturesImage.h"
#include "support/recordingTarget.h"
#include "world/TextPart.h"
#include "world/partsFixture.h"

using namespace partstest;
using testsupport::DrawCall;
using testsupport::RecordingTarget;

namespace {
constexpr int glyphWidth = 4, glyphHeight = 6;

/// A text part over a 100 x 40 frame (usable 84 x 24 inside the margins of 8) in a font
/// whose glyphs are all 4 x 6: a word "aaaa" is 16 wide, four of them fill a line and four
/// lines a page.
class TextTest : public PartsTest {
protected:
    // Owns the parts that `addText` adds, so the raw pointers in the tests are good only as long
    // as this agent lives.
    std::shared_ptr<CompoundAgent> agent;

    // The base fixture is set up first, then the files, then the agent. The font needs exactly 224
    // frames, or the text parts refuse it.
    void SetUp() override {
        PartsTest::SetUp();
        writeSprite("font", 224, glyphWidth, glyphHeight);
        writeSprite("panel", 1, 100, 40);
        writeSprite("cursor", 3, 1, glyphHeight);
        agent = compound(0);
    }
    // The agent is let go before the base fixture is torn down, the reverse of the order in
    // `SetUp`.
    void TearDown() override {
        agent.reset();
        PartsTest::TearDown();
    }

    // `extra` goes between the fixed arguments and the font name, for constructors that take more.
    // A `TextEntryPart` gets its message number this way.
    template <class T = FixedTextPart, class... Extra>
    T* addText(unsigned int id, Extra... extra) {
        auto part = std::make_unique<T>(agent.get(), id, "panel", 0, 0, 0, 1, extra..., "font");
        T* raw = part.get();
        agent->addPart(std::move(part));
        return raw;
    }

    static std::vector<std::string> lineTexts(const TextPart& part) {
        std::vector<std::string> texts;
        for (const auto& line : part.getLines())
            texts.push_back(line.text);
        return texts;
    }

    /// The glyph frames drawn after the part's own frame.
    static std::vector<DrawCall> glyphs(const RecordingTarget& target) {
        std::vector<DrawCall> calls = target.images();
        if (!calls.empty())
            calls.erase(calls.begin());
        return calls;
    }
};

// The words are joined by single spaces with none at the end, so the last line of a layout has no
// trailing space.
std::string words(int n) {
    std::string text;
    for (int i = 0; i < n; i++)
        text += i ? " aaaa" : "aaaa";
    return text;
}
} // namespace

TEST_F(TextTest, EmptyTextIsOneEmptyLineOnOnePage) {
    TextPart* part = addText(1);
    ASSERT_EQ(part->getLines().size(), 1u);
    EXPECT_EQ(part->getLines()[0].text, "");
    EXPECT_EQ(part->pageCount(), 1u);
    EXPECT_EQ(part->getPageHeights(), std::vector<uint32_t>{0});
    // Setting text and clearing it again must lead back to the one empty page, not to a layout
    // without pages.
    part->setText("x");
    part->setText("");
    EXPECT_EQ(part->pageCount(), 1u);
}

TEST_F(TextTest, WordsWrapIntoLinesAndLinesIntoPages) {
    TextPart* part = addText(1);
    // Four words and three spaces are 76 wide. A fifth word would need 76 + 4 + 16 = 96, more than
    // 84, so 22 words give five full lines and one of two words.
    part->setText(words(22));
    const std::string full = "aaaa aaaa aaaa aaaa ";
    EXPECT_EQ(lineTexts(*part), (std::vector<std::string>{full, full, full, full, full, "aaaa aaaa"}));
    // Offsets count characters of the whole text, including the space kept at the end of a line: 4
    // * 5 = 20. The width leaves that space out.
    EXPECT_EQ(part->getLines()[1].offset, 20u);
    EXPECT_EQ(part->getLines()[0].width, 4 * 16 + 3 * 4u);
    EXPECT_EQ(part->getPages(), (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(part->getPageHeights(), (std::vector<uint32_t>{24, 12}));
    EXPECT_EQ(part->pageCount(), 2u);

    // Narrower margins make room for a fifth word on each line.
    part->setFormat(0, 8, 0, 8, 0, 0, 0, 0, false);
    EXPECT_EQ(part->getLines()[0].text, "aaaa aaaa aaaa aaaa aaaa ");
    // Five lines are 30 high, yet there is one page, because the last line is added without a
    // check for a page break.
    EXPECT_EQ(part->getLines().size(), 5u);
    EXPECT_EQ(part->pageCount(), 1u);
}

TEST_F(TextTest, TheLastLineIsAddedWithoutAPageBreak) {
    TextPart* part = addText(1);
    // Twenty words make exactly five lines. With 22 the fifth line was not the last and did start
    // a new page; here it is the last and joins the first page, making it 5 * 6 = 30 high.
    part->setText(words(20));
    EXPECT_EQ(part->getLines().size(), 5u);
    EXPECT_EQ(part->getPages(), std::vector<uint32_t>{0});
    EXPECT_EQ(part->getPageHeights(), std::vector<uint32_t>{30}) << "taller than the usable 24";
}

TEST_F(TextTest, AWordWiderThanTheLineIsLeftOut) {
    TextPart* part = addText(1);
    // The long word is 22 * 4 = 88 wide, over the 84 of a line. It is dropped together with one of
    // the spaces beside it, so the other words stay a single space apart.
    part->setText("aaaa " + std::string(22, 'w') + " bbbb cc");
    EXPECT_EQ(lineTexts(*part), std::vector<std::string>{"aaaa bbbb cc"});
}

TEST_F(TextTest, NewlinesBreakLinesButNotAtTheVeryEnd) {
    TextPart* part = addText(1);
    part->setText("ab\ncd\n");
    EXPECT_EQ(lineTexts(*part), (std::vector<std::string>{"ab", "cd"}));
    // The newline belongs to neither line's text but still counts in the offsets: "ab" and the
    // newline take 0 to 2.
    EXPECT_EQ(part->getLines()[1].offset, 3u);
    part->setText("ab\n\ncd ");
    EXPECT_EQ(lineTexts(*part), (std::vector<std::string>{"ab", "", "cd "}));
}

TEST_F(TextTest, TintTagsSwitchTheFontAndAreNotText) {
    TextPart* part = addText(1);
    part->setText("a<tint 255 0 0 128 128>bc<tint 128 128 128 128 128>d<tint 300 0  9>");
    EXPECT_EQ(part->getText(), "abcd");
    const auto& tints = part->getTints();
    ASSERT_EQ(tints.size(), 3u);
    // Offsets refer to the text with the tags removed. The third tint sits at 4, the end of
    // "abcd", so it colours no glyph.
    EXPECT_EQ(tints[0].offset, 1u);
    EXPECT_EQ(tints[1].offset, 3u);
    EXPECT_EQ(tints[2].offset, 4u);

    RecordingTarget target;
    part->render(&target, 0, 0);
    std::vector<DrawCall> drawn = glyphs(target);
    ASSERT_EQ(drawn.size(), 4u);
    const std::shared_ptr<creaturesImage> plain = drawn[0].picture;
    EXPECT_EQ(plain->numframes(), 224u);
    // Frame 0 of the font is the space, character 32, so a glyph's frame is its character code
    // less 32.
    EXPECT_EQ(drawn[0].frame, unsigned('a' - 32));
    EXPECT_NE(drawn[1].picture, plain);
    EXPECT_EQ(drawn[1].picture, tints[0].font);
    EXPECT_EQ(drawn[2].picture, tints[0].font);
    EXPECT_EQ(drawn[3].picture, plain) << "five times 128 is the plain font";
    // Three glyphs of 4 stand before "d", and the left margin adds 8, which gives 20. The tags
    // take up no room.
    EXPECT_EQ(drawn[3].x, 3 * glyphWidth + 8);
    EXPECT_EQ(drawn[3].y, 8);

    // 300 leaves red at 128; the empty piece between two spaces reads as 0.
    auto expected = world.gallery.tint(plain, 128, 0, 0, 9, 128);
    // The tag has four pieces for five values, so the last one also keeps its default of 128.
    EXPECT_EQ(tints[2].font->data(0), expected->data(0));
}

TEST_F(TextTest, LinesAreAlignedInTheUsableArea) {
    TextPart* part = addText(1);
    part->setText("ab");
    struct Case {
        int32_t horizontal, vertical, x, y;
    };
    // "ab" is 8 wide and 6 high in an area of 84 x 24 at (8, 8).
    for (Case c :
         {Case{0, 0, 8, 8}, Case{1, 1, 8 + 38, 8 + 9}, Case{2, 2, 8 + 76, 8 + 18}, Case{7, 7, 8, 8}}) {
        // Centring adds half of the free room, (84 - 8) / 2 = 38 across and (24 - 6) / 2 = 9 down;
        // 2 adds all of it, 76 and 18. The unknown value 7 acts like 0.
        part->setFormat(8, 8, 8, 8, 0, 0, c.horizontal, c.vertical, false);
        RecordingTarget target;
        part->render(&target, 0, 0);
        ASSERT_EQ(glyphs(target).size(), 2u);
        EXPECT_EQ(glyphs(target)[0].x, c.x) << c.horizontal;
        EXPECT_EQ(glyphs(target)[0].y, c.y) << c.vertical;
    }
}

TEST_F(TextTest, AnOverfullPageAtTheTopShowsItsBottomEnd) {
    TextPart* part = addText(1);
    part->setText(words(20)); // one page 30 high in 24
    RecordingTarget target;
    part->render(&target, 0, 0);
    std::vector<DrawCall> drawn = glyphs(target);
    ASSERT_FALSE(drawn.empty());
    // The page overflows by 30 - 24 = 6, so the text starts that much above the top margin, at 2.
    // The last line then starts at 26 and ends at 32, which is 40 less the margin of 8.
    EXPECT_EQ(drawn.front().y, 8 - 6);
    EXPECT_EQ(drawn.back().y, 8 - 6 + 4 * 6) << "the last line ends at the bottom margin";
}

TEST_F(TextTest, OnlyTheCurrentPageIsDrawnAndPagesBeyondTheLayoutDrawNoText) {
    TextPart* part = addText(1);
    part->setText(words(22));
    part->currpage = 1;
    RecordingTarget target;
    part->render(&target, 0, 0);
    // Lines 4 and 5: spaces are drawn as glyphs too, the last line has no trailing one.
    EXPECT_EQ(glyphs(target).size(), 20u + 9u);
    EXPECT_EQ(glyphs(target).front().y, 8);

    // The layout has pages 0 and 1, so 2 is the first number past the end.
    part->currpage = 2;
    target.calls.clear();
    part->render(&target, 0, 0);
    EXPECT_EQ(target.images().size(), 1u) << "only the part's frame";
    part->setText("short");
    // This value is larger than a signed 32-bit integer can hold, so the page test has to compare
    // without a sign.
    part->currpage = 4000000000u;
    target.calls.clear();
    part->render(&target, 0, 0);
    EXPECT_EQ(target.images().size(), 1u);
}

TEST_F(TextTest, MissingOrWrongFontsRefuseThePart) {
    writeSprite("smallfont", 10, glyphWidth, glyphHeight);
    struct Case {
        const char* font;
        const char* check;
    };
    for (Case c : {Case{"nofont", "textsprite thrown from"},
                   Case{"smallfont", "textsprite->numframes() == 224 thrown from"}}) {
        try {
            // The constructor throws, so no object comes into being and nothing reaches the agent.
            // The count after the loop checks that a failed part leaves no entry in the world's
            // list.
            FixedTextPart part(agent.get(), 1, "panel", 0, 0, 0, 0, c.font);
            FAIL() << "a part was made with " << c.font;
        } catch (caosException& e) {
            // Searching backwards from position 0 can match at the start alone, which makes this a
            // test for a prefix.
            EXPECT_EQ(std::string(e.what()).rfind(c.check, 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(world.partsFrontToBack.size(), 1u) << "only the agent's part 0";
}

TEST_F(TextTest, TypingEditsAtTheCaret) {
    // Setting text puts the caret at its end, 3. Left moves it to 2, and "X" goes in there and
    // pushes it to 3, just before "c". Delete then removes "c", and Backspace removes "X", leaving
    // the caret at 2.
    auto* entry = addText<TextEntryPart>(1, 0);
    entry->setText("abc");
    EXPECT_EQ(entry->getCaretPos(), 3u);
    entry->handleRawKey(39); // Right at the end
    EXPECT_EQ(entry->getCaretPos(), 3u);
    entry->handleRawKey(37);
    entry->handleTranslatedChar('X');
    EXPECT_EQ(entry->getText(), "abXc");
    EXPECT_EQ(entry->getLines()[0].text, "abXc");
    entry->handleRawKey(46); // Delete
    EXPECT_EQ(entry->getText(), "abX");
    entry->handleRawKey(46); // at the end: nothing
    entry->handleRawKey(8);
    EXPECT_EQ(entry->getText(), "ab");
    // One more Left than the caret has places to go, so the last press shows that it stops at 0.
    for (int i = 0; i < 3; i++)
        entry->handleRawKey(37);
    EXPECT_EQ(entry->getCaretPos(), 0u);
    entry->handleRawKey(8); // Backspace at 0: nothing
    EXPECT_EQ(entry->getText(), "ab");
    // A raw key for a letter inserts nothing; text comes in through `handleTranslatedChar`. Acting
    // on both would enter a letter twice.
    entry->handleRawKey(65);
    EXPECT_EQ(entry->getText(), "ab");
}

TEST_F(TextTest, ReturnQueuesTheMessagesEventAndKeepsTheText) {
    auto* entry = addText<TextEntryPart>(1, 2);
    entry->setText("hello");
    // Emptied so that the count below covers just what Return adds.
    world.scriptEventQueue.clear();
    entry->handleRawKey(13);
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    EXPECT_EQ(world.scriptEventQueue.back().event, 0) << "message 2 is event 0";
    EXPECT_EQ(world.scriptEventQueue.back().target, AgentRef(agent));
    EXPECT_EQ(world.scriptEventQueue.back().p1.getInt(), 0);
    EXPECT_EQ(entry->getText(), "hello");
}

TEST_F(TextTest, ClicksMoveTheFocusBetweenEntryParts) {
    auto* first = addText<TextEntryPart>(1, 0);
    auto* second = addText<TextEntryPart>(2, 0);
    EXPECT_FALSE(first->isTransparent());
    // The click takes the focus and returns -1, so there is no event for the caller to fire.
    EXPECT_EQ(first->handleClick(0, 0), -1);
    EXPECT_TRUE(first->isFocused());
    EXPECT_EQ(world.focusAgent, AgentRef(agent));
    EXPECT_EQ(world.focusPartId, 1);

    // Moving the focus has to release the old holder too, and the world's agent and part id must
    // name the new one.
    second->handleClick(0, 0);
    EXPECT_FALSE(first->isFocused());
    EXPECT_TRUE(second->isFocused());
    EXPECT_EQ(world.focusPartId, 2);

    world.setFocus(nullptr);
    EXPECT_FALSE(second->isFocused());
    EXPECT_TRUE(world.focusAgent.isNull());
}

TEST_F(TextTest, TheCaretBlinksAndIsDrawnOnlyWhileFocused) {
    auto* entry = addText<TextEntryPart>(1, 0);
    entry->setText("ab");
    entry->handleRawKey(37); // caret before "b"
    RecordingTarget target;
    entry->render(&target, 0, 0);
    EXPECT_EQ(glyphs(target).size(), 2u);

    world.setFocus(entry);
    // The frame starts at 0 and goes up by one per tick: two ticks give 2, the third wraps to 0,
    // and the fourth leaves the frame 1 that is drawn below.
    entry->tick();
    entry->tick();
    EXPECT_EQ(entry->getCaretFrame(), 2u);
    entry->tick();
    EXPECT_EQ(entry->getCaretFrame(), 0u) << "the cursor sprite has 3 frames";
    entry->tick();
    target.calls.clear();
    entry->render(&target, 0, 0);
    std::vector<DrawCall> drawn = glyphs(target);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2].picture->getName(), "cursor");
    EXPECT_EQ(drawn[2].frame, 1u);
    // The caret is at position 1, so it shares its x with "b": 8 + 4 = 12.
    EXPECT_EQ(drawn[2].x, drawn[1].x) << "drawn at the glyph after the caret";

    // At the end of the text the caret follows the last glyph.
    entry->handleRawKey(39);
    target.calls.clear();
    entry->render(&target, 0, 0);
    drawn = glyphs(target);
    ASSERT_EQ(drawn.size(), 3u);
    // No glyph stands at position 2 to take the x from, so it is the end of the line: 8 + 2 * 4 =
    // 16.
    EXPECT_EQ(drawn[2].x, 8 + 2 * glyphWidth);
}
