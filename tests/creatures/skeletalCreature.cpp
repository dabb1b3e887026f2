// Skeletal creatures: construction, the layout, pose strings, pose and gait genes, walking,
// clicks, the face, drawing and the ranges that genes and scripts cannot leave.
#include "caos/caosException.h"
#include "creatures/skeletalFixture.h"
#include "images/creaturesImage.h"
#include "support/recordingTarget.h"

#include <gtest/gtest.h>

using namespace creaturetest;

namespace {
/// The frame of every used slot, in slot order.
std::vector<uint32_t> usedSlotFrames(const SkeletalCreature& c) {
    // The list is shorter than partCount() where the current game leaves slots unused, so a
    // position in it need not be a slot number. In the "c1" case below, 12 of 14 slots are used
    // and slot 6 is skipped, which makes the seventh entry slot 7.
    std::vector<uint32_t> frames;
    for (unsigned int s = 0; s < SkeletalCreature::partCount(); s++)
        if (SkeletalCreature::slotUsed(s))
            frames.push_back(c.getPose(s));
    return frames;
}

/// Adds a pose gene to the genome.
void addPose(GenomeBuilder& g, uint8_t number, const std::string& pose) {
    // The reference points at the gene held by the builder's genome, so the two assignments take
    // effect there. The number is what setPoseGene and a gait's list of poses look up, and 0
    // cannot serve as one because gaits give it another meaning.
    auto& gene = g.add<creaturePoseGene>();
    gene.poseNumber = number;
    gene.pose = pose;
}
} // namespace

