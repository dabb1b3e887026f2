// The sample world's Norn: its body files fit together, and the hatched Norn, run by the built
// program, walks both ways, sits, sleeps and wakes, eats, and its chemicals rise and fall.
#include "creatures/SkeletalCreature.h"
#include "engine/sampleWorldRun.h"
#include "images/c16Image.h"
#include "support/byteFiles.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/wait.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

fs::path sampleFile(const std::string& name) {
    return fs::path(BRAMVEL_SAMPLE_WORLD) / name;
}

/// Whether an opaque pixel of the frame lies within `reach` pixels of (x, y).
bool nearPicture(const creaturesImage& image, unsigned frame, int x, int y, int reach) {
    for (int dy = -reach; dy <= reach; dy++) {
        for (int dx = -reach; dx <= reach; dx++) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < image.width(frame) && py < image.height(frame) &&
                !image.transparentAt(frame, unsigned(px), unsigned(py)))
                return true;
        }
    }
    return false;
}

} // namespace

TEST(SampleNorn, EveryPartHasAllItsFramesAndItsJointsLieOnItsPicture) {
    // The points each part joins by in c3: the body carries head, thighs, arms and tail (0 to
    // 5); a limb or tail segment hangs by 0 and carries by 1; the head hangs by 0.
    for (char letter = 'a'; letter <= 'n'; letter++) {
        SCOPED_TRACE(letter);
        const std::string stem = std::string(1, letter) + "00a";
        std::ifstream spriteFile(sampleFile("Images/" + stem + ".c16"), std::ios::binary);
        ASSERT_TRUE(spriteFile.good());
        c16Image sprite(spriteFile, stem);
        // Four views of four poses; the head again with its eyes closed.
        ASSERT_EQ(sprite.numframes(), letter == 'a' ? 32u : 16u);
        std::ifstream femaleFile(sampleFile("Images/" + std::string(1, letter) + "40a.c16"),
                                 std::ios::binary);
        ASSERT_TRUE(femaleFile.good());
        EXPECT_EQ(c16Image(femaleFile, stem).numframes(), sprite.numframes());

        std::ifstream attFile(sampleFile("Body Data/" + stem + ".att"));
        ASSERT_TRUE(attFile.good());
        attData att;
        readAttData(attFile, att);
        ASSERT_EQ(att.lineCount, 16);
        const int joints = letter == 'a' ? 1 : letter == 'b' ? 6 : 2;
        for (unsigned frame = 0; frame < 16; frame++) {
            SCOPED_TRACE(frame);
            ASSERT_GE(att.pointCounts[frame], joints);
            for (int point = 0; point < joints; point++) {
                const int x = att.positions[frame][2 * point], y = att.positions[frame][2 * point + 1];
                EXPECT_TRUE(nearPicture(sprite, frame, x, y, 2))
                    << "point " << point << " at " << x << ", " << y;
            }
            if (letter == 'a') {
                // A small creature's head, and the same frame with the eyes closed.
                EXPECT_GE(sprite.width(frame), 26);
                EXPECT_LE(sprite.width(frame), 40);
                EXPECT_EQ(sprite.width(frame + 16), sprite.width(frame));
                EXPECT_EQ(sprite.height(frame + 16), sprite.height(frame));
                // Seen from behind, the eyes do not show.
                if (frame < 12) {
                    EXPECT_FALSE(sprite.data(frame) == sprite.data(frame + 16)) << "the eyes close";
                }
            }
        }
        // Each pose of a view is its own picture; a foot seen from the front or the back looks
        // the same in every pose.
        const bool foot = letter == 'e' || letter == 'h';
        for (unsigned view = 0; view < (foot ? 2u : 4u); view++) {
            unsigned pictures = 0;
            for (unsigned pose = 0; pose < 4; pose++) {
                const unsigned frame = 4 * view + pose;
                bool seen = false;
                for (unsigned earlier = 4 * view; earlier < frame; earlier++)
                    seen = seen || (sprite.width(earlier) == sprite.width(frame) &&
                                    sprite.height(earlier) == sprite.height(frame) &&
                                    sprite.data(earlier) == sprite.data(frame));
                pictures += seen ? 0 : 1;
            }
            EXPECT_GE(pictures, 3u) << "view " << view;
        }
    }
}

