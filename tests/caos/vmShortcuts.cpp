// The fast loop's shortcuts (the fused form of a linked script, and the script-variable
// handlers done in the loop) give exactly what the stored ops one by one give: the same
// values, stacks, errors, positions, op counts and time slices.
#include "caos/languageTest.h"

#include <functional>

namespace {
class VMShortcuts : public LanguageTest {};

struct outcome {
    std::string error;
    int32_t runops, cip, nip, timeslice;
    bool running;
    std::vector<std::string> values, aux, vars;

    bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const outcome& o) {
    out << "error \"" << o.error << "\" runops " << o.runops << " cip " << o.cip << " nip " << o.nip
        << " timeslice " << o.timeslice << (o.running ? " running" : " ended") << "\n  values:";
    for (const std::string& v : o.values)
        out << " " << v;
    out << "\n  aux:";
    for (const std::string& v : o.aux)
        out << " " << v;
    out << "\n  vars:";
    for (const std::string& v : o.vars)
        out << " " << v;
    return out;
}

std::vector<std::string> dumps(const std::vector<StackItem>& stack) {
    std::vector<std::string> out;
    for (const StackItem& item : stack)
        out.push_back(item.dump());
    return out;
}

std::shared_ptr<script> compileC3(const std::string& text) {
    useDialect("c3");
    caosCompiler compiler("c3", "test.cos");
    std::istringstream in(text);
    compiler.parse(in);
    return compiler.installer;
}

outcome record(const caosVM& vm, std::string error) {
    outcome o{
        std::move(error), vm.runops, vm.cip, vm.nip, vm.timeslice, vm.currentscript != nullptr, {}, {}, {}};
    o.values = dumps(vm.valueStack);
    o.aux = dumps(vm.auxStack);
    for (const caosVar& v : vm.var)
        o.vars.push_back(v.dump());
    return o;
}

// The machine runs the fused form through the real dispatch; given a dispatch of its own it
// takes every op as stored, one at a time, each handler the long way.
void chooseWay(caosVM& vm, bool storedOps) {
    if (storedOps)
        vm.dispatcher = &dispatchCAOS;
}

outcome runEntirely(const std::string& text, bool storedOps) {
    caosVM vm{AgentRef()};
    chooseWay(vm, storedOps);
    std::string error;
    try {
        vm.runEntirely(compileC3(text));
    } catch (std::exception& e) {
        error = e.what();
    }
    return record(vm, error);
}

// Runs `text` a tick at a time, `slice` units each, and records the machine after each tick.
std::vector<outcome> runTicks(const std::string& text, bool storedOps, int slice) {
    caosVM vm{AgentRef()};
    chooseWay(vm, storedOps);
    vm.fireScript(compileC3(text), false);
    std::vector<outcome> ticks;
    for (int i = 0; i < 200 && vm.currentscript; i++) {
        vm.timeslice = slice;
        std::string error;
        try {
            vm.tick();
        } catch (std::exception& e) {
            error = e.what();
        }
        ticks.push_back(record(vm, error));
    }
    return ticks;
}

void expectSame(const std::string& text) {
    EXPECT_EQ(runEntirely(text, false), runEntirely(text, true)) << text;
    for (int slice : {1, 3})
        EXPECT_EQ(runTicks(text, false, slice), runTicks(text, true, slice)) << text << ", slice " << slice;
}
} // namespace

TEST_F(VMShortcuts, TheOpLimitFallsWhereItWouldOpByOp) {
    // The prefixes, 2 ops for each INST and 7 for REPS 1 REPE, move the limit through every
    // op of the 18-op loop body.
    for (int k = 0; k < 9; k++) {
        for (const char* odd : {"", "reps 1 repe "}) {
            std::string text = odd;
            for (int i = 0; i < k; i++)
                text += "inst ";
            text += "setv va00 0 reps 200000 addv va00 1 setv va01 va00 repe";
            EXPECT_EQ(runEntirely(text, false), runEntirely(text, true)) << text;
            EXPECT_EQ(runEntirely(text, false).error, "script exceeded 1m ops");
        }
    }
    // Conditions and loops ending at the limit.
    for (int k = 0; k < 6; k++) {
        std::string text;
        for (int i = 0; i < k; i++)
            text += "inst ";
        text += "setv va00 0 loop addv va00 1 doif va00 bt 1 and va00 gt 3 subv va01 1 endi untl va00 < 0";
        EXPECT_EQ(runEntirely(text, false), runEntirely(text, true)) << text;
    }
    // A loop that fits runs every op.
    caosVM vm{AgentRef()};
    runCompiled(vm, "c3", "setv va00 0 reps 111109 addv va00 1 repe");
    EXPECT_EQ(vm.runops, 17 + 9 * 111109);
    EXPECT_EQ(vm.var[0].getInt(), 0); // the closing STOP clears the variables
}

