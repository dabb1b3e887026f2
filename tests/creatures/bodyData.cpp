// Body data files and the loading of a skeletal creature's body parts with their fallbacks.
#include "creatures/skeletalFixture.h"
#include "images/creaturesImage.h"
#include "support/testNames.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace creaturetest;

namespace {
// One whole body data text with what reading it must give. The line count covers the full text,
// while the points are compared for the first line alone.
struct AttCase {
    const char* name;
    std::string text;
    int lines;
    /// Point counts and the x, y pairs of the first line.
    int firstCount;
    std::vector<int> firstPoints;
};

// A leading space yields an empty first token that reads as 0: " 10 20" becomes 0, 10, 20, and the
// odd 20 is dropped, which leaves one pair. Junk follows the same number rule: x9 reads as 0 and
// 3abc as 3. An empty line, with or without a carriage return, ends the reading even when more
// lines follow.
const AttCase attCases[] = {
    {"TwoPairs", "10 20 30 40", 1, 2, {10, 20, 30, 40}},
    {"LeftoverTokenIgnored", "10 20 30", 1, 1, {10, 20}},
    {"LeadingSpaceGivesEmptyFirstToken", " 10 20", 1, 1, {0, 10}},
    {"TrailingSpaceGivesNoToken", "10 20   \r\n", 1, 1, {10, 20}},
    {"TabsAndRunsSeparate", "1\t\t2  3\t4", 1, 2, {1, 2, 3, 4}},
    {"SignsAndJunk", "-5 +7 x9 3abc", 1, 2, {-5, 7, 0, 3}},
    {"AtMostTenPoints",
     "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22",
     1,
     10,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    {"EmptyThirdLineEndsTheFile", "1 2\n3 4\n\n5 6\n7 8\n", 2, 1, {1, 2}},
    {"CrLfEmptyLineEndsTheFile", "1 2\r\n\r\n5 6\r\n", 1, 1, {1, 2}},
    {"EmptyFile", "", 0, 0, {}},
};

class AttReading : public testing::TestWithParam<AttCase> {};
} // namespace

TEST_P(AttReading, ReadsPairsByTheTokenRule) {
    const AttCase& c = GetParam();
    attData table;
    std::istringstream in(c.text);
    readAttData(in, table);
    EXPECT_EQ(table.lineCount, c.lines);
    EXPECT_EQ(table.pointCounts[0], c.firstCount);
    for (size_t i = 0; i < c.firstPoints.size(); i++)
        EXPECT_EQ(table.positions[0][i], c.firstPoints[i]) << "value " << i;
    // A stored line has room for ten pairs, so 20 values are checked, and those the text does not
    // give must be 0.
    for (size_t i = c.firstPoints.size(); i < 20; i++)
        EXPECT_EQ(table.positions[0][i], 0) << "value " << i << " was not given";
}

INSTANTIATE_TEST_SUITE_P(Lines, AttReading, testing::ValuesIn(attCases), testsupport::rowNames(attCases));

// Line i holds i and 100 + i, so a stored line tells which text line it came from. Of the 17 lines
// written, index 15 must hold 15 and 115, and the last one does not count.
TEST_F(CreatureTest, AttReadingStopsAfterSixteenLinesAndStartsFromZeros) {
    std::string text;
    for (int i = 0; i < 17; i++)
        text += std::to_string(i) + " " + std::to_string(100 + i) + "\n";
    attData table;
    // Whatever the table held before is not kept.
    for (auto& line : table.positions)
        for (int32_t& v : line)
            v = 77;
    std::istringstream in(text);
    readAttData(in, table);
    EXPECT_EQ(table.lineCount, 16);
    EXPECT_EQ(table.positions[15][0], 15);
    EXPECT_EQ(table.positions[15][1], 115);
    EXPECT_EQ(table.positions[15][2], 0);
    EXPECT_EQ(table.pointCounts[15], 1);

    std::istringstream shorter("4 5\n");
    readAttData(shorter, table);
    EXPECT_EQ(table.lineCount, 1);
    EXPECT_EQ(table.positions[1][0], 0) << "a line the file does not give reads as 0";
    EXPECT_EQ(table.pointCounts[1], 0);
}

// The stem's first digit is the species, plus 4 for a female: sex 1 and species 3 give 7. The
// stage digit follows, then the variant, which is a letter in c2 and c3 (2 is c) but a digit in
// c1, as in 125.
TEST_F(SkeletalTest, BodyPartStemsFollowTheGame) {
    struct Case {
        const char* game;
        int stage, sex, species, variant;
        const char* stem;
    };
    const Case cases[] = {
        {"c3", 3, 0, 0, 0, "03a"},
        {"c3", 0, 1, 1, 2, "50c"},
        {"c2", 6, 1, 3, 1, "76b"},
        {"c1", 2, 0, 1, 5, "125"},
    };
    for (const Case& c : cases) {
        useGame(c.game);
        EXPECT_EQ(SkeletalCreature::bodyPartStem(c.stage, c.sex, c.species, c.variant), c.stem) << c.game;
    }
}

// The search lowers the stage first and the variant second: from stage 4, variant 2 it runs b04c
// to b00c, starts again at b04b, then at b04a, and misses twelve names before it finds b02a.
TEST_F(SkeletalTest, ASpriteIsSoughtDownTheVariantsAndStagesInOrder) {
    // Every part but the body exists at stage 0, variant 0; the body only as b02a.
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    std::filesystem::remove(data.path / "Images" / "b00a.c16");
    testsupport::writeBodySprite(data.path, "c3", "b02a", 32, 20, 16);
    GenomeBuilder g = genome();
    // The model grows up before it is attached, so no earlier stage loads a body.
    auto agent = std::make_shared<SkeletalCreature>(4);
    std::unique_ptr<Creature> grown = model(g.genome, *agent, false, 2);
    for (int i = 0; i < 4; i++)
        grown->advanceLifeStage();
    agent->attachCreature(std::move(grown));
    ASSERT_EQ(agent->getCreature()->getLifeStage(), 4);

    // The body loads in finishInit, so the capture wraps just that call and gathers the messages
    // about sprites not found.
    testing::internal::CaptureStderr();
    agent->finishInit();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(agent->getSprite(0));
    EXPECT_EQ(agent->getSprite(0)->getName(), "b02a");
    std::string tried;
    for (const char* name :
         {"b04c", "b03c", "b02c", "b01c", "b00c", "b04b", "b03b", "b02b", "b01b", "b00b", "b04a", "b03a"})
        tried += std::string("imageGallery couldn't find the sprite '") + name + "'\n";
    // The comparison covers just the start, because the other parts exist solely at stage 0,
    // variant 0 and log misses of their own afterwards.
    EXPECT_EQ(err.substr(0, tried.size()), tried);
    EXPECT_EQ(err.find("'b02a'"), std::string::npos);
    // The body data came from the one file there is.
    EXPECT_EQ(agent->getBodyData(0).lineCount, 16);
}

// A female's first digit is 4 at species 0, so b40a is the female body and b00a the male one that
// is used when no female sprite exists.
TEST_F(SkeletalTest, FemalesFallBackToMaleSpritesAndAlwaysReadMaleBodyData) {
    for (bool femaleSprites : {false, true}) {
        SCOPED_TRACE(femaleSprites ? "female sprites present" : "male sprites only");
        std::filesystem::remove_all(data.path);
        testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0, false);
        if (femaleSprites)
            testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0, true);
        // The body data written along with the sprites is replaced by files under male names
        // alone, so a creature that loads at all has read the male data.
        std::filesystem::remove_all(data.path / "Body Data");
        for (unsigned int slot = 0; slot < 14; slot++) {
            const char letter = SkeletalCreature::partLetter(slot);
            testsupport::writeAttFile(
                data.path, testsupport::bodyPartName(letter, "c3", 0, false, 0, 0),
                std::vector<std::vector<int>>(16, testsupport::generatedBodyPoints(letter)));
        }
        testing::internal::CaptureStderr();
        std::shared_ptr<SkeletalCreature> agent = skeletal(genome().genome, true);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(agent->getSprite(0)->getName(), femaleSprites ? "b40a" : "b00a");
        EXPECT_EQ(agent->getSprite(1)->getName(), femaleSprites ? "a40a" : "a00a");
        EXPECT_EQ(agent->getBodyHeight(), 53u);
    }
}

