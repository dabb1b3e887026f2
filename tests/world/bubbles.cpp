// Speech bubbles: where a bubble goes and which picture it shows, its text layout in the
// charset font, the C2 sizes, typing into an editable bubble, the timeout, and a world
// without a font.
#include "world/viewFixture.h"

#include "support/bubbleFiles.h"
#include "world/Bubble.h"
#include "world/PointerAgent.h"

#include <memory>
#include <string>
#include <vector>

using namespace worldtest;

namespace {

// Sets up a view, a bubble sprite and a generated font, so that bubble sizes and text widths are
// known to the pixel. A test picks a game with useGame, makes a speaker with simple or hand, and
// gives it to Bubble::newBubble. It then inspects part 0, the picture, and part 1, the text.
// Bubbles can die during a test, so an AgentRef or a shared pointer is used to ask about one
// afterwards.
class BubbleTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The sprite and font must be on disk before a test makes its first bubble.
        testsupport::writeBubbleSprite(data.path);
        testsupport::writeCharsetFont(data.path);
        // The view is 800 wide, so speakers left of x 400 are in its left half.
        addMetaRoom(0, 0, 2000, 1000);
    }

    void TearDown() override {
        // Losing the focus kills an editable bubble, so one that a test left open goes before the
        // base class takes its part down.
        world.setFocus(nullptr);
        ViewTest::TearDown();
    }

    /// Gives the world a hand of 20 x 20 at (x, y).
    static std::shared_ptr<PointerAgent> hand(float x, float y) {
        auto h = std::make_shared<PointerAgent>("syst");
        h->finishInit();
        h->moveTo(x, y);
        // The world is given a plain pointer, so the caller must hold the returned shared pointer
        // for as long as the world uses the hand.
        world.hand = h.get();
        return h;
    }

    /// Every living bubble in the world, newest first.
    static std::vector<Bubble*> bubbles() {
        std::vector<Bubble*> found;
        // Agents of other types fail the cast, and bubbles that were killed but are still listed
        // are skipped.
        for (const auto& a : world.agents)
            if (auto* b = dynamic_cast<Bubble*>(a.get()); b && !b->isDying())
                found.push_back(b);
        return found;
    }

    // Part 0 is the body of the bubble; the cast gives null if it is not a sprite.
    static SpritePart* picture(Bubble* b) { return dynamic_cast<SpritePart*>(b->part(0)); }

    /// The pixel width of a text in the generated font.
    static int32_t widthOf(const std::string& s) {
        // Every glyph brings a gap of one pixel, and the gap after the last is taken off at the
        // end: "aaa" with glyphs of 5 pixels is 3 * 6 - 1 = 17.
        int32_t w = 0;
        for (unsigned char c : s)
            w += int32_t(testsupport::charsetGlyphWidth(c)) + 1;
        // An empty text has no last gap to take off and would otherwise come out as -1.
        return s.empty() ? 0 : w - 1;
    }
};

