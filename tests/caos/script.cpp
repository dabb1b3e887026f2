// The script container: ops, constants, relocations, variable slots, linking, listings.
#include "caos/bytecode.h"
#include "caos/caosException.h"
#include "caos/caosScript.h"
#include "caos/dialect.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Script, NewScriptHoldsOneNop) {
    script s(nullptr, "test.cos");
    ASSERT_EQ(s.opCount(), 1);
    EXPECT_EQ(s.ops[0].opcode(), CAOS_OP_NOP);
    EXPECT_EQ(s.ops[0].traceindex, -1);
    // Index 0 is occupied from the start so that the first relocation handed out is -1. Ids are
    // negative indexes, which keeps them apart from real op addresses.
    EXPECT_EQ(s.relocations, std::vector<int32_t>{0});
    // A script built without a classifier has -1 in its place, as here in family and event.
    EXPECT_EQ(s.family, -1);
    EXPECT_EQ(s.event, -1);
    EXPECT_EQ(*s.code, "");
    EXPECT_EQ(s.tokenInfo, nullptr);

    script e(nullptr, "test.cos", 2, 1, 1, 9);
    EXPECT_EQ(e.species, 1);
    EXPECT_EQ(e.event, 9);
}

TEST(Script, LinkingAnEmptyScriptGivesNopStop) {
    script s(nullptr, "test.cos");
    s.link();
    // link() adds the STOP after the NOP. It drops the relocations once they are resolved, so the
    // dump has none to list.
    ASSERT_EQ(s.opCount(), 2);
    EXPECT_EQ(s.ops[1].opcode(), CAOS_OP_STOP);
    EXPECT_EQ(s.ops[1].traceindex, -1);
    EXPECT_TRUE(s.linked);
    EXPECT_TRUE(s.relocations.empty());
    EXPECT_EQ(s.dump(), "Relocations:\nCode:\n00000000: NOP\n00000001: STOP\n");
}

TEST(Script, GetOpPastEitherEndIsDie) {
    script s(nullptr, "test.cos");
    // The only op is at 0, so 1 is the first index past the end and -1 the first before the start.
    for (int index : {1, -1, 1000}) {
        caosOp op = s.getOp(index);
        EXPECT_EQ(op.opcode(), CAOS_OP_DIE);
        EXPECT_EQ(op.argument(), -1);
        EXPECT_EQ(op.traceindex, -1);
        int64_t raw;
        // The bytes are copied out to check the whole layout at once. The opcode is 1 in the low
        // byte, and the argument and trace index are -1, so the 64 bits read 0xFFFFFFFFFFFFFF01,
        // which is -255.
        std::memcpy(&raw, &op, sizeof raw);
        EXPECT_EQ(raw, -255);
    }
}

TEST(Script, ConstantsOutOfRangeThrow) {
    script s(nullptr, "test.cos");
    s.consts.push_back(caosVar(5));
    s.bytestrs.push_back({1, 2});
    EXPECT_EQ(s.getConstant(0).getInt(), 5);
    EXPECT_EQ(s.getBytestr(0).size(), 2u);
    // Each table has one entry, at index 0, so these are the nearest bad indexes on either side.
    for (int index : {-1, 1}) {
        try {
            s.getConstant(index);
            // Reached only when nothing was thrown; otherwise a missing exception would pass
            // unnoticed.
            FAIL();
        } catch (caosException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Internal error: const " + std::to_string(index) + " out of range");
        }
        EXPECT_THROW(s.getBytestr(index + 1 == 0 ? -1 : 1), caosException);
    }
}

TEST(Script, VariableSlotsFollowFirstUse) {
    script s(nullptr, "test.cos");
    // Slots are handed out in order of first use, not by variable number: VA07 gets 0, VA02 gets
    // 1, and asking for VA07 again returns its old slot. A variable that was never used keeps the
    // mark 255.
    EXPECT_EQ(s.mapVA(7), 0);
    EXPECT_EQ(s.mapVA(2), 1);
    EXPECT_EQ(s.mapVA(7), 0);
    EXPECT_EQ(s.varRemap[7], 0);
    EXPECT_EQ(s.varRemap[3], 255);
}

TEST(Script, RelocationsResolveAtLink) {
    script s(nullptr, "test.cos");
    // Ops 1 and 2 are emitted with the ids -1 and -2 as arguments, because their targets are not
    // known yet. Fixing the second to the first makes a chain that link() has to follow to op 4.
    int forward = s.newRelocation();
    EXPECT_EQ(forward, -1);
    s.ops.emplace_back(CAOS_OP_JMP, forward);
    int chained = s.newRelocation();
    s.ops.emplace_back(CAOS_OP_CJMP, chained);
    s.fixRelocation(chained, forward); // goes wherever `forward` goes
    s.ops.emplace_back(CAOS_OP_NOP, 0);
    s.fixRelocation(forward); // the op emitted next: 4
    s.ops.emplace_back(CAOS_OP_NOP, 0);
    // Before linking, the first relocation is resolved and the chained one still holds a negative
    // id. The 48 characters end just inside that id.
    EXPECT_EQ(s.dump().substr(0, 48), "Relocations:\n00000001 -> 00000004\n00000002 -> -0");
    s.link();
    EXPECT_EQ(s.ops[1].argument(), 4);
    EXPECT_EQ(s.ops[2].argument(), 4);
}

