// Blocks, loops, counted loops and subroutines, run as CAOS.
#include "caos/languageTest.h"

namespace {
class Flow : public LanguageTest {};
} // namespace

TEST_F(Flow, ConditionalBlocks) {
    const char* branches = "doif va00 eq 1 outs \"a\" elif va00 eq 2 outs \"b\" elif va00 eq 2 outs \"x\" "
                           "else outs \"c\" endi";
    for (auto [value, expected] : {std::pair{"1", "a"}, {"2", "b"}, {"3", "c"}})
        EXPECT_EQ(runCaos("c3", std::string("setv va00 ") + value + " " + branches), expected);
    expectOutputs({
        {"c1", "setv var0 2 doif var0 gt 1 outs \"y\" else outs \"n\" endi", "y"},
        {"c2", "doif 1 eq 2 outs \"n\" endi outs \"after\"", "after"},
        {"cv", "doif 1 eq 1 doif 2 eq 2 outs \"in\" endi endi", "in"},
    });
}

TEST_F(Flow, Loops) {
    expectOutputs({
        {"c3", "setv va00 0 loop addv va00 1 untl va00 eq 5 outv va00", "5"},
        {"c3", "setv va00 0 loop addv va00 1 doif va00 eq 3 stop endi outv va00 ever", "12"},
        {"c1", "setv var0 0 loop addv var0 2 untl var0 ge 6 outv var0", "6"},
        {"sm", "loop outs \"once\" untl 1 eq 1", "once"},
    });
}

TEST_F(Flow, CountedLoops) {
    expectOutputs({
        {"c3", "reps 3 outs \"a\" repe", "aaa"},
        {"c3", "reps 0 outs \"a\" repe outs \"b\"", "b"},
        {"c3", "reps 1 outs \"a\" repe", "a"},
        {"c3", "reps 2.6 outs \"a\" repe", "aaa"}, // the count's int reading
        {"c3", "reps 2 reps 3 outs \"x\" repe outs \"|\" repe", "xxx|xxx|"},
        {"c2", "reps 2 outs \"b\" repe", "bb"},
        {"c1", "setv var0 0 reps 4 addv var0 1 repe outv var0", "4"},
    });
    // A negative count is not refused: the loop runs until the op limit stops the script.
    expectErrors({
        {"c3", "reps -1 repe", "script exceeded 1m ops"},
        {"c3", "reps -2147483648 outs \"\" repe", "script exceeded 1m ops"},
    });
}

TEST_F(Flow, Subroutines) {
    expectOutputs({
        {"c3",
         "gsub first outs \"c\" stop subr first outs \"a\" gsub second retn subr second outs \"b\" retn",
         "abc"},
        // A subroutine starts with an empty stack and returns to the caller's, here the
        // counter of the loop around the call.
        {"c3", "reps 3 gsub s repe stop subr s outs \"x\" retn", "xxx"},
        {"c3", "reps 2 gsub s repe stop subr s reps 5 retn repe", ""},
        {"c1", "gsub sub outs \"b\" stop subr sub outs \"a\" retn", "ab"},
    });
    expectErrors({{"c3", "retn", "RETN with an empty callstack"}});
}
