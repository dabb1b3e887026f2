// The CAOS virtual machine: state, run loops, blocking conditions and the operand
// helpers that command handlers use.
//
// Handler convention. A handler is a free function `void c_XXXX(caosVM& vm)` (command),
// `v_XXXX` (expression) or `s_XXXX` (setter). Arguments are pushed left to right, so a
// handler takes them last argument first with the typed pops below; each pop checks the
// stack is not empty ("Not enough parameters"), converts the top value (the wrong-type
// error leaves it on the stack) and pops it. An expression stores its value with
// `setResult` (the machine pushes it); a variable-valued expression pushes its variable's
// value itself with `push`. A variable operand (SETV, ADDV...) is taken with a `varParam`,
// whose destructor hands the changed value back to the setter the compiler runs next;
// when the variable is the last operand a handler takes, `varOperand` gives the same
// effect in place. Preconditions are checked with `caos_assert` and agents with `valid_agent`
// (caosException.h).
#pragma once

#include "caos/caosDispatch.h"
#include "caos/caosException.h"
#include "caos/caosScript.h"
#include "caos/caosVar.h"
#include "caos/scriptVariables.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <source_location>
#include <vector>

class Agent;
class Camera;
class Creature;
class CreatureAgent;

/// A condition that keeps a machine waiting (OVER, WAIT, APPR). The machine owns it
/// and asks it before every op; the first false answer deletes it.
class blockCond {
public:
    virtual bool stillBlocking() = 0;
    virtual ~blockCond() = default;
};

/// A GSUB frame: the caller's value stack and where RETN continues.
struct callStackItem {
    std::vector<StackItem> valueStack;
    int32_t nip;
};

/// The shape of `dispatchCAOS`: runs handler #number on the machine.
using caosDispatcher = void (*)(caosVM& vm, int number);

/// A stack machine that runs one compiled script at a time for its owner.
class caosVM {
public:
    /// Ops one `tick` or `runEntirely` may run; the next one throws "script exceeded 1m ops".
    static constexpr int32_t opLimit = 1000000;

    /// A machine for `owner` (empty for installation, bootstrap and network scripts).
    explicit caosVM(const AgentRef& owner);
    ~caosVM();
    caosVM(const caosVM&) = delete;
    caosVM& operator=(const caosVM&) = delete;

    /// Op trace level: 0 off, 1 one line per op, 2 also a value-stack dump per op.
    int32_t trace;
    std::unique_ptr<blockCond> blocking;
    /// The running script; null when idle.
    std::shared_ptr<script> currentscript;
    int32_t nip;    // index of the next op
    int32_t cip;    // index of the op being executed
    int32_t runops; // ops run since the current tick or runEntirely began
    /// INST: YIELD ops take nothing from the time slice.
    bool inst;
    /// LOCK: `fireScript` refuses new scripts.
    bool lock;
    /// Set by CALL to end the current tick's loop after the op.
    bool stop_loop;
    /// Units left; only YIELD ops spend them, and it may go negative.
    int32_t timeslice;

    std::vector<StackItem> valueStack;
    /// Arguments of variable operands, saved by PUSH AUX until RESTORE AUX.
    std::vector<StackItem> auxStack;
    std::vector<callStackItem> callStack;

    /// The journal opened by FILE IOPE or FILE GLOB; owned.
    std::unique_ptr<std::istream> inputstream;
    /// Where OUTS, OUTV and the debug output go; null for none. Either `ownedOutput`
    /// (FILE OOPE) or a stream lent by whoever runs the machine, which is never freed here.
    std::ostream* outputstream;

    caosVar _p_[2]; // _P1_, _P2_
    AgentRef targ;
    AgentRef owner;
    AgentRef _it_;
    /// FROM: the sending agent, or a value.
    caosVar from;
    int32_t part;
    /// The camera chosen by SCAM; empty means the main camera.
    std::weak_ptr<Camera> camera;
    /// The camera chosen by SCAM while it exists, otherwise the engine's main camera.
    std::shared_ptr<Camera> getCamera() const;
    /// Written by expression handlers; null means nothing to push.
    caosVar result;

    /// A numbered dispatch of its own for `invokeCommand` to call instead of
    /// `dispatchCAOS` (tests and benchmarks use it); null for the real one.
    caosDispatcher dispatcher = nullptr;

