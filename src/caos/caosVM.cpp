// The CAOS virtual machine: life cycle, the fetch/dispatch loop and the instruction set.
#include "caos/caosVM.h"

#include "caos/caosArithmetic.h"
#include "caos/dialect.h"
#include "commands/caosHandlers.h"
#include "creatures/CreatureAgent.h"
#include "engine/Engine.h"
#include "world/Agent.h"

#include <array>
#include <bit>
#include <cstdio>
#include <fmt/format.h>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>

namespace {
// Capacity kept across scripts so that ordinary scripts never grow the stacks.
constexpr size_t valueStackReserve = 64;
constexpr size_t auxStackReserve = 16;
// Subroutine calls a script may have open at once. More is a runaway recursion, which would
// otherwise take memory without end: a timer script yields every tick and never meets the op
// limit. Real scripts nest a handful of calls.
constexpr size_t maxCallDepth = 1000;

// The bytes a stack's elements take: its size without the division by the element size.
size_t stackBytes(const std::vector<StackItem>& stack) {
    return static_cast<size_t>(reinterpret_cast<const char*>(std::to_address(stack.end())) -
                               reinterpret_cast<const char*>(stack.data()));
}

// Appends to a stack; after makeRoom the vector's growth path cannot be reached.
template <typename T>
[[gnu::always_inline]] inline void pushOnto(std::vector<StackItem>& stack, T&& item) {
    caosVM::makeRoom(stack);
    stack.emplace_back(std::forward<T>(item));
}

// The decoded op; the assertion texts name its fields.
struct decodedOp {
    int opcode;
    int32_t argument;
};
} // namespace

caosVM::caosVM(const AgentRef& o) : outputstream(nullptr), owner(o) {
    valueStack.reserve(valueStackReserve);
    auxStack.reserve(auxStackReserve);
    stop_loop = false;
    resetCore();
}

caosVM::~caosVM() {
    resetCore();
}

void caosVM::throwNotEnoughParams() {
    throw notEnoughParamsException();
}

void caosVM::growStack(std::vector<StackItem>& stack) {
    stack.reserve(stack.capacity() * 2 + valueStackReserve);
}

void caosVM::stop() {
    lock = false;
    currentscript.reset();
    var.clear();
}

void caosVM::resetCore() {
    blocking.reset();
    result.reset();
    valueStack.clear();
    auxStack.clear();
    callStack.clear();
    inst = false;
    lock = false;
    timeslice = 0;
    inputstream.reset();
    closeOutputStream();
    _it_.clear();
    from = caosVar(AgentRef());
    targ = owner;
    part = 0;
    _p_[0].setInt(0);
    _p_[1].setInt(0);
    var.clear();
    camera.reset();
    trace = 0;
    nip = cip = runops = 0;
}

bool caosVM::fireScript(std::shared_ptr<script> s, bool noInterrupt, Agent* sender) {
    if (refusesScript(noInterrupt))
        return false;
    reset(); // TARG is OWNR and FROM empty from here
    currentscript = std::move(s);
    if (sender)
        from = caosVar(AgentRef(sender));
    timeslice = 1;
    return true;
}

CreatureAgent* caosVM::targCreatureAgent(std::source_location where) {
    const int line = static_cast<int>(where.line());
    if (targ.isNull())
        throwInvalidAgent("targ", where.file_name(), line);
    CreatureAgent* c = dynamic_cast<CreatureAgent*>(targ.get());
    if (!c)
        throwCaosAssertion("c", where.file_name(), line);
    return c;
}

Creature* caosVM::targCreature(std::source_location where) {
    Creature* model = targCreatureAgent(where)->getCreature();
    if (!model)
        throwCaosAssertion("c", where.file_name(), static_cast<int>(where.line()));
    return model;
}

bool caosVM::isBlocking() {
    if (!blocking)
        return false;
    if (blocking->stillBlocking())
        return true;
    blocking.reset();
    return false;
}

void caosVM::startBlocking(std::unique_ptr<blockCond> condition) {
    if (owner.isNull())
        throw creaturesException("trying to block in a non-blockable script");
    inst = false;
    if (blocking)
        throw creaturesException("trying to block with a block condition in-place");
    blocking = std::move(condition);
}

