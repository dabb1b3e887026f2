// Finds the common op sequences of a linked script and builds its fused form.
#include "caos/fusedOps.h"

#include "caos/caosScript.h"
#include "caos/dialect.h"
#include "commands/caosHandlers.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace {
// The flow commands whose handlers do nothing: the compiler turns their blocks into jumps.
constexpr caosHandler flowMarkers[] = {&c_DOIF, &c_ELIF, &c_ELSE, &c_ENDI, &c_LOOP, &c_UNTL, &c_REPE};

// PUSH AUX 0, the copy of a variable operand's only argument.
const uint32_t pushAuxZeroWord = caosOp(CAOS_OP_PUSH_AUX, 0).word;

// The entry of an op run as it is stored.
fusedOp storedEntry(caosOp op) {
    fusedOp f;
    int opcode = op.opcode();
    // Opcodes 0 to 126 keep their number. The rest become FUSED_STORED, so a stored opcode cannot
    // be mistaken for a fused kind, which starts at 128.
    f.kind = opcode >= 0 && opcode < FUSED_STORED ? static_cast<uint8_t>(opcode) : uint8_t(FUSED_STORED);
    f.argument = op.argument();
    return f;
}

// What one side of a comparison or the source of an assignment amounts to. `value` is read by
// `kind`: the int itself, a float's bits, or a variable number.
struct operandMatch {
    fusedOperand kind;
    int32_t value;
    int length; // stored ops
};

// Looks forward from one op and decides whether a fusable sequence starts there. Commands are
// recognised by the handler or setter pointer in their route, not by key, so the test holds for
// whichever dialect the script uses. Each pattern method returns nothing unless its whole sequence
// fits, and the larger patterns are built from the smaller ones.
class sequenceMatcher {
public:
    explicit sequenceMatcher(const script& s)
        : s(s), routes(s.dialect->routes()), routeCount(static_cast<uint32_t>(s.dialect->count())) {}

    fusedOp match(int i) const {
        std::optional<fusedOp> f;
        switch (op(i).opcode()) {
        case CAOS_OP_CONSTINT:
            // The order matters: an update begins with the same three ops as a variable operand,
            // and a comparison may begin with a variable read. Trying the short forms first would
            // hide the long ones.
            if (!(f = variableUpdate(i)) && !(f = variableOperand(i)) && !(f = compare(i)))
                f = variableRead(i);
            break;
        case CAOS_OP_CONST: f = compare(i); break;
        case CAOS_OP_RESTORE_AUX: f = variableStore(i); break;
        case CAOS_OP_CMD:
        case CAOS_OP_YIELD: f = branch(i); break;
        default: break;
        }
        return f ? *f : storedEntry(op(i));
    }

private:
    const script& s;
    const cmdRoute* routes;
    uint32_t routeCount;

    caosOp op(int i) const { return s.getOp(i); }
    bool is(int i, caosOpcode opcode) const { return op(i).opcode() == opcode; }
    bool isConstInt(int i, int32_t value) const {
        return is(i, CAOS_OP_CONSTINT) && op(i).argument() == value;
    }

    const cmdRoute* route(int i, caosOpcode opcode) const {
        if (!is(i, opcode))
            return nullptr;
        // The cast turns a negative argument into a huge index, so one comparison rejects both
        // ends of the range.
        auto index = static_cast<uint32_t>(op(i).argument());
        return index < routeCount ? &routes[index] : nullptr;
    }
    bool isCommand(int i, caosHandler handler) const {
        const cmdRoute* r = route(i, CAOS_OP_CMD);
        return r && r->handler == handler;
    }
    // The kind of variable a CMD VAxx or OVxx reads, or a CMD SAVE of one writes.
    std::optional<fusedOperand> readsVariable(int i) const {
        const cmdRoute* r = route(i, CAOS_OP_CMD);
        if (r && r->handler == &v_VAxx)
            return OPERAND_VA;
        if (r && r->handler == &v_OVxx)
            return OPERAND_OV;
        return std::nullopt;
    }
    std::optional<fusedOperand> writesVariable(int i) const {
        const cmdRoute* r = route(i, CAOS_OP_CMD_SAVE);
        if (r && r->setter == &s_VARx)
            return OPERAND_VA;
        if (r && r->setter == &s_OBVx)
            return OPERAND_OV;
        return std::nullopt;
    }
    // A variable number the handlers accept.
    bool isVariableNumber(int i) const {
        return is(i, CAOS_OP_CONSTINT) && op(i).argument() >= 0 && op(i).argument() < 100;
    }
    bool isTarget(int32_t target) const { return target >= 0 && target < s.opCount(); }

