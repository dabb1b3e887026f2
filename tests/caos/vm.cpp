// The virtual machine on hand-assembled ops: instruction set, run loops, limits,
// command invocation, blocking and error reporting.
#include "caos/caosException.h"
#include "caos/caosScript.h"
#include "caos/caosVM.h"
#include "caos/dialect.h"
#include "commands/caosHandlers.h"
#include "engine/Engine.h"
#include "support/errors.h"
#include "world/Agent.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>

namespace {
// The test command set, reached through the test dispatch below.
enum : int {
    // The value is not free: realTable uses this number with the machine's own dispatch, where it
    // is the empty handler too. The other numbers have a meaning only in testDispatch.
    nEmpty = 2,
    nFive = 100,
    nPopOne,
    nPopTwo,
    nVAxx,
    nVAxxSet,
    nSETV,
    nBlock,
    nAssert,
    nRuntimeError,
    nStop,
};

// How many checks the condition installed by "cmd block" keeps blocking.
int blockChecks = 0;

// Blocks for as many checks as blockChecks says. The counter is outside the object because the
// machine owns and deletes the condition.
class countdownCond : public blockCond {
public:
    // The old value is tested and then lowered: with 2 the answers are true, true, false. Each
    // call counts, so the tests also fix how often the machine asks.
    bool stillBlocking() override { return blockChecks-- > 0; }
};

void testDispatch(caosVM& vm, int number) {
    // The numbers come from the first two columns of the table: the first to read or run an entry,
    // the second to assign through it.
    switch (number) {
    case nEmpty: return;
    // Leaves the value in the result register and not on the stack; the machine pushes it after
    // the handler returns.
    case nFive: vm.setResult(caosVar(5)); return;
    case nPopOne: vm.popInt(); return;
    case nPopTwo:
        vm.popInt();
        vm.popInt();
        return;
    // Takes the slot and pushes the value, so the stack keeps its height and the entry's change is
    // 0. It pushes directly and leaves the result register alone.
    case nVAxx: {
        int32_t slot = vm.popInt();
        vm.push(vm.var[slot]);
        return;
    }
    // The slot lies on top of the value, so it has to be popped first.
    case nVAxxSet: {
        int32_t slot = vm.popInt();
        vm.var[slot] = vm.popValue();
        return;
    }
    // The new value is on top and the old value of the variable below it. varParam takes the old
    // value off and puts the changed one back when it goes out of scope at the return, so the
    // stack shrinks by one.
    case nSETV: {
        caosVar value = vm.popValue();
        varParam v(vm);
        *v = std::move(value);
        return;
    }
    case nBlock: vm.startBlocking(std::make_unique<countdownCond>()); return;
    // `part` is 0 on a fresh machine, so this fails unless a test sets it.
    case nAssert: caos_assert(vm.part == 99); return;
    // Not one of the program's own exceptions, to see how the machine treats an error it does not
    // know.
    case nRuntimeError: throw std::runtime_error("not ours");
    case nStop: vm.stop(); return;
    }
    // A wrong number in the table fails loudly here and does not run as an empty command.
    throw caosException("no test handler " + std::to_string(number));
}

const cmdArgType noArgs[] = {CI_END};
// Sorted by key, as every dialect table is.
const cmdinfo table[] = {
    {nAssert, nEmpty, "cmd assert", "c_ASSERT", "assert", "ASSERT", "", 0, 0, noArgs, CI_COMMAND, 1},
    {nBlock, nEmpty, "cmd block", "c_BLOCK", "block", "BLOCK", "", 0, 0, noArgs, CI_COMMAND, 1},
    {nEmpty, nEmpty, "cmd noop", "c_NOOP", "noop", "NOOP", "", 0, 0, noArgs, CI_COMMAND, 1},
    {nPopOne, nEmpty, "cmd popone", "c_POPONE", "popone", "POPONE", "", 1, -1, noArgs, CI_COMMAND, 1},
    {nPopOne, nEmpty, "cmd poptoofew", "c_POPTOOFEW", "poptoofew", "POPTOOFEW", "", 2, -2, noArgs, CI_COMMAND,
     1},
    {nPopTwo, nEmpty, "cmd poptoomany", "c_POPTOOMANY", "poptoomany", "POPTOOMANY", "", 1, -1, noArgs,
     CI_COMMAND, 1},
    {nRuntimeError, nEmpty, "cmd rterr", "c_RTERR", "rterr", "RTERR", "", 0, 0, noArgs, CI_COMMAND, 1},
    {nSETV, nEmpty, "cmd setv", "c_SETV", "setv", "SETV", "", 2, -1, noArgs, CI_COMMAND, 1},
    {nStop, nEmpty, "cmd stop", "c_STOP", "stop", "STOP", "", 0, stackDeltaUnchecked, noArgs, CI_COMMAND, 1},
    {nPopTwo, nEmpty, "cmd unchecked", "c_UNCHECKED", "unchecked", "UNCHECKED", "", 0, stackDeltaUnchecked,
     noArgs, CI_COMMAND, 1},
    {nFive, nEmpty, "expr five", "v_FIVE", "five", "FIVE", "", 0, 1, noArgs, CI_NUMERIC, 0},
    {nEmpty, nEmpty, "expr nothing", "v_NOTHING", "nothing", "NOTHING", "", 0, 1, noArgs, CI_NUMERIC, 0},
    {nVAxx, nVAxxSet, "expr vaxx", "v_VAxx", "vaxx", "VAxx", "", 0, 0, noArgs, CI_VARIABLE, 0},
    {},
};
const Dialect vmDialect(table, "test");

// Entries for the real dispatch: the empty handler and a number it does not have.
const cmdinfo realTable[] = {
    {0, nEmpty, "cmd bad", "c_BAD", "bad", "BAD", "", 0, 0, noArgs, CI_COMMAND, 1},
    {nEmpty, nEmpty, "cmd new:", "k_NEW", "new:", "new:", "", 1, stackDeltaUnchecked, noArgs, CI_COMMAND, 0},
    {},
};
const Dialect realDialect(realTable, "real");

// Turns a key into the argument of a CMD op. That is the position in vmDialect's table, not the
// handler number, so ops keep working when entries are added.
int cmd(const char* key) {
    const cmdinfo* entry = vmDialect.find(key);
    EXPECT_NE(entry, nullptr) << key;
    return vmDialect.cmdIndex(entry);
}

// The new script already has a NOP at 0, so the first op given becomes #1, and jump targets in the
// tests count from there. Linking adds the final STOP; with `link` false the script simply ends
// after its last op.
std::shared_ptr<script> makeScript(std::initializer_list<caosOp> ops, bool link = true) {
    auto s = std::make_shared<script>(&vmDialect, "test.cos");
    for (const caosOp& op : ops)
        s->ops.push_back(op);
    if (link)
        s->link();
    return s;
}

// The default trace of -1 means that the op belongs to no source token.
caosOp op(caosOpcode code, int32_t argument = 0, int32_t trace = -1) {
    return caosOp(code, argument, trace);
}

std::vector<int32_t> ints(const std::vector<StackItem>& stack) {
    std::vector<int32_t> out;
    for (const StackItem& item : stack)
        out.push_back(item.getCaosVar().getInt());
    return out;
}

// A text shorter than the prefix just compares as different; compare() cuts the length to what is
// there.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class VMTest : public testing::Test {
protected:
    void SetUp() override {
        // Replaces the machine's own dispatch. The setting survives vm.reset(), so tests can reset
        // between rows and still reach the test handlers.
        vm.dispatcher = &testDispatch;
        // The counter is global and would otherwise carry over from an earlier test.
        blockChecks = 0;
    }

