// Sprite parts: animation strings and frame rates, poses, sprite changes, tints, buttons and
// what they draw.
#include "images/creaturesImage.h"
#include "support/recordingTarget.h"
#include "support/testNames.h"
#include "world/partsFixture.h"

#include <array>

using namespace partstest;
using testsupport::RecordingTarget;

namespace {
// A part of another kind comes back as null from the cast, and the tests below use the result
// without a check, so pass the id of a sprite part.
SpritePart* spritePart(Agent& agent, unsigned int id = 0) {
    return dynamic_cast<SpritePart*>(agent.part(id));
}

/// The frames the part shows over `n` world ticks.
std::vector<uint32_t> framesOver(SpritePart& part, int n) {
    std::vector<uint32_t> frames;
    // The tick comes before the reading, so the first entry is the frame after one tick and not
    // the frame the part started with.
    for (int i = 0; i < n; i++) {
        world.tick();
        frames.push_back(part.getCurrentSprite());
    }
    return frames;
}
} // namespace

// One row of the table: the string and rate given to the part, and the frames expected from it.
// The length of `shown` also sets how many ticks the test runs.
struct AnimationCase {
    const char* name;
    bytestring animation;
    uint8_t framerate;
    std::vector<uint32_t> shown;
};

// Googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the struct. Failures then print the row's name.
void PrintTo(const AnimationCase& c, std::ostream* os) {
    *os << c.name;
}

class Animation : public PartsTest, public testing::WithParamInterface<AnimationCase> {};

// The part's first image and base are 0 here, so the frame numbers in `shown` equal the pose
// numbers in the string.
TEST_P(Animation, PlaysPosesLoopsAndJumpsAtTheFrameRate) {
    auto agent = simple(0);
    SpritePart* part = spritePart(*agent);
    part->animation = GetParam().animation;
    part->framerate = GetParam().framerate;
    EXPECT_EQ(framesOver(*part, static_cast<int>(GetParam().shown.size())), GetParam().shown);
}

// In a string, 255 ends the run: with nothing after it play restarts at index 0, otherwise the
// next byte is the index to go on from. In "jump" that index is 1, so after 3 comes pose 2 and
// pose 1 is not shown again. In "rateTwo" the starting pose 0 stays for two ticks and the third
// tick brings 5.
const AnimationCase animationCases[] = {
    {"loop", {5, 6, 255}, 1, {5, 6, 5, 6, 5, 6}},
    {"rateZeroStepsEveryTick", {5, 6, 255}, 0, {5, 6, 5, 6}},
    // A rate of 2 steps once every three ticks.
    {"rateTwo", {5, 6, 255}, 2, {0, 0, 5, 5, 5, 6, 6, 6, 5}},
    {"jump", {1, 2, 3, 255, 1}, 1, {1, 2, 3, 2, 3, 2, 3}},
    {"stopsOnLastPose", {1, 2, 3}, 1, {1, 2, 3, 3, 3}},
};

INSTANTIATE_TEST_SUITE_P(Strings, Animation, testing::ValuesIn(animationCases),
                         testsupport::rowNames(animationCases));

// Ticks one and two show 5 and 6. The third meets 255 with target 9, which no index of a four-byte
// string reaches, so the error is reported and frame 6 stays. The size in the message counts the
// 255 and its target byte as well.
TEST_F(PartsTest, ALoopBackPastTheEndIsReportedAndStopsTheAnimation) {
    auto agent = simple(0);
    SpritePart* part = spritePart(*agent);
    part->animation = {5, 6, 255, 9};
    testing::internal::CaptureStderr();
    EXPECT_EQ(framesOver(*part, 4), (std::vector<uint32_t>{5, 6, 6, 6}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("2 3 4 caused an exception: internal animation error: tried looping back to frame 9 but "
                 "that is beyond animation size 4"),
        std::string::npos)
        << err;
    // The string is emptied on the error, which leaves the fourth tick nothing to play. Without
    // `autoKill` the agent itself lives on.
    EXPECT_TRUE(part->animation.empty());
    EXPECT_FALSE(agent->isDying());
}

TEST_F(PartsTest, AReportedAnimationErrorMayKillTheAgentWithoutHarmingTheWalk) {
    world.autoKill = true;
    auto agent = simple(0);
    // The 255 is the first byte, so the very first tick runs into the bad target.
    spritePart(*agent)->animation = {255, 7};
    // The test has to give up its own shared pointer, or the agent could not expire. The weak
    // pointer watches it without keeping it alive.
    std::weak_ptr<Agent> watch = agent;
    agent.reset();
    testing::internal::CaptureStderr();
    world.tick();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("was autokilled due to: internal animation error"), std::string::npos) << err;
    EXPECT_FALSE(watch.expired()) << "kept until the next tick";
    // The kill happens while the world is walking its agents, so the object outlives that tick and
    // is released in this one.
    world.tick();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(world.renderSet.empty());
}