void caosVM::setOutputStream(std::ostream* stream, bool gathered) {
    ownedOutput.reset();
    outputstream = stream;
    outputGathered = stream && gathered;
}

void caosVM::openOutputStream(std::unique_ptr<std::ostream> stream) {
    ownedOutput = std::move(stream);
    outputstream = ownedOutput.get();
    outputGathered = false;
}

void caosVM::closeOutputStream() {
    ownedOutput.reset();
    outputstream = nullptr;
    outputGathered = false;
}

void caosVM::checkOutputRoom(const char* command, size_t bytes) const {
    if (!outputGathered)
        return;
    // A string stream's put position is the length of what it holds; a failed stream has none.
    std::streamoff written = outputstream->tellp();
    checkStringLength(command, written > 0 ? static_cast<size_t>(written) : 0, bytes);
}

void caosVM::dumpStack() const {
    std::string out = "\tvalueStack: ";
    size_t shown = 0;
    for (auto it = valueStack.rbegin(); it != valueStack.rend() && shown < 5; ++it, ++shown)
        out += it->dump() + " | ";
    out += shown < valueStack.size() ? "..." : "END";
    std::cerr << out << std::endl;
}

void caosVM::traceOp(const script& s, caosOp op) {
    std::string top = valueStack.empty() ? "(empty)" : valueStack.back().dump();
    std::cerr << fmt::format("optrace({}): INST={} TS={} {} @{:08d} top={} depth={} ", s.filename,
                             inst ? 1 : 0, timeslice, pointerText(this), cip, top, valueStack.size())
              << dumpOp(s.dialect, op.word) << std::endl;
    if (trace >= 2)
        dumpStack();
}

void caosVM::jumpTo(int32_t target) {
    if (target < 0) [[unlikely]] {
        std::cerr << currentscript->dump();
        throw caosException(fmt::format("Internal error: Unrelocated jump at {:08x}", cip));
    }
    if (target >= currentscript->opCount()) [[unlikely]] {
        std::cerr << currentscript->dump();
        throw creaturesException(fmt::format("Internal error: Jump out of bounds at {:08x}", cip));
    }
    nip = target;
}

void caosVM::throwNoSuchCommand(int index) {
    throw caosException(fmt::format("Internal error: command #{} is not in the script's dialect", index));
}

// The long way: entries without a resolved route, and machines with a dispatch of their own.
template <bool setter>
void caosVM::invoke(const script& s, int index) {
    const Dialect* dialect = s.dialect;
    // Only the compiler writes these indexes, but a damaged op must not read past the table.
    if (!dialect || static_cast<unsigned>(index) >= static_cast<unsigned>(dialect->count())) [[unlikely]]
        throwNoSuchCommand(index);
    const cmdinfo& entry = dialect->entry(index);
    int expected = setter ? entry.stackDelta - 2 : entry.stackDelta;
    // A direct call in the usual case, so the only indirect call is the handler's.
    const auto dispatch = [this](int number) {
        if (dispatcher) [[unlikely]]
            dispatcher(*this, number);
        else
            dispatchCAOS(*this, number);
    };
    // Sizes compared as byte offsets: no division on the way.
    const auto byteSize = [this] {
        return reinterpret_cast<const char*>(std::to_address(valueStack.end())) -
               reinterpret_cast<const char*>(valueStack.data());
    };
    ptrdiff_t before = byteSize();
    if constexpr (setter) {
        dispatch(entry.setterNumber);
    } else {
        dispatch(entry.dispatchNumber);
        if (!result.isEmpty()) {
            push(std::move(result));
            result.reset();
        }
    }
    if (expected < stackDeltaUnchecked - 1 &&
        byteSize() != before + static_cast<ptrdiff_t>(expected) * static_cast<ptrdiff_t>(sizeof(StackItem)))
        [[unlikely]] {
        throwStackImbalance(expected, static_cast<size_t>(before) / sizeof(StackItem));
    }
}

void caosVM::throwStackImbalance(int expected, size_t before) const {
    dumpStack();
    throw caosException(fmt::format("Internal error: Stack imbalance detected: expected to be {} after start "
                                    "of {}, but stack size is now {}",
                                    expected, before, valueStack.size()));
}