TEST_F(BubbleTest, PictureAndPlaneFollowGenerationKindSideAndSpeaker) {
    struct Case {
        const char* game;
        bool speech;
        float speakerX;
        bool speakerIsHand;
        uint32_t firstImage;
        int32_t plane;
    };
    // A speaker in the left half moves the first image on by one in C1 (9 to 10) and by three in
    // C2 (18 to 21), where a picture has three sizes. The plane is 9000 throughout C1; in C2 it is
    // 9995, but 9996 for the hand's speech and 9999 for its editable bubble.
    const Case cases[] = {
        {"c1", true, 600, false, 9, 9000},   {"c1", true, 100, false, 10, 9000},
        {"c1", false, 600, false, 11, 9000}, {"c1", false, 100, true, 12, 9000},
        {"c2", true, 600, false, 18, 9995},  {"c2", true, 100, false, 21, 9995},
        {"c2", true, 600, true, 18, 9996},   {"c2", false, 100, true, 27, 9999},
        {"c2", false, 600, false, 24, 9995},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << (c.speech ? " speech" : " editable") << " at "
                                        << c.speakerX << (c.speakerIsHand ? " by the hand" : ""));
        useGame(c.game);
        std::shared_ptr<Agent> speaker;
        // hand also sets world.hand, which is how the bubble can tell that its speaker is the
        // hand.
        if (c.speakerIsHand)
            speaker = hand(c.speakerX, 300);
        else
            speaker = simple(c.speakerX, 300);
        Bubble* b = Bubble::newBubble(speaker.get(), c.speech, "");
        ASSERT_TRUE(b);
        // Losing the focus below kills an editable bubble.
        std::shared_ptr<Agent> keep = b->shared_from_this();
        EXPECT_EQ(picture(b)->getFirstImg(), c.firstImage);
        EXPECT_EQ(b->getZOrder(), c.plane);
        // The middle of the view is x 400, so 100 is on the left and 600 on the right.
        EXPECT_EQ(b->isLeftSide(), c.speakerX < 400);
        EXPECT_EQ(b->attr, uint32_t(Agent::attrFloatable));
        EXPECT_EQ(b->family, 2);
        EXPECT_EQ(b->genus, 1);
        EXPECT_EQ(b->species, 2);
        world.hand = nullptr;
        // Dropping the focus closes an editable bubble and leaves a speech bubble alone, hence the
        // expected !c.speech below.
        world.setFocus(nullptr);
        EXPECT_EQ(keep->isDying(), !c.speech);
        // A speech bubble that survived is removed so that it does not stay in the world for the
        // next case.
        if (!keep->isDying())
            keep->kill();
        // The hand is never killed; its own kill is empty.
        speaker->Agent::kill();
    }
}

TEST_F(BubbleTest, ABubbleSitsAboveItsSpeakerTowardsTheMiddleAndFloatsWithIt) {
    useGame("c1");
    // The speaker is 50 x 40; a C1 speech bubble is 160 x 24.
    auto leftSpeaker = simple(100, 300);
    Bubble* left = Bubble::newBubble(leftSpeaker.get(), true, "hi");
    // The bubble's left edge lies two pixels inside the speaker's right edge: 100 + 50 - 2 = 148.
    // Its bottom edge touches the speaker's top.
    EXPECT_EQ(left->x, 100 + 50 - 2);
    EXPECT_EQ(left->y, 300 - 24);

    auto rightSpeaker = simple(600, 300);
    Bubble* right = Bubble::newBubble(rightSpeaker.get(), true, "hi");
    // Mirrored: the bubble's right edge lies two pixels inside the speaker's left edge, at 442 +
    // 160 = 602.
    EXPECT_EQ(right->x, 600 - 160 + 2);
    EXPECT_EQ(right->y, 300 - 24);

    // The speaker moves by (10, -10), and its bubble must move by the same amount.
    rightSpeaker->moveTo(610, 290);
    EXPECT_EQ(right->x, 600 - 160 + 2 + 10);
    EXPECT_EQ(right->y, 300 - 24 - 10);
    EXPECT_EQ(left->x, 148) << "the other bubble floats on its own speaker";

    // The camera is in the left half now: the side is fixed when the bubble is made.
    engine.camera->moveTo(500, 0);
    EXPECT_FALSE(right->isLeftSide());
}

TEST_F(BubbleTest, TextIsCentredInTheTextAreaWithoutCharactersTheFontLacks) {
    useGame("c1");
    auto speaker = simple(100, 300);
    // 128 glyphs: byte 200 has none, so it is neither kept nor measured.
    Bubble* b = Bubble::newBubble(speaker.get(), true, std::string("hi\xc8there"));
    BubblePart* text = b->getBubblePart();
    EXPECT_EQ(b->getText(), "hithere");
    EXPECT_EQ(text->getWidth(), 144);
    EXPECT_EQ(text->getHeight(), 12);
    // The width left over is halved with integer division, so an odd pixel ends up on the right.
    EXPECT_EQ(text->textoffset, (144 - widthOf("hithere")) / 2);
    EXPECT_EQ(text->x, 6);
    EXPECT_EQ(text->y, 3);

    // 24 glyphs of 5 pixels fill 143 of the 144 pixels; a 25th does not fit, so the text stays.
    b->setText(std::string(24, 'a'));
    EXPECT_EQ(b->getText(), std::string(24, 'a'));
    // 24 glyphs leave one pixel of 144, and half of it rounds down to 0.
    EXPECT_EQ(text->textoffset, 0);
    b->setText(std::string(25, 'a'));
    EXPECT_EQ(b->getText(), std::string(24, 'a'));
}