    // CONSTINT n followed by CMD VAxx or OVxx is that variable: the command takes the number.
    std::optional<operandMatch> operand(int i) const {
        if (is(i, CAOS_OP_CONSTINT)) {
            // A number followed by a variable command belongs to that command: CONSTINT 5, CMD
            // VAxx is variable 5 with length 2, while CONSTINT 5 alone is the int 5 with length 1.
            // A number outside 0 to 99 gives no match, which leaves the command to run as stored.
            if (auto kind = readsVariable(i + 1))
                return isVariableNumber(i) ? std::optional(operandMatch{*kind, op(i).argument(), 2})
                                           : std::nullopt;
            return operandMatch{OPERAND_INT, op(i).argument(), 1};
        }
        if (is(i, CAOS_OP_CONST)) {
            int32_t index = op(i).argument();
            // Constants other than floats, strings for instance, are not fused. The float travels
            // as its bits, so no precision is lost in the int field.
            if (index >= 0 && static_cast<size_t>(index) < s.consts.size() &&
                s.consts[static_cast<size_t>(index)].hasFloat())
                return operandMatch{OPERAND_FLOAT,
                                    std::bit_cast<int32_t>(s.consts[static_cast<size_t>(index)].getFloat()),
                                    1};
        }
        return std::nullopt;
    }

    std::optional<fusedOp> variableOperand(int i) const {
        auto kind = readsVariable(i + 2);
        if (!kind || !isVariableNumber(i) || op(i + 1).word != pushAuxZeroWord)
            return std::nullopt;
        return fusedOp{FUSED_VARIABLE_OPERAND, 3, 0, *kind, op(i).argument(), 0, 0};
    }

    std::optional<fusedOp> variableRead(int i) const {
        auto kind = readsVariable(i + 1);
        if (!kind || !isVariableNumber(i))
            return std::nullopt;
        return fusedOp{FUSED_VARIABLE_READ, 2, 0, *kind, op(i).argument(), 0, 0};
    }

    std::optional<fusedOp> variableStore(int i) const {
        auto kind = writesVariable(i + 1);
        // The argument must be 1, because a variable operand leaves exactly one saved number, the
        // variable's own, on the aux stack.
        if (!kind || !is(i, CAOS_OP_RESTORE_AUX) || op(i).argument() != 1)
            return std::nullopt;
        return fusedOp{FUSED_VARIABLE_STORE, 2, 0, *kind, 0, 0, 0};
    }

    // A variable operand, its source, the assignment, and the store back into the same kind.
    std::optional<fusedOp> variableUpdate(int i) const {
        auto destination = variableOperand(i);
        if (!destination)
            return std::nullopt;
        auto source = operand(i + 3);
        if (!source)
            return std::nullopt;
        // `at` is the index of the assignment command; the restore and the save follow it. For
        // SETV of VA05 with 7, starting at op 0, the operand takes ops 0 to 2, the constant op 3,
        // SETV op 4 and the store ops 5 and 6, so the span is 7. A variable as source makes it 8.
        int at = i + 3 + source->length;
        std::optional<fusedUpdate> update;
        if (isCommand(at, &c_SETV))
            update = UPDATE_SETV;
        else if (isCommand(at, &c_ADDV))
            update = UPDATE_ADDV;
        else if (isCommand(at, &c_SUBV))
            update = UPDATE_SUBV;
        else if (isCommand(at, &c_MULV))
            update = UPDATE_MULV;
        auto store = variableStore(at + 1);
        // The fused entry has one destination kind for both reading and writing, so a store into
        // the other kind of variable cannot be expressed and is left unfused.
        if (!update || !store || store->operands != destination->operands)
            return std::nullopt;
        return fusedOp{FUSED_VARIABLE_UPDATE,
                       static_cast<uint8_t>(at + 3 - i),
                       *update,
                       static_cast<uint8_t>(destination->operands | (source->kind << 2)),
                       destination->argument,
                       source->value,
                       0};
    }