// The file "spr" has 20 frames and the first image is 15, so poses 0 to 4 fit. The frame shown is
// first image plus base plus pose: 15 + 0 + 4 = 19.
TEST_F(PartsTest, PosesPastTheFileAreReportedInC2eAndClampedInC2) {
    auto agent = simple(0, 0, 0, 15);
    SpritePart* part = spritePart(*agent);
    part->setPose(4);
    EXPECT_EQ(part->getCurrentSprite(), 19u);
    testing::internal::CaptureStderr();
    // 15 + 0 + 5 = 20 is one past the last frame. The pose is refused with a report, and the part
    // keeps pose 4.
    part->setPose(5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(part->getCurrentSprite(), 19u);
    EXPECT_EQ(part->getPose(), 4u);
    EXPECT_NE(err.find("new pose 5 (firstimg 15, base 0) was past end of sprite file 'spr' (20 sprites)"),
              std::string::npos)
        << err;

    useGame("c2");
    auto old = simple(0, 0, 0, 15);
    SpritePart* oldPart = spritePart(*old);
    // With the base the sum is 15 + 2 + 1 = 18, still inside the file.
    oldPart->setBase(2);
    oldPart->setPose(1);
    EXPECT_EQ(oldPart->getCurrentSprite(), 18u);
    // 15 + 2 + 9 = 26 is beyond the file, so frame 19 is shown. Only the frame is clamped; the
    // stored pose remains 9.
    oldPart->setPose(9);
    EXPECT_EQ(oldPart->getCurrentSprite(), 19u);
    EXPECT_EQ(oldPart->getPose(), 9u);
}

struct FirstImageCase {
    const char* game;
    /// The frame shown, or -1 when making the part fails.
    int shown;
};

void PrintTo(const FirstImageCase& c, std::ostream* os) {
    *os << c.game;
}

class FirstImagePastTheFile : public PartsTest, public testing::WithParamInterface<FirstImageCase> {};

// The file has one frame, so first image 1 is the smallest number that is out of range.
TEST_P(FirstImagePastTheFile, IsRefusedExceptInVillageAndSeaMonkeys) {
    useGame(GetParam().game);
    writeSprite("one", 1);
    auto agent = compound(0);
    if (GetParam().shown < 0) {
        try {
            agent->addPart(std::make_unique<DullPart>(agent.get(), 2, "one", 1, 0, 0, 0));
            // `FAIL()` records the failure and returns from the test body, so the code after the
            // handler does not run in that case either.
            FAIL() << "the part was made";
        } catch (caosException& e) {
            EXPECT_STREQ(e.what(),
                         "Failed to create sprite part: first sprite 1 is beyond 1 sprite(s) in file");
        }
        return;
    }
    // The part is kept in a local pointer and not added to the agent, since only the frame chosen
    // by its constructor matters here.
    auto part = std::make_unique<DullPart>(agent.get(), 2, "one", 1, 0, 0, 0);
    EXPECT_EQ(part->getCurrentSprite(), static_cast<uint32_t>(GetParam().shown));
}

// Village falls back to frame 0, while "sm" keeps the 1 it was given, although the file has no
// such frame.
const FirstImageCase firstImageCases[] = {{"c3", -1}, {"c2", -1}, {"cv", 0}, {"sm", 1}};

INSTANTIATE_TEST_SUITE_P(Games, FirstImagePastTheFile, testing::ValuesIn(firstImageCases),
                         testsupport::rowNames(firstImageCases,
                                               [](const FirstImageCase& c) { return c.game; }));

TEST_F(PartsTest, AFrameOutsideTheFileIsNeverRead) {
    // Sea-Monkeys mode keeps a first image beyond its one-frame bitmap.
    useGame("sm");
    writeSprite("one", 1);
    auto agent = make<SimpleAgent>(2, 3, 4, 0, "one", 3);
    SpritePart* part = spritePart(*agent);
    // With no frame to measure, the size reads as 0 by 0 and the point counts as transparent,
    // instead of the picture being indexed with 3.
    EXPECT_EQ(part->getWidth(), 0);
    EXPECT_EQ(part->getHeight(), 0);
    EXPECT_TRUE(part->transparentAt(0, 0));
    RecordingTarget target;
    testing::internal::CaptureStderr();
    part->render(&target, 0, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(target.images().empty());
    EXPECT_NE(
        err.find("pose to be rendered 0 (firstimg 3, base 0) was past end of sprite file 'one' (1 sprites)"),
        std::string::npos)
        << err;

    // A sprite file without frames: Creatures Village shows "frame 0", which is not there.
    useGame("cv");
    // An empty list of frames makes even index 0 invalid, so falling back to frame 0 is not enough
    // to make drawing possible.
    writeFrames("empty", {});
    auto empty = make<SimpleAgent>(2, 3, 4, 0, "empty", 0);
    testing::internal::CaptureStderr();
    empty->part(0)->render(&target, 0, 0);
    spritePart(*empty)->setPose(0);
    // Ends the capture and drops the text, whose wording is not checked here. Googletest allows
    // one stderr capture at a time, so each one must be ended before the next begins.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(target.images().empty());
    EXPECT_EQ(empty->part(0)->getWidth(), 0);
}

TEST_F(PartsTest, C2ShowsTheLastFrameWhenAPoseNoLongerFits) {
    useGame("c2");
    writeSprite("small", 2);
    auto agent = simple(0, 0, 0, 10);
    SpritePart* part = spritePart(*agent);
    part->changeSprite("small", 0); // the pose (0) fits, so frame 0 is shown
    EXPECT_EQ(part->getCurrentSprite(), 0u);
    part->changeSprite("spr", 12);
    // First image 12 plus pose 3 gives frame 15. Pose 3 is then carried into the next sprite
    // change, where 1 + 3 = 4 exceeds the two frames of "small".
    part->setPose(3);
    EXPECT_EQ(part->getCurrentSprite(), 15u);
    part->changeSprite("small", 1); // pose 3 no longer fits: the last frame is shown
    EXPECT_EQ(part->getCurrentSprite(), 1u);
}

TEST_F(PartsTest, ChangingTheSpriteChecksTheFirstImageAndDropsTheBase) {
    writeSprite("small", 3, 4, 4);
    auto agent = simple(0);
    SpritePart* part = spritePart(*agent);
    part->setBase(2);
    part->setPose(1);
    EXPECT_EQ(part->getCurrentSprite(), 3u);
    // "small" has frames 0 to 2, so 3 is refused. The check has to come before the new sprite is
    // stored, as the next line relies on the old one still being there.
    EXPECT_THROW(part->changeSprite("small", 3), caosException);
    EXPECT_EQ(part->getSprite()->getName(), "spr") << "a refused change keeps the sprite";
    EXPECT_THROW(part->changeSprite("nothing", 0), caosException);
    // The base returns to 0 but the pose stays 1, so the frame is 1 + 0 + 1 = 2. Had base 2 been
    // kept, the sum would be 4, past the end of the file.
    part->changeSprite("small", 1);
    EXPECT_EQ(part->getBase(), 0u);
    EXPECT_EQ(part->getCurrentSprite(), 2u);
    EXPECT_EQ(part->getWidth(), 4);
}

TEST_F(PartsTest, TintsStartFromTheLoadedSpriteEveryTime) {
    auto agent = simple(0);
    SpritePart* part = spritePart(*agent);
    // Holding the loaded picture lets the last check ask for the same object again, not merely an
    // equal one.
    std::shared_ptr<creaturesImage> loaded = part->getSprite();
    part->tint(255, 0, 0, 128, 128);
    std::shared_ptr<creaturesImage> red = part->getSprite();
    EXPECT_NE(red, loaded);
    part->tint(255, 0, 0, 128, 128);
    EXPECT_EQ(part->getSprite()->data(0), red->data(0)) << "the same tint again, not twice as strong";
    // 128 in all five values is the neutral tint, which gives back the loaded picture itself.
    part->tint(128, 128, 128, 128, 128);
    EXPECT_EQ(part->getSprite(), loaded);
}

TEST_F(PartsTest, ButtonsPlayTheirHoverAnimationAndRestoreTheOldOne) {
    auto agent = compound(0);
    // The last three arguments are the hover animation, the click message and whether the button
    // is transparent to hits.
    auto owned = std::make_unique<ButtonPart>(agent.get(), 1, "spr", 0, 0, 0, 1, bytestring{7, 8, 255}, 2, 1);
    // Taken before the move: afterwards the agent owns the button, and `owned` is null.
    ButtonPart* button = owned.get();
    agent->addPart(std::move(owned));
    EXPECT_TRUE(button->isTransparent());
    EXPECT_TRUE(button->canClick());
    EXPECT_EQ(button->handleClick(100, 100), 0) << "message 2 fires event 0";

    button->animation = {3, 4};
    // A frame number other than 0 makes it visible that entering and leaving each start their
    // animation from the beginning.
    button->frameno = 1;
    button->mouseIn();
    EXPECT_EQ(button->animation, (bytestring{7, 8, 255}));
    EXPECT_EQ(button->frameno, 0u);
    button->frameno = 2;
    button->mouseOut();
    EXPECT_EQ(button->animation, (bytestring{3, 4}));
    EXPECT_EQ(button->frameno, 0u);

    // A button without a hover animation must keep its own string through both calls. It lives on
    // the stack and is declared after `agent`, so it is destroyed before the agent it points to.
    ButtonPart still(agent.get(), 2, "spr", 0, 0, 0, 1, bytestring{}, 1, 0);
    EXPECT_FALSE(still.isTransparent());
    still.animation = {3};
    still.mouseIn();
    still.mouseOut();
    EXPECT_EQ(still.animation, bytestring{3});
}

TEST_F(PartsTest, APartDrawsItsFrameAtTheAgentWithItsFlags) {
    // The fractions show that the agent's position is cut to whole pixels and not rounded: 100.9
    // counts as 100, so x is 100 + 5 - 10 = 95.
    auto agent = compound(0, 100.9f, 50.2f);
    DullPart* part = addDull(*agent, 1, 5, 6, 1, 3);
    part->has_alpha = true;
    part->alpha = 99;
    part->draw_mirrored = true;
    RecordingTarget target;
    part->render(&target, -10, -20);
    ASSERT_EQ(target.calls.size(), 1u);
    const auto& call = target.calls[0];
    EXPECT_EQ(call.frame, 3u);
    EXPECT_EQ(call.x, 100 + 5 - 10);
    EXPECT_EQ(call.y, 50 + 6 - 20);
    EXPECT_TRUE(call.trans);
    EXPECT_EQ(call.transparency, 99);
    EXPECT_TRUE(call.mirror);
    EXPECT_FALSE(call.background);

    // The core diamond inside the part's 10 x 8 rectangle.
    agent->displaycore = true;
    target.calls.clear();
    part->render(&target, 0, 0);
    // One picture and the four edges of the diamond, with the picture first. That is why the loop
    // below reads `calls[i + 1]`.
    ASSERT_EQ(target.calls.size(), 5u);
    const int bx = 105, by = 56;
    // The corners are the midpoints of the rectangle's sides, starting at the top (110, 56) and
    // going round by (115, 60), (110, 64) and (105, 60). Order and direction count, since the ends
    // of each line are compared exactly.
    const std::vector<std::array<int, 4>> lines = {{bx + 5, by, bx + 10, by + 4},
                                                   {bx + 10, by + 4, bx + 5, by + 8},
                                                   {bx + 5, by + 8, bx, by + 4},
                                                   {bx, by + 4, bx + 5, by}};
    for (size_t i = 0; i < lines.size(); i++) {
        const auto& line = target.calls[i + 1];
        EXPECT_EQ(line.kind, testsupport::DrawCall::line);
        EXPECT_EQ((std::array<int, 4>{line.x, line.y, line.x2, line.y2}), lines[i]) << "line " << i;
        EXPECT_EQ(line.colour, 0xff0000ccu);
    }

    // Invisible agents draw neither.
    agent->visible = false;
    target.calls.clear();
    part->render(&target, 0, 0);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(PartsTest, CameraShyAgentsStayOffRemoteCameras) {
    auto agent = simple(0);
    EXPECT_TRUE(agent->part(0)->showOnRemoteCameras());
    // This assigns the whole attribute word, so any flag set before is gone as well.
    agent->attr = Agent::attrCameraShy;
    EXPECT_FALSE(agent->part(0)->showOnRemoteCameras());
}

TEST_F(PartsTest, APartClickIsTheAgentsClickAtTheWorldPoint) {
    auto agent = compound(0, 10, 20);
    agent->attr = Agent::attrActivateable;
    DullPart* part = addDull(*agent, 1, 5, 5, 0);
    EXPECT_TRUE(part->canClick());
    EXPECT_EQ(part->handleClick(1, 1), 1) << "c2e: the first click message, 0, fires event 1";
    // Without the activateable flag the part refuses the click, and -1 stands for no event.
    agent->attr = 0;
    EXPECT_FALSE(part->canClick());
    EXPECT_EQ(part->handleClick(1, 1), -1);
}

TEST_F(PartsTest, OnlyFocusablePartsTakeKeys) {
    auto agent = simple(0);
    // A plain sprite part reports that it can't gain focus, and the three focus and keyboard calls
    // throw instead of being ignored. Callers therefore have to ask `canGainFocus` first.
    CompoundPart* part = agent->part(0);
    EXPECT_FALSE(part->canGainFocus());
    EXPECT_THROW(part->loseFocus(), creaturesException);
    EXPECT_THROW(part->handleTranslatedChar('a'), creaturesException);
    EXPECT_THROW(part->handleRawKey(8), creaturesException);
}