    /// VA00..VA99, indexed by the script's slot for each number. Last, because they are
    /// large: the fields the machine reads on every op stay together before them.
    scriptVariables var;

    // Life cycle.

    /// Ends the running script: LOCK off, no script, VA00..VA99 int 0. Stacks, INST,
    /// the blocking condition and TARG stay. ENDM and STOP are exactly this.
    void stop();
    /// Clears everything but the current script, the owner and `stop_loop`.
    void resetCore();
    void reset() {
        stop();
        resetCore();
    }
    /// Empties TARG, _IT_ and FROM, which `resetCore` sets anew; for a machine going idle.
    void releaseAgents() {
        targ.clear();
        _it_.clear();
        from = caosVar(AgentRef());
    }
    /// Whether `fireScript` would refuse a script: LOCK is on, or a script runs and
    /// `noInterrupt` is set.
    bool refusesScript(bool noInterrupt) const { return lock || (currentscript && noInterrupt); }
    /// Starts `s` unless it `refusesScript`; FROM is the sender (empty for null) and the time
    /// slice 1.
    bool fireScript(std::shared_ptr<script> s, bool noInterrupt, Agent* sender = nullptr);
    void setParams(const caosVar& p1, const caosVar& p2) {
        _p_[0] = p1;
        _p_[1] = p2;
    }
    void setTarg(const AgentRef& a) { targ = a; }
    /// The creature agent TARG is: an empty TARG is an invalid agent, an agent that carries
    /// no creature fails the check "c". The errors name the calling handler's file and line.
    CreatureAgent* targCreatureAgent(std::source_location where = std::source_location::current());
    /// The creature model of `targCreatureAgent()`, with the same failures.
    Creature* targCreature(std::source_location where = std::source_location::current());
    /// Asks the blocking condition; one that no longer blocks is deleted.
    bool isBlocking();
    /// Installs a blocking condition for the running script (throws without an owner or
    /// with a condition already in place). Turns INST off.
    void startBlocking(std::unique_ptr<blockCond> condition);

    // Running.

    /// Runs the script while the time slice (or INST) lasts, until it ends, blocks or
    /// CALL ends the loop.
    void tick();
    /// Runs `s` to its end at once; a script that blocks throws. Does not reset the machine.
    void runEntirely(std::shared_ptr<script> s);
    /// Executes one op.
    void step();
    /// Continues at op `target`; a negative (unrelocated) or out-of-range target throws
    /// after listing the script on the error stream.
    void jumpTo(int32_t target);
    /// Runs entry #index of the script's dialect as a command or expression, or as a
    /// setter, and checks the handler left the stack as the entry's delta says.
    void invokeCommand(const script& s, bool setter, int index);
    /// Writes the top five value-stack items to the error stream.
    void dumpStack() const;

    // Output streams.

    /// Lends the machine a stream it writes to but never frees; null detaches. `gathered`
    /// says the stream collects the output in memory to hand back as one string (CAOS, the
    /// network port), so it may grow no longer than a string may hold.
    void setOutputStream(std::ostream* stream, bool gathered = false);
    /// Called by OUTS, OUTV and OUTX before they write `bytes` to the output stream: throws
    /// when a gathered output would pass `maxStringLength`.
    void checkOutputRoom(const char* command, size_t bytes) const;
    /// Gives the machine a stream of its own (FILE OOPE).
    void openOutputStream(std::unique_ptr<std::ostream> stream);
    /// Frees an owned output stream, detaches a lent one.
    void closeOutputStream();

    // Operand helpers for handlers.

