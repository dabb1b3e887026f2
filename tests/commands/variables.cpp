// The variable, arithmetic, random-number and string commands, run as CAOS.
#include "caos/languageTest.h"
#include "world/Agent.h"

#include <locale>

namespace {
// Runs short CAOS scripts in the dialect of a chosen game and compares what they print, or the
// error that stops them, with fixed text. A table row is self-contained: its script assigns its
// own variables, changes them and prints the result, so the output shows type as well as value, an
// int as 7 and a float as 7.000000. Error rows hold only part of the message; those ending in
// "thrown from " stop before the source position. The agent and locale tests prepare a caosVM or
// the global locale in C++ before their scripts run.
class Variables : public LanguageTest {};
} // namespace

// Script variables and parameters read as int 0 until they are set. In the row giving "005x", the
// two zeros come from the unset _p1_ and _p2_, then 4 + 1 prints 5, and _p2_ has become a string.
TEST_F(Variables, ScriptVariablesAndParameters) {
    expectOutputs({
        {"c3", "setv va00 5 setv va99 7 outv va00 outv va99", "57"},
        {"c2", "setv var5 3 outv va05 setv va06 4 outv var6", "34"}, // the same variables in c2
        {"c1", "setv var9 2 addv var9 1 outv var9", "3"},
        {"c3", "outv va42", "0"},
        {"c3", "outv _p1_ outv _p2_ setv _p1_ 4 addv _p1_ 1 sets _p2_ \"x\" outv _p1_ outs _p2_", "005x"},
        {"c2", "setv _p2_ 2 outv _p2_", "2"},
    });
}

TEST_F(Variables, Assignment) {
    // A float rounds when read as an int, but a vector's length is cut: 2.9 gives 2 here. Literals
    // wrap modulo 2^32, so 4294967297 becomes 1 and 3000000000 becomes 3000000000 - 4294967296 =
    // -1294967296.
    expectOutputs({
        {"c3", "setv va00 2.5 outv va00", "2.500000"},
        {"c3", "setv va00 7 outv va00", "7"},
        {"c3", "setv va00 vec: make 2.9 0 outv va00", "2"}, // a vector stores its int reading
        {"c3", "sets va00 \"abc\" setv va00 1.5 outv va00", "1.500000"},
        {"c3", "sets va00 \"abc\" outs va00", "abc"},
        // Integer literals beyond 32 bits wrap around as CAOS ints do.
        {"c3", "setv va00 4294967297 outv va00 outs \" \" outv -4294967295", "1 1"},
        {"c1", "setv var0 3000000000 outv var0", "-1294967296"},
    });
    // Only setv takes several types; sets and seta refuse anything but their own. For seta, an int
    // and a string fail with different messages, so both are pinned.
    expectErrors({
        {"c3", "setv va00 \"abc\"", "value.hasDecimal() thrown from "},
        {"c3", "sets va00 5", "Wrong caosVar type: Expected std::string, got int"},
        {"c3", "seta va00 5", "Wrong caosVar type: Expected agent, got int"},
        {"c3", "seta va00 \"a\"", "Wrong caosVar type: Expected AgentRef, got std::string"},
    });
}

// Both setv and seta can copy an agent. A live one must arrive as the same object, and a killed
// one as an agent value that refers to nothing.
TEST_F(Variables, AgentsAreStoredAsReferencesAndDyingOnesAsNone) {
    auto agent = std::make_shared<Agent>(2, 3, 4);
    for (const char* text : {"setv _p2_ _p1_", "seta _p2_ _p1_"}) {
        caosVM vm{AgentRef()};
        // The array counts from 0 and the CAOS names from 1, so _p_[0] is _p1_ and _p_[1] is _p2_.
        vm._p_[0] = caosVar(AgentRef(agent.get()));
        runOn(vm, "c3", text);
        EXPECT_EQ(vm._p_[1].getAgent(), agent) << text;
    }
    AgentRef ref(agent.get());
    // The local shared pointer still owns the object after kill(), so the null expected below
    // cannot come from the object having been destroyed. It has to come from the command treating
    // a dying agent as none.
    agent->kill();
    for (const char* text : {"setv _p2_ _p1_", "seta _p2_ _p1_"}) {
        caosVM vm{AgentRef()};
        vm._p_[0] = caosVar(ref);
        // Starting from an int proves that the command really replaced the value with an agent,
        // even though the agent it stores is null.
        vm._p_[1].setInt(1);
        runOn(vm, "c3", text);
        ASSERT_TRUE(vm._p_[1].hasAgent()) << text;
        EXPECT_EQ(vm._p_[1].getAgentRef().get(), nullptr) << text; // no agent, not a dying one
    }
}