void caosVM::invokeCommand(const script& s, bool setter, int index) {
    if (setter)
        invoke<true>(s, index);
    else
        invoke<false>(s, index);
}

// The script variables are read and stored around every variable operand (SETV VA00 5 is
// CONSTINT 0, PUSH AUX 0, CMD VAxx, CONSTINT 5, CMD SETV, RESTORE AUX 1, CMD SAVE VAxx), so
// the loop does the usual case of their handlers itself when they run as stored ops: an int
// slot from 0 to 99 on top of the stack, and for the store a value below it. Anything else
// goes to the handlers, which raise the errors.
[[gnu::always_inline]] inline bool caosVM::readVariableInPlace() {
    if (valueStack.empty() || valueStack.back().isBytestring())
        return false;
    caosVar& slot = valueStack.back().getCaosVar();
    if (!slot.hasInt() || static_cast<uint32_t>(slot.getInt()) >= 100)
        return false;
    slot = var[slot.getInt()];
    return true;
}

[[gnu::always_inline]] inline bool caosVM::writeVariableInPlace() {
    size_t n = valueStack.size();
    if (n < 2 || valueStack[n - 1].isBytestring() || valueStack[n - 2].isBytestring())
        return false;
    const caosVar& slot = valueStack[n - 1].getCaosVar();
    if (!slot.hasInt() || static_cast<uint32_t>(slot.getInt()) >= 100)
        return false;
    var[slot.getInt()] = std::move(valueStack[n - 2].getCaosVar());
    valueStack.pop_back();
    valueStack.pop_back();
    return true;
}

// Comparison `code` of COND (without CAND) on two values; an unknown code is false.
[[gnu::always_inline]] inline bool compareValues(int code, const caosVar& v1, const caosVar& v2) {
    if (v1.hasInt() && v2.hasInt()) {
        // What the value comparisons give for two ints: equality exact, order as floats.
        int32_t a = v1.getInt(), b = v2.getInt();
        float fa = static_cast<float>(a), fb = static_cast<float>(b);
        switch (code) {
        case CEQ: return a == b;
        case CLT: return fa < fb;
        case CLE: return !(fa > fb);
        case CGT: return fa > fb;
        case CGE: return !(fa < fb);
        case CNE: return a != b;
        case CBT: return (a & b) == b;
        case CBF: return (a & b) == 0;
        default: return false;
        }
    }
    switch (code) {
    case CEQ: return v1 == v2;
    case CLT: return v1 < v2;
    case CLE: return !(v1 > v2);
    case CGT: return v1 > v2;
    case CGE: return !(v1 < v2);
    case CNE: return !(v1 == v2);
    case CBT:
    case CBF: {
        caos_assert(v1.hasInt() && v2.hasInt());
        int32_t masked = v1.getInt() & v2.getInt();
        return code == CBT ? masked == v2.getInt() : masked == 0;
    }
    default: return false;
    }
}

void caosVM::execCond(int32_t argument) {
    caosVar v2 = popValue();
    caosVar v1 = popValue();
    int32_t truth = popInt();
    bool isAnd = argument & CAND;
    bool w = compareValues(isAnd ? argument - CAND : argument, v1, v2);
    bool t = truth != 0;
    valueStack.emplace_back(std::in_place, int32_t(isAnd ? (t && w) : (t || w)));
}

// The fused ops (fusedOps.h). Each does its work only when none of its stored ops could fail,
// so the checks below are exactly the errors those ops raise; false sends the loop to the
// stored op.

[[gnu::always_inline]] inline caosVar* caosVM::fusedVariable(uint8_t kind, int32_t number) {
    if (kind == OPERAND_VA)
        return &var[number];
    Agent* agent = targ.alive();
    return agent ? &agent->object_variables[number] : nullptr;
}

[[gnu::always_inline]] inline const caosVar* caosVM::fusedOperand(uint8_t kind, int32_t value,
                                                                  caosVar& constant) {
    switch (kind) {
    case OPERAND_INT: constant.setInt(value); return &constant;
    case OPERAND_FLOAT: constant.setFloat(std::bit_cast<float>(value)); return &constant;
    default: return fusedVariable(kind, value);
    }
}