    // Runs op #1 of `s` alone on the given stack.
    void stepOne(const std::shared_ptr<script>& s, std::vector<int32_t> stack = {}) {
        // The script is put in place directly and not through fireScript(), so nothing is cleared.
        // Tests can prepare the stacks before the call, and rows that need empty ones must reset
        // first.
        vm.currentscript = s;
        // Skips the NOP at 0.
        vm.nip = 1;
        // The last value of the list ends up on top of the stack.
        for (int32_t v : stack)
            vm.push(caosVar(v));
        vm.step();
    }

    // No owner. Such a machine runs scripts but cannot block, which is why the blocking tests use
    // the one with an agent.
    caosVM vm{AgentRef()};
};

// A machine owned by an agent, as event scripts run.
class OwnedVMTest : public VMTest {
protected:
    // Declared before the machine because members are built in this order and the machine needs
    // the agent.
    std::shared_ptr<Agent> agent = std::make_shared<Agent>(2, 3, 4);
    caosVM owned{AgentRef(agent)};

    void SetUp() override {
        // The base part sets up the ownerless machine, which some of these tests use as well, and
        // the block counter.
        VMTest::SetUp();
        owned.dispatcher = &testDispatch;
    }
};
} // namespace

TEST_F(VMTest, EmptyScriptRunsTwoOpsAndEnds) {
    auto s = makeScript({});
    vm.runEntirely(s);
    // The NOP and the STOP; the STOP counts as an op too.
    EXPECT_EQ(vm.runops, 2);
    EXPECT_EQ(vm.currentscript, nullptr);
}

TEST_F(VMTest, JumpsAndConditionalJumps) {
    // 1 CONSTINT 1, 2 CJMP 4, 3 CONSTINT 10 (skipped), 4 CONSTINT 0, 5 CJMP 7 (not taken),
    // 6 CONSTINT 20, 7 JMP 9, 8 CONSTINT 30 (skipped), 9 CONSTINT 40
    auto s = makeScript({op(CAOS_OP_CONSTINT, 1), op(CAOS_OP_CJMP, 4), op(CAOS_OP_CONSTINT, 10),
                         op(CAOS_OP_CONSTINT, 0), op(CAOS_OP_CJMP, 7), op(CAOS_OP_CONSTINT, 20),
                         op(CAOS_OP_JMP, 9), op(CAOS_OP_CONSTINT, 30), op(CAOS_OP_CONSTINT, 40)});
    vm.runEntirely(s);
    // The values 1 and 0 are missing because a conditional jump pops its condition whether it
    // jumps or not.
    EXPECT_EQ(ints(vm.valueStack), (std::vector<int32_t>{20, 40}));
}

TEST_F(VMTest, Decjnz) {
    struct Case {
        int32_t popped;
        bool jumps;
        std::vector<int32_t> left;
    };
    // The value is lowered first and then tested. 1 becomes 0: it is dropped and the script goes
    // on. 3 becomes 2, which is pushed back for the next round. 0 becomes -1, so it jumps as well.
    // The lowest integer is written as a difference because 2147483648 does not fit an int
    // literal.
    const Case cases[] = {
        {1, false, {}},
        {3, true, {2}},
        {0, true, {-1}},
        {-2147483647 - 1, true, {2147483647}}, // wraps around
    };
    auto s = makeScript({op(CAOS_OP_DECJNZ, 0)});
    for (const Case& c : cases) {
        vm.reset();
        stepOne(s, {c.popped});
        // The jump goes to 0, the op's argument; without it the next op is 2.
        EXPECT_EQ(vm.nip, c.jumps ? 0 : 2) << c.popped;
        EXPECT_EQ(ints(vm.valueStack), c.left) << c.popped;
    }
}