TEST_F(BubbleTest, C2TextPicksTheSmallestPoseThatHoldsIt) {
    useGame("c2");
    auto speaker = simple(600, 300);
    Bubble* b = Bubble::newBubble(speaker.get(), true, "");
    SpritePart* body = picture(b);
    // 16 glyphs need exactly 95 pixels and still fit pose 0; 17 need 101 and move to pose 1. 20
    // need 119, and 21 need 125, which takes pose 2. 31 need 185, more than the largest area, so
    // the text is refused and the pose stays. 3 need 17, so the bubble shrinks again.
    struct Step {
        size_t length;
        uint32_t pose;
        int32_t textWidth;
        bool kept;
    };
    // Text areas: 95, 123 and 183 pixels; n glyphs of 5 pixels need 6n - 1.
    const Step steps[] = {
        {16, 0, 95, true},  {17, 1, 123, true},  {20, 1, 123, true},
        {21, 2, 183, true}, {31, 2, 183, false}, {3, 0, 95, true},
    };
    std::string last;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.length);
        b->setText(std::string(s.length, 'a'));
        // A refused text leaves the previous one whole: after 31 letters the bubble still holds
        // 21, not a text cut to fit.
        if (s.kept)
            last = std::string(s.length, 'a');
        EXPECT_EQ(b->getText(), last);
        EXPECT_EQ(body->getPose(), s.pose);
        EXPECT_EQ(b->getBubblePart()->getWidth(), s.textWidth);
        // A bubble left of its speaker keeps its right edge two pixels into the speaker.
        EXPECT_EQ(b->x + float(body->getWidth()), 602);
        EXPECT_EQ(b->y + float(body->getHeight()), 300);
    }
}

TEST_F(BubbleTest, C2BubbleRightOfItsSpeakerKeepsItsPlaceWhenItGrows) {
    useGame("c2");
    auto speaker = simple(100, 300);
    Bubble* b = Bubble::newBubble(speaker.get(), true, "");
    // For a speaker on the left the left edge is the fixed one, so growing extends the bubble to
    // the right and x must not change.
    const float x = b->x, y = b->y;
    // 25 glyphs need 149 pixels, which takes the largest pose.
    b->setText(std::string(25, 'a'));
    EXPECT_EQ(picture(b)->getPose(), 2u);
    EXPECT_EQ(b->x, x);
    EXPECT_EQ(b->y, y);
}

TEST_F(BubbleTest, C1BubblesNeverChangeSize) {
    useGame("c1");
    auto speaker = simple(600, 300);
    Bubble* b = Bubble::newBubble(speaker.get(), true, "");
    // 20 glyphs need 119 pixels, which would move a C2 bubble to pose 1; a C1 bubble has one size
    // and keeps its 144 pixel text area.
    b->setText(std::string(20, 'a'));
    EXPECT_EQ(picture(b)->getPose(), 0u);
    EXPECT_EQ(b->getBubblePart()->getWidth(), 144);
}