namespace {
bool isNumber(const caosVar& v) {
    return v.hasInt() || v.hasFloat();
}

// The int on top of a stack, as CJMP, DECJNZ and COND take it; null for anything else.
caosVar* intOnTop(std::vector<StackItem>& stack) {
    if (stack.empty() || stack.back().isBytestring() || !stack.back().getCaosVar().hasInt())
        return nullptr;
    return &stack.back().getCaosVar();
}
} // namespace

[[gnu::always_inline]] inline bool caosVM::fusedVariableRead(const fusedOp& f) {
    const caosVar* value = fusedVariable(f.operands, f.argument);
    if (!value)
        return false;
    pushOnto(valueStack, *value);
    return true;
}

// A variable operand is its read, with its number kept on the aux stack for the store.
[[gnu::always_inline]] inline bool caosVM::fusedVariableOperand(const fusedOp& f) {
    if (!fusedVariableRead(f))
        return false;
    pushOnto(auxStack, caosVar(f.argument));
    return true;
}

[[gnu::always_inline]] inline bool caosVM::fusedVariableStore(const fusedOp& f) {
    caosVar* slot = intOnTop(auxStack);
    if (!slot || static_cast<uint32_t>(slot->getInt()) >= 100 || valueStack.empty() ||
        valueStack.back().isBytestring())
        return false;
    caosVar* destination = fusedVariable(f.operands, slot->getInt());
    if (!destination)
        return false;
    *destination = std::move(valueStack.back().getCaosVar());
    valueStack.pop_back();
    auxStack.pop_back();
    return true;
}

[[gnu::always_inline]] inline bool caosVM::fusedVariableUpdate(const fusedOp& f) {
    // The commonest statement of all, an int constant added to or taken from an int script
    // variable, without making the constant a value first.
    if (f.operands == (OPERAND_VA | OPERAND_INT << 2) &&
        (f.variant == UPDATE_ADDV || f.variant == UPDATE_SUBV)) {
        caosVar& variable = var[f.argument];
        if (variable.hasInt() && exactInFloat(variable.getInt(), f.second)) [[likely]] {
            int32_t a = variable.getInt();
            variable.setInt(f.variant == UPDATE_ADDV ? a + f.second : a - f.second);
            return true;
        }
    }
    caosVar* destination = fusedVariable(f.operands & 3, f.argument);
    caosVar constant;
    const caosVar* source = fusedOperand(static_cast<uint8_t>(f.operands >> 2), f.second, constant);
    if (!destination || !source || !isNumber(*source))
        return false;
    switch (f.variant) {
    case UPDATE_SETV: *destination = *source; return true;
    case UPDATE_ADDV: return addToNumber<false>(*destination, *source);
    case UPDATE_SUBV: return addToNumber<true>(*destination, *source);
    default:
        if (!destination->hasInt() || !source->hasInt())
            return false;
        destination->setInt(wrapToInt(static_cast<int64_t>(destination->getInt()) * source->getInt()));
        return true;
    }
}

[[gnu::always_inline]] inline bool caosVM::fusedCompare(const fusedOp& f) {
    caosVar leftConstant, rightConstant;
    const caosVar* left = fusedOperand(f.operands & 3, f.argument, leftConstant);
    const caosVar* right = fusedOperand((f.operands >> 2) & 3, f.second, rightConstant);
    if (!left || !right || !isNumber(*left) || !isNumber(*right))
        return false;
    int code = f.variant & ~CAND;
    if ((code == CBT || code == CBF) && !(left->hasInt() && right->hasInt()))
        return false;
    bool t;
    caosVar* truth = nullptr;
    if (f.operands & 16) {
        t = (f.operands & 32) != 0;
    } else {
        truth = intOnTop(valueStack);
        if (!truth)
            return false;
        t = truth->getInt() != 0;
    }
    bool w = compareValues(code, *left, *right);
    int32_t result = (f.variant & CAND) ? (t && w) : (t || w);
    if (truth) {
        truth->setInt(result);
    } else {
        makeRoom(valueStack);
        valueStack.emplace_back(std::in_place, result);
    }
    return true;
}