TEST_F(Variables, AddAndSubtract) {
    // The sum is taken in single precision and then cut toward zero if the variable was an int: 5
    // + 2.7 = 7.7 gives 7, and -5 + 2.7 = -2.3 gives -2. Rounding the operand first would give 8
    // and -2. Sums outside the int range stop at its nearest end instead of wrapping, and a string
    // variable counts as 0 and takes the operand's type.
    expectOutputs({
        {"c3", "setv va00 5 addv va00 2.7 outv va00", "7"}, // an int stays an int
        {"c3", "setv va00 -5 addv va00 2.7 outv va00", "-2"},
        {"c3", "setv va00 5.0 addv va00 2.7 outv va00", "7.700000"},
        {"c3", "sets va00 \"x\" addv va00 3 outv va00", "3"},
        {"c3", "sets va00 \"x\" addv va00 2.5 outv va00", "2.500000"},
        {"c3", "setv va00 16777217 addv va00 1 outv va00", "16777216"},     // single precision
        {"c3", "setv va00 1000 addv va00 vec: make 1 1 outv va00", "1001"}, // the vector's int reading
        {"c3", "setv va00 2147483647 addv va00 1 outv va00", "2147483647"},
        {"c3", "setv va00 -2147483648 subv va00 1 outv va00", "-2147483648"},
        {"c3", "setv va00 5 subv va00 2.7 outv va00", "2"},
        {"c3", "setv va00 5.5 subv va00 2 outv va00", "3.500000"},
        {"c1", "setv var0 5 subv var0 7 outv var0", "-2"},
    });
    // Unlike addv, subv does not accept a string variable as 0. A string operand is refused by
    // both the type of read and the message, even when the variable is a number.
    expectErrors({
        {"c3", "sets va00 \"x\" subv va00 1", "parameter type mismatch"},
        {"c3", "setv va00 1 addv va00 \"x\"", "Wrong caosVar type: Expected int, got std::string"},
    });
}

TEST_F(Variables, Multiply) {
    // Int products wrap, where addv stops at the limit: 65536 * 65536 is 2^32, which leaves 0. A
    // float operand turns an int variable into a float, and a float variable takes a vector's
    // length, so 2.0 * |(3, 4)| = 2.0 * 5 = 10.
    expectOutputs({
        {"c3", "setv va00 65536 mulv va00 65536 outv va00", "0"}, // wraps around
        {"c3", "setv va00 -3 mulv va00 5 outv va00", "-15"},
        {"c3", "setv va00 3 mulv va00 0.5 outv va00", "1.500000"},
        {"c3", "setv va00 2.0 mulv va00 vec: make 3 4 outv va00", "10.000000"},
        {"c2", "setv va00 6 mulv va00 7 outv va00", "42"},
    });
    // The operand's type decides which check a string variable fails: with 2 it is a type
    // mismatch, with 2.0 it is the read as a float. An int variable does not accept a vector,
    // although a float one does.
    expectErrors({
        {"c3", "setv va00 2 mulv va00 vec: make 3 4", "parameter type mismatch"},
        {"c3", "sets va00 \"x\" mulv va00 2", "parameter type mismatch"},
        {"c3", "sets va00 \"x\" mulv va00 2.0", "Wrong caosVar type: Expected float, got std::string"},
    });
}

