// Assertions, console output, op traces and the time slice, run as CAOS.
#include "caos/languageTest.h"

namespace {
// The fixture adds nothing of its own; it only gives these tests their own suite name.
class Debug : public LanguageTest {};
} // namespace

TEST_F(Debug, Assertions) {
    // ASRT lets the script go on when its condition holds and ASRF when it does not; the OUTS
    // behind them shows that the script went on.
    expectOutputs({
        {"c3", "dbg: asrt 1 eq 1 outs \"ok\"", "ok"},
        {"c3", "dbg: asrf 1 eq 2 outs \"ok\"", "ok"},
        {"c1", "dbg: asrt 2 gt 1 dbg: asrf 2 lt 1 outs \"ok\"", "ok"},
    });
    // The messages are matched as text, and they differ in form: the one for ASRT has a colon
    // after DBG, the one for ASRF has none.
    expectErrors({
        {"c3", "dbg: asrt 1 eq 2", "DBG: ASRT condition failed"},
        {"c2", "dbg: asrf 1 eq 1", "DBG ASRF condition succeeded"},
        {"c3", "dbg: fail", "DBG: FAIL reached"},
        {"c1", "dbg: fail", "DBG: FAIL reached"},
    });
}

TEST_F(Debug, PassingAssertionsLeaveTheStackAlone) {
    caosVM vm{AgentRef()};
    // The repetition makes a leak plain: one value left by each assertion would pile up to 2000.
    runOn(vm, "c3", "reps 1000 dbg: asrt 1 eq 1 dbg: asrf 1 eq 2 repe");
    EXPECT_TRUE(vm.valueStack.empty());
}

TEST_F(Debug, ConsoleOutput) {
    testing::internal::CaptureStdout();
    // The script's own output stays empty because DBG: writes to the console, one line per command
    // and floats with six decimals.
    EXPECT_EQ(runCaos("c3", "dbg: outs \"hello\" dbg: outv 3 dbg: outv 1.5 dbg: outv vec: make 1 2"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n3\n1.500000\n(1.000000, 2.000000)\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(runCaos("c1", "dbgm word dbgv 7 dbg: outs \"x\""), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "word\n7\nx\n");

    testing::internal::CaptureStdout();
    // A string is refused before anything is printed, so the console stays empty.
    EXPECT_EQ(runCaos("c3", "dbg: outv \"x\""), "### EXCEPTION: parameter type mismatch");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // DBUG is INST and DBG: OUTV.
    caosVM vm{AgentRef()};
    testing::internal::CaptureStdout();
    // The script runs on a machine held by the test, so that its INST flag can be read afterwards.
    runOn(vm, "c2", "dbug 4");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "4\n");
    EXPECT_TRUE(vm.inst);
}

TEST_F(Debug, Trace) {
    caosVM vm{AgentRef()};
    testing::internal::CaptureStderr();
    runOn(vm, "c3", "dbg: trace -5");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "trace: -5\n");
    // The negative level is echoed as given but stored as 0.
    EXPECT_EQ(vm.trace, 0);

    // From the next op on, one line per op.
    testing::internal::CaptureStderr();
    runOn(vm, "c3", "dbg: trace 1 outs \"x\"");
    std::string err = testing::internal::GetCapturedStderr();
    // The echo of the command itself, nine characters with its newline, comes before the first op
    // line.
    EXPECT_EQ(err.substr(0, 9), "trace: 1\n");
    EXPECT_NE(err.find("optrace(test.cos): INST=0"), std::string::npos) << err;
    EXPECT_NE(err.find("CMD OUTS\n"), std::string::npos) << err;
    EXPECT_EQ(vm.trace, 1);
}

TEST_F(Debug, TimeSliceTokenAndListing) {
    expectOutputs({
        {"c3", "dbg: tslc 7 outv dbg: tslc", "7"},
        {"c1", "dbg: tslc 3 outv dbg: tslc", "3"},
        {"c3", "outs dbg: stok hello", "hello"},
        {"c2", "outs dbg: stok \"Two Words\"", "Two Words"},
        {"c3", "dbg: cpro dbg: malloc dbg: prof outs \"x\"", "x"},
    });
    // DUMP writes to stderr, not to the script's output, and its listing includes the DUMP command
    // itself.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runCaos("c3", "dbg: dump"), "");
    std::string listing = testing::internal::GetCapturedStderr();
    EXPECT_NE(listing.find("Code:\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("CMD DBG: DUMP\n"), std::string::npos) << listing;
}