TEST_F(VMShortcuts, VariablesOfEveryKindAndTheirErrors) {
    for (const char* text : {
             "setv va00 5 setv va01 va00 addv va01 va00 sets va02 \"s\" adds va02 \"t\" setv va03 2.5",
             "vec: setv va10 vec: make 1 2 vec: addv va10 vec: make 3 4 setv va99 va10",
             "setv va00 1 setv va00 \"x\"",    // the handler's error, after the variable was read
             "sets va00 \"x\" addv va00 va00", // a string where a number is wanted
             "setv va00 5 reps 3 subv va00 2 repe divv va00 0", // an error inside the loop
             "setv va00 1 loop addv va00 va00 untl va00 gt 1000",
             // Floats, and ints meeting floats, both ways round.
             "setv va00 1.5 addv va00 2 subv va00 0.25 mulv va00 3 setv va01 7 addv va01 0.5 "
             "subv va01 1.5 mulv va01 va00 setv va02 va01 mulv va02 2",
             // Ints that wrap, and sums no longer exact in a float.
             "setv va00 65536 mulv va00 65536 setv va01 -7 mulv va01 va01 setv va02 16777216 addv va02 1 "
             "setv va03 8388607 addv va03 1 subv va03 16777219 setv va04 2147483647 addv va04 va04",
             "sets va00 \"x\" setv va01 va00",            // SETV of a string
             "sets va00 \"x\" subv va00 1",               // SUBV of a string variable
             "seta va00 null addv va00 1 setv va01 va00", // ADDV replaces what is not a number
             "seta va00 null mulv va00 2",
             // TARG's variables without a TARG: every kind of use fails at its own op.
             "setv ov00 1",
             "addv va00 ov01",
             "setv va00 5 addv ov02 va00",
             "doif ov00 eq 0 endi",
             "setv va00 ov99",
             "outv ov03",
         })
        expectSame(text);
}

TEST_F(VMShortcuts, ConditionsAndLoops) {
    for (const char* text : {
             "setv va00 3 setv va01 3.0 doif va00 eq va01 and va00 lt 4 or va01 ge 10 setv va02 1 endi",
             "setv va00 5 doif va00 bt 1 setv va03 1 elif va00 bf 2 setv va03 2 else setv va03 3 endi",
             "setv va00 6 doif va00 bt 4 and va00 bf 1 and 5 ne va00 and va00 le 6.5 setv va01 1 endi",
             "setv va00 2.5 doif va00 bt 1 endi",   // BT needs ints
             "sets va00 \"a\" doif va00 eq 1 endi", // no comparison of a string with a number
             "sets va00 \"a\" doif va00 lt \"b\" setv va01 1 endi",
             "setv va00 0 loop addv va00 1 untl va00 >= 10",
             "setv va00 0 loop addv va00 1 doif va00 = 4 setv va01 va00 endi untl va00 = 7 or va00 > 20",
             "reps 3 reps 2 addv va00 1 repe addv va01 va00 repe",
             "reps 0 addv va00 1 repe",
             "setv va00 2147483647 doif va00 > 2147483646 setv va01 1 else setv va01 2 endi",
             "setv va00 16777217 doif va00 = 16777216 setv va01 1 endi doif va00 > 16777216 setv va02 1 endi",
             "inst setv va00 0 reps 5 addv va00 1 repe slow reps 3 addv va00 2 doif va00 > 8 setv va01 1 "
             "endi "
             "repe",
             "loop addv va00 1 doif va00 = 5 stop endi ever",
         })
        expectSame(text);
}
