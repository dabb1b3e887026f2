// The sample world's egg, run by the built program headless: it hatches a Norn that lives on
// in the world, with the history its moniker should have.
#include "engine/sampleWorldRun.h"
#include "support/byteFiles.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace testsupport;

TEST(SampleCreature, TheEggHatchesANornThatLivesTwoHundredTicksWithoutErrors) {
    TempDir home("home"), work("work");
    useHomeAndCLocale(home.path);
    // After 200 ticks a clock agent reports the creatures and eggs there are, then the first
    // two events of the creature's moniker and its status, and ends the run.
    const std::string clock = writeBytes(work.path / "clock.cos", "new: simp 1 1 1 \"crate\" 1 0 0\n"
                                                                  "tick 200\n"
                                                                  "scrp 1 1 1 9\n"
                                                                  "    inst\n"
                                                                  "    dbg: outs \"after 200 ticks\"\n"
                                                                  "    dbg: outv totl 4 0 0\n"
                                                                  "    dbg: outv totl 3 4 1\n"
                                                                  "    rtar 4 0 0\n"
                                                                  "    sets va00 gtos 0\n"
                                                                  "    dbg: outv hist type va00 0\n"
                                                                  "    dbg: outv hist type va00 1\n"
                                                                  "    dbg: outv ooww va00\n"
                                                                  "    dbg: outv crea targ\n"
                                                                  "    quit\n"
                                                                  "endm\n")
                                  .string();
    ProgramResult r = runProgram(BRAMVEL_PROGRAM, sampleworld::arguments(clock), work.path);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const size_t done = r.out.find("* Done startup.\n");
    ASSERT_NE(done, std::string::npos) << r.out;
    // One creature and no egg left; the moniker was made (2) and then born (3), and is born.
    EXPECT_EQ(outputLines(r.out.substr(done + 16)),
              (std::vector<std::string>{"after 200 ticks", "1", "0", "2", "3", "3", "1"}));
}