TEST_F(VMTest, CondComparesAndCombines) {
    struct Case {
        int code;
        caosVar left, right;
        int32_t truth;
        int32_t pushed;
    };
    // COND finds the running truth below the two values and replaces all three with one result.
    // Without CAND the comparison is ORed: 2 = 3 is false, but a running 1 keeps the result at 1.
    // CBT wants all bits of the right side: 6 & 3 is 2, not 3, so it is false. CBF wants none of
    // them: 6 & 1 is 0, so it is true.
    const Case cases[] = {
        {CEQ | CAND, caosVar(2), caosVar(2), 1, 1},
        {CEQ | CAND, caosVar(2), caosVar(2), 0, 0},
        {CEQ, caosVar(2), caosVar(3), 0, 0},
        {CEQ, caosVar(2), caosVar(3), 1, 1}, // OR with a true running value
        {CEQ, caosVar(1), caosVar(1.0f), 0, 1},
        {CLT, caosVar(1), caosVar(2), 0, 1},
        {CLT, caosVar(2), caosVar(2.0f), 0, 0},
        {CLE, caosVar(2), caosVar(2.0f), 0, 1},
        {CLE, caosVar(3), caosVar(2), 0, 0},
        {CGT, caosVar("abd"), caosVar("abc"), 0, 1},
        {CGT, caosVar(2), caosVar(2), 0, 0},
        {CGE, caosVar(2), caosVar(2), 0, 1},
        {CGE, caosVar("ab"), caosVar("abc"), 0, 0},
        {CNE, caosVar(2), caosVar(3), 0, 1},
        {CNE, caosVar("a"), caosVar("a"), 0, 0},
        {CBT, caosVar(6), caosVar(2), 0, 1},
        {CBT, caosVar(6), caosVar(3), 0, 0},
        {CBF, caosVar(6), caosVar(1), 0, 1},
        {CBF, caosVar(6), caosVar(2), 0, 0},
        {7, caosVar(2), caosVar(2), 0, 0},        // no such comparison: false
        {7 | CAND, caosVar(2), caosVar(2), 1, 0}, // and false
    };
    for (const Case& c : cases) {
        vm.reset();
        auto s = makeScript({op(CAOS_OP_COND, c.code)});
        vm.currentscript = s;
        vm.nip = 1;
        // The order matters: running truth, left value, right value, as the ops of a condition
        // leave them.
        vm.push(caosVar(c.truth));
        vm.push(c.left);
        vm.push(c.right);
        vm.step();
        EXPECT_EQ(ints(vm.valueStack), std::vector<int32_t>{c.pushed})
            << "code " << c.code << " " << c.left.dump() << c.right.dump() << "truth " << c.truth;
    }
}

TEST_F(VMTest, CondErrors) {
    // Bit tests need two ints.
    auto bt = makeScript({op(CAOS_OP_COND, CBT)});
    std::string text = errorOf<caosException>([&] {
        vm.currentscript = bt;
        vm.nip = 1;
        vm.push(caosVar(0));
        // A float with a whole value still does not count as an int here.
        vm.push(caosVar(6.0f));
        vm.push(caosVar(2));
        vm.step();
    });
    // Only the beginning is compared, because the text goes on with the source line of the check,
    // which moves with each edit.
    EXPECT_PRED2(startsWith, text, "v1.hasInt() && v2.hasInt() thrown from caosVM.cpp:");

    // The comparisons of the values themselves may throw.
    vm.reset();
    auto eq = makeScript({op(CAOS_OP_COND, CEQ)});
    // One value where the op needs three.
    text = errorOf<caosException>([&] { stepOne(eq, {0}); });
    EXPECT_EQ(text, "Not enough parameters");
    vm.reset();
    text = errorOf<caosException>([&] {
        vm.currentscript = eq;
        vm.nip = 1;
        vm.push(caosVar(0));
        vm.push(caosVar("abc"));
        vm.push(caosVar(1));
        vm.step();
    });
    EXPECT_EQ(text, "caosVar operator == couldn't compare String \"abc\" and Int 1 ");
}

TEST_F(VMTest, GsubMovesTheStackIntoTheFrame) {
    auto s = makeScript({op(CAOS_OP_GSUB, 3), op(CAOS_OP_NOP), op(CAOS_OP_NOP)});
    stepOne(s, {7, 8});
    EXPECT_TRUE(vm.valueStack.empty());
    ASSERT_EQ(vm.callStack.size(), 1u);
    // The caller's values wait in the frame, so the subroutine starts with an empty stack and
    // cannot pop them.
    EXPECT_EQ(ints(vm.callStack[0].valueStack), (std::vector<int32_t>{7, 8}));
    // The frame holds the op after the GSUB, where the caller goes on, while the machine itself is
    // already at the target.
    EXPECT_EQ(vm.callStack[0].nip, 2);
    EXPECT_EQ(vm.nip, 3);
}