    std::optional<fusedOp> compare(int i) const {
        // With a leading truth constant, or with the truth already on the stack.
        for (bool leading : {true, false}) {
            // At most one of the two readings fits a given start, since COND must come directly
            // after the right operand. With CONSTINT 1, CONSTINT 3, CMD VAxx, CONSTINT 10, COND,
            // the leading form gives truth 1, left VA03, right 10 and span 5. Starting one op
            // later, the other form matches with span 4.
            if (leading && !is(i, CAOS_OP_CONSTINT))
                continue;
            int at = leading ? i + 1 : i;
            auto left = operand(at);
            if (!left)
                continue;
            auto right = operand(at + left->length);
            if (!right)
                continue;
            int cond = at + left->length + right->length;
            if (!is(cond, CAOS_OP_COND))
                continue;
            uint8_t operands = static_cast<uint8_t>(left->kind | (right->kind << 2));
            // Continuing that example, VA on the left is 2, an int on the right adds 0, and a
            // non-zero leading truth adds 16 and 32, giving 50.
            if (leading)
                operands |= static_cast<uint8_t>(16 | (op(i).argument() != 0 ? 32 : 0));
            return fusedOp{FUSED_COMPARE,
                           static_cast<uint8_t>(cond + 1 - i),
                           static_cast<uint8_t>(op(cond).argument()),
                           operands,
                           left->value,
                           right->value,
                           0};
        }
        return std::nullopt;
    }

    std::optional<fusedOp> branch(int i) const {
        int at = i;
        const cmdRoute* marker = route(i, CAOS_OP_CMD);
        // The delta must be 0 as well, so that passing over the marker leaves the stack as it was.
        bool leadingMarker = marker && marker->delta == 0 &&
                             std::find(std::begin(flowMarkers), std::end(flowMarkers), marker->handler) !=
                                 std::end(flowMarkers);
        if (leadingMarker)
            at++;
        if (!is(at, CAOS_OP_YIELD))
            return std::nullopt;
        int tail = at + 1;
        int32_t target = op(tail).argument();
        // Checked before the opcode is known to be a jump; any other op is turned away further
        // down. A target outside the script keeps the stored ops in charge.
        if (!isTarget(target))
            return std::nullopt;
        fusedOp f{FUSED_YIELD_JMP,   0,      0, static_cast<uint8_t>(leadingMarker ? 1 : 0),
                  op(at).argument(), target, -1};
        int end = tail + 1;
        if (is(tail, CAOS_OP_CJMP)) {
            f.kind = FUSED_YIELD_CJMP;
            // The JMP after a CJMP is where the script goes when the condition does not jump.
            // Taking it in is optional: if its target is out of range, `third` stays -1 and the
            // JMP keeps its own entry. DOIF, YIELD, CJMP 20, JMP 35 starting at op 10 ends at 14:
            // span 4, `second` 20, `third` 35.
            if (is(tail + 1, CAOS_OP_JMP) && isTarget(op(tail + 1).argument())) {
                f.third = op(tail + 1).argument();
                end++;
            }
        } else if (is(tail, CAOS_OP_DECJNZ)) {
            f.kind = FUSED_YIELD_DECJNZ;
        } else if (!is(tail, CAOS_OP_JMP)) {
            return std::nullopt;
        }
        f.span = static_cast<uint8_t>(end - i);
        return f;
    }
};
} // namespace

std::vector<fusedOp> fuseOps(const script& s) {
    std::vector<fusedOp> fused;
    fused.reserve(s.ops.size());
    // Without a dialect there are no routes to recognise commands by, so the entries are plain
    // copies of the ops.
    if (!s.dialect) {
        for (const caosOp& op : s.ops)
            fused.push_back(storedEntry(op));
        return fused;
    }
    sequenceMatcher matcher(s);
    // The loop advances by one op, not by the span just matched, because a jump may land inside a
    // sequence and needs a valid entry there.
    for (int i = 0; i < s.opCount(); i++)
        fused.push_back(matcher.match(i));
    return fused;
}
