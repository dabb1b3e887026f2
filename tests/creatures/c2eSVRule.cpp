// Tests of the c2e state-variable rule: decoding, operands, opcodes, jumps and shared state.
#include "creatures/c2eSVRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The three bytes of one rule line, in the order in which makeRule packs them for init.
struct ruleLine {
    uint8_t opcode, type, byte;
};

/// A rule from its first lines; the rest are stops.
c2eSVRule makeRule(const std::vector<ruleLine>& lines) {
    // Sixteen lines of three bytes each. The braces zero the array, so a line that is not given
    // has opcode 0 and stops the rule. Callers must pass at most sixteen lines, as the loop below
    // copies them without a bound.
    std::array<uint8_t, 48> bytes{};
    for (size_t i = 0; i < lines.size(); i++) {
        bytes[i * 3] = lines[i].opcode;
        bytes[i * 3 + 1] = lines[i].type;
        bytes[i * 3 + 2] = lines[i].byte;
    }
    c2eSVRule rule;
    rule.init(bytes);
    return rule;
}

/// The variable blocks a rule runs on.
struct operands {
    // Eight variables per block match the variable numbers 0 to 7. All start at 0, so a test can
    // tell what a rule wrote. A run changes the arrays in place, so a second run on the same
    // object sees the first one's results.
    float input[8] = {}, neuron[8] = {}, spare[8] = {}, dendrite[8] = {};
    // The accumulator goes in by value and its final state is not handed back, which is why rules
    // here end with {2, 3, 0} when a test wants to see it. The returned flag is the rule's result,
    // false unless a line such as opcode 31 sets it.
    bool run(const c2eSVRule& rule, float acc = 0.0f) {
        return rule.run(acc, input, neuron, spare, dendrite, nullptr);
    }
};

class SVRuleTest : public ::testing::Test {
protected:
    // The once-only warning and the store rate outlive a single rule. Clearing them both before
    // and after each test keeps the results independent of test order.
    void SetUp() override { c2eSVRule::resetSharedState(); }
    void TearDown() override { c2eSVRule::resetSharedState(); }
};

TEST_F(SVRuleTest, storesTheAccumulatorClampedIntoTheOperand) {
    operands o;
    // Opcode 3 loads the operand and opcode 2 stores the accumulator. Type 10 is the constant 1
    // and type 3 addresses the neuron block, so neuron[0] becomes 1.
    o.run(makeRule({{3, 10, 0}, {2, 3, 0}}));
    EXPECT_EQ(o.neuron[0], 1.0f);
    // Clamped on the way out, and stores to constants change nothing.
    operands p;
    // Type 15 gives the byte itself, so the accumulator holds 9 and the store into dendrite
    // variable 5 cuts it to 1. The third line stores to a constant, which has no variable behind
    // it.
    p.run(makeRule({{3, 15, 9}, {2, 2, 5}, {2, 15, 3}}));
    EXPECT_EQ(p.dendrite[5], 1.0f);
}

TEST_F(SVRuleTest, constantsAreWorkedOutWhenTheRuleIsBuilt) {
    struct valueCase {
        uint8_t type, byte;
        float value;
    };
    // Types 9 and 10 ignore the byte. For the others, 124 / 248 = 0.5 is the base: type 12 negates
    // it, type 13 gives ten times as much and type 14 a tenth. Type 15 leaves 124 unscaled.
    const std::vector<valueCase> cases = {
        {9, 200, 0.0f},  {10, 200, 1.0f},  {11, 124, 0.5f},   {12, 124, -0.5f},
        {13, 124, 5.0f}, {14, 124, 0.05f}, {15, 124, 124.0f},
    };
    for (const valueCase& c : cases) {
        const c2eSVRule rule = makeRule({{3, c.type, c.byte}, {2, 3, 0}});
        // The value is read before any run, so it must come from init. The run below then shows
        // the same constant after the store's clamp, where 5 and 124 both arrive as 1.
        EXPECT_NEAR(rule.getEntries()[0].value, c.value, 1e-5) << int(c.type);
        operands o;
        o.run(rule);
        EXPECT_NEAR(o.neuron[0], std::clamp(c.value, -1.0f, 1.0f), 1e-5) << int(c.type);
    }
}

