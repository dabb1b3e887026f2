// Debug commands: assertions, console output, op traces and the time slice.
#include "caosVM.h"

#include <iostream>

// The assertions are compiled as a jump over the command: the handlers run only when the
// assertion fails.
void c_DBG_ASRT(caosVM&) {
    throw caosException("DBG: ASRT condition failed");
}

void c_DBG_ASRF(caosVM&) {
    throw caosException("DBG ASRF condition succeeded");
}

void c_DBG_FAIL(caosVM&) {
    throw caosException("DBG: FAIL reached");
}

void c_DBG_CPRO(caosVM&) {}

void c_DBG_MALLOC(caosVM&) {}

void c_DBG_PROF(caosVM&) {}

/// DBG: OUTS (and DBGM): the text and a line break on the console.
void c_DBG_OUTS(caosVM& vm) {
    std::cout << vm.popString() << std::endl;
}

/// DBG: OUTV (and DBGV): the number as OUTV writes it, and a line break, on the console.
void c_DBG_OUTV(caosVM& vm) {
    caosVar value = vm.popValue();
    std::cout << caosNumberText(value) << std::endl;
}

void c_DBUG(caosVM& vm) {
    vm.inst = true;
    c_DBG_OUTV(vm);
}

void c_DBG_TRACE(caosVM& vm) {
    int32_t level = vm.popInt();
    std::cerr << "trace: " << level << std::endl;
    vm.trace = level < 0 ? 0 : level;
}

/// DBG: TSLC (command): what is left of this tick's time slice.
void c_DBG_TSLC(caosVM& vm) {
    vm.timeslice = vm.popInt();
}

void v_DBG_TSLC(caosVM& vm) {
    vm.setResult(caosVar(vm.timeslice));
}

/// DBG: STOK: the token as a string.
void v_DBG_STOK(caosVM& vm) {
    vm.setResult(caosVar(vm.popString()));
}

/// DBG: DUMP: the running script's listing on the error stream.
void c_DBG_DUMP(caosVM& vm) {
    std::cerr << vm.currentscript->dump();
}
