// The code the compiler emits, run on the virtual machine: condition chains, operator
// spellings, block and script ends, variable slots and variable operands.
#include "caos/caosVM.h"
#include "caos/languageTest.h"
#include "support/testNames.h"

#include <gtest/gtest.h>

namespace {

// One program: `text` is compiled and run in `dialect`, and `output` is the whole text it must
// print.
struct runCase {
    const char* name;
    const char* dialect;
    const char* text;
    const char* output;
};

void PrintTo(const runCase& c, std::ostream* os) {
    *os << c.name << " (" << c.dialect << ")";
}

// Conditions have no precedence. In the first row (true or false) and false gives "f", where an
// AND that binds tighter would give "t". In the CR LF row va00 starts at 1 and is doubled twice,
// giving 4. The integer 8388608 is one more than an op argument can hold. Near nine million a
// float has steps of 1, so -9000000.5 prints as -9000000.
const runCase runCases[] = {
    {"conditions combine left to right", "c3",
     "doif 1 = 1 or 1 = 2 and 1 = 2 outs \"t\" else outs \"f\" endi", "f"},
    {"OR after a false AND", "c3", "doif 1 = 2 and 1 = 1 or 2 = 2 outs \"t\" else outs \"f\" endi", "t"},
    {"every operand is evaluated", "c3",
     "setv va00 0 doif 1 = 2 and va00 = 0 or 1 = 1 outs \"t\" endi outv va00", "t0"},
    {"operator spellings", "c3",
     "doif 1 < 2 && 2 <= 2 && 3 > 2 and 3 >= 3 and 1 <> 2 and 1 == 1 and 6 bt 2 and 6 bf 1 outs \"t\" endi",
     "t"},
    {"false comparisons", "c3",
     "doif 2 < 2 || 3 <= 2 || 2 > 2 || 2 >= 3 || 1 <> 1 || 1 = 2 || 6 bt 1 || 6 bf 2 outs \"t\" else outs "
     "\"f\" "
     "endi",
     "f"},
    {"ELIF without DOIF opens one", "c3", "elif 1 = 1 outs \"a\" endi outs \"b\"", "ab"},
    {"stray ENDI in C2", "c2", "outs \"a\" endi outs \"b\"", "ab"},
    {"ENDM inside LOOP ends the script", "c3", "loop outs \"x\" endm outs \"y\"", "x"},
    {"ENDM ends the installation script", "c3", "outs \"a\" endm outs \"b\"", "a"},
    {"falling into a SUBR stops", "c3", "outs \"a\" subr b outs \"b\" retn", "a"},
    {"event scripts are not run", "c3", "outs \"a\" scrp 1 2 3 4 outs \"b\" endm iscr outs \"c\"", "ac"},
    {"variable slots", "c3", "setv va05 1 setv va01 2 outv va05 outv va01", "12"},
    {"VAR3 is VA03 in c2", "c2", "setv var3 7 outv va03", "7"},
    {"VAR0 in c1", "c1", "setv var0 4 addv var0 1 outv var0", "5"},
    {"two variable operands", "c3", "vec: getc vec: make 3 4 va00 va01 outv va00 outs \" \" outv va01",
     "3.000000 4.000000"},
    {"large ints and floats through the constant table", "c3", "outv 8388608 outs \" \" outv -9000000.5",
     "8388608 -9000000.000000"},
    {"CR LF line ends", "c3", "setv va00 1\r\nreps 2\r\n  addv va00 va00\r\nrepe\r\noutv va00\r\n", "4"},
};

class CompiledCode : public testing::TestWithParam<runCase> {};

TEST_P(CompiledCode, Output) {
    const runCase& c = GetParam();
    // runCaos returns a failure as text beginning with "### EXCEPTION", so a row that does not
    // compile shows up here as a wrong output.
    EXPECT_EQ(runCaos(c.dialect, c.text), c.output);
}

INSTANTIATE_TEST_SUITE_P(Run, CompiledCode, testing::ValuesIn(runCases), testsupport::rowNames(runCases));

} // namespace

TEST(RunStacks, VariableOperandsLeaveBothStacksEmpty) {
    caosVM vm{AgentRef()};
    // Both commands take variables as operands, some of them read and written, some only written.
    // Stopping a script does not clear the value stack, so a leftover item would still be there
    // for the checks below.
    runCompiled(vm, "c3", "setv va00 5 addv va00 va00 vec: getc vec: make 1 2 va01 va02");
    EXPECT_TRUE(vm.valueStack.empty());
    EXPECT_TRUE(vm.auxStack.empty());
}

// A subroutine that calls itself ends with an error at a bounded depth, whether it runs to the
// op limit at once or yields on every call and so would never meet the limit.
TEST(RunStacks, RunawayGsubRecursionEndsAtTheDepthLimit) {
    // The first body leaves only the call itself at each level; the second adds a command to each
    // level.
    for (const char* body : {"", "setv va00 1 "}) {
        std::string text = std::string("gsub deep subr deep ") + body + "gsub deep retn";
        useDialect("c3");
        caosCompiler compiler("c3", "test.cos");
        std::istringstream in(text);
        compiler.parse(in);
        caosVM vm{AgentRef()};
        vm.fireScript(compiler.installer, false);
        std::string error;
        // Ends on an error, when the script is over, or after 5000 ticks. The cap keeps the test
        // finite if the recursion is never refused, and it leaves ample room for 1000 levels.
        for (int tick = 0; tick < 5000 && vm.currentscript && error.empty(); tick++) {
            // The slice is refilled each time, because a tick that starts with an empty slice runs
            // no ops.
            vm.timeslice = 1;
            try {
                vm.tick();
            } catch (std::exception& e) {
                // The message is copied out, since the exception is gone once the handler ends.
                error = e.what();
            }
        }
        EXPECT_NE(error.find("GSUB nested more than 1000 deep"), std::string::npos) << text << ": " << error;
        // The frames built so far stay after the error, exactly as many as the limit allows; the
        // refused call adds none.
        EXPECT_EQ(vm.callStack.size(), 1000u) << text;
        EXPECT_FALSE(vm.currentscript) << text;
    }
}