    /// Throws notEnoughParamsException when the value stack is empty.
    void requireParam() const {
        if (valueStack.empty()) [[unlikely]]
            throwNotEnoughParams();
    }
    /// The top value, left on the stack; a byte string throws badParamException.
    caosVar& topValue() {
        requireParam();
        return valueStack.back().getCaosVar();
    }
    /// The variable operand, when it is the last operand taken, changed where it lies: the
    /// same effect as a `varParam` without the copy out and back. Nothing may be pushed
    /// while the reference is held.
    caosVar& varOperand() { return topValue(); }
    int32_t popInt() {
        int32_t v = topValue().getInt();
        valueStack.pop_back();
        return v;
    }
    float popFloat() {
        float v = topValue().getFloat();
        valueStack.pop_back();
        return v;
    }
    std::string popString() {
        std::string v = std::move(topValue().getString());
        valueStack.pop_back();
        return v;
    }
    caosVar popValue() {
        caosVar v = std::move(topValue());
        valueStack.pop_back();
        return v;
    }
    /// An empty reference for a gone agent (and for the int 0 in c2).
    AgentRef popAgent() {
        AgentRef v = topValue().getAgentRef();
        valueStack.pop_back();
        return v;
    }
    Vector<float> popVector() {
        Vector<float> v = topValue().getVector();
        valueStack.pop_back();
        return v;
    }
    bytestring popBytestring() {
        requireParam();
        bytestring v = std::move(valueStack.back().getBytestring());
        valueStack.pop_back();
        return v;
    }
    void push(caosVar&& v) {
        makeRoom(valueStack);
        valueStack.emplace_back(std::move(v));
    }
    void push(const caosVar& v) {
        makeRoom(valueStack);
        valueStack.emplace_back(v);
    }
    /// The value an expression gives; the machine pushes it after the handler returns.
    void setResult(caosVar&& v) { result = std::move(v); }
    void setResult(const caosVar& v) { result = v; }

    /// Makes room for one more element on one of the machine's stacks. The growth is out of
    /// line, and afterwards the compiler knows the stack needs none, so pushes in handlers and
    /// in the loop stay a few instructions long.
    [[gnu::always_inline]] static void makeRoom(std::vector<StackItem>& stack) {
        if (stack.data() + stack.capacity() == std::to_address(stack.end())) [[unlikely]]
            growStack(stack);
        if (stack.data() + stack.capacity() == std::to_address(stack.end()))
            __builtin_unreachable();
    }

private:
    enum class runKind { once, tick, entire };
    enum class runEnd { checkState, opLimit };

    template <runKind kind>
    runEnd run();
    template <runKind kind, bool careful>
    runEnd run();
    template <runKind kind, bool careful>
    runEnd runLoop(const script& s);
    template <bool setter>
    void invoke(const script& s, int index);
    void traceOp(const script& s, caosOp op);
    [[noreturn]] void throwStackImbalance(int expected, size_t before) const;
    [[noreturn]] static void throwNoSuchCommand(int index);
    void execCond(int32_t argument);
    /// Runs DIE, CONST, BYTESTR, STACK ROT, GSUB, ENUMPOP or an illegal op; gives the next op.
    int32_t execRareOp(const script& s, int opcode, int32_t argument, int32_t next);
    void validJump(const script& s, int32_t target) {
        if (static_cast<uint32_t>(target) >= static_cast<uint32_t>(s.opCount())) [[unlikely]]
            jumpTo(target);
    }
    bool readVariableInPlace();
    bool writeVariableInPlace();
    /// Script variable slot `number`, or object variable `number` of a living TARG (else null).
    caosVar* fusedVariable(uint8_t kind, int32_t number);
    /// A fused op's operand: a constant (built in `constant`) or a variable.
    const caosVar* fusedOperand(uint8_t kind, int32_t value, caosVar& constant);
    bool fusedVariableOperand(const fusedOp& f);
    bool fusedVariableRead(const fusedOp& f);
    bool fusedVariableStore(const fusedOp& f);
    bool fusedVariableUpdate(const fusedOp& f);
    bool fusedCompare(const fusedOp& f);
    [[noreturn]] static void throwNotEnoughParams();
    static void growStack(std::vector<StackItem>& stack);

    std::unique_ptr<std::ostream> ownedOutput;
    /// The lent output stream gathers its output into a string.
    bool outputGathered = false;
};

/// A variable operand for the length of one handler call: takes the top value and
/// pushes it back, changed or not, when the handler returns.
class varParam {
public:
    explicit varParam(caosVM& vm) : value(vm.popValue()), vm(vm) {}
    ~varParam() { vm.push(std::move(value)); }
    varParam(const varParam&) = delete;
    varParam& operator=(const varParam&) = delete;

    caosVar* operator->() { return &value; }
    caosVar& operator*() { return value; }

    caosVar value;

private:
    caosVM& vm;
};

/// The text OUTV and the debug output write for a number, the same in every locale: "%0.06f"
/// for a float, "(%0.6f, %0.6f)" for a vector, plain decimal for an int; anything else is a
/// parameter type mismatch.
std::string caosNumberText(const caosVar& value);

/// The event script a click message starts: 0 -> 1, 1 -> 2, 2 -> 0, and in C1/C2 8 -> 7.
int scriptNumberForMessage(int message);