TEST_F(Variables, DivideByGeneration) {
    // Int division cuts toward zero, so -7 / 2 is -3. In c1 and c2 both sides are rounded first:
    // 7.5 becomes 8, and 8 / 2 = 4. In c3 one float side is enough for a float result. The most
    // negative int divided by -1 overflows in C++, which is undefined, so a plain division cannot
    // be relied on for those rows.
    expectOutputs({
        {"c1", "setv var0 7 divv var0 2 outv var0", "3"},
        {"c2", "setv var0 7 divv var0 2 outv var0", "3"},
        {"c3", "setv va00 7 divv va00 2 outv va00", "3"},
        {"c3", "setv va00 -7 divv va00 2 outv va00", "-3"},
        // The old games divide the int readings; the c2e games keep floats.
        {"c1", "setv var0 7.5 divv var0 2 outv var0", "4"},
        {"c2", "setv var0 7.5 divv var0 2 outv var0", "4"},
        {"c3", "setv va00 7.5 divv va00 2 outv va00", "3.750000"},
        {"c2", "setv var0 7 divv var0 2.0 outv var0", "3"},
        {"c3", "setv va00 7 divv va00 2.0 outv va00", "3.500000"},
        {"c3", "setv va00 7 divv va00 0.4 outv va00", "17.500000"},
        {"cv", "setv va00 9 divv va00 3 outv va00", "3"},
        // The most negative int divided by -1 wraps around to itself.
        {"c3", "setv va00 -2147483648 divv va00 -1 outv va00", "-2147483648"},
        {"c2", "setv var0 -2147483648 divv var0 -1 outv var0", "-2147483648"},
    });
    // Zero is tested after the conversion each game uses: 0.4 rounds to 0 and fails in c2, while
    // c3 divides 7 by it. Negative zero and a vector of length 0 count as zero too.
    expectErrors({
        {"c3", "setv va00 1 divv va00 0", "attempt to divide by zero"},
        {"c3", "setv va00 1 divv va00 0.0", "attempt to divide by zero"},
        {"c3", "setv va00 1 divv va00 -0.0", "attempt to divide by zero"},
        {"c3", "setv va00 1 divv va00 vec: null", "attempt to divide by zero"},
        {"c1", "setv var0 1 divv var0 0", "attempt to divide by zero"},
        {"c2", "setv var0 1 divv var0 0.4", "attempt to divide by zero"},
        {"c3", "setv va00 1 divv va00 \"x\"", "div.hasDecimal() thrown from "},
        {"c3", "vec: setv va00 vec: make 3 4 divv va00 2", "parameter type mismatch"},
        {"c3", "sets va00 \"x\" divv va00 2", "parameter type mismatch"},
    });
}

TEST_F(Variables, RemainderNegateAbsoluteAndBits) {
    // The remainder takes the sign of the dividend: -7 by 3 leaves -1, and 7 by -3 leaves 1.
    // Negating 0.0 must flip the sign bit, since 0 - 0.0 would print without the minus. The most
    // negative int has no positive counterpart, so negv and absv leave it as it is. In the last
    // row 12 and 6 gives 4, and 4 or 1 gives 5.
    expectOutputs({
        {"c3", "setv va00 -7 modv va00 3 outv va00", "-1"},
        {"c3", "setv va00 7 modv va00 -3 outv va00", "1"},
        {"c3", "setv va00 7 modv va00 2.6 outv va00", "1"}, // the divisor's int reading is 3
        {"c3", "setv va00 -2147483648 modv va00 -1 outv va00", "0"},
        {"c1", "setv var0 9 modv var0 4 outv var0", "1"},
        {"c3", "setv va00 0.0 negv va00 outv va00", "-0.000000"},
        {"c3", "setv va00 5 negv va00 outv va00", "-5"},
        {"c3", "setv va00 -2147483648 negv va00 outv va00", "-2147483648"},
        {"c3", "setv va00 -0.0 absv va00 outv va00", "0.000000"},
        {"c3", "setv va00 -2.5 absv va00 outv va00", "2.500000"},
        {"c3", "setv va00 -3 absv va00 outv va00", "3"},
        {"c3", "setv va00 -2147483648 absv va00 outv va00", "-2147483648"},
        {"c3", "setv va00 12 andv va00 10 outv va00", "8"},
        {"c3", "setv va00 12 orrv va00 3 outv va00", "15"},
        {"c2", "setv var0 12 andv var0 6 orrv var0 1 outv var0", "5"},
    });
    // The remainder and bit commands need an int variable and do not round a float one, even 1.0;
    // only the operand of modv is converted.
    expectErrors({
        {"c3", "setv va00 1 modv va00 0", "attempt to divide by zero"},
        {"c3", "setv va00 7.0 modv va00 2", "parameter type mismatch"},
        // The value is read before the variable is looked at.
        {"c3", "sets va00 \"x\" modv va00 \"y\"", "Wrong caosVar type: Expected int, got std::string"},
        {"c3", "sets va00 \"x\" negv va00", "parameter type mismatch"},
        {"c3", "vec: setv va00 vec: null absv va00", "parameter type mismatch"},
        {"c3", "setv va00 1.0 andv va00 1", "parameter type mismatch"},
        {"c3", "setv va00 1 orrv va00 \"x\"", "Wrong caosVar type: Expected int, got std::string"},
    });
}