TEST_F(VMTest, Enumpop) {
    auto agent = std::make_shared<Agent>(1, 2, 3);
    // The argument is the start of the loop body; op 0 serves as one here.
    auto s = makeScript({op(CAOS_OP_ENUMPOP, 0)});

    // Null ends the enumeration.
    vm.currentscript = s;
    vm.nip = 1;
    caosVar null;
    // reset() makes the value null, which is the mark that no agents are left.
    null.reset();
    vm.push(null);
    vm.step();
    EXPECT_EQ(vm.nip, 2);
    EXPECT_TRUE(vm.valueStack.empty());

    // An agent becomes TARG and the body runs.
    vm.nip = 1;
    vm.push(caosVar(AgentRef(agent)));
    vm.step();
    // The agent was popped and the machine jumped to the body.
    EXPECT_EQ(vm.nip, 0);
    EXPECT_EQ(vm.targ.lock(), agent);

    // Anything else is an error, after a stack dump.
    vm.nip = 1;
    vm.push(caosVar(5));
    // The dump goes to stderr; capturing it keeps the test output quiet.
    testing::internal::CaptureStderr();
    std::string text = errorOf<caosException>([&] { vm.step(); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Stack item type mismatch: Int 5 ");
    // The machine stops the script on its own kind of exception before passing it on.
    EXPECT_EQ(vm.currentscript, nullptr);
}

TEST_F(VMTest, AuxStackAndStackRotation) {
    // PUSH AUX copies, RESTORE AUX moves back.
    auto push = makeScript({op(CAOS_OP_PUSH_AUX, 1)});
    // The argument counts down from the top, 0 being the top itself, so 1 copies the 2 out of {1,
    // 2, 3}.
    stepOne(push, {1, 2, 3});
    EXPECT_EQ(ints(vm.valueStack), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ints(vm.auxStack), (std::vector<int32_t>{2}));
    vm.auxStack.emplace_back(caosVar(9));
    // Here the argument is a count. Items are taken from the top of the aux stack one by one, so
    // {2, 9} arrives in reverse: first 9, then 2.
    auto restore = makeScript({op(CAOS_OP_RESTORE_AUX, 2)});
    vm.currentscript = restore;
    vm.nip = 1;
    vm.step();
    EXPECT_EQ(ints(vm.valueStack), (std::vector<int32_t>{1, 2, 3, 9, 2}));
    EXPECT_TRUE(vm.auxStack.empty());

    // A byte string is copied, not shared.
    vm.reset();
    vm.valueStack.emplace_back(bytestring{1, 2});
    stepOne(makeScript({op(CAOS_OP_PUSH_AUX, 0)}));
    // Changes the original after the copy was made; a shared byte string would change on both
    // stacks.
    vm.valueStack.back().getBytestring().push_back(3);
    EXPECT_EQ(vm.auxStack.back().getBytestring(), (bytestring{1, 2}));

    struct Rotation {
        int n;
        std::vector<int32_t> after;
    };
    // The top item moves down below n others. With n = 2 the 3 goes under both 1 and 2, and with 0
    // nothing moves.
    for (const Rotation& r : {Rotation{0, {1, 2, 3}}, Rotation{1, {1, 3, 2}}, Rotation{2, {3, 1, 2}}}) {
        vm.reset();
        stepOne(makeScript({op(CAOS_OP_STACK_ROT, r.n)}), {1, 2, 3});
        EXPECT_EQ(ints(vm.valueStack), r.after) << r.n;
    }
}

TEST_F(VMTest, AuxStackAndRotationBounds) {
    struct Case {
        caosOpcode code;
        int32_t argument;
        const char* failed;
    };
    // The upper limits differ. PUSH AUX and STACK ROT take a position, so with two items 2 is
    // already too far. RESTORE AUX takes a count, which may equal the size; 1 fails because the
    // aux stack is empty.
    const Case cases[] = {
        {CAOS_OP_PUSH_AUX, -1, "op.argument >= 0"},
        {CAOS_OP_PUSH_AUX, 2, "op.argument < (int)valueStack.size()"},
        {CAOS_OP_RESTORE_AUX, -1, "op.argument >= 0"},
        {CAOS_OP_RESTORE_AUX, 1, "op.argument <= (int)auxStack.size()"},
        {CAOS_OP_STACK_ROT, -1, "op.argument >= 0"},
        {CAOS_OP_STACK_ROT, 2, "op.argument < (int)valueStack.size()"},
    };
    for (const Case& c : cases) {
        vm.reset();
        auto s = makeScript({op(c.code, c.argument)});
        std::string text = errorOf<caosException>([&] { stepOne(s, {1, 2}); });
        EXPECT_PRED2(startsWith, text, std::string(c.failed) + " thrown from caosVM.cpp:");
        EXPECT_EQ(vm.currentscript, nullptr);
    }
}

TEST_F(VMTest, ConstantsAndByteStrings) {
    auto s = makeScript({op(CAOS_OP_CONST, 0), op(CAOS_OP_BYTESTR, 0), op(CAOS_OP_CONSTINT, caosOpArgMin)});
    // Constants can be added after linking, since the op holds only an index that is looked up
    // when it runs.
    s->consts.push_back(caosVar("hello"));
    s->bytestrs.push_back(bytestring{1, 2});
    vm.runEntirely(s);
    ASSERT_EQ(vm.valueStack.size(), 3u);
    EXPECT_EQ(vm.valueStack[0].getCaosVar().getString(), "hello");
    EXPECT_EQ(vm.valueStack[1].getBytestring(), (bytestring{1, 2}));
    EXPECT_EQ(vm.valueStack[2].getCaosVar().getInt(), -8388608);
    EXPECT_EQ(s->consts[0].getString(), "hello"); // pushed a copy

    for (caosOpcode code : {CAOS_OP_CONST, CAOS_OP_BYTESTR}) {
        // Each table of the bad script has a single entry, so both indexes just miss it. Byte
        // strings report the same text as constants.
        for (int32_t index : {-1, 1}) {
            vm.reset();
            auto bad = makeScript({op(code, index)});
            bad->consts.push_back(caosVar(1));
            bad->bytestrs.push_back(bytestring{});
            EXPECT_EQ(errorOf<caosException>([&] { vm.runEntirely(bad); }),
                      "Internal error: const " + std::to_string(index) + " out of range");
        }
    }
}

TEST_F(VMTest, DieAndIllegalOpcodes) {
    // Past the end of a script without its final STOP.
    auto unlinked = makeScript({op(CAOS_OP_CONSTINT, 1)}, false);
    // Running past the last op yields a DIE with the argument -1. DIE looks up its message in the
    // constants, and that lookup is what fails here with -1.
    EXPECT_EQ(errorOf<caosException>([&] { vm.runEntirely(unlinked); }),
              "Internal error: const -1 out of range");
    EXPECT_EQ(vm.currentscript, nullptr);

    auto die = makeScript({op(CAOS_OP_DIE, 0), op(CAOS_OP_DIE, 1)});
    // DIE throws its constant as the message if it is a string; for the number 3 it falls back to
    // "aborted".
    die->consts = {caosVar("goodbye"), caosVar(3)};
    EXPECT_EQ(errorOf([&] { vm.runEntirely(die); }), "goodbye");
    // The error before this ended the script, so it is put back by hand at the second DIE.
    vm.currentscript = die;
    vm.nip = 2;
    EXPECT_EQ(errorOf([&] { vm.step(); }), "aborted");

    for (auto [word, text] :
         {std::pair{0x20u, "Illegal opcode 32"}, std::pair{0x180u, "Illegal opcode -128"}}) {
        auto s = makeScript({});
        s->ops[0].word = word;
        EXPECT_EQ(errorOf([&] { vm.runEntirely(s); }), text);
        EXPECT_EQ(vm.currentscript, nullptr);
    }
}

TEST_F(VMTest, BadJumpsListTheScript) {
    // Left unlinked because linking would try to resolve the -1; a negative target at run time
    // means a relocation that was never filled in.
    auto unrelocated = makeScript({op(CAOS_OP_JMP, -1)}, false);
    testing::internal::CaptureStderr();
    std::string text = errorOf<caosException>([&] { vm.runEntirely(unrelocated); });
    std::string listing = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Internal error: Unrelocated jump at 00000001");
    EXPECT_EQ(listing, unrelocated->dump());

    // With the first NOP and the final STOP the script has the ops 0 to 4, and 0x1d is 29. The
    // listing prints addresses in decimal, hence 00000029.
    auto outside = makeScript({op(CAOS_OP_NOP), op(CAOS_OP_NOP), op(CAOS_OP_JMP, 0x1d)});
    testing::internal::CaptureStderr();
    text = errorOf([&] { vm.runEntirely(outside); });
    listing = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Internal error: Jump out of bounds at 00000003");
    EXPECT_PRED2(contains, listing, "00000003: JMP 00000029\n");
    EXPECT_EQ(vm.currentscript, nullptr);
}

TEST_F(VMTest, OpLimit) {
    // NOP, CONSTINT k, k times DECJNZ, STOP: k + 3 ops.
    auto loop = [](int32_t k) { return makeScript({op(CAOS_OP_CONSTINT, k), op(CAOS_OP_DECJNZ, 2)}); };
    // 999997 + 3 is exactly one million, which is still allowed; one round more is refused.
    vm.runEntirely(loop(999997));
    EXPECT_EQ(vm.runops, 1000000);
    EXPECT_EQ(vm.currentscript, nullptr);

    auto tooLong = loop(999998);
    EXPECT_EQ(errorOf([&] { vm.runEntirely(tooLong); }), "script exceeded 1m ops");
    EXPECT_EQ(vm.currentscript, tooLong); // not stopped: the caller decides

    // The same limit per tick, counted afresh each tick.
    vm.reset();
    vm.fireScript(loop(999997), false);
    vm.inst = true;
    vm.tick();
    EXPECT_EQ(vm.currentscript, nullptr);
    vm.fireScript(tooLong, false);
    vm.inst = true;
    EXPECT_EQ(errorOf([&] { vm.tick(); }), "script exceeded 1m ops");
    EXPECT_EQ(vm.currentscript, tooLong);
}

TEST_F(VMTest, CommandsAndTheResultRegister) {
    auto s = makeScript({op(CAOS_OP_CMD, cmd("expr five")), op(CAOS_OP_CONSTINT, 3),
                         op(CAOS_OP_CMD, cmd("cmd popone")), op(CAOS_OP_CMD, cmd("cmd noop"))});
    // The 5 goes from the result register to the stack, and popone takes only the 3. The register
    // must be emptied after each command, or popone and noop would push the 5 again.
    vm.runEntirely(s);
    EXPECT_EQ(ints(vm.valueStack), std::vector<int32_t>{5});
    EXPECT_TRUE(vm.result.isEmpty());
}

TEST(VM, UsesTheRealDispatchByDefault) {
    // The dispatcher is left as the machine sets it, unlike in the fixture.
    caosVM vm{AgentRef()};
    auto s = std::make_shared<script>(&realDialect, "test.cos");
    // Entry 1 leads to the empty handler and passes, so the error must come from entry 0, whose
    // handler number is 0.
    s->ops.emplace_back(CAOS_OP_CMD, 1);
    s->ops.emplace_back(CAOS_OP_CMD, 0);
    s->link();
    EXPECT_EQ(errorOf<caosException>([&] { vm.runEntirely(s); }), "Unknown dispatchCAOS index: 0");
    // cip is the op being run, here the second CMD; nip is already past it.
    EXPECT_EQ(vm.cip, 2);
}

TEST_F(VMTest, CommandIndexOutsideTheDialect) {
    // The two nearest indexes outside the table, since the valid ones run from 0 to count() - 1.
    for (int index : {-1, vmDialect.count()}) {
        auto s = makeScript({op(CAOS_OP_CMD, index)});
        EXPECT_EQ(errorOf<caosException>([&] { vm.runEntirely(s); }),
                  "Internal error: command #" + std::to_string(index) + " is not in the script's dialect");
    }
    // With no dialect even index 0 is outside, and the form that assigns goes through the same
    // check.
    auto noDialect = std::make_shared<script>(nullptr, "test.cos");
    noDialect->ops.emplace_back(CAOS_OP_CMD_SAVE, 0);
    EXPECT_EQ(errorOf<caosException>([&] { vm.runEntirely(noDialect); }),
              "Internal error: command #0 is not in the script's dialect");
}

TEST_F(VMTest, StackBalanceCheck) {
    struct Case {
        std::vector<int32_t> stack;
        caosOp op;
        std::string error;
    };
    // The machine compares the stack size before and after a command with the change its entry
    // promises. poptoofew promises -2 but pops one of three values, so 2 remain where 1 should.
    // The message gives the promised change, not the promised size. Assigning pops a value where
    // reading pushes one, so for "expr five" the promise drops from 1 to -1. An entry marked
    // stackDeltaUnchecked is not compared.
    const Case cases[] = {
        // An expression that leaves no result.
        {{},
         op(CAOS_OP_CMD, cmd("expr nothing")),
         "Internal error: Stack imbalance detected: expected to be 1 after start of 0, but stack size is now "
         "0"},
        // A handler that pops one too few.
        {{1, 2, 3},
         op(CAOS_OP_CMD, cmd("cmd poptoofew")),
         "Internal error: Stack imbalance detected: expected to be -2 after start of 3, but stack size is "
         "now 2"},
        // One that pops one too many.
        {{1}, op(CAOS_OP_CMD, cmd("cmd poptoomany")), "Not enough parameters"},
        // A setter through an entry without one: the empty handler pops nothing.
        {{1, 2},
         op(CAOS_OP_CMD_SAVE, cmd("expr five")),
         "Internal error: Stack imbalance detected: expected to be -1 after start of 2, but stack size is "
         "now 2"},
        // Unchecked: popping two where the entry says nothing is fine.
        {{1, 2}, op(CAOS_OP_CMD, cmd("cmd unchecked")), ""},
    };
    for (const Case& c : cases) {
        vm.reset();
        auto s = makeScript({c.op});
        testing::internal::CaptureStderr();
        std::string text;
        // Not errorOf(), because the last row must run without an exception and leave `text`
        // empty.
        try {
            stepOne(s, c.stack);
        } catch (caosException& e) {
            text = e.what();
        }
        std::string dump = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, c.error);
        // The stack is dumped only for an imbalance; running out of values is reported without
        // one.
        if (contains(c.error, "imbalance")) {
            EXPECT_PRED2(startsWith, dump, "\tvalueStack: ");
        }
    }
}

TEST_F(VMTest, AssignmentThroughAVariableOperand) {
    // SETV VA00 5 as the compiler emits it: afterwards both stacks are as before.
    auto s =
        makeScript({op(CAOS_OP_CONSTINT, 0), op(CAOS_OP_PUSH_AUX, 0), op(CAOS_OP_CMD, cmd("expr vaxx")),
                    op(CAOS_OP_CONSTINT, 5), op(CAOS_OP_CMD, cmd("cmd setv")), op(CAOS_OP_RESTORE_AUX, 1),
                    op(CAOS_OP_CMD_SAVE, cmd("expr vaxx")), op(CAOS_OP_YIELD, 1)});
    // Traced: slot 0 is pushed and copied to the aux stack, vaxx turns it into the old value, and
    // 5 goes on top. SETV leaves just the 5. RESTORE AUX puts the slot back above it, and CMD SAVE
    // pops both and writes the variable.
    vm.fireScript(s, false);
    vm.tick();
    EXPECT_EQ(vm.nip, 9); // stopped by the spent slice, before the final STOP
    // The value can be read only because the script has not ended: stopping it resets the
    // variables.
    EXPECT_EQ(vm.var[0].getInt(), 5);
    EXPECT_TRUE(vm.valueStack.empty());
    EXPECT_TRUE(vm.auxStack.empty());
}

TEST_F(VMTest, TimeSliceAndInst) {
    auto s = makeScript({op(CAOS_OP_CONSTINT, 1), op(CAOS_OP_YIELD, 1), op(CAOS_OP_CONSTINT, 2),
                         op(CAOS_OP_YIELD, 1), op(CAOS_OP_CONSTINT, 3), op(CAOS_OP_YIELD, 1),
                         op(CAOS_OP_CONSTINT, 4)});
    ASSERT_TRUE(vm.fireScript(s, false));
    EXPECT_EQ(vm.timeslice, 1);
    vm.tick();
    // fireScript() gives a slice of 1. The first YIELD uses it up, and the tick ends before the
    // next CONSTINT.
    EXPECT_EQ(ints(vm.valueStack), std::vector<int32_t>{1});
    EXPECT_EQ(vm.timeslice, 0);

    vm.tick(); // nothing left of the slice: nothing runs
    EXPECT_EQ(vm.runops, 0);
    EXPECT_EQ(vm.valueStack.size(), 1u);

    vm.inst = true; // INST: YIELD takes nothing, the script runs to its end
    vm.tick();
    EXPECT_EQ(ints(vm.valueStack), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(vm.timeslice, 0);
    EXPECT_EQ(vm.currentscript, nullptr);
}

TEST_F(OwnedVMTest, BlockingHoldsTheTickLoop) {
    auto s =
        makeScript({op(CAOS_OP_CONSTINT, 1), op(CAOS_OP_CMD, cmd("cmd block")), op(CAOS_OP_CONSTINT, 2)});
    // The machine with an owner is needed, as an ownerless one refuses to block.
    owned.fireScript(s, false);
    owned.inst = true;
    blockChecks = 2; // asked once at the end of this tick, once in the next

    owned.tick();
    EXPECT_EQ(ints(owned.valueStack), std::vector<int32_t>{1});
    EXPECT_FALSE(owned.inst); // blocking ends INST
    ASSERT_NE(owned.blocking, nullptr);

    // A full slice, so that in the next tick only the condition can be what holds the script back.
    owned.timeslice = 5;
    owned.tick(); // the condition still blocks
    EXPECT_EQ(owned.runops, 0);
    // The answers were true for 2 and for 1; now the counter is 0 and the answer is false.
    owned.tick(); // it stops blocking: deleted, and the script goes on in the same tick
    EXPECT_EQ(owned.blocking, nullptr);
    EXPECT_EQ(ints(owned.valueStack), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(owned.currentscript, nullptr);
}

TEST_F(OwnedVMTest, ConditionThatNeverBlocks) {
    auto s = makeScript({op(CAOS_OP_CMD, cmd("cmd block")), op(CAOS_OP_CONSTINT, 2)});
    owned.fireScript(s, false);
    // blockChecks is 0 from the setup, so the very first question is answered with no. The
    // condition is dropped, and the script pushes its 2 in the same tick.
    owned.tick();
    EXPECT_EQ(owned.blocking, nullptr);
    EXPECT_EQ(ints(owned.valueStack), std::vector<int32_t>{2});
}

TEST_F(OwnedVMTest, BlockingErrors) {
    auto s = makeScript({op(CAOS_OP_CMD, cmd("cmd block"))});

    // No owner: the step fails and stops the script.
    vm.fireScript(s, false);
    EXPECT_EQ(errorOf([&] { vm.tick(); }), "trying to block in a non-blockable script");
    EXPECT_EQ(vm.currentscript, nullptr);

    // A second condition while one is in place.
    owned.fireScript(s, false);
    owned.startBlocking(std::make_unique<countdownCond>());
    // The refusal comes from startBlocking() itself, before the condition is asked anything.
    EXPECT_EQ(errorOf([&] { owned.startBlocking(std::make_unique<countdownCond>()); }),
              "trying to block with a block condition in-place");

    // Scripts that must run to their end cannot wait.
    owned.reset();
    // Makes the condition really block; with 0 it would give way at once.
    blockChecks = 3;
    EXPECT_EQ(errorOf([&] { owned.runEntirely(s); }), "blocking in an installation script");
    // The condition does not outlive the failed run, so the machine can be used again.
    EXPECT_EQ(owned.blocking, nullptr);
}

TEST_F(OwnedVMTest, FireScript) {
    auto other = std::make_shared<Agent>(1, 1, 1);
    auto first = makeScript({op(CAOS_OP_CONSTINT, 1)});
    auto second = makeScript({op(CAOS_OP_CONSTINT, 2)});

    // Leaves traces of earlier work, another TARG and a value on the stack, which starting a
    // script must clear.
    owned.targ = AgentRef(other);
    owned.push(caosVar(9));
    ASSERT_TRUE(owned.fireScript(first, false, other.get()));
    EXPECT_EQ(owned.currentscript, first);
    // TARG becomes the owner again, and FROM becomes the agent passed as the third argument.
    EXPECT_EQ(owned.targ.lock(), agent);
    EXPECT_EQ(owned.from.getAgent(), other);
    EXPECT_EQ(owned.timeslice, 1);
    EXPECT_TRUE(owned.valueStack.empty());

    // A running script is kept when the new one may not interrupt it...
    EXPECT_FALSE(owned.fireScript(second, true));
    EXPECT_EQ(owned.currentscript, first);
    // ...and always under LOCK.
    owned.lock = true;
    EXPECT_FALSE(owned.fireScript(second, false));
    EXPECT_EQ(owned.currentscript, first);
    owned.lock = false;
    EXPECT_TRUE(owned.fireScript(second, false));
    EXPECT_EQ(owned.currentscript, second);
    // Without a sender FROM is still of the agent kind but holds no agent, so the earlier sender
    // is gone.
    EXPECT_TRUE(owned.from.hasAgent());
    EXPECT_EQ(owned.from.getAgent(), nullptr);

    owned.setParams(caosVar(1), caosVar("two"));
    EXPECT_EQ(owned._p_[1].getString(), "two");
}

TEST_F(VMTest, ErrorsCarryScriptAndPosition) {
    // A script with source "part 99 assert" whose failing op came from token 2.
    auto s = makeScript({op(CAOS_OP_CMD, cmd("cmd noop"), 0), op(CAOS_OP_CMD, cmd("cmd assert"), 2)});
    *s->code = "part 99 assert ";
    // Each pair is the length of a token and its line. The start of token 2 follows from the
    // lengths before it plus one blank each: 4 + 1 + 2 + 1 = 8. So the marker line has eight
    // blanks and then six carets, the length of "assert".
    s->tokenInfo =
        std::make_shared<std::vector<tokenLocation>>(std::vector<tokenLocation>{{4, 3}, {2, 3}, {6, 3}});
    try {
        vm.runEntirely(s);
        FAIL();
    } catch (caosException& e) {
        EXPECT_EQ(e.getScript(), s);
        // The position is the token index the op was given, not the op's address; both happen to
        // be 2 here.
        EXPECT_EQ(e.getPosition(), 2);
        EXPECT_PRED2(contains, e.describe(), "in file test.cos near line 3:\npart 99 assert");
        EXPECT_PRED2(contains, e.describe(), "\n        ^^^^^^\n");
    }
    EXPECT_EQ(vm.currentscript, nullptr);
    EXPECT_EQ(vm.cip, 2);
}

TEST_F(VMTest, ForeignExceptionsLeaveTheScriptRunning) {
    auto s = makeScript({op(CAOS_OP_CMD, cmd("cmd rterr"))});
    vm.fireScript(s, false);
    EXPECT_THROW(vm.tick(), std::runtime_error);
    // Only the machine's own kind of error ends the script. After a foreign one the script is
    // still current, and the caller has to decide what becomes of it.
    EXPECT_EQ(vm.currentscript, s);
}

TEST_F(VMTest, HandlerThatStopsTheScript) {
    // ENDM and STOP are the machine's stop: the script ends at once, keeping its stacks.
    auto s = makeScript({op(CAOS_OP_CONSTINT, 1), op(CAOS_OP_CMD, cmd("cmd stop")), op(CAOS_OP_CONSTINT, 2)});
    vm.fireScript(s, false);
    // The lock and the variable are set because the stop must clear them, while the values on the
    // stack remain.
    vm.lock = true;
    vm.var[3] = caosVar(3);
    vm.tick();
    EXPECT_EQ(vm.currentscript, nullptr);
    EXPECT_EQ(ints(vm.valueStack), std::vector<int32_t>{1});
    EXPECT_FALSE(vm.lock);
    EXPECT_EQ(vm.var[3].getInt(), 0);
    // The NOP, the CONSTINT and the stop; neither the second CONSTINT nor the final STOP is
    // reached.
    EXPECT_EQ(vm.runops, 3);
}

TEST(VM, EndmAndStopAreStop) {
    // Through the real c3 table and dispatch: the script ends at once, keeping its stacks.
    const Dialect* c3 = findDialect("c3");
    ASSERT_NE(c3, nullptr);
    for (const char* key : {"cmd endm", "cmd stop"}) {
        caosVM vm{AgentRef()};
        auto s = std::make_shared<script>(c3, "test.cos");
        s->ops.emplace_back(CAOS_OP_CONSTINT, 1);
        // Splits the run into two ticks, so the lock and the variable can be set in between, after
        // the start of the script.
        s->ops.emplace_back(CAOS_OP_YIELD, 1);
        s->ops.emplace_back(CAOS_OP_CMD, c3->cmdIndex(c3->find(key)));
        s->ops.emplace_back(CAOS_OP_CONSTINT, 2);
        s->link();
        vm.fireScript(s, false);
        vm.tick();
        ASSERT_EQ(vm.currentscript, s);
        vm.lock = true;
        vm.var[7] = caosVar("x");
        // The YIELD used up the first slice, and without a new one the second tick would run
        // nothing.
        vm.timeslice = 1;
        vm.tick();
        EXPECT_EQ(vm.currentscript, nullptr) << key;
        EXPECT_FALSE(vm.lock);
        EXPECT_EQ(vm.var[7].getInt(), 0);
        EXPECT_EQ(ints(vm.valueStack), std::vector<int32_t>{1}) << key;
        // The counter starts afresh in each tick, so it shows that the command alone ended the
        // script.
        EXPECT_EQ(vm.runops, 1);
    }
    // The handlers themselves, for code that calls them directly.
    caosVM vm{AgentRef()};
    // An unlinked script is enough here, since no op of it is run.
    vm.currentscript = std::make_shared<script>(c3, "test.cos");
    c_ENDM(vm);
    EXPECT_EQ(vm.currentscript, nullptr);
    vm.currentscript = std::make_shared<script>(c3, "test.cos");
    c_STOP(vm);
    EXPECT_EQ(vm.currentscript, nullptr);
}

TEST_F(VMTest, OpTrace) {
    auto s = makeScript({op(CAOS_OP_CONSTINT, 5), op(CAOS_OP_CMD, cmd("cmd popone"))});
    vm.fireScript(s, false);
    // At this level each op prints a line followed by the stack; both outputs are checked below.
    vm.trace = 2;
    testing::internal::CaptureStderr();
    vm.tick();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(
        std::regex_search(out, std::regex("optrace\\(test\\.cos\\): INST=0 TS=1 0x[0-9a-f]+ @00000001 "
                                          "top=\\(empty\\) depth=0 CONSTINT 5\n\tvalueStack: END\n")))
        << out;
    // The 5 pushed by the op before is now on top, and POPONE has not taken it yet.
    EXPECT_PRED2(contains, out, "@00000002 top=Int 5  depth=1 CMD POPONE\n\tvalueStack: Int 5  | END\n");
}

TEST_F(VMTest, DumpStackShowsTheTopFive) {
    // Six values, one more than is shown, so the first dump has to end in dots.
    for (int i = 1; i <= 6; i++)
        vm.push(caosVar(i));
    testing::internal::CaptureStderr();
    vm.dumpStack();
    // Keeps the 1 and the 2 at the bottom. With the byte string there are then three items, few
    // enough for the dump to reach END.
    vm.valueStack.erase(vm.valueStack.begin() + 2, vm.valueStack.end());
    vm.valueStack.emplace_back(bytestring{1, 2});
    vm.dumpStack();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\tvalueStack: Int 6  | Int 5  | Int 4  | Int 3  | Int 2  | ...\n"
              "\tvalueStack: [ 1 2 ] | Int 2  | Int 1  | END\n");
}

TEST_F(VMTest, OperandHelpers) {
    auto agent = std::make_shared<Agent>(1, 2, 3);
    // The values go on in the reverse order of the pops below, so each helper finds its own kind
    // on top.
    vm.push(caosVar(Vector<float>(3, 4)));
    vm.push(caosVar(AgentRef(agent)));
    vm.valueStack.emplace_back(bytestring{4});
    vm.push(caosVar("text"));
    vm.push(caosVar(2.5f));
    vm.push(caosVar(7));
    EXPECT_EQ(vm.popInt(), 7);
    EXPECT_EQ(vm.popInt(), 3); // a float rounds
    // The kind is checked before the item is removed, so a failed pop leaves the stack unchanged
    // and the right helper can still take it.
    EXPECT_EQ(errorOf<wrongCaosVarTypeException>([&] { vm.popInt(); }),
              "Wrong caosVar type: Expected int, got std::string");
    EXPECT_EQ(vm.popString(), "text"); // the failed pop left it there
    // A byte string is a stack item of its own and not a caosVar, so popValue() refuses it.
    EXPECT_EQ(errorOf<badParamException>([&] { vm.popValue(); }), "parameter type mismatch");
    EXPECT_EQ(vm.popBytestring(), bytestring{4});
    EXPECT_EQ(vm.popAgent().lock(), agent);
    EXPECT_EQ(vm.popVector(), Vector<float>(3, 4));
    EXPECT_EQ(errorOf<notEnoughParamsException>([&] { vm.popFloat(); }), "Not enough parameters");

    {
        vm.push(caosVar(1));
        // Takes the value off the stack at once and pushes it back, with any change, at the end of
        // this block. That is why the stack is empty inside the block and has one item after it.
        varParam v(vm);
        EXPECT_TRUE(vm.valueStack.empty());
        v->setString("changed");
    }
    ASSERT_EQ(vm.valueStack.size(), 1u);
    EXPECT_EQ(vm.popString(), "changed");
}

TEST_F(VMTest, StopResetAndStreams) {
    auto agent = std::make_shared<Agent>(1, 2, 3);
    auto s = makeScript({});
    // Lent to the machine, which must neither free it nor keep it beyond a reset.
    std::ostringstream lent;
    vm.fireScript(s, false);
    vm.setOutputStream(&lent);
    vm.push(caosVar(1));
    vm.targ = AgentRef(agent);
    vm.inst = vm.lock = true;
    vm.var[0] = caosVar(4);

    // A stop ends the script and clears the lock and the variables. INST, the stack, TARG and the
    // output stream are kept; only the reset further down clears those.
    vm.stop();
    EXPECT_EQ(vm.currentscript, nullptr);
    EXPECT_FALSE(vm.lock);
    EXPECT_TRUE(vm.inst);
    EXPECT_EQ(vm.var[0].getInt(), 0);
    EXPECT_EQ(vm.valueStack.size(), 1u);
    EXPECT_EQ(vm.targ.lock(), agent);
    EXPECT_EQ(vm.outputstream, &lent);

    // Fields that have not been changed yet get values, so the reset has something to clear in
    // each.
    vm.part = 3;
    vm._it_ = AgentRef(agent);
    vm.result = caosVar(1);
    vm.reset();
    EXPECT_TRUE(vm.valueStack.empty());
    EXPECT_FALSE(vm.inst);
    EXPECT_EQ(vm.part, 0);
    EXPECT_TRUE(vm._it_.isNull());
    EXPECT_TRUE(vm.targ.isNull()); // TARG is OWNR, none here
    EXPECT_TRUE(vm.result.isEmpty());
    EXPECT_TRUE(vm.from.hasAgent());
    EXPECT_EQ(vm.outputstream, nullptr); // detached, not freed
    // Writing to the stream shows that the reset only let go of it.
    lent << "still usable";

    // A stream of the machine's own is freed with it.
    vm.openOutputStream(std::make_unique<std::ostringstream>());
    vm.inputstream = std::make_unique<std::istringstream>("1 2");
    ASSERT_NE(vm.outputstream, nullptr);
    // Clears both streams, the output stream the machine was given to own and the input stream.
    vm.resetCore();
    EXPECT_EQ(vm.outputstream, nullptr);
    EXPECT_EQ(vm.inputstream, nullptr);
}

TEST(ScriptNumberForMessage, MapsClickMessages) {
    // The version is global, so it is put back at the end for the tests that follow.
    int saved = engine.version;
    struct Case {
        int version, message, script;
    };
    // Messages 0 and 1 become scripts 1 and 2, and 2 becomes 0. Message 8 depends on the version:
    // it is script 7 in versions 1 and 2 but stays 8 in version 3. The numbers 3 and 92 pass
    // through unchanged.
    const Case cases[] = {{1, 0, 1}, {3, 0, 1}, {2, 1, 2}, {3, 1, 2}, {1, 2, 0},  {3, 2, 0},
                          {1, 8, 7}, {2, 8, 7}, {3, 8, 8}, {2, 3, 3}, {3, 92, 92}};
    for (const Case& c : cases) {
        engine.version = c.version;
        EXPECT_EQ(scriptNumberForMessage(c.message), c.script) << c.version << " " << c.message;
    }
    engine.version = saved;
}