TEST_F(SkeletalTest, ConstructionSetsThePlaneAndEachGamesPhysics) {
    struct Case {
        const char* game;
        uint32_t attr;
        int size, rest, accg, aero; // -1: not set by the creature
    };
    // The creature sets size, rest, accg and aero in "c2" alone. For the other two games the -1 in
    // size skips all four checks.
    const Case cases[] = {
        {"c1", 70, -1, -1, -1, -1}, {"c2", 198, 224, 70, 15, 10}, {"c3", 0, -1, -1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        // The game must be chosen before the creature is built, because the constructor picks the
        // attributes and physics by it.
        useGame(c.game);
        SkeletalCreature agent(4);
        EXPECT_EQ(agent.family, 4);
        EXPECT_EQ(agent.genus, 0);
        EXPECT_EQ(agent.species, 0);
        EXPECT_EQ(agent.zorder, 1500);
        EXPECT_EQ(agent.attr, c.attr);
        if (c.size >= 0) {
            EXPECT_EQ(agent.size.getInt(), c.size);
            EXPECT_EQ(agent.rest.getInt(), c.rest);
            EXPECT_EQ(agent.accg.getInt(), c.accg);
            EXPECT_EQ(agent.aero.getInt(), c.aero);
        }
        ASSERT_NE(agent.part(0), nullptr);
        // Ids do not select body parts here: the whole skeleton is one part, and a body part is
        // addressed by its slot through partX, getPose and the like.
        EXPECT_EQ(agent.part(7), agent.part(0)) << "one part for every id";
        EXPECT_EQ(agent.part(0)->getZOrder(), 1500);
    }
    // partCount() is static and follows the current game, so no creature is needed to ask for it.
    useGame("cv");
    EXPECT_EQ(SkeletalCreature::partCount(), 17u);
    useGame("sm");
    EXPECT_EQ(SkeletalCreature::partCount(), 14u);
}

TEST_F(SkeletalTest, TheSkeletonHangsEachPartFromItsParent) {
    // Positions are measured from the top left corner of the skeleton's box. The part reaching
    // furthest left and the one reaching highest sit at 0, and that places the body at (18, 15).
    std::shared_ptr<SkeletalCreature> c = standard();
    // The head reaches 15 above the body and the tail's tip 18 to its left.
    EXPECT_EQ(c->partX(0), 18);
    EXPECT_EQ(c->partY(0), 15);
    // A child is placed so that its own joint covers its parent's: body x 18, plus the neck joint
    // at 10, less the head's joint at 8, gives 20.
    EXPECT_EQ(c->partX(1), 18 + 10 - 8);
    EXPECT_EQ(c->partY(1), 0);
    EXPECT_EQ(c->partX(6), 18 - 11) << "tail root";
    EXPECT_EQ(c->partX(13), 0) << "tail tip";
    // First foot: thigh at body (6, 14), shin 10 below, foot 10 below that.
    EXPECT_EQ(c->partX(11), 18 + 6 - 3);
    // The body's y of 15, the hip joint at 14 and two leg segments of 10 give 49. The foot's point
    // 1 lies 4 lower, at 53, which is also the body height checked below.
    EXPECT_EQ(c->partY(11), 15 + 14 + 20);
    EXPECT_EQ(c->attachPointX(11, 1), 18 + 6 - 3 + 4);
    EXPECT_EQ(c->attachPointY(11, 1), 53);
    EXPECT_EQ(c->getBodyWidth(), 50u);
    EXPECT_EQ(c->getBodyHeight(), 53u);
    EXPECT_EQ(c->part(0)->getWidth(), 50);
    EXPECT_EQ(c->part(0)->getHeight(), 53);
    EXPECT_FALSE(c->isFirstFootDown()) << "equal feet: the second is down";
    EXPECT_TRUE(c->isDownFootKnown());
    // The carry point is the end of the first lower arm.
    EXPECT_EQ(c->carryPoint(),
              Point(static_cast<float>(c->attachPointX(9, 1)), static_cast<float>(c->attachPointY(9, 1))));
    // The first upper arm hangs 4 below the body's top and the carry point is 16 further down the
    // arm, so y is 35.
    EXPECT_EQ(c->attachPointY(9, 1), 15 + 4 + 16);
}

TEST_F(SkeletalTest, AttachmentIndexesOutsideTheSkeletonReadAsZero) {
    std::shared_ptr<SkeletalCreature> c = standard();
    EXPECT_EQ(c->attachPointX(0, 10), 0);
    EXPECT_EQ(c->attachPointY(0, 1000000), 0);
    EXPECT_EQ(c->attachPointX(14, 0), 0) << "slot 14 only exists in Creatures Village";
    EXPECT_EQ(c->attachPointY(SkeletalCreature::maxParts, 0), 0);
    // ~0u is the largest slot number, so a range check that first added to the slot would wrap
    // round and let it through.
    EXPECT_EQ(c->attachPointY(~0u, 1), 0);
    // A frame past the body data's 16 lines reads as 0 too.
    c->resetPartPoses(400);
    // attachPointY is the part's own y plus the point's offset, so the two being equal shows that
    // the offset was read as 0.
    EXPECT_EQ(c->attachPointY(11, 1), c->partY(11));
    EXPECT_EQ(c->getBodyHeight(), 0u);
}

TEST_F(SkeletalTest, TheLowerFootIsDownAndGivesTheHeight) {
    // The whole body is written first, then each round puts its own attachment data for the two
    // feet in place before building a fresh creature.
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    struct Case {
        int firstFootY, secondFootY;
        bool firstDown;
        uint32_t height;
    };
    // The feet start at y 49, so a ground point of 6 gives a height of 55 and one of 4 gives 53.
    // The height comes from the foot that is down, and in a tie that is the second one.
    const Case cases[] = {{6, 4, true, 55}, {4, 4, false, 53}, {4, 6, false, 55}};
    for (const Case& k : cases) {
        // Each line holds two points as x, y pairs: point 0 is the joint with the shin and point 1
        // touches the ground. All 16 lines are the same, so the pose cannot affect the outcome.
        testsupport::writeAttFile(data.path, "e00a",
                                  std::vector<std::vector<int>>(16, {3, 0, 4, k.firstFootY}));
        testsupport::writeAttFile(data.path, "h00a",
                                  std::vector<std::vector<int>>(16, {3, 0, 4, k.secondFootY}));
        std::shared_ptr<SkeletalCreature> c = skeletal(genome().genome);
        EXPECT_EQ(c->isFirstFootDown(), k.firstDown) << k.firstFootY << " " << k.secondFootY;
        EXPECT_EQ(c->getBodyHeight(), k.height);
    }
}

TEST_F(SkeletalTest, ANewPoseKeepsTheDownFootWhereItWasInTheWorld) {
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    // Pose 1 of the second shin is 6 pixels longer, and its top 3 pixels further right.
    std::vector<std::vector<int>> shin(16, {3, 0, 3, 10});
    shin[1] = {0, 0, 3, 16};
    testsupport::writeAttFile(data.path, "g00a", shin);
    std::shared_ptr<SkeletalCreature> c = skeletal(genome().genome);
    c->moveTo(100, 200);
    // The foot's world position is taken before the pose changes, since setPose alters both the
    // creature's position and the layout that the attachment points come from.
    const float footX = c->x + static_cast<float>(c->attachPointX(12, 1));
    const float footY = c->y + static_cast<float>(c->attachPointY(12, 1));
    // The first character is the direction and the eighth belongs to the second shin, slot 8. 'X'
    // leaves the other parts as they are, so this leg alone changes.
    c->setPose("2XXXXXX1XXXXXXX");
    ASSERT_EQ(c->getPose(8), 1u);
    EXPECT_FALSE(c->isFirstFootDown());
    EXPECT_EQ(c->x + static_cast<float>(c->attachPointX(12, 1)), footX);
    EXPECT_EQ(c->y + static_cast<float>(c->attachPointY(12, 1)), footY);
    // The foot stood at 200 + 53 = 253. With a height of 59 the top must be at 194 to keep it
    // there.
    EXPECT_EQ(c->y, 200.0f - 6.0f) << "the body rose over the longer leg";
    EXPECT_EQ(c->getBodyHeight(), 59u);
}

TEST_F(SkeletalTest, PoseStringsSetTheDirectionAndTheFrames) {
    struct Case {
        const char* game;
        const char* before; // applied first
        const char* pose;
        unsigned int direction;
        std::vector<uint32_t> frames; // every used slot; empty: all equal to `all`
        uint32_t all;
    };
    // The first character maps '0' to direction 3, '1' to 2, '2' to 0 and '3' to 1. In "c3" digits
    // 0 to 3 give direction * 4 + digit, so "3222..." gives 1 * 4 + 2 = 6. In "c2" the digit 4
    // gives frame 8 in direction 3 as well as 1. The first case shows that 'X' keeps the old frame
    // 13 although the direction changes.
    const Case cases[] = {
        {"c3", "0111111111111111", "1XXXXXXXXXXXXXX", 2, {}, 13},
        {"c3", "0111111111111111", "2000000000000000", 0, {}, 0},
        {"c3", nullptr, "3222222222222222", 1, {}, 6},
        {"c3", nullptr, "0444444444444444", 3, {}, 10},
        {"c2", nullptr, "0444444444444444", 3, {}, 8},
        {"c2", nullptr, "3444444444444444", 1, {}, 8},
        {"c2", nullptr, "1333333333333333", 2, {}, 8},
        {"c1", nullptr, "0012301230123012", 3, {}, 9},
        {"c1", nullptr, "3012301230123012", 1, {5, 4, 6, 5, 4, 6, 7, 6, 5, 7, 4, 7}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.game) + " " + k.pose);
        useGame(k.game);
        // Body files from the previous round's game are cleared after the switch and before
        // standard() sets up the creature for this one.
        std::filesystem::remove_all(data.path);
        std::shared_ptr<SkeletalCreature> c = standard();
        if (k.before)
            c->setPose(k.before);
        c->setPose(k.pose);
        EXPECT_EQ(c->getDirection(), k.direction);
        std::vector<uint32_t> expected = k.frames;
        if (expected.empty())
            expected.assign(usedSlotFrames(*c).size(), k.all);
        EXPECT_EQ(usedSlotFrames(*c), expected);
        // The creature is killed inside the round so that its sprites are not held when the next
        // game loads files of the same names.
        c->kill();
    }
}