TEST_F(BubbleTest, TextIsDrawnGlyphByGlyphAfterThePicture) {
    useGame("c2");
    auto speaker = simple(100, 300);
    Bubble* b = Bubble::newBubble(speaker.get(), true, "hi");
    RecordingTarget target;
    b->getBubblePart()->render(&target, 0, 0);
    std::vector<DrawCall> glyphs;
    // Calls that draw other pictures are dropped, so the list holds glyphs alone, in drawing
    // order.
    for (const DrawCall& call : callsOf(target, DrawCall::image))
        if (call.picture && call.picture->getName() == "CHARSET")
            glyphs.push_back(call);
    ASSERT_EQ(glyphs.size(), 2u);
    // "hi" fits the smallest C2 text area, 95 pixels wide, which starts 8 pixels inside the bubble
    // in both directions.
    const int32_t offset = (95 - widthOf("hi")) / 2;
    const int32_t left = int32_t(b->x) + 8 + offset, top = int32_t(b->y) + 8;
    // The frame in the font sprite is the character code itself.
    EXPECT_EQ(glyphs[0].frame, unsigned('h'));
    EXPECT_EQ(glyphs[0].x, left);
    EXPECT_EQ(glyphs[0].y, top);
    EXPECT_EQ(glyphs[1].frame, unsigned('i'));
    // The second glyph starts after the 5 pixels of the first and the gap of one.
    EXPECT_EQ(glyphs[1].x, left + 5 + 1);
    EXPECT_EQ(glyphs[1].y, top);
}

TEST_F(BubbleTest, SpeechBubblesLiveTwentyTicksUnlessPaused) {
    useGame("c2");
    auto speaker = simple(100, 300);
    Bubble* b = Bubble::newBubble(speaker.get(), true, "hello");
    // The bubble is destroyed during the test, so later checks ask the reference instead of using
    // b.
    AgentRef ref(b);
    EXPECT_EQ(b->getTimeout(), 20);
    b->paused = true;
    // 30 ticks are more than the whole lifetime, so the bubble survives only if pausing stops the
    // countdown.
    ticks(30);
    ASSERT_TRUE(ref.alive());
    b->paused = false;
    // 19 of the 20 ticks leave the bubble alive and the next one ends it, so the paused ticks were
    // not counted.
    ticks(19);
    ASSERT_TRUE(ref.alive());
    ticks(1);
    EXPECT_FALSE(ref.alive());

    Bubble* editable = Bubble::newBubble(speaker.get(), false, "");
    AgentRef editableRef(editable);
    ticks(40);
    EXPECT_TRUE(editableRef.alive()) << "an editable bubble has no timeout";
}

TEST_F(BubbleTest, AnEditableBubbleTakesTheFocusAndTheTypedCharacters) {
    useGame("c2");
    auto h = hand(100, 300);
    Bubble* b = Bubble::newBubble(h.get(), false, "");
    BubblePart* text = b->getBubblePart();
    EXPECT_TRUE(text->canGainFocus());
    // Making the bubble is enough to give it the focus; the focus goes to part 1, the text.
    EXPECT_EQ(world.focusAgent.alive(), b);
    EXPECT_EQ(world.focusPartId, 1);

    // The cast keeps bytes above 127 from turning negative where char is signed.
    for (char c : std::string("cab"))
        text->handleTranslatedChar(static_cast<unsigned char>(c));
    text->handleTranslatedChar(200); // no glyph
    EXPECT_EQ(b->getText(), "cab");
    // Key 8 is backspace and removes the last character.
    text->handleRawKey(8);
    EXPECT_EQ(b->getText(), "ca");
    text->handleRawKey(37); // other keys do nothing
    EXPECT_EQ(b->getText(), "ca");

    // Backspace that empties the text closes the bubble.
    AgentRef ref(b);
    // "ca" becomes "c" here and the bubble stays open; the next backspace removes the last letter
    // and closes it.
    text->handleRawKey(8);
    ASSERT_TRUE(ref.alive());
    text->handleRawKey(8);
    EXPECT_FALSE(ref.alive());
}

TEST_F(BubbleTest, BackspaceInAnEmptyBubbleClosesIt) {
    useGame("c1");
    auto h = hand(100, 300);
    Bubble* b = Bubble::newBubble(h.get(), false, "");
    AgentRef ref(b);
    // Here nothing was ever typed, so there is no character to remove before the bubble closes.
    b->getBubblePart()->handleRawKey(8);
    EXPECT_FALSE(ref.alive());
}

