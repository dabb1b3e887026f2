// The sample world's creature, run headless by the built program: its egg hatches, and after
// ten thousand world ticks the creature still lives, its biochemistry and brain have run, and
// nothing went wrong on the way.
#include "engine/sampleWorldRun.h"
#include "support/byteFiles.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace testsupport;

namespace {

/// Fast speed, so that the ticks follow each other at once, and a clock agent that, ten
/// thousand ticks after the start, reports on every creature one line each of: DEAD, the level
/// of the chemical the sample genome decays, ATTN, DECN and the HIST TAGE of its birth event;
/// then it ends the run. A sleeping creature has neither attention nor decision, and the sample
/// Norn sleeps now and then: the clock waits, looking every ten ticks, until the creatures have
/// been awake at two looks in a row, so that their brains have run since they woke.
const char* const creatureReport = "setv va00 wolf 0 2\n"
                                   "new: simp 1 1 1 \"crate\" 1 0 0\n"
                                   "tick 10000\n"
                                   "scrp 1 1 1 9\n"
                                   "    addv mv00 1\n"
                                   "    enum 4 0 0\n"
                                   "        doif aslp eq 1\n"
                                   "            setv mv00 0\n"
                                   "        endi\n"
                                   "    next\n"
                                   "    doif mv00 lt 2\n"
                                   "        tick 10\n"
                                   "        stop\n"
                                   "    endi\n"
                                   "    tick 0\n"
                                   "    enum 4 0 0\n"
                                   "        dbg: outs \"creature\"\n"
                                   "        dbg: outv dead\n"
                                   "        dbg: outv chem 10\n"
                                   "        dbg: outv attn\n"
                                   "        dbg: outv decn\n"
                                   "        setv va00 0\n"
                                   "        sets va01 gtos 0\n"
                                   "        reps hist coun va01\n"
                                   "            doif hist type va01 va00 eq 3\n"
                                   "                dbg: outv hist tage va01 va00\n"
                                   "            endi\n"
                                   "            addv va00 1\n"
                                   "        repe\n"
                                   "    next\n"
                                   "    quit\n"
                                   "endm\n";

} // namespace

TEST(SampleCreature, theEggHatchesACreatureThatLivesTenThousandTicks) {
    TempDir home{"home"};
    TempDir work{"work"};
    useHomeAndCLocale(home.path);
    std::string report = writeBytes(work.path / "report.cos", creatureReport).string();
    const std::string out = sampleworld::runUntilQuit(work.path, report, std::chrono::seconds(120));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find("brain debug:"), std::string::npos) << out;
    std::vector<std::string> lines = outputLines(out);
    // One creature: its report and nothing else.
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "creature");
    EXPECT_EQ(lines[1], "0") << "alive";
    const float chemical = std::stof(lines[2]);
    EXPECT_GT(chemical, 0.0f);
    EXPECT_LT(chemical, 200.0f / 255.0f - 0.01f) << "the chemical has decayed from its initial level";
    EXPECT_NE(lines[3], "-1") << "the brain chose where to look";
    EXPECT_NE(lines[4], "-1") << "the brain decided";
    EXPECT_EQ(lines[5], "0") << "born at age 0";
}