namespace {

/// One sample of the Norn: its place, sleep, height and decision, and five chemicals.
struct NornSample {
    float x = 0, height = 0;
    int asleep = 0, decision = 0;
    float glucose = 0, atp = 0, hunger = 0, sleepiness = 0, boredom = 0;
};

/// Fast speed; every 20 ticks a clock agent writes one line on the Norn (its place, height,
/// sleep and decision, then glucose, ATP, hunger, sleepiness and boredom), for three minutes
/// of world time, then ends the run.
const char* const nornReport = "setv va00 wolf 0 2\n"
                               "new: simp 1 1 1 \"crate\" 1 0 0\n"
                               "tick 20\n"
                               "scrp 1 1 1 9\n"
                               "    enum 4 0 0\n"
                               "        sets va01 vtos posx\n"
                               "        adds va01 \" \"\n"
                               "        adds va01 vtos hght\n"
                               "        adds va01 \" \"\n"
                               "        adds va01 vtos aslp\n"
                               "        adds va01 \" \"\n"
                               "        adds va01 vtos decn\n"
                               "        adds va01 \" \"\n"
                               "        adds va01 vtos chem 3\n"
                               "        adds va01 \" \"\n"
                               "        adds va01 vtos chem 35\n"
                               "        adds va01 \" \"\n"
                               "        adds va01 vtos chem 150\n"
                               "        adds va01 \" \"\n"
                               "        adds va01 vtos chem 155\n"
                               "        adds va01 \" \"\n"
                               "        adds va01 vtos chem 159\n"
                               "        dbg: outs va01\n"
                               "    next\n"
                               "    doif wtik ge 3600\n"
                               "        quit\n"
                               "    endi\n"
                               "endm\n";

/// The largest rise and the largest fall of a series: the most it went up from a lower
/// earlier value, and down from a higher one.
std::pair<float, float> riseAndFall(const std::vector<float>& values) {
    float rise = 0, fall = 0;
    for (size_t i = 0; i < values.size(); i++) {
        for (size_t j = i + 1; j < values.size(); j++) {
            rise = std::max(rise, values[j] - values[i]);
            fall = std::max(fall, values[i] - values[j]);
        }
    }
    return {rise, fall};
}

} // namespace

TEST(SampleNorn, TheHatchedNornWalksBothWaysSleepsWakesEatsAndItsChemicalsRiseAndFall) {
    TempDir home{"home"};
    TempDir work{"work"};
    useHomeAndCLocale(home.path);
    const std::string report = writeBytes(work.path / "report.cos", nornReport).string();
    const std::string out = sampleworld::runUntilQuit(work.path, report, std::chrono::seconds(180));
    ASSERT_FALSE(out.empty());

    std::vector<NornSample> samples;
    for (const std::string& line : outputLines(out)) {
        std::istringstream in(line);
        NornSample s;
        in >> s.x >> s.height >> s.asleep >> s.decision >> s.glucose >> s.atp >> s.hunger >> s.sleepiness >>
            s.boredom;
        ASSERT_FALSE(in.fail()) << "not a report line: " << line << "\n" << out;
        samples.push_back(s);
    }
    // One line every 20 ticks from the Norn's hatching at tick 40 to tick 3600.
    ASSERT_GE(samples.size(), 170u) << out;

    // It walks, to the right and to the left, and stays in the world.
    std::vector<float> xs;
    bool right = false, left = false;
    for (size_t i = 0; i < samples.size(); i++) {
        xs.push_back(samples[i].x);
        if (i > 0 && samples[i].x > samples[i - 1].x + 20)
            right = true;
        if (i > 0 && samples[i].x < samples[i - 1].x - 20)
            left = true;
    }
    EXPECT_TRUE(right && left);
    EXPECT_GT(*std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end()), 150.0f);
    EXPECT_GT(*std::min_element(xs.begin(), xs.end()), 0.0f);
    EXPECT_LT(*std::max_element(xs.begin(), xs.end()), 1100.0f);

    // Standing or walking, it is a small creature: 80 to 100 pixels from the ears to the feet
    // (sitting, it is smaller).
    float tallest = 0;
    for (const NornSample& s : samples)
        tallest = std::max(tallest, s.height);
    EXPECT_GE(tallest, 80.0f);
    EXPECT_LE(tallest, 100.0f);

    // It falls asleep and wakes up again; awake, it decides to travel, to rest and to eat.
    bool slept = false, wokeAfterSleeping = false;
    std::set<int> decisions;
    for (const NornSample& s : samples) {
        slept = slept || s.asleep == 1;
        wokeAfterSleeping = wokeAfterSleeping || (slept && s.asleep == 0);
        decisions.insert(s.decision);
    }
    EXPECT_TRUE(slept);
    EXPECT_TRUE(wokeAfterSleeping);
    EXPECT_TRUE(decisions.count(10) || decisions.count(11)) << "travel";
    EXPECT_TRUE(decisions.count(9)) << "rest";
    EXPECT_TRUE(decisions.count(12)) << "eat";

    // Within the first minute (samples of 20 ticks), sleepiness and boredom each go up and down
    // by a tenth or more; over the three minutes, so do energy (spent walking), glucose and
    // hunger.
    auto series = [&](float NornSample::*field, size_t count) {
        std::vector<float> values;
        for (size_t i = 0; i < std::min(count, samples.size()); i++)
            values.push_back(samples[i].*field);
        return values;
    };
    const std::map<std::string, std::pair<float NornSample::*, size_t>> chemicals = {
        {"sleepiness", {&NornSample::sleepiness, 60}},
        {"boredom", {&NornSample::boredom, 60}},
        {"ATP", {&NornSample::atp, samples.size()}},
        {"glucose", {&NornSample::glucose, samples.size()}},
        {"hunger", {&NornSample::hunger, samples.size()}},
    };
    for (const auto& [name, what] : chemicals) {
        const auto [rise, fall] = riseAndFall(series(what.first, what.second));
        EXPECT_GT(rise, 0.1f) << name;
        EXPECT_GT(fall, 0.1f) << name;
    }
}