TEST_F(BubbleTest, ReturnLeavesATwentyTickSpeechBubbleAtTheHand) {
    useGame("c2");
    auto h = hand(100, 300);
    Bubble* typed = Bubble::newBubble(h.get(), false, "");
    AgentRef typedRef(typed);
    for (char c : std::string("hello"))
        typed->getBubblePart()->handleTranslatedChar(static_cast<unsigned char>(c));
    // Key 13 is return: the typed bubble closes, and its text passes to a new speech bubble.
    typed->getBubblePart()->handleRawKey(13);
    EXPECT_FALSE(typedRef.alive());

    // The new bubble is not handed back by the key handler, so it is looked up in the world.
    // Finding exactly one also shows that the typed bubble is gone.
    std::vector<Bubble*> left = bubbles();
    ASSERT_EQ(left.size(), 1u);
    Bubble* said = left[0];
    EXPECT_EQ(said->getText(), "hello");
    EXPECT_EQ(said->getTimeout(), 20);
    // This is the C2 plane for speech by the hand, and image 21 below is the C2 speech picture for
    // a speaker in the left half.
    EXPECT_EQ(said->getZOrder(), 9996);
    EXPECT_EQ(picture(said)->getFirstImg(), 21u);
    EXPECT_EQ(said->floatingagent.alive(), h.get());
    EXPECT_FALSE(said->getBubblePart()->canGainFocus());
    AgentRef saidRef(said);
    ticks(20);
    EXPECT_FALSE(saidRef.alive());
}

TEST_F(BubbleTest, FocusMovingElsewhereClosesAnEditableBubble) {
    useGame("c2");
    auto h = hand(100, 300);
    Bubble* first = Bubble::newBubble(h.get(), false, "");
    AgentRef firstRef(first);
    // The new bubble takes the focus on creation, and that loss closes the first.
    Bubble* second = Bubble::newBubble(h.get(), false, "");
    EXPECT_FALSE(firstRef.alive());
    EXPECT_EQ(world.focusAgent.alive(), second);

    // Turning editing off gives the focus up without closing the bubble.
    second->setEditing(false);
    EXPECT_FALSE(world.focusAgent.alive());
    EXPECT_FALSE(second->isDying());
    EXPECT_FALSE(second->getBubblePart()->canGainFocus());
}

TEST_F(BubbleTest, WithoutAFontBubblesShowNoTextAndTakeNoCharacters) {
    // SetUp wrote the font, so it is removed before a game is chosen and any bubble is made.
    std::filesystem::remove(data.path / "Images" / "CHARSET.DTA");
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        auto h = hand(100, 300);
        Bubble* b = Bubble::newBubble(h.get(), false, "hello");
        // Without a font no character has a glyph, so the starting text is dropped just like the
        // typed letter below.
        EXPECT_EQ(b->getText(), "");
        b->getBubblePart()->handleTranslatedChar('a');
        EXPECT_EQ(b->getText(), "");
        RecordingTarget target;
        b->getBubblePart()->render(&target, 0, 0);
        EXPECT_TRUE(target.calls.empty());
        // Return still works without a font: the editable bubble is replaced by a speech bubble
        // with an empty text.
        b->getBubblePart()->handleRawKey(13);
        std::vector<Bubble*> said = bubbles();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0]->getText(), "");
        // Killed so that the count of bubbles for the next game starts from none.
        said[0]->kill();
        // Cleared before h goes out of scope and destroys the hand that the world points to.
        world.hand = nullptr;
    }
}

TEST_F(BubbleTest, ReturnWithoutAHandOnlyClosesTheBubble) {
    useGame("c2");
    // The speaker is an ordinary agent and world.hand is not set, so there is nobody to say the
    // typed text and no speech bubble follows.
    auto speaker = simple(100, 300);
    Bubble* b = Bubble::newBubble(speaker.get(), false, "");
    b->getBubblePart()->handleTranslatedChar('a');
    b->getBubblePart()->handleRawKey(13);
    EXPECT_TRUE(bubbles().empty());
    // A bubble needs a speaker; without one none is made and the result is null.
    EXPECT_EQ(Bubble::newBubble(nullptr, true, "x"), nullptr);
}

} // namespace