TEST_F(SVRuleTest, tooHighVariableNumbersAddressVariable7) {
    testing::internal::CaptureStdout();
    // Type 1 addresses the input block. Both 200 and 9 become 7 while the rule is built, and each
    // bad line prints its own message, unlike the unimplemented warning, which comes once.
    const c2eSVRule rule = makeRule({{3, 1, 200}, {2, 3, 9}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "brain debug: had a too-high variable number\n"
                   "brain debug: had a too-high variable number\n");
    EXPECT_EQ(rule.getEntries()[0].operandByte, 7);
    operands o;
    o.input[7] = 0.25f;
    o.run(rule);
    EXPECT_EQ(o.neuron[7], 0.25f);
}

TEST_F(SVRuleTest, jumpsGoOnlyForward) {
    struct jumpCase {
        uint8_t target;
        bool line6Ran, line9Ran;
    };
    const std::vector<jumpCase> cases = {
        {3, true, true}, {5, true, true}, {9, false, true}, {20, false, false}, {6, true, true},
    };
    for (const jumpCase& c : cases) {
        // Line 6 clears neuron variable 6 and line 9 variable 1.
        const c2eSVRule rule = makeRule({{30, 0, 0},
                                         {30, 0, 0},
                                         {30, 0, 0},
                                         {30, 0, 0},
                                         {52, 15, c.target},
                                         {1, 3, 6},
                                         {30, 0, 0},
                                         {30, 0, 0},
                                         {1, 3, 1}});
        operands o;
        // Starting from 1 makes a cleared variable distinguishable from one whose line was
        // skipped.
        std::fill(std::begin(o.neuron), std::end(o.neuron), 1.0f);
        o.run(rule);
        EXPECT_EQ(o.neuron[6] == 0.0f, c.line6Ran) << int(c.target);
        EXPECT_EQ(o.neuron[1] == 0.0f, c.line9Ran) << int(c.target);
    }
    // Conditional jumps by the accumulator's sign.
    operands o;
    o.run(makeRule({{67, 15, 3}, {1, 3, 0}, {68, 15, 5}, {1, 3, 1}}), -1.0f);
    EXPECT_EQ(o.neuron[0], 0.0f);
}

TEST_F(SVRuleTest, aTestSkipsTheNextLineWhenItFails) {
    // Opcode 4 tests the accumulator for equality with the operand, here 0. Opcode 31 sets the
    // result to true, so the returned flag tells whether that line was reached or skipped.
    const c2eSVRule rule = makeRule({{4, 9, 0}, {31, 0, 0}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Minus zero compares equal to zero, while a NaN equals nothing, so the test fails for it.
    const std::vector<std::pair<float, bool>> cases = {
        {0.0f, true}, {-0.0f, true}, {0.001f, false}, {-1.0f, false}, {nan, false}};
    for (const auto& [acc, expected] : cases) {
        operands o;
        EXPECT_EQ(o.run(rule, acc), expected) << acc;
    }
    // Not-equal holds for a NaN.
    operands o;
    EXPECT_TRUE(o.run(makeRule({{5, 9, 0}, {31, 0, 0}}), nan));
}

TEST_F(SVRuleTest, arithmeticAndDivisionByZero) {
    // The lines run from the accumulator value start. In the tending case opcode 24 sets the rate
    // to 0.5, then opcode 25 moves 0 by half the distance to 1, giving 0.5. Expected values must
    // lie within -1..1, because the final store clamps.
    struct arithCase {
        std::vector<ruleLine> lines;
        float start, expected;
    };
    // Each rule ends by storing the accumulator into neuron variable 0.
    const std::vector<arithCase> cases = {
        {{{20, 9, 0}}, 0.75f, 0.75f},                // division by 0 is skipped
        {{{20, 10, 0}, {20, 11, 124}}, 0.25f, 0.5f}, // 0.25 / 1 / 0.5
        {{{21, 10, 0}}, 0.0f, 0.0f},                 // op / 0 is skipped
        {{{21, 11, 124}}, 0.5f, 1.0f},               // 0.5 / 0.5
        {{{18, 10, 0}}, 0.25f, 0.75f},               // op - acc
        {{{29, 10, 0}}, 0.25f, 0.75f},               // the same again
        {{{28, 10, 0}}, 0.25f, 0.75f},               // |acc - op|
        {{{36, 10, 0}}, 0.5f, 0.0f},                 // below the operand: 0
        {{{36, 9, 0}}, 0.5f, 0.5f},                  // not below: kept
        {{{24, 11, 124}, {25, 10, 0}}, 0.0f, 0.5f},  // tending halfway to 1
        {{{22, 11, 124}}, 0.75f, 0.5f},              // smaller
        {{{23, 11, 124}}, 0.25f, 0.5f},              // larger
        {{{26, 11, 124}}, 0.0f, -0.5f},              // negated
        {{{27, 12, 124}}, 0.0f, 0.5f},               // absolute
        {{{32, 12, 124}}, 0.0f, 0.0f},               // clamped to 0..1
        {{{16, 11, 124}, {17, 10, 0}}, 0.25f, -0.25f},
        {{{19, 11, 124}}, 0.5f, 0.25f},
    };
    for (const arithCase& c : cases) {
        std::vector<ruleLine> lines = c.lines;
        lines.push_back({2, 3, 0});
        operands o;
        o.run(makeRule(lines), c.start);
        // Exact comparison works because the expected values are multiples of a quarter, which
        // floats hold exactly.
        EXPECT_EQ(o.neuron[0], c.expected) << int(c.lines.back().opcode);
    }
    // The stop opcodes end the run where they stand and return the result so far.
    operands o;
    EXPECT_TRUE(o.run(makeRule({{31, 0, 0}, {53, 10, 0}, {1, 3, 0}}), 0.5f));
    EXPECT_FALSE(o.run(makeRule({{46, 9, 0}, {31, 0, 0}})));
}

TEST_F(SVRuleTest, unimplementedBitsWarnOncePerProcess) {
    // Built before the capture starts, yet its warning appears in the captured text: running the
    // rule warns, not building it. The first opcode 40 uses up the one warning, so the second one,
    // operand type 6 and opcode 99 stay silent.
    const c2eSVRule rule = makeRule({{40, 0, 0}, {40, 0, 0}, {3, 6, 0}});
    testing::internal::CaptureStdout();
    operands o;
    o.run(rule);
    o.run(rule);
    makeRule({{99, 8, 0}});
    o.run(makeRule({{99, 8, 0}}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "brain debug: something tried using unimplemented opcode40, will not warn about "
              "unimplemented svrule bits again.\n");
    c2eSVRule::resetSharedState();
    testing::internal::CaptureStdout();
    o.run(rule);
    makeRule({{3, 6, 0}});
    operands p;
    p.run(makeRule({{3, 6, 0}}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "brain debug: something tried using unimplemented opcode40, will not warn about "
              "unimplemented svrule bits again.\n");
    // With the flag cleared again, operand type 6 comes first and gets the warning that opcode 40
    // took before.
    c2eSVRule::resetSharedState();
    testing::internal::CaptureStdout();
    p.run(makeRule({{3, 6, 0}}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "brain debug: something tried using unimplemented operand type6, will not warn about "
              "unimplemented svrule bits again.\n");
}

TEST_F(SVRuleTest, theStoreRateOutlivesARunAndTheTendRateDoesNot) {
    const c2eSVRule learn = makeRule({{44, 9, 0}});
    operands before;
    before.dendrite[1] = 1.0f;
    before.run(learn);
    EXPECT_EQ(before.dendrite[0], 0.0f);

    operands setter;
    // A different rule on different variables sets the rate to 0.5, so only shared state can carry
    // it to the next run of learn. There dendrite[0] moves from 0 halfway to dendrite[1], which
    // gives 0.5.
    setter.run(makeRule({{43, 11, 124}}));
    operands after;
    after.dendrite[1] = 1.0f;
    after.run(learn);
    EXPECT_EQ(after.dendrite[0], 0.5f);
    EXPECT_EQ(after.dendrite[1], 1.0f);

    // The tend rate works within a run and is gone in the next one.
    const c2eSVRule tend = makeRule({{25, 10, 0}, {2, 3, 0}});
    operands same;
    // With a tend rate of 1 the accumulator goes from 0.25 all the way to 1. The run of tend below
    // sets no rate, so its accumulator stays at 0.25.
    same.run(makeRule({{24, 10, 0}, {25, 10, 0}, {2, 3, 0}}), 0.25f);
    EXPECT_EQ(same.neuron[0], 1.0f);
    operands next;
    next.run(tend, 0.25f);
    EXPECT_EQ(next.neuron[0], 0.25f);
}

TEST_F(SVRuleTest, variableCopiesAndChemicalsWithoutACreature) {
    operands o;
    // Opcode 63 copies neuron variable 3 to 4, then opcode 64 copies 4 on to the operand's
    // variable, where 9 becomes 7. The order matters, as the second copy reads what the first
    // wrote.
    o.neuron[3] = 0.5f;
    // Opcodes 65 and 66 do the same for the spare block: 2 to 4, then 4 to 7, since type 12 makes
    // the operand -0.5.
    o.spare[2] = 0.75f;
    // n from the operand; 9 or negative means 7.
    o.run(makeRule({{63, 15, 3}, {64, 15, 9}, {65, 15, 2}, {66, 12, 124}}));
    EXPECT_EQ(o.neuron[4], 0.5f);
    EXPECT_EQ(o.neuron[7], 0.5f);
    EXPECT_EQ(o.spare[4], 0.75f);
    EXPECT_EQ(o.spare[7], 0.75f);
}

} // namespace