// One gene for part 2 with species 2 and breed 1 must give the six slots listed first the stem
// 20b: male of species 2, stage 0, variant b. The other slots checked have no gene of their own
// and keep 00a.
TEST_F(SkeletalTest, AppearanceGenesChooseEachRegionsSpeciesAndVariant) {
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    testsupport::writeCreatureBody(data.path, "c3", 2, 1, 0);
    GenomeBuilder g = genome();
    auto& legs = g.add<creatureAppearanceGene>();
    legs.part = 2;
    legs.species = 2;
    legs.breed = 1;
    std::shared_ptr<SkeletalCreature> agent = skeletal(g.genome);
    EXPECT_EQ(agent->getAppearanceGene(2), &legs);
    for (unsigned int slot : {2u, 3u, 7u, 8u, 11u, 12u})
        EXPECT_EQ(agent->getSprite(slot)->getName().substr(1), "20b") << "slot " << slot;
    for (unsigned int slot : {0u, 1u, 4u, 9u})
        EXPECT_EQ(agent->getSprite(slot)->getName().substr(1), "00a") << "slot " << slot;
}

// The stem 003 is species 0 from the genus, stage 0 and variant 3. Had the gene's species been
// used, the first digit would be 2.
TEST_F(SkeletalTest, C1UsesTheGenusAsSpeciesAndHasNoTail) {
    useGame("c1");
    testsupport::writeCreatureBody(data.path, "c1", 0, 3, 0);
    GenomeBuilder g = genome();
    auto& head = g.add<creatureAppearanceGene>();
    head.part = 0;
    head.species = 2; // C1 genes carry no species
    head.breed = 3;
    std::shared_ptr<SkeletalCreature> agent = skeletal(g.genome, false, 3);
    EXPECT_EQ(agent->getSprite(1)->getName(), "a003");
    EXPECT_FALSE(agent->getSprite(6));
    EXPECT_FALSE(agent->getSprite(13));
    EXPECT_EQ(agent->attr, 70u);
}