TEST_F(SkeletalTest, FacingCharactersFollowTheFaceCode) {
    std::shared_ptr<SkeletalCreature> c = standard();
    // Both arrays are indexed by the face code, and '!' gives the opposite of '?' within the pairs
    // 0 and 1, and 2 and 3. With face 2, for example, '?' gives direction 0 and '!' gives 1.
    const unsigned int question[4] = {3, 2, 0, 1}, bang[4] = {2, 3, 1, 0};
    for (int face = 0; face < 4; face++) {
        c->setFaceCode(face);
        c->setPose("?XXXXXXXXXXXXXX");
        EXPECT_EQ(c->getDirection(), question[face]) << "? with face " << face;
        c->setPose("!XXXXXXXXXXXXXX");
        EXPECT_EQ(c->getDirection(), bang[face]) << "! with face " << face;
    }
    // The loop ended with '!' and face 3, which left direction 0, so an unchanged direction reads
    // as 0 here.
    c->setFaceCode(7);
    c->setPose("?XXXXXXXXXXXXXX");
    c->setPose("!XXXXXXXXXXXXXX");
    EXPECT_EQ(c->getDirection(), 0u) << "a face code outside 0 to 3 keeps the direction";
}

TEST_F(SkeletalTest, UnknownPoseCharactersAreReportedAndSkipped) {
    std::shared_ptr<SkeletalCreature> c = standard();
    // This gives known values to compare with: direction 1 and frame 5 for the parts. It runs
    // before the capture starts, so the captured text comes from the bad string alone.
    c->setPose("3111111111111111");
    testing::internal::CaptureStderr();
    c->setPose("Z2Y2222222222222");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "internal warning: SkeletalCreature::setPose didn't understand direction Z in pose "
                   "'Z2Y2222222222222'.\n"
                   "internal warning: SkeletalCreature::setPose didn't understand Y in pose "
                   "'Z2Y2222222222222'.\n");
    // The direction stays 1 after the unknown 'Z', and the digits that follow still use it: the
    // head's '2' becomes 1 * 4 + 2 = 6.
    EXPECT_EQ(c->getDirection(), 1u);
    EXPECT_EQ(c->getPose(0), 5u) << "the body's 'Y' left it";
    EXPECT_EQ(c->getPose(1), 6u);
    // Without a focus agent '?' looks straight ahead: pose 1.
    c->setPose("2?XXXXXXXXXXXXX");
    EXPECT_EQ(c->getPose(1), 1u);
}

