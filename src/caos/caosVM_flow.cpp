// Flow-control commands: the block delimiters the compiler emits, REPS and RETN.
#include "caosVM.h"

/// REPS: leaves count + 1 for the loop's DECJNZ, which stops when it takes 1.
void c_REPS(caosVM& vm) {
    int32_t count = vm.popInt();
    vm.setResult(caosVar(static_cast<int32_t>(static_cast<uint32_t>(count) + 1u)));
}

/// RETN: back to the op after the GSUB, with the value stack the GSUB saved; whatever the
/// subroutine left is dropped.
void c_RETN(caosVM& vm) {
    if (vm.callStack.empty())
        throw creaturesException("RETN with an empty callstack");
    callStackItem& frame = vm.callStack.back();
    vm.nip = frame.nip;
    vm.valueStack = std::move(frame.valueStack);
    vm.callStack.pop_back();
}

// The block delimiters do nothing when they run: the compiler has turned the structure
// into jumps, and the entries only carry the statements' time-slice cost.
void c_DOIF(caosVM&) {}
void c_ELIF(caosVM&) {}
void c_ELSE(caosVM&) {}
void c_ENDI(caosVM&) {}
void c_LOOP(caosVM&) {}
void c_UNTL(caosVM&) {}
void c_REPE(caosVM&) {}
// The compiler never emits these three: EVER becomes a jump, GSUB the GSUB op and SUBR a
// STOP before the label.
void c_EVER(caosVM&) {}
void c_GSUB(caosVM&) {}
void c_SUBR(caosVM&) {}