// The ops that are rare in loops, kept out of the loop so that it stays small enough for
// the compiler to inline what the frequent ones call. Gives the index of the next op.
int32_t caosVM::execRareOp(const script& s, int opcode, int32_t argument, int32_t next) {
    const decodedOp op{opcode, argument}; // the assertion texts name its fields
    switch (op.opcode) {
    case CAOS_OP_DIE: {
        const caosVar& message = s.getConstant(op.argument);
        throw creaturesException(message.hasString() ? message.getString() : std::string("aborted"));
    }
    case CAOS_OP_CONST: push(s.getConstant(op.argument)); return next;
    case CAOS_OP_BYTESTR:
        makeRoom(valueStack);
        valueStack.emplace_back(s.getBytestr(op.argument));
        return next;
    case CAOS_OP_STACK_ROT: {
        caos_assert(op.argument >= 0);
        caos_assert(op.argument < (int)valueStack.size());
        size_t top = valueStack.size() - 1;
        for (size_t i = 0; i < static_cast<size_t>(op.argument); i++)
            std::swap(valueStack[top - i], valueStack[top - i - 1]);
        return next;
    }
    case CAOS_OP_GSUB:
        if (callStack.size() >= maxCallDepth)
            throw caosException(fmt::format("GSUB nested more than {} deep", maxCallDepth));
        callStack.push_back(callStackItem{std::move(valueStack), next});
        valueStack.clear();
        valueStack.reserve(valueStackReserve); // one allocation per call, not one per push
        validJump(s, op.argument);
        return op.argument;
    case CAOS_OP_ENUMPOP: {
        caosVar v = popValue();
        if (v.isEmpty())
            return next;
        if (!v.hasAgent()) {
            dumpStack();
            throw caosException("Stack item type mismatch: " + v.dump());
        }
        targ = v.getAgentRef();
        validJump(s, op.argument);
        return op.argument;
    }
    default: throw creaturesException(fmt::format("Illegal opcode {}", op.opcode));
    }
}