TEST_F(SkeletalTest, VillageHeadExtrasFollowTheHeadAndTheTailFollowsTheBody) {
    useGame("cv");
    std::shared_ptr<SkeletalCreature> c = standard();
    // The string holds one direction and 14 parts: head '2', body '3', and at the end the tail's
    // 'X' and '1'. Slots 14 to 16 have no character, so they copy the head. The tail first takes
    // the body's frame and then applies its own characters, so the order of these steps decides
    // the result.
    c->setPose("2230000000000X1");
    EXPECT_EQ(c->getPose(1), 2u);
    for (unsigned int slot : {14u, 15u, 16u})
        EXPECT_EQ(c->getPose(slot), 2u) << "slot " << slot;
    EXPECT_EQ(c->getPose(0), 3u);
    EXPECT_EQ(c->getPose(6), 3u) << "m's own 'X' leaves the body's frame";
    EXPECT_EQ(c->getPose(13), 1u) << "n's own character wins";
}

TEST_F(SkeletalTest, PoseGenesStopWalkingAndGaitsStepThroughTheirPoses) {
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    GenomeBuilder g = genome();
    addPose(g, 3, "2333333333333333");
    addPose(g, 4, "2111111111111111");
    addPose(g, 9, "2222222222222222");
    auto& gait = g.add<creatureGaitGene>();
    gait.gait = 1;
    // A 0 ends the cycle, so the gait goes back to its first pose after 3 and 4. The 9s behind it
    // would show as frame 2 if the gait ran on.
    gait.poses = {3, 4, 0, 9, 9, 9, 9, 9};
    auto& still = g.add<creatureGaitGene>();
    still.gait = 2;
    still.poses = {0, 3, 4, 3, 4, 3, 4, 3};
    std::shared_ptr<SkeletalCreature> c = skeletal(g.genome);

    c->setGaitGene(1);
    ASSERT_NE(c->getCurrentGait(), nullptr);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 5; i++) {
        c->gaitTick();
        seen.push_back(c->getPose(0));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 1, 3, 1, 3}));
    c->setGaitGene(1);
    // The step is the index of the next pose to use. The fifth tick applied the first pose again
    // and left it at 1, while a restart would have set it to 0.
    EXPECT_EQ(c->getGaitStep(), 1u) << "the gait walked already does not restart";

    // Walking is switched on so that the checks below show setPoseGene ending both the walk and
    // the gait.
    c->startWalking();
    c->setPoseGene(9);
    EXPECT_EQ(c->getPose(0), 2u);
    EXPECT_EQ(c->getCurrentGait(), nullptr);
    EXPECT_FALSE(c->isWalking());
    c->setPoseGene(50);
    EXPECT_EQ(c->getPose(0), 2u) << "no such gene: nothing";
    // The skeleton part passes poses on as pose genes.
    static_cast<AnimatablePart*>(c->part(0))->setPose(3);
    EXPECT_EQ(c->getPose(0), 3u);

    // With 0 in first place, going back to the start finds no pose either. The step stays 0 and
    // frame 3 remains from the pose gene.
    c->setGaitGene(2);
    for (int i = 0; i < 4; i++)
        c->gaitTick();
    EXPECT_EQ(c->getPose(0), 3u) << "a gait starting with 0 never changes the pose";
    EXPECT_EQ(c->getGaitStep(), 0u);
}

