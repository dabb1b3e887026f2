// Output, EAME variables, headings, versions and tokens, run as CAOS.
#include "caos/languageTest.h"

namespace {
class Core : public LanguageTest {};
} // namespace

TEST_F(Core, Output) {
    expectOutputs({
        {"c3", "outv 3", "3"},
        {"c3", "outv 3.0 outs \" \" outv -0.5", "3.000000 -0.500000"},
        {"c3", "outv vec: make 1 -2.5", "(1.000000, -2.500000)"},
        {"c3", "outs \"a\" outs \"\" outs \"b\\nc\"", "ab\nc"},
        {"c1", "dde: puts hello dde: putv 5 outs \"x\" outv 2", "hello5x2"},
        {"c2", "dde: puts \"two words\" dde: putv 1.5", "two words1.500000"},
        {"c3", "outx \"a\\\"b\\nc\\td\\re'f\\\\g\"", "\"a\\\"b\\nc\\td\\re\\'f\\\\g\""},
    });
    expectErrors({
        {"c3", "outv \"x\"", "parameter type mismatch"},
        {"c3", "outs 5", "Wrong caosVar type: Expected std::string, got int"},
        {"c3", "outx 5", "Wrong caosVar type: Expected std::string, got int"},
    });
}

TEST_F(Core, OutputWithoutAStreamWritesNothing) {
    // Only the value's type is not looked at: the string is still taken as a string.
    caosVM vm{AgentRef()};
    runOn(vm, "c3", "outv \"x\" outs \"y\" outx \"z\" outv 1");
    EXPECT_TRUE(vm.valueStack.empty());
    EXPECT_THROW(runOn(vm, "c3", "outs 1"), wrongCaosVarTypeException);
}

TEST_F(Core, EameVariables) {
    expectOutputs({
        {"c3", "outv eame \"nothing\"", "0"},
        // The int 1, the float 1.0 and the string "1" are three variables.
        {"c3",
         "setv eame 1 5 setv eame 1.0 6 sets eame \"1\" \"x\" outv eame 1 outv eame 1.0 outs eame \"1\"",
         "56x"},
        {"c3", "setv eame \"n\" 2 addv eame \"n\" 3", ""},
    });
    // They live as long as the engine, beyond the script.
    EXPECT_EQ(runCaos("c3", "outv eame \"n\""), "5");
    EXPECT_EQ(runCaos("sm", "outv eame 1.0"), "6");
}

TEST_F(Core, HeadingsAndNoOps) {
    expectOutputs({
        {"c3", "rgam outs \"x\"", "x"},
        {"c1", "sys: cmnd 5 outs \"x\"", "x"},
        {"c2", "sys: cmnd 5 outs \"x\"", "x"},
        {"c3", "outs \"i\" scrp 1 2 3 4 outs \"e\" endm", "i"},
        {"c3", "outs \"i\" rscr outs \"r\"", "i"},
    });
}

TEST_F(Core, Versions) {
    expectOutputs({
        {"c1", "outv vrsn", "2"},
        {"c2", "outv vrsn", "0"},
        {"c3", "outv vmjr outv vmnr outv mows", "010"},
        {"c3", "outs lang", "en"},
        {"c1", "vrsn 2 outs \"runs\"", "runs"},
        {"c2", "vrsn 0 outs \"runs\"", "runs"},
    });
    engine.language = "de";
    EXPECT_EQ(runCaos("cv", "outs lang"), "de");

    // A script that needs a newer engine stops with a warning on the console.
    for (auto [dialect, required, reported] : {std::tuple{"c1", "3", "2"}, {"c2", "1", "0"}}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(runCaos(dialect, std::string("outs \"a\" vrsn ") + required + " outs \"b\""), "a");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Warning: stopping script due to version requirement of ") + required +
                      " (we are reporting a version of " + reported + ")\n");
    }
}

TEST_F(Core, Tokens) {
    // First byte lowest: 'a' 'b' 'c' 'd' is 0x64636261.
    expectOutputs({
        {"c1", "outv tokn abcd", "1684234849"},
        {"c2", "outv tokn ABCD", "1684234849"}, // a bare word reads in lower case
        {"c2", "outv tokn \"\xff\xff\xff\xff\"", "-1"},
    });
    expectErrors({
        {"c1", "outv tokn abc", "token.size() == 4 thrown from "},
        {"c2", "outv tokn abcde", "token.size() == 4 thrown from "},
    });
}
