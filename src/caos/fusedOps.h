// The fused form of a linked script: what the virtual machine's fast loop runs.
//
// The form has one entry for each stored op, at the same index. Most entries are the stored
// op itself. Where one of the common sequences below begins, the entry stands for the whole
// sequence, `span` stored ops, so the loop does in one step what the ops do one by one. The
// entries inside a sequence keep their own meaning, so a jump (or a handler that moves the
// next op) into the middle of one lands on an entry as good as any.
//
// A fused entry does its work only when none of its ops can fail and the op limit is at least
// `span` ops away, and then counts as the ops it ran toward the limit and the time slice.
// Otherwise the loop runs the stored op at its index alone, so errors, the positions they
// report and the limit fall exactly where they would op by op. The stored ops stay as they
// are for listings, dumps and error reports.
#pragma once

#include <cstdint>
#include <vector>

class script;

/// The kind of a fused-form entry: a stored opcode (0 to 127), or one of these.
enum fusedKind : uint8_t {
    /// A stored op the loop looks up in the stored ops (illegal and rare opcodes).
    FUSED_STORED = 127,
    /// CONSTINT n, PUSH AUX 0, CMD VAxx|OVxx: a script or TARG variable as a variable operand.
    FUSED_VARIABLE_OPERAND = 128,
    /// CONSTINT n, CMD VAxx|OVxx: a variable's value as an argument.
    FUSED_VARIABLE_READ,
    /// RESTORE AUX 1, CMD SAVE VAxx|OVxx: the store back into a variable operand.
    FUSED_VARIABLE_STORE,
    /// SETV, ADDV, SUBV or MULV of a script or TARG variable with a constant or another
    /// variable: the whole statement but its YIELD.
    FUSED_VARIABLE_UPDATE,
    /// [CONSTINT truth,] left, right, COND: one comparison of a condition, each side a
    /// constant or a variable.
    FUSED_COMPARE,
    /// The end of a statement that decides where the script goes on: [CMD DOIF, ELIF, ELSE,
    /// ENDI, LOOP, UNTL or REPE,] YIELD k, then
    FUSED_YIELD_JMP,    // JMP a
    FUSED_YIELD_DECJNZ, // DECJNZ a
    FUSED_YIELD_CJMP,   // CJMP a [, JMP b]
};

/// Where a fused op finds a value: `fusedOp::variant` and `operands` hold these.
enum fusedOperand : uint8_t {
    OPERAND_INT,   // an int constant
    OPERAND_FLOAT, // a float constant, its bits in the field
    OPERAND_VA,    // script variable slot
    OPERAND_OV,    // TARG's object variable
};

/// The assignment of FUSED_VARIABLE_UPDATE.
enum fusedUpdate : uint8_t { UPDATE_SETV, UPDATE_ADDV, UPDATE_SUBV, UPDATE_MULV };

/// One entry of the fused form.
///
/// For a stored op: `argument` is the op's argument. For a fused one, by kind:
/// - VARIABLE_OPERAND, VARIABLE_READ: `operands` the variable's kind (VA or OV), `argument`
///   its number.
/// - VARIABLE_STORE: `operands` the variable's kind; the number is the one on the aux stack.
/// - VARIABLE_UPDATE: `variant` a fusedUpdate, `operands` the destination's kind in bits 0-1
///   and the source's in bits 2-3, `argument` the destination's number, `second` the source.
/// - COMPARE: `variant` the COND argument (comparison and CAND), `operands` the left kind in
///   bits 0-1, the right in bits 2-3, bit 4 set when a truth constant leads (its value
///   non-zero in bit 5), else the truth is the value on the stack; `argument` and `second`
///   the left and right values.
/// - YIELD_JMP, YIELD_DECJNZ, YIELD_CJMP: `operands` 1 when a flow marker command leads,
///   `argument` the YIELD's units, `second` the jump's target and for YIELD_CJMP `third` the
///   following JMP's target, or -1 when no JMP follows.
struct fusedOp {
    uint8_t kind = FUSED_STORED;
    uint8_t span = 1;
    uint8_t variant = 0;
    uint8_t operands = 0;
    int32_t argument = 0;
    int32_t second = 0;
    int32_t third = 0;
};
static_assert(sizeof(fusedOp) == 16);

/// The fused form of a script whose ops are final (linked): one entry per op.
std::vector<fusedOp> fuseOps(const script& s);