TEST_F(SkeletalTest, WalkingStepsOnEveryOtherTickAndApproachingFacesTheTarget) {
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    GenomeBuilder g = genome();
    addPose(g, 3, "2333333333333333");
    addPose(g, 4, "2111111111111111");
    auto& gait = g.add<creatureGaitGene>();
    gait.gait = 0; // the strongest gait of a creature without gait loci
    gait.poses = {3, 4, 0, 0, 0, 0, 0, 0};
    std::shared_ptr<SkeletalCreature> c = skeletal(g.genome);
    c->startWalking();
    std::vector<uint32_t> seen;
    for (int i = 0; i < 5; i++) {
        c->tick();
        seen.push_back(c->getPose(0));
    }
    // The odd ticks 1, 3 and 5 take a gait step and the even ones leave the pose alone, so each
    // frame is seen twice.
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 3, 1, 1, 3}));
    EXPECT_EQ(c->getCreature()->getTicks(), 5u);

    std::shared_ptr<SkeletalCreature> target = skeletal(genome().genome);
    target->x = c->x - 100;
    c->startApproach(AgentRef(target));
    // The tick count carries on from the loop: this is tick 6, and the walking step that turns
    // towards the target comes on tick 7.
    c->tick(); // an even tick: nothing
    EXPECT_EQ(c->getFaceCode(), 0);
    EXPECT_TRUE(c->isApproaching());
    c->tick();
    EXPECT_EQ(c->getFaceCode(), 3);
    EXPECT_FALSE(c->isApproaching()) << "cleared after the walking step";
    target->x = c->x + 100;
    // Only the flag is set again, since the step cleared it. The target given to startApproach is
    // still the one faced, now on the right, when tick 9 comes.
    c->setApproaching(true);
    c->tick();
    c->tick();
    EXPECT_EQ(c->getFaceCode(), 2);

    c->paused = true;
    c->tick();
    EXPECT_EQ(c->getCreature()->getTicks(), 9u) << "a paused creature does not live";
}

