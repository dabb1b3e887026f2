// The test runner's compile, install and run sequence, and its reports.
#include "caos/Scriptorium.h"
#include "caos/caosScript.h"
#include "support/caos/caosRunner.h"
#include "world/World.h"

#include <gtest/gtest.h>

TEST(CaosRunner, ReportsFailuresAsExceptions) {
    EXPECT_EQ(runCaos("c3", ""), "");
    EXPECT_EQ(runCaos("c3", "stop"), "");
    EXPECT_EQ(runCaos("c3", "blah"), "### EXCEPTION: Command not found: cmd blah");
    EXPECT_EQ(runCaos("c4", ""), "### EXCEPTION: Unknown dialect c4");
    // c1 has no such expression, so the lookup itself fails. c2 knows it but cannot assign to it,
    // so the same source fails later with another message.
    EXPECT_EQ(runCaos("c1", "setv tick 1"), "### EXCEPTION: Command not found: expr tick");
    EXPECT_EQ(runCaos("c2", "setv tick 1"), "### EXCEPTION: RValue TICK used where LValue expected");
}

TEST(CaosRunner, FailedCompilationInstallsNothing) {
    // The scriptorium is a global, so the test starts with an empty one and leaves an empty one
    // behind.
    world.scriptorium = std::make_unique<Scriptorium>();
    // The first script compiles; the error comes later in the text.
    EXPECT_EQ(runCaos("c3", "scrp 2 3 4 5 stop endm\nscrp 2 3 4 6 blah endm"),
              "### EXCEPTION: Command not found: cmd blah");
    // The whole text is compiled before anything is installed, so an error in the second script
    // keeps the first one out too.
    EXPECT_EQ(world.scriptorium->getScript(2, 3, 4, 5), nullptr);

    EXPECT_EQ(runCaos("c3", "scrp 2 3 4 5 stop endm\nscrp 2 3 4 6 stop endm"), "");
    ASSERT_NE(world.scriptorium->getScript(2, 3, 4, 5), nullptr);
    EXPECT_EQ(world.scriptorium->getScript(2, 3, 4, 6)->event, 6);

    // A failing text leaves what was installed before untouched.
    auto before = world.scriptorium->getScript(2, 3, 4, 5);
    // The first script here is complete and has the key of the installed one; the open DOIF then
    // fails at the end of the text.
    EXPECT_EQ(runCaos("c3", "scrp 2 3 4 5 endm rscr doif"), "### EXCEPTION: Unexpected eoi");
    // Comparing pointers proves that the old script was not replaced by an equal new one.
    EXPECT_EQ(world.scriptorium->getScript(2, 3, 4, 5), before);
    world.scriptorium = std::make_unique<Scriptorium>();
}

TEST(CaosRunner, ListsTheInstallationScript) {
    // Op 0 is the NOP that each script starts with, and the last STOP is added by linking. Linking
    // also empties the relocation list, so its heading stands alone.
    EXPECT_EQ(listCaos("c3", "stop"), "Relocations:\n"
                                      "Code:\n"
                                      "00000000: NOP\n"
                                      "00000001: CMD STOP\n"
                                      "00000002: YIELD 1\n"
                                      "00000003: STOP\n");
    EXPECT_EQ(listCaos("c1", "stop"), "Relocations:\n"
                                      "Code:\n"
                                      "00000000: NOP\n"
                                      "00000001: CMD STOP\n"
                                      "00000002: YIELD 1\n"
                                      "00000003: STOP\n");
    EXPECT_EQ(listCaos("c3", "repe"), "### EXCEPTION: Unexpected repe");
}