TEST_F(Variables, Mathematics) {
    // A power is a float even for two ints. NaN is the one value unequal to itself, so "va00 ne
    // va00" passes only for NaN, and those scripts print nothing. Angles are in degrees, and ftoi
    // rounds halves away from zero, so -2.5 gives -3 and 2.49 gives 2.
    expectOutputs({
        {"c3", "setv va00 2 powv va00 3 outv va00", "8.000000"},
        {"c3", "setv va00 4.0 powv va00 0.5 outv va00", "2.000000"},
        {"c3", "setv va00 -8 powv va00 0.5 dbg: asrt va00 ne va00", ""}, // NaN
        {"c3", "outv acos 0.5 outs \" \" outv asin 1 outs \" \" outv atan 1",
         "60.000000 90.000000 45.000000"},
        {"c3", "setv va00 acos 2 dbg: asrt va00 ne va00", ""}, // NaN without an error
        {"c3", "outv sin_ 90 outs \" \" outv cos_ 180 outs \" \" outv tan_ 45",
         "1.000000 -1.000000 1.000000"},
        // Degrees go through double precision: cos 90 is about 6.1e-17, not 0.
        {"c3", "setv va00 cos_ 90 dbg: asrt va00 gt 0 and va00 lt 0.0000000000000001", ""},
        {"c3", "outv sqrt 16 outs \" \" outv sqrt 2.25", "4.000000 1.500000"},
        {"c3", "outv ftoi -2.5 outs \" \" outv ftoi 2.5 outs \" \" outv ftoi 2.49 outs \" \" outv ftoi 7",
         "-3 3 2 7"},
        {"c3", "outv itof 3", "3.000000"},
    });
    // acos 2 is NaN, and every ordered comparison with NaN is false, so it fails x >= 0 just as -1
    // does.
    expectErrors({
        {"c3", "outv sqrt -1", "x >= 0 thrown from "},
        {"c3", "outv sqrt acos 2", "x >= 0 thrown from "},
        {"c3", "outv ftoi \"x\"", "Wrong caosVar type: Expected int, got std::string"},
    });
}

// The script fails itself on a draw outside 1 to 10 and counts the 1s in va01 and the 10s in va02.
// With even draws, missing one given end 3000 times has a chance of 0.9^3000, about 10^-137, so
// this test does not fail by bad luck.
TEST_F(Variables, RandomNumbersStayWithinTheirBounds) {
    // Every draw is checked; both ends must turn up in a few thousand draws.
    const char* draws = "setv va01 0 setv va02 0 reps 3000 setv va00 rand %s "
                        "doif va00 lt 1 or va00 gt 10 dbg: fail endi "
                        "doif va00 eq 1 addv va01 1 endi doif va00 eq 10 addv va02 1 endi repe "
                        "dbg: asrt va01 gt 0 and va02 gt 0";
    for (const char* bounds : {"1 10", "10 1"}) {
        // snprintf cuts text that does not fit, so a much longer script needs a larger buffer or
        // it would run incomplete.
        char text[512];
        std::snprintf(text, sizeof text, draws, bounds);
        EXPECT_EQ(runCaos("c3", text), "") << bounds;
    }
    // Equal bounds must give that one value. The full int range spans 2^32 - 1, more than an int
    // holds, so a signed difference of the bounds would overflow; the sign tests catch draws that
    // wrapped. rndv replaces a float variable with an int, hence "4".
    expectOutputs({
        {"c3", "reps 100 doif rand 5 5 ne 5 dbg: fail endi repe outv rand -3 -3", "-3"},
        {"c3", "reps 100 setv va00 rand -2147483648 2147483647 repe outs \"ok\"", "ok"},
        // Bounds 2^31 - 1 and more apart.
        {"c3", "reps 500 doif rand 0 2147483647 lt 0 dbg: fail endi repe outs \"ok\"", "ok"},
        {"c3", "reps 500 doif rand -2147483648 0 gt 0 dbg: fail endi repe outs \"ok\"", "ok"},
        {"c1", "reps 200 rndv var0 7 3 doif var0 lt 3 or var0 gt 7 dbg: fail endi repe outs \"ok\"", "ok"},
        {"c2", "setv va00 2.5 rndv va00 4 4 outv va00", "4"},
    });
}