// The fetch/dispatch loop. It runs ops until something an op did needs the caller's
// attention: `once` returns after one op; `tick` and `entire` return when the script
// ends or changes, a blocking condition was installed or the trace level was raised, or
// (tick) the slice is spent or CALL ended the loop. Only handlers, STOP and YIELD can
// change any of that, so the other ops go straight on.
//
// The careful loop fetches every stored op through a bounds check and writes the trace line
// while the trace level is above 0. The fast one serves the usual case, a linked script run
// untraced through the real dispatch: it runs the script's fused form, whose last entry is
// the script's closing STOP, which no op can run past, so it checks only where a handler
// chose the next op.
//
// The next op's index and the ops left before the limit live in locals, written back to
// `nip` and `runops` only where something else may look (handlers, the caller, errors), so
// that no op waits for the previous op's stores to memory; `cip` is written at every op. A
// handler may move `nip`, so the next op's index is read back after each one.
template <caosVM::runKind kind, bool careful>
[[gnu::noinline]] caosVM::runEnd caosVM::runLoop(const script& s) {
    const caosOp* const ops = s.ops.data();
    const fusedOp* const fused = careful ? nullptr : s.fusedForm().data();
    const uint32_t opCount = static_cast<uint32_t>(s.ops.size());
    // A machine with a dispatch of its own calls every handler through it.
    const cmdRoute* const routes = s.dialect && !dispatcher ? s.dialect->routes() : nullptr;
    const uint32_t routeCount = routes ? static_cast<uint32_t>(s.dialect->count()) : 0;
    int32_t next = nip;
    int32_t left = opLimit - runops; // below 0 once the limit is passed
    bool inHandler = false;          // `nip` is current while a handler runs
    const auto sync = [&] {
        nip = next;
        runops = opLimit - left;
    };

    // A jump inside the script needs no call; jumpTo reports the bad ones.
    const auto jump = [&](int32_t target) {
        if (static_cast<uint32_t>(target) >= opCount) [[unlikely]]
            jumpTo(target);
        next = target;
    };
    // Calls a resolved handler and checks it left the stack as its entry says.
    const auto call = [&](caosHandler handler, int32_t delta) {
        // Handlers look at `nip` but not `runops`, which the error path and the exits write.
        nip = next;
        inHandler = true;
        size_t before = stackBytes(valueStack);
        handler(*this);
        if (!result.isEmpty()) {
            push(std::move(result));
            result.reset();
        }
        if (stackBytes(valueStack) - before != static_cast<size_t>(delta) * sizeof(StackItem)) [[unlikely]]
            throwStackImbalance(delta, before / sizeof(StackItem));
        inHandler = false;
        next = nip;
    };
    const auto callLongWay = [&](bool setter, int index) {
        nip = next;
        inHandler = true;
        invokeCommand(s, setter, index);
        inHandler = false;
        next = nip;
    };
    // After a handler: whether the caller must look at the machine before the next op.
    const auto mustReturn = [&] {
        if (currentscript.get() != &s || blocking) [[unlikely]]
            return true;
        if (!careful && (trace > 0 || static_cast<uint32_t>(next) >= opCount)) [[unlikely]]
            return true;
        if constexpr (kind == runKind::tick)
            return stop_loop || (timeslice <= 0 && !inst);
        return false;
    };
    // A fused entry that ran: it stands for `ran` ops from `current` on.
    const auto ranFused = [&](int32_t current, int ran) {
        next = current + ran;
        left -= ran - 1;
    };
    // A fused op that goes straight on: does its work and counts its ops, or says it cannot.
    const auto fusedStep = [&](int32_t current, auto work) {
        const fusedOp& f = fused[current];
        if (left < f.span - 1 || !work(f))
            return false;
        ranFused(current, f.span);
        return true;
    };
    // The YIELD of a fused op that ends in a jump; true when it ended the slice, the ops up
    // to it run and the machine left before the jump.
    const auto fusedYieldEndsSlice = [&](const fusedOp& f, int32_t current) {
        if (!inst)
            timeslice -= f.argument;
        if constexpr (kind == runKind::tick) {
            if (timeslice <= 0 && !inst) {
                const int32_t yieldAt = current + f.operands;
                cip = yieldAt;
                ranFused(current, yieldAt + 1 - current);
                sync();
                return true;
            }
        }
        return false;
    };

    try {
        for (;;) {
            const int32_t current = next++;
            cip = current;
            if (--left < 0) [[unlikely]] {
                sync();
                return runEnd::opLimit;
            }
            caosOp raw;
            int opcode;
            int32_t argument;
            if constexpr (careful) {
                raw = static_cast<uint32_t>(current) < opCount ? ops[current] : s.getOp(current);
                if (trace > 0) {
                    sync();
                    traceOp(s, raw);
                }
                opcode = raw.opcode();
                argument = raw.argument();
            } else {
                opcode = fused[current].kind;
                argument = fused[current].argument;
            }

        dispatch:
            const decodedOp op{opcode, argument}; // the assertion texts name its fields
            switch (op.opcode) {
            case CAOS_OP_NOP: break;
            case CAOS_OP_STOP:
                sync();
                stop();
                return runEnd::checkState;
            case CAOS_OP_CMD:
                if (static_cast<uint32_t>(op.argument) < routeCount && routes[op.argument].handler)
                    [[likely]] {
                    const cmdRoute& route = routes[op.argument];
                    if (route.handler == &v_VAxx && readVariableInPlace())
                        break;
                    call(route.handler, route.delta);
                } else {
                    callLongWay(false, op.argument);
                }
                if (mustReturn()) {
                    sync();
                    return runEnd::checkState;
                }
                break;
            case CAOS_OP_COND: execCond(op.argument); break;
            case CAOS_OP_CONSTINT:
                makeRoom(valueStack);
                valueStack.emplace_back(std::in_place, op.argument);
                break;
            case CAOS_OP_PUSH_AUX:
                // Sizes compared in bytes: an element count would cost a division.
                if (static_cast<size_t>(static_cast<uint32_t>(op.argument)) * sizeof(StackItem) >=
                    stackBytes(valueStack)) [[unlikely]] {
                    caos_assert(op.argument >= 0);
                    caos_assert(op.argument < (int)valueStack.size());
                }
                pushOnto(auxStack, *(std::to_address(valueStack.end()) - 1 - op.argument));
                break;
            case CAOS_OP_RESTORE_AUX:
                // One is the usual count: the slot of a script variable.
                if (op.argument == 1 && !auxStack.empty()) [[likely]] {
                    pushOnto(valueStack, std::move(auxStack.back()));
                    auxStack.pop_back();
                    break;
                }
                if (static_cast<size_t>(static_cast<uint32_t>(op.argument)) * sizeof(StackItem) >
                    stackBytes(auxStack)) [[unlikely]] {
                    caos_assert(op.argument >= 0);
                    caos_assert(op.argument <= (int)auxStack.size());
                }
                for (int32_t i = 0; i < op.argument; i++) {
                    pushOnto(valueStack, std::move(auxStack.back()));
                    auxStack.pop_back();
                }
                break;
            case CAOS_OP_CMD_SAVE:
                if (static_cast<uint32_t>(op.argument) < routeCount && routes[op.argument].setter)
                    [[likely]] {
                    const cmdRoute& route = routes[op.argument];
                    if (route.setter == &s_VARx && writeVariableInPlace())
                        break;
                    call(route.setter, route.setterDelta);
                } else {
                    callLongWay(true, op.argument);
                }
                if (mustReturn()) {
                    sync();
                    return runEnd::checkState;
                }
                break;
            case CAOS_OP_YIELD:
                if (!inst)
                    timeslice -= op.argument;
                if constexpr (kind == runKind::tick) {
                    if (timeslice <= 0 && !inst) {
                        sync();
                        return runEnd::checkState;
                    }
                }
                break;
            case CAOS_OP_CJMP:
                if (popInt() != 0)
                    jump(op.argument);
                break;
            case CAOS_OP_JMP: jump(op.argument); break;
            case CAOS_OP_DECJNZ: {
                // The counter is replaced where it lies rather than popped and pushed again.
                caosVar& counter = topValue();
                int32_t n = counter.getInt();
                if (n == 1 || static_cast<uint32_t>(op.argument) >= opCount) [[unlikely]] {
                    valueStack.pop_back();
                    if (n != 1)
                        jump(op.argument);
                    break;
                }
                next = op.argument;
                // CAOS ints wrap around.
                counter.setInt(static_cast<int32_t>(static_cast<uint32_t>(n) - 1u));
                break;
            }

            // The fused ops, only ever in the fast loop's entries. Each one that cannot run
            // goes back to `dispatch` with the stored op at its index.
            case FUSED_VARIABLE_OPERAND:
                if constexpr (!careful) {
                    if (fusedStep(current, [this](const fusedOp& f) { return fusedVariableOperand(f); }))
                        break;
                }
                goto storedOp;
            case FUSED_VARIABLE_READ:
                if constexpr (!careful) {
                    if (fusedStep(current, [this](const fusedOp& f) { return fusedVariableRead(f); }))
                        break;
                }
                goto storedOp;
            case FUSED_VARIABLE_STORE:
                if constexpr (!careful) {
                    if (fusedStep(current, [this](const fusedOp& f) { return fusedVariableStore(f); }))
                        break;
                }
                goto storedOp;
            case FUSED_VARIABLE_UPDATE:
                if constexpr (!careful) {
                    if (fusedStep(current, [this](const fusedOp& f) { return fusedVariableUpdate(f); }))
                        break;
                }
                goto storedOp;
            case FUSED_COMPARE:
                if constexpr (!careful) {
                    if (fusedStep(current, [this](const fusedOp& f) { return fusedCompare(f); }))
                        break;
                }
                goto storedOp;
            // [flow marker,] YIELD, then the jump; the YIELD may end the slice between.
            case FUSED_YIELD_JMP:
                if constexpr (!careful) {
                    const fusedOp& f = fused[current];
                    if (left >= f.span - 1) {
                        if (fusedYieldEndsSlice(f, current))
                            return runEnd::checkState;
                        ranFused(current, f.span);
                        next = f.second;
                        break;
                    }
                }
                goto storedOp;
            case FUSED_YIELD_DECJNZ:
                if constexpr (!careful) {
                    const fusedOp& f = fused[current];
                    caosVar* counter = intOnTop(valueStack);
                    if (left >= f.span - 1 && counter) {
                        if (fusedYieldEndsSlice(f, current))
                            return runEnd::checkState;
                        ranFused(current, f.span);
                        int32_t n = counter->getInt();
                        if (n == 1) {
                            valueStack.pop_back();
                        } else {
                            counter->setInt(static_cast<int32_t>(static_cast<uint32_t>(n) - 1u));
                            next = f.second;
                        }
                        break;
                    }
                }
                goto storedOp;
            case FUSED_YIELD_CJMP:
                if constexpr (!careful) {
                    // With `third` set, a JMP follows the CJMP.
                    const fusedOp& f = fused[current];
                    caosVar* truth = intOnTop(valueStack);
                    if (left >= f.span - 1 && truth) {
                        if (fusedYieldEndsSlice(f, current))
                            return runEnd::checkState;
                        bool taken = truth->getInt() != 0;
                        valueStack.pop_back();
                        if (taken) {
                            ranFused(current, f.span - (f.third >= 0 ? 1 : 0));
                            next = f.second;
                        } else {
                            ranFused(current, f.span);
                            if (f.third >= 0)
                                next = f.third;
                        }
                        break;
                    }
                }
                goto storedOp;

            default:
                if constexpr (!careful)
                    raw = ops[current];
                next = execRareOp(s, raw.opcode(), raw.argument(), next);
                break;
            }

            if constexpr (kind == runKind::once) {
                sync();
                return runEnd::checkState;
            }
            continue;

        storedOp:
            // A fused op that cannot run here: the stored op at its index, alone.
            raw = ops[current];
            opcode = raw.opcode();
            argument = raw.argument();
            goto dispatch;
        }
    } catch (...) {
        runops = opLimit - left;
        if (!inHandler)
            nip = next;
        throw;
    }
}

