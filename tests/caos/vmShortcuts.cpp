// The loop's shortcuts for script variables (done in the loop rather than by their handlers,
// and a whole variable operand at a time) give exactly what the ops one by one give.
#include "caos/languageTest.h"

#include <functional>

namespace {
class VMShortcuts : public LanguageTest {};

struct outcome {
    std::string error;
    int32_t runops, cip, nip;
    std::vector<std::string> values, aux, vars;
};

std::vector<std::string> dumps(const std::vector<StackItem>& stack) {
    std::vector<std::string> out;
    for (const StackItem& item : stack)
        out.push_back(item.dump());
    return out;
}

// Runs `text` with the real handlers: through the machine's own routes, or through a dispatch
// of its own, which takes every op the long way, one at a time.
outcome run(const std::string& text, bool longWay) {
    caosVM vm{AgentRef()};
    if (longWay)
        vm.dispatcher = &dispatchCAOS;
    outcome o;
    try {
        runCompiled(vm, "c3", text);
    } catch (std::exception& e) {
        o.error = e.what();
    }
    o.runops = vm.runops;
    o.cip = vm.cip;
    o.nip = vm.nip;
    o.values = dumps(vm.valueStack);
    o.aux = dumps(vm.auxStack);
    for (const caosVar& v : vm.var)
        o.vars.push_back(v.dump());
    return o;
}

void expectSame(const std::string& text) {
    outcome a = run(text, false), b = run(text, true);
    EXPECT_EQ(a.error, b.error) << text;
    EXPECT_EQ(a.runops, b.runops) << text;
    EXPECT_EQ(a.cip, b.cip) << text;
    EXPECT_EQ(a.nip, b.nip) << text;
    EXPECT_EQ(a.values, b.values) << text;
    EXPECT_EQ(a.aux, b.aux) << text;
    EXPECT_EQ(a.vars, b.vars) << text;
}
} // namespace

TEST_F(VMShortcuts, TheOpLimitFallsWhereItWouldOpByOp) {
    // Each INST is two ops, so the prefixes move the limit through every op of the loop body.
    for (int k = 0; k < 9; k++) {
        std::string text;
        for (int i = 0; i < k; i++)
            text += "inst ";
        text += "setv va00 0 reps 200000 addv va00 1 setv va01 va00 repe";
        expectSame(text);
        EXPECT_EQ(run(text, false).error, "script exceeded 1m ops");
    }
    // A loop that fits runs every op.
    caosVM vm{AgentRef()};
    runCompiled(vm, "c3", "setv va00 0 reps 111109 addv va00 1 repe");
    EXPECT_EQ(vm.runops, 17 + 9 * 111109);
}

TEST_F(VMShortcuts, VariablesOfEveryKindAndTheirErrors) {
    for (const char* text : {
             "setv va00 5 setv va01 va00 addv va01 va00 sets va02 \"s\" adds va02 \"t\" setv va03 2.5",
             "vec: setv va10 vec: make 1 2 vec: addv va10 vec: make 3 4 setv va99 va10",
             "setv va00 1 setv va00 \"x\"",    // the handler's error, after the variable was read
             "sets va00 \"x\" addv va00 va00", // a string where a number is wanted
             "setv va00 5 reps 3 subv va00 2 repe divv va00 0", // an error inside the loop
             "setv va00 1 loop addv va00 va00 untl va00 gt 1000",
         })
        expectSame(text);
}