TEST_F(SkeletalTest, AMissingPartFailsWithItsOwnMessage) {
    struct Case {
        const char* name;
        void (*breakIt)(const std::filesystem::path&);
        const char* message;
    };
    const Case cases[] = {
        {"no sprite",
         [](const std::filesystem::path& d) { std::filesystem::remove(d / "Images" / "c00a.c16"); },
         "SkeletalCreature couldn't find an image for part c of species 0, variant 0, stage 0"},
        {"no body data",
         [](const std::filesystem::path& d) { std::filesystem::remove(d / "Body Data" / "e00a.att"); },
         "SkeletalCreature couldn't find body data for part e of species 0, variant 0, stage 0"},
        {"unreadable body data",
         [](const std::filesystem::path& d) {
             // A directory under the file's name still exists as a path but cannot be read as body
             // data, which separates a load failure from a file not found.
             std::filesystem::remove(d / "Body Data" / "h00a.att");
             std::filesystem::create_directories(d / "Body Data" / "h00a.att");
         },
         "SkeletalCreature couldn't load body data for part h of species 0, variant 0, stage 0 (tried file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty directory keeps the damage done by the previous case out of this
        // one.
        std::filesystem::remove_all(data.path);
        testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
        c.breakIt(data.path);
        std::shared_ptr<SkeletalCreature> agent = unfinished(genome().genome);
        testing::internal::CaptureStderr();
        try {
            agent->finishInit();
            // Reached when nothing was thrown. The failure is recorded without leaving the loop,
            // so the capture is still closed and the agent killed.
            ADD_FAILURE() << "the body loaded";
        } catch (creaturesException& e) {
            // A prefix is compared because the third message goes on with a file name that depends
            // on the data directory.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message);
        }
        testing::internal::GetCapturedStderr();
        agent->kill();
    }
}

TEST_F(SkeletalTest, C2eSpritesAreTintedAndOldOnesAreNot) {
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    GenomeBuilder g = genome();
    auto& red = g.add<creaturePigmentGene>();
    red.pigment = 0;
    red.amount = 255;
    std::shared_ptr<SkeletalCreature> agent = skeletal(g.genome);
    std::shared_ptr<creaturesImage> plain = world.gallery.getImage("b00a");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(agent->getSprite(0)->data(0) == plain->data(0)) << "a tinted copy";
    std::shared_ptr<SkeletalCreature> neutral = skeletal(genome().genome);
    EXPECT_TRUE(neutral->getSprite(0)->data(0) == plain->data(0)) << "neutral tints change nothing";

    useGame("c2");
    testsupport::writeCreatureBody(data.path, "c2", 0, 0, 0);
    std::shared_ptr<SkeletalCreature> old = skeletal(genome().genome);
    // Here the shared pointers are compared: the c2 creature must hold the gallery's very image,
    // not an equal copy.
    EXPECT_EQ(old->getSprite(0), world.gallery.getImage("b00a"));
}

TEST_F(SkeletalTest, ANewLifeStageReloadsTheBody) {
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 0);
    testsupport::writeCreatureBody(data.path, "c3", 0, 0, 1);
    // Stage 1 bodies are longer in the leg.
    testsupport::writeAttFile(data.path, "c01a", std::vector<std::vector<int>>(16, {3, 0, 3, 20}));
    GenomeBuilder g = genome();
    auto& pose = g.add<creaturePoseGene>();
    // The gene switches on at stage 1, so the same setPoseGene(5) finds nothing before the life
    // stage changes and takes effect afterwards.
    pose.switchOnStage = 1;
    pose.poseNumber = 5;
    pose.pose = "2111111111111111";
    std::shared_ptr<SkeletalCreature> agent = skeletal(g.genome);
    EXPECT_EQ(agent->getSprite(0)->getName(), "b00a");
    EXPECT_EQ(agent->getBodyHeight(), 53u);
    agent->setPoseGene(5);
    EXPECT_EQ(agent->getPose(0), 0u) << "no such pose gene yet";

    // The creature is already attached, so this call alone must reload sprites and body data. The
    // longer leg moves the height from 53 to 63.
    agent->getCreature()->advanceLifeStage();
    EXPECT_EQ(agent->getSprite(0)->getName(), "b01a");
    EXPECT_EQ(agent->getBodyHeight(), 63u);
    agent->setPoseGene(5);
    EXPECT_EQ(agent->getPose(0), 1u);
}