TEST_F(SkeletalTest, ClicksInTheUpperHalfGiveOne) {
    std::shared_ptr<SkeletalCreature> c = standard();
    c->moveTo(100, 200);
    // The cases below depend on this height. Half of 53 is 26.5, so 26 below the top still counts
    // as the upper half and 27 does not.
    ASSERT_EQ(c->getBodyHeight(), 53u);
    const std::pair<float, int> cases[] = {{0, 1}, {10, 1}, {26, 1}, {27, 0}, {30, 0}, {52, 0}};
    for (const auto& [below, event] : cases)
        EXPECT_EQ(c->handleClick(120, 200 + below), event) << below << " below the top";
    EXPECT_EQ(c->part(0)->handleClick(5, 10), 1) << "through the part";
}

TEST_F(SkeletalTest, TheFaceFrameAndTheFaceSprite) {
    std::shared_ptr<SkeletalCreature> c = standard();
    c->setExpression(2);
    EXPECT_EQ(c->facePose(), 73u);
    c->getCreature()->setAsleep(true);
    c->tick();
    EXPECT_TRUE(c->areEyesClosed());
    // Closed eyes move the face frame on by 16, from 73 to 89, with the expression unchanged.
    EXPECT_EQ(c->facePose(), 89u);

    for (const char* game : {"c3", "c2", "c1"}) {
        useGame(game);
        GenomeBuilder g = genome();
        auto& legs = g.add<creatureAppearanceGene>();
        // The gene for another part comes first in the genome, so taking the first appearance gene
        // without checking its part would give a wrong name.
        legs.part = 2;
        auto& head = g.add<creatureAppearanceGene>();
        head.part = 0;
        head.species = 1;
        head.breed = 2;
        head.switchOnStage = 3; // read whether expressed or not
        std::shared_ptr<SkeletalCreature> female = unfinished(g.genome, true);
        // The name is 'a' for the head, then species 1 plus 4 for a female, then 0, then the
        // breed. Breed 2 is written as the digit 2 in version 1 and as the letter c in the others.
        EXPECT_EQ(female->faceSpriteName(), engine.version == 1 ? "a502" : "a50c") << game;
    }
    std::shared_ptr<SkeletalCreature> headless = unfinished(genome().genome);
    try {
        headless->faceSpriteName();
        ADD_FAILURE() << "no head gene";
    } catch (caosException& e) {
        // rfind with position 0 tests for a prefix, so whatever follows the colon in the message
        // may change without breaking the test.
        EXPECT_EQ(std::string(e.what()).rfind("false thrown from SkeletalCreature.cpp:", 0), 0u) << e.what();
    }
}

TEST_F(SkeletalTest, PartsAreDrawnInTheDirectionsOrderAtTheirPlaces) {
    std::shared_ptr<SkeletalCreature> c = standard();
    c->moveTo(100, 200);
    c->setPose("0222222222222222");
    testsupport::RecordingTarget target;
    c->part(0)->render(&target, -50, -20);
    const std::vector<testsupport::DrawCall> calls = target.images();
    ASSERT_EQ(calls.size(), 14u);
    std::string drawn;
    for (const testsupport::DrawCall& call : calls) {
        const char letter = call.picture->getName()[0];
        drawn += letter;
        unsigned int slot = 0;
        // This finds the slot by the sprite name's first letter. It has no bound of its own and
        // ends because a drawn letter belongs to some slot.
        while (SkeletalCreature::partLetter(slot) != letter)
            slot++;
        EXPECT_EQ(call.frame, 14u) << letter;
        // The offset given to render is added to the world position: 100 - 50 = 50 across, and 200
        // - 20 = 180 down for the check below.
        EXPECT_EQ(call.x, 50 + c->partX(slot)) << letter;
        EXPECT_EQ(call.y, 180 + c->partY(slot)) << letter;
        EXPECT_FALSE(call.mirror);
    }
    EXPECT_EQ(drawn, "cijakfdglehbmn") << "direction 3 without o, p and q";
}