TEST(Script, RelocationLoopIsRefused) {
    script s(nullptr, "test.cos");
    int a = s.newRelocation();
    int b = s.newRelocation();
    // The second relocation now points at the first. Pointing the first back would make a chain
    // without an end, so it is refused here and does not wait for link().
    s.fixRelocation(b, a);
    try {
        s.fixRelocation(a, b);
        FAIL();
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "relocation loop found");
    }
}

TEST(Script, LabelsCreateRelocationsOnFirstUse) {
    script s(nullptr, "test.cos");
    int id = s.getLabel("sub");
    EXPECT_LT(id, 0);
    EXPECT_EQ(s.getLabel("sub"), id);
    // The entry that is there from the start plus one for the label; the second request added
    // nothing.
    EXPECT_EQ(s.relocations.size(), 2u);
}

TEST(Bytecode, OpDump) {
    static const cmdArgType noArgs[] = {CI_END};
    // The empty entry ends the table and is not counted. find() returns pointers into this array,
    // so the array must live as long as the dialect.
    static const cmdinfo table[] = {
        {2, 2, "cmd new:", "k_NEW", "new:", "new:", "", 1, stackDeltaUnchecked, noArgs, 1, 0},
        {5, 2, "cmd new: simp", "c_NEW_SIMP", "simp", "NEW: SIMP", "", 7, -7, noArgs, 1, 1},
        {},
    };
    Dialect dialect(table, "test");
    // The argument of COND holds the comparison and a flag for AND; without the flag it prints as
    // OR. Jump targets have eight characters with the sign included, and an opcode without a name
    // prints its code in hex.
    const std::pair<caosOp, std::string> cases[] = {
        {caosOp(CAOS_OP_COND, 33), "COND AND EQ"},
        {caosOp(CAOS_OP_COND, 6), "COND OR NE"},
        {caosOp(CAOS_OP_JMP, 12), "JMP 00000012"},
        {caosOp(CAOS_OP_JMP, -1), "JMP -0000001"},
        {caosOp(CAOS_OP_CMD, 1), "CMD NEW: SIMP"},
        {caosOp(CAOS_OP_CMD_SAVE, 1), "CMD SAVE NEW: SIMP"},
        {caosOp(CAOS_OP_CONSTINT, -5), "CONSTINT -5"},
        {caosOp(CAOS_OP_PUSH_AUX, 0), "PUSH AUX 0"},
        {caosOp(CAOS_OP_STACK_ROT, 2), "STACK ROT 2"},
        {caosOp(CAOS_OP_DIE, -1), "DIE -1"},
        {caosOp(static_cast<caosOpcode>(0x20), 3), "UNKNOWN 20 000003"},
    };
    for (const auto& [op, text] : cases)
        EXPECT_EQ(dumpOp(&dialect, op.word), text);
    // Without a dialect there is no name to look up, so the plain command index is printed.
    EXPECT_EQ(dumpOp(nullptr, caosOp(CAOS_OP_CMD, 1).word), "CMD 1");
    EXPECT_EQ(dialect.count(), 2);
    EXPECT_EQ(dialect.find("cmd new: simp"), &table[1]);
    // The lookup takes the key exactly: upper case or a missing colon finds nothing.
    EXPECT_EQ(dialect.find("CMD NEW: SIMP"), nullptr);
    EXPECT_EQ(dialect.find("cmd new"), nullptr);
}

TEST(Bytecode, ArgumentIsSigned24Bit) {
    // The range is -2^23 to 2^23 - 1. Both ends are tried because setting the argument must not
    // spill into the opcode in the same word.
    caosOp op(CAOS_OP_CONSTINT, caosOpArgMin);
    EXPECT_EQ(op.argument(), -8388608);
    EXPECT_EQ(op.opcode(), CAOS_OP_CONSTINT);
    op.setArgument(caosOpArgMax);
    EXPECT_EQ(op.argument(), 8388607);
    EXPECT_EQ(op.opcode(), CAOS_OP_CONSTINT);
    caosOp illegal;
    illegal.word = 0x80;
    // The opcode is the low byte read as a signed number, so 0x80 gives -128.
    EXPECT_EQ(illegal.opcode(), -128);
}
