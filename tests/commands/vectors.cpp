// The VEC: commands, run as CAOS.
#include "caos/languageTest.h"

namespace {
// Checks the VEC: commands by running CAOS scripts and comparing their printed vectors, numbers or
// errors with fixed text. Vectors are built from two numbers or an angle, then read back by
// length, angle or components, or changed in place inside a variable.
class Vectors : public LanguageTest {};
} // namespace

TEST_F(Vectors, Angles) {
    // Angles are in degrees from the positive x axis, in the range above -180 up to 180, with 0
    // for the null vector. The signs of both parts pick the quadrant: (-1, -1) gives -135, where
    // the quotient y / x alone would give 45.
    const std::pair<const char*, const char*> cases[] = {
        {"0 0", "0.000000"},    {"0 5", "90.000000"},     {"0 -3", "-90.000000"},
        {"-1 0", "180.000000"}, {"-1 -1", "-135.000000"}, {"1 -1", "-45.000000"},
        {"1 1", "45.000000"},   {"-2 2", "135.000000"},   {"3 0", "0.000000"},
    };
    for (auto [xy, angle] : cases)
        EXPECT_EQ(runCaos("c3", std::string("outv vec: angl vec: make ") + xy), angle) << xy;
}

TEST_F(Vectors, MakingAndReading) {
    // getc stores both parts as floats. The y of 180 degrees prints as -0.000000 because a rounded
    // pi leaves a tiny negative sine.
    expectOutputs({
        {"c3", "outv vec: make 1 2.5 outv vec: null", "(1.000000, 2.500000)(0.000000, 0.000000)"},
        {"c3", "outv vec: magn vec: make 3 4", "5.000000"},
        {"c3", "vec: getc vec: make 3 4 va00 va01 outv va00 outs \" \" outv va01", "3.000000 4.000000"},
        {"c3", "outv vec: unit 0 outv vec: unit 180", "(1.000000, 0.000000)(-1.000000, -0.000000)"},
        // In float arithmetic the x of 90 degrees is close to 0 but not 0.
        {"c3",
         "vec: getc vec: unit 90 va00 va01 dbg: asrt va00 ne 0 and va00 lt 0.000001 and va00 gt -0.000001 "
         "and va01 eq 1",
         ""},
        {"sm", "outv vec: angl vec: unit 30", "30.000000"},
    });
    expectErrors({
        {"c3", "outv vec: magn 5", "Wrong caosVar type: Expected Vector<float>, got int"},
        {"c3", "vec: getc 5 va00 va01", "Wrong caosVar type: Expected Vector<float>, got int"},
        {"c3", "outv vec: make \"x\" 1", "Wrong caosVar type: Expected float, got std::string"},
    });
}

TEST_F(Vectors, ChangingVectorVariables) {
    expectOutputs({
        {"c3", "setv va00 1 vec: setv va00 vec: make 1 2 vec: addv va00 vec: make 3 4 outv va00",
         "(4.000000, 6.000000)"},
        {"c3", "vec: setv va00 vec: make 1 2 vec: subv va00 vec: make 3 5 outv va00",
         "(-2.000000, -3.000000)"},
        {"c3", "vec: setv va00 vec: make 1 2 vec: mulv va00 2 outv va00 vec: mulv va00 0.5 outv va00",
         "(2.000000, 4.000000)(1.000000, 2.000000)"},
        {"cv", "sets va00 \"x\" vec: setv va00 vec: null outv va00", "(0.000000, 0.000000)"},
    });
    // Only vec: setv may replace another type; the arithmetic commands need a vector variable
    // already, and a plain number is not widened into one.
    expectErrors({
        {"c3", "setv va00 1 vec: addv va00 vec: make 3 4", "parameter type mismatch"},
        {"c3", "sets va00 \"x\" vec: subv va00 vec: null", "parameter type mismatch"},
        {"c3", "setv va00 1.0 vec: mulv va00 2", "parameter type mismatch"},
        {"c3", "vec: setv va00 vec: null vec: addv va00 1",
         "Wrong caosVar type: Expected Vector<float>, got int"},
    });
}