TEST_F(Variables, Strings) {
    // Characters count from 1, so writing 90 at 2 turns the b of "abc" into Z. Bytes read as
    // unsigned: \xe9 gives 233, not -23. Case changes touch ASCII letters only.
    expectOutputs({
        {"c3", "sets va00 \"ab\" adds va00 \"cd\" outs va00", "abcd"},
        {"c3", "sets va00 \"abc\" char va00 2 90 outs va00", "aZc"},
        {"c3", "outv char \"abc\" 1 outs \" \" outv char \"\xe9\" 1", "97 233"},
        {"c3", "outv strl \"\" outs \" \" outv strl \"hello\"", "0 5"},
        {"c3", "outs lowa \"ABC def\" outs uppa \"ABC def\"", "abc defABC DEF"},
        {"c3", "outs lowa \"\xc9\" outs uppa \"\xe9\"", "\xc9\xe9"}, // bytes above 127 stay
    });
    // A new character must fit one byte, 0 to 255, and the index must lie within 1 to the length,
    // so for "abc" both 0 and 4 fail, each at its own check.
    expectErrors({
        {"c3", "sets va00 \"x\" adds va00 5", "Wrong caosVar type: Expected std::string, got int"},
        {"c3", "setv va00 1 adds va00 \"x\"", "variable->hasString() thrown from "},
        {"c3", "sets va00 \"abc\" char va00 1 256", "0 <= character && character <= 255 thrown from "},
        {"c3", "sets va00 \"abc\" char va00 1 -1", "0 <= character && character <= 255 thrown from "},
        // The character is checked before the variable.
        {"c3", "setv va00 1 char va00 1 256", "0 <= character && character <= 255 thrown from "},
        {"c3", "setv va00 1 char va00 1 65", "str->hasString() thrown from "},
        {"c3", "sets va00 \"abc\" char va00 0 65", "index >= 1 thrown from "},
        {"c3", "sets va00 \"abc\" char va00 4 65", "mystr.size() >= (unsigned int)index thrown from "},
        {"c3", "outv char \"abc\" 0", "index >= 1 thrown from "},
        {"c3", "outv char \"abc\" 4", "str.size() >= (unsigned int)index thrown from "},
        {"c3", "outv strl 5", "Wrong caosVar type: Expected std::string, got int"},
    });
}

TEST_F(Variables, SubstringsAndSearching) {
    // Starts count from 1, and sins returns a position in the whole string, not one relative to
    // the start. The start itself is searched, so "l" from 4 is found at 4. One past the end, 6
    // for "hello", is still a valid start: subs gives an empty string there, and an empty search
    // text matches. A length of -1 takes the rest.
    expectOutputs({
        {"c3", "outs subs \"hello\" 2 3", "ell"},
        {"c3", "outs subs \"hello\" 4 10", "lo"},
        {"c3", "outs subs \"hello\" 2 -1", "ello"},
        {"c3", "outs subs \"hello\" 6 1 outs \"|\"", "|"},
        {"c3", "outv sins \"hello\" 1 \"l\"", "3"},
        {"c3", "outv sins \"hello\" 4 \"l\"", "4"},
        {"c3", "outv sins \"hello\" 5 \"l\"", "-1"},
        {"c3", "outv sins \"hello\" 6 \"\"", "6"},
        {"c3", "outv sins \"hello\" 7 \"\"", "-1"},
        {"c3", "outv sins \"hello\" 2 \"llo\"", "3"},
    });
    // Start 7 is two past the last character, beyond the valid end position 6. The most negative
    // start must be refused as well, although subtracting 1 from it would overflow an int.
    expectErrors({
        // The range error keeps its classic text, whatever the string library says.
        {"c3", "outs subs \"hello\" 7 1", "invalid string position"},
        {"c3", "outs subs \"hello\" 0 1", "invalid string position"},
        {"c3", "outs subs \"hello\" -2147483648 1", "invalid string position"},
        {"c3", "outv sins \"hello\" 0 \"l\"", "index > 0 thrown from "},
    });
    // Compares the entire output, so nothing may follow the message, not even a "thrown from"
    // part.
    EXPECT_EQ(runCaos("c3", "outs subs \"hello\" 7 1"), "### EXCEPTION: invalid string position");
}