// Runs the loop; a caosException learns the failing op's token, and any error of the
// family stops the script before it goes on.
template <caosVM::runKind kind, bool careful>
caosVM::runEnd caosVM::run() {
    // Holding the script keeps its ops alive when a handler stops it; linked ops never change.
    std::shared_ptr<script> held = currentscript;
    try {
        return runLoop<kind, careful>(*held);
    } catch (caosException& e) {
        e.trace(held, held->getOp(cip).traceindex);
        stop();
        throw;
    } catch (creaturesException&) {
        stop();
        throw;
    }
}

template <caosVM::runKind kind>
caosVM::runEnd caosVM::run() {
    const script& s = *currentscript;
    // The fused form serves runs of many ops through the real dispatch; a single step runs one
    // stored op.
    bool fast = kind != runKind::once && trace <= 0 && !dispatcher && s.linked &&
                static_cast<uint32_t>(nip) < s.ops.size() && s.ops.back().opcode() == CAOS_OP_STOP;
    return fast ? run<kind, false>() : run<kind, true>();
}

void caosVM::step() {
    if (!currentscript)
        return;
    if (run<runKind::once>() == runEnd::opLimit)
        throw creaturesException("script exceeded 1m ops");
}

void caosVM::tick() {
    stop_loop = false;
    runops = 0;
    if (!currentscript)
        return;
    while (!stop_loop && (timeslice > 0 || inst) && !isBlocking()) {
        if (run<runKind::tick>() == runEnd::opLimit)
            throw creaturesException("script exceeded 1m ops");
        if (!currentscript)
            break;
    }
}

void caosVM::runEntirely(std::shared_ptr<script> s) {
    nip = cip = runops = 0;
    currentscript = std::move(s);
    step();
    while (currentscript) {
        if (blocking) {
            blocking.reset();
            throw creaturesException("blocking in an installation script");
        }
        if (run<runKind::entire>() == runEnd::opLimit)
            throw creaturesException("script exceeded 1m ops");
    }
}

int scriptNumberForMessage(int message) {
    switch (message) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 0;
    case 8: return engine.version < 3 ? 7 : 8;
    default: return message;
    }
}