TEST_F(SkeletalTest, TheMirrorSettingDrawsTheSecondSideViewFromTheFirst) {
    useGame("cv");
    std::shared_ptr<SkeletalCreature> c = standard();
    c->setPose("3111111111111111"); // direction 1: frames 5
    for (int mirror : {0, 1}) {
        SCOPED_TRACE(mirror ? "mirrored" : "as drawn");
        world.variables["engine_mirror_creature_body_parts"] = caosVar(int32_t(mirror));
        testsupport::RecordingTarget target;
        c->render(&target, 0, 0);
        const std::vector<testsupport::DrawCall> calls = target.images();
        ASSERT_EQ(calls.size(), 17u);
        std::string drawn;
        for (const testsupport::DrawCall& call : calls) {
            const char letter = call.picture->getName()[0];
            drawn += letter;
            // With mirroring on, a direction 1 part uses the matching direction 0 frame flipped, 5
            // - 4 = 1. The parts o and p keep their own frame 5, and the drawing order is the same
            // either way.
            const bool kept = !mirror || letter == 'o' || letter == 'p';
            EXPECT_EQ(call.frame, kept ? 5u : 1u) << letter;
            EXPECT_EQ(call.mirror, !kept) << letter;
        }
        EXPECT_EQ(drawn, "mnfghklbpaqocdeij");
    }
    world.variables["engine_mirror_creature_body_parts"] = caosVar(std::string("1"));
    testsupport::RecordingTarget target;
    c->render(&target, 0, 0);
    EXPECT_FALSE(target.images().at(0).mirror) << "only the number 1 mirrors";
    // With the variable missing, drawing must fall back to unmirrored. The lookup itself adds the
    // variable, as the last check shows.
    world.variables.erase("engine_mirror_creature_body_parts");
    target.calls.clear();
    c->render(&target, 0, 0);
    EXPECT_FALSE(target.images().at(0).mirror);
    EXPECT_TRUE(world.variables.count("engine_mirror_creature_body_parts")) << "created empty";
}