TEST_F(Variables, NumbersAndText) {
    // Parsing skips leading white space, takes the longest numeric beginning and ignores the rest;
    // without one it gives 0, as "- 5" does because of its space. An unfinished exponent is
    // dropped, so "2e" reads as 2. Too large an int stops at the limit, while a float goes to inf
    // or 0.
    expectOutputs({
        {"c3", "outv stoi \" 42abc\"", "42"},
        {"c3", "outv stoi \"abc\"", "0"},
        {"c3", "outv stoi \"\t-17x\" outs \" \" outv stoi \"+5\" outs \" \" outv stoi \"- 5\"", "-17 5 0"},
        // Beyond the int range: the nearest int.
        {"c3", "outv stoi \"99999999999\" outs \" \" outv stoi \"-99999999999999999999\"",
         "2147483647 -2147483648"},
        {"c3", "outv stoi \"2147483647\" outs \" \" outv stoi \"-2147483648\"", "2147483647 -2147483648"},
        {"c3", "outv stof \"1.5e2\"", "150.000000"},
        {"c3", "outv stof \"  -2.5x\" outs \" \" outv stof \"+.5\" outs \" \" outv stof \"7.\"",
         "-2.500000 0.500000 7.000000"},
        {"c3", "outv stof \"abc\" outs \" \" outv stof \"2e\" outs \" \" outv stof \"1e-400\"",
         "0.000000 2.000000 0.000000"},
        {"c3", "outv stof \"1e400\"", "inf"},
        {"c3", "outs vtos 5 outs \" \" outs vtos -2147483648", "5 -2147483648"},
        {"c3", "outs vtos 2.5 outs \" \" outs vtos vec: make 3 4", "2.500000 5.000000"},
    });
    expectErrors({
        {"c3", "outs vtos \"x\"", "Wrong caosVar type: Expected float, got std::string"},
        {"c3", "outv stof 5", "Wrong caosVar type: Expected std::string, got int"},
    });
}

namespace {
// A numeric punctuation that no CAOS text may show: comma decimals and grouped thousands.
class commaDecimals : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the byte 3, not the digit "3": groups of three digits, so a stream that
    // follows this locale would print 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

// Swaps the global locale for the length of a scope and puts the former one back even if the test
// leaves early, so later tests in the same process are unaffected.
class GlobalLocale {
public:
    // std::locale::global returns the locale it replaces, so installing and saving are one step.
    explicit GlobalLocale(const std::locale& l) : saved(std::locale::global(l)) {}
    ~GlobalLocale() { std::locale::global(saved); }

private:
    std::locale saved;
};
} // namespace

TEST_F(Variables, NumbersDoNotFollowTheLocale) {
    // The locale takes ownership of the facet by reference count, so the plain new needs no
    // delete. Streams made from now on pick up this locale by default.
    GlobalLocale comma(std::locale(std::locale::classic(), new commaDecimals));
    // Reading must ignore the locale as well as printing: stof "1.5" still takes the dot as the
    // decimal point, and stoi "1.234" stops at it and gives 1 rather than 1234.
    expectOutputs({
        {"c3", "outv 1234.5 outs \" \" outv 1234567 outs \" \" outv vec: make 1.5 2",
         "1234.500000 1234567 (1.500000, 2.000000)"},
        {"c3",
         "outs vtos 2.5 outs \" \" outs vtos 12345 outs \" \" outv stof \"1.5\" outs \" \" outv stoi "
         "\"1.234\"",
         "2.500000 12345 1.500000 1"},
        {"c3", "setv va00 1.25 addv va00 1000 outv va00", "1001.250000"},
    });
}