TEST_F(SkeletalTest, ExpressionsFrameSetsAndClosedEyesPickFramesAndNeverReadPastTheSprite) {
    for (const char* game : {"c3", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        std::filesystem::remove_all(data.path);
        std::shared_ptr<SkeletalCreature> c = standard();
        const bool c2e = engine.version == 3;
        c->setPose("2111111111111111");
        c->setExpression(1);
        c->setBodyFrameSet(1);
        // The tick comes after the model is put to sleep and before drawing, so that the head is
        // drawn with its eyes closed.
        c->getCreature()->setAsleep(true);
        c->tick();
        testsupport::RecordingTarget target;
        c->render(&target, 0, 0);
        for (const testsupport::DrawCall& call : target.images()) {
            const char letter = call.picture->getName()[0];
            // For the head in "c3", frame 1 is raised by 16 for closed eyes and by 32 for
            // expression 1. The body's frame set moves it by one block of 16, or 10 in "c2", and
            // the other parts ignore all three settings.
            if (letter == 'a')
                EXPECT_EQ(call.frame, c2e ? 1u + 16 + 32 : 1u + 10 + 20);
            else if (letter == 'b')
                EXPECT_EQ(call.frame, c2e ? 1u + 16 : 1u + 10);
            else
                EXPECT_EQ(call.frame, 1u) << letter;
        }

        // Past the end of the head's and the body's sprites: those two are not drawn.
        c->setExpression(2);
        // The value is chosen to overflow: multiplied by 16 in 32 bits, 0x40000000 wraps to 0, and
        // the body would then appear with the valid frame 1 instead of being left out.
        c->setBodyFrameSet(0x40000000);
        target.calls.clear();
        c->render(&target, 0, 0);
        // Of the 14 parts only the head and the body are dropped. One bad frame does not stop the
        // parts drawn after it.
        EXPECT_EQ(target.images().size(), 12u);
        c->resetPartPoses(1000);
        target.calls.clear();
        c->render(&target, 0, 0);
        EXPECT_TRUE(target.images().empty());
        // The next game's sprites have the same names: the gallery must not keep these.
        c->kill();
    }
}

TEST_F(SkeletalTest, TheCoreShowsCrossesAtEachPartsFirstTwoPoints) {
    std::shared_ptr<SkeletalCreature> c = standard();
    c->displaycore = true;
    testsupport::RecordingTarget target;
    c->render(&target, 0, 0);
    std::vector<testsupport::DrawCall> lines;
    for (const testsupport::DrawCall& call : target.calls)
        if (call.kind == testsupport::DrawCall::line)
            lines.push_back(call);
    // Each cross is two lines and each part shows two points, so a part adds 4 lines and the total
    // is 56. The assertion also guards the index size() - 2 below.
    ASSERT_EQ(lines.size(), 14u * 4);
    // The last part drawn facing 0 is the second foot, h: its point 1 is the foot's ground point.
    const testsupport::DrawCall& across = lines[lines.size() - 2];
    EXPECT_EQ(across.x, c->attachPointX(12, 1) - 3);
    EXPECT_EQ(across.x2, c->attachPointX(12, 1) + 3);
    EXPECT_EQ(across.y, c->attachPointY(12, 1));
}

TEST_F(SkeletalTest, ANewPlaneResortsTheSkeleton) {
    std::shared_ptr<SkeletalCreature> c = standard();
    auto* skeleton = c->part(0);
    ASSERT_TRUE(skeleton->inRenderSet());
    // The render set is ordered by plane, so the skeleton has to leave it and be inserted again
    // when its plane drops from 1500 to 10. Changing the number in place would leave it at its old
    // position.
    c->setZOrder(10);
    EXPECT_EQ(c->zorder, 10);
    EXPECT_EQ(skeleton->getZOrder(), 10);
    EXPECT_TRUE(skeleton->inRenderSet());
    // Sorted under the new plane: nothing of a plane above 10 comes before it.
    for (renderable* r : world.renderSet) {
        if (r == skeleton)
            break;
        EXPECT_LE(static_cast<uint32_t>(r->getZOrder()), 10u);
    }
}

namespace {
/// A c2e model whose focus agent the test chooses.
class FocusedCreature : public c2eCreature {
public:
    using c2eCreature::c2eCreature;
    // The focus is set directly, without a brain or script having to choose it, so that '?' in a
    // pose string has an agent to look at.
    void focusOn(const std::shared_ptr<Agent>& agent) { focus = AgentRef(agent); }
};
} // namespace

TEST_F(SkeletalTest, TheLookPoseFollowsTheFocusAgentsHeight) {
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    GenomeBuilder g = genome();
    auto agent = std::make_shared<SkeletalCreature>(4);
    world.newMonikerForGenome(g.genome, "", AgentRef(agent.get()));
    // The model is given a plain pointer to its agent, and the agent then takes ownership of the
    // model. The creature is put together by hand here because it needs this model class.
    auto owned = std::make_unique<FocusedCreature>(g.genome, false, 0, agent.get());
    // The reference is taken before ownership moves to the agent. It stays valid afterwards
    // because the move hands over the pointer and leaves the object where it is.
    FocusedCreature& model = *owned;
    agent->attachCreature(std::move(owned));
    agent->finishInit();
    agent->moveTo(100, 200);
    std::shared_ptr<SkeletalCreature> other = skeletal(genome().genome);
    model.focusOn(other);
    const float head = 200.0f + static_cast<float>(agent->attachPointY(1, 0));
    // y grows downwards, so 31 means below the head and gives pose 0. From 30 to -30 the look is
    // straight ahead, down to -70 it is pose 2, and anything higher up is pose 3. The pairs sit on
    // both sides of each limit.
    const std::pair<float, uint32_t> cases[] = {{31, 0},  {30, 1},  {0, 1},  {-30, 1},
                                                {-31, 2}, {-70, 2}, {-71, 3}};
    for (const auto& [offset, pose] : cases) {
        other->y = head + offset;
        // Direction 0 adds nothing to the frame, so getPose(1) returns the look pose itself. The
        // string is applied again in each round because '?' is worked out when the pose is set.
        agent->setPose("2?XXXXXXXXXXXXX");
        EXPECT_EQ(agent->getPose(1), pose) << "focus " << offset << " from the head";
    }
}
